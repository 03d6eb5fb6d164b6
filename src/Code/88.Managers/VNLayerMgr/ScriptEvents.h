// ScriptEvent: the names of the events the engine raises for the scripts' `event` command (CVNLayerMgr::
// TriggerEvent), one table for the places that raise them and for the reference.
#pragma once

#include <array>

namespace qor {

// The events the engine raises for the scripts' `event` command: a saved game has been loaded, `open` was refused
// by the settings, a pop-up was refused by the settings, the player is closing the window.
namespace ScriptEvent {
inline constexpr const wchar_t* kLoad = L"load";
inline constexpr const wchar_t* kDisallowOpen = L"disallow_open";
inline constexpr const wchar_t* kDisallowPopups = L"disallow_popups";
inline constexpr const wchar_t* kCloseSignal = L"close_signal";
}  // namespace ScriptEvent
inline constexpr std::array<const wchar_t*, 4> kScriptEvents = {
    ScriptEvent::kLoad, ScriptEvent::kDisallowOpen, ScriptEvent::kDisallowPopups, ScriptEvent::kCloseSignal};

}  // namespace qor
