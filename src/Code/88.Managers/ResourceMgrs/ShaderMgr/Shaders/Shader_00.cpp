// NShader's base operations: target binding, the base update, and the waiting-command convention.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"

#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_SpriteImpl.h"

namespace qor {

// Ties an effect to two things that can go away before it does: its target, kept as a raw pointer
// plus a name, and a waiting script parser, kept as an index. SetTarget fills both target fields,
// and Update turns a name without a pointer back into a pointer. HoldWaitingParser parks the
// current parser; OnFinish or the destructor releases it, whichever comes first.
NShader::NShader(tstring name) : _name(std::move(name)) {}

NShader::~NShader() { ReleaseWaitingParser(); }

NShader_SpriteImpl* NShader::GetImpl() const {
  TECORE_CHECK(m_shaderfile);
  return m_shaderfile.get();
}

void NShader::SetTarget(NObj* target) {
  m_target = target;
  if (target == nullptr) return;
  m_target_name = target->GetName();
  TECORE_CHECK(!m_target_name.empty());
}

bool NShader::Update(float) {
  if (m_target == nullptr && !m_target_name.empty()) {
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(m_target_name);
    TECORE_CHECK(obj);
    if (!obj) return false;
    // The shared pointer ends with this block, so m_target does not keep the object alive.
    m_target = obj.get();
  }
  return true;
}

void NShader::OnFinish() { ReleaseWaitingParser(); }

bool NShader::HoldWaitingParser() {
  Parser* curparser = CParserMgr::Exists() ? &CParserMgr::GetInstance().CurParser() : nullptr;
  if (curparser == nullptr || curparser->getParserState() != ParserState::TRY_WAIT_CMDFIN) {
    TECORE_REPORT_FAILED("curparser.getParserState() == ParserState::TRY_WAIT_CMDFIN");
    return false;
  }
  sync_cmd = true;
  // The index is looked up again at release, so a parser that is gone by then is simply not found.
  src_script_idx = curparser->GetData().idx;
  curparser->setParserState(ParserState::WAIT_CMDFIN);
  return true;
}

void NShader::ReleaseWaitingParser() {
  if (!sync_cmd) return;
  // Once: a later wait of the same parser belongs to another command.
  sync_cmd = false;
  if (!CParserMgr::Exists()) return;
  const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserAtIndex_Optional(src_script_idx);
  if (!parser || parser->getParserState() != ParserState::WAIT_CMDFIN) return;
  LogOrConsole(kLogInfo, L"[CTweenCtrl::Release] releasing unfinished parser state sync");
  parser->setParserState(ParserState::PARSE_CONT);
}

}  // namespace qor
