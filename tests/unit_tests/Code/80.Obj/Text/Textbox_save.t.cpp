// Text boxes saved and loaded: a box caught mid-reveal with two lines, ruby, a shadow and a wait icon comes back
// idle with the same glyphs; the backlog's box keeps no glyphs; optional and missing attributes; breaking between
// words and the auto reading speed kept; damaged elements; and boxes rebuilt through the scene tree's loader.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NTextbox;
using qor::NType;
using qor::sTextbox;

// HandWrittenNodeTakesTheMissingValues spells the same path out in its XML, so moving the font
// means changing both places.
constexpr const wchar_t* kFontPath = L"/test_data/KozMinPro-Light_0.otf";

// Box builds a box, Save writes it under a document the caller owns, and Reload turns the written
// node into text and builds a second box from it. The tests then compare the two boxes, or damage
// the node in between. Reported reads the messages that failed checks leave behind when a load is
// refused.
class TextboxSaveTest : public ObjCreationFixture {
 protected:
  // A failed check whose condition holds the text was reported since the last call.
  bool Reported(const std::string& text) {
    // The loop doesn't stop at a match, because TakeMessages hands over the whole batch and a
    // later message may be the one wanted.
    bool found = false;
    for (const std::string& message : _app.TakeMessages()) {
      const size_t at = message.find("FAILED CHECK: ");
      // The text must lie between the marker and the first space and line feed after it, so a
      // match in later lines of the message doesn't count. A text that isn't found gives npos, the
      // largest size_t, which is never less than the end position.
      found = found || (at != std::string::npos && message.find(text, at) < message.find(" \n", at));
    }
    return found;
  }
  void SetUp() override {
    ObjCreationFixture::SetUp();
    qor::CoreHelper::CoreVars().gameplaymode = true;
  }
  // EXPECT is used because ASSERT can't return from a function that yields a value; a font that
  // fails to load fails the test, yet the box is still handed back. The shadow arguments come back
  // in the first test as textShadow 1, outline thickness 2, offset 3, -4 and the outline colour.
  static std::shared_ptr<NTextbox> Box(NType type = NType::textbox, const tstring& name = L"box") {
    auto box = std::make_shared<NTextbox>(type, name, 300, 200);
    sTextbox& state = box->ChangeStateInPlace();
    EXPECT_TRUE(state.loadFontFromFile(kFontPath));
    state.faceStyle.setCharSize(32);
    state.SetTextShadow(1, 2, {3, -4}, {10.f, 20.f, 30.f, 255.f});
    return box;
  }
  // The node is only a handle into the caller's document, which must outlive it. Use a fresh
  // document for each save: a second one would append another Entities element, but the lookup
  // returns the first, and so the older box.
  static pugi::xml_node Save(NTextbox& box, pugi::xml_document& doc) {
    qor::CObjMgr::GetInstance().SaveObjToDataDFS(box, doc.append_child("Entities"));
    return doc.child("Entities").child("obj");
  }
  // Through text, as a save file is.
  std::shared_ptr<NTextbox> Reload(pugi::xml_node node) {
    // A null node prints nothing, and pugixml refuses to parse empty text, so a save that wrote no
    // obj element fails at the load_string check. The parsed document is gone once this returns,
    // so the loaded box can't lean on its nodes.
    std::ostringstream text;
    node.print(text);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.str().c_str()));
    return NTextbox::CreateFromData(doc.first_child());
  }
  // Lines are run together in order, so equal lists mean the same number of glyphs at the same
  // places, but not the same line breaks; those show in the string checks.
  static std::vector<CoreMath::Vector2<float>> GlyphPlaces(NTextbox& box) {
    std::vector<CoreMath::Vector2<float>> places;
    for (const sTextbox::Line& line : box.GetState().lines)
      for (const auto& face : line) places.push_back(face->GetTransform().GetPositionXY());
    return places;
  }
};

