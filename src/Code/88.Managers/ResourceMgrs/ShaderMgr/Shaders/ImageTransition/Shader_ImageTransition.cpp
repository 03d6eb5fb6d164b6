// The image-transition effect: creation with its size check, time, uniforms and the final picture.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransition.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <glm/vec4.hpp>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/ImageTransition/Shader_ImageTransitionImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {
namespace {

// Turns a sprite's present picture into another of the same size over a set time, then makes the
// new one the sprite's own. Create picks the cross-fade or the wipe by whether an alpha name is
// given, and Init fetches the pictures and compares sizes. Each update adds time and sends the
// fraction, colour and textures to the program; once the time is up, OnFinish loads the
// destination, drops the program and lets a waiting line go on.
constexpr const wchar_t* kCrossFade = L"vn_imageTransition";
constexpr const wchar_t* kAlphaWipe = L"vn_imageTransition_alpha";

// After the transition programs' common opening.
constexpr std::string_view kCrossFadeMain = R"(uniform float time_passed_fraction;
void main() {
  vec4 o = texture(texture_original, v_texCoords.xy);
  vec4 n = texture(var0, v_texCoords.xy);
  float f = time_passed_fraction;
  vec4 s = vec4(n.rgb, n.a * f);
  vec4 d = vec4(o.rgb, o.a * (1.0 - f));
  float out_a = s.a + d.a * (1.0 - s.a);
  vec3 out_rgb = out_a > 0.0 ? (s.rgb * s.a + d.rgb * d.a * (1.0 - s.a)) / out_a : vec3(0.0);
  FragColor = vec4(out_rgb, out_a);
  if (abs(o.a - n.a) < 0.1) FragColor.a = n.a;
  FragColor = FragColor * v_colour;
}
)";

// The wipe has a hard edge: at a fraction of 0.5 a pixel with red 0.3 already shows the new
// picture, while one with red 0.7 still shows the old.
constexpr std::string_view kAlphaWipeMain = R"(uniform float time_passed_fraction;
uniform sampler2D var1;
void main() {
  float a = texture(var1, v_texCoords.xy).r;
  vec4 picture = a <= time_passed_fraction ? texture(var0, v_texCoords.xy) : texture(texture_original, v_texCoords.xy);
  FragColor = v_colour * picture;
}
)";

// The image a destination names: itself, or in a declared animation the first token that is not a number
// (a repeat count "x<number>" in the second place passed over too); none for an animation without one.
std::optional<tstring> DestImage(const tstring& dest) {
  // Without system variables no animation can be looked up, so the name is taken as an image.
  if (!CoreHelper::SysVars_Exists()) return dest;
  const SysVars::AnimResCache& animations = CoreHelper::SysVars().animationRes.ValueAtLine();
  const auto found = animations.el.find(dest);
  if (found == animations.el.end()) return dest;
  const std::vector<tstring>& tokens = found->second.tokens;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (NHelper::checkStringIsNumber(tokens[i])) continue;
    // The tokens "2", "x3", "cloud" give "cloud". In any place but the second, "x3" would itself
    // be taken as the image's name.
    if (i == 1 && tokens[i].starts_with(L'x') && NHelper::checkStringIsNumber(tokens[i].substr(1))) continue;
    return tokens[i];
  }
  // DestTexture turns this into a null texture, which makes Init fail.
  return std::nullopt;
}

}  // namespace

NShader_ImageTransition::NShader_ImageTransition(tstring name) : NShader_Transition(std::move(name)) {}

std::shared_ptr<NShader_ImageTransition> NShader_ImageTransition::Create(NObj* target, const tstring& dest_name,
                                                                         const tstring& alpha_name, int32_t duration_ms,
                                                                         bool sync) {
  // The sprite control is needed twice: Init reads the present picture from it, and OnFinish loads
  // the new one into it.
  if (target == nullptr || !target->GetAbstractState().HasComponent<CSpriteAnimationCtrl>()) {
    TECORE_REPORT_FAILED("state.HasComponent<CSpriteAnimationCtrl>()");
    return nullptr;
  }
  auto shader = std::make_shared<NShader_ImageTransition>(alpha_name.empty() ? kCrossFade : kAlphaWipe);
  shader->SetTarget(target);
  shader->dest_texture_name_in_images = dest_name;
  shader->alpha_texture_name_in_images = alpha_name;
  // A duration of 0 lets the first update that gets past the base class finish the transition.
  shader->duration_ms = qor::LineTrackHelper::IsGameplayMode() ? duration_ms : 0;
  shader->passed_ms = 0;
  if (!shader->Init()) return nullptr;
  // The waiting line is held after Init has succeeded, so a refused transition does not leave it
  // waiting.
  if (sync && !shader->HoldWaitingParser()) return nullptr;
  return shader;
}

