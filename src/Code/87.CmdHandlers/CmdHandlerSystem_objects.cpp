// The system commands that load resources ahead of use and make and steer system objects: preLoad, timers and
// state loops.
#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "80.Obj/System/Timer/NTimer.h"
#include "81.Components/Node.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Log/Log.h"

namespace NCommands {

namespace {

using CommandHelper::StringArg;

// The named parent object, or null after the error line.
std::shared_ptr<qor::NObj> ExistingParent(const tstring& token) {
  // The lookup and the log line both use the converted name, so the log shows what was really
  // searched for. Callers get null with the message already written and only return
  // failure_error_handled.
  const tstring name = StringArg(token);
  std::shared_ptr<qor::NObj> parent = qor::CObjHelper::getObjWithName(name);
  if (!parent) LogOrConsole(kLogError, fmt::format(L"parent: '{}' does not exist", name));
  return parent;
}

// Shared by the three resource managers of preLoad. The resource that GetResource returns is only
// tested and then dropped here, so the lifetime argument is what tells the manager how long to
// keep it.
template <class Mgr>
CommandResult LoadInto(const tstring& path, StreamLifetime lifetime) {
  if (!Mgr::Exists() || !Mgr::GetInstance().GetResource(path, lifetime)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

}  // namespace

// The folder name inside the path picks the manager, and the first match wins:
// "/Images/Fonts/a.png" goes to the font manager because Fonts/ is tested before Images/. A path
// with none of the four folder names loads nothing and still counts as success.
CommandResult Execute_preLoad(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring written = tokens.size() < 2 ? tstring{} : StringArg(tokens[1]);
  // The empty test must come first, since front() on an empty string is undefined.
  if (written.empty() || written.front() != L'/') return CommandResult::failure_invalid_tokens;
  // The forever option counts only while releaseUnusedMemoryAutoBound is 0. With another value the
  // resource is loaded as temporary, without a message.
  const bool forever = CommandHelper::IsCmdOptionAt(tokens, 2, L"forever") &&
                       qor::CoreHelper::SysVars().releaseUnusedMemoryAutoBound.getCurVal() == 0;
  const StreamLifetime lifetime = forever ? StreamLifetime::permanent : StreamLifetime::temporary;
  const tstring path = NHelper::ConvertToForwardSlashes(written);
  // Read from a script, the line first has its file read (and a picture decoded) on the loading thread, as the
  // commands that show them do: the frame is not held while a large picture decodes.
  if (written.find(L"BGM/") != tstring::npos || written.find(L"SFX/") != tstring::npos) {
    // A value from the fetch is the command's own result and ends it here; only an empty one goes
    // on to the load below. The font and picture branches work the same way.
    if (const auto fetch = CmdHandlers::FetchAudioFirst(info, path)) return *fetch;
    return LoadInto<qor::CAudioMgr>(path, lifetime);
  }
  if (written.find(L"Fonts/") != tstring::npos) {
    if (const auto fetch = CmdHandlers::FetchFileFirst(info, path)) return *fetch;
    return LoadInto<qor::CFontMgr>(path, lifetime);
  }
  if (written.find(L"Images/") != tstring::npos) {
    if (const auto fetch = CmdHandlers::FetchTextureFirst(info, path)) return *fetch;
    return LoadInto<qor::CTextureMgr>(path, lifetime);
  }
  return CommandResult::success;
}

CommandResult Execute_mouseCursor(const ParseInfo& info) {
  if (info.tokens.size() < 2) return CommandResult::failure_invalid_tokens;
  // The command gives a new picture to the cursor object that already exists; it never creates
  // one.
  const std::shared_ptr<qor::NCursor>& cursor = qor::CoreHelper::Entities().pMouseCursor;
  if (!cursor) {
    TECORE_REPORT_FAILED("qor::CoreHelper::Entities().pMouseCursor");
    return CommandResult::failure_error_handled;
  }
  cursor->loadTextureFromFile(StringArg(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_timer(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (tokens.size() < 4 || !qor::CVarParserMgr::Exists()) return CommandResult::failure_invalid_tokens;
  // This evaluation is only a check: its number is dropped, and Create below gets the token as
  // written.
  if (qor::CVarParserMgr::GetInstance().EvalToNumber(tokens[2]).second) return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const qor::ObjSearchResult search = qor::CObjHelper::searchObjWithName(name, {qor::NType::timer}, true);
  if (name.empty() || !search.is_valid_search) return CommandResult::failure_error_handled;

  const bool repeat = CommandHelper::IsCmdOptionAt(tokens, 3, L"repeat");
  // The command starts after the option, if there is one: "timer t 500 repeat foo" joins from
  // token 4 and "timer t 500 foo" from token 3, both giving foo.
  const tstring command_line = NHelper::joinTokens(tokens, repeat ? 4 : 3);
  std::shared_ptr<qor::NTimer> timer = qor::NTimer::Create(name, repeat, tokens[2], command_line);
  if (!timer) return CommandResult::failure_error_handled;
  // The old timer goes only after the new one has been created, so a failed Create leaves it
  // running. It must go before the add, as both have the same name.
  if (search.foundEntity) search.foundEntity->Destroy();
  if (!qor::CObjMgr::Exists() || !qor::CObjMgr::GetInstance().AddToEntities(timer))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

// The loop's name is derived from its parent's: "hero" gets "hero_loop". A second loop for the
// same parent is refused, where the timer command would replace the old object.
CommandResult Execute_stateLoop(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // Parent, script file, bookmark prefix and first state: a line with fewer is refused.
  if (tokens.size() < 5) return CommandResult::failure_invalid_tokens;
  std::shared_ptr<qor::NObj> parent = ExistingParent(tokens[1]);
  if (!parent) return CommandResult::failure_error_handled;
  const tstring parent_name = parent->GetName();
  const tstring loop_name = parent_name + L"_loop";
  const qor::ObjSearchResult search = qor::CObjHelper::searchObjWithName(loop_name, {qor::NType::state_loop}, true);
  // Tested before the validity of the search, so that a name already in use gets its own message.
  if (search.foundEntity) {
    LogOrConsole(kLogError, fmt::format(L"cannot overwrite existing state_loop: '{}'", loop_name));
    return CommandResult::failure_error_handled;
  }
  if (!search.is_valid_search) return CommandResult::failure_error_handled;

  std::shared_ptr<qor::NStateLoop> loop =
      qor::NStateLoop::Create(loop_name, parent_name, StringArg(tokens[2]), StringArg(tokens[3]), StringArg(tokens[4]));
  if (!loop) return CommandResult::failure_error_handled;
  // The loop becomes a child of the parent's node, which is where Execute_state looks for it.
  // Adding a child changes the parent's state, hence the pushed state here, while Execute_state
  // only reads the list.
  if (!parent->ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(loop)) {
    TECORE_REPORT_FAILED("parent->ChangeAbstractState(NStateGetMethod::PUSH). GetComponent<CNode>().AddChild(obj)");
    return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

// The loop is found by type among the parent's direct children, not by its "_loop" name, and the
// first one found takes the new state. A parent without a loop gives failure_invalid_tokens.
CommandResult Execute_state(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (tokens.size() < 3) return CommandResult::failure_invalid_tokens;
  std::shared_ptr<qor::NObj> parent = ExistingParent(tokens[1]);
  if (!parent) return CommandResult::failure_error_handled;
  for (const std::shared_ptr<qor::NObj>& child : parent->GetAbstractState().GetComponent<qor::CNode>().GetChildren()) {
    if (!child || child->GetNType() != qor::NType::state_loop) continue;
    // The unchecked cast relies on the type test above; keep the two together.
    static_cast<qor::NStateLoop&>(*child).SetState(tokens[2]);
    return CommandResult::success;
  }
  return CommandResult::failure_invalid_tokens;
}

}  // namespace NCommands