TEST_F(TextboxSaveTest, BoxMidRevealComesBackIdleWithTheSameGlyphs) {
  auto box = Box();
  // This reference is kept to the end: the lines and ruby that PushText makes are read through it
  // as the expected values.
  sTextbox& state = box->ChangeStateInPlace();
  state.textSpeed = 40;
  state.extra_spacing = {2, 5};
  state.disallow_start_chars = {L'、', L'。'};
  state.auto_indent_chars = {L'「'};
  state.table_text_infos.push_back({L"/Tables/story.csv", 12});
  ASSERT_TRUE(state.SetWaitIcon(0, 1, L"/test_data/icon.png", {7.5f, -2.f}));
  // The tag's reading goes above 名前 and the markup itself drops out, so the plain string is a名前b,
  // a line feed and second line.
  ASSERT_TRUE(box->PushText(L"a<ruby なまえ>名前</>b\nsecond line", true, true));
  box->SetTextAlignment(1);
  // Without this, the later check that the loaded box is idle would prove nothing, as the saved
  // box might have finished too.
  ASSERT_TRUE(box->IsDisplayingText());
  ASSERT_EQ(state.lines.size(), 2u);

  pugi::xml_document doc;
  const pugi::xml_node node = Save(*box, doc);
  const std::shared_ptr<NTextbox> loaded = Reload(node);
  ASSERT_TRUE(loaded);
  const sTextbox& back = loaded->GetState();
  EXPECT_EQ(loaded->GetName(), L"box");
  EXPECT_EQ(loaded->GetNType(), NType::textbox);
  EXPECT_EQ(back.getString(), L"a名前b\nsecond line");
  // The two strings are equal because the only line feed is the one pushed; the box's width added
  // no break of its own.
  EXPECT_EQ(back.getFormattedString(), back.getString());
  EXPECT_EQ(GlyphPlaces(*loaded), GlyphPlaces(*box));
  EXPECT_FALSE(loaded->IsDisplayingText());
  EXPECT_EQ(back.width, 300);
  EXPECT_EQ(back.height, 200);
  EXPECT_EQ(back.GetFontName(), state.GetFontName());
  EXPECT_EQ(back.faceStyle.getCharacterSize(), 32);
  EXPECT_EQ(back.textShadow, 1);
  EXPECT_EQ(back.faceStyle.getOutlineThickness(), 2.0f);
  EXPECT_EQ(back.faceStyle.getShadowOffset(), (CoreMath::Vector2<int>{3, -4}));
  EXPECT_EQ(back.faceStyle.getOutlineColor(), (CoreMath::Colour{10.f, 20.f, 30.f, 255.f}));
  EXPECT_EQ(back.textSpeed, std::optional<int>(40));
  EXPECT_EQ(back.textAlignment, 1);
  // Nothing above sets 8: it is what a box built in code holds. A node without the attribute gives
  // 0, so this shows the value was written and read.
  EXPECT_EQ(back.textFlowStrength, 8);
  EXPECT_EQ(back.extra_spacing, (CoreMath::Vector2<int>{2, 5}));
  EXPECT_EQ(back.disallow_start_chars, state.disallow_start_chars);
  EXPECT_EQ(back.auto_indent_chars, state.auto_indent_chars);
  ASSERT_EQ(back.table_text_infos.size(), 1u);
  EXPECT_EQ(back.table_text_infos[0].filepath_from_qor_top, L"/Tables/story.csv");
  EXPECT_EQ(back.table_text_infos[0].row_number, 12);
  ASSERT_EQ(back.waitIcons.size(), 1u);
  EXPECT_TRUE(back.waitIcons[0].icon);
  EXPECT_EQ(back.waitIcons[0].position_type, 1);
  // Both numbers are exact in binary, so they can be compared for equality after the trip through
  // text.
  EXPECT_EQ(back.waitIcons[0].offset, (CoreMath::Vector2<float>{7.5f, -2.f}));

  ASSERT_EQ(back.rubyTexts.size(), 1u);
  const qor::RubyText& ruby = back.rubyTexts.begin()->second;
  const qor::RubyText& saved_ruby = state.rubyTexts.begin()->second;
  EXPECT_EQ(back.rubyTexts.begin()->first, 1);
  EXPECT_EQ(ruby.word, L"名前");
  EXPECT_EQ(ruby.ruby, L"なまえ");
  EXPECT_EQ(ruby.start_idx, saved_ruby.start_idx);
  EXPECT_EQ(ruby.end_idx, saved_ruby.end_idx);
  // The reading is a whole text box of its own, saved inside the ruby element with its own glyphs,
  // so it gets the same checks as the outer box.
  ASSERT_TRUE(ruby.ruby_textbox);
  EXPECT_EQ(ruby.ruby_textbox->GetState().getString(), L"なまえ");
  EXPECT_EQ(GlyphPlaces(*ruby.ruby_textbox), GlyphPlaces(*saved_ruby.ruby_textbox));
  EXPECT_EQ(ruby.ruby_textbox->GetState().getFormattedString(), L"なまえ");

  // What a load never keeps.
  EXPECT_FALSE(back.textRepeat);
  // This box never had this mark or wordWrap set, so both load as false. A box that has them set
  // keeps them, as the tests for each show.
  EXPECT_FALSE(back.followSystemAuto);
  EXPECT_FALSE(back.wordWrap);
  EXPECT_TRUE(back.displayActive);
}

