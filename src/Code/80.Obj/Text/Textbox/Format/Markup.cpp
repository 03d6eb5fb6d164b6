// The markup reader: escapes, tag open and close, the split of a tag into style entries and their application.
#include "80.Obj/Text/Textbox/Format/Markup.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "80.Obj/Text/Textbox/Textbox_state.h"
#include "88.Managers/CommandMgr/CommandMgr.h"
#include "88.Managers/CommandMgr/Commands/Command.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {
namespace {

// One "name args" piece of a tag. SplitEntries stores it only with at least two tokens, so the
// apply functions read tokens[1] without a size check, though that token may be empty.
struct StyleEntry {
  std::vector<tstring> tokens;
  // The arguments as typed, inner white space included. Ruby needs them because a reading may hold
  // spaces that the tokens lose.
  tstring raw_arguments;
};

// Returns the error code so that a caller can log and leave in one statement.
int BadFormat(const tstring& source) {
  LogOrConsole(kLogError, fmt::format(L"bad format text: '{}'", source));
  return kBadFormat;
}

// A number token's value; 0 for a token that is missing or not a number.
double NumberAt(const std::vector<tstring>& tokens, size_t index) {
  // std::stod throws on text it cannot read, so the number check has to come first.
  if (index >= tokens.size() || !NHelper::checkStringIsNumber(tokens[index])) return 0.0;
  return std::stod(tokens[index]);
}

// Splits "name args | name args" into entries keyed by name. A "|" separates only with white space before it
// and after it; the first entry of a name wins, a repeated name's entry is skipped on its own. The separator
// (the white space before "|" and the "|") is not part of the raw arguments of the entry it ends.
bool SplitEntries(const tstring& tag_text, std::map<tstring, StyleEntry>& entries) {
  // Starts with one empty token, so the first letter has a place to go and leading white space
  // adds nothing. After a "|" the list is empty instead, which is how a missing space there is
  // noticed.
  std::vector<tstring> tokens{tstring{}};
  tstring raw;
  auto store = [&entries, &tokens, &raw]() {
    // Tokens and raw text are cleared even when try_emplace refuses a repeated name; otherwise its
    // arguments would run into the next entry.
    entries.try_emplace(tokens.front(), StyleEntry{tokens, raw});
    tokens.clear();
    raw.clear();
  };
  for (size_t i = 0; i < tag_text.size(); ++i) {
    const wchar_t c = tag_text[i];
    // Runs before the character is sorted, so the space that ends the name stays out of the raw
    // text. For "ruby a b" the raw text is "a b".
    if (tokens.size() >= 2) raw.push_back(c);
    if (IsMarkupSpace(c)) {
      // A run of white space opens one new token, not several, because an empty last token is
      // reused.
      if (tokens.empty() || !tokens.back().empty()) tokens.emplace_back();
    } else if (c == L'|') {
      if (i == 0 || !IsMarkupSpace(tag_text[i - 1]) || tokens.size() < 2) return false;
      // Takes off the "|" that was added at the top of the loop, then the white space before it:
      // "20 |" becomes "20".
      raw.pop_back();
      while (!raw.empty() && IsMarkupSpace(raw.back())) raw.pop_back();
      store();
    } else {
      if (tokens.empty()) return false;
      tokens.back().push_back(c);
    }
  }
  // Refuses a name without arguments, and also a tag that ends in a separator, since nothing or
  // one empty token is left after it.
  if (tokens.size() < 2) return false;
  store();
  return true;
}

bool ApplyTextSize(const std::vector<tstring>& tokens, CFaceBuffer& style) {
  if (!NHelper::checkStringIsNumber(tokens[1])) return false;
  // The cast drops the fraction: 12.9 gives size 12, while 0.5 gives 0 and is refused below.
  const auto size = static_cast<int32_t>(std::stod(tokens[1]));
  if (size < 1) {
    LogOrConsole(kLogError, fmt::format(L"invalid char size: {}", size));
    return false;
  }
  style.setCharSize(size);
  return true;
}

bool ApplyTextColour(const std::vector<tstring>& tokens, CFaceBuffer& style) {
  const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, 1);
  if (colour.parseFailed) return false;
  style.setFillColor(colour.parsedColour);
  return true;
}

