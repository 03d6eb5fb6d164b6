// NStateLoop's loop step, state changes and end.
#include "80.Obj/System/StateLoop/NStateLoop.h"

#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {
// Keeps a script section running for an owner's current state. Update_Fixed submits a
// parallel_script line that carries the owner's name as script id, and this lookup uses the same
// name to find the running script. That is how SetState can redirect it and the destructor can end
// it, so both places must keep using parent_name.
std::shared_ptr<Parser> LoopParser(const tstring& parent_name) {
  if (!CParserMgr::Exists()) return nullptr;
  return CParserMgr::GetInstance().FindParserByScriptId(parent_name);
}
}  // namespace

sStateLoop::sStateLoop() {
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
}

NStateLoop::~NStateLoop() {
  if (!qor::LineTrackHelper::IsGameplayMode()) return;
  if (std::shared_ptr<Parser> parser = LoopParser(_states.getCurVal(false).parent_name))
    parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
}

std::shared_ptr<NStateLoop> NStateLoop::Create(const tstring& name, const tstring& parent_name, const tstring& filepath,
                                               const tstring& bookmark_prefix, const tstring& state) {
  auto loop = std::make_shared<NStateLoop>(name);
  sStateLoop& s = loop->ChangeState(NStateGetMethod::PUSH);
  s.parent_name = parent_name;
  s.loop_cmd_filepath = filepath;
  s.loop_cmd_bookmark_prefix = bookmark_prefix;
  s.state = state;
  // Taken at creation, because another script may be current when Update_Fixed submits its line.
  s.bound_parser = CParserMgr::BindingOfCurrentScript();
  return loop;
}

void NStateLoop::Update() {
  if (qor::LineTrackHelper::IsGameplayMode()) UpdateState();
}

void NStateLoop::Update_Fixed() {
  if (!qor::LineTrackHelper::IsGameplayMode()) return;
  // A closing game reads no script again: a step asked for now would only be refused beside the unread one.
  if (CoreHelper::CoreVars().close_requested) return;
  sStateLoop& state = ChangeStateInPlace();
  if (state.GetComponent<CPlayable>().GetPlayState() != PlayState::playing) return;
  // For parent "door", file "loops", prefix "st_" and state "open" the line reads: parallel_script
  // door loops st_open "door".
  tstring line =
      fmt::format(L"parallel_script {} {} \"{}\"", state.parent_name,
                  state.loop_cmd_filepath + L" " + state.loop_cmd_bookmark_prefix + state.state, state.parent_name);
  ParseHandler::ParseCmdLineFromCallbackForBinding(state.bound_parser,
                                                   ParseHandler::ParseInfo::CreateForObj(GetName(), std::move(line)));
  state.Update_Fixed();
}

bool NStateLoop::SetState(const tstring& name) {
  sStateLoop& state = ChangeState(NStateGetMethod::PUSH);
  // Setting the state it already has does not jump, so the running section is not restarted from
  // its bookmark.
  if (state.state == name) return true;
  // Stored before the parser is looked up: when no loop script runs, the next submitted line
  // already starts at the new bookmark.
  state.state = name;
  std::shared_ptr<Parser> parser = LoopParser(state.parent_name);
  if (!parser) return true;
  if (!parser->GotoBookmark(state.loop_cmd_bookmark_prefix + name)) return false;
  // The jump alone does not change the parser's state; this makes it read on from the bookmark.
  parser->setParserState(ParserState::PARSE_CONT);
  return true;
}

}  // namespace qor
