// Claims of rules the reference states, held to what the engine does: a function that does not exist, and the
// window modes.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "89.Misc/Helper_xml.h"
#include "Code/88.Managers/CommandMgr/DocsClaims.h"

namespace {

using docs_check::DocsClaim;
using docs_check::DocsClaims;

std::vector<DocsClaim> RuleClaims() {
  return {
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

TEST_F(DocsClaims, RulesSayWhatTheEngineDoes) { CheckClaims(RuleClaims()); }

// The same rows with a side script and a state loop running beside each.
TEST_F(DocsClaims, RulesHoldWithScriptsBeside) {
  RunSideBySide();
  CheckClaims(RuleClaims());
}

}  // namespace
