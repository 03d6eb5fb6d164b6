// CmdHandlerText: the `text` command, a free-standing text on the screen: a text object sized to its laid-out
// text, horizontal or vertical, placed by its left edge, right edge or centre, optionally cut to a number of
// characters and copied into the backlog. A new text replaces an older one of that name once it is fully built.
#include <fmt/xchar.h>

#include <algorithm>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

enum class TextAnchor { origin, right, middle };

using CommandHelper::FloatArg;
using CommandHelper::IntArg;
using CommandHelper::IsNumberAt;

// The optional items between the size and the text, each looked for at the next index only.
struct TextOptions {
  bool vertical = false;
  TextAnchor anchor = TextAnchor::origin;
  int limit = -1;
  CameraRelationship camera = CameraRelationship::none;
  // Where the text token is.
  size_t text_index = 7;
};

TextOptions ReadOptions(const std::vector<tstring>& tokens) {
  TextOptions options;
  size_t i = 7;
  if (CommandHelper::IsCmdOptionAt(tokens, i, L"vertical")) {
    options.vertical = true;
    ++i;
  } else if (CommandHelper::IsCmdOptionAt(tokens, i, L"horizontal")) {
    ++i;
  }
  if (CommandHelper::IsCmdOptionAt(tokens, i, L"left")) {
    ++i;
  } else if (CommandHelper::IsCmdOptionAt(tokens, i, L"right")) {
    options.anchor = TextAnchor::right;
    ++i;
  } else if (CommandHelper::IsCmdOptionAt(tokens, i, L"middle")) {
    options.anchor = TextAnchor::middle;
    ++i;
  }
  if (IsNumberAt(tokens, i)) {
    options.limit = std::max(IntArg(tokens[i]), -1);
    ++i;
  }
  if (const std::optional<CameraRelationship> camera = CRenderable::ParseCameraRelationship(tokens, i)) {
    options.camera = *camera;
    ++i;
  }
  options.text_index = i;
  return options;
}

// The text to show: a quoted token prepared as a dialogue line is, cut to the limit; any other token shows nothing.
tstring ShownText(const tstring& token, int limit) {
  if (!NHelper::checkStringsAreQuotes({token})) return {};
  tstring text = token;
  PrepareLineText(text);
  if (limit >= 0 && text.size() > static_cast<size_t>(limit)) text.resize(static_cast<size_t>(limit));
  return text;
}

}  // namespace

CommandResult Execute_text(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!IsNumberAt(tokens, 2) || !IsNumberAt(tokens, 3) || !IsNumberAt(tokens, 4) || !IsNumberAt(tokens, 6))
    return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::text}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  const int char_size = IntArg(tokens[6]);
  if (char_size < 1) {
    LogOrConsole(kLogError, fmt::format(L"text character size needs to be > 0. size: {}", char_size));
    return CommandResult::failure_invalid_tokens;
  }

  const TextOptions options = ReadOptions(tokens);
  if (options.text_index >= tokens.size()) return CommandResult::failure_invalid_tokens;
  const tstring text = ShownText(tokens[options.text_index], options.limit);

  const tstring font = StringArg(tokens[5]);
  if (const auto fetch = CmdHandlers::FetchFontFirst(info, font)) return *fetch;

  const auto box = std::make_shared<NTextbox>(NType::text, name, -1, -1);
  sTextbox& state = box->ChangeStateInPlace();
  // A font that does not load leaves an older text of that name in place.
  if (!state.loadFontFromFile(font)) return CommandResult::failure_no_error;
  const std::shared_ptr<Font>& loaded = state.faceStyle.getFont();
  if (!loaded) {
    TECORE_REPORT_FAILED("cur_font");
    return CommandResult::failure_error_handled;
  }
  if (options.vertical && !loaded->getFontSupportsVertical()) {
    LogOrConsole(kLogError, fmt::format(L"current font:'{}' doesn't support vertical layouts",
                                        NHelper::s2ws(loaded->getFilepathFromQorRoot())));
    return CommandResult::failure_no_error;
  }

  state.faceStyle.setCharSize(char_size);
  state.textLineSize = state.faceStyle.getCharacterSize();
  state.textSpeed = 0;
  state.faceStyle.setTextStyle(0);
  state.SetTextShadow(1, 2, {0, 0}, CoreMath::Colour{0, 0, 0, 255});
  state.textVertical = options.vertical;
  state.GetComponent<CRenderable>().SetCameraRelationship(options.camera);
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(tokens[0]) ? 0.0f : 255.0f});

  if (!box->SetText(text, false)) return CommandResult::failure_error_handled;

  const size_t backlog_index = options.text_index + 1;
  if (CommandHelper::IsCmdOptionAt(tokens, backlog_index, L"inBacklog")) {
    if (const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog) {
      if (!backlog->pushNewLine(text, true)) return CommandResult::failure_error_handled;
    }
  }

  const FloatRect bounds = box->GetState().textBounds;
  CoreMath::Vector2<float> position{FloatArg(tokens[2]), FloatArg(tokens[3])};
  box->FitSizeToText();
  CTransform& transform = box->ChangeStateInPlace().GetComponent<CTransform>();
  transform.SetPositionXY(position);
  transform.setQorR(FloatArg(tokens[4]));
  if (options.anchor == TextAnchor::right) {
    if (options.vertical)
      position.y -= bounds.height;
    else
      position.x -= bounds.width;
  } else if (options.anchor == TextAnchor::middle) {
    position.x -= 0.5f * bounds.width;
    position.y -= 0.5f * bounds.height;
  }
  transform.SetPositionXY(position);

  if (found.foundEntity) found.foundEntity->Destroy();
  return CObjMgr::GetInstance().AddToEntities(box) ? CommandResult::success : CommandResult::failure_error_handled;
}

}  // namespace NCommands
