// Fuzzes the checks a game's fragment shader passes before it is compiled: the input is the shader's text, read by
// the loop check and the cost check (preprocessing, loops, calls, arrays and their indices) as the user shader
// program reads it. A shader taken must be within every limit the checks promise.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderArrays.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderCost.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/UserShaderLoops.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = corvane_fuzz::ToBytes(data, size);
  const std::optional<std::string> loops = qor::UserShaderLoops::Refusal(source);
  const std::optional<std::string> cost = qor::UserShaderCost::Refusal(source);
  const std::variant<qor::UserShaderCost::Cost, std::string> counted = qor::UserShaderCost::Count(source);
  // The refusal and the count agree: a shader that cannot be counted is refused with the same reason.
  if (const auto* why = std::get_if<std::string>(&counted)) {
    if (cost != *why) __builtin_trap();
    return 0;
  }
  const qor::UserShaderCost::Cost& c = std::get<qor::UserShaderCost::Cost>(counted);
  if (c.texture_reads < 0 || c.operations < 0 || c.array_numbers < 0) __builtin_trap();
  const bool within = c.texture_reads <= qor::UserShaderCost::kMaxTextureReads &&
                      c.operations <= qor::UserShaderCost::kMaxOperations &&
                      c.array_numbers <= qor::UserShaderArrays::kMaxNumbers;
  if (within != !cost.has_value()) __builtin_trap();
  if (!loops && !cost && (c.array_numbers > qor::UserShaderArrays::kMaxNumbers)) __builtin_trap();
  return 0;
}
