// The glyph quad's vertices and its draw with the glyph program.
#include "81.Components/Buffers/FaceBuffer/FaceBufferImpl.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "81.Components/Container.h"
#include "81.Components/Mask/Mask.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Math/Colour.h"

namespace qor {

// Glyph space runs y downward: the top-left corner (-b, -b) samples the image's first row (v = 0).
CFaceBufferImpl::CFaceBufferImpl(const Glyph& glyph, int outline_thickness) {
  // Returning here leaves _mesh null and the offset and sizes at 0, which Render tests before it
  // draws.
  if (!glyph.texture) return;
  // The quad is moved up and left by the frame and the outline together, so that neither shifts
  // the text. With border 1, outline 2 and a 20 pixel wide image, b is 3 and x runs from -3 to 17:
  // the image's pixel 3 lands on x = 0.
  const float b = static_cast<float>(glyph.border + outline_thickness);
  const float w = static_cast<float>(glyph.textureRect.width);
  const float h = static_cast<float>(glyph.textureRect.height);
  const FloatRect& t = glyph.textureCoords;
  _offset = b;
  _width = w;
  _height = h;
  const std::vector<float> vertices{
      -b,    -b,    0, t.left,           t.top,             //
      -b,    h - b, 0, t.left,           t.top + t.height,  //
      w - b, -b,    0, t.left + t.width, t.top,             //
      w - b, h - b, 0, t.left + t.width, t.top + t.height,  //
  };
  // Each vertex is five floats: the position at attribute 0, then the texture coordinates at
  // attribute 1, three floats in. The strip needs the corner order above (left pair, then right
  // pair); its two triangles share the edge from bottom left to top right.
  _mesh = GL::MakeMesh(GL::Mesh::Primitive::triangle_strip, vertices, 5, {{0, 3, 0}, {1, 2, 3 * sizeof(float)}});
}

CFaceBufferImpl::~CFaceBufferImpl() = default;

void CFaceBufferImpl::Render(const CComponentContainer& parent_state, const Glyph* glyph, const glm::mat4& matrix,
                             const CoreMath::Colour& colour, int /*outline_thickness: the mask target (below)*/) const {
  if (!glyph) {
    TECORE_REPORT_FAILED("_glyph");
    return;
  }
  // Both are tested because the glyph is passed in for each draw and need not be the one the quad
  // was built from.
  if (!glyph->texture || !_mesh) return;

  if (colour.a > 0.0f) {
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
    CRenderMgr::SetBlendMode(BlendAlpha);
    // The pointer stays null without a shader manager or when the loaded shader is of another
    // type; the draw is then given up below.
    std::shared_ptr<NShader_GlyphImpl> program;
    if (CShaderMgr::Exists())
      program =
          std::dynamic_pointer_cast<NShader_GlyphImpl>(CShaderMgr::GetInstance().loadShader(L"vn_NShader_GlyphImpl"));
    const std::shared_ptr<GL::Texture2D> texture = glyph->texture->getTextureToRender();
    if (!program || !texture) return;
    const CMask* mask = parent_state.FindComponent<CMask>();
    if (!mask) {
      TECORE_REPORT_FAILED("parent_state.HasComponent<CMask>()");
      return;
    }
    // The glyph's local pixels: the quad's texture coordinates scaled to the bitmap, from its inner origin.
    const FloatRect& t = glyph->textureCoords;
    // A glyph 20 pixels wide that covers 0.25 of the texture's width gives 20 / 0.25 = 80, the
    // whole bitmap's width. An empty rectangle gives 0 instead of a division by zero.
    const glm::vec2 target_size(t.width > 0 ? _width / t.width : 0.0f, t.height > 0 ? _height / t.height : 0.0f);
    // The shift puts the bitmap's corner where the quad expects it: with _offset 3, t.left 0.5 and
    // width 80 it is -3 - 40 = -43, so the glyph's left edge at bitmap pixel 40 falls on -3, the
    // quad's own left edge.
    program->set_mask_variables(
        *mask, target_size,
        matrix * glm::translate(glm::mat4(1.0f),
                                glm::vec3(-_offset - t.left * target_size.x, -_offset - t.top * target_size.y, 0.0f)));
    program->bindFontTexture(*texture);
    // The division brings the channels from 0 to 255 down to the 0 to 1 the shader is given.
    program->setColour(glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f);
    program->setTransformationProjectionMatrix(matrix);
    _mesh->draw(*program);
    // Blending is global state, so the default mode is put back for whatever draws next.
    CRenderMgr::SetBlendMode(CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetDefaultBlendMode() : BlendAlpha);
    TECORE_CHECK_RENDERER_STATUS_TESTMODE(__FILE__, __LINE__);
  }
  // The quad's outline (also for a transparent glyph) while the render manager's debug display is on.
  if (CRenderMgr::Exists())
    CRenderMgr::GetInstance().RenderWireframe(matrix *
                                                  glm::translate(glm::mat4(1.0f), glm::vec3(-_offset, -_offset, 0)) *
                                                  glm::scale(glm::mat4(1.0f), glm::vec3(_width, _height, 0)) *
                                                  glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0)),
                                              glm::vec4(225, 225, 0, 255));
}

}  // namespace qor
