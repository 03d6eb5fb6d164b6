// The alpha-mask effect: creation, the mask's look-up and its uniforms.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMask.h"

#include <fmt/xchar.h>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec2.hpp>
#include <string_view>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/AlphaMask/Shader_AlphaMaskImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// These names double as the choice of effect: Create picks one from the apply type, and
// GetShaderFile picks the fragment text by comparing against them.
constexpr const wchar_t* kMultiply = L"vn_alphaMask";
constexpr const wchar_t* kInverse = L"vn_alphaMask_inverse";

// Multiply and inverse differ only in what happens outside and inside the mask; MASK_STEP is replaced by that.
constexpr std::string_view kFragment = R"(//#version 100
precision mediump float;
uniform highp vec2 mask_size;
uniform highp vec2 target_size;
uniform highp mat4 target_wvp_matrix;
uniform highp mat4 inverse_mask_wvp_matrix;
uniform sampler2D target_tex;
uniform sampler2D mask_tex;
uniform float mask_alpha;
uniform int mask_enabled;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec2 uv = v_texCoords.xy;
  vec4 pixel = v_colour * texture(target_tex, uv);
  if (mask_enabled == 0) {
    FragColor = pixel;
    return;
  }
  highp vec2 p = vec2(uv.x, 1.0 - uv.y) * target_size;
  highp vec4 c = target_wvp_matrix * vec4(p.x, p.y, 0.0, 1.0);
  c.xy = c.xy / c.w;
  c.z = 0.0;
  c.w = 1.0;
  highp vec4 m = inverse_mask_wvp_matrix * c;
  highp vec2 mask_uv = m.xy / mask_size;
  mask_uv.y = 1.0 - mask_uv.y;
  bool outside = mask_uv.x < 0.0 || mask_uv.x > 1.0 || mask_uv.y < 0.0 || mask_uv.y > 1.0;
  float k = texture(mask_tex, mask_uv).a * mask_alpha;
  MASK_STEP
}
)";

// The step is pasted in after uv, pixel, outside and k are computed, so it may use them all. The
// marker must stay in kFragment exactly once: only the first is replaced, and without one find
// returns npos and replace throws.
std::string MaskFragment(std::string_view step) {
  std::string text(kFragment);
  const std::string_view marker = "MASK_STEP";
  text.replace(text.find(marker), marker.size(), step);
  return text;
}

// The object's picture, colour, transform and camera relationship; nulls when it lacks one.
struct Drawn {
  // The pointers are borrowed from the object's current state, so a Drawn is meant to be used at
  // once and not kept between updates.
  std::optional<TextureInfo> info;
  const CColour* colour = nullptr;
  const CTransform* transform = nullptr;
  const CRenderable* renderable = nullptr;
  bool complete() const { return info && colour && transform && renderable; }
};
Drawn DrawnOf(const NObj& obj) {
  const NState_Abstract& state = obj.GetAbstractState();
  Drawn drawn;
  if (const CSpriteAnimationCtrl* ctrl = state.FindComponent<CSpriteAnimationCtrl>())
    drawn.info = ctrl->GetCurrentTextureInfo_Optional();
  drawn.colour = state.FindComponent<CColour>();
  drawn.transform = state.FindComponent<CTransform>();
  drawn.renderable = state.FindComponent<CRenderable>();
  return drawn;
}

// Dereferences the transform and the renderable, so call it only for a Drawn that is complete.
glm::mat4 WvpOf(const Drawn& drawn) {
  return CSpriteBuffer::WorldViewProjection(*drawn.transform, drawn.renderable->GetCameraRelationship());
}

}  // namespace

NShader_AlphaMask::NShader_AlphaMask(tstring name) : NShader(std::move(name)) {}

// The target must have all four components that DrawnOf collects. The mask is not tested for them
// here; UpdateShaderVars checks it at each update. The mask's name is stored beside the pointer
// because Update searches by that name when the pointer is empty.
std::shared_ptr<NShader_AlphaMask> NShader_AlphaMask::Create(NObj* target, const std::shared_ptr<NObj>& mask,
                                                             int32_t apply_type) {
  if (target == nullptr) {
    TECORE_REPORT_FAILED("target");
    return nullptr;
  }
  if (!mask) {
    TECORE_REPORT_FAILED("mask");
    return nullptr;
  }
  const NState_Abstract& state = target->GetAbstractState();
  if (!state.HasComponent<CSpriteAnimationCtrl>() || !state.HasComponent<CRenderable>() ||
      !state.HasComponent<CColour>() || !state.HasComponent<CTransform>()) {
    LogOrConsole(kLogError, fmt::format(L"NShader_AlphaMask cannot apply to target: {}", target->GetName()));
    return nullptr;
  }
  // Every apply type other than kApplyNormal gives the inverse effect.
  auto shader = std::make_shared<NShader_AlphaMask>(apply_type != CMask::kApplyNormal ? kInverse : kMultiply);
  shader->SetTarget(target);
  shader->mask_obj = mask;
  shader->mask_name = mask->GetName();
  shader->apply_type = apply_type;
  shader->create_shader();
  return shader;
}

