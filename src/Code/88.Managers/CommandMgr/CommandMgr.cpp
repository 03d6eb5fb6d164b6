// CCommandMgr: builds the command table and applies the language's command file (renamed command words,
// option words, type words and display strings). Created and started by CoreMgr::InitManagers.
#include "88.Managers/CommandMgr/CommandMgr.h"

#include <fmt/xchar.h>

#include <array>
#include <cstdlib>
#include <pugixml.hpp>
#include <utility>

#include "80.Obj/00/Obj.h"
#include "88.Managers/CommandMgr/Commands/CommandList.h"
#include "88.Managers/CommandMgr/TypeWords.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_nesting.h"
#include "89.Misc/Helper_xml.h"
#include "89.Misc/SettingNames.h"

namespace qor {

namespace {
// The object types that scripts may name by a keyword, with their built-in words, in this order.
struct TypeWord {
  const wchar_t* word;
  NType type;
};
constexpr std::array<TypeWord, 12> kTypeWords = {{
    {L"all", NType::all},
    {L"bg", NType::bg},
    {L"cg", NType::cg},
    {L"textbox", NType::textbox},
    {L"button", NType::button},
    {L"bgm", NType::sysBackgroundMusic},
    {L"sfx", NType::sound_effect},
    {L"voice", NType::sound_voice},
    {L"backlog", NType::sysBacklog},
    {L"camera", NType::sysCamera},
    {L"flow_cg", NType::flow_cg},
    {L"sky", NType::sysSkybox},
}};

const tstring kDefaultLanguage = L"jap";

tstring Attr(const pugi::xml_node& node, const char* name) {
  return NHelperXML::ToTString(node.attribute(name).value());
}

// `name` cut before its first blank.
tstring CommandWordOf(const tstring& name) { return name.substr(0, name.find(L' ')); }
}  // namespace

CCommandMgr::CCommandMgr() { ++table_generation; }

CCommandMgr::~CCommandMgr() {
  LogOrConsole(kLogInfo, L"[~CCommandMgr] DESTRUCTION COMPLETE");
  _commands.reset();
  _data = Data{};
  ++table_generation;
}

CommandList& CCommandMgr::Commands() {
  if (!_commands) {
    TECORE_REPORT_FAILED("_commands");
    // No caller may go on without the table, as with a singleton that does not exist.
    std::abort();
  }
  return *_commands;
}

bool CCommandMgr::Init() {
  // A second Init starts from empty maps, so that no word still leads to a command of the old table. What was
  // worked out from the table before, or while the command file is applied, is worked out again after.
  ++table_generation;
  struct ChangedWhenDone {
    ~ChangedWhenDone() { ++table_generation; }
  } const changed_when_done;
  _data = Data{};
  _commands = std::make_unique<CommandList>();

  pugi::xml_document settings_doc;
  if (!NHelperXML::LoadConfigFile(settings_doc)) {
    TECORE_REPORT_FAILED("NHelperXML::LoadConfigFile(ConfigFile)");
    return false;
  }
  pugi::xml_node settings = NHelperXML::getOrAddChild(
      NHelperXML::getOrAddChild(settings_doc, std::string_view("Ferrowin")), std::string_view("Settings"));
  pugi::xml_attribute lang = NHelperXML::getOrAddAttribute(settings, std::string_view(qor::SettingName::kLang)).first;
  _language = NHelperXML::ToTString(lang.value());
  if (_language.empty()) {
    _language = kDefaultLanguage;
    lang.set_value(NHelperXML::ToXmlText(_language).c_str());
    if (!NHelperXML::SaveConfigFile(settings_doc)) {
      TECORE_REPORT_FAILED("NHelperXML::SaveConfigFile(ConfigFile)");
      return false;
    }
  }

  const tstring command_filepath = NConstants::config_directory + Attr(settings, qor::SettingName::kCommandFile);
  std::shared_ptr<NStream> stream;
  if (CStreamLoadMgr::Exists()) {
    stream = CStreamLoadMgr::GetInstance().get_stream(command_filepath, StreamLifetime::temporary,
                                                      CStreamLoadMgr::GetPath::read_dir);
  }
  if (!stream) {
    TECORE_REPORT_FAILED("stream");
    return false;
  }

  pugi::xml_document command_doc;
  // A document that is not well formed gives what the reader could make of it.
  command_doc.load_buffer(stream->getData().data(), stream->getData().size());
  if (!NHelper::XmlNestsWithinLimit(command_doc)) {
    NHelper::LogNestedTooDeep(command_filepath);
    command_doc.reset();
  }
  ApplyCommandFile(command_doc.child("ScriptStrings"));

  BuildTypeMap();
  if (_data.typeStringMap.size() != _data.typeMap.size()) {
    TECORE_REPORT_FAILED("_data.typeStringMap.size() == _data.typeMap.size()");
    return false;
  }
  return true;
}

void CCommandMgr::ApplyCommandFile(const pugi::xml_node& root) {
  // Display strings: the first text offered for a name in the current language wins.
  for (const pugi::xml_node entry : root.child("DisplayStrings").children()) {
    if (!entry.attribute("name")) continue;
    const tstring name = Attr(entry, "name");
    for (const pugi::xml_node text : entry.children()) {
      if (!text.attribute("lang") || Attr(text, "lang") != _language || !text.attribute("value")) continue;
      _data.displayStringMap.try_emplace(name, Attr(text, "value"));
    }
  }

  const pugi::xml_node keywords = root.child("Keywords");
  // Type words: the last value given wins; no language is consulted.
  for (const pugi::xml_node entry : keywords.child("Types").children()) {
    if (!entry.attribute("name")) continue;
    const tstring name = Attr(entry, "name");
    for (const pugi::xml_node word : entry.children()) {
      if (word.attribute("value")) _data.typeStringMap.insert_or_assign(name, Attr(word, "value"));
    }
  }
  // Option words: the first value given is the word.
  for (const pugi::xml_node entry : keywords.child("CmdOptions").children()) {
    if (!entry.attribute("name")) continue;
    for (const pugi::xml_node word : entry.children()) {
      if (!word.attribute("value")) continue;
      _data.cmdOptionMap.insert_or_assign(Attr(entry, "name"), Attr(word, "value"));
      break;
    }
  }

  // Command words: every entry of the current language in turn; the last one's word is the command's.
  for (const pugi::xml_node entry : root.child("Commands").children()) {
    if (!entry.attribute("cmd")) continue;
    const tstring cmd = NHelper::trim(Attr(entry, "cmd"));
    const auto found = _data.command_map.find(cmd);
    if (found == _data.command_map.end()) {
      LogOrConsole(kLogInfo, fmt::format(L"skipping Command cmd=\"{}\"", cmd));
      continue;
    }
    const std::shared_ptr<NCommand> command = found->second;
    for (const pugi::xml_node word_entry : entry.children()) {
      if (!word_entry.attribute("lang") || Attr(word_entry, "lang") != _language) continue;
      const tstring word = CommandWordOf(Attr(word_entry, "name"));
      command->UpdateCommandToken(word);
      if (word.empty() || command->GetMatchType() != CommandMatchType::equal) continue;
      _data.command_equal_map.insert_or_assign(word, command);
    }
  }
}

std::vector<tstring> BuiltInTypeWords() {
  std::vector<tstring> words;
  words.reserve(kTypeWords.size());
  for (const TypeWord& entry : kTypeWords) words.emplace_back(entry.word);
  return words;
}

void CCommandMgr::BuildTypeMap() {
  std::unordered_map<NType, std::vector<tstring>> type_map;
  for (const TypeWord& entry : kTypeWords) {
    const tstring word = entry.word;
    const tstring& language_word = _data.typeStringMap.try_emplace(word).first->second;
    std::vector<tstring> keywords{word};
    if (language_word != word) keywords.push_back(language_word);
    type_map.insert_or_assign(entry.type, std::move(keywords));
  }
  _data.typeMap = std::move(type_map);
}

}  // namespace qor
