// The user shader: creation, time, and the script variables pushed into its program.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustom.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustomImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {
namespace {

// Optional sign, digits, then optionally a point with optional digits: 1, -2, +0.5 and 3. are numbers, .5 and
// 1e3 are not.
bool IsShaderNumber(const tstring& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  const size_t digits_start = i;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
  if (i == digits_start) return false;
  if (i < text.size() && text[i] == L'.') {
    ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
  }
  return i == text.size();
}

// The value, or none when it lies outside the float range (too large, or a tiny value that underflows).
std::optional<float> ShaderNumberValue(const tstring& text) {
  errno = 0;
  wchar_t* end = nullptr;
  const float value = std::wcstof(text.c_str(), &end);
  if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The picture an image variable names: the first entry of a declared animation that is neither a repeat count
// ("x...") nor a number, or the variable itself.
std::optional<tstring> ImageOfVariable(const tstring& text) {
  if (!CoreHelper::SysVars_Exists()) return text;
  const SysVars::AnimResCache& animations = CoreHelper::SysVars().animationRes.ValueAtLine();
  const auto found = animations.el.find(text);
  if (found == animations.el.end()) return text;
  for (const tstring& entry : found->second.tokens) {
    if (entry.starts_with(L'x') || NHelper::checkStringIsNumber(entry)) continue;
    return entry;
  }
  return std::nullopt;
}

}  // namespace

NShader_UserCustom::NShader_UserCustom(tstring name) : NShader(std::move(name)) {}

std::shared_ptr<NShader_UserCustom> NShader_UserCustom::Create(NObj* target, const tstring& file_name,
                                                               const std::vector<tstring>& shader_vars,
                                                               int32_t duration_ms, bool sync) {
  auto shader = std::make_shared<NShader_UserCustom>(file_name);
  shader->SetTarget(target);
  shader->shader_filename_in_shaders = file_name;
  shader->shader_vars = shader_vars;
  shader->duration_ms = duration_ms;
  shader->passed_ms = 0;
  shader->ClassifyVars();
  if (!shader->Init()) return nullptr;
  // Held only now: a shader that could not be made never leaves its parser waiting.
  if (sync && !shader->HoldWaitingParser()) return nullptr;
  shader->ResolveImages();
  return shader;
}

bool NShader_UserCustom::Init() {
  const tstring path = NHelper::GetFilepathFromValue(L"Shaders/", shader_filename_in_shaders);
  if (path.empty() || !CStreamLoadMgr::Exists()) return false;
  const std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().get_stream(path);
  if (!stream) return false;
  m_shaderfile = NShader_UserCustomImpl::Create(_name, stream->getData());
  return m_shaderfile != nullptr;
}

void NShader_UserCustom::ClassifyVars() {
  var_kinds.clear();
  var_kinds.reserve(shader_vars.size());
  for (const tstring& var : shader_vars) {
    VarKind kind;
    kind.is_number = IsShaderNumber(var);
    if (kind.is_number) kind.value = ShaderNumberValue(var);
    var_kinds.push_back(kind);
  }
}

void NShader_UserCustom::ResolveImages() {
  for (size_t i = 0; i < shader_vars.size(); ++i) {
    VarKind& kind = var_kinds[i];
    if (kind.is_number) continue;
    const tstring& var = shader_vars[i];
    const std::optional<tstring> image = ImageOfVariable(var);
    if (image && CTextureMgr::Exists())
      kind.image = CTextureMgr::GetInstance().GetResource(NHelper::GetFilepathFromValue(L"Images/", *image),
                                                          StreamLifetime::temporary);
    if (kind.image) continue;
    if (image && *image != var)
      LogOrConsole(kLogError, fmt::format(L"ERROR. (ApplyShaderVars) texture does not exist:{} \n", var));
    else
      LogOrConsole(kLogError, fmt::format(L"ERROR. (ApplyShaderVars) texture does not exist:{}", var));
  }
}

float NShader_UserCustom::GetTimePassedFraction() const {
  if (duration_ms <= 0) return passed_ms > 0 ? 1.0f : 0.0f;
  return std::min(static_cast<float>(passed_ms) / static_cast<float>(duration_ms), 1.0f);
}

bool NShader_UserCustom::Update(float ms) {
  NShader::Update(ms);
  if (passed_ms == 0) ms = std::max(ms, 1.0f);
  // Time keeps running past the end; it stops at the largest count rather than wrapping.
  const double passed = static_cast<double>(passed_ms) + std::trunc(std::max(ms, 0.0f));
  passed_ms = static_cast<int32_t>(std::min(passed, static_cast<double>(INT_MAX)));
  const bool skipping = CoreHelper::GetTextReadMethod() == TextReadMethod::read_skip;
  if (!qor::LineTrackHelper::IsGameplayMode() || skipping)
    passed_ms = duration_ms < INT_MAX ? std::max(duration_ms, 0) + 1 : INT_MAX;
  if (passed_ms > duration_ms) OnFinish();
  UpdateShaderVars();
  return false;
}

void NShader_UserCustom::OnFinish() { ReleaseWaitingParser(); }

void NShader_UserCustom::UpdateShaderVars() {
  auto* program = static_cast<NShader_UserCustomImpl*>(m_shaderfile.get());
  if (program == nullptr) return;
  program->setTimePassedFraction(GetTimePassedFraction());
  for (size_t i = 0; i < shader_vars.size(); ++i) {
    const VarKind& kind = var_kinds[i];
    if (kind.is_number) {
      if (kind.value) program->setVarUniform(static_cast<int>(i), *kind.value);
      continue;
    }
    // The picture is made ready for drawing; no unit or uniform receives it.
    if (!kind.image) return;
    kind.image->getTextureToRender();
  }
}

}  // namespace qor
