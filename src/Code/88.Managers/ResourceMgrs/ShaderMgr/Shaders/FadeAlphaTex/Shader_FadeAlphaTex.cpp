// The alpha-texture fades: creation, the band's advance and the end of a fade.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTex.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Colour/Colour.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FadeAlphaTex/Shader_FadeAlphaTexImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {
namespace {

// Runs a wipe whose progress is passed_ms over duration_ms: an update adds a clock step, turns the
// fraction into the band's two edges and hands them to the program with the alpha texture. The
// shader's name selects the fragment text, and the fade-out name also selects what happens to the
// target at the end. A newly created fade must get through Init in full before it is handed out.
constexpr const wchar_t* kFadeIn = L"vn_fadein_alpha";
constexpr const wchar_t* kFadeOut = L"vn_fadeout_alpha";
// The band needs some width: smoothstep has no result for edges that meet or cross.
constexpr float kMinVague = 1e-4f;

// Fade-in and fade-out differ only in which side of the band is shown; FADE_ALPHA is replaced by that factor.
constexpr std::string_view kFadeMain = R"(uniform float g_min;
uniform float g_max;
void main() {
  vec4 pixel = texture(texture_original, v_texCoords.xy);
  float a = texture(var0, v_texCoords.xy).r;
  FragColor = v_colour * pixel;
  FragColor.a *= FADE_ALPHA;
}
)";

std::string FadeFragment(std::string_view alpha) {
  std::string text = std::string(NShader_TransitionImpl::kFragmentHead) + std::string(kFadeMain);
  const std::string_view marker = "FADE_ALPHA";
  // Just the first marker found is replaced, so the common head, which is searched first, must not
  // contain it. If the marker were missing, find would give npos and replace would throw
  // std::out_of_range.
  text.replace(text.find(marker), marker.size(), alpha);
  return text;
}

std::shared_ptr<NShader_FadeAlphaTex> Create(const wchar_t* name, const char* failure, NObj* target,
                                             const tstring& alpha_texture_name, float vague, int32_t duration_ms,
                                             bool sync) {
  auto shader = std::make_shared<NShader_FadeAlphaTex>(name);
  if (!shader->Init(target, alpha_texture_name, vague, duration_ms, sync)) {
    LogOrConsole(kLogError, failure);
    return nullptr;
  }
  return shader;
}

}  // namespace

NShader_FadeAlphaTex::NShader_FadeAlphaTex(tstring name) : NShader_Transition(std::move(name)) {}

std::shared_ptr<NShader_FadeAlphaTex> NShader_FadeAlphaTex::CreateFadein(NObj* target,
                                                                         const tstring& alpha_texture_name, float vague,
                                                                         int32_t duration_ms, bool sync) {
  return Create(kFadeIn, "NShader_FadeAlphaTex CreateFadein failed", target, alpha_texture_name, vague, duration_ms,
                sync);
}

std::shared_ptr<NShader_FadeAlphaTex> NShader_FadeAlphaTex::CreateFadeout(NObj* target,
                                                                          const tstring& alpha_texture_name,
                                                                          float vague, int32_t duration_ms, bool sync) {
  return Create(kFadeOut, "NShader_FadeAlphaTex CreateFadeout failed", target, alpha_texture_name, vague, duration_ms,
                sync);
}

bool NShader_FadeAlphaTex::Init(NObj* target, const tstring& alpha_texture_name, float vague_width, int32_t duration,
                                bool sync) {
  SetTarget(target);
  alpha_texture_name_in_images = alpha_texture_name;
  vague = vague_width;
  // A duration of 0 makes GetFraction give 1 from the start, which ends the fade at its first
  // update.
  duration_ms = qor::LineTrackHelper::IsGameplayMode() ? static_cast<float>(duration) : 0.0f;
  passed_ms = 0;
  if (!alpha_texture_name_in_images.empty()) {
    const std::shared_ptr<Texture>& texture = AlphaTexture();
    // A named texture has to be there at creation. This look-up also fills the cache that later
    // updates read.
    if (!texture || !texture->getTextureToRender()) return false;
  }
  if (!create_shader()) return false;
  // The waiting line is held last, so that a fade that cannot be made never leaves it waiting.
  return !sync || HoldWaitingParser();
}

