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

// Redirects one channel of the current thread into a capture buffer while it lives;
// the previous target comes back when it is destroyed.
class DebugRedirect {
 public:
  DebugRedirect(DebugChannel channel, DebugCapture* target);
  ~DebugRedirect();
  DebugRedirect(const DebugRedirect&) = delete;
  DebugRedirect& operator=(const DebugRedirect&) = delete;

 private:
  DebugChannel _channel;
  DebugCapture* _previous;
};

// One message: values separated by a blank, a line break at the end, emitted on destruction
// to the thread's redirect target or, without one, to standard output (debug) or standard error.
class DebugMessage {
 public:
  explicit DebugMessage(DebugChannel channel) : _channel(channel) {}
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

}  // namespace qor
