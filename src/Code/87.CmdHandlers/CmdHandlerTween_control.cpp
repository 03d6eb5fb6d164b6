// The commands that steer tweens rather than start them (loop, finishTweens, tweenEnd, tweenListAdd,
// defaultTweenSkipCondition) and three that act on the scene and its objects (clear, nameChange, parentChild).
#include <fmt/xchar.h>

#include <memory>
#include <utility>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Node.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerEtc.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

// The scene object of that name; a user variable's name names no object here.
std::shared_ptr<NObj> SceneObjectNamed(const tstring& name) {
  // The lookup can return a user variable, so the type is tested after it. Callers get null both
  // for an unknown name and for a variable, and treat the two alike.
  std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
  if (obj && obj->GetNType() == NType::variable) return nullptr;
  return obj;
}

// "x" followed by a number: the repeat count of `loop`.
std::optional<int> RepeatCountOf(const tstring& token) {
  // An empty result means the token is no repeat count at all, and the caller then reads it as the
  // first word of the inner command. "x3" gives 3; a word that merely begins with x, such as "xa",
  // gives nothing.
  if (!token.starts_with(L'x')) return std::nullopt;
  const tstring count = token.substr(1);
  if (!NHelper::checkStringIsNumber(count)) return std::nullopt;
  return CommandHelper::LeadingIntArg(count);
}

}  // namespace

CommandResult Execute_loop(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!CommandHelper::IsNumberAt(tokens, 1)) return CommandResult::failure_invalid_tokens;
  const int play_type = CommandHelper::LeadingIntArg(tokens[1]);
  const std::optional<int> repeat_count = tokens.size() > 2 ? RepeatCountOf(tokens[2]) : std::nullopt;
  // The test is on presence, not on value, so "x0" still counts as a repeat count and is skipped
  // here. In "loop 1 x3 move ..." the inner command starts at index 3, in "loop 1 move ..." at
  // index 2.
  const size_t inner_start = repeat_count ? 3 : 2;

  // The settings travel through shared state in TweenHelper, not through the inner command's
  // tokens, so they must be set before that line is parsed. Commands that build tweens pick them
  // up with applyPendingLoopSettings. Without a count the repeat value is -1.
  TweenHelper::setPendingLoopSettings(play_type, repeat_count.value_or(-1));
  // The inner command's own result is its business: it has logged what went wrong.
  ParseHandler::ParseCmdLine(ParseHandler::ParseInfo::CreateWithLine(NHelper::joinTokens(tokens, inner_start)));
  // Play type 0 and count -1 are put back whatever the inner command returned; otherwise the next
  // tween command would inherit this loop.
  TweenHelper::setPendingLoopSettings(0, -1);
  return CommandResult::success;
}

CommandResult Execute_finishTweens(const ParseInfo& info) {
  // The command word alone finishes the tweens of every object.
  const std::vector<tstring> every_object = {tstring{}, CommandHelper::GetTypeString(NType::all)};
  // Target tokens are read from index 1, after the command word, so the substitute list needs the
  // empty string at index 0 to put the "all" word in the right place.
  Tokens view = info.tokens.size() == 1 ? Tokens(every_object) : Tokens(info.tokens);
  for (const std::shared_ptr<NObj>& obj : TweenHelper::getTweeningTargetObjs(view).objs)
    if (CTweenCtrl* tweens = obj->ChangeAbstractStateInPlace().FindComponent<CTweenCtrl>()) tweens->FinishAllTweens();
  if (CParserMgr::Exists()) {
    Parser& parser = CParserMgr::GetInstance().CurParser();
    // A script that sits in a timed wait is released together with the tweens; in other parser
    // states the wait time is left alone.
    if (parser.getParserState() == ParserState::WAIT_TIME) parser.SetWaitTime(0);
  }
  return CommandResult::success;
}

// Unlike finishTweens, this empties the tween stack instead of finishing the tweens, and it does
// not touch the parser's wait. The command word alone has no special meaning here.
CommandResult Execute_tweenEnd(const ParseInfo& info) {
  Tokens view(info.tokens);
  for (const std::shared_ptr<NObj>& obj : TweenHelper::getTweeningTargetObjs(view).objs) {
    CTweenCtrl* tweens = obj->ChangeAbstractStateInPlace().FindComponent<CTweenCtrl>();
    if (tweens == nullptr) continue;
    tweens->ClearTweenStack();
    // Timed commands are held apart from the tweens, so the lines queued by tweenListAdd need a
    // clearing call of their own.
    tweens->ClearTimedCommands();
  }
  return CommandResult::success;
}

