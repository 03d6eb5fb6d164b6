// The parser stack's save form: one `Parsers` element with a `Parser` child per running script, main parser
// first; loading rebuilds the stack in that order with the saved unique ids.
#include <fmt/xchar.h>

#include <algorithm>
#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"

namespace qor {

namespace {

// Script ids and line numbers count up from the saved ones during play; a saved number beyond this (or below
// its least value) would overflow them, so the slot holding it is refused.
constexpr int64_t kLargestSavedNumber = int64_t{1} << 30;

// False, with a log line, when one of the parser's saved ids or line numbers lies outside its range. A missing
// or unreadable number is left to the parser's own loader.
bool SavedNumbersInRange(pugi::xml_node parser_node) {
  const auto in_range = [](pugi::xml_attribute attribute, int64_t least) {
    if (!attribute) return true;
    const int64_t value = attribute.as_llong(0);
    if (value >= least && value <= kLargestSavedNumber) return true;
    LogOrConsole(kLogError, fmt::format("saved game holds a script parser whose {} ({}) is out of range",
                                        attribute.name(), attribute.value()));
    return false;
  };
  // A parser that has not read a line yet stands before its first one.
  if (!in_range(parser_node.attribute("readlineno"), -1)) return false;
  if (!in_range(parser_node.attribute("unique_id"), 0)) return false;
  if (!in_range(parser_node.attribute("source_script_id"), -1)) return false;
  for (pugi::xml_node child : parser_node.child("waiting_for_branch_script_ids").children())
    if (!in_range(child.attribute("val"), 0)) return false;
  return true;
}

}  // namespace

// The message box's own script is left out: it is started again when the box is next shown. A parser that
// could not be written fully makes the save report the failure (the other parsers are still written).
bool CParserMgr::SaveToData(pugi::xml_node parent) {
  pugi::xml_node parsers_node = parent.append_child("Parsers");
  const tstring msgbox_script =
      CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().sysMsgboxScript.getCurVal() : tstring();
  bool all_saved = true;
  for (const std::shared_ptr<Parser>& parser : _parserDeque) {
    if (parser->getCurScriptFilepath() == msgbox_script) continue;
    if (!parser->SaveToData(parsers_node)) all_saved = false;
  }
  return all_saved;
}

// Without a `Parsers` element the stack stays as it was.
bool CParserMgr::InitFromData(pugi::xml_node parent) {
  if (!parent.child("Parsers")) {
    TECORE_REPORT_FAILED("parsersNode");
    return false;
  }
  return InitFromParsers(ParsersFromData(parent));
}

std::vector<std::shared_ptr<Parser>> CParserMgr::ParsersFromData(pugi::xml_node parent) {
  const pugi::xml_node parsers_node = parent.child("Parsers");
  if (!parsers_node) {
    TECORE_REPORT_FAILED("parsersNode");
    return {};
  }
  std::vector<std::shared_ptr<Parser>> parsers;
  for (pugi::xml_node parser_node : parsers_node.children()) {
    if (parser_node.type() != pugi::node_element) continue;
    if (parsers.size() >= max_parsers) {
      LogOrConsole(kLogError, fmt::format(L"saved game holds more than {} script parsers", max_parsers));
      return {};
    }
    if (!SavedNumbersInRange(parser_node)) return {};
    std::shared_ptr<Parser> parser = Parser::CreateFromData(parser_node);
    if (!parser) return {};
    parsers.push_back(std::move(parser));
  }
  return parsers;
}

// A stack that ends empty is a failed load: without a main parser the game cannot read on.
bool CParserMgr::InitFromParsers(std::vector<std::shared_ptr<Parser>> parsers) {
  _parserDeque.clear();
  _next_unique_id = 0;
  _lines_read = 0;
  _cur_parsing_parser_index = 0;
  for (std::shared_ptr<Parser>& parser : parsers)
    if (!PushParser(std::move(parser))) return false;
  int32_t largest_id = -1;
  for (const std::shared_ptr<Parser>& parser : _parserDeque)
    largest_id = std::max(largest_id, parser->GetData().unique_id);
  _next_unique_id = largest_id + 1;
  if (_parserDeque.empty()) {
    LogOrConsole(kLogError, L"saved game holds no script parser");
    return false;
  }
  PublishMainParserLine();
  return true;
}

}  // namespace qor
