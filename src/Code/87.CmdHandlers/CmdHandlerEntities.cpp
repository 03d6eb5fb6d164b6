// The entity commands bg, cg, empty, flow_cg, ninecg and sound_cg and the create-or-replace procedure they share.
#include "87.CmdHandlers/CmdHandlerEntities.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "80.Obj/Effects/FlowCG/NFlowCG.h"
#include "80.Obj/Effects/NineCG/NNineCG.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Media/SoundTarget.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Sprite/SoundSprite/NSoundSprite.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/ObjectBytes.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

using CommandHelper::StringArg;

using CommandHelper::FloatArg;
using CommandHelper::FlooredArg;
using CommandHelper::IntArg;
using CommandHelper::LeadingIntArg;

// An image token that names nothing (written "" or a variable holding nothing) is refused with the line every
// media command gives for an empty path.
bool RefusedAsEmptyPath(const tstring& image) {
  if (!image.empty()) return false;
  LogOrConsole(kLogError, L"empty path");
  return true;
}

// The fallback without a keyword is `none` for the entities placed here.
CameraRelationship CameraKeywordAt(const std::vector<tstring>& tokens, size_t index) {
  return CRenderable::ParseCameraRelationship(tokens, index).value_or(CameraRelationship::none);
}

// Steps 5 to 8 of the procedure on the new object's current state: camera relationship, position, layer and
// colour, one draw (unless `draw_now` is false), the old object destroyed, the new one registered. A refused
// registration is a failure.
CommandResult PlaceAndRegister(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& found,
                               const tstring& command_word, CameraRelationship relationship, float x, float y,
                               float layer, bool draw_now = true) {
  // Past the objects' total the new object is neither drawn nor put in the place of the one it would replace.
  if (!ObjectBytes::MayAdd(created->GetName())) return CommandResult::failure_error_handled;
  // The object is not registered yet, so its starting values go straight into its current state.
  // They must all be set before the single draw below, which would otherwise show the defaults.
  NState_Abstract& state = created->ChangeAbstractStateInPlace();
  state.GetComponent<CRenderable>().SetCameraRelationship(relationship);
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({x, y});
  transform.setQorR(layer);
  // A command word ending in 0 creates the object invisible, with alpha 0 instead of 255.
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(command_word) ? 0.0f : 255.0f});
  if (draw_now) CRenderMgr::DrawNewObjectOnce(*created);
  // The old object goes only now, so every earlier refusal, in the callers or by the objects'
  // total, leaves it in the scene.
  if (found) found->Destroy();
  // The manager logs why it refuses; the command then reports the failure instead of a success.
  if (!CObjMgr::GetInstance().AddToEntities(created)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

}  // namespace

CommandResult Execute_empty(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = StringArg(tokens[1]);
  if (!NHelper::checkTokensAreNumbers(tokens, {2, 3, 4})) return CommandResult::failure_invalid_tokens;
  // The search separates two cases: a name held by another type is invalid and fails, while a free
  // name is valid with a null foundEntity, so nothing is replaced.
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::empty}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  const std::shared_ptr<NEmpty> created = NEmpty::Create(name);
  if (!created) return CommandResult::failure_error_handled;
  // The arguments keep their fractions here, unlike those of bg, and the camera keyword has the
  // fixed position 5.
  return PlaceAndRegister(created, result.foundEntity, tokens[0], CameraKeywordAt(tokens, 5), FloatArg(tokens[2]),
                          FloatArg(tokens[3]), FloatArg(tokens[4]));
}

CommandResult Execute_bg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  float numbers[3] = {0, 0, 0};
  // Reads at most three numbers and stops at the first token that is none, leaving `position` on
  // the place of the camera keyword. For `bg name image 10 20 keyword` the numbers become 10, 20
  // and 0, and `position` ends at 5.
  size_t position = 3;
  for (int read = 0; read < 3 && position < tokens.size() && NHelper::checkStringIsNumber(tokens[position]);
       ++read, ++position)
    numbers[read] = static_cast<float>(IntArg(tokens[position]));
  const CameraRelationship relationship = CameraKeywordAt(tokens, position);
  return CreateSpriteEntity(info, tokens, NType::bg, StringArg(tokens[1]), tokens[2], numbers[0], numbers[1],
                            numbers[2], relationship);
}