CommandResult Execute_tweenListAdd(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // Four tokens are the least: the command word, the object's name, the time and at least one word
  // of the command to run. "tweenListAdd a 500 image a pic" queues "image a pic" with the time
  // 500.
  if (tokens.size() < 4 || !CommandHelper::IsNumberAt(tokens, 2)) return CommandResult::failure_invalid_tokens;
  const tstring name = CommandHelper::StringArg(tokens[1]);
  const std::shared_ptr<NObj> obj = SceneObjectNamed(name);
  if (!obj) {
    LogOrConsole(kLogError, fmt::format(L"obj: '{}' does not exist", name));
    return CommandResult::failure_error_handled;
  }
  // The component is looked for on the current state first, so an object that cannot be tweened is
  // refused before a state is pushed for it. It also makes the GetComponent call below valid.
  if (!obj->GetAbstractState().HasComponent<CTweenCtrl>()) {
    LogOrConsole(kLogError, fmt::format(L"obj: '{}' is not tweenable", name));
    return CommandResult::failure_error_handled;
  }
  // The line is kept as written; it is expanded when it runs.
  CTweenCtrl::TimedCommand command{CommandHelper::FloatArg(tokens[2]), NHelper::joinTokens(tokens, 3),
                                   CParserMgr::BindingOfCurrentScript()};
  CTweenCtrl& tweens = obj->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CTweenCtrl>();
  return tweens.PushTimedCommand(std::move(command)) ? CommandResult::success : CommandResult::failure_error_handled;
}

CommandResult Execute_clear(const ParseInfo& info) {
  ParseInfo fadeout;
  // The clearing is done by an ordinary fadeout of all objects with time 0, built here as tokens
  // so that both commands share one path through the scene.
  fadeout.tokens = {L"fadeout", CommandHelper::GetTypeString(NType::all), L"0"};
  if (info.tokens.size() > 1) {
    // Only the last token is looked at. A word that is neither of the two options is ignored, and
    // the fadeout then runs without a screen space option.
    const tstring& scope = info.tokens.back();
    if (CommandHelper::IsCmdOption(scope, L"allScreenSpaces"))
      fadeout.tokens.push_back(CommandHelper::GetCmdOption(L"allScreenSpaces"));
    else if (CommandHelper::IsCmdOption(scope, L"sameLevelScreenSpaces"))
      fadeout.tokens.push_back(CommandHelper::GetCmdOption(L"sameLevelScreenSpaces"));
  }
  // The line is rebuilt from the finished token list, after the optional scope word was added, so
  // that text and tokens agree.
  fadeout.line = NHelper::joinTokens(fadeout.tokens, 0);
  fadeout.parse_type = ParseInfo::kRunAtOnce;
  // Objects with a colour or a volume go at their tween's next step, the others at once.
  Execute_fadeout(fadeout);
  if (CColliderMgr::Exists()) {
    CColliderMgr::GetInstance().ClearCollisionChecks();
    CColliderMgr::GetInstance().ClearCollisionGroups();
  }
  Execute_releaseUnusedMemory(ParseInfo{});
  return CommandResult::success;
}

CommandResult Execute_defaultTweenSkipCondition(const ParseInfo&) { return CommandResult::success; }

CommandResult Execute_nameChange(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // The count must be exact: the command word, the old name and the new one.
  if (tokens.size() != 3) return CommandResult::failure_invalid_tokens;
  const tstring old_name = CommandHelper::StringArg(tokens[1]);
  const std::shared_ptr<NObj> obj = SceneObjectNamed(old_name);
  if (!obj) {
    LogOrConsole(kLogError, fmt::format(L"obj with name: {} does not exist", old_name));
    return CommandResult::failure_error_handled;
  }
  const tstring new_name = CommandHelper::StringArg(tokens[2]);
  if (!CObjHelper::isValidObjNameFormat(new_name)) {
    LogOrConsole(kLogError, fmt::format(L"name:{} is not a valid object name", new_name));
    return CommandResult::failure_error_handled;
  }
  // This uses the plain lookup, not SceneObjectNamed, so a user variable of that name blocks the
  // rename too. Giving an object the name it already has ends here as well, because the lookup
  // finds the object itself.
  if (CObjHelper::getObjWithName(new_name)) {
    LogOrConsole(kLogError, fmt::format(L"obj with name: {} already exists", new_name));
    return CommandResult::failure_error_handled;
  }
  // Earlier lines keep the old name.
  obj->SetName(new_name);
  return CommandResult::success;
}

CommandResult Execute_parentChild(const ParseInfo& info) {
  if (info.tokens.size() < 3) return CommandResult::failure_invalid_tokens;
  const std::shared_ptr<NObj> parent = SceneObjectNamed(CommandHelper::StringArg(info.tokens[1]));
  // A missing parent ends the command without a log line, unlike the missing object in nameChange.
  if (!parent) return CommandResult::failure_no_error;

  // The child tokens stand where a tween command's target tokens stand.
  std::vector<tstring> child_tokens{L"parentChild"};
  // "parentChild p a b" becomes "parentChild a b": the parent is dropped and the command word
  // stays at index 0, which the target reader skips.
  child_tokens.insert(child_tokens.end(), info.tokens.begin() + 2, info.tokens.end());
  Tokens view(child_tokens);
  const std::vector<std::shared_ptr<NObj>> children = TweenHelper::getTargetObjs(view).objs;

  CNode& node = parent->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>();
  // The loop stops at the first child the node refuses; children added before it stay attached.
  for (const std::shared_ptr<NObj>& child : children)
    if (!node.AddChild(child)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

}  // namespace NCommands
