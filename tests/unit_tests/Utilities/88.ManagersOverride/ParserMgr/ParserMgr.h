// qortests::CParserMgr: the check program's parser manager; scenarios start from a parser of their own
// with ResetWithParser. Installed by SysVarsFixture.
#pragma once

#include <memory>

#include "88.Managers/ParserMgr/ParserMgr.h"

namespace qortests {

class CParserMgr : public qor::CParserMgr {
 public:
  CParserMgr() = default;
  ~CParserMgr() override = default;

  // Releases every parser on the stack and pushes `parser` alone; the push's result. An empty pointer
  // gives false and leaves the stack as it was.
  bool ResetWithParser(std::shared_ptr<qor::Parser> parser);
  // Pushes `parser` on top and makes it the parser now reading; the push's result.
  bool PushParser_ForImmediateParsing(std::shared_ptr<qor::Parser> parser);
};

}  // namespace qortests
