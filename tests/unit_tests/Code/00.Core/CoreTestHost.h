// The engine-core tests' own host and fixture: a host that records what the engine asks of it, a
// throw-away read and write directory, and a fixture that leaves no core, manager or run variable behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/PickingMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/RunManagers.h"

namespace corvane_core_test {

// Records the engine's calls; sizes are zero, the window is hidden unless a test shows it.
class RecordingHost : public CoreApp::MyAppAbstract {
 public:
  explicit RecordingHost(int32_t run_mode) : MyAppAbstract(run_mode) {}

  void Exit() override {
    ++exit_calls;
    // The player's Exit closes the engine too; CloseEngine must come back at once.
    if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().CloseEngine();
  }
  void setWindowTitle(const std::string& title) override { titles.push_back(title); }
  void setWindowSize(Size) override {}
  bool setAppResolution(Size size) override {
    resolutions.push_back(size);
    return resolution_accepted;
  }
  Size getWindowSize() override { return {}; }
  Size getWindowSizeScaled() override { return {}; }
  void swapBuffers() override { ++swaps; }
  void setWindowSizeByMode(int, Size) override {}
  void setCursorVisible(bool) override {}
  void startTextInput() override { ++text_input_starts; }
  bool isWindowShown() override { return window_shown; }
  bool isWindowFocused() override { return false; }
  void ShowSystemMessage(const std::string& message, const std::string&) override { Record(message); }
  void ShowErrorMessage(const std::string& message) override { Record(message); }
  void ShowFatalMessage(const std::string& message) override { Record(message); }

  // The pop-up texts so far (failed checks among them), in order.
  std::vector<std::string> Messages() {
    std::lock_guard lock(_mutex);
    return _messages;
  }

  std::atomic<int> exit_calls{0};
  // Every title the engine set, in order.
  std::vector<std::string> titles;
  int swaps = 0;
  int text_input_starts = 0;
  bool window_shown = false;
  std::vector<Size> resolutions;
  bool resolution_accepted = true;

 private:
  void Record(const std::string& message) {
    std::lock_guard lock(_mutex);
    _messages.push_back(message);
  }

  std::mutex _mutex;
  std::vector<std::string> _messages;
};

// A singleton class's presence, by name, for the start-up and close orders.
struct ManagerPresence {
  const char* name;
  bool (*exists)();
};

template <class T>
bool Present() {
  return T::Exists();
}

// Every manager the core starts, in its start-up order.
inline const std::vector<ManagerPresence>& StartedManagers() {
  static const std::vector<ManagerPresence> managers = {
      {"CStreamLoadMgr", &Present<CStreamLoadMgr>},
      {"CLogMgr", &Present<CLogMgr>},
      {"CTimeMgr", &Present<qor::CTimeMgr>},
      {"CRenderMgr", &Present<qor::CRenderMgr>},
      {"CBufferMgr", &Present<qor::CBufferMgr>},
      {"CTextureMgr", &Present<qor::CTextureMgr>},
      {"CFontMgr", &Present<qor::CFontMgr>},
      {"CTilemapBufferMgr", &Present<qor::CTilemapBufferMgr>},
      {"CAudioMgr", &Present<qor::CAudioMgr>},
      {"CShaderMgr", &Present<qor::CShaderMgr>},
      {"CCSVMgr", &Present<CCSVMgr>},
      {"CCommandMgr", &Present<qor::CCommandMgr>},
      {"CVNLayerMgr", &Present<qor::CVNLayerMgr>},
      {"CObjMgr", &Present<qor::CObjMgr>},
      {"CInputMgr", &Present<qor::CInputMgr>},
      {"CPickingMgr", &Present<qor::CPickingMgr>},
      {"CGameStateMgr", &Present<qor::CGameStateMgr>},
      {"CColliderMgr", &Present<qor::CColliderMgr>},
      {"CPathfinderMgr", &Present<qor::CPathfinderMgr>},
      {"CVarParserMgr", &Present<qor::CVarParserMgr>},
      {"CTweenMgr", &Present<qor::CTweenMgr>},
      {"CExternScriptMgr", &Present<qor::CExternScriptMgr>},
  };
  return managers;
}

inline void DestroyEveryManager() {
  qor::CParserMgr::DestroyInstance();
  qor::CExternScriptMgr::DestroyInstance();
  qor::CTweenMgr::DestroyInstance();
  qor::CVarParserMgr::DestroyInstance();
  qor::CPathfinderMgr::DestroyInstance();
  qor::CColliderMgr::DestroyInstance();
  qor::CGameStateMgr::DestroyInstance();
  qor::CPickingMgr::DestroyInstance();
  qor::CInputMgr::DestroyInstance();
  qor::CObjMgr::DestroyInstance();
  qor::CVNLayerMgr::DestroyInstance();
  qor::CCommandMgr::DestroyInstance();
  CCSVMgr::DestroyInstance();
  qor::CShaderMgr::DestroyInstance();
  qor::CAudioMgr::DestroyInstance();
  qor::CTilemapBufferMgr::DestroyInstance();
  qor::CFontMgr::DestroyInstance();
  qor::CTextureMgr::DestroyInstance();
  qor::CBufferMgr::DestroyInstance();
  qor::CRenderMgr::DestroyInstance();
  qor::CCameraMgr::DestroyInstance();
  qor::CTimeMgr::DestroyInstance();
  CLogMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
}

// The main parser's line as the tests set it.
inline int32_t& TestParserLine() {
  static int32_t line = 0;
  return line;
}

// A core made with the test's host; the run variables, managers and parser line are restored afterwards.
class CoreFixture : public testing::Test {
 protected:
  void SetUp() override {
    _saved_vars = qor::CoreHelper::CoreVars();
    TestParserLine() = 0;
    qor::LineTrackHelper::SetMainParserLineSource([] { return TestParserLine(); });
  }

