// The pop-up boxes: titles of the three kinds, line breaks and padding of the message to the title's length.
#include "SDL/PopupMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "89.Misc/Helper_xml.h"

namespace {

using CoreApp::PopupKind;

std::string Titled(const std::string& title) {
  return title + " (" + NHelperXML::GetCoreVersion() + ")" + std::string(10, ' ');
}

TEST(PopupMessageTest, TitlesOfTheThreeKinds) {
  const struct {
    PopupKind kind;
    const char* given_title;
    std::string expected;
  } cases[] = {
      {PopupKind::system_message, "", Titled("Corvane System Message")},
      {PopupKind::system_message, "Save", Titled("Save - Corvane")},
      {PopupKind::error, "", Titled("Corvane ERROR")},
      {PopupKind::error, "ignored", Titled("Corvane ERROR")},
      {PopupKind::fatal, "", Titled("Corvane FATAL")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CoreApp::BuildPopupBox(c.kind, "message", c.given_title).title, c.expected) << c.expected;
}

TEST(PopupMessageTest, MessageBreaksLinesAndIsPaddedToTheTitle) {
  const size_t title_length = Titled("Corvane ERROR").size();
  const struct {
    const char* message;
    std::string expected;
  } cases[] = {
      // A one-word message shorter than the title is padded with blanks to the title's length.
      {"short", "short" + std::string(title_length - 5, ' ')},
      // Backslash and "n" become a line break; the last line (with its break) is padded.
      {"first\\nsecond", "first\nsecond" + std::string(title_length - 7, ' ')},
      {"", std::string(title_length, ' ')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CoreApp::BuildPopupBox(PopupKind::error, c.message).text, c.expected) << c.message;

  // A message as long as the title or longer stays as it is.
  const std::string long_message(title_length + 3, 'x');
  EXPECT_EQ(CoreApp::BuildPopupBox(PopupKind::fatal, long_message).text, long_message);
}

TEST(PopupMessageTest, HeadlessDriversShowNoBox) {
  const struct {
    const char* driver;
    bool shows;
  } cases[] = {{"x11", true}, {"wayland", true}, {"kmsdrm", true}, {"offscreen", false}, {"dummy", false}};
  for (const auto& c : cases) EXPECT_EQ(CoreApp::VideoDriverShowsBoxes(c.driver), c.shows) << c.driver;
}

}  // namespace
