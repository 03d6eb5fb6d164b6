// LinePlace: the script and line (or the object) of the line being run, for messages.
#include "88.Managers/ParserMgr/LinePlace.h"

#include <fmt/xchar.h>

#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"

namespace ParseHandler {

tstring PlaceOfCurLine(bool with_text) {
  // Between lines the current parse line is the last one run, which asked for nothing.
  if (!RunsALine()) return {};
  const tstring line = with_text ? NHelper::trim(GetCurParseLine()) : tstring();
  // An object's callback line runs for the script that gave it, whose own line is elsewhere.
  if (const tstring& source = GetCurParseSource(); !source.empty())
    return line.empty() ? source : fmt::format(L"{} runs: {}", source, line);
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return {};
  const qor::Parser& parser = qor::CParserMgr::GetInstance().CurParser();
  tstring path = parser.getCurScriptFilepath();
  if (path.empty() || parser.GetData().readlineno <= 0) return {};
  if (path.starts_with(L"/")) path.erase(0, 1);
  tstring place = fmt::format(L"{} line {}", path, parser.GetData().readlineno);
  if (!line.empty()) place += L": " + line;
  return place;
}

tstring PlaceNoteOfCurLine(bool with_text) {
  const tstring place = PlaceOfCurLine(with_text);
  return place.empty() ? tstring() : fmt::format(L" ({})", place);
}

tstring MissingFileNote(const tstring& path_from_top) {
  tstring file = path_from_top;
  if (file.starts_with(L"/")) file.erase(0, 1);
  const tstring place = PlaceNoteOfCurLine();
  return fmt::format(
      L"{}: the game's Data folder has no file {} (or it cannot be read): add it there, or correct the "
      L"name{}",
      place, file, place.empty() ? L"" : L" in that line");
}

}  // namespace ParseHandler