TEST_F(TextboxSaveTest, OptionalAttributesAndTheBacklogBox) {
  // No speed: none written, none loaded; speed 0 is kept. An unset line size saves 1.5 x the size.
  auto plain = Box();
  ASSERT_TRUE(plain->SetText(L"abc"));
  // With a character size of 32 the save writes 32 x 1.5 = 48. The loaded box then holds 48 as a
  // set value, no longer an empty one.
  plain->ChangeStateInPlace().textLineSize.reset();
  pugi::xml_document doc;
  pugi::xml_node node = Save(*plain, doc);
  EXPECT_FALSE(node.child("properties").attribute("textSpeed"));
  EXPECT_EQ(node.child("properties").attribute("textLineSize").as_int(), 48);
  auto loaded = Reload(node);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->GetState().textSpeed);
  EXPECT_EQ(loaded->GetState().textLineSize, std::optional<int>(48));

  // Zero is a set speed and differs from none, so the save has to test whether a value is present,
  // not whether it is nonzero.
  plain->ChangeStateInPlace().textSpeed = 0;
  pugi::xml_document doc2;
  loaded = Reload(Save(*plain, doc2));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetState().textSpeed, std::optional<int>(0));

  // The backlog's formatting box keeps neither glyphs nor ruby.
  auto backlog_box = Box(NType::sysBacklogTextbox, L"backlog_box");
  // Text is given first so that there are glyphs for the save to leave out.
  ASSERT_TRUE(backlog_box->SetText(L"said before"));
  pugi::xml_document doc3;
  node = Save(*backlog_box, doc3);
  EXPECT_FALSE(node.child("properties").child("text"));
  EXPECT_FALSE(node.child("properties").child("ruby"));
  loaded = Reload(node);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetNType(), NType::sysBacklogTextbox);
  EXPECT_TRUE(loaded->GetState().lines.empty());
  EXPECT_EQ(loaded->GetState().getString(), L"");
}