CommandResult Execute_cg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // All three numbers are required, so the camera keyword can be read at the fixed position 6.
  if (!NHelper::checkStringsAreNumbers({tokens[3], tokens[4], tokens[5]})) return CommandResult::failure_invalid_tokens;
  const CameraRelationship relationship = CameraKeywordAt(tokens, 6);
  return CreateSpriteEntity(info, tokens, NType::cg, StringArg(tokens[1]), tokens[2], FloatArg(tokens[3]),
                            FloatArg(tokens[4]), FloatArg(tokens[5]), relationship);
}

// `tokens` serves only for the command word, whose ending decides the starting alpha; the other
// values arrive already read, except the image token, which is evaluated here once. Searching with
// the single `type` means that a bg cannot take the place of a cg of the same name.
CommandResult CreateSpriteEntity(const ParseInfo& info, const std::vector<tstring>& tokens, NType type,
                                 const tstring& name, const tstring& image_token, float x, float y, float layer,
                                 CameraRelationship relationship) {
  const tstring image = StringArg(image_token);
  if (RefusedAsEmptyPath(image)) return CommandResult::failure_error_handled;
  // A fetch result ends the command before the search, so no found object is held while the
  // picture is still on its way.
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {type}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  const std::shared_ptr<NSprite> created = NSprite::Create(type, name, image);
  if (!created) return CommandResult::failure_error_handled;
  return PlaceAndRegister(created, result.foundEntity, tokens[0], relationship, x, y, layer);
}

CommandResult Execute_flow_cg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5, 6})) return CommandResult::failure_invalid_tokens;
  const tstring image = StringArg(tokens[2]);
  if (RefusedAsEmptyPath(image)) return CommandResult::failure_error_handled;
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::flow_cg}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  const std::shared_ptr<NFlowCG> created = NFlowCG::Create(name, image);
  if (!created) return CommandResult::failure_no_error;
  sFlowCG& state = created->ChangeStateInPlace();
  // Only the leading integer counts, so a speed of 0.5 becomes 0 and is refused below. The object
  // created above is then dropped unregistered, and an existing one of that name stays.
  state.move_units_per_second = static_cast<float>(LeadingIntArg(tokens[6]));
  if (state.move_units_per_second == 0) {
    LogOrConsole(kLogError, L"movement cannot be 0");
    return CommandResult::failure_error_handled;
  }
  state.direction = 0;
  // `position` walks over the optional tokens in their fixed order. With both `vertical` and an
  // offset they are tokens 7 and 8 and the camera keyword is looked for at 9; with an offset alone
  // it is looked for at 8, and with neither at 7.
  size_t position = 7;
  if (CommandHelper::IsCmdOptionAt(tokens, position, L"vertical")) {
    state.direction = 1;
    ++position;
  }
  if (position < tokens.size() && NHelper::checkStringIsNumber(tokens[position])) {
    created->setOffset(LeadingIntArg(tokens[position]));
    ++position;
  }
  // The false at the end skips the one early draw that sprites and empties get before
  // registration.
  return PlaceAndRegister(created, result.foundEntity, tokens[0], CameraKeywordAt(tokens, position),
                          FlooredArg(tokens[3]), FlooredArg(tokens[4]), FlooredArg(tokens[5]), false);
}

