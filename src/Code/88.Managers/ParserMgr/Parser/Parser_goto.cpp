// Parser's moves inside its script: going to a line by reading the script again from its start.
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"

namespace qor {

bool Parser::GotoLine(int num) {
  TECORE_CHECK(num >= 0);
  if (num < 0) return false;
  Rewind();
  parsing_scenario.ClearHistory();
  _previous_command_result.ClearHistory();
  parsing_scenario.PushNewVal(false);
  _previous_command_result.PushNewVal(CommandResult::success);
  // Line states (comment blocks, text mode) of the skipped lines are rebuilt by line execution's scanner.
  while (!_script.eof() && _data.readlineno < num) {
    ReadNextLine();
    ++_data.readlineno;
  }
  _data.readlineno = num - 1;
  return true;
}

void Parser::Rewind() {
  _script.clear();
  _script.seekg(0);
  _data.readlineno = 1;
  _cur_line.clear();
}

}  // namespace qor
