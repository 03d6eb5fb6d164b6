// SettingName: the attributes of the `Settings` element of settings.xml, the part a game's author writes. One table
// for the places that read them and for the reference that describes them to authors.
#pragma once

#include <array>

namespace qor::SettingName {

// The game: its window title, first script, command file and the language of the command file's words.
inline constexpr const char* kNovelTitle = "NovelTitle";
inline constexpr const char* kInitialScript = "InitialScript";
inline constexpr const char* kCommandFile = "CommandFile";
inline constexpr const char* kLang = "lang";
// The game area in pixels, and the window around it.
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kWindowSizeAdjustable = "WindowSizeAdjustable";
inline constexpr const char* kWindowBorderless = "WindowBorderless";
inline constexpr const char* kIcon = "Icon";
// Where saves, the log and the settings copy go.
inline constexpr const char* kWriteDirectoryType = "writeDirectoryType";
inline constexpr const char* kProjectFolder = "sysProjectFolder";
// The frame loop.
inline constexpr const char* kDisplayFps = "displayFPS";
inline constexpr const char* kFixedUpdateMethod = "FixedUpdateMethod";
inline constexpr const char* kCapUpdateDtToFixedUpdateDt = "cap_update_dt_to_fixed_update_dt";
// Memory, the clipboard, the log.
inline constexpr const char* kMemoryManagementType = "sysMemoryManagementType";
inline constexpr const char* kCopyDialogueToClipboard = "copy_dialogue_to_clipboard";
inline constexpr const char* kDisableDebugLog = "disableDebugLog";
inline constexpr const char* kLogDuringSkip = "logDuringSkip";
inline constexpr const char* kMaxDebugLogMB = "sysMaxDebugLogMB";
// What a game may not do: open files or addresses, show message windows.
inline constexpr const char* kDisallowOpen = "disallowOpen";
inline constexpr const char* kDisallowPopups = "disallowPopups";
// The limits a game cannot pass.
inline constexpr const char* kMaxParticles = "sysMaxParticles";
inline constexpr const char* kMaxArchiveEntryMB = "sysMaxArchiveEntryMB";
inline constexpr const char* kMaxImageMB = "sysMaxImageMB";
inline constexpr const char* kMaxSoundMB = "sysMaxSoundMB";
inline constexpr const char* kMaxMediaTotalMB = "sysMaxMediaTotalMB";
inline constexpr const char* kMaxScriptValuesMB = "sysMaxScriptValuesMB";
inline constexpr const char* kMaxSaveFileMB = "sysMaxSaveFileMB";
inline constexpr const char* kMaxObjectsMB = "sysMaxObjectsMB";

inline constexpr std::array<const char*, 29> kAll = {
    kNovelTitle,
    kInitialScript,
    kCommandFile,
    kLang,
    kWidth,
    kHeight,
    kWindowSizeAdjustable,
    kWindowBorderless,
    kIcon,
    kWriteDirectoryType,
    kProjectFolder,
    kDisplayFps,
    kFixedUpdateMethod,
    kCapUpdateDtToFixedUpdateDt,
    kMemoryManagementType,
    kCopyDialogueToClipboard,
    kDisableDebugLog,
    kLogDuringSkip,
    kMaxDebugLogMB,
    kDisallowOpen,
    kDisallowPopups,
    kMaxParticles,
    kMaxArchiveEntryMB,
    kMaxImageMB,
    kMaxSoundMB,
    kMaxMediaTotalMB,
    kMaxScriptValuesMB,
    kMaxSaveFileMB,
    kMaxObjectsMB,
};

}  // namespace qor::SettingName
