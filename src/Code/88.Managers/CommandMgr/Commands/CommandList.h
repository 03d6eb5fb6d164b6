// CommandList: the engine's script commands, one shared NCommand member per command, named after it. Owned
// by CCommandMgr (built in CCommandMgr::Init); other code reaches particular commands through its members.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "88.Managers/CommandMgr/Commands/Command.h"

namespace qor {

class CommandList {
 public:
  // Creates every command in table order and registers it with the command manager.
  CommandList();
  CommandList(const CommandList&) = delete;
  CommandList& operator=(const CommandList&) = delete;

  // Number of commands in the table.
  static constexpr size_t kCommandCount = 294;

  // Every member, in table order.
  std::vector<std::shared_ptr<NCommand>> GetAll() const;

#define CORVANE_COMMAND(member, word, handler, min_tokens, max_tokens, suffix, match) std::shared_ptr<NCommand> member;
#include "88.Managers/CommandMgr/Commands/CommandTable.inc"
#undef CORVANE_COMMAND

 private:
  // Makes one command into `member` and enters it into the command manager's maps; without a manager the
  // check fails and the member stays empty.
  static void createCommand(std::shared_ptr<NCommand>& member, const tstring& name, CommandFunction execfunc,
                            std::vector<tstring> suffixes, int32_t min_tokens, int32_t max_tokens,
                            CommandMatchType match_type);
};

}  // namespace qor
