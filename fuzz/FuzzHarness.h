// The fuzz programs' shared set-up: an engine core without a window (logging off, a scratch read and write
// directory of the run's own), and the conversions from the fuzzer's bytes to engine text.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Common.h"

namespace corvane_fuzz {

// The fuzzer's bytes as UTF-8 text (invalid sequences as the engine's own conversion reads them).
tstring ToText(const uint8_t* data, size_t size);
std::string_view ToBytes(const uint8_t* data, size_t size);

// The scratch folder of this run ("/tmp/corvane-fuzz-XXXXXX/", made once, removed at exit), with a settings file
// and a command file in it; the per-user data folder points into it as well.
const std::string& ScratchDirectory();
// Writes a file below the scratch folder (folders made as needed); false when it cannot be written.
bool WriteScratchFile(const std::string& relative_path, std::string_view bytes);

// Keeps SIGALRM away from the threads the engine starts while it lives: libFuzzer's per-input timeout only fires
// when the fuzzing thread itself takes the signal.
class TimerSignalBlocked {
 public:
  TimerSignalBlocked();
  ~TimerSignalBlocked();
  TimerSignalBlocked(const TimerSignalBlocked&) = delete;
  TimerSignalBlocked& operator=(const TimerSignalBlocked&) = delete;

 private:
  sigset_t _previous;
};

// The log manager (inactive) and the stream manager over the scratch folder, for the whole run.
void InstallBaseManagers();
// The engine core as the check program runs it: the command table, the core, the input and layer managers, the
// expression manager and the parser manager. Made on the first call, kept for the run.
void InstallEngineCore();
// Keeps only the commands whose words are listed: the rest no longer answer to any word. The fuzz programs that
// run script lines leave out the commands that need a window, objects, sound, files or the desktop.
void KeepOnlyCommands(std::initializer_list<std::wstring_view> names);

}  // namespace corvane_fuzz
