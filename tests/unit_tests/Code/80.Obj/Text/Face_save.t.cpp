// Glyph faces saved and loaded: what a face keeps (character, font, style, colours, place, read transition),
// what it drops (the shadow offset), damaged elements, and characters outside the common plane.
#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Face/SavedFontPaths.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NFace;
using qor::ReadTransition;

constexpr const wchar_t* kFontPath = L"/test_data/KozMinPro-Light_0.otf";

// The checking mode's switch set for a scope, its reports collected; both given back at the end.
class CheckingModeAs {
 public:
  explicit CheckingModeAs(bool on) {
    qor::CRenderMgr::check_unchanged_frames = on;
    qor::CRenderMgr::report_frame_difference = [this](const std::string& report) { reports.push_back(report); };
  }
  ~CheckingModeAs() {
    qor::CRenderMgr::check_unchanged_frames = _was_on;
    qor::CRenderMgr::report_frame_difference = _report;
  }
  CheckingModeAs(const CheckingModeAs&) = delete;
  CheckingModeAs& operator=(const CheckingModeAs&) = delete;

  std::vector<std::string> reports;

 private:
  bool _was_on = qor::CRenderMgr::check_unchanged_frames;
  std::function<void(const std::string&)> _report = qor::CRenderMgr::report_frame_difference;
};

class NFaceSaveTest : public ObjCreationFixture {
 protected:
  // A failed check whose condition holds the text was reported since the last call.
  bool Reported(const std::string& text) {
    bool found = false;
    for (const std::string& message : _app.TakeMessages()) {
      const size_t at = message.find("FAILED CHECK: ");
      found = found || (at != std::string::npos && message.find(text, at) < message.find(" \n", at));
    }
    return found;
  }
  static std::shared_ptr<qor::Font> SerifFont() {
    return qor::CFontMgr::GetInstance().GetResource(kFontPath, StreamLifetime::temporary);
  }
  // A face laid out as a text box would: every saved field away from its default.
  static std::shared_ptr<NFace> MakeFace(wchar_t c) {
    auto face = std::make_shared<NFace>();
    qor::CFaceBuffer& buffer = face->GetBuffer();
    buffer.setFont(SerifFont());
    buffer.setChar(c);
    buffer.setCharSize(27);
    buffer.setTextStyle(qor::FaceStyle::Bold);
    buffer.setBasePos({12.5f, -40.25f});
    buffer.setAutoIndentOffset(18);
    buffer.setFillColor({10.f, 20.f, 30.f, 200.f});
    buffer.setOutlineColor({1.f, 2.f, 3.f, 4.f});
    buffer.setOutlineThickness(1.5f);
    buffer.setShadowOffset({3, 4});
    face->GetTransform().SetPositionXY({101.f, 57.f});
    return face;
  }
  // Saved the way the scene saver writes every object, under a parent element of the document.
  static pugi::xml_node Save(NFace& face, pugi::xml_document& doc) {
    qor::CObjMgr::GetInstance().SaveObjToDataDFS(face, doc.append_child("line"));
    return doc.child("line").child("obj");
  }
};

TEST_F(NFaceSaveTest, RoundTripKeepsTheGlyphAndDropsTheShadowOffset) {
  auto face = MakeFace(L'\u6f22');
  pugi::xml_document doc;
  const pugi::xml_node node = Save(*face, doc);
  ASSERT_TRUE(node);
  EXPECT_EQ(node.attribute("nType").as_int(), 8);
  const pugi::xml_node props = node.child("properties");
  EXPECT_STREQ(props.attribute("fontFilename").value(), "/test_data/KozMinPro-Light_0.otf");
  EXPECT_FALSE(props.attribute("_read_transition.dest_alpha"));
  EXPECT_FALSE(props.attribute("_started_read_transition").as_bool(true));
  // The children come in the order the loader's readers expect.
  const char* const order[] = {"basepos", "getFillColor", "getOutlineColor"};
  int i = 0;
  for (const pugi::xml_node child : props.children()) {
    ASSERT_LT(i, 3);
    EXPECT_STREQ(child.name(), order[i++]);
  }

  const std::shared_ptr<NFace> loaded = NFace::CreateFromData(node);
  ASSERT_TRUE(loaded);
  const qor::CFaceBuffer& buffer = loaded->GetBuffer();
  EXPECT_EQ(buffer.getChar(), L'\u6f22');
  ASSERT_TRUE(buffer.getFont());
  EXPECT_EQ(buffer.getFont()->getFilepathFromQorRoot(), "/test_data/KozMinPro-Light_0.otf");
  EXPECT_EQ(buffer.getCharacterSize(), 27);
  EXPECT_EQ(buffer.getStyle(), qor::FaceStyle::Bold);
  EXPECT_EQ(buffer.getBasePos(), (CoreMath::Vector2<float>{12.5f, -40.25f}));
  EXPECT_EQ(buffer.getAutoIndentOffset(), 18);
  EXPECT_EQ(buffer.getFillColor(), (CoreMath::Colour{10.f, 20.f, 30.f, 200.f}));
  EXPECT_EQ(buffer.getOutlineColor(), (CoreMath::Colour{1.f, 2.f, 3.f, 4.f}));
  EXPECT_EQ(buffer.getOutlineThickness(), 1.5f);
  EXPECT_EQ(buffer.getShadowOffset(), (CoreMath::Vector2<int>{0, 0}));
  EXPECT_EQ(loaded->GetTransform().GetPositionXY(), (CoreMath::Vector2<float>{101.f, 57.f}));
  EXPECT_EQ(&loaded->GetTransform(), loaded->FindComponent<qor::CTransform>());
  EXPECT_FALSE(loaded->GetReadTransition());

  // Two faces of one game font share the pooled font (check data is never pooled).
  std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
      kFontPath, StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Serif.otf", stream->getData());
  node.child("properties").attribute("fontFilename").set_value("/Fonts/Serif.otf");
  const std::shared_ptr<NFace> first = NFace::CreateFromData(node);
  const std::shared_ptr<NFace> second = NFace::CreateFromData(node);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetBuffer().getFont(), second->GetBuffer().getFont());
}

