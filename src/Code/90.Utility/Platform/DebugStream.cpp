// Debug streams and their per-thread redirects.
#include "90.Utility/Platform/DebugStream.h"

#include <cstdio>

#include "90.Utility/Text/Utf8.h"

namespace qor {
namespace {
// A thread's capture target for each channel, indexed by the DebugChannel value; null lets
// messages through to standard output or error. DebugRedirect sets and restores the entry, and a
// DebugMessage looks it up only when it is destroyed.
thread_local DebugCapture* t_targets[3] = {nullptr, nullptr, nullptr};
// Where console messages go: the newest target that is not the engine log's.
thread_local DebugCapture* t_console_targets[3] = {nullptr, nullptr, nullptr};
std::mutex g_console_mutex;
}  // namespace

void DebugCapture::Append(std::string_view text) {
  std::lock_guard lock(_mutex);
  _text.append(text);
}

std::string DebugCapture::Take() {
  std::lock_guard lock(_mutex);
  std::string out;
  out.swap(_text);
  return out;
}

DebugRedirect::DebugRedirect(DebugChannel channel, DebugCapture* target, RedirectKind kind)
    : _channel(channel),
      _previous(t_targets[static_cast<int>(channel)]),
      _previous_console(t_console_targets[static_cast<int>(channel)]) {
  t_targets[static_cast<int>(channel)] = target;
  // An engine_log redirect leaves this entry alone, so a ConsoleDebug inside it still reaches an
  // outer capture of everything, or the console.
  if (kind == RedirectKind::everything) t_console_targets[static_cast<int>(channel)] = target;
}

DebugRedirect::~DebugRedirect() {
  // Restoring saved pointers works only if redirects of a channel end in reverse order, on the
  // thread that made them.
  t_targets[static_cast<int>(_channel)] = _previous;
  t_console_targets[static_cast<int>(_channel)] = _previous_console;
}

DebugMessage& DebugMessage::operator<<(const std::wstring& value) { return *this << Utf8::Encode(value); }

// A null pointer counts as empty text, yet still gets its separating blank.
DebugMessage& DebugMessage::operator<<(const wchar_t* value) { return *this << std::wstring(value ? value : L""); }

DebugMessage::~DebugMessage() {
  std::string line = _text.str();
  line.push_back('\n');
  const int channel = static_cast<int>(_channel);
  if (DebugCapture* target = _console ? t_console_targets[channel] : t_targets[channel]) {
    target->Append(line);
    return;
  }
  std::lock_guard lock(g_console_mutex);
  std::FILE* out = _channel == DebugChannel::debug ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace qor
