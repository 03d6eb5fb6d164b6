// ScriptChecks: what the script checks share over whichever fixture they stand on: gameplay mode, the Lua manager,
// the scripts they read as virtual files, the main script they start, and the check versions of the parser and
// stream managers. Used by the script-flow handler checks and the side-by-side script checks.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"

namespace corvane_test {

template <class Fixture>
class ScriptChecks : public Fixture {
 protected:
  // A script file the check reads: its path and its text.
  using ScriptFile = std::pair<const wchar_t*, const wchar_t*>;

  // Call from SetUp, after the fixture's own: gameplay mode on, the Lua manager made, the files added.
  void SetUpScripts(std::initializer_list<ScriptFile> files) {
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::CExternScriptMgr::CreateInstance();
    for (const auto& [path, text] : files) ASSERT_TRUE(Streams().AddVirtualFile(path, text));
  }
  void TearDown() override {
    main.reset();
    qor::CExternScriptMgr::DestroyInstance();
    Fixture::TearDown();
  }

  static qortests::CParserMgr& Parsers() { return static_cast<qortests::CParserMgr&>(qor::CParserMgr::GetInstance()); }
  static qortests::CStreamLoadMgr& Streams() {
    return static_cast<qortests::CStreamLoadMgr&>(::CStreamLoadMgr::GetInstance());
  }

  // The main script over the text, the only one on the stack, read from the next step on.
  void StartMain(const tstring& text) {
    main = qor::Parser::CreateWithContent(L"main", text, qor::ScriptType::MAIN_STACK_BASE_SCRIPT);
    ASSERT_TRUE(Parsers().ResetWithParser(main));
    main->setParserState(qor::ParserState::PARSE_CONT);
  }

  std::shared_ptr<qor::Parser> main;
};

}  // namespace corvane_test
