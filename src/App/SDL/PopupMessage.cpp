// Pop-up titles and message layout.
#include "PopupMessage.h"

#include <fmt/format.h>

#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"

namespace CoreApp {

namespace {

std::string TitleText(PopupKind kind, const std::string& title_utf8) {
  switch (kind) {
    case PopupKind::system_message:
      return title_utf8.empty() ? std::string("Corvane System Message") : fmt::format("{} - Corvane", title_utf8);
    case PopupKind::error:
      return "Corvane ERROR";
    // Fatal leaves the switch for the return below it, so a value outside the enum also gets a
    // title.
    case PopupKind::fatal:
      break;
  }
  return "Corvane FATAL";
}

}  // namespace

PopupBox BuildPopupBox(PopupKind kind, const std::string& message_utf8, const std::string& title_utf8) {
  PopupBox box;
  // The title comes first because the text is padded to its length, version and ten blanks
  // included.
  box.title = fmt::format("{} ({}){}", TitleText(kind, title_utf8), NHelperXML::GetCoreVersion(), std::string(10, ' '));
  // Breaks are put in before padding, so that the last line is measured as it will be shown.
  box.text = NHelper::pad_string_to_match_string_length(NHelper::ReplaceAll(message_utf8, "\\n", "\n"), box.title);
  return box;
}

bool VideoDriverShowsBoxes(std::string_view video_driver) {
  return video_driver != "offscreen" && video_driver != "dummy";
}

}  // namespace CoreApp
