// NHelper's conversions between UTF-8 and engine text, and the joining of command tokens.
#include "89.Misc/Helper.h"

#include "90.Utility/Text/Utf8.h"

namespace NHelper {

tstring s2ws(std::string_view s) { return qor::Utf8::Decode(s); }

std::string ws2s(std::wstring_view w) { return qor::Utf8::Encode(w); }

tstring joinTokens(const std::vector<tstring>& tokens, size_t from) {
  tstring out;
  for (size_t i = from; i < tokens.size(); ++i) {
    if (i != from) out.push_back(L' ');
    out += tokens[i];
  }
  return out;
}

}  // namespace NHelper
