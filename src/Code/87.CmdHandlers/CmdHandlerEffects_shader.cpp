// The shader-effect, mask and texture commands: shaderEffect, shaderEffectAdd, shaderEffectAuto, mask,
// applyMask, autoApplyMask and textureCreate.
#include <fmt/xchar.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Effects/Mask/NMask.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEffects.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/UserCustom/Shader_UserCustom.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Time/SteadyClock.h"

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

using CommandHelper::LeadingIntArg;

// Runs the script commands that put user shaders and masks on scene objects, set what is applied
// automatically, and declare custom textures. The commands with targets let getTargetObjs find the
// target tokens, count later positions from last_token_index, and write into a pushed state of
// each target. The automatic settings and the custom texture lists go into the shared SysVars and
// touch no object here. Creating a mask builds the new object completely before the old one of
// that name is destroyed and the new one is registered.
const NTypeSet& MaskRange() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for both callers.
  static const NTypeSet kMasks{NType::mask};
  return kMasks;
}

// A user shader's variables from the token `first` on, as values: each token read once (images are named by them).
std::vector<tstring> ShaderVarValues(std::span<const tstring> tokens, size_t first) {
  std::vector<tstring> values;
  // A `first` at or past the end gives an empty list, so callers may pass a fixed offset without
  // checking the length.
  for (size_t i = first; i < tokens.size(); ++i) values.push_back(CommandHelper::StringArg(tokens[i]));
  return values;
}

// The kinds drawn through shaders of their own: those whose picture goes through the sprite buffer's chain. The
// others (text, nine-patch and scrolling pictures, movies, tile maps, models, particle makers, empties, whose
// children keep their own) are drawn by programs of their own; the automatic shader's layers reach them all.
constexpr NType kShadedKinds[] = {NType::bg,         NType::cg,           NType::button,  NType::sound_cg,
                                  NType::tilemap_cg, NType::tilemap_char, NType::particle};

// The answer only decides whether a warning is logged; the caller still looks for a shader
// component on a kind outside the list.
bool DrawsShaders(NType type) {
  return std::find(std::begin(kShadedKinds), std::end(kShadedKinds), type) != std::end(kShadedKinds);
}

// One line for a target of shaderEffect or shaderEffectAdd whose drawing takes no shader of its own.
void ReportUnshaded(const tstring& command, NObj& obj) {
  LogOrConsole(kLogWarning, fmt::format(L"{}: '{}' takes no shader: only pictures, buttons and tiles are drawn through "
                                        L"shaders of their own (shaderEffectAuto reaches every kind)",
                                        command, obj.GetName()));
}

// shaderEffect and shaderEffectAdd: the targets, then the shader, the duration and the variables.
CommandResult PutUserShaders(const ParseInfo& info, bool replace) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  // Later positions are counted from here. With a last target token of 1, the shader name is token
  // 2, the duration token 3 and the variables start at token 4, so the line needs at least 3
  // tokens.
  const size_t last = static_cast<size_t>(targets.last_token_index);
  if (view.size() < last + 2) return CommandResult::failure_invalid_tokens;
  const tstring name = CommandHelper::StringArg(view[last + 1]);
  // The size test must come first, since the index may lie past the end. A missing or non-numeric
  // duration counts as 0.
  const int32_t duration =
      last + 2 < view.size() && NHelper::checkStringIsNumber(view[last + 2]) ? LeadingIntArg(view[last + 2]) : 0;

  // `none` is a keyword only in the replacing form; the adding form hands it to Create like any
  // other shader name.
  if (replace && name == L"none") {
    for (const std::shared_ptr<NObj>& obj : targets.objs)
      if (CShaderCtrl* shaders = obj->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CShaderCtrl>())
        shaders->ClearShaders();
    return CommandResult::success;
  }

  const std::vector<tstring> vars = ShaderVarValues(view, last + 3);
  // A waiting line waits for the first target's shader; the others run beside it (they end together).
  bool sync = TweenHelper::isSyncCmd();
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (!DrawsShaders(obj->GetNType())) ReportUnshaded(view[0], *obj);
    CShaderCtrl* shaders = obj->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CShaderCtrl>();
    // A target without the component is passed over, not failed: the remaining targets are still
    // handled and the command reports success.
    if (shaders == nullptr) continue;
    // Each target gets a shader instance of its own, bound to that object.
    const std::shared_ptr<NShader_UserCustom> shader =
        NShader_UserCustom::Create(obj.get(), name, vars, duration, sync);
    // Only a shader that was really created uses up the wait. If Create gives null for the first
    // of three targets, the second is still asked to hold the line, and the third no longer is
    // once the second succeeds.
    if (shader) sync = false;
    if (replace)
      shaders->SetShader(shader, nullptr);
    else
      shaders->SetShader(shader);
  }
  return CommandResult::success;
}

