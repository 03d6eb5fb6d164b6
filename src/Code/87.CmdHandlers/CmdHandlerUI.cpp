// The interface commands: buttons and their resources, touch areas, least alpha, touch commands, highlight,
// groups, touch modes, forced touch states and track bars.
#include "87.CmdHandlers/CmdHandlerUI.h"

#include <fmt/xchar.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "80.Obj/UI/Button/NButton.h"
#include "80.Obj/UI/Trackbar/NTrackbar.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace CmdHandlers {

// The tests read the original but the copies come from the filled result, so values pass down a
// chain: untouched to touched to clicked to highlighted, while disabled goes straight back to
// untouched. With untouched "a" and clicked "c" alone, touched and disabled become "a" and
// highlighted becomes "c".
qor::UIBasicRes FillUIBasicResDefaults(const qor::UIBasicRes& res) {
  qor::UIBasicRes filled = res;
  // Without an untouched image there is no source to start from, so the set is returned as it
  // came, even if other images are named.
  if (res.image_untouched.empty()) return filled;
  if (res.image_touched.empty()) filled.image_touched = filled.image_untouched;
  if (res.image_clicked.empty()) filled.image_clicked = filled.image_touched;
  if (res.image_highlighted.empty()) filled.image_highlighted = filled.image_clicked;
  if (res.image_disabled.empty()) filled.image_disabled = filled.image_untouched;
  return filled;
}

}  // namespace CmdHandlers

namespace NCommands {

using namespace qor;

namespace {

using CommandHelper::StringArg;

using CommandHelper::FloatArg;
using CommandHelper::IntArg;

// The length test keeps a lone quote character from serving as both the opening and the closing
// one.
bool IsQuoted(const tstring& token) { return token.size() >= 2 && token.front() == L'"' && token.back() == L'"'; }

// The defaults are the set last pushed by touchableRes. They may have gaps, which callers close
// with FillUIBasicResDefaults.
UIBasicRes DefaultResources() {
  return CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().resources.getCurVal() : UIBasicRes{};
}

// The object of that name among the types: found, free (null) or refused (empty optional).
std::optional<std::shared_ptr<NObj>> Lookup(const tstring& name_token, const NTypeSet& range) {
  const ObjSearchResult result = CObjHelper::searchObjWithName(name_token, range, true);
  if (!result.is_valid_search) return std::nullopt;
  return result.foundEntity;
}

// The clickable of the object's state at the current line; null when the state holds none.
CClickable* PushedClickable(NObj& obj) {
  return obj.ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CClickable>();
}

// The member pointer picks which command slot of the clickable is written, so the touch commands
// differ only in that argument and in the name used for the log.
CommandResult SetTouchCommand(const ParseInfo& info, const wchar_t* command_name, tstring CClickable::Data::*command) {
  const std::vector<tstring>& tokens = info.tokens;
  const std::optional<std::shared_ptr<NObj>> found = Lookup(tokens[1], {NType::button, NType::trackbar});
  if (!found || !*found) return CommandResult::failure_no_error;
  NObj& obj = **found;
  CClickable* clickable = PushedClickable(obj);
  if (clickable == nullptr) {
    LogOrConsole(kLogError, fmt::format(L"{} cannot be applied to this object: {}", command_name, obj.GetName()));
    return CommandResult::failure_error_handled;
  }
  // Everything after the object's name is joined back into one line and stored as text; it is not
  // run here.
  clickable->SetCommand(command, NHelper::joinTokens(tokens, 2));
  return CommandResult::success;
}

CommandResult SetTouchArea(const ParseInfo& info, bool screen) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkTokensAreNumbers(tokens, {2, 3, 4, 5})) return CommandResult::failure_invalid_tokens;
  const TouchRect rect{FloatArg(tokens[2]), FloatArg(tokens[3]), FloatArg(tokens[4]), FloatArg(tokens[5])};
  // The name token is a pattern, so one line can set the area of several buttons. No match is not
  // an error.
  for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegexAndNTypes(tokens[1], {NType::button})) {
    auto* button = dynamic_cast<NButton*>(obj.get());
    if (button == nullptr) continue;
    sButton& state = button->ChangeState(NStateGetMethod::PUSH);
    if (screen) {
      state.touch_area_screen = rect;
      // The screen area carries a flag that says it was given; the plain touch area is stored
      // without one.
      state.touch_area_screen_set = true;
    } else {
      state.touch_area = rect;
    }
  }
  return CommandResult::success;
}

