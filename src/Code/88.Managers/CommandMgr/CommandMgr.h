// CCommandMgr: the table of script commands and the language's words (renamed command words, option words,
// type words, display strings) read from the command file. Created by CoreMgr::InitManagers; read by
// CommandHelper, line execution and the command handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "88.Managers/CommandMgr/Commands/Command.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

enum class NType : uint8_t;
class CommandList;

class CCommandMgr : public CoreUtility::Singleton<CCommandMgr> {
 public:
  using CommandMap = std::unordered_map<tstring, std::shared_ptr<NCommand>>;

  struct Data {
    // Display-string key -> text in the current language.
    std::unordered_map<tstring, tstring> displayStringMap;
    // Option key -> the language's option word.
    std::unordered_map<tstring, tstring> cmdOptionMap;
    // Built-in type word -> the language's type word (empty when the file gives none).
    std::unordered_map<tstring, tstring> typeStringMap;
    // Built-in name -> command, every command.
    CommandMap command_map;
    // Every word of an `equal` command (names, suffixed names, renamed words) -> command.
    CommandMap command_equal_map;
    // Built-in name -> command, the `starts_with` commands only.
    CommandMap command_startswith_map;
    // The `starts_with` commands in table order: the order in which the dispatcher tries them.
    std::vector<std::shared_ptr<NCommand>> command_startswith_list;
    // Object type -> its keywords: the built-in word, then the language's word when it differs.
    std::unordered_map<NType, std::vector<tstring>> typeMap;
  };

  CCommandMgr();
  virtual ~CCommandMgr();
  CCommandMgr(const CCommandMgr&) = delete;
  CCommandMgr& operator=(const CCommandMgr&) = delete;

  // Builds the command table, then reads the settings `lang` and `CommandFile` and applies the command file.
  // False (after a failed check) when the settings or the command file cannot be read or the file names an
  // unknown type word; what was built before the failure stays.
  bool Init();

  // The command table; a failed check before Init has built it.
  CommandList& Commands();
  bool HasCommands() const { return _commands != nullptr; }

  const Data& GetData() const { return _data; }
  // For the command table and NCommand, which register their words while they are built.
  Data& GetDataToModify() {
    ++table_generation;
    return _data;
  }
  // Counts the changes that may give a word another command: every GetDataToModify, Init, a renamed command
  // word, a manager made or destroyed. What line execution works out from the table holds while it stays.
  static uint64_t TableGeneration() { return table_generation; }

  const tstring& GetLanguage() const { return _language; }

 private:
  // The sections DisplayStrings, Keywords/Types, Keywords/CmdOptions and Commands, in that order.
  void ApplyCommandFile(const pugi::xml_node& root);
  // The twelve keyword types with their built-in and language words.
  void BuildTypeMap();

  static inline uint64_t table_generation = 0;

  Data _data;
  std::unique_ptr<CommandList> _commands;
  tstring _language;
};

}  // namespace qor