// On value, thickness, colour from token 3, then the x and y offsets after the colour (a colour of numbers takes
// four places, alpha given or not).
bool ApplyTextShadow(const std::vector<tstring>& tokens, CFaceBuffer& style) {
  if (!NHelper::checkStringIsNumber(tokens[1])) return false;
  const bool shadow_on = std::stod(tokens[1]) != 0.0;
  const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, 3);
  // Leaves before any setter runs, so a refused shadow changes nothing in the style. With a first
  // value of 0 the colour may be missing: "textShadow 0" sets thickness and both offsets to 0 and
  // keeps the outline colour.
  if (shadow_on && colour.parseFailed) return false;
  // A hex colour fills token 3 alone, so the offsets are tokens 4 and 5; a colour of numbers fills
  // tokens 3 to 6, so they are tokens 7 and 8.
  const size_t offset_at = colour.fromHex ? 4 : 7;
  style.setOutlineThickness(static_cast<float>(NumberAt(tokens, 2)));
  style.setShadowOffset(
      {static_cast<int>(NumberAt(tokens, offset_at)), static_cast<int>(NumberAt(tokens, offset_at + 1))});
  if (!colour.parseFailed) style.setOutlineColor(colour.parsedColour);
  return true;
}

bool ApplyTextFont(const std::vector<tstring>& tokens, CFaceBuffer& style) {
  tstring name = tokens[1];
  // The token goes through the variable parser before its quotes are removed; without that manager
  // it is taken as written.
  if (CVarParserMgr::Exists()) name = CVarParserMgr::GetInstance().GetStringFromToken(name);
  const tstring path = NHelper::GetFilepathFromValue(L"Fonts/", NHelper::RemoveQuotes(name));
  std::shared_ptr<Font> font;
  if (!path.empty() && CFontMgr::Exists()) font = CFontMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  if (!font) {
    LogOrConsole(kLogError, fmt::format(L"failed to load font:'{}'", path));
    return false;
  }
  style.setFont(std::move(font));
  return true;
}

// The style commands whose words name markup styles, in the order they are tried.
struct StyleCommand {
  // Also the key looked up in the command manager's table, so a word added here needs an entry
  // there.
  const wchar_t* name;
  bool (*apply)(const std::vector<tstring>&, CFaceBuffer&);
};
constexpr StyleCommand kStyleCommands[] = {
    {L"textSize", ApplyTextSize},
    {L"textColour", ApplyTextColour},
    {L"textShadow", ApplyTextShadow},
    {L"textFont", ApplyTextFont},
};

// The words of a reading shown above the letters and of where it starts.
constexpr const wchar_t* kRubyWord = L"ruby";
constexpr const wchar_t* kRubyAtWord = L"rubyAt";

// "ignored" means no style command matched and the tag stays valid; "failed" makes the whole tag
// bad format.
enum class EntryResult { applied, ignored, failed };

EntryResult ApplyStyleCommand(const StyleEntry& entry, CFaceBuffer& style) {
  const CCommandMgr::CommandMap* commands =
      CCommandMgr::Exists() ? &CCommandMgr::GetInstance().GetData().command_map : nullptr;
  // Each command's own matcher decides, from the name and arguments together. An entry that
  // matches none, such as ruby, passes through the whole list, so one command absent from the
  // table fails that entry too.
  for (const StyleCommand& command : kStyleCommands) {
    // The default iterator is only a filler: the test below stops at the null table before
    // comparing it.
    const auto iter = commands ? commands->find(command.name) : CCommandMgr::CommandMap::const_iterator{};
    if (!commands || iter == commands->end()) {
      TECORE_REPORT_FAILED("iter != cmdMap.end()");
      return EntryResult::failed;
    }
    if (iter->second->checkCommandMatch(entry.tokens))
      return command.apply(entry.tokens, style) ? EntryResult::applied : EntryResult::failed;
  }
  return EntryResult::ignored;
}

// ruby and rubyAt of one tag share one record: the first that applies appends it.
EntryResult ApplyRuby(const StyleEntry& entry, bool& record_added, std::vector<RubyInfo>& out_rubyinfo) {
  const bool is_ruby = entry.tokens.front() == kRubyWord;
  // A ruby word with nothing after its space is accepted but makes no record, so no annotation
  // appears.
  if (is_ruby && entry.raw_arguments.empty()) return EntryResult::applied;
  if (!is_ruby && !NHelper::checkStringIsNumber(entry.tokens[1])) return EntryResult::failed;
  if (!record_added) {
    out_rubyinfo.emplace_back();
    record_added = true;
  }
  if (out_rubyinfo.empty()) {
    TECORE_REPORT_FAILED("!out_rubyinfo.empty()");
    return EntryResult::failed;
  }
  if (is_ruby)
    out_rubyinfo.back().ruby = entry.raw_arguments;
  else
    out_rubyinfo.back().absolute_offset = static_cast<int>(std::stod(entry.tokens[1]));
  return EntryResult::applied;
}

