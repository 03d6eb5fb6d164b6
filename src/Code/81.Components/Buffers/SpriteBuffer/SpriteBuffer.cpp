// CSpriteBuffer: the program list of an object's effect shaders, the matrix (world-view-projection times the
// render size, with the mirroring) and colour of one draw, and the depth test of objects fixed on the screen.
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/Math/Colour.h"

namespace qor {

// The camera's world-view-projection for the relationship. Drawing without a camera manager (tools and checks
// that have no game state) sees what the reset camera sees: the render target's top-left corner at (0, 0), y
// downward, 100 %, the camera at layer 3000; objects fixed on the screen see the same area.
glm::mat4 CSpriteBuffer::WorldViewProjection(const CTransform& transform, CameraRelationship relationship) {
  if (CCameraMgr::Exists()) return CCameraMgr::GetInstance().GetWVPMatrix(transform, relationship);
  return WorldViewProjection(transform.GetWorldMatrix(), relationship);
}

glm::mat4 CSpriteBuffer::WorldViewProjection(const glm::mat4& world, CameraRelationship relationship) {
  if (CCameraMgr::Exists()) {
    const CCameraMgr& camera = CCameraMgr::GetInstance();
    return camera.GetProjectionMatrix(relationship) * (camera.GetViewMatrix(relationship) * world);
  }
  glm::vec2 size(1, 1);
  if (CRenderMgr::Exists() && CRenderMgr::GetInstance().GetFrameBuffer())
    size = CRenderMgr::GetInstance().GetFrameBuffer()->viewport().size;
  const bool on_camera = relationship == CameraRelationship::on_camera;
  const glm::mat4 projection = GL::OrthographicProjection({size.x, -size.y}, on_camera ? -300000.0f : 1.0f, 400000.0f);
  const glm::mat4 view =
      glm::translate(glm::mat4(1.0f), glm::vec3(-size.x / 2, -size.y / 2, on_camera ? 0.0f : -300000.0f));
  return projection * view * world;
}

namespace {

// The programs of the object's effects; none without an effect list.
CSpriteBuffer::Programs ProgramsOf(NObj& obj) {
  const CShaderCtrl* shaders = obj.GetAbstractState().FindComponent<CShaderCtrl>();
  return shaders ? shaders->GetShaders() : CSpriteBuffer::Programs{};
}

}  // namespace

CSpriteBuffer::CSpriteBuffer() = default;
CSpriteBuffer::~CSpriteBuffer() = default;
CSpriteBuffer::CSpriteBuffer(const CSpriteBuffer&) = default;
CSpriteBuffer& CSpriteBuffer::operator=(const CSpriteBuffer&) = default;

// The effects were advanced in the object's update pass; drawing only collects their programs, so each effect
// ages once per frame.
void CSpriteBuffer::Render(NObj& obj) { RenderActual(obj, ProgramsOf(obj)); }

void CSpriteBuffer::RenderWithShaders(NObj& obj, const Programs& programs) {
  RenderActual(obj, programs, nullptr, nullptr, true);
}

void CSpriteBuffer::RenderMoved(NObj& obj, const glm::vec3& by) { RenderActual(obj, ProgramsOf(obj), &by); }

void CSpriteBuffer::RenderPicture(NObj& obj, const CComponentContainer& picture) {
  RenderActual(obj, ProgramsOf(obj), nullptr, &picture);
}

void CSpriteBuffer::RenderActual(NObj& obj, const Programs& programs, const glm::vec3* moved,
                                 const CComponentContainer* picture, bool own_programs) {
  const NState_Abstract& state = obj.GetAbstractState();
  const CTransform* transform = state.FindComponent<CTransform>();
  if (transform == nullptr) {
    TECORE_REPORT_FAILED("state.HasComponent<CTransform>()");
    return;
  }
  const CComponentContainer& drawn = picture ? *picture : state;
  const CSpriteAnimationCtrl* ctrl = drawn.FindComponent<CSpriteAnimationCtrl>();
  if (ctrl == nullptr) {
    TECORE_REPORT_FAILED("state.HasComponent<CSpriteAnimationCtrl>()");
    return;
  }
  if (!impl) impl = CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1);

  const CRenderable* renderable = state.FindComponent<CRenderable>();
  const CameraRelationship relationship = renderable ? renderable->GetCameraRelationship() : CameraRelationship::none;
  const glm::mat4 wvp =
      moved
          ? WorldViewProjection(glm::translate(glm::mat4(1.0f), *moved) * transform->GetTransformWorld(), relationship)
          : WorldViewProjection(*transform, relationship);
  const CColour* colour_component = state.FindComponent<CColour>();
  const CoreMath::Colour colour = colour_component ? colour_component->GetColour() : CoreMath::Colour{};
  const OnCameraDepthTestOff depth_test(relationship == CameraRelationship::on_camera);

  const std::optional<TextureInfo> info = ctrl->GetCurrentTextureInfo_Optional();
  if (!info) {
    TECORE_REPORT_FAILED("val.has_value()");
  } else {
    glm::mat4 matrix = glm::scale(
        wvp, glm::vec3(static_cast<float>(info->render_size.x), static_cast<float>(info->render_size.y), 1.0f));
    // Mirroring turns the quad within its own rectangle.
    const SpriteAnimationData& data = ctrl->GetData();
    if (data.invertedHor || data.invertedVer) {
      matrix = glm::translate(matrix, glm::vec3(data.invertedHor ? 1.0f : 0.0f, data.invertedVer ? 1.0f : 0.0f, 0));
      matrix = glm::scale(matrix, glm::vec3(data.invertedHor ? -1.0f : 1.0f, data.invertedVer ? -1.0f : 1.0f, 1));
    }
    impl->Render(drawn, matrix, colour, programs,
                 own_programs ? CSpriteBufferImpl::Programs::own : CSpriteBufferImpl::Programs::effects);
  }
}

}  // namespace qor