// Returns the GLSL text itself, not a path. With a mask texel alpha of 0.5 and mask_alpha 0.8, k
// is 0.4, so an opaque pixel ends at alpha 0.4 when multiplied and 0.6 when inverted. Outside the
// mask, multiply gives full transparency and inverse leaves the pixel as it was.
std::string NShader_AlphaMask::GetShaderFile(const tstring& name) {
  if (name == kMultiply)
    return MaskFragment(
        "if (outside) {\n    FragColor = vec4(1.0, 1.0, 1.0, 0.0);\n    return;\n  }\n"
        "  FragColor = pixel;\n  FragColor.a *= k;");
  if (name == kInverse) return MaskFragment("FragColor = pixel;\n  if (!outside) FragColor.a *= 1.0 - k;");
  TECORE_REPORT_FAILED("false");
  return {};
}

bool NShader_AlphaMask::create_shader() {
  const std::string text = GetShaderFile(_name);
  // Empty text is how GetShaderFile signals an unknown name; m_shaderfile is then left as it was.
  if (text.empty()) return false;
  m_shaderfile = std::make_shared<NShader_AlphaMaskImpl>(_name, text);
  return true;
}

// Returns false while the mask is being searched for or followed, and true when there is no name
// to search for or the mask is not running. A mask once found is kept in mask_obj, so the search
// by name runs only until it succeeds.
bool NShader_AlphaMask::Update(float ms) {
  NShader::Update(ms);
  if (!mask_obj) {
    // A save without a mask name has nothing to wait for.
    if (mask_name.empty()) return true;
    static const NTypeSet kMasks{NType::mask};
    const ObjSearchResult result = CObjHelper::searchObjWithName(mask_name, kMasks, true);
    if (!result.is_valid_search || !result.foundEntity) {
      TECORE_REPORT_FAILED("result.is_valid_search && result.foundEntity");
      // Until the mask is found the target is drawn unmasked, never with another object's picture.
      if (auto* program = static_cast<NShader_AlphaMaskImpl*>(m_shaderfile.get())) program->setMaskTexture(nullptr);
      return false;
    }
    mask_obj = result.foundEntity;
  }
  // Tested before the uniforms are refreshed, so a mask that is not running leaves the last values
  // in place.
  if (mask_obj->GetRunState() != NRunState::running) return true;
  UpdateShaderVars();
  return false;
}

// Runs at each update because both objects may move, fade or change picture. The shader takes a
// target point through the target's matrix and back through the inverse of the mask's, which gives
// its place in the mask's own units.
void NShader_AlphaMask::UpdateShaderVars() {
  auto* program = static_cast<NShader_AlphaMaskImpl*>(m_shaderfile.get());
  if (program == nullptr || m_target == nullptr || !mask_obj) return;
  const Drawn target = DrawnOf(*m_target);
  const Drawn mask = DrawnOf(*mask_obj);
  // A texture here also proves that the mask is complete, so the check below covers every
  // dereference of mask that follows.
  std::shared_ptr<GL::Texture2D> mask_texture = mask.complete() ? mask.info->texture->getTextureToRender() : nullptr;
  if (!target.complete() || !mask_texture) {
    program->setMaskTexture(nullptr);
    return;
  }
  // Colour channels run from 0 to 255 and the shader wants 0 to 1, so 51 becomes 0.2.
  program->setColour(glm::vec4(target.colour->GetColour().r, target.colour->GetColour().g, target.colour->GetColour().b,
                               target.colour->GetColour().a) /
                     255.0f);
  program->setMaskTexture(std::move(mask_texture));
  // The shader divides by this size to get mask coordinates: in a 200 x 100 mask the point (50,
  // 25) gives (0.25, 0.25), then (0.25, 0.75) once y is flipped. The size is read through
  // mask.info because mask_texture has just been moved from.
  program->setMaskSize(glm::vec2(mask.info->texture->getSize()));
  program->setMaskAlpha(mask.colour->GetColour().a / 255.0f);
  program->setTargetSize(glm::vec2(target.info->render_size.x, target.info->render_size.y));
  program->setTargetWvpMatrix(WvpOf(target));
  // Inverted once here instead of for each pixel in the shader.
  program->setInverseMaskWvpMatrix(glm::inverse(WvpOf(mask)));
}

}  // namespace qor
