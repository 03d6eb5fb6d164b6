// qortests::CParserMgr: resetting the parser stack to one given parser.
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"

#include <utility>

namespace qortests {

bool CParserMgr::ResetWithParser(std::shared_ptr<qor::Parser> parser) {
  if (!parser) return false;
  GetParsers().clear();
  const bool pushed = PushParser(std::move(parser));
  // The index moves only after a successful push. The earlier parsers are gone by then, even when
  // the push fails.
  if (pushed) SetParserIndex(0);
  return pushed;
}

bool CParserMgr::PushParser_ForImmediateParsing(std::shared_ptr<qor::Parser> parser) {
  if (!PushParser(std::move(parser))) return false;
  // The new parser is last: with three on the stack, the index becomes 2.
  SetParserIndex(static_cast<int>(getParserCount()) - 1);
  return true;
}

}  // namespace qortests