TEST_F(NFaceSaveTest, ReadTransitionContinuesFromWhereItWasSaved) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  auto face = MakeFace(L'a');
  face->SetReadTransition(ReadTransition{90, 400.0f, 0.0f});
  face->StartReadTransition();
  const_cast<ReadTransition&>(*face->GetReadTransition()).time_passed_ms = 150.0f;
  pugi::xml_document doc;
  const pugi::xml_node node = Save(*face, doc);
  const std::shared_ptr<NFace> loaded = NFace::CreateFromData(node);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->GetReadTransition());
  EXPECT_EQ(loaded->GetReadTransition()->dest_alpha, 90);
  EXPECT_EQ(loaded->GetReadTransition()->transition_ms, 400.0f);
  EXPECT_EQ(loaded->GetReadTransition()->time_passed_ms, 150.0f);
  EXPECT_TRUE(loaded->HasStartedReadTransition());

  // Without transition attributes there is none, whatever the started flag says.
  node.child("properties").remove_attribute("_read_transition.dest_alpha");
  const std::shared_ptr<NFace> without = NFace::CreateFromData(node);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->GetReadTransition());
}

TEST_F(NFaceSaveTest, CharactersOutsideTheCommonPlaneNeverBreakTheSave) {
  struct Case {
    wchar_t saved;
    wchar_t loaded;
  } const cases[] = {
      {static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x1F600)},  // a whole code point round-trips
      {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xFFFD)},    // a lone surrogate: the replacement
      {L'\n', L'\n'},
      {L'\0', L'\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.saved));
    auto face = MakeFace(c.saved);
    pugi::xml_document doc;
    Save(*face, doc);
    std::ostringstream text;
    doc.save(text);
    pugi::xml_document reread;
    ASSERT_TRUE(reread.load_string(text.str().c_str()));
    const std::shared_ptr<NFace> loaded = NFace::CreateFromData(reread.child("line").child("obj"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<int>(loaded->GetBuffer().getChar()), static_cast<int>(c.loaded));
  }
}

TEST_F(NFaceSaveTest, DamagedElementsLoadNoFace) {
  auto face = MakeFace(L'b');
  pugi::xml_document doc;
  const pugi::xml_node node = Save(*face, doc);
  EXPECT_FALSE(NFace::CreateFromData(pugi::xml_node()));
  EXPECT_TRUE(Reported("obj_node"));
  // A font that is gone, and one outside the game's folders.
  for (const char* path : {"/test_data/missing.otf", "/../../etc/passwd", ""}) {
    SCOPED_TRACE(path);
    node.child("properties").attribute("fontFilename").set_value(path);
    EXPECT_FALSE(NFace::CreateFromData(node));
    EXPECT_TRUE(Reported("pFont"));
  }
  pugi::xml_node other = doc.append_child("notobj");
  EXPECT_FALSE(NFace::CreateFromData(other));
  EXPECT_TRUE(Reported("obj->InitFromData(obj_node)"));
}