std::shared_ptr<Texture> NShader_ImageTransition::DestTexture() const {
  const std::optional<tstring> image = DestImage(dest_texture_name_in_images);
  return image ? ImageTexture(*image) : nullptr;
}

bool NShader_ImageTransition::Init() {
  const std::string text = GetShaderFile(_name);
  if (!text.empty()) m_shaderfile = std::make_shared<NShader_ImageTransitionImpl>(_name, text);
  // The texture is fetched once and kept, so the updates send the same one that passed the size
  // check.
  _dest = DestTexture();
  const std::shared_ptr<Texture>& dest = _dest;
  if (!dest) return false;
  _alpha = ImageTexture(alpha_texture_name_in_images);
  if (m_target == nullptr) {
    TECORE_REPORT_FAILED("m_target");
    return false;
  }
  const CSpriteAnimationCtrl* ctrl = m_target->GetAbstractState().FindComponent<CSpriteAnimationCtrl>();
  const std::optional<TextureInfo> texture_info = ctrl ? ctrl->GetCurrentTextureInfo_Optional() : std::nullopt;
  if (!texture_info) {
    TECORE_REPORT_FAILED("texture_info");
    return false;
  }
  const glm::ivec2 current = texture_info->texture->getSize();
  const glm::ivec2 next = dest->getSize();
  // Both pictures are sampled at the same coordinates, so width and height must match exactly:
  // 1280 x 720 against 1280 x 721 is refused.
  if (current == next) return true;
  LogOrConsole(kLogError, fmt::format(L"source texture size: {} x {} != dest texture size: {} x {}", current.x,
                                      current.y, next.x, next.y));
  return false;
}

std::string NShader_ImageTransition::GetShaderFile(const tstring& name) {
  const std::string head(NShader_TransitionImpl::kFragmentHead);
  // The new picture is laid over the old with both alphas scaled by time. For two opaque pixels at
  // half time the alphas are 0.5 and 0.5, which gives 0.75 in all and a colour two thirds new. As
  // the source alphas differ by less than 0.1, the result then takes the new picture's alpha, 1,
  // so the sprite does not turn see-through midway.
  if (name == kCrossFade) return head + std::string(kCrossFadeMain);
  if (name == kAlphaWipe) return head + std::string(kAlphaWipeMain);
  TECORE_REPORT_FAILED("false");
  return {};
}

bool NShader_ImageTransition::Update(float ms) {
  // While the base class answers false, the clock stands still.
  if (!NShader::Update(ms)) return false;
  const float step = ClockStep(passed_ms == 0, ms);
  // Time is counted in whole milliseconds: a step of 16.7 adds 16, and a negative one adds
  // nothing.
  passed_ms += static_cast<int32_t>(std::trunc(std::max(step, 0.0f)));
  // Setting the time past the duration ends the transition in this same update.
  if (!qor::LineTrackHelper::IsGameplayMode() || CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip)
    passed_ms = duration_ms + 1;
  // The finishing update sends no uniforms, since OnFinish drops the program.
  if (passed_ms >= duration_ms) {
    OnFinish();
    return true;
  }
  UpdateShaderVars();
  return false;
}

void NShader_ImageTransition::UpdateShaderVars() {
  if (m_target == nullptr) {
    TECORE_REPORT_FAILED("m_target");
    return;
  }
  auto* program = static_cast<NShader_ImageTransitionImpl*>(m_shaderfile.get());
  if (program == nullptr) return;
  // The test keeps a duration of 0 from dividing; 250 of 1000 ms gives 0.25.
  const float fraction = duration_ms > 0 ? static_cast<float>(passed_ms) / static_cast<float>(duration_ms) : 1.0f;
  program->setTimePassedFraction(std::min(fraction, 1.0f));
  const NState_Abstract& state = m_target->GetAbstractState();
  if (const CColour* colour = state.FindComponent<CColour>()) {
    const CoreMath::Colour c = colour->GetColour();
    // The channels go from the 0 to 255 range to 0 to 1, so 51 becomes 0.2. A target without a
    // CColour leaves the uniform as it was.
    program->setColour(glm::vec4(c.r, c.g, c.b, c.a) / 255.0f);
  }
  program->setDestTexture(_dest ? _dest->getTextureToRender() : nullptr);
  program->setAlphaTexture(_alpha ? _alpha->getTextureToRender() : nullptr);
}

void NShader_ImageTransition::OnFinish() {
  if (m_target == nullptr) {
    TECORE_REPORT_FAILED("m_target");
    // The waiting line is let go even without a target, or the script would stay held.
    ReleaseWaitingParser();
    return;
  }
  // The name is passed on as it was given, not as the single image DestImage picked from it, so a
  // declared animation reaches the control under its own name.
  if (CSpriteAnimationCtrl* ctrl =
          m_target->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>())
    ctrl->loadTextureFromFile(dest_texture_name_in_images);
  m_shaderfile.reset();
  ReleaseWaitingParser();
}

}  // namespace qor
