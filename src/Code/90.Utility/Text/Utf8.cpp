// The engine's UTF-8 codec.
#include "90.Utility/Text/Utf8.h"

namespace qor::Utf8 {

namespace {

// Decodes into room for as many characters as there are bytes (never more code points than bytes); gives the end of
// what was written.
wchar_t* DecodeTo(std::string_view s, wchar_t* to) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      *to++ = static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
      min = 0x10000;
    }
    size_t k = 1;
    if (len != 0) {
      for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (len == 0 || k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      *to++ = static_cast<wchar_t>(0xFFFD);
      i += (len == 0 || k == 1) ? 1 : k;  // skip the lead byte plus the continuation bytes seen
      continue;
    }
    *to++ = static_cast<wchar_t>(cp);
    i += len;
  }
  return to;
}

}  // namespace

tstring Decode(std::string_view s) {
  // Written in place, the string is cut to its length at the end.
  tstring out(s.size(), L'\0');
  out.resize(static_cast<size_t>(DecodeTo(s, out.data()) - out.data()));
  return out;
}

void DecodeInto(std::string_view s, tstring& out) {
  out.resize(s.size());
  out.resize(static_cast<size_t>(DecodeTo(s, out.data()) - out.data()));
}

std::string Encode(std::wstring_view w) {
  std::string out;
  EncodeInto(w, out);
  return out;
}

void EncodeInto(std::wstring_view w, std::string& out) {
  // The leading ASCII characters, one byte each, written in place.
  out.resize(w.size());
  size_t ascii = 0;
  for (; ascii < w.size() && static_cast<char32_t>(w[ascii]) < 0x80; ++ascii) out[ascii] = static_cast<char>(w[ascii]);
  out.resize(ascii);
  for (wchar_t wc : w.substr(ascii)) AppendCodePoint(static_cast<char32_t>(wc), out);
}

void AppendCodePoint(char32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace qor::Utf8
