// NCommand: one script command: the words that start it, its token limits and its handler. Built by the
// command table (CommandList), looked up by CommandHelper::ExecuteCommand and run by Command::try_ExecuteCommand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/CommandMgr/ParseInfo.h"
#include "Common.h"

namespace qor {

// How a line's first token is compared with a command's words.
enum class CommandMatchType : int32_t {
  equal = 0,        // the token is one of the words
  starts_with = 1,  // the token begins with one of the words
};

using CommandFunction = std::function<CommandResult(const ParseInfo&)>;

class NCommand : public std::enable_shared_from_this<NCommand> {
 public:
  // A maximum of 0 stands for the minimum (exactly that many tokens); a minimum of -1 switches both limits off.
  NCommand(const tstring& name, CommandFunction execfunc, std::vector<tstring> suffixes, int32_t min_tokens,
           int32_t max_tokens, CommandMatchType match_type);
  NCommand(const NCommand&) = delete;
  NCommand& operator=(const NCommand&) = delete;

  // Gives the command a new word (an empty word is refused), rebuilds its words and registers them.
  void UpdateCommandToken(const tstring& word);
  // Whether the tokens are a call of this command: their count fits and token 0 is one of its words.
  bool checkCommandMatch(const std::vector<tstring>& tokens) const;

  // The word in use, named in every message about the command.
  const tstring& GetTokenCommand() const { return _tokenCommand; }
  // The built-in name.
  const tstring& GetTokenOrigin() const { return _tokenOrigin; }
  const std::vector<tstring>& GetTokenSuffixes() const { return _tokenSuffixes; }
  // Every word accepted as token 0.
  const std::vector<tstring>& GetTokens() const { return _tokens; }
  int32_t GetMinTokenCount() const { return _minTokenCount; }
  int32_t GetMaxTokenCount() const { return _maxTokenCount; }
  CommandMatchType GetMatchType() const { return _matchType; }
  const CommandFunction& GetExecFunc() const { return _execfunc; }

 private:
  int32_t _minTokenCount;
  int32_t _maxTokenCount;
  std::vector<tstring> _tokenSuffixes;
  tstring _tokenCommand;
  tstring _tokenOrigin;
  std::vector<tstring> _tokens;
  CommandMatchType _matchType;
  CommandFunction _execfunc;
};

}  // namespace qor

namespace Command {
// Runs the command's handler when the tokens match it, logs the failure results and adjusts the state of the
// parser the command runs for. Empty when the command did not take the tokens (the handler did not run).
std::optional<CommandResult> try_ExecuteCommand(const qor::NCommand& command, const ParseInfo& info);
// As try_ExecuteCommand, for tokens the command is known to take (it was found for them): they are not matched again.
std::optional<CommandResult> ExecuteMatchedCommand(const qor::NCommand& command, const ParseInfo& info);
}  // namespace Command
