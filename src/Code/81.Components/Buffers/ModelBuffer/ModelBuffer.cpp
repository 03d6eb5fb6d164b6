// The model buffer's programs, resource creation, path and drawing (the import is in ModelBuffer_import.cpp).
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"

#include <array>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/ModelBuffer/ModelSceneGraph.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Phong/NPhong.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

using Flag = Shaders::NPhong::Flag;

// Read afresh on every call, so a change of light_mode takes effect at the next draw; without
// system variables the models are drawn unlit.
bool LightModeOn() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().light_mode.ValueAtLine() != 0; }

// Meshes are drawn mirrored in their local Y axis (the engine's y grows downward); their normals are mirrored with
// them, or faces along Y would be lit from the wrong side.
const glm::mat4 kMirrorY = glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1));

// The inverse transpose keeps normals perpendicular to their faces under uneven scaling: a scale
// of (2, 1, 1) multiplies a normal's x by 0.5, not 2. The mirror must be the same one the
// positions get in draw.
glm::mat3 NormalMatrix(const glm::mat4& transformation) {
  return glm::inverseTranspose(glm::mat3(transformation * kMirrorY));
}

// Channels run from 0 to 255, so 51 becomes 0.2 and 255 becomes 1.
glm::vec4 Normalised(const CoreMath::Colour& c) { return glm::vec4(c.r, c.g, c.b, c.a) / 255.0f; }

}  // namespace

const glm::mat4& CModelBuffer::MirrorY() { return kMirrorY; }

