// LinePlace: the script and line (or the object) of the line being run, for messages.
#include "88.Managers/ParserMgr/LinePlace.h"

#include <fmt/xchar.h>

#include <initializer_list>

#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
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

namespace {

tstring WithoutLeadingSlash(const tstring& path) { return path.starts_with(L"/") ? path.substr(1) : path; }

// What the game has for the path, as the stream manager's loads look for it.
CStreamLoadMgr::FileFound FindFile(const tstring& path_from_top) {
  if (!CStreamLoadMgr::Exists()) return CStreamLoadMgr::FileFound::none;
  return CStreamLoadMgr::GetInstance().find_file(path_from_top);
}

// Where the game's files of that path are looked for: its Data folder, or the archive its folder is packed in.
tstring WhereFilesAre(const tstring& file) {
  if (CStreamLoadMgr::Exists() && CStreamLoadMgr::GetInstance().reads_archives()) {
    const tstring archive = CStreamLoadMgr::GetArchiveFilename(file, false);
    if (!archive.empty()) return fmt::format(L"the game's archive {} (and its patch archive)", archive);
  }
  return L"the game's Data folder";
}

bool InFolder(const tstring& file, std::initializer_list<const wchar_t*> folders) {
  for (const wchar_t* folder : folders)
    if (file.starts_with(folder)) return true;
  return false;
}

}  // namespace

tstring MissingFileNote(const tstring& path_from_top) {
  const tstring file = WithoutLeadingSlash(path_from_top);
  const tstring place = PlaceNoteOfCurLine();
  const wchar_t* in_that_line = place.empty() ? L"" : L" in that line";
  switch (FindFile(path_from_top)) {
    case CStreamLoadMgr::FileFound::none:
      return fmt::format(L"{}: {} has no file {}: add it there, or correct the name{}", place, WhereFilesAre(file),
                         file, in_that_line);
    case CStreamLoadMgr::FileFound::empty:
      return fmt::format(L"{}: the game's file {} is empty: save it again, or correct the name{}", place, file,
                         in_that_line);
    case CStreamLoadMgr::FileFound::with_bytes:
      break;
  }
  return fmt::format(
      L"{}: the game has the file {}, but could not use it (the lines before say why): mend the file, "
      L"or correct the name{}",
      place, file, in_that_line);
}

tstring UnreadableFileNote(const tstring& path_from_top) {
  const tstring file = WithoutLeadingSlash(path_from_top);
  if (FindFile(path_from_top) != CStreamLoadMgr::FileFound::with_bytes) return MissingFileNote(path_from_top);
  const tstring place = PlaceNoteOfCurLine();
  const wchar_t* in_that_line = place.empty() ? L"" : L" in that line";
  if (InFolder(file, {L"Images/"}))
    return fmt::format(L"{}: {} is no picture the engine reads: save it again as PNG or JPEG, or correct the name{}",
                       place, file, in_that_line);
  if (InFolder(file, {L"BGM/", L"SFX/", L"Voices/"}))
    return fmt::format(
        L"{}: {} is no sound the engine reads: save it again as Ogg Vorbis, WAV, MP3 or FLAC, or "
        L"correct the name{}",
        place, file, in_that_line);
  if (InFolder(file, {L"Fonts/"}))
    return fmt::format(L"{}: {} is no font the engine reads: use a TrueType or OpenType font, or correct the name{}",
                       place, file, in_that_line);
  return fmt::format(
      L"{}: the game has the file {}, but the engine cannot read it: mend the file, or correct the "
      L"name{}",
      place, file, in_that_line);
}

}  // namespace ParseHandler