// A name repeated by the next face gives the path worked out for the face before it only where working it out was
// quiet; every other name (and every name after a different one) is worked out again, with its log lines. A kept
// path replaced behind the faces' back shows which names were given their kept path.
TEST_F(NFaceSaveTest, AFontPathIsWorkedOutOnceForARunOfFacesOfThatFontOnly) {
  struct Case {
    const char* name;
    bool kept;
  } const cases[] = {
      {"/Fonts/Serif.otf", true},
      {"Serif.otf", true},
      {"Fonts/Serif.otf", true},
      {"\"/Fonts/Serif.otf\"", true},
      {"Sub\\Serif.otf", true},
      {"/Images/Serif.otf", true},
      {"/test_data/KozMinPro-Light_0.otf", false},  // a rooted path outside the content folders is logged
      {"/../../etc/passwd", false},                 // refused, and logged
      {"../Serif.otf", true},                       // stays inside the project: nothing logged
      {"", false},                                  // "empty path"
      // A saved name is a value: its brackets are part of the file's name.
      {"{{\"Serif\"}}.otf", true},
      {"Serif}}.otf", true},
  };
  const CheckingModeAs plain_mode(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tstring plain = NHelper::GetFilepathFromValue(L"Fonts/", NHelper::s2ws(c.name));
    qor::SavedFontPaths paths;
    EXPECT_EQ(paths.PathOf(c.name), plain);
    EXPECT_EQ(paths.PathOf(c.name), plain);
    paths.ReplaceKeptPathForCheck(L"/Fonts/Replaced.otf");
    EXPECT_EQ(paths.PathOf(c.name), c.kept ? L"/Fonts/Replaced.otf" : plain);
    // Another name in between: each is worked out again.
    paths.PathOf("/Fonts/Other.otf");
    paths.ReplaceKeptPathForCheck(L"/Fonts/Replaced.otf");
    EXPECT_EQ(paths.PathOf(c.name), plain);
  }
}

// The checking mode works a kept path out plainly as well: a wrong one is reported once and the plain path given.
TEST_F(NFaceSaveTest, TheCheckingModeWorksAKeptFontPathOutAgain) {
  for (const bool checking : {false, true}) {
    SCOPED_TRACE(checking);
    CheckingModeAs mode(checking);
    std::vector<std::string>& reports = mode.reports;
    qor::SavedFontPaths paths;
    EXPECT_EQ(paths.PathOf("Serif.otf"), L"/Fonts/Serif.otf");
    EXPECT_EQ(paths.PathOf("Serif.otf"), L"/Fonts/Serif.otf");
    EXPECT_TRUE(reports.empty());
    paths.ReplaceKeptPathForCheck(L"/Fonts/Replaced.otf");
    EXPECT_EQ(paths.PathOf("Serif.otf"), checking ? L"/Fonts/Serif.otf" : L"/Fonts/Replaced.otf");
    EXPECT_EQ(paths.PathOf("Serif.otf"), checking ? L"/Fonts/Serif.otf" : L"/Fonts/Replaced.otf");
    ASSERT_EQ(reports.size(), checking ? 1u : 0u);
    if (checking) {
      EXPECT_EQ(reports[0],
                "font path check: the saved font name 'Serif.otf' was given the path '/Fonts/Replaced.otf' of the "
                "face before it; worked out plainly it gives '/Fonts/Serif.otf'");
    }
  }
}

// Faces loaded one after another with one path keeper: each gets the font its own name gives.
TEST_F(NFaceSaveTest, ARunOfFacesGetsTheFontOfEachFacesName) {
  std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
      kFontPath, StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
  ASSERT_TRUE(stream);
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Serif.otf", stream->getData());
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/Other.otf", stream->getData());
  // A saved name that holds brackets names that file, never the file its brackets would give.
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Fonts/{{x}}.otf", stream->getData());
  auto face = MakeFace(L'c');
  pugi::xml_document doc;
  const pugi::xml_node node = Save(*face, doc);
  qor::SavedFontPaths paths;
  for (const char* name : {"/Fonts/Serif.otf", "Serif.otf", "/Fonts/Other.otf", "Other.otf", "Serif.otf",
                           "/test_data/KozMinPro-Light_0.otf", "/test_data/KozMinPro-Light_0.otf", "{{x}}.otf"}) {
    SCOPED_TRACE(name);
    node.child("properties").attribute("fontFilename").set_value(name);
    const std::shared_ptr<NFace> loaded = NFace::CreateFromData(node, paths);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->GetBuffer().getFont());
    EXPECT_EQ(NHelper::s2ws(loaded->GetBuffer().getFont()->getFilepathFromQorRoot()),
              NHelper::GetFilepathFromValue(L"Fonts/", NHelper::s2ws(name)));
  }
}

}  // namespace
