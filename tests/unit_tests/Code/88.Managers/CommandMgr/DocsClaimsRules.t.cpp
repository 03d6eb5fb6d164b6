// Claims of rules the reference states, held to what the engine does: a function that does not exist, the window
// modes and the camera's place.
#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/Obj.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using docs_check::DocsClaim;
using docs_check::DocsClaims;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

bool Lit(const Rgba& c) { return c.r + c.g + c.b > 0; }

CoreMath::Vector2<float> XYOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = qor::CObjHelper::getObjWithName(name);
  const qor::CTransform* transform = obj ? obj->GetAbstractState().FindComponent<qor::CTransform>() : nullptr;
  return transform ? transform->GetPositionXY() : CoreMath::Vector2<float>{-1.0f, -1.0f};
}

// A picture of w x h whose left half is `left` and right half `right`.
void AddHalves(const tstring& name, int w, int h, Rgba left, Rgba right) {
  std::vector<Rgba> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(x < w / 2 ? left : right);
  sprite_checks::AddPicture(DocsClaims::CheckStreamLoadMgr(), name, w, h, pixels);
}

void AddRuleFiles() { AddHalves(L"claim_rule_view.png", 1280, 720, kBlack, kWhite); }

std::vector<DocsClaim> RuleClaims() {
  using Run = DocsClaim::Run;
  return {
      {"commands.md",
       "Its place is the top-left corner of what it shows, 0 0 at the start, where it shows the game area as it is; "
       "its centre (which the ranges below hold) is half the game's size further on. So `move camera 640 0 1000` pans "
       "the view half a screen of 1280 to the right over a second, and `move camera 0 0 1000` brings it back.",
       "bg claim_view \"claim_rule_view.png\"\nvar claim_cx = qoPositionCenterX(\"vn_sys_camera\")\n"
       "move camera 640 0 1000\n",
       [](DocsClaims& check) {
         check.PlayFor(20);
         // The script's first frame: the move has only begun.
         EXPECT_LT(XYOf(L"vn_sys_camera").x, 30.0f) << "0 0 at the start";
         EXPECT_EQ(XYOf(L"vn_sys_camera").y, 0.0f);
         EXPECT_NEAR(DocsClaims::Number(L"claim_cx"), 640.0, 0.01) << "the centre, half the game's width on";
         EXPECT_FALSE(Lit(DocsClaims::Frame().atFromTop(100, 360))) << "the picture's left, black half";
         check.PlayFor(1100);
         EXPECT_EQ(XYOf(L"vn_sys_camera"), (CoreMath::Vector2<float>{640, 0}));
         Pixels frame = DocsClaims::Frame();
         // The window's left half shows the picture's right half; right of the picture is nothing.
         EXPECT_EQ(frame.atFromTop(100, 360), kWhite);
         EXPECT_FALSE(Lit(frame.atFromTop(1000, 360)));
         check.Play("move camera 0 0 1000\n");
         check.PlayFor(1100);
         frame = DocsClaims::Frame();
         EXPECT_FALSE(Lit(frame.atFromTop(100, 360))) << "back";
         EXPECT_EQ(frame.atFromTop(1000, 360), kWhite);
         check.Play("cameraReset\ndelayedDestroy claim_view 0\n");
         check.PlayFor(20);
       },
       nullptr, Run::played},
      {"script-language.md",
       "| `camera` | the camera: its place is the top-left corner of what it shows, 0 0 at the start (`move camera "
       "640 0 1000` pans half a screen of 1280 to the right) |",
       "move camera 640 0\n",
       [](DocsClaims& check) {
         // The pan itself is the commands.md row's, played; here the place the line gives.
         EXPECT_EQ(XYOf(L"vn_sys_camera"), (CoreMath::Vector2<float>{640, 0}));
         check.RunBlock({0, "move camera 0 0\n"});
       }},
      {"functions.md",
       "A name that is no function fails the same way: `debug.txt` says `function does not exist: '...'` before "
       "`invalid calc expression: ...`, and the line is not run (`var n = qoMinimum(3, 1)` sets nothing).",
       "var n = qoMinimum(3, 1)\n",
       [](DocsClaims&) {
         EXPECT_FALSE(DocsClaims::Has(L"n"));
         const std::string& log = DocsClaims::RowLog();
         const size_t missing = log.find("function does not exist: 'qoMinimum'");
         ASSERT_NE(missing, std::string::npos) << log;
         EXPECT_NE(log.find("invalid calc expression", missing), std::string::npos) << log;
       }},
      {"script-language.md",
       "| `vn_sysWindowMode` | the window mode (see `screen`): 1 a window of the size kept, 0, 2, 3 or 4 a window "
       "that covers the desktop |",
       "",
       [](DocsClaims& check) {
         pugi::xml_document kept;
         ASSERT_TRUE(NHelperXML::LoadConfigFile(kept));
         qor::CoreVariables& core = qor::CoreHelper::CoreVars();
         const auto window_size = core.window_size;
         const auto window_mode = core.window_mode;
         core.run_mode = NConstants::kPlayerRunMode;
         for (const int mode : {1, 0, 2, 3, 4}) {
           SCOPED_TRACE(mode);
           check.AppWindowRequests().clear();
           check.RunBlock({0, "screen " + std::to_string(mode) + " 800 600\n"});
           qor::CoreHelper::SysVars().SyncSystemVars();
           EXPECT_EQ(DocsClaims::Number(L"vn_sysWindowMode"), mode);
           ASSERT_EQ(check.AppWindowRequests().size(), 1u);
           // The host's mode 1 is a window of the size given; every other mode covers the desktop.
           EXPECT_EQ(check.AppWindowRequests()[0].first == 1, mode == 1);
         }
         core.run_mode = NConstants::kCheckRunMode;
         core.window_size = window_size;
         core.window_mode = window_mode;
         EXPECT_TRUE(NHelperXML::SaveConfigFile(kept));
         check.RunBlock({0, "wait 0\n"});
       }},
  };
}

TEST_F(DocsClaims, RulesSayWhatTheEngineDoes) {
  AddRuleFiles();
  CheckClaims(RuleClaims());
}

// The same rows with a side script and a state loop running beside each.
TEST_F(DocsClaims, RulesHoldWithScriptsBeside) {
  AddRuleFiles();
  RunSideBySide();
  CheckClaims(RuleClaims());
}

}  // namespace
