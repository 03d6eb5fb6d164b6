// Fuzzes the script line's text handling: tokens, comments, command chains and the line-state tests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "88.Managers/ParserMgr/ParseHandler.h"
#include "FuzzHarness.h"

// Passes one line of text through the ParseHandler functions, dropping the line-state results, so
// those calls can fail only by crashing, while the comment search and cut are also checked by
// traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tstring line = corvane_fuzz::ToText(data, size);
  std::vector<tstring> tokens = ParseHandler::Line2QorTokens(line);
  ParseHandler::IsBookmarkLine(tokens);
  ParseHandler::IsConditionCommand(tokens);
  ParseHandler::IsScriptCommand(tokens);
  ParseHandler::StartsTextMode(line);
  ParseHandler::IsLuaLine(line);
  ParseHandler::DefinesMacro(line);
  ParseHandler::ClosesCommentBlock(line);
  const size_t comment = ParseHandler::FindLineComment(line);
  // A comment must start inside the line, so for an empty line npos alone passes.
  if (comment != tstring::npos && comment >= line.size()) __builtin_trap();
  const tstring cut = ParseHandler::CutLineComment(tstring(line));
  if (cut.size() > line.size()) __builtin_trap();
  std::vector<tstring> commands;
  ParseHandler::SplitCommandChain(cut, commands);
  // The vector is not cleared here, so each call receives what the previous one left.
  for (const tstring& command : commands) ParseHandler::Line2QorTokens(command, tokens);
  return 0;
}
