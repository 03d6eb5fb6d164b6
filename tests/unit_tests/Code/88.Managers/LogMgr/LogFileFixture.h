// A fixture for checks that read what the logger wrote: a temporary project folder with a settings
// file, a stream manager on it and a recording CLogMgr writing that folder's debug.txt. The check
// program's own log and stream managers step aside meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/RunManagers.h"

namespace corvane_check {

// Keeps every error report instead of showing it.
class RecordingLogMgr : public CLogMgr {
 public:
  void ReportError(const tstring& text) override {
    std::lock_guard lock(_mutex);
    _errors.push_back(text);
  }
  std::vector<tstring> Errors() {
    std::lock_guard lock(_mutex);
    return _errors;
  }

 private:
  std::mutex _mutex;
  std::vector<tstring> _errors;
};

class LogFileFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CLogMgr::Exists()) << "these checks install their own logger";
    _saved_vars = qor::CoreHelper::CoreVars();
    _saved_read_method = qor::CoreHelper::GetTextReadMethod();
    static int run = 0;
    _dir = std::filesystem::temp_directory_path() /
           ("corvane_log_" + std::to_string(getpid()) + "_" + std::to_string(++run));
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
    if (!CStreamLoadMgr::Exists()) {
      const tstring dir = NHelper::s2ws(_dir.string() + "/");
      CStreamLoadMgr::CreateInstance(uint8_t{0}).Init(dir, dir);
      _own_stream_mgr = true;
    }
  }

  void TearDown() override {
    if (CLogMgr::Exists()) CLogMgr::DestroyInstance();
    if (_own_stream_mgr) CStreamLoadMgr::DestroyInstance();
    qor::CoreHelper::CoreVars() = _saved_vars;
    qor::CoreHelper::SetTextReadMethod(_saved_read_method);
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
  }

  // Writes the settings file with the given attributes of Ferrowin/Settings.
  void WriteSettings(const std::string& attributes) {
    std::ofstream(_dir / "settings.xml") << "<?xml version=\"1.0\"?>\n<Ferrowin>\n\t<Settings writeDirectoryType=\"0\" "
                                         << attributes << "/>\n\t<GameSettings/>\n</Ferrowin>\n";
  }

  // Installs a recording logger on this folder's settings and debug.txt.
  RecordingLogMgr& StartLogger(const std::string& settings_attributes = {}) {
    WriteSettings(settings_attributes);
    auto& logger = static_cast<RecordingLogMgr&>(CLogMgr::SetInstance(std::make_unique<RecordingLogMgr>()));
    logger.Init(DebugFilePath());
    return logger;
  }

  // Destroys the logger: every line queued until then is written.
  void StopLogger() { CLogMgr::DestroyInstance(); }

  tstring DebugFilePath() const { return NHelper::s2ws((_dir / "debug.txt").string()); }
  bool DebugFileExists() const { return std::filesystem::exists(_dir / "debug.txt"); }

  std::string DebugFileText() const {
    std::ifstream in(_dir / "debug.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<std::string> DebugFileLines() const {
    std::vector<std::string> lines;
    std::istringstream in(DebugFileText());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path _dir;

 private:
  WithoutRunManagers _without_run_managers;
  bool _own_stream_mgr = false;
  qor::CoreVariables _saved_vars;
  qor::TextReadMethod _saved_read_method = qor::TextReadMethod::normal;
};

}  // namespace corvane_check