  void TearDown() override {
    qor::CoreMgr::DestroyInstance();
    DestroyEveryManager();
    qor::LineTrackHelper::SetMainParserLineSource(nullptr);
    qor::CoreHelper::CoreVars() = _saved_vars;
    if (!_root.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(_root, ignored);
    }
  }

  qor::CoreMgr& MakeCore(int32_t run_mode) {
    _host = std::make_unique<RecordingHost>(run_mode);
    return qor::CoreMgr::CreateInstance(*_host);
  }

  // A stream manager on a fresh read and write directory, as the player makes before the core starts.
  void MakeStreamMgr() {
    _root = std::filesystem::temp_directory_path() /
            ("corvane_core_test_" + std::to_string(::getpid()) + "_" + std::to_string(++_serial));
    std::filesystem::create_directories(_root / "read");
    std::filesystem::create_directories(_root / "write");
    CStreamLoadMgr::CreateInstance(uint8_t{1});
    ASSERT_TRUE(CStreamLoadMgr::GetInstance().Init(DirText(_root / "read"), DirText(_root / "write")));
    WriteReadDirSettings(kBareSettings);
    std::filesystem::create_directories(_root / "read" / "Data" / "Scripts");
    std::ofstream(_root / "read" / "Data" / "Scripts" / "start.txt") << "// the game starts here\n";
    // The command manager's start-up needs a command file; an empty one renames nothing.
    std::filesystem::create_directories(_root / "read" / "Config");
    std::ofstream(_root / "read" / "Config" / "commands.xml") << "<ScriptStrings/>\n";
  }

  // The project's settings.xml, which the player's start-up requires.
  void WriteReadDirSettings(const std::string& xml) const { std::ofstream(_root / "read" / "settings.xml") << xml; }

  static constexpr const char* kBareSettings =
      R"(<Ferrowin><Settings InitialScript="start.txt" CommandFile="commands.xml"/><GameSettings/></Ferrowin>)";

  std::filesystem::path WriteDir() const { return _root / "write"; }
  std::filesystem::path ReadDir() const { return _root / "read"; }

  std::unique_ptr<RecordingHost> _host;

 private:
  static tstring DirText(const std::filesystem::path& dir) { return NHelper::s2ws(dir.string() + "/"); }

  static inline int _serial = 0;
  // The check program's own managers step aside: these checks start and close engines of their own.
  corvane_check::WithoutRunManagers _without_run_managers;
  qor::CoreVariables _saved_vars;
  std::filesystem::path _root;
};

}  // namespace corvane_core_test
