// CVNLayerMgr's start-up: the parser manager comes to exist here.
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

#include "88.Managers/ParserMgr/ParserMgr.h"

namespace qor {

bool CVNLayerMgr::Init() {
  if (!CParserMgr::Exists()) CParserMgr::CreateInstance();
  return true;
}

// TODO(parser stack): the parsers read on here (CParserMgr::Continue) once the parser manager offers it.
void CVNLayerMgr::Update() {}

}  // namespace qor
