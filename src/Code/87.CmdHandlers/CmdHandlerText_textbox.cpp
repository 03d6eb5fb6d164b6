// CmdHandlerText: the commands that build text boxes: `textbox` creates or replaces one, `textboxSkin` hangs an
// image behind the dialogue box as its child.
#include <fmt/xchar.h>

#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

using CommandHelper::FloatArg;
using CommandHelper::LeadingIntArg;

// The optional text after the box's arguments (after the camera keyword when there is one).
const tstring* InitialTextToken(const std::vector<tstring>& tokens, bool camera_keyword) {
  // The text sits right behind the last thing given: tokens 0 to 8 are the command and its
  // arguments, so it is looked for at 9, or at 10 when a camera keyword holds 9. A missing or
  // unquoted token gives null and the box starts without text. The pointer leads into the caller's
  // vector and lives only as long as that does.
  const size_t index = camera_keyword ? 10 : 9;
  if (index >= tokens.size() || !NHelper::checkStringsAreQuotes({tokens[index]})) return nullptr;
  return &tokens[index];
}

}  // namespace

// The new box is built completely while an older one of the same name stays untouched, and only
// then do they change places. Keep new checks above the call to Destroy, so that a refused command
// costs the script nothing it had on screen.
CommandResult Execute_textbox(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // The size test comes first because the code below reads tokens up to index 8 directly. Index 7
  // is missing from the number list because it holds the font.
  if (tokens.size() < 9 || !NHelper::checkTokensAreNumbers(tokens, {2, 3, 4, 5, 6, 8}))
    return CommandResult::failure_invalid_tokens;
  // Both types are searched, so a system backlog box that holds the name is replaced by an
  // ordinary textbox. Finding no object is not a failure: foundEntity is tested separately further
  // down.
  const ObjSearchResult found =
      CObjHelper::searchObjWithName(tokens[1], {NType::textbox, NType::sysBacklogTextbox}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  const int width = LeadingIntArg(tokens[5]);
  const int height = LeadingIntArg(tokens[6]);
  if (width < 1 || height < 1) {
    LogOrConsole(kLogError,
                 fmt::format(L"textbox width and height need to be > 0. width: {}, height: {}", width, height));
    return CommandResult::failure_invalid_tokens;
  }
  const int char_size = LeadingIntArg(tokens[8]);
  if (char_size < 1) {
    LogOrConsole(kLogError, fmt::format(L"textbox character size needs to be > 0. size: {}", char_size));
    return CommandResult::failure_invalid_tokens;
  }
  const tstring font = StringArg(tokens[7]);
  // A result here ends the command with it before a box is made; with none, the build goes on at
  // once.
  if (const auto fetch = CmdHandlers::FetchFontFirst(info, font)) return *fetch;

  const auto box = std::make_shared<NTextbox>(NType::textbox, tokens[1], width, height);
  // This reference points into the state owned by the box, so the settings below take effect on
  // the box before it is handed to the object manager.
  sTextbox& state = box->ChangeStateInPlace();
  // One parse has two uses: the value sets the camera relationship, with none as the fallback, and
  // its mere presence moves the place of the initial text from token 9 to 10.
  const std::optional<CameraRelationship> camera = CRenderable::ParseCameraRelationship(tokens, 9);
  state.GetComponent<CRenderable>().SetCameraRelationship(camera.value_or(CameraRelationship::none));
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({FloatArg(tokens[2]), FloatArg(tokens[3])});
  transform.setQorR(FloatArg(tokens[4]));
  transform.SetBoundsCentred({static_cast<float>(width), static_cast<float>(height)});
  // A command word ending in 0 builds the same box with alpha 0 instead of 255, so it exists but
  // is fully transparent.
  const bool made_clear = NHelper::endsWithZero(tokens[0]);
  state.GetComponent<CColour>().SetColour({255, 255, 255, made_clear ? 0.0f : 255.0f});

  // A font that does not load leaves an older box of that name in place.
  if (!state.loadFontFromFile(font)) return CommandResult::failure_no_error;
  state.faceStyle.setCharSize(char_size);
  state.SetTextShadow(1, 2, {0, 0}, CoreMath::Colour{0, 0, 0, 255});

  if (const tstring* initial = InitialTextToken(tokens, camera.has_value())) {
    // The tokens are const and PrepareLineText changes its argument in place, so it works on a
    // copy.
    tstring text = *initial;
    PrepareLineText(text);
    if (!box->SetText(text, false)) return CommandResult::failure_error_handled;
  }

  // By now the arguments, the font and the text have all been accepted, so the older box can be
  // given up. It goes before the new one is added under the same name.
  if (found.foundEntity) found.foundEntity->Destroy();
  if (!CObjMgr::GetInstance().AddToEntities(box)) return CommandResult::failure_error_handled;
  // A box shown at once may have its letters drawn in this very tick (by a save's picture), before any step between
  // frames prepares what they need; one made clear waits for those steps.
  if (!made_clear && CRenderMgr::Exists()) CRenderMgr::GetInstance().PrepareFirstTextPrograms();
  return CommandResult::success;
}

// Each target box gets its own sprite. The argument checks stand inside the loop, so with no
// target box the command succeeds without looking at them.
CommandResult Execute_textboxSkin(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  for (const std::shared_ptr<NTextbox>& box : GetTargetTextboxes(tokens, false)) {
    sTextbox& state = box->ChangeState(NStateGetMethod::PUSH);
    // "none" alone, or a file without a position, adds nothing.
    if (tokens.size() < 4) continue;
    if (!NHelper::checkTokensAreNumbers(tokens, {2, 3})) return CommandResult::failure_invalid_tokens;
    CoreMath::Vector3 scale{100.0f, 100.0f, 100.0f};
    // One scale token sets x and y together and a second one then overrides y: 50 and 80 give x
    // 50, y 80, while 50 alone gives 50 for both. z stays at 100.
    if (tokens.size() > 4 && NHelper::checkStringIsScaleToken(tokens[4]))
      scale.x = scale.y = NHelper::getScaleFromScaleToken(tokens[4]);
    if (tokens.size() > 5 && NHelper::checkStringIsScaleToken(tokens[5]))
      scale.y = NHelper::getScaleFromScaleToken(tokens[5]);

    const std::shared_ptr<NSprite> skin =
        NSprite::Create(NType::cg, box->GetName() + L"_skin", NHelper::RemoveQuotes(tokens[1]));
    // Returning here leaves the boxes handled earlier in the loop with the skins they already
    // received.
    if (!skin) return CommandResult::failure_no_error;
    NState_Abstract& skin_state = skin->ChangeAbstractStateInPlace();
    CTransform& transform = skin_state.GetComponent<CTransform>();
    transform.SetPositionXY({FloatArg(tokens[2]), FloatArg(tokens[3])});
    // R is fixed here and not read from the script, unlike in the textbox command, where token 4
    // supplies it.
    transform.setQorR(-1.0f);
    transform.SetScale(scale);
    // The relationship is copied from the box at this moment, so box and skin start out with the
    // same one.
    skin_state.GetComponent<CRenderable>().SetCameraRelationship(
        state.GetComponent<CRenderable>().GetCameraRelationship());
    if (!state.GetComponent<CNode>().AddChild(skin)) {
      ReportFailedCheck("textbox_node.AddChild(textbox_skin)", __FILE__, __LINE__, "Execute_textboxSkin");
      return CommandResult::failure_error_handled;
    }
  }
  return CommandResult::success;
}

}  // namespace NCommands
