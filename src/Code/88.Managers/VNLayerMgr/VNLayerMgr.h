// CVNLayerMgr: the settings layer. Turns settings.xml into the engine's run variables and the volume and
// text system variables, and keeps the parsers reading each frame. Created by CoreMgr::InitManagers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "88.Managers/VarParserMgr/VNVar.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

namespace qor {

class CVNLayerMgr : public CoreUtility::Singleton<CVNLayerMgr> {
 public:
  CVNLayerMgr();
  virtual ~CVNLayerMgr();

  // Start-up: the settings, the parser manager with the initial script, the render resolution and the
  // window mode. False when the engine cannot run with them.
  bool Init();
  // Reads settings.xml into the run variables and the system variables and writes the completed file
  // back to the write directory. Also run after a save slot is loaded, so the player's settings win.
  bool LoadSettings();
  // The eleven volume and text system variables from `GameSettings`; with `reset` the stored ones are
  // dropped first. Always true.
  bool LoadGameSettingVars(pugi::xml_node gameSettings, VNVarTable& vars, bool reset);
  // One of them: its first `vnvar` element with a value, otherwise `setDefault` stores the default.
  bool LoadGameSettingVar(pugi::xml_node gameSettings, VNVarTable& vars, const tstring& name,
                          const std::function<void()>& setDefault);
  // Once per update step: the auto and skip reading, then the parsers read on.
  void Update();
  // Auto reading lets a parser waiting at finished text read on after the auto wait; skipping at once.
  void ApplyTextreadMethod();

  // Registers the command line for the event and type at the current script line, replacing an earlier one.
  void SetEvent(const tstring& name, int32_t type, const tstring& line);
  // Runs the command line a script registered for the event (queued behind the frame's update in gameplay
  // mode, at once otherwise); false when none is registered.
  bool TriggerEvent(const tstring& name, int32_t type);
  // Queues a signal from the host for the next update; 1: the window is being closed.
  void PushSystemSignal(uint32_t signal);
  // The first step of each update: handles the queued signals in their order. While a loop's passes hold the
  // frame the game cannot answer a close (its event's line would wait for the loop): `game_answers` false closes
  // without asking it, so the window is answered whatever the scripts are doing.
  void ProcessSystemSignals(bool game_answers = true);

  // Whether the frame tick runs the update step.
  bool _update_enabled = true;

 private:
  void ContinueAutoRead(bool has_textbox);
  // The read directory's settings.xml, null when it cannot be read. Parsed again only when its stored
  // bytes changed: the document kept is the one the settings were first read from, which they complete.
  pugi::xml_document* SettingsAsRead();
  // The completed settings as the write directory holds them once written (serialised and read back the first
  // time); false when that copy cannot be made.
  bool CopySettingsAsSaved(const pugi::xml_document& read, pugi::xml_document& copy);

  struct SettingsFile;
  std::unique_ptr<SettingsFile> _settings_file;

  // When the current auto-read wait began (a time manager's time point); set on first use.
  std::optional<int64_t> _auto_wait_start;
  // The next auto-read check that finds finished text starts a new wait.
  bool _auto_wait_restart = true;
  std::deque<uint32_t> _system_signals;

 public:
  // A system signal (the window's close) waits for the next update.
  bool HasSystemSignals() const { return !_system_signals.empty(); }
};

}  // namespace qor