// touchMode and touchStateForce: the last word is the value, the words before it name the targets.
template <class Apply>
CommandResult ApplyToClickables(const ParseInfo& info, Apply apply) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkStringIsNumber(tokens.back())) return CommandResult::failure_invalid_tokens;
  const int32_t value = IntArg(tokens.back());
  TweenHelper::Tokens target_tokens(tokens);
  for (const std::shared_ptr<NObj>& obj : TweenHelper::getTargetObjs(target_tokens).objs) {
    // The component is looked for on the current state first. This spares other objects a pushed
    // state and guarantees that PushedClickable on the next line returns no null.
    if (!obj || obj->GetAbstractState().FindComponent<CClickable>() == nullptr) continue;
    apply(PushedClickable(*obj)->GetData(), value);
  }
  return CommandResult::success;
}

}  // namespace

// The line is the command word, a name, up to three images, then three numbers and optional words.
// The new button is built completely before the old one of that name is destroyed, so a line that
// fails to parse leaves the old one in the scene.
CommandResult ExecuteButton(const std::vector<tstring>& tokens) {
  const int x_index = NHelper::findFirstNumberIndex(tokens);
  // The first number marks where the position starts. It cannot come before index 2, since the
  // command word and the name stand there.
  if (x_index < 2) return CommandResult::failure_invalid_tokens;
  const size_t x = static_cast<size_t>(x_index);
  if (x + 2 >= tokens.size() || !NHelper::checkTokensAreNumbers(tokens, {x_index, x_index + 1, x_index + 2}))
    return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const std::optional<std::shared_ptr<NObj>> found = Lookup(tokens[1], {NType::button});
  if (!found) return CommandResult::failure_error_handled;
  UIBasicRes res = DefaultResources();
  // The index of the first number also tells how many images were given: x - 2, so 2 to 5 are the
  // valid values and 6 would mean a fourth image.
  if (x >= 6) {
    LogOrConsole(kLogError, fmt::format(L"(ExecuteButton) xPosIdx:{} invalid", x));
    return CommandResult::failure_error_handled;
  }
  // Images from the line replace the defaults one by one. In "button b up over 100 200 1" x is 4,
  // so untouched is "up", touched is "over", and clicked keeps its default or, if that is empty,
  // becomes "over" in the fill below.
  if (x >= 3) res.image_untouched = StringArg(tokens[2]);
  if (x >= 4) res.image_touched = StringArg(tokens[3]);
  if (x >= 5) res.image_clicked = StringArg(tokens[4]);
  res = CmdHandlers::FillUIBasicResDefaults(res);

  const std::shared_ptr<NButton> button = NButton::Create(name, res);
  if (!button) return CommandResult::failure_error_handled;
  sButton& state = button->ChangeState(NStateGetMethod::PUSH);
  // The optional words have a fixed order: ignoreTrans, the camera relationship, then the trigger.
  // Each one found moves i on, so the next reader starts at the right token.
  size_t i = x + 3;
  if (CommandHelper::IsCmdOptionAt(tokens, i, L"ignoreTrans")) {
    button->SetIgnoreTrans(true);
    ++i;
  }
  if (const std::optional<CameraRelationship> relationship = CRenderable::ParseCameraRelationship(tokens, i)) {
    state.GetComponent<CRenderable>().SetCameraRelationship(*relationship);
    ++i;
  }
  if (!NButton::ParseTrigger(*button, tokens, i)) return CommandResult::failure_error_handled;
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({FloatArg(tokens[x]), FloatArg(tokens[x + 1])});
  transform.setQorR(FloatArg(tokens[x + 2]));
  // A command word ending in zero creates the button fully transparent, so that a later command
  // can fade it in.
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(tokens[0]) ? 0.0f : 255.0f});
  button->BindClickableCallbacks();
  // The old holder of the name goes only now, after the last step that can reject the line, and
  // before the new button is registered under the same name.
  if (*found) (*found)->Destroy();
  // The manager logs why it refuses a registration.
  if (!CObjMgr::GetInstance().AddToEntities(button)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_button(const ParseInfo& info) { return ExecuteButton(info.tokens); }

CommandResult Execute_btnText(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkStringIsNumber(tokens[3])) return CommandResult::failure_invalid_tokens;
  const std::optional<std::shared_ptr<NObj>> found = Lookup(tokens[1], {NType::button});
  if (!found || !*found) return CommandResult::failure_no_error;
  auto* button = dynamic_cast<NButton*>(found->get());
  if (button == nullptr) return CommandResult::failure_no_error;
  // The offsets are optional and recognised by being numbers, which is why the caption must be
  // quoted. In "btnText b font 20 10 "Hi"" token 4 is the x offset, there is no y offset, and the
  // caption is at index 5.
  const bool has_x = tokens.size() > 4 && NHelper::checkStringIsNumber(tokens[4]);
  const bool has_y = tokens.size() > 5 && NHelper::checkStringIsNumber(tokens[5]);
  const int32_t x_offset = has_x ? IntArg(tokens[4]) : 0;
  const int32_t y_offset = has_y ? IntArg(tokens[5]) : 0;
  const size_t text_index = 4 + (has_x ? 1 : 0) + (has_y ? 1 : 0);
  const tstring font = StringArg(tokens[2]);
  // The font is requested before the caption object exists, so when the command stops here the
  // button is unchanged.
  if (const auto fetch = CmdHandlers::FetchFontFirst(info, font)) return *fetch;

  // The caption is the button's child, not an object of the scene list.
  auto caption = std::make_shared<NTextbox>(NType::text, button->GetName() + L"_text");
  sTextbox& text_state = caption->ChangeState(NStateGetMethod::PUSH);
  const int32_t size = IntArg(tokens[3]);
  text_state.loadFontFromFile(font);
  text_state.faceStyle.setCharSize(size);
  // The line height is read back from the face after the size was set, so the order of these two
  // lines matters.
  text_state.textLineSize = text_state.faceStyle.getCharacterSize();
  text_state.faceStyle.setTextStyle(0);
  text_state.SetTextShadow(1, 2, {0, 0}, {0, 0, 0, 255});
  text_state.textVertical = false;
  text_state.textSpeed = 0;
  sButton& button_state = button->ChangeState(NStateGetMethod::PUSH);
  CoreMath::Colour fill = button_state.GetComponent<CColour>().GetColour();
  // The caption takes the button's colour but not its alpha. Otherwise the text of a button
  // created transparent would stay invisible by its own colour after the button is faded in.
  fill.a = 255;
  text_state.faceStyle.setFillColor(fill);

  if (text_index >= tokens.size()) return CommandResult::failure_invalid_tokens;
  if (!IsQuoted(tokens[text_index])) {
    LogOrConsole(kLogError,
                 fmt::format(L"btnText: the caption stands in double quotes: btnText {} \"{}\"",
                             NHelper::joinTokens(
                                 {tokens.begin() + 1, tokens.begin() + static_cast<std::ptrdiff_t>(text_index)}, 0),
                             NHelper::joinTokens(tokens, text_index)));
    return CommandResult::failure_invalid_tokens;
  }
  const tstring text = StringArg(tokens[text_index]);
  // The caption is given the button's camera relationship so that both react to the camera in the
  // same way.
  text_state.GetComponent<CRenderable>().SetCameraRelationship(
      button_state.GetComponent<CRenderable>().GetCameraRelationship());
  caption->SetText(text);

  // The caption is centred on the picture the button shows at this moment; a later picture of
  // another size does not move it.
  const CoreMath::Vector2<int> image =
      button_state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  // The size can be fitted only once text, font and size are set, and the bounds read below are
  // valid only after this call.
  caption->FitSizeToText();
  const sTextbox& laid_out = caption->GetState();
  const CoreMath::Vector3 fitted = laid_out.GetComponent<CTransform>().GetBounds();
  const float tw = fitted.x;
  const float th = fitted.y;
  CTransform& transform = caption->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>();
  // The position is relative to the button, as the caption becomes its child. Rounding down comes
  // before the offset, so the text lands on whole pixels. With an image 200 wide, a text 81 wide
  // and an offset of 10, x is floor(100 - 40.5) + 10 = 69.
  transform.SetPositionXY({std::floor(static_cast<float>(image.x) * 0.5f - tw * 0.5f) + static_cast<float>(x_offset),
                           std::floor(static_cast<float>(image.y) * 0.5f - th * 0.5f) + static_cast<float>(y_offset)});
  transform.setQorR(1);
  if (!button_state.GetComponent<CNode>().AddChild(caption)) {
    TECORE_REPORT_FAILED("state.GetComponent<CNode>().AddChild(btnTextbox)");
    return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

CommandResult Execute_touchableRes(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // Words missing from the line leave their entries empty, so a short line also clears the
  // defaults it does not mention instead of keeping the earlier ones.
  tstring names[7];
  for (size_t i = 0; i < 7; ++i)
    if (i + 1 < tokens.size()) names[i] = StringArg(tokens[i + 1]);
  const UIBasicRes res{names[0], names[1], names[2], names[3], names[4], names[5], names[6]};
  // Only the five images are fetched as textures; the last two entries of the set are stored
  // without being loaded here.
  const tstring* const images[] = {&res.image_untouched, &res.image_touched, &res.image_clicked, &res.image_highlighted,
                                   &res.image_disabled};
  if (const auto fetch = CmdHandlers::FetchTexturesFirst(info, images)) return *fetch;
  // The new defaults take effect after the fetch has let the command through. Gaps are stored as
  // they are and filled when a button or trackbar is created, so existing ones are unaffected.
  if (CoreHelper::SysVars_Exists()) CoreHelper::SysVars().resources.PushNewVal(res);
  LogOrConsole(kLogInfo, tstring(L"[Execute_touchableRes] updated"));
  return CommandResult::success;
}

CommandResult Execute_touchArea(const ParseInfo& info) { return SetTouchArea(info, false); }
CommandResult Execute_touchAreaScreen(const ParseInfo& info) { return SetTouchArea(info, true); }

CommandResult Execute_touchAlpha(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  TweenHelper::Tokens target_tokens(tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(target_tokens);
  // The value is the token right after the last target, so its place depends on how many target
  // words the line has.
  const size_t alpha_index = static_cast<size_t>(targets.last_token_index) + 1;
  if (alpha_index >= target_tokens.size() || !NHelper::checkStringIsNumber(target_tokens[alpha_index]))
    return CommandResult::failure_invalid_tokens;
  const float alpha = static_cast<float>(IntArg(target_tokens[alpha_index]));
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (!obj) continue;
    if (CClickable* clickable = PushedClickable(*obj)) clickable->GetData().touch_min_alpha = alpha;
  }
  return CommandResult::success;
}

CommandResult Execute_highlight_if(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // The condition has to be one quoted token; loose words would be split over several tokens and
  // only the first would be read.
  if (!IsQuoted(tokens[2])) return CommandResult::failure_invalid_tokens;
  const std::optional<std::shared_ptr<NObj>> found = Lookup(tokens[1], {NType::button});
  if (!found || !*found) return CommandResult::failure_no_error;
  auto* button = dynamic_cast<NButton*>(found->get());
  if (button == nullptr) return CommandResult::failure_no_error;
  // The condition is kept as text without its quotes and is not evaluated by this assignment.
  button->ChangeState(NStateGetMethod::PUSH).highlight_condition = NHelper::RemoveQuotes(tokens[2]);
  // The highlight shows in this frame already.
  button->DoUpdate();
  return CommandResult::success;
}

CommandResult Execute_onTouchStart(const ParseInfo& info) {
  return SetTouchCommand(info, L"onTouchStart", &CClickable::Data::on_touch_start_qor_command);
}

CommandResult Execute_onTouchExit(const ParseInfo& info) {
  return SetTouchCommand(info, L"onTouchExit", &CClickable::Data::on_touch_exit_qor_command);
}

CommandResult Execute_setButtonGroup(const ParseInfo& info) {
  // The prefix becomes the head of a name pattern, so pattern characters in it have their special
  // meaning. "menu" collects "menu1" and "menu_exit".
  const tstring prefix = NHelper::RemoveQuotes(info.tokens[1]);
  if (prefix.empty()) return CommandResult::failure_invalid_tokens;
  if (!CoreHelper::SysVars_Exists()) return CommandResult::failure_error_handled;
  // Destroyed buttons cannot join.
  if (CObjMgr::Exists()) CObjMgr::GetInstance().RemoveDead();
  SysVars& sysvars = CoreHelper::SysVars();
  sysvars.SyncSystemVars();
  SysVars::ButtonWaitGroup group{prefix, false, {}};
  // Names are collected, not pointers, so the group does not keep its buttons alive. A prefix that
  // matches no button still makes a group, an empty one.
  for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegexAndNTypes(prefix + L".*", {NType::button}))
    group.names.insert(obj->GetName());
  // A prefix can be registered once. A second attempt is refused and the existing group keeps the
  // names it had.
  if (sysvars.btn_wait_group_prefixes.getCurVal().contains(prefix)) {
    LogOrConsole(kLogError, fmt::format(L"already exists button group with prefix: {}", prefix));
    return CommandResult::failure_error_handled;
  }
  sysvars.btn_wait_group_prefixes.getCurValToModify().emplace(prefix, std::move(group));
  return CommandResult::success;
}

CommandResult Execute_defaultTouchMode(const ParseInfo& info) {
  // New clickables take the engine's input type; the mode word is only checked.
  return NHelper::checkStringIsNumber(info.tokens[1]) ? CommandResult::success : CommandResult::failure_invalid_tokens;
}

CommandResult Execute_touchMode(const ParseInfo& info) {
  return ApplyToClickables(info, [](CClickable::Data& data, int32_t v) { data.touch_mode = static_cast<int8_t>(v); });
}

CommandResult Execute_touchStateForce(const ParseInfo& info) {
  return ApplyToClickables(
      info, [](CClickable::Data& data, int32_t v) { data.state_forced = static_cast<CClickable::State>(v); });
}

CommandResult Execute_trackbar(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = StringArg(tokens[1]);
  const std::optional<std::shared_ptr<NObj>> found = Lookup(tokens[1], {NType::trackbar});
  if (!found) return CommandResult::failure_error_handled;
  // The defaults are completed before the line's images are laid over them. With a default set of
  // only "d" and one image "a" in the line, untouched becomes "a" while touched and clicked remain
  // "d"; in ExecuteButton the same input would give "a" for all.
  UIBasicRes res = CmdHandlers::FillUIBasicResDefaults(DefaultResources());
  // Up to three image words before the first number: untouched, touched, clicked.
  size_t i = 2;
  tstring* const images[] = {&res.image_untouched, &res.image_touched, &res.image_clicked};
  // The limit of 4 allows three images. A fourth word is not skipped but left at index 5, where
  // the number check below rejects it.
  for (; i <= 4 && i < tokens.size() && !NHelper::checkStringIsNumber(tokens[i]); ++i)
    *images[i - 2] = StringArg(tokens[i]);
  // The second fill serves the case without a default set: images the line left out are then
  // derived from those it names.
  res = CmdHandlers::FillUIBasicResDefaults(res);
  const int n = static_cast<int>(i);
  // Eight tokens must follow the images. Those at n + 3 and n + 5 are words, so they are left out
  // of the number check. With one image i is 3 and the line needs at least 11 tokens.
  if (i + 7 >= tokens.size() || !NHelper::checkTokensAreNumbers(tokens, {n, n + 1, n + 2, n + 4, n + 6, n + 7}))
    return CommandResult::failure_invalid_tokens;
  // What follows the eight fixed tokens is read in order: ignoreTrans, the camera relationship,
  // and then the command. An option placed after the command's first word is taken as part of the
  // command.
  size_t f = i + 8;
  bool ignore_trans = false;
  if (CommandHelper::IsCmdOptionAt(tokens, f, L"ignoreTrans")) {
    ignore_trans = true;
    ++f;
  }
  CameraRelationship relationship = CameraRelationship::none;
  if (const std::optional<CameraRelationship> keyword = CRenderable::ParseCameraRelationship(tokens, f)) {
    relationship = *keyword;
    ++f;
  }
  const std::shared_ptr<NTrackbar> trackbar =
      NTrackbar::Create(name, IntArg(tokens[i]), IntArg(tokens[i + 1]), IntArg(tokens[i + 2]),
                        CommandHelper::IsCmdOption(tokens[i + 3], L"horizontal"), IntArg(tokens[i + 4]), tokens[i + 5],
                        IntArg(tokens[i + 6]), IntArg(tokens[i + 7]), res, relationship);
  if (!trackbar) return CommandResult::failure_error_handled;
  trackbar->SetIgnoreTransparentPixels(ignore_trans);
  sTrackbar& state = trackbar->ChangeState(NStateGetMethod::PUSH);
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(tokens[0]) ? 0.0f : 255.0f});
  // The rest of the line becomes the command for the release of a click, and a line without one
  // stores an empty command.
  state.GetComponent<CClickable>().SetCommand(&CClickable::Data::on_clicked_up_qor_command,
                                              f < tokens.size() ? NHelper::joinTokens(tokens, f) : tstring{});
  // As with buttons, the old trackbar is destroyed only after the new one is complete, and before
  // the new one is registered under its name.
  if (*found) (*found)->Destroy();
  if (!CObjMgr::GetInstance().AddToEntities(trackbar)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

}  // namespace NCommands
