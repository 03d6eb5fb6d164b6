// The engine's own debug, warning and error output streams, with a per-thread redirect
// that the log manager uses to capture what libraries and low-level code print.
#pragma once

#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

namespace qor {

enum class DebugChannel { debug = 0, warning = 1, error = 2 };

// A thread-safe text buffer that a redirected channel appends to.
class DebugCapture {
 public:
  void Append(std::string_view text);
  // Returns the captured text and empties the buffer.
  std::string Take();

 private:
  std::mutex _mutex;
  std::string _text;
};

// What a redirect takes: every message of its channel, or (the engine log's capture) all but the console messages,
// which go on to the target that was in force before it.
enum class RedirectKind { everything, engine_log };

// Redirects one channel of the current thread into a capture buffer while it lives;
// the previous target comes back when it is destroyed.
class DebugRedirect {
 public:
  DebugRedirect(DebugChannel channel, DebugCapture* target, RedirectKind kind = RedirectKind::everything);
  ~DebugRedirect();
  DebugRedirect(const DebugRedirect&) = delete;
  DebugRedirect& operator=(const DebugRedirect&) = delete;

 private:
  DebugChannel _channel;
  DebugCapture* _previous;
  DebugCapture* _previous_console;
};

// One message: values separated by a blank, a line break at the end, emitted on destruction
// to the thread's redirect target or, without one, to standard output (debug) or standard error.
class DebugMessage {
 public:
  // A console message is never taken into the engine's log (RedirectKind::engine_log).
  explicit DebugMessage(DebugChannel channel, bool console = false) : _channel(channel), _console(console) {}
  ~DebugMessage();
  DebugMessage(const DebugMessage&) = delete;
  DebugMessage& operator=(const DebugMessage&) = delete;

  template <class T>
  DebugMessage& operator<<(const T& value) {
    if (!_first) _text << ' ';
    _first = false;
    _text << value;
    return *this;
  }
  DebugMessage& operator<<(const std::wstring& value);
  DebugMessage& operator<<(const wchar_t* value);

 private:
  DebugChannel _channel;
  bool _console;
  bool _first = true;
  std::ostringstream _text;
};

struct Debug : DebugMessage {
  Debug() : DebugMessage(DebugChannel::debug) {}
};
struct Warning : DebugMessage {
  Warning() : DebugMessage(DebugChannel::warning) {}
};
struct Error : DebugMessage {
  Error() : DebugMessage(DebugChannel::error) {}
};

// What a library part of the engine prints for whoever watches the program (a model's import): on the console, or
// in a capture of everything, never in the engine's log.
struct ConsoleDebug : DebugMessage {
  ConsoleDebug() : DebugMessage(DebugChannel::debug, true) {}
};
struct ConsoleWarning : DebugMessage {
  ConsoleWarning() : DebugMessage(DebugChannel::warning, true) {}
};
struct ConsoleError : DebugMessage {
  ConsoleError() : DebugMessage(DebugChannel::error, true) {}
};

}  // namespace qor
