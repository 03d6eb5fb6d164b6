// CommandHelper's argument reader: how every command handler reads its text, name and number arguments.
#include <climits>
#include <cwchar>

#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace CommandHelper {

tstring StringArg(const tstring& token) {
  if (qor::CVarParserMgr::Exists()) return qor::CVarParserMgr::GetInstance().GetStringFromToken(token);
  return NHelper::RemoveQuotes(token);
}

bool IsNumberAt(const std::vector<tstring>& tokens, size_t index) {
  return index < tokens.size() && NHelper::checkStringIsNumber(tokens[index]);
}

float FloatAt(const std::vector<tstring>& tokens, size_t index) {
  return static_cast<float>(std::wcstod(tokens[index].c_str(), nullptr));
}

int32_t IntAt(const std::vector<tstring>& tokens, size_t index) {
  const double value = std::wcstod(tokens[index].c_str(), nullptr);
  if (!(value > INT_MIN)) return INT_MIN;
  if (!(value < INT_MAX)) return INT_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace CommandHelper