// The font pointer serves only to tell fonts apart; a Face does not keep the font alive.
MarkupState::Face FaceOf(const CFaceBuffer& style) {
  return {style.getFont().get(), style.getCharacterSize(), style.getOutlineThickness(), style.getStyle()};
}

// Every face a text uses makes glyph images of its own (a thousand sizes, a thousand sets of glyphs): past
// MarkupState::kMaxFaces in one text, a tag's face falls back to the box's own.
void KeepWithinFaces(const tstring& source, const CFaceBuffer& face_style, MarkupState& markup) {
  // The box's own face takes the first place, so with kMaxFaces at 64 the tags can add 63 others.
  if (markup.faces.empty()) markup.faces.push_back(FaceOf(face_style));
  const MarkupState::Face face = FaceOf(*markup.tag_style);
  // A face already counted stays usable even when the list is full.
  if (std::find(markup.faces.begin(), markup.faces.end(), face) != markup.faces.end()) return;
  if (markup.faces.size() < MarkupState::kMaxFaces) {
    markup.faces.push_back(face);
    return;
  }
  // Only the four properties that make up a Face go back to the box's; the fill colour, outline
  // colour and shadow offset set by the tag remain.
  CFaceBuffer& style = *markup.tag_style;
  style.setFont(face_style.getFont());
  style.setCharSize(face_style.getCharacterSize());
  style.setOutlineThickness(face_style.getOutlineThickness());
  style.setTextStyle(face_style.getStyle());
  if (std::exchange(markup.faces_refusal_said, true)) return;
  constexpr size_t kShown = 80;
  LogOrConsole(kLogError,
               fmt::format(L"text uses more than {} fonts, sizes and outlines at once; the tags past them "
                           L"keep the text's own: '{}{}'",
                           MarkupState::kMaxFaces, source.substr(0, kShown), source.size() > kShown ? L"..." : L""));
}

}  // namespace

std::vector<tstring> MarkupTagWords() {
  std::vector<tstring> words;
  for (const StyleCommand& command : kStyleCommands) words.emplace_back(command.name);
  words.emplace_back(kRubyWord);
  words.emplace_back(kRubyAtWord);
  return words;
}

bool IsMarkupSpace(wchar_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x3000; }

// Call it for each character in order with the same MarkupState, since the escape flag, the tag
// flags and the collected tag text carry over from one character to the next.
int ReadMarkupChar(const sTextbox& state, const tstring& source, bool skip_markup, size_t i,
                   const CFaceBuffer& face_style, MarkupState& markup, std::vector<RubyInfo>& out_rubyinfo,
                   MarkupNotes* notes) {
  const wchar_t c = source[i];
  if (markup.escaped) {
    markup.escaped = false;
    return kLayOutGlyph;
  }
  // Comes before the skip_markup test in potential_style_parse, so a backslash is taken as an
  // escape even when tags are being skipped.
  if (c == L'\\') {
    markup.escaped = true;
    return kMarkup;
  }
  // Kept from before the call, which clears the flag at ">". Together with a tag style still
  // present it singles out the end of an opening tag; a closing one has reset the style.
  const bool was_open = markup.in_open_tag;
  const int result = potential_style_parse(state, source, skip_markup, i, source.size(), face_style, markup.in_open_tag,
                                           markup.in_close_tag, markup.tag_text, markup.tag_style, out_rubyinfo, notes);
  // A tag's entries were applied: its face counts among the text's faces.
  if (result == kMarkup && c == L'>' && was_open && !markup.in_open_tag && markup.tag_style)
    KeepWithinFaces(source, face_style, markup);
  return result;
}

