// UTF-8 and engine text (one code point per character): the one codec of the engine, used by the logging
// front and by NHelper's conversions.
#pragma once

#include <string>
#include <string_view>

#include "Common.h"

namespace qor::Utf8 {

// UTF-8 -> code points; invalid bytes become U+FFFD; a byte-order mark stays as U+FEFF.
tstring Decode(std::string_view utf8);
// As Decode, in place of the characters of `out`: nothing is allocated when its capacity holds as many characters
// as `utf8` has bytes, and the capacity is kept then.
void DecodeInto(std::string_view utf8, tstring& out);
// Code points -> UTF-8; values that are no code point become U+FFFD.
std::string Encode(std::wstring_view text);
// As Encode, in place of the bytes of `out`: its capacity is kept, so a writer of many texts that passes the same
// string allocates only when a text is longer than any before.
void EncodeInto(std::wstring_view text, std::string& out);
// One character's UTF-8 appended to `out`, as Encode writes it.
void AppendCodePoint(char32_t code_point, std::string& out);

}  // namespace qor::Utf8
