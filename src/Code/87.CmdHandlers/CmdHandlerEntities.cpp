// The entity commands bg, cg and empty and the create-or-replace procedure they share.
#include "87.CmdHandlers/CmdHandlerEntities.h"

#include <cwchar>
#include <memory>
#include <optional>

#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

tstring Evaluated(const tstring& token) {
  return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().GetStringFromToken(token)
                                 : NHelper::RemoveQuotes(token);
}

float NumberOf(const tstring& token) { return static_cast<float>(std::wcstod(token.c_str(), nullptr)); }

CameraRelationship CameraKeywordAt(const std::vector<tstring>& tokens, size_t index) {
  return CRenderable::ParseCameraRelationship(tokens, index).value_or(CameraRelationship::none);
}

// Steps 5 to 8 of the procedure on the new object's current state: camera relationship, position, layer and
// colour, one draw, the old object destroyed, the new one registered. A refused registration is a failure.
CommandResult PlaceAndRegister(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& found,
                               const tstring& command_word, CameraRelationship relationship, float x, float y,
                               float layer) {
  NState_Abstract& state = created->GetAbstractState();
  state.GetComponent<CRenderable>().SetCameraRelationship(relationship);
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({x, y});
  transform.setQorR(layer);
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(command_word) ? 0.0f : 255.0f});
  created->DoRender();
  if (found) found->Destroy();
  // The manager logs why it refuses; the command then reports the failure instead of a success.
  if (!CObjMgr::GetInstance().AddToEntities(created)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

}  // namespace

CommandResult Execute_empty(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = Evaluated(tokens[1]);
  if (!NHelper::checkTokensAreNumbers(tokens, {2, 3, 4})) return CommandResult::failure_invalid_tokens;
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::empty}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  const std::shared_ptr<NEmpty> created = NEmpty::Create(name);
  if (!created) return CommandResult::failure_error_handled;
  return PlaceAndRegister(created, result.foundEntity, tokens[0], CameraKeywordAt(tokens, 5), NumberOf(tokens[2]),
                          NumberOf(tokens[3]), NumberOf(tokens[4]));
}

CommandResult Execute_bg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  float numbers[3] = {0, 0, 0};
  size_t position = 3;
  for (int read = 0; read < 3 && position < tokens.size() && NHelper::checkStringIsNumber(tokens[position]);
       ++read, ++position)
    numbers[read] = static_cast<float>(static_cast<int32_t>(std::wcstod(tokens[position].c_str(), nullptr)));
  const CameraRelationship relationship = CameraKeywordAt(tokens, position);
  return CreateSpriteEntity(info.parse_type, tokens, NType::bg, Evaluated(tokens[1]), tokens[2], numbers[0], numbers[1],
                            numbers[2], relationship);
}

CommandResult Execute_cg(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkStringsAreNumbers({tokens[3], tokens[4], tokens[5]})) return CommandResult::failure_invalid_tokens;
  const CameraRelationship relationship = CameraKeywordAt(tokens, 6);
  return CreateSpriteEntity(info.parse_type, tokens, NType::cg, Evaluated(tokens[1]), tokens[2], NumberOf(tokens[3]),
                            NumberOf(tokens[4]), NumberOf(tokens[5]), relationship);
}

CommandResult CreateSpriteEntity(int32_t parse_type, const std::vector<tstring>& tokens, NType type,
                                 const tstring& name, const tstring& image_token, float x, float y, float layer,
                                 CameraRelationship relationship) {
  const tstring image = Evaluated(image_token);
  if (parse_type == 0 && CTextureMgr::Exists())
    if (const std::optional<CommandResult> fetch = CTextureMgr::GetInstance().TriggerFetchTexture_IfNeeded(image))
      return *fetch;
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {type}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  const std::shared_ptr<NSprite> created = NSprite::Create(type, name, image);
  if (!created) return CommandResult::failure_error_handled;
  return PlaceAndRegister(created, result.foundEntity, tokens[0], relationship, x, y, layer);
}

}  // namespace NCommands