int potential_style_parse(const sTextbox& state, const tstring& source, bool skip_markup, size_t i, size_t length,
                          const CFaceBuffer& face_style, bool& in_open_tag, bool& in_close_tag, tstring& tag_text,
                          std::optional<CFaceBuffer>& tag_style, std::vector<RubyInfo>& out_rubyinfo,
                          MarkupNotes* notes) {
  if (skip_markup) return kLayOutGlyph;
  // Even an escaped backslash before a character leaves the character alone.
  if (i >= 1 && source[i - 1] == L'\\') return kLayOutGlyph;
  const wchar_t c = source[i];
  const tstring& box_text = state.getString();

  if (c == L'<') {
    if (i + 1 < length && source[i + 1] != L'/') {
      // Tags do not nest: the style lasts until the closing tag, so another opening before that is
      // an error.
      if (in_open_tag || tag_style) return BadFormat(source);
      in_open_tag = true;
      in_close_tag = false;
      tag_style = face_style;
      return kMarkup;
    }
    if (in_close_tag) return BadFormat(source);
    in_open_tag = false;
    in_close_tag = true;
    return kMarkup;
  }

  // Must be tested before the plain ">" below, which would treat a closing tag as the end of an
  // opening one. A tag that itself ends in "/>" also lands here, and its collected text is dropped
  // without being applied.
  if (c == L'>' && i >= 2 && source[i - 1] == L'/') {
    if (!in_open_tag && !in_close_tag) return BadFormat(source);
    tag_style.reset();
    in_open_tag = false;
    in_close_tag = false;
    tag_text.clear();
    if (!out_rubyinfo.empty() && out_rubyinfo.back().end_idx == -1) {
      RubyInfo& ruby = out_rubyinfo.back();
      if (ruby.start_idx == -1) {
        TECORE_REPORT_FAILED("out_rubyinfo.back().start_idx != -1");
        return kBadFormat;
      }
      // Both indices are inclusive. If the box held 5 characters when the tag opened and holds 7
      // now, start is 5, end is 6 and the word is the 2 characters from 5. With nothing between
      // the tags the end is 4, the count 0 and the word empty.
      ruby.end_idx = static_cast<int>(box_text.size()) - 1;
      const int count = ruby.end_idx - ruby.start_idx + 1;
      ruby.word =
          count > 0 ? box_text.substr(static_cast<size_t>(ruby.start_idx), static_cast<size_t>(count)) : tstring{};
    }
    return kMarkup;
  }

  if (c == L'>') {
    if (!in_open_tag || !tag_style) return BadFormat(source);
    in_open_tag = false;
    if (!apply_style_string(tag_text, tag_style, out_rubyinfo, notes)) return BadFormat(source);
    // Only a record just added by this tag still has -1 here. The current text length is the index
    // the next glyph will get.
    if (!out_rubyinfo.empty() && out_rubyinfo.back().start_idx == -1)
      out_rubyinfo.back().start_idx = static_cast<int>(box_text.size());
    tag_text.clear();
    return kMarkup;
  }

  if (in_open_tag) {
    // Only a "/" directly before ">" is left out; any other is kept, so a font path may contain
    // slashes.
    const bool ends_tag = c == L'/' && i + 1 < length && source[i + 1] == L'>';
    if (!ends_tag) tag_text.push_back(c);
    return kMarkup;
  }
  // Characters after "</" are swallowed. A name there, as in "</b>", still fails at its ">",
  // because that is accepted as a close only right after "/".
  return in_close_tag ? kMarkup : kLayOutGlyph;
}

bool apply_style_string(const tstring& tag_text, std::optional<CFaceBuffer>& tag_style,
                        std::vector<RubyInfo>& out_rubyinfo, MarkupNotes* notes) {
  // An empty tag is valid: it changes nothing, yet its style is open and needs its closing tag.
  if (tag_text.empty()) return true;
  std::map<tstring, StyleEntry> entries;
  if (!SplitEntries(tag_text, entries)) return false;
  if (!tag_style) tag_style.emplace();

  bool ruby_record_added = false;
  bool all_applied = true;
  // The map gives the entries in name order, not tag order, so "ruby" comes before "rubyAt". A
  // failed entry does not stop the ones after it, but the tag is still reported as failed.
  for (const auto& [name, entry] : entries) {
    EntryResult result = ApplyStyleCommand(entry, *tag_style);
    // Ruby words are tried only after every style command has declined the entry.
    if (result == EntryResult::ignored && (name == kRubyWord || name == kRubyAtWord))
      result = ApplyRuby(entry, ruby_record_added, out_rubyinfo);
    if (result == EntryResult::failed) all_applied = false;
    if (result == EntryResult::ignored && notes && !notes->ignored_tag) notes->ignored_tag = tag_text;
  }
  return all_applied;
}

}  // namespace qor