CommandResult Execute_ninecg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5, 6, 7, 8, 9, 10, 11}))
    return CommandResult::failure_invalid_tokens;
  const tstring image = StringArg(tokens[2]);
  if (RefusedAsEmptyPath(image)) return CommandResult::failure_error_handled;
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::nine_cg}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  // Tokens 6 and 7 are the cuts along x, 8 and 9 those along y, 10 and 11 the width and height.
  // All are taken as leading integers, while position and layer are floored.
  const std::shared_ptr<NNineCG> created = NNineCG::Create(
      name, image, {LeadingIntArg(tokens[6]), LeadingIntArg(tokens[7])},
      {LeadingIntArg(tokens[8]), LeadingIntArg(tokens[9])}, {LeadingIntArg(tokens[10]), LeadingIntArg(tokens[11])});
  if (!created) return CommandResult::failure_error_handled;
  return PlaceAndRegister(created, result.foundEntity, tokens[0], CameraKeywordAt(tokens, 12), FlooredArg(tokens[3]),
                          FlooredArg(tokens[4]), FlooredArg(tokens[5]), false);
}

CommandResult Execute_sound_cg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // Token 6 is left out of the check because it names the audio object and is examined on its own
  // below.
  if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5, 7})) return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::sound_cg}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  // The audio object's name is evaluated once, here: the sprite follows the object named now.
  const tstring sound_name = StringArg(tokens[6]);
  // The empty name is tested first, so SearchSoundTarget is called only with a name that holds
  // something.
  if (sound_name.empty() || !SearchSoundTarget(sound_name).is_valid_search) {
    LogOrConsole(kLogError, fmt::format(L"{} is not an audio object", tokens[6]));
    return CommandResult::failure_error_handled;
  }
  const int32_t interval = LeadingIntArg(tokens[7]);
  int32_t transition_type = 1;
  size_t i = 8;
  // Two numbers in a row mean that token 8 is the transition and token 9 the first amplitude. `2
  // 10 a` gives transition 2 and the pair (10, a); `10 a` keeps transition 1 and starts the pairs
  // at token 8.
  if (NHelper::checkTokensAreNumbers(tokens, {8, 9})) {
    transition_type = LeadingIntArg(tokens[8]);
    i = 9;
  }
  // The base image is shown at the lowest amplitude.
  std::vector<NSoundSprite::info> entries{{0, StringArg(tokens[2])}};
  // Takes amplitude and image two tokens at a time. After the interval, `10 a 20 b 300` adds (10,
  // a) and (20, b) behind the base entry at 0; the single token left ends the loop and becomes the
  // offset 300.
  while (i + 1 < tokens.size()) {
    // A pair that does not start with a number fails the whole command, before any picture is
    // fetched or object created.
    if (!NHelper::checkStringIsNumber(tokens[i])) return CommandResult::failure_invalid_tokens;
    if (NHelper::checkStringIsNumber(tokens[i + 1])) break;
    entries.push_back({LeadingIntArg(tokens[i]), StringArg(tokens[i + 1])});
    i += 2;
  }
  int32_t offset = 0;
  // A leftover token that is no number is not consumed, so `i` still points at it when the camera
  // keyword is read.
  if (i < tokens.size() && NHelper::checkStringIsNumber(tokens[i])) {
    offset = LeadingIntArg(tokens[i]);
    ++i;
  }
  // Covers the base image and every amplitude's image. The first one that yields a result ends the
  // command, so Create runs only when none of them does.
  for (const NSoundSprite::info& entry : entries)
    if (const auto fetch = CmdHandlers::FetchTextureFirst(info, entry.filepath)) return *fetch;
  const std::shared_ptr<NSoundSprite> created =
      NSoundSprite::Create(name, sound_name, interval, offset, entries, transition_type);
  if (!created) return CommandResult::failure_error_handled;
  // `i` now stands behind the pairs and the offset. Position and layer are cut to leading
  // integers, and the object is drawn once before it replaces the old one.
  return PlaceAndRegister(created, result.foundEntity, tokens[0], CameraKeywordAt(tokens, i),
                          static_cast<float>(LeadingIntArg(tokens[3])), static_cast<float>(LeadingIntArg(tokens[4])),
                          static_cast<float>(LeadingIntArg(tokens[5])));
}

}  // namespace NCommands