std::string NShader_FadeAlphaTex::GetShaderFile(const tstring& name) {
  // The two factors add up to 1. With the band from 0.45 to 0.55, a red value of 0.2 lies below it
  // and smoothstep gives 0: the fade-in shows that pixel in full and the fade-out has already
  // hidden it.
  if (name == kFadeIn) return FadeFragment("1.0 - smoothstep(g_min, g_max, a)");
  if (name == kFadeOut) return FadeFragment("smoothstep(g_min, g_max, a)");
  TECORE_REPORT_FAILED("false");
  return {};
}

bool NShader_FadeAlphaTex::create_shader() {
  const std::string text = GetShaderFile(_name);
  if (text.empty()) return false;
  m_shaderfile = std::make_shared<NShader_FadeAlphaTexImpl>(_name, text);
  return m_shaderfile != nullptr;
}

bool NShader_FadeAlphaTex::IsFadeOut() const { return _name == kFadeOut; }

float NShader_FadeAlphaTex::GetFraction() const {
  // With a duration of 0 this is 0/0, a NaN that counts as done, or a positive time over 0, an
  // infinity that min cuts to 1.
  const float f = passed_ms / duration_ms;
  return std::isnan(f) ? 1.0f : std::min(f, 1.0f);
}

void NShader_FadeAlphaTex::UpdateShaderVars() {
  auto* program = static_cast<NShader_FadeAlphaTexImpl*>(m_shaderfile.get());
  if (program == nullptr) return;
  const float width = std::max(vague, kMinVague);
  // The upper edge runs from 0 to width + 1 and the lower one from -width to 1, so the band starts
  // below all red values and ends above them. With a width of 0.1 and half the time passed, the
  // edges are 0.55 and 0.45.
  const float g_max = (width + 1.0f) * GetFraction();
  program->setMax(g_max);
  program->setMin(g_max - width);
  const std::shared_ptr<Texture>& texture = AlphaTexture();
  program->bindTextureUnit1(texture ? texture->getTextureToRender() : nullptr);
}

const std::shared_ptr<Texture>& NShader_FadeAlphaTex::AlphaTexture() {
  // The flag is kept apart from the pointer so that a failed look-up is not repeated at each
  // update.
  if (!_alpha_sought) {
    _alpha_sought = true;
    _alpha = ImageTexture(alpha_texture_name_in_images);
  }
  return _alpha;
}

bool NShader_FadeAlphaTex::Update(float ms) {
  NShader::Update(ms);
  // A passed time of 0 marks the first step, so the test must read it before the sum changes it.
  passed_ms += ClockStep(passed_ms == 0, ms);
  passed_ms = std::max(passed_ms, 0.0f);
  // The uniforms are set before the end test, so the finishing update still moves the band to its
  // last place.
  UpdateShaderVars();
  const float f = GetFraction();
  // Skipping text cuts short the fade of an object; a fade of the whole frame runs its time.
  const bool skipping = m_target != nullptr && CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip;
  if ((vague + 1.0f) * f >= vague + 1.0f || !qor::LineTrackHelper::IsGameplayMode() || skipping) {
    OnFinish();
    return true;
  }
  return false;
}

void NShader_FadeAlphaTex::OnFinish() {
  NShader::OnFinish();
  if (m_target == nullptr || _name != kFadeOut) return;
  NObj* target = m_target;
  // The alpha is cleared before Destroy; a target without a CColour is destroyed all the same.
  if (CColour* colour = target->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CColour>()) {
    CoreMath::Colour local = colour->GetLocalColour();
    local.a = 0;
    colour->SetColour(local);
  }
  target->Destroy();
}

}  // namespace qor
