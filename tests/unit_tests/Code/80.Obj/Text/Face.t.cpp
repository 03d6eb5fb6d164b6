// Checks of glyph faces: the face as its own state, the read transition's clock and alpha factor (set, started,
// ended, dropped outside gameplay mode, zero duration), a face drawn through its transform, and a used face
// renewed as a new one (or refused when it holds more than a glyph).
#include "80.Obj/Text/Face/Face.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <string>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Textbox/Textbox_state.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "90.Utility/GL/Matrices.h"
#include "Code/80.Obj/00/ObjTestSupport.h"
#include "Code/80.Obj/Text/SavedFace.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using qor::NFace;
using qor::ReadTransition;

// Drives a face through time by hand: Step sets the length of one update on the time manager, then
// updates the face, so the clock of a read transition moves by exactly the milliseconds given.
class NFaceTest : public ObjCreationFixture {
 protected:
  // The downcast holds only while the singleton is the CTimeMgr of the tests. The delta has to be
  // set before Update, or the face would advance by the previous step's time.
  static void Step(NFace& face, float ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
    face.Update();
  }
};

TEST_F(NFaceTest, FaceIsItsOwnStateWithATransform) {
  NFace face;
  EXPECT_EQ(face.GetNType(), qor::NType::face);
  EXPECT_EQ(face.GetName(), L"");
  // The cast converts the face's address to its state base, so both sides compare as pointers to
  // the same base type.
  EXPECT_EQ(&face.ChangeAbstractStateInPlace(), static_cast<qor::NState_Abstract*>(&face));
  EXPECT_EQ(face.GetOwnerObj(), &face);
  // The direct accessor and the component lookup must give the same object, or a position set
  // through one would be missed by code using the other.
  EXPECT_EQ(&face.GetTransform(), face.FindComponent<qor::CTransform>());
  EXPECT_EQ(face.GetRunState(), qor::NRunState::running);
  EXPECT_FALSE(face.GetReadTransition());
  EXPECT_FALSE(face.HasStartedReadTransition());
}

TEST_F(NFaceTest, ReadTransitionFadesToItsAlphaOnceStarted) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  NFace face;
  face.StartReadTransition();  // nothing set: nothing starts
  EXPECT_FALSE(face.HasStartedReadTransition());
  // The third value is the time already passed. Setting a transition discards the 123 and starts
  // the clock at 0, so a reused value cannot begin half way.
  face.SetReadTransition(ReadTransition{100, 500.0f, 123.0f});
  ASSERT_TRUE(face.GetReadTransition());
  EXPECT_EQ(face.GetReadTransition()->time_passed_ms, 0.0f);
  face.SetReadTransition(ReadTransition{10, 50.0f, 0.0f});  // one is set: unchanged
  EXPECT_EQ(face.GetReadTransition()->dest_alpha, 100);

  Step(face, 250.0f);  // not started: the clock stands
  EXPECT_EQ(face.GetReadTransition()->time_passed_ms, 0.0f);
  EXPECT_EQ(face.GetReadTransition()->GetAlphaFactor(), 1.0f);
  face.StartReadTransition();
  Step(face, 250.0f);
  // Halfway through, 250 of 500 ms, the alpha is 255 + 0.5 * (100 - 255) = 177.5, which makes a
  // factor of about 0.696.
  EXPECT_FLOAT_EQ(face.GetReadTransition()->GetAlphaFactor(), (0.5f * (100 - 255) + 255) / 255.0f);
  Step(face, 250.0f);
  Step(face, 250.0f);  // capped at the duration
  EXPECT_EQ(face.GetReadTransition()->time_passed_ms, 500.0f);
  // Three steps add up to 750 ms. Without the cap the same formula would run past its target to
  // 255 - 1.5 * 155 = 22.5 instead of stopping at 100.
  EXPECT_FLOAT_EQ(face.GetReadTransition()->GetAlphaFactor(), 100 / 255.0f);
}

TEST_F(NFaceTest, ZeroDurationEndsAtOnceAndEditingDropsTheTransition) {
  qor::CoreHelper::CoreVars().gameplaymode = true;
  // With no duration there is no fraction of time to divide out, so the factor is the destination
  // alpha at once, 60 / 255, even with no time passed.
  EXPECT_FLOAT_EQ((ReadTransition{60, 0.0f, 0.0f}).GetAlphaFactor(), 60 / 255.0f);
  NFace face;
  face.SetReadTransition(ReadTransition{60, 0.0f, 0.0f});
  face.StartReadTransition();
  Step(face, 16.0f);
  EXPECT_FLOAT_EQ(face.GetReadTransition()->GetAlphaFactor(), 60 / 255.0f);
  // One update outside gameplay mode clears both the transition and its started flag, so a
  // transition set later does not begin already started.
  qor::CoreHelper::CoreVars().gameplaymode = false;
  Step(face, 16.0f);
  EXPECT_FALSE(face.GetReadTransition());
  EXPECT_FALSE(face.HasStartedReadTransition());
}

