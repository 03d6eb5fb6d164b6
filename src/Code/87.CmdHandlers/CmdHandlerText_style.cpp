// CmdHandlerText: the text style commands. Each changes the style of the named text boxes (or of the dialogue
// box) in their state at the current line, so stepping back and loading restore the earlier look; with a name,
// several also restyle or lay out again the text already shown.
#include <fmt/xchar.h>

#include <cmath>
#include <memory>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

using Targets = std::vector<std::shared_ptr<NTextbox>>;

using CommandHelper::FlooredArg;
using CommandHelper::IntArg;
using CommandHelper::IsNumberAt;
using CommandHelper::NumberArg;
// An index past the end gives false, so commands can test an optional or missing argument without
// checking the token count first.
bool IsBoolAt(const std::vector<tstring>& tokens, size_t index) {
  return index < tokens.size() && NHelper::checkTokenIsBool(tokens[index]);
}

// Where a command's value arguments start: after the box name when token 1 is one.
size_t ArgIndex(bool name_given) { return name_given ? 2 : 1; }

// For arguments that may be any text, where presence is the only thing to check before the token
// is read.
bool HasArg(const std::vector<tstring>& tokens, size_t index) { return index < tokens.size(); }

// The targets with their state at the current line taken for modification.
Targets ModifiableTargets(const std::vector<tstring>& tokens, bool name_given) {
  Targets targets = GetTargetTextboxes(tokens, name_given);
  // Each target's state is taken before a command writes its first value, and the commands ask
  // ChangeState again for the state they write to. With no matching box the list is empty, the
  // loops do nothing and the command still succeeds.
  for (const std::shared_ptr<NTextbox>& box : targets) box->ChangeState(NStateGetMethod::PUSH);
  return targets;
}

// Compares addresses, so it asks about this very box and not about one of the same name. Without a
// backlog, or while the backlog has no formatting box, the answer is false.
bool IsBacklogFormattingTextbox(const NTextbox& box) {
  const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
  return backlog && backlog->GetFormattingTextbox().get() == &box;
}

// The commands whose boolean argument sets one field of the state.
CommandResult SetStateBool(const ParseInfo& info, bool sTextbox::*field) {
  // The token count decides whether a name is present, and token 0 is the command itself.
  // `textRepeat true` has two tokens and its value at 1; `textRepeat box true` has three and its
  // value at 2. Many commands below use the same test.
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  if (!IsBoolAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  const bool value = NHelper::isTrueToken(info.tokens[at]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given))
    box->ChangeState(NStateGetMethod::PUSH).*field = value;
  return CommandResult::success;
}

// Each character of the argument (quotes removed) joins one of the state's character sets.
CommandResult AddChars(const ParseInfo& info, std::set<wchar_t> sTextbox::*field) {
  // The characters are added to those already in the set, so repeated calls accumulate and
  // duplicates have no effect. Nothing here removes a character, and text already shown is not
  // laid out again.
  const bool name_given = info.tokens.size() == 3;
  if (!HasArg(info.tokens, ArgIndex(name_given))) return CommandResult::failure_invalid_tokens;
  const tstring chars = NHelper::RemoveQuotes(info.tokens[ArgIndex(name_given)]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given))
    (box->ChangeState(NStateGetMethod::PUSH).*field).insert(chars.begin(), chars.end());
  return CommandResult::success;
}

}  // namespace

bool RefreshTextboxText(NTextbox& box) {
  // The markup is copied out before SetText runs, because SetText replaces the text it was built
  // from. Using the markup and not the bare characters is what keeps the ruby.
  const tstring markup = box.GetState().GetMarkupString();
  const bool laid_out = box.SetText(markup, false);
  // A free text takes its size from its content, so the size must follow each new layout. This
  // also runs when the layout failed; the caller learns of that from the return value.
  if (box.GetNType() == NType::text) box.FitSizeToText();
  return laid_out;
}

