// Glyph faces saved and loaded: what a face keeps (character, font, style, colours, place, read transition),
// what it drops (the shadow offset), damaged elements, and characters outside the common plane.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Face/Face.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::NFace;
using qor::ReadTransition;

constexpr const wchar_t* kFontPath = L"/test_data/KozMinPro-Light_0.otf";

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

}  // namespace
