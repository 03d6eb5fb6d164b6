// Checks of the option, type and display-string look-ups over a command file of the current language.
#include "88.Managers/CommandMgr/CommandHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "CommandMgrFixture.h"

namespace corvane_command_test {
namespace {

using qor::NType;

// Each entry sets up one look-up rule: "title" is offered in Japanese three times over two
// elements, "menu" has no Japanese text, "camera" has two words, the word for "sfx" equals its
// key, and "repeat" has a comment and loose text before its two words. Changing an entry changes
// what the checks below prove.
constexpr const char* kKeywordFile = R"(<?xml version="1.0" encoding="utf-8"?>
<ScriptStrings>
  <DisplayStrings>
    <s name="title"><t lang="eng" value="Title"/><t lang="jap" value="題名"/><t lang="jap" value="second"/></s>
    <s name="title"><t lang="jap" value="again"/></s>
    <s name="menu"><t lang="eng" value="Menu"/></s>
  </DisplayStrings>
  <Keywords>
    <Types>
      <t name="camera"><w value="first"/><w value="カメラ"/></t>
      <t name="bgm"><w value="音楽"/></t>
      <t name="sfx"><w value="sfx"/></t>
    </Types>
    <CmdOptions>
      <o name="repeat"><!-- the word -->text<w value="繰り返し"/><w value="ignored"/></o>
    </CmdOptions>
  </Keywords>
</ScriptStrings>
)";

class CommandHelperTest : public CommandMgrFixture {
 protected:
  // The command file must be written before the manager starts, because the manager's Init reads
  // it. A failed start ends the check here, before its body runs.
  void SetUp() override {
    CommandMgrFixture::SetUp();
    WriteCommandFile(kKeywordFile);
    ASSERT_TRUE(StartCommandMgr());
  }
};

TEST_F(CommandHelperTest, OptionsAnswerToTheirKeyAndTheLanguagesWord) {
  struct Case {
    const wchar_t* token;
    const wchar_t* key;
    bool is_option;
  };
  // Quotes around a token are dropped before comparing, but case counts. Of an option's two words
  // only the first is kept, so "ignored" is refused. "forever" equals its own key and still fails,
  // since the file defines no such option.
  for (const Case& c : std::vector<Case>{
           {L"repeat", L"repeat", true},
           {L"繰り返し", L"repeat", true},
           {L"\"repeat\"", L"repeat", true},
           {L"\"繰り返し\"", L"repeat", true},
           {L"Repeat", L"repeat", false},
           {L"ignored", L"repeat", false},
           {L"forever", L"forever", false},
       }) {
    EXPECT_EQ(CommandHelper::IsCmdOption(c.token, c.key), c.is_option) << NHelper::ws2s(c.token);
  }
  const std::vector<tstring> tokens = {L"screenSpaceStart", L"繰り返し"};
  EXPECT_TRUE(CommandHelper::IsCmdOptionAt(tokens, 1, L"repeat"));
  EXPECT_FALSE(CommandHelper::IsCmdOptionAt(tokens, 0, L"repeat"));
  // Index 2 is one past the last token: the reader must answer false there instead of reading
  // beyond the list.
  EXPECT_FALSE(CommandHelper::IsCmdOptionAt(tokens, 2, L"repeat"));

  EXPECT_EQ(CommandHelper::GetCmdOption(L"repeat"), L"繰り返し");
  // A key the file does not define is a fault of the caller: a failed check names it.
  const Logged unknown = LogOf([] { EXPECT_EQ(CommandHelper::GetCmdOption(L"forever"), L"unknown_option"); });
  EXPECT_NE(unknown.errors.find("FAILED CHECK: iter != cache.end()"), std::string::npos) << unknown.errors;
  EXPECT_NE(unknown.errors.find("unknown key: 'forever'"), std::string::npos) << unknown.errors;
}

TEST_F(CommandHelperTest, TypesAnswerToTheirBuiltInAndLanguageWords) {
  EXPECT_EQ(Data().typeMap.size(), 12u);
  // The file gives no word for bg, so its second slot stays empty next to the built-in word.
  EXPECT_EQ(Data().typeMap.at(NType::bg), (std::vector<tstring>{L"bg", L""}));
  EXPECT_EQ(Data().typeMap.at(NType::sound_effect), (std::vector<tstring>{L"sfx"})) << "one word when both agree";

  // This direction yields the built-in word, not カメラ.
  EXPECT_EQ(CommandHelper::GetTypeString(NType::sysCamera), L"camera");
  // A type no word names is a fault of the caller: a failed check.
  const Logged unnamed = LogOf([] { EXPECT_EQ(CommandHelper::GetTypeString(NType::model), L""); });
  EXPECT_NE(unnamed.errors.find("FAILED CHECK: iter != cache.end()"), std::string::npos) << unnamed.errors;
  EXPECT_EQ(CommandHelper::GetTypeKeyword(L"camera"), L"カメラ") << "the last word given wins";
  EXPECT_EQ(CommandHelper::GetTypeKeyword(L"all"), L"");
  EXPECT_EQ(CommandHelper::GetTypeKeyword(L"dragon"), L"");

  struct Case {
    const wchar_t* token;
    NType type;
  };
  // "first" was replaced by the later カメラ, so it names no type any more. "voice" has no entry in
  // the file and is found by its built-in word alone.
  for (const Case& c : std::vector<Case>{
           {L"bgm", NType::sysBackgroundMusic},
           {L"音楽", NType::sysBackgroundMusic},
           {L"\"bgm\"", NType::sysBackgroundMusic},
           {L"カメラ", NType::sysCamera},
           {L"voice", NType::sound_voice},
           {L"first", NType::undefined},
           {L"dragon", NType::undefined},
       }) {
    EXPECT_EQ(CommandHelper::GetTypeFromString(c.token), c.type) << NHelper::ws2s(c.token);
  }
}

TEST_F(CommandHelperTest, TypeWordInBracketsIsExpandedFirst) {
  ASSERT_TRUE(MakeCore(NConstants::kCheckRunMode).Init());
  // Expanding the brackets needs this manager, which the fixture does not create. It is destroyed
  // again at the end so that it does not outlive the check.
  qor::CVarParserMgr::CreateInstance();
  EXPECT_EQ(CommandHelper::GetTypeFromString(L"{{\"bgm\"}}"), NType::sysBackgroundMusic);
  qor::CVarParserMgr::DestroyInstance();
}

TEST_F(CommandHelperTest, DisplayStringsOfTheLanguageFirstOfferWins) {
  // 題名 comes first, ahead of "second" in the same element and "again" in a later one.
  EXPECT_EQ(CommandHelper::GetDisplayString(L"title"), L"題名");
  // A name without text in the current language reads as empty, just like an unknown name; the
  // English text is no fallback.
  EXPECT_EQ(CommandHelper::GetDisplayString(L"menu"), L"");
  EXPECT_EQ(CommandHelper::GetDisplayString(L"none"), L"");
}

}  // namespace
}  // namespace corvane_command_test