CommandResult SetStyleFlag(const ParseInfo& info, int32_t bit) {
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  if (!IsBoolAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  const bool on = NHelper::isTrueToken(info.tokens[at]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    CFaceBuffer& style = box->ChangeState(NStateGetMethod::PUSH).faceStyle;
    // Worked out for each box, since the targets may have different styles. With style 6 and bit
    // 2, switching off gives 6 & ~2 = 4, and switching on again gives 4 | 2 = 6. The other bits
    // are left alone.
    const int32_t bits = on ? (style.getStyle() | bit) : (style.getStyle() & ~bit);
    style.setTextStyle(bits);
    // Without a name only the state's style changes, so the glyphs already on screen keep their
    // look and the new style is there for text that follows.
    if (name_given)
      box->ForEachFaceBuffer([bits](CFaceBuffer& glyph) {
        glyph.setTextStyle(bits);
        return true;
      });
  }
  return CommandResult::success;
}

// The only argument is an optional name, so here two tokens, not three, mean that a box is named.
// Clearing pushes an empty text into the state of the current line, which lets stepping back bring
// the old text back.
CommandResult Execute_textClear(const ParseInfo& info) {
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, info.tokens.size() == 2))
    box->PushText(L"", true, false);
  return CommandResult::success;
}

CommandResult Execute_textPop(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  if (!IsNumberAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  // Zero or a negative count is accepted and removes nothing, because the loop below then makes no
  // pass.
  const int count = IntArg(info.tokens[at]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    // Nothing is left to remove once the text and its lines are gone, however large the count.
    for (int i = 0; i < count && (!state.text.empty() || !state.lines.empty()); ++i) state.PopLetter();
  }
  return CommandResult::success;
}

CommandResult Execute_textFont(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  if (!HasArg(info.tokens, ArgIndex(name_given))) return CommandResult::failure_invalid_tokens;
  const tstring font = StringArg(info.tokens[ArgIndex(name_given)]);
  // Comes before ModifiableTargets on purpose: when the fetch returns a result, the command ends
  // with it and no box has had its state changed.
  if (const auto fetch = CmdHandlers::FetchFontFirst(info, font)) return *fetch;
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    // A font that fails to load ends the command at this box. Boxes earlier in the list keep the
    // font they have just been given.
    if (!state.loadFontFromFile(font)) return CommandResult::failure_error_handled;
    if (!name_given) continue;
    // Taken from the state after loading, so the shown glyphs share the very font object that the
    // state now uses.
    const std::shared_ptr<Font> loaded = state.faceStyle.getFont();
    if (!loaded) {
      ReportFailedCheck("font", __FILE__, __LINE__, "Execute_textFont");
      return CommandResult::failure_error_handled;
    }
    box->ForEachFaceBuffer([&loaded](CFaceBuffer& glyph) {
      glyph.setFont(loaded);
      return true;
    });
    // A column takes the new font's vertical forms: it is laid out again.
    if (state.textVertical) RefreshTextboxText(*box);
  }
  return CommandResult::success;
}

CommandResult Execute_textSize(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  if (!IsNumberAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  const int size = IntArg(info.tokens[at]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    box->ChangeState(NStateGetMethod::PUSH).faceStyle.setCharSize(size);
    // A new character size moves every following glyph and can change the line breaks, so
    // restyling the glyphs in place would not be enough. Without a name the shown text stays as it
    // is.
    if (name_given) RefreshTextboxText(*box);
  }
  return CommandResult::success;
}

CommandResult Execute_textLineSize(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  if (!IsNumberAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  const int line_size = IntArg(info.tokens[at]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    box->ChangeState(NStateGetMethod::PUSH).textLineSize = line_size;
    // Line positions depend on the line size, so the shown text of a named box is laid out again,
    // as for textSize.
    if (name_given) RefreshTextboxText(*box);
  }
  return CommandResult::success;
}

CommandResult Execute_textColour(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!HasArg(tokens, 1)) return CommandResult::failure_invalid_tokens;
  // The colour has a varying number of tokens, so the count cannot tell whether a name is present.
  // The first argument is a name unless it is a number or begins with "#". `textColour 255 0 0`
  // starts its colour at token 1, `textColour box #ff0000` at token 2. A box whose name looks like
  // a number or a "#" colour cannot be named here.
  const bool name_given = !NHelper::checkStringIsNumber(tokens[1]) && !NHelper::strContainsStrAtStart(tokens[1], L"#");
  const size_t at = ArgIndex(name_given);
  if (tokens.size() < at + 1) return CommandResult::failure_invalid_tokens;
  const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, static_cast<int>(at));
  if (colour.parseFailed) return CommandResult::failure_invalid_tokens;
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(tokens, name_given)) {
    box->ChangeState(NStateGetMethod::PUSH).faceStyle.setFillColor(colour.parsedColour);
    // Colour does not move glyphs, so they are recoloured in place and no new layout is needed.
    if (name_given)
      box->ForEachFaceBuffer([&colour](CFaceBuffer& glyph) {
        glyph.setFillColor(colour.parsedColour);
        return true;
      });
  }
  return CommandResult::success;
}

