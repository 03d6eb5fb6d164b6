// The sky-box cube: its 36 vertices, its program and its draw.
#include "81.Components/Buffers/CubeBuffer/CubeBuffer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <string_view>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/BlendMode.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureCube.h"
#include "90.Utility/GL/CubeMapTexture.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/ShaderProgram.h"

namespace qor {

class CubeBufferShaderImpl : public GL::ShaderProgram {
 public:
  // The sampler is tied to texture unit 0 once, as a program keeps its uniform values; the draw
  // must therefore bind the cube map to unit 0. The program has to be in use before a uniform is
  // set.
  CubeBufferShaderImpl() {
    buildOrAbort(kVertex, kFragment, "CubeBuffer.cpp");
    _transformation_projection_matrix = uniformLocation("transformationProjectionMatrix");
    _colour = uniformLocation("colour");
    _skybox_sampler = uniformLocation("skyboxSampler");
    use();
    setUniform(_skybox_sampler, 0);
  }
  void set(const glm::mat4& wvp, const glm::vec4& colour) const {
    use();
    setUniform(_transformation_projection_matrix, wvp);
    setUniform(_colour, colour);
  }

 private:
  // The corner position doubles as the direction into the cube map, so the mesh needs no texture
  // coordinates.
  static constexpr std::string_view kVertex = R"(
layout(location = 0) in vec3 position;
uniform mat4 transformationProjectionMatrix;
uniform vec4 colour;
out vec4 v_texCoords;
out vec4 v_colour;
void main() {
  gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
  v_texCoords = vec4(position, 1.0);
  v_colour = colour;
}
)";
  // GLSL ES has no default float precision in fragment shaders, so the precision line is required
  // there.
  static constexpr std::string_view kFragment = R"(
precision mediump float;
uniform samplerCube skyboxSampler;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main() { FragColor = v_colour * texture(skyboxSampler, v_texCoords.xyz); }
)";

  // OpenGL silently ignores a uniform set at location -1.
  int _colour = -1;
  int _transformation_projection_matrix = -1;
  int _skybox_sampler = -1;
};

namespace {

// One face per row, two triangles each.
const std::vector<float> kCube = {
    -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1,  // z = -1
    -1, -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,   // x = -1
    1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1,  // x = 1
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,   // z = 1
    -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1,  -1, 1,  -1,  // y = 1
    -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,   // y = -1
};

}  // namespace

// Three floats per vertex, 108 in all for 36 vertices, feed the shader's position input at
// location 0.
CCubeBufferImpl::CCubeBufferImpl(float, float)
    : _mesh(GL::MakeMesh(GL::Mesh::Primitive::triangles, kCube, 3, {{0, 3, 0}})),
      _program(std::make_shared<CubeBufferShaderImpl>()) {}

// Alpha 0 skips only the textured cube; the wireframe call below is still made.
void CCubeBufferImpl::Render(const glm::mat4& wvp, const GL::CubeMapTexture& texture, const glm::vec4& colour) {
  // The shader works with 0 to 1: (255, 51, 0, 255) becomes (1, 0.2, 0, 1).
  const glm::vec4 c = colour / 255.0f;
  if (c.a > 0) {
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
    // Sprites batched so far must be drawn before the cube, and before the blend mode changes, or
    // they would come out in the wrong order or with the wrong blending.
    if (CRenderMgr::Exists()) CRenderMgr::GetInstance().FlushSpriteBatch();
    CRenderMgr::SetBlendMode(BlendAlpha);
    _program->set(wvp, c);
    texture.bind(0);
    _mesh->draw(*_program);
    // Puts the default mode back so that later draws do not inherit this one.
    if (CRenderMgr::Exists()) CRenderMgr::SetBlendMode(CRenderMgr::GetInstance().GetDefaultBlendMode());
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  }
  // The scale of 2 matches the cube's side, which runs from -1 to 1. This colour is passed as 0 to
  // 255, unlike the divided one above.
  if (CRenderMgr::Exists())
    CRenderMgr::GetInstance().RenderWireframe(wvp * glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, 2)),
                                              glm::vec4(0, 0, 255, 255));
}

CCubeBuffer::CCubeBuffer() = default;
CCubeBuffer::~CCubeBuffer() = default;

// Gathers matrix, colour and texture from the object and passes them to the shared draw. The cube
// and program are built on the first call, even when there is no camera yet and nothing is drawn.
void CCubeBuffer::Render(NObj& obj, TextureCube& texture) {
  const NState_Abstract& state = obj.GetAbstractState();
  if (!_impl) _impl = std::make_shared<CCubeBufferImpl>(1.0f, 1.0f);
  if (!CCameraMgr::Exists()) return;
  const glm::mat4 wvp =
      CCameraMgr::GetInstance().GetWVPMatrix(state.GetComponent<CTransform>(), CameraRelationship::sky_box);
  // Opaque white multiplies the texture by 1, so an object without a CColour shows its cube map
  // unchanged.
  glm::vec4 colour(255, 255, 255, 255);
  if (const CColour* found = state.FindComponent<CColour>()) {
    const CoreMath::Colour c = found->GetColour();
    colour = glm::vec4(c.r, c.g, c.b, c.a);
  }
  const std::shared_ptr<GL::CubeMapTexture> cube = texture.getTextureToRender();
  // Without a texture the whole draw is skipped, the wireframe included.
  if (!cube) return;
  _impl->Render(wvp, *cube, colour);
}

}  // namespace qor