TEST_F(NFaceTest, FaceDrawsAtItsTransformWithTheReadAlpha) {
  auto font =
      qor::CFontMgr::GetInstance().GetResource(L"/test_data/NotoSansCJKjp-Regular.ttf", StreamLifetime::temporary);
  ASSERT_TRUE(font);
  // The same character and size as the face gets below, so the glyph's own image can serve as the
  // expected picture.
  const qor::Glyph& glyph = font->getGlyph(L'名', 40, false, 0.0f);
  const qor::GL::Image image = *glyph.texture->GetImageData();

  qor::sTextbox box;
  NFace face;
  face.GetBuffer().setFont(font);
  face.GetBuffer().setCharSize(40);
  face.GetBuffer().setChar(L'名');
  face.GetBuffer().setFillColor({255, 255, 255, 255});
  face.GetTransform().SetPositionXY({5.0f, 6.0f});
  // A zero duration puts the factor at 102 / 255 without any Update, so this check needs no Step.
  face.SetReadTransition(ReadTransition{102, 0.0f, 0.0f});
  face.StartReadTransition();

  corvane_check::OffscreenTarget target(64, 64);
  // Clearing to transparent black leaves the glyph as the only source of the values read back.
  target.framebuffer->clearColour({0, 0, 0, 0});
  target.framebuffer->bind();
  // One world unit covers one pixel of the 64 by 64 target. The camera sits over its centre with
  // up along negative y, so y grows downwards as in the image rows; the view is the inverse of the
  // camera's placement.
  const glm::mat4 pixels = qor::GL::OrthographicProjection({64.0f, 64.0f}, -100.0f, 100.0f) *
                           glm::inverse(qor::GL::LookAtPlacement({32, 32, 0}, {32, 32, 1}, {0, -1, 0}));
  face.RenderFace(box, pixels, 255);
  const corvane_check::Pixels read = target.read();
  EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));

  // Every fully covered texel lands at transform + (column, row) - border, at 102/255 of full alpha.
  int full = 0;
  for (int row = 0; row < image.size.y; ++row) {
    for (int col = 0; col < image.size.x; ++col) {
      // Partly covered edge texels are skipped, as only a byte of 255 has the simple expected
      // result of 102.
      if (image.bytes[static_cast<size_t>(row * image.size.x + col)] != 255) continue;
      ++full;
      // The image carries a border of one texel, so its texel (0, 0) is expected at pixel (4, 5),
      // and column 3, row 2 at (7, 7).
      const corvane_check::Rgba got = read.atFromTop(5 - 1 + col, 6 - 1 + row);
      ASSERT_NEAR(got.a, 102, 1) << col << ", " << row;
      // White at 102 / 255 over black gives red 102 as well. Alpha multiplied in twice would give
      // about 41.
      ASSERT_NEAR(got.r, 102, 1) << col << ", " << row;
    }
  }
  // Keeps the loop from passing without having compared anything, for example on an empty glyph
  // image.
  EXPECT_GT(full, 10);
}

// Edit mode with the main parser line set by the check, so that run-state histories can span lines.
class NFaceRenewTest : public obj_checks::ObjFixture {};