CommandResult Execute_textSpeed(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  if (!HasArg(info.tokens, ArgIndex(name_given))) return CommandResult::failure_invalid_tokens;
  const tstring& arg = info.tokens[ArgIndex(name_given)];
  // The argument leads to one of three results. `followSystem` leaves the speed empty with the
  // flag false, `followSystemAuto` leaves it empty with the flag true, and a number sets the speed
  // with the flag false.
  std::optional<int> speed;
  bool follow_auto = false;
  if (CommandHelper::IsCmdOption(arg, L"followSystemAuto")) {
    follow_auto = true;
  } else if (!CommandHelper::IsCmdOption(arg, L"followSystem")) {
    // The sign is tested before the value becomes an integer, so -0.5 is refused and not cut to 0.
    // Zero itself is allowed.
    if (arg.empty() || !NHelper::checkStringIsNumber(arg) || NumberArg(arg) < 0.0)
      return CommandResult::failure_invalid_tokens;
    speed = IntArg(arg);
  }
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    // Both fields are written each time, so a number clears an earlier `followSystemAuto`, and
    // either option clears an earlier number.
    state.textSpeed = speed;
    state.followSystemAuto = follow_auto;
  }
  return CommandResult::success;
}

// These four commands differ only in the bit they pass. SetStyleFlag keeps the other bits, so the
// styles can be combined and switched off one by one.
CommandResult Execute_textBold(const ParseInfo& info) { return SetStyleFlag(info, FaceStyle::Bold); }
CommandResult Execute_textItalic(const ParseInfo& info) { return SetStyleFlag(info, FaceStyle::Italic); }
CommandResult Execute_textUnderline(const ParseInfo& info) { return SetStyleFlag(info, FaceStyle::Underlined); }
CommandResult Execute_textStrike(const ParseInfo& info) { return SetStyleFlag(info, FaceStyle::StrikeThrough); }

CommandResult Execute_textShadow(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!HasArg(tokens, 1)) return CommandResult::failure_invalid_tokens;
  // Optional arguments make the token count useless for finding a name, so a first argument that
  // is not a number is taken as one.
  const bool name_given = !NHelper::checkStringIsNumber(tokens[1]);
  const size_t a = ArgIndex(name_given);
  if (!IsNumberAt(tokens, a)) return CommandResult::failure_invalid_tokens;
  const int shadow = IntArg(tokens[a]);
  const int thickness = IsNumberAt(tokens, a + 1) ? IntArg(tokens[a + 1]) : 0;
  const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, static_cast<int>(a + 2));
  // A missing or unreadable colour matters only while the shadow is switched on; `textShadow 0` is
  // a complete call.
  if (shadow != 0 && colour.parseFailed) return CommandResult::failure_invalid_tokens;
  // The numeric colour counts as four tokens (r, g, b, alpha), a "#" colour as one.
  const size_t offset_at = colour.fromHex ? a + 3 : a + 6;
  // In `textShadow 1 2 0 0 0 255 3 4`, a is 1, the colour fills tokens 3 to 6, and the offset (3,
  // 4) is read from 1 + 6 = 7 onwards. In `textShadow 1 2 #000000 3 4` the colour is token 3 alone
  // and the offset starts at 4. Each missing part of the offset is 0.
  const CoreMath::Vector2<int> offset{IsNumberAt(tokens, offset_at) ? IntArg(tokens[offset_at]) : 0,
                                      IsNumberAt(tokens, offset_at + 1) ? IntArg(tokens[offset_at + 1]) : 0};
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(tokens, name_given)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    state.SetTextShadow(shadow, thickness, offset, colour.parsedColour);
    if (!name_given) continue;
    // Copied after SetTextShadow, so the glyphs receive the values the state ended up with and not
    // the raw arguments. Only outline thickness, shadow offset and outline colour are passed on;
    // each glyph keeps its own font, fill colour and style bits.
    const CFaceBuffer style = state.faceStyle;
    box->ForEachFaceBuffer([&style](CFaceBuffer& glyph) {
      glyph.setOutlineThickness(style.getOutlineThickness());
      glyph.setShadowOffset(style.getShadowOffset());
      glyph.setOutlineColor(style.getOutlineColor());
      return true;
    });
  }
  return CommandResult::success;
}