// The parent owns the child, which lives on the heap, so the returned reference stays valid as
// more children are added. The child keeps only a plain pointer back, so a parent must not be
// moved or destroyed before it.
ModelSceneObject& ModelSceneObject::AddChild(const glm::mat4& local) {
  auto child = std::make_unique<ModelSceneObject>();
  child->transformation = local;
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

glm::mat4 ModelSceneObject::AbsoluteTransformation() const {
  glm::mat4 result = transformation;
  // Each ancestor multiplies from the left, so the topmost one is applied last. Nothing is cached:
  // a new matrix on the model root moves every drawable below it at once.
  for (const ModelSceneObject* up = parent; up != nullptr; up = up->parent) result = up->transformation * result;
  return result;
}

void ColoredDrawable::draw(const glm::mat4& transformation) {
  Shaders::NPhong& program = *_buffer.CurrentColouredProgram().program;
  // The constructor gives lit programs max_lights and unlit ones 0, so lightCount tells which kind
  // is current. With no lights the diffuse term adds nothing, and the colour has to go in as
  // ambient.
  if (program.lightCount() != 0) {
    program.setNormalMatrix(NormalMatrix(transformation)).setDiffuseColor(_colour);
    program.setAmbientColor(glm::vec4(0, 0, 0, 1));
  } else {
    program.setAmbientColor(_colour);
  }
  // Read from right to left: a file point (1, 2, 3) is mirrored to (1, -2, 3), then placed by the
  // object. The view is already part of transformation, so only the projection is left to give.
  program.setTransformationMatrix(transformation * kMirrorY).setProjectionMatrix(_buffer.GetProjection());
  _mesh->draw(program);
}

void TexturedDrawable::draw(const glm::mat4& transformation) {
  CModelBuffer::Program& slot = _buffer.CurrentTexturedProgram();
  Shaders::NPhong& program = *slot.program;
  if (program.lightCount() != 0) {
    program.setNormalMatrix(NormalMatrix(transformation));
    program.bindDiffuseTexture(*_texture).setAmbientColor(glm::vec4(0, 0, 0, 1));
  } else {
    // This colour is the one Render stored in the slot, so Render must have set it before an unlit
    // textured draw.
    program.bindAmbientTexture(*_texture).setAmbientColor(slot.model_colour);
  }
  program.setTransformationMatrix(transformation * kMirrorY).setProjectionMatrix(_buffer.GetProjection());
  _mesh->draw(program);
}

CModelBuffer::CModelBuffer() {
  _coloured_lit.program = std::make_unique<Shaders::NPhong>(0, max_lights);
  // The flag decides which texture the program samples and must match the bind call in
  // TexturedDrawable::draw: diffuse when lit, ambient when unlit.
  _textured_lit.program =
      std::make_unique<Shaders::NPhong>(static_cast<Shaders::NPhong::Flags>(Flag::DiffuseTexture), max_lights);
  _coloured_unlit.program = std::make_unique<Shaders::NPhong>(0, 0);
  _textured_unlit.program =
      std::make_unique<Shaders::NPhong>(static_cast<Shaders::NPhong::Flags>(Flag::AmbientTexture), 0);
  _scene = std::make_unique<ModelSceneObject>();
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
CModelBuffer::~CModelBuffer() = default;

std::shared_ptr<CModelBuffer> CModelBuffer::getNewResource(const tstring& path) {
  auto buffer = std::make_shared<CModelBuffer>();
  if (!buffer->loadModelFromFile(path)) return nullptr;
  return buffer;
}

tstring CModelBuffer::getFilepathFromQorRoot() const {
  TECORE_CHECK(_stream);
  if (!_stream) return L"";
  return NHelper::s2ws(_stream->getFilepathFromQorRoot());
}

CModelBuffer::Program& CModelBuffer::CurrentColouredProgram() {
  return LightModeOn() ? _coloured_lit : _coloured_unlit;
}

CModelBuffer::Program& CModelBuffer::CurrentTexturedProgram() {
  return LightModeOn() ? _textured_lit : _textured_unlit;
}

bool CModelBuffer::UploadLights(const glm::mat4& view) {
  const ObjList lights = CObjHelper::getObjsWithNType(NType::light);
  // One light too many makes Render skip the whole model rather than drop a light.
  if (static_cast<int>(lights.size()) > max_lights) {
    TECORE_REPORT_FAILED("static_cast<int>(lights.size()) <= NLight::g_max_lights");
    return false;
  }
  // Slots start at zero, so unused ones, and those of lights skipped below, have a black colour
  // and add no light.
  std::array<glm::vec3, max_lights> positions{};
  std::array<glm::vec4, max_lights> colours{};
  for (size_t k = 0; k < lights.size(); ++k) {
    const NState_Abstract& state = lights[k]->GetAbstractState();
    const CTransform* transform = state.FindComponent<CTransform>();
    const CColour* colour = state.FindComponent<CColour>();
    if (transform == nullptr || colour == nullptr) continue;
    const CoreMath::Vector3 centre = transform->GetWorldCentre();
    const glm::vec4 p = view * glm::vec4(centre.x, centre.y, centre.z, 1.0f);
    // Lights go to view space, where the drawables' matrices also lead. (4, 2, 6) with w 2 becomes
    // (2, 1, 3); a w of 0 is left undivided.
    positions[k] = p.w != 0.0f ? glm::vec3(p) / p.w : glm::vec3(p);
    colours[k] = Normalised(colour->GetColour());
  }
  for (Program* lit : {&_coloured_lit, &_textured_lit})
    lit->program->setLightPositions(positions).setLightColors(colours);
  return true;
}

void CModelBuffer::Render(NObj& owner) {
  // A failed load clears _has_camera, so such a buffer draws nothing.
  if (!_has_camera || !CCameraMgr::Exists()) return;
  const NState_Abstract& state = owner.GetAbstractState();
  const CRenderable* renderable = state.FindComponent<CRenderable>();
  const CTransform* transform = state.FindComponent<CTransform>();
  const CColour* colour_component = state.FindComponent<CColour>();
  TECORE_CHECK(renderable && transform && colour_component);
  if (!renderable || !transform || !colour_component) return;

  const CameraRelationship relationship = renderable->GetCameraRelationship();
  const glm::mat4& view = CCameraMgr::GetInstance().GetViewMatrix(relationship);
  // The buffer is shared by many objects, so the root is overwritten for each owner before its
  // drawables are walked.
  _model_root->transformation = view * transform->GetWorldMatrix();
  _projection = CCameraMgr::GetInstance().GetProjectionMatrix(relationship);

  const glm::vec4 colour = Normalised(colour_component->GetColour());
  // One model can mix coloured and textured parts, so both current programs get the colour.
  for (Program* current : {&CurrentColouredProgram(), &CurrentTexturedProgram()}) {
    current->model_colour = colour;
    current->program->setModelColour(colour);
  }
  if (LightModeOn() && !UploadLights(view)) return;
  // A fully transparent model leaves before any blend or depth state is touched.
  if (colour.a <= 0.0f) return;

  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().FlushSpriteBatch();
  CRenderMgr::SetBlendMode(BlendAlpha);
  // With the strict test, of two fragments at equal depth the first drawn stays, so the order of
  // _drawables matters. Less-or-equal is put back after the loop for whatever is drawn next.
  GL::SetDepthFunctionLess();
  // The camera object stays the identity: each drawable's transformation is its object's absolute one.
  for (ModelDrawable* drawable : _drawables) drawable->draw(drawable->object().AbsoluteTransformation());
  if (CRenderMgr::Exists()) CRenderMgr::SetBlendMode(CRenderMgr::GetInstance().GetDefaultBlendMode());
  GL::SetDepthFunctionLessOrEqual();
  TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
}

}  // namespace qor