// A box that breaks between words (the dialogue box and the backlog's box of an English game) still does after a
// load: the text shown after it, and the backlog's entries formatted in it, break at a word's start. A save made
// without the mark loads as before, breaking at the last letter that fits.
TEST_F(TextboxSaveTest, WordWrapIsKept) {
  auto box = Box();
  // At character size 32 a width of 220 is too narrow for the 38 characters pushed below, so the
  // line has to wrap.
  box->ChangeStateInPlace().SetSize(220, 200);
  box->ChangeStateInPlace().wordWrap = true;
  pugi::xml_document doc;
  const auto loaded = Reload(Save(*box, doc));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetState().wordWrap);
  // The text goes to the loaded box, so its own formatting has to obey the restored mark.
  ASSERT_TRUE(loaded->PushText(L"the lanterns are lit down by the river", true, true));
  const tstring formatted = loaded->GetState().getFormattedString();
  // With no line feed at all the loop below would check nothing and pass.
  ASSERT_NE(formatted.find(L'\n'), tstring::npos) << "the line does not wrap: " << NHelper::ws2s(formatted);
  // A break at a word's start leaves the space at the end of the line before, so each feed must
  // follow a space. The test for feed 0 comes first to keep the index from running below zero.
  for (size_t feed = formatted.find(L'\n'); feed != tstring::npos; feed = formatted.find(L'\n', feed + 1))
    EXPECT_TRUE(feed == 0 || formatted[feed - 1] == L' ') << "a break inside a word: " << NHelper::ws2s(formatted);

  auto plain = Box();
  pugi::xml_document doc2;
  const pugi::xml_node node = Save(*plain, doc2);
  // A false mark is left out altogether, so this node also stands for a save made without the
  // mark.
  EXPECT_FALSE(node.child("properties").attribute("wordWrap"));
  const auto plain_loaded = Reload(node);
  ASSERT_TRUE(plain_loaded);
  EXPECT_FALSE(plain_loaded->GetState().wordWrap);
}

// A box set to the auto reading speed (`textSpeed box followSystemAuto`) still follows it after a load, as it did
// before the save; a save made without the mark loads without it, following the player's text speed.
TEST_F(TextboxSaveTest, FollowSystemAutoIsKept) {
  auto box = Box();
  box->ChangeStateInPlace().followSystemAuto = true;
  pugi::xml_document doc;
  const auto loaded = Reload(Save(*box, doc));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetState().followSystemAuto);
  EXPECT_FALSE(loaded->GetState().textSpeed) << "no own speed: the auto speed is followed";

  auto plain = Box();
  pugi::xml_document doc2;
  const pugi::xml_node node = Save(*plain, doc2);
  EXPECT_FALSE(node.child("properties").attribute("followSystemAuto"));
  const auto plain_loaded = Reload(node);
  ASSERT_TRUE(plain_loaded);
  EXPECT_FALSE(plain_loaded->GetState().followSystemAuto);
}

// Absent numbers load as 0, not as the values a box built in code starts with.
TEST_F(TextboxSaveTest, HandWrittenNodeTakesTheMissingValues) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<obj name=\"hand\" nType=\"10\"><components/><properties fontName=\"/test_data/KozMinPro-Light_0.otf\" "
      "fontSize=\"20\"/><children/></obj>"));
  const auto loaded = NTextbox::CreateFromData(doc.child("obj"));
  ASSERT_TRUE(loaded);
  const sTextbox& state = loaded->GetState();
  EXPECT_EQ(state.textShadow, 0);
  EXPECT_EQ(state.textFlowStrength, 0);
  EXPECT_EQ(state.read_transition_dest_alpha, 0);
  // A missing line size loads as a set 0, unlike a missing textSpeed, which loads as no value.
  EXPECT_EQ(state.textLineSize, std::optional<int>(0));
  EXPECT_EQ(state.width, 0);
  EXPECT_TRUE(state.lines.empty());
}

