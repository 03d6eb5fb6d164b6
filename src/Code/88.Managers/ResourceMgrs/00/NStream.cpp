// NStream: a loaded file's project path and bytes, with its text decoded once on demand.
#include "88.Managers/ResourceMgrs/00/NStream.h"

#include <string_view>

#include "89.Misc/Helper.h"

namespace {
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
}

NStream::NStream(const tstring& filepath, std::string data)
    : _filepath(NHelper::ws2s(filepath.starts_with(L'/') ? filepath : L"/" + filepath)), _data(std::move(data)) {
  _data.shrink_to_fit();
  _charge.Set(_data.size());
}

const tstring& NStream::GetWText() const {
  // Streams are shared between threads, so the one-time decoding is guarded.
  std::call_once(_wtext_once, [this] {
    std::string_view bytes = _data;
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    _wtext = NHelper::s2ws(bytes);
  });
  return _wtext;
}
