// The user shader program: building a game's fragment stage softly, and its uniforms.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustomImpl.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <array>
#include <optional>
#include <string>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderCost.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {

namespace {

// The longest fragment text a game may ship: the driver's compile time and memory grow with it (20 MB take
// seconds and gigabytes), and a real effect is a few kilobytes.
constexpr size_t kMaxSourceBytes = size_t{256} * 1024;

}  // namespace

NShader_UserCustomImpl::NShader_UserCustomImpl(tstring name) : _name(std::move(name)) {}

std::unique_ptr<NShader_UserCustomImpl> NShader_UserCustomImpl::Create(const tstring& name,
                                                                       std::string_view fragment_source) {
  if (fragment_source.size() > kMaxSourceBytes) {
    LogOrConsole(kLogError, fmt::format("user shader '{}' is {} bytes long, more than the {} a shader may have",
                                        NHelper::ws2s(name), fragment_source.size(), kMaxSourceBytes));
    return nullptr;
  }
  std::optional<std::string> refusal = UserShaderLoops::Refusal(fragment_source);
  if (!refusal) refusal = UserShaderCost::Refusal(fragment_source);
  if (refusal) {
    LogOrConsole(kLogError, fmt::format("user shader '{}' is refused: {}", NHelper::ws2s(name), *refusal));
    return nullptr;
  }
  auto program = std::make_unique<NShader_UserCustomImpl>(name);
  std::string error_log;
  if (!program->build(getVertexShaderSource(), fragment_source, error_log)) {
    LogOrConsole(kLogError, fmt::format("user shader '{}' cannot be built: {}", NHelper::ws2s(name), error_log));
    return nullptr;
  }
  program->initBaseUniforms();
  program->_texture_original = program->uniformLocation("texture_original");
  program->_time_passed_fraction = program->uniformLocation("time_passed_fraction");
  program->setUniform(program->_texture_original, 0);
  return program;
}

void NShader_UserCustomImpl::bindTexture(const GL::Texture2D& texture) { texture.bind(0); }

void NShader_UserCustomImpl::setTimePassedFraction(float fraction) { setUniform(_time_passed_fraction, fraction); }

int NShader_UserCustomImpl::getUniformLocationCached(int index) {
  if (index < 0) return -1;
  if (static_cast<size_t>(index) >= _var_locations.size()) _var_locations.resize(index + 1, kUnknown);
  int& location = _var_locations[index];
  if (location >= 0) return location;
  // The name is written into a fixed buffer: no allocation while the program is looked up each frame.
  std::array<char, 16> uniform_name{};
  fmt::format_to_n(uniform_name.data(), uniform_name.size() - 1, "var{}", index);
  const int found = uniformLocation(uniform_name.data());
  location = found >= 0 ? found : kUnknown;
  return found;
}

void NShader_UserCustomImpl::setVarUniform(int index, float value) {
  const int location = getUniformLocationCached(index);
  if (location < 0) return;
  setUniform(location, value);
}

}  // namespace qor
