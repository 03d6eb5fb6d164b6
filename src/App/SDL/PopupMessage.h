// The player's three pop-up boxes: their titles and how a message is laid out in them. Used by App.
#pragma once

#include <string>
#include <string_view>

namespace CoreApp {

enum class PopupKind { system_message, error, fatal };

struct PopupBox {
  std::string title;
  std::string text;
};

// Title: "Corvane System Message" (or the given title followed by " - Corvane"), "Corvane ERROR" or
// "Corvane FATAL", then " (", the core version, ")" and ten spaces. Text: every backslash followed by "n"
// becomes a line break, then blanks are appended until the last line is as long as the title.
PopupBox BuildPopupBox(PopupKind kind, const std::string& message_utf8, const std::string& title_utf8 = {});

// Whether the video driver named puts boxes before a person. The headless drivers ("offscreen", "dummy") show
// none: asking SDL for a box there starts a box process of its own, forked from this one, which can hang on a
// lock another thread held at the fork, or shows on an unrelated display and waits for a click nobody gives.
bool VideoDriverShowsBoxes(std::string_view video_driver);

}  // namespace CoreApp