// The command word ends in `suffix` (the table's variant of it).
bool EndsWith(const tstring& word, wchar_t suffix) { return !word.empty() && word.back() == suffix; }

}  // namespace

CommandResult Execute_shaderEffect(const ParseInfo& info) { return PutUserShaders(info, true); }

CommandResult Execute_shaderEffectAdd(const ParseInfo& info) { return PutUserShaders(info, false); }

CommandResult Execute_shaderEffectAuto(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  SysVars& vars = CoreHelper::SysVars();
  // Switching off is handled before the camera-z test, so it also works while that sorting is on.
  if (CommandHelper::IsCmdOption(tokens[1], L"none")) {
    vars.shader_auto_applied.PushNewVal(SysVars::AutoShader{});
    return CommandResult::success;
  }
  if (vars.object_sort_by_camera_z.getCurVal()) {
    LogOrConsole(kLogError, L"cannot use shaderEffectAuto when object_sort_by_camera_z true");
    return CommandResult::failure_error_handled;
  }
  if (tokens.size() < 4 || !NHelper::checkTokensAreNumbers(tokens, {1, 2}))
    return CommandResult::failure_invalid_tokens;
  // For `shaderEffectAuto 10 20 name 500 a b` the layers are 10 to 20, the duration is 500 and the
  // variables are a and b, read from token 5 on.
  const int32_t layer_min = LeadingIntArg(tokens[1]);
  const int32_t layer_max = LeadingIntArg(tokens[2]);
  const tstring name = CommandHelper::StringArg(tokens[3]);
  const int32_t duration = tokens.size() > 4 && NHelper::checkStringIsNumber(tokens[4]) ? LeadingIntArg(tokens[4]) : 0;
  if (name.empty()) {
    vars.shader_auto_applied.PushNewVal(SysVars::AutoShader{});
    return CommandResult::failure_invalid_tokens;
  }
  const std::vector<tstring> shader_vars = ShaderVarValues(tokens, 5);
  // One shader serves the whole layer range, so it is created without an object, and the line does
  // not wait for it.
  std::shared_ptr<NShader_UserCustom> shader = NShader_UserCustom::Create(nullptr, name, shader_vars, duration, false);
  if (!shader) {
    LogOrConsole(kLogError, L"Execute_shaderEffectAuto failed");
    return CommandResult::failure_error_handled;
  }
  // Pushed only once the shader exists, so a failed Create leaves the current setting in force.
  // The pointer is moved into the setting and must not be read from `shader` afterwards.
  vars.shader_auto_applied.PushNewVal(SysVars::AutoShader{layer_min, layer_max, std::move(shader)});
  return CommandResult::success;
}

