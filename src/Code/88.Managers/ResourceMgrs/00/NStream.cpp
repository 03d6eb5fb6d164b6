// NStream: a loaded file's project path and bytes, with its text decoded once on demand; both count against the
// media total while the stream lives.
#include "88.Managers/ResourceMgrs/00/NStream.h"

#include <fmt/format.h>

#include <new>
#include <string_view>

#include "88.Managers/LogMgr/LogMgr.h"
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
    // A byte gives at most one character: the text is measured before it is made, and counted while it is kept.
    const uint64_t most = uint64_t{bytes.size()} * sizeof(wchar_t);
    if (!qor::DecodeBudget::Fits(qor::DecodeBudget::Kind::media_total, most, "the text of file '" + _filepath + "'"))
      return;
    try {
      _wtext = NHelper::s2ws(bytes);
    } catch (const std::bad_alloc&) {
      _wtext = tstring();
      LogOrConsole(kLogError, fmt::format("the text of file '{}' is not read: there is no memory for it", _filepath));
    }
    _wtext_charge.Set(_wtext.capacity() * sizeof(wchar_t));
  });
  return _wtext;
}