CommandResult Execute_textWordWrap(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  if (!IsBoolAt(info.tokens, at)) return CommandResult::failure_invalid_tokens;
  const bool wrap = NHelper::isTrueToken(info.tokens[at]);
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    box->ChangeState(NStateGetMethod::PUSH).wordWrap = wrap;
    // Wrapping decides where lines break, so the shown text of a named box has to be laid out
    // again. That step is why this command does not go through SetStateBool.
    if (name_given) RefreshTextboxText(*box);
  }
  return CommandResult::success;
}

CommandResult Execute_textAutoIndent(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // A quoted list followed by a number is a call without a name.
  const bool name_given = tokens.size() == 4 || (tokens.size() == 3 && NHelper::checkStringsAreQuotes(tokens, {2}));
  // `textAutoIndent "(" 2` has three tokens, but token 2 is not quoted, so the list is at 1 and
  // the number at 2. In `textAutoIndent box "("` token 2 is quoted, so token 1 is the name. Four
  // tokens mean name, list and number.
  const size_t at = ArgIndex(name_given);
  if (!HasArg(tokens, at)) return CommandResult::failure_invalid_tokens;
  const tstring chars = NHelper::RemoveQuotes(tokens[at]);
  const int offset = IsNumberAt(tokens, at + 1) ? IntArg(tokens[at + 1]) : 0;
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(tokens, name_given)) {
    // The backlog's formatting box is passed over with a logged error; the remaining boxes are
    // still handled and the command succeeds.
    if (IsBacklogFormattingTextbox(*box)) {
      LogOrConsole(kLogError, L"cannot apply textAutoIndent to backlog textbox");
      continue;
    }
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    // The characters join those set earlier, while the extra offset is replaced. A call without a
    // number therefore puts the offset back to 0.
    state.auto_indent_chars.insert(chars.begin(), chars.end());
    state.auto_indent_offset_extra = offset;
  }
  return CommandResult::success;
}

CommandResult Execute_textIndent(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  const size_t at = ArgIndex(name_given);
  // A missing or non-numeric value is not an error here: it counts as 0, which removes the indent.
  const int value = IsNumberAt(info.tokens, at) ? IntArg(info.tokens[at]) : 0;
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    if (IsBacklogFormattingTextbox(*box)) {
      LogOrConsole(kLogError, L"cannot apply textAutoIndent to backlog textbox");
      continue;
    }
    // Nothing is laid out again, even for a named box, so the new indent shows only once the text
    // gets its next layout.
    box->ChangeState(NStateGetMethod::PUSH).auto_indent_offset = value;
  }
  return CommandResult::success;
}

CommandResult Execute_textDisallowStart(const ParseInfo& info) {
  return AddChars(info, &sTextbox::disallow_start_chars);
}

CommandResult Execute_textDisallowEnd(const ParseInfo& info) { return AddChars(info, &sTextbox::disallow_end_chars); }

CommandResult Execute_textExtraSpacing(const ParseInfo& info) {
  // With two values, a name makes four tokens. Three tokens, which mean a name in the single-value
  // commands, are here a call without one: `textExtraSpacing 2 4` reads 2 and 4 from tokens 1 and
  // 2.
  const bool name_given = info.tokens.size() == 4;
  const size_t at = ArgIndex(name_given);
  if (!IsNumberAt(info.tokens, at) || !IsNumberAt(info.tokens, at + 1)) return CommandResult::failure_invalid_tokens;
  const CoreMath::Vector2<int> spacing{IntArg(info.tokens[at]), IntArg(info.tokens[at + 1])};
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    box->ChangeState(NStateGetMethod::PUSH).extra_spacing = spacing;
    if (name_given) RefreshTextboxText(*box);
  }
  return CommandResult::success;
}

