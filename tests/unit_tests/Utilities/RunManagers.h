// The managers that the check program's runner keeps for the whole run: the check log manager (inactive,
// no log file), the check stream manager (directories of its own choosing) and the audio manager.
// Checks that must run without them (they build their own, or read the console fallback) step aside
// with WithoutRunManagers, or WithoutRunLogMgr when only the log manager is in the way.
#pragma once

namespace corvane_check {

// Creates the three in place, in the runner's order: log, stream, audio.
void InstallRunManagers();
// Destroys whatever of them is installed: audio, stream, log.
void RemoveRunManagers();
// True while the three are installed, the log and stream managers as the check versions.
bool RunManagersInPlace();
// Has googletest put fresh run managers back after any check that left them out or replaced.
void KeepRunManagersAfterEveryCheck();

// Takes the run's managers out for its lifetime and puts fresh ones back after (only when they were there).
class WithoutRunManagers {
 public:
  WithoutRunManagers();
  ~WithoutRunManagers();
  WithoutRunManagers(const WithoutRunManagers&) = delete;
  WithoutRunManagers& operator=(const WithoutRunManagers&) = delete;

 private:
  bool _were_installed;
};

// Takes the run's log manager out for its lifetime, so log lines reach the console fallback, and puts a
// fresh one back after (only when it was there).
class WithoutRunLogMgr {
 public:
  WithoutRunLogMgr();
  ~WithoutRunLogMgr();
  WithoutRunLogMgr(const WithoutRunLogMgr&) = delete;
  WithoutRunLogMgr& operator=(const WithoutRunLogMgr&) = delete;

 private:
  bool _was_installed;
};

}  // namespace corvane_check
