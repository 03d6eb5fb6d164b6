// kCmdOptionKeys: the table of the option keys the engine's commands ask for (IsCmdOption, GetCmdOption), for
// the reference and the checks that keep the sample's command file and the docs whole.
#pragma once

#include <array>

namespace CommandHelper {

// The option keys the engine's commands ask for. A game's command file (its CmdOptions section) must define each
// key its scripts use: a key the file does not define is never recognised.
inline constexpr std::array<const wchar_t*, 43> kCmdOptionKeys = {
    L"2DView",
    L"3DView",
    L"after",
    L"allScreenSpaces",
    L"buttonSelect",
    L"current",
    L"down",
    L"else",
    L"followSystem",
    L"followSystemAuto",
    L"forever",
    L"freeOnReturnToMain",
    L"horizontal",
    L"ignoreTrans",
    L"inBacklog",
    L"left",
    L"left.right",
    L"lock_xy",
    L"lock_y",
    L"middle",
    L"movieFin",
    L"msgboxSelect",
    L"noBacklogAddition",
    L"none",
    L"obj_destroy",
    L"on_camera",
    L"oneFrameOnly",
    L"preventContinueRead",
    L"preventEntry",
    L"repeat",
    L"right",
    L"sameLevelScreenSpaces",
    L"skipNone",
    L"startAtTarget",
    L"stopOnCollisionX",
    L"stopOnCollisionY",
    L"textDisplayFin",
    L"textInputFin",
    L"tween_finish",
    L"up",
    L"up.down",
    L"userCanEnd",
    L"vertical",
};

}  // namespace CommandHelper
