// The command table's construction: one createCommand per row of CommandTable.inc, in table order, and the
// stand-in handler of the commands whose handlers are not built yet.
#include "88.Managers/CommandMgr/Commands/CommandList.h"

#include "87.CmdHandlers/CmdHandlerEffects.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerEtc.h"
#include "87.CmdHandlers/CmdHandlerKeys.h"
#include "87.CmdHandlers/CmdHandlerMap.h"
#include "87.CmdHandlers/CmdHandlerMedia.h"
#include "87.CmdHandlers/CmdHandlerParticle.h"
#include "87.CmdHandlers/CmdHandlerPhysics.h"
#include "87.CmdHandlers/CmdHandlerScript.h"
#include "87.CmdHandlers/CmdHandlerSystem.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "87.CmdHandlers/CmdHandlerUI.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

namespace {
// An empty suffix cell becomes an empty list, not a list holding one empty text, so
// createCommand's suffix loop has nothing to enter for it.
std::vector<tstring> SuffixesOf(const wchar_t* suffix) {
  if (suffix[0] == L'\0') return {};
  return {tstring(suffix)};
}
}  // namespace

// Each table row expands to one createCommand call on the member of the same row. Row order
// matters: where two rows claim the same word, the word maps keep the earlier row, and
// command_startswith_list grows in this order.
CommandList::CommandList() {
#define CORVANE_COMMAND(member, word, handler, min_tokens, max_tokens, suffix, match) \
  createCommand(member, word, &(handler), SuffixesOf(suffix), min_tokens, max_tokens, CommandMatchType::match);
#include "88.Managers/CommandMgr/Commands/CommandTable.inc"
#undef CORVANE_COMMAND
}

// Expands the same table as the constructor, so positions match its rows. A member that
// createCommand left empty is still included, as a null pointer.
std::vector<std::shared_ptr<NCommand>> CommandList::GetAll() const {
  std::vector<std::shared_ptr<NCommand>> all;
  all.reserve(kCommandCount);
#define CORVANE_COMMAND(member, word, handler, min_tokens, max_tokens, suffix, match) all.push_back(member);
#include "88.Managers/CommandMgr/Commands/CommandTable.inc"
#undef CORVANE_COMMAND
  return all;
}

void CommandList::createCommand(std::shared_ptr<NCommand>& member, const tstring& name, CommandFunction execfunc,
                                std::vector<tstring> suffixes, int32_t min_tokens, int32_t max_tokens,
                                CommandMatchType match_type) {
  if (!CCommandMgr::Exists()) {
    TECORE_REPORT_FAILED("CCommandMgr::Exists()");
    return;
  }
  auto command =
      std::make_shared<NCommand>(name, std::move(execfunc), std::move(suffixes), min_tokens, max_tokens, match_type);
  CCommandMgr::Data& data = CCommandMgr::GetInstance().GetDataToModify();
  // A repeated name replaces the earlier entry here, while the try_emplace calls below keep the
  // first one.
  data.command_map.insert_or_assign(name, command);
  if (match_type == CommandMatchType::starts_with) {
    // The list grows only when the map took the name, so a repeated name adds no second entry.
    // Suffixes of a starts_with command are not entered.
    if (data.command_startswith_map.try_emplace(name, command).second) data.command_startswith_list.push_back(command);
  } else {
    data.command_equal_map.try_emplace(name, command);
    // Suffixes are read back from the command because the parameter was moved from. Word "foo"
    // with suffix "s" is entered as "foo" and "foos", both sharing one NCommand.
    for (const tstring& suffix : command->GetTokenSuffixes())
      data.command_equal_map.try_emplace(name + suffix, command);
  }
  member = std::move(command);
}

}  // namespace qor