CommandResult Execute_textDir(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  if (!HasArg(info.tokens, ArgIndex(name_given))) return CommandResult::failure_invalid_tokens;
  // Any argument other than `vertical` selects horizontal text; it is not rejected.
  const bool vertical = CommandHelper::IsCmdOption(info.tokens[ArgIndex(name_given)], L"vertical");
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    // The font is needed even when switching back to horizontal, so a box without one ends the
    // command with an error.
    const std::shared_ptr<Font>& font = state.faceStyle.getFont();
    if (!font) {
      ReportFailedCheck("cur_font", __FILE__, __LINE__, "Execute_textDir");
      return CommandResult::failure_error_handled;
    }
    // Checked before textVertical is written, so a box never gets a direction its font cannot
    // draw. The command stops at the first such box, and boxes earlier in the list have already
    // been switched.
    if (vertical && !font->getFontSupportsVertical()) {
      LogOrConsole(kLogError, fmt::format(L"current font:'{}' doesn't support vertical layouts",
                                          NHelper::s2ws(font->getFilepathFromQorRoot())));
      return CommandResult::failure_no_error;
    }
    state.textVertical = vertical;
    if (name_given) RefreshTextboxText(*box);
  }
  return CommandResult::success;
}

CommandResult Execute_textAlignment(const ParseInfo& info) {
  const bool name_given = info.tokens.size() == 3;
  if (!HasArg(info.tokens, ArgIndex(name_given))) return CommandResult::failure_invalid_tokens;
  const tstring& arg = info.tokens[ArgIndex(name_given)];
  // The value handed to the box is 0 for left, 1 for middle and 2 for right. An unknown word is
  // refused before a box's state is taken.
  int alignment = 0;
  if (CommandHelper::IsCmdOption(arg, L"middle")) {
    alignment = 1;
  } else if (CommandHelper::IsCmdOption(arg, L"right")) {
    alignment = 2;
  } else if (!CommandHelper::IsCmdOption(arg, L"left")) {
    return CommandResult::failure_invalid_tokens;
  }
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, name_given))
    box->SetTextAlignment(alignment);
  return CommandResult::success;
}

CommandResult Execute_textWaitIcon(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  int position_type = 0;
  size_t file_at = 1;
  // A leading number is the position type and moves the file and offsets up by one. `textWaitIcon
  // 1 icon.png 10 20` has the file at 2 and needs five tokens; without the 1 the type is 0, the
  // file is at 1 and four tokens are enough.
  if (IsNumberAt(tokens, 1)) {
    position_type = IntArg(tokens[1]);
    file_at = 2;
  }
  if (tokens.size() < file_at + 3 || !IsNumberAt(tokens, file_at + 1) || !IsNumberAt(tokens, file_at + 2))
    return CommandResult::failure_invalid_tokens;
  const tstring file = StringArg(tokens[file_at]);
  // As with the font, the fetch comes before any state is taken, so a result returned here leaves
  // the box as it was.
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, file)) return *fetch;
  const CoreMath::Vector2<float> offset{FlooredArg(tokens[file_at + 1]), FlooredArg(tokens[file_at + 2])};
  // This command has no name argument. Passing false selects the current dialogue box, so token 1
  // is not mistaken for a box name.
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(tokens, false)) {
    if (!box->ChangeState(NStateGetMethod::PUSH).SetWaitIcon(0, position_type, file, offset))
      return CommandResult::failure_no_error;
  }
  return CommandResult::success;
}

CommandResult Execute_textFlowEffect(const ParseInfo& info) {
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  const int strength = IntArg(info.tokens[1]);
  // Refused before the dialogue box is touched, so textFlowStrength is not set below 0 from here;
  // 0 is accepted.
  if (strength < 0) {
    LogOrConsole(kLogError,
                 fmt::format(L"[Execute_textFlowEffect] strength needs to be at least 0. provided: {}", strength));
    return CommandResult::failure_error_handled;
  }
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, false))
    box->ChangeState(NStateGetMethod::PUSH).textFlowStrength = strength;
  return CommandResult::success;
}

CommandResult Execute_textRedisplay(const ParseInfo& info) {
  for (const std::shared_ptr<NTextbox>& box : ModifiableTargets(info.tokens, info.tokens.size() == 2)) {
    // A free text gives up its own speed before the display restarts. The empty value is the one
    // `textSpeed followSystem` stores. Other boxes keep the speed they were given.
    if (box->GetNType() == NType::text) box->ChangeState(NStateGetMethod::PUSH).textSpeed.reset();
    box->RestartTextDisplay();
  }
  return CommandResult::success;
}

// Setting the field is all that is needed; the shown text is neither restyled nor laid out again.
CommandResult Execute_textRepeat(const ParseInfo& info) { return SetStateBool(info, &sTextbox::textRepeat); }

}  // namespace NCommands