TEST_F(NFaceRenewTest, RenewedFacesAreLikeNewOnes) {
  // Two faces used as a layout and a reveal use them, then renewed together, as a page's faces are.
  auto used = [](float x) {
    // Nearly everything set here differs from a new face, so a value left behind by Renew shows up
    // in the comparisons with a fresh one.
    auto face = std::make_shared<NFace>();
    face->GetBuffer().setChar(L'x');
    face->GetBuffer().setCharSize(30);
    face->GetBuffer().setFillColor({10, 20, 30, 40});
    face->GetBuffer().setBasePos({7.0f, 8.0f});
    face->GetBuffer().setVerticalForm(true);
    face->GetBuffer().setAutoIndentOffset(12);
    qor::CTransform& transform = face->GetTransform();
    transform.SetPositionXY({x, 6.0f});
    transform.SetRotation({0, 0, 90});
    transform.SetScale({50, 200, 100});
    transform.SetBoundsCentred({16.0f, 18.0f});
    face->SetReadTransition(ReadTransition{100, 500.0f, 0.0f});
    face->StartReadTransition();
    return face;
  };
  Line(3);
  const std::shared_ptr<NFace> faces[] = {used(5.0f), used(9.0f)};
  Line(7);
  for (const auto& face : faces) face->setRunState(qor::NRunState::dying);
  ASSERT_EQ(faces[0]->getCreatedLineNo(), 3);

  Line(9);
  NFace::Renewal renewal;
  NFace fresh;
  for (const auto& face : faces) {
    // Taken before Renew, so that a matrix for the old placement has been worked out and would be
    // noticed if it survived.
    const glm::mat4 used_world = face->GetTransform().GetTransformWorld();
    ASSERT_TRUE(face->Renew(renewal));
    EXPECT_EQ(face->GetRunState(), qor::NRunState::running);
    EXPECT_EQ(face->getCreatedLineNo(), fresh.getCreatedLineNo());
    EXPECT_TRUE(face->IsRunStateUnchanged());
    EXPECT_EQ(&face->GetTransform(), face->FindComponent<qor::CTransform>());
    // The transform must still point back to this very face, not to the other one renewed with the
    // same Renewal.
    EXPECT_EQ(face->GetTransform().GetContainer(), static_cast<qor::CComponentContainer*>(face.get()));
    EXPECT_EQ(face->GetComponents().size(), fresh.GetComponents().size());
    EXPECT_EQ(face->GetOwnerObj(), face.get());
    // The cached world matrix of the old placement is not reused.
    EXPECT_NE(face->GetTransform().GetTransformWorld(), used_world);
    EXPECT_EQ(face->GetTransform().GetTransformWorld(), fresh.GetTransform().GetTransformWorld());
    EXPECT_EQ(face->GetTransform().GetRotation(), fresh.GetTransform().GetRotation());
    EXPECT_EQ(face->GetTransform().GetScale(), fresh.GetTransform().GetScale());
    EXPECT_EQ(face->GetTransform().GetBounds(), fresh.GetTransform().GetBounds());
    EXPECT_EQ(face->GetTransform().GetOrigin(), fresh.GetTransform().GetOrigin());
    EXPECT_FALSE(face->GetReadTransition());
    EXPECT_FALSE(face->HasStartedReadTransition());
    EXPECT_EQ(face->GetBuffer().getChar(), 0);
    EXPECT_FALSE(face->GetBuffer().isVerticalForm());
    EXPECT_EQ(face->GetBuffer().getAutoIndentOffset(), 0);
    EXPECT_EQ(face->GetScreenSpaceInfo().index, fresh.GetScreenSpaceInfo().index);
    EXPECT_EQ(face->GetScreenSpaceInfo().name, fresh.GetScreenSpaceInfo().name);
    // Covers the character size, fill colour and base position too, which have no check of their
    // own above.
    EXPECT_EQ(text_checks::SavedFace(*face), text_checks::SavedFace(fresh));
  }
  // The first face's transform is its own: placing it moves nothing else.
  faces[0]->GetTransform().SetPositionXY({1.0f, 2.0f});
  EXPECT_EQ(faces[1]->GetTransform().GetPositionXY(), (CoreMath::Vector2<float>{0.0f, 0.0f}));
}

TEST_F(NFaceRenewTest, FaceHoldingMoreThanAGlyphIsNotRenewed) {
  // Each case makes one change that renewal cannot undo as part of a plain glyph: a name, an extra
  // component, a child or a different type.
  struct Case {
    const char* what;
    void (*change)(NFace&);
  };
  const Case cases[] = {
      {"named", [](NFace& face) { face.SetName(L"named"); }},
      {"another component", [](NFace& face) { face.AddComponent<qor::CColour>(); }},
      {"a child",
       [](NFace& face) { EXPECT_TRUE(face.GetComponent<qor::CNode>().AddChild(obj_checks::MakeProbe(L"child"))); }},
      {"another type", [](NFace& face) { face.SetNType(qor::NType::text); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new face for every case, so that a refusal can come only from that case's own change.
    NFace face;
    face.GetBuffer().setChar(L'q');
    face.GetTransform().SetPositionXY({3.0f, 4.0f});
    c.change(face);
    NFace::Renewal renewal;
    EXPECT_FALSE(face.Renew(renewal));
    // A refusal must leave the face untouched: the character and the position (3, 4) both differ
    // from a new face's, so a reset begun before the refusal would show.
    EXPECT_EQ(face.GetBuffer().getChar(), L'q');
    EXPECT_EQ(face.GetTransform().GetPositionXY(), (CoreMath::Vector2<float>{3.0f, 4.0f}));
  }
}

}  // namespace
