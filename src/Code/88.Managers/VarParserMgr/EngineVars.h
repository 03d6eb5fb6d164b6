// EngineVars: the names of the script variables the engine itself makes, keeps or reads, one table for the
// places that make them and for the reference that describes them to authors.
#pragma once

#include <array>

namespace qor::EngineVar {

// Where the pointer is and how far it moved in the last frame, in game pixels (the input manager, each frame).
inline constexpr const wchar_t* kMouseX = L"vn_mouse_x";
inline constexpr const wchar_t* kMouseY = L"vn_mouse_y";
inline constexpr const wchar_t* kMouseDeltaX = L"vn_mouse_delta_x";
inline constexpr const wchar_t* kMouseDeltaY = L"vn_mouse_delta_y";
// The question of the open `dialog`, for the dialog script.
inline constexpr const wchar_t* kMsgStr = L"vn_msg_str";
// A `strftime` pattern a game may set for the time written into each save.
inline constexpr const wchar_t* kSaveTimeFormat = L"vn_save_time_format";
// Computed when read: the backlog's scroll position, the window mode and the window's size.
inline constexpr const wchar_t* kBacklogPos = L"vn_backlog_pos";
inline constexpr const wchar_t* kWindowMode = L"vn_sysWindowMode";
inline constexpr const wchar_t* kWinWidth = L"vn_win_width";
inline constexpr const wchar_t* kWinHeight = L"vn_win_height";
// The player's volume and text settings that settings.xml keeps.
inline constexpr const wchar_t* kMasterVolume = L"vn_sysMasterVolume";
inline constexpr const wchar_t* kBgmVolume = L"vn_sysBgmVolume";
inline constexpr const wchar_t* kSfxVolume = L"vn_sysSfxVolume";
inline constexpr const wchar_t* kVoiceVolume = L"vn_sysVoiceVolume";
inline constexpr const wchar_t* kMasterVolumeOn = L"vn_sysMasterVolumeOn";
inline constexpr const wchar_t* kBgmVolumeOn = L"vn_sysBgmVolumeOn";
inline constexpr const wchar_t* kSfxVolumeOn = L"vn_sysSfxVolumeOn";
inline constexpr const wchar_t* kVoiceVolumeOn = L"vn_sysVoiceVolumeOn";
inline constexpr const wchar_t* kTextSpeed = L"vn_sysTextSpeed";
inline constexpr const wchar_t* kAutoSpeed = L"vn_sysAutoSpeed";
inline constexpr const wchar_t* kAutoWait = L"vn_sysAutoWait";
// The reading switches every start and every load begins with off (the rule set at 0).
inline constexpr const wchar_t* kTextReadVersion = L"vn_sysTextReadVersion";
inline constexpr const wchar_t* kTextAutoOn = L"vn_sysTextAutoOn";
inline constexpr const wchar_t* kTextSkipOn = L"vn_sysTextSkipOn";
inline constexpr const wchar_t* kTextNormalForce = L"vn_sysTextNormalForce";
// Read only: the system's name (set with the settings) and the reading state (published every frame).
inline constexpr const wchar_t* kSystemName = L"vn_system_name";
inline constexpr const wchar_t* kTextSkipMethod = L"vn_sysTextSkipMethod";
inline constexpr const wchar_t* kTextReadMethod = L"vn_sysTextReadMethod";
inline constexpr const wchar_t* kVoicePlayType = L"vn_sysVoicePlayType";

inline constexpr std::array<const wchar_t*, 29> kAll = {
    kMouseX,          kMouseY,      kMouseDeltaX,    kMouseDeltaY,     kMsgStr,        kSaveTimeFormat,
    kBacklogPos,      kWindowMode,  kWinWidth,       kWinHeight,       kMasterVolume,  kBgmVolume,
    kSfxVolume,       kVoiceVolume, kMasterVolumeOn, kBgmVolumeOn,     kSfxVolumeOn,   kVoiceVolumeOn,
    kTextSpeed,       kAutoSpeed,   kAutoWait,       kTextReadVersion, kTextAutoOn,    kTextSkipOn,
    kTextNormalForce, kSystemName,  kTextSkipMethod, kTextReadMethod,  kVoicePlayType,
};

}  // namespace qor::EngineVar