CommandResult Execute_mask(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5})) return CommandResult::failure_invalid_tokens;
  const tstring name = CommandHelper::StringArg(tokens[1]);
  // A valid search may still find nothing: the name is then free, foundEntity is null and there is
  // no old mask to destroy below.
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, MaskRange(), true);
  if (name.empty() || !found.is_valid_search) return CommandResult::failure_no_error;

  // Token 6 is either the overlay image or already the camera keyword. If it parses as a keyword
  // there is no overlay; otherwise it is the overlay and the keyword is looked for at token 7.
  const bool has_overlay = tokens.size() >= 7 && !CRenderable::ParseCameraRelationship(tokens, 6);
  const tstring overlay = has_overlay ? CommandHelper::StringArg(tokens[6]) : tstring();
  const tstring image = CommandHelper::StringArg(tokens[2]);
  // A fetch result ends the command here, before any object has been created or destroyed.
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;
  if (has_overlay)
    if (const auto fetch = CmdHandlers::FetchTextureFirst(info, overlay)) return *fetch;

  const std::shared_ptr<NMask> mask = NMask::Create(name, image, overlay);
  if (!mask) return CommandResult::failure_error_handled;
  sMask& state = mask->ChangeState(NStateGetMethod::PUSH);
  state.GetComponent<CRenderable>().SetCameraRelationship(
      CRenderable::ParseCameraRelationship(tokens, has_overlay ? 7 : 6).value_or(CameraRelationship::view2D));
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({static_cast<float>(LeadingIntArg(tokens[3])), static_cast<float>(LeadingIntArg(tokens[4]))});
  transform.setQorR(static_cast<float>(LeadingIntArg(tokens[5])));
  // The bounds come from the size of the loaded picture, so this has to follow Create. They are
  // centred on the position set above.
  const CoreMath::Vector2<int> size = state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  transform.SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});
  // A command word ending in 0 starts the mask fully transparent (alpha 0); other forms start at
  // 255.
  state.GetComponent<CColour>().SetColour({255, 255, 255, EndsWith(tokens[0], L'0') ? 0.0f : 255.0f});

  if (found.foundEntity) found.foundEntity->Destroy();
  if (!CObjMgr::GetInstance().AddToEntities(mask)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_applyMask(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const size_t last = static_cast<size_t>(targets.last_token_index);
  if (view.size() < last + 2) return CommandResult::failure_invalid_tokens;
  const tstring& name = view[last + 1];
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, MaskRange(), true);
  // Quotes are removed for the emptiness test, so a name written as "" counts as empty.
  if (!found.is_valid_search || NHelper::RemoveQuotes(name).empty()) return CommandResult::failure_no_error;
  if (!found.foundEntity) {
    LogOrConsole(kLogError, fmt::format(L"mask does not exist. name: '{}'", name));
    return CommandResult::failure_error_handled;
  }
  // A command word ending in 2 selects the inverted application. All targets share the one mask
  // object found above.
  const int32_t apply_type = EndsWith(info.tokens[0], L'2') ? CMask::kApplyInverted : CMask::kApplyNormal;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (CMask* mask = obj->ChangeAbstractState(NStateGetMethod::PUSH).FindComponent<CMask>())
      mask->SetMaskObj(found.foundEntity, apply_type);
    else
      LogOrConsole(kLogWarning,
                   fmt::format(L"{}: '{}' takes no mask: only pictures, buttons, tiles, nine-patch and scrolling "
                               L"pictures and text are cut by a mask",
                               info.tokens[0], obj->GetName()));
  }
  return CommandResult::success;
}

CommandResult Execute_autoApplyMask(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkTokensAreBool(tokens, {1})) return CommandResult::failure_invalid_tokens;
  SysVars& vars = CoreHelper::SysVars();
  // Switching off needs no mask name, which is why the token count is checked only after this
  // branch.
  if (!NHelper::isTrueToken(tokens[1])) {
    vars.autoApplyMask.PushNewVal(SysVars::AutoApplyMask{});
    return CommandResult::success;
  }
  if (tokens.size() < 3) return CommandResult::failure_invalid_tokens;
  // The name is stored as written and not looked up here, so this command succeeds whether or not
  // such a mask exists yet.
  vars.autoApplyMask.PushNewVal(SysVars::AutoApplyMask{true, tokens[2], EndsWith(tokens[0], L'2')});
  return CommandResult::success;
}

CommandResult Execute_textureCreate(const ParseInfo& info) {
  const int64_t start = qor::SteadyNowNs();
  const std::vector<tstring>& tokens = info.tokens;
  const tstring key = L"/Images/" + tokens[1];
  // The images (the base, then the first of each triple) are read once here; the declaration keeps their values.
  std::vector<tstring> list(tokens.begin() + 2, tokens.end());
  // Visits 0, 1, 4, 7 and so on: with a base and two triples (7 entries) entries 0, 1 and 4 are
  // evaluated, while 2, 3, 5 and 6 stay as written.
  for (size_t i = 0; i < list.size(); i += i == 0 ? 1 : 3) list[i] = CommandHelper::StringArg(list[i]);
  if (!CTextureMgr::Exists() ||
      !CTextureMgr::GetInstance().CreateQorCustomTexture(key, list, StreamLifetime::temporary))
    return CommandResult::failure_error_handled;
  // Recorded only after the texture was created, so a failed creation leaves no declaration.
  // Declaring the same key again overwrites its list.
  CoreHelper::SysVars().customTextures.getCurValToModify()[key] = list;
  NHelper::CalcTimePassed(start, L"[Execute_textureCreate: " + tokens[1] + L"]");
  return CommandResult::success;
}

}  // namespace NCommands