TEST_F(TextboxSaveTest, DamagedElementsLoadNoBox) {
  auto box = Box();
  // The box needs glyphs, ruby and a wait icon so that every case below has its element to damage.
  ASSERT_TRUE(box->PushText(L"<ruby なまえ>名前</>", true, false));
  ASSERT_TRUE(box->ChangeStateInPlace().SetWaitIcon(0, 0, L"/test_data/icon.png", {}));
  pugi::xml_document saved;
  const pugi::xml_node original = Save(*box, saved);

  // Each case names the damage, applies it to the properties element and gives the condition text
  // expected in the failed check. pugixml ignores edits on a missing node, so a path that no
  // longer matches the save format leaves the box loadable and the case fails instead of passing
  // unnoticed.
  struct Case {
    const char* what;
    void (*damage)(pugi::xml_node props);
    const char* logged;
  } const cases[] = {
      {"font gone", [](pugi::xml_node p) { p.attribute("fontName").set_value("/test_data/none.otf"); },
       "state.loadFontFromFile(fontName)"},
      {"font outside the game", [](pugi::xml_node p) { p.attribute("fontName").set_value("/../../etc/passwd"); },
       "state.loadFontFromFile(fontName)"},
      {"icon slot misnamed", [](pugi::xml_node p) { p.child("waitIcons").first_child().set_name("icon"); }, "iconInfo"},
      {"glyph font gone",
       [](pugi::xml_node p) {
         p.child("text").first_child().first_child().child("properties").attribute("fontFilename").set_value("/x.otf");
       },
       "face"},
      {"ruby box missing", [](pugi::xml_node p) { p.child("ruby").first_child().remove_child("obj"); },
       "rubyTextboxNode"},
      {"ruby box damaged",
       [](pugi::xml_node p) {
         // The damage sits in the inner box only; the outer load must notice that its ruby box
         // came back null and refuse as well.
         p.child("ruby").first_child().child("obj").child("properties").attribute("fontName").set_value("");
       },
       "info.ruby_textbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pugi::xml_document doc;
    // Each case damages its own copy, so the damages don't add up and the original stays whole for
    // the parts after the loop.
    doc.append_copy(original);
    c.damage(doc.child("obj").child("properties"));
    EXPECT_FALSE(NTextbox::CreateFromData(doc.child("obj")));
    // Reading the messages also empties them, so the next case can't pass on this one's report.
    EXPECT_TRUE(Reported(c.logged));
  }

  // An icon whose image is gone leaves its slot empty; the box still loads.
  pugi::xml_document doc;
  doc.append_copy(original);
  doc.child("obj").child("properties").child("waitIcons").first_child().attribute("filename").set_value("/gone.png");
  const auto loaded = NTextbox::CreateFromData(doc.child("obj"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetState().getString(), L"名前");

  // Ruby boxes nested without end, as only a hand-made save holds them.
  pugi::xml_document nested;
  pugi::xml_node at = nested.append_copy(original);
  // Each round swaps the ruby box of the current node for a full copy of the original, which
  // brings a ruby box of its own, and then steps into that copy. After 50 rounds the boxes lie far
  // deeper than a real ruby box, and the loader must stop at its depth check.
  for (int i = 0; i < 50; ++i) {
    pugi::xml_node ruby_text = at.child("properties").child("ruby").first_child();
    // Without the removal the ruby element would hold two boxes.
    ruby_text.remove_child("obj");
    at = ruby_text.append_copy(original);
  }
  EXPECT_FALSE(NTextbox::CreateFromData(nested.child("obj")));
  EXPECT_TRUE(Reported("ruby_depth"));
  EXPECT_FALSE(NTextbox::CreateFromData(pugi::xml_node()));
  EXPECT_TRUE(Reported("obj_node"));
}

// Both types share the NTextbox class, so the manager's loader has to pick that class for each and
// keep the type. Here the boxes pass through SaveToData and CreateFromData instead of the
// fixture's Save and Reload.
TEST_F(TextboxSaveTest, SceneTreeLoadsTextBoxesByType) {
  for (const NType type : {NType::text, NType::textbox}) {
    const tstring name = type == NType::text ? L"free" : L"dialogue";
    auto box = Box(type, name);
    ASSERT_TRUE(box->SetText(L"kept"));
    ASSERT_TRUE(qor::CObjMgr::GetInstance().AddToEntities(box));
  }
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CObjMgr::GetInstance().SaveToData(doc));
  qor::CObjMgr::GetInstance().CreateFromData(doc);
  for (const NType type : {NType::text, NType::textbox}) {
    const tstring name = type == NType::text ? L"free" : L"dialogue";
    // The type is asked for along with the name, and the cast below then gives null if the loader
    // built some other class.
    const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {type}, true);
    ASSERT_TRUE(found.foundEntity) << NHelper::ws2s(name);
    auto box = std::dynamic_pointer_cast<NTextbox>(found.foundEntity);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetState().getString(), L"kept");
  }
}

}  // namespace
