// The 3D entity commands: model, light, lightMode and sky.
#include <fmt/xchar.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Effects/Skybox/NSkybox.h"
#include "80.Obj/Lights/NLight.h"
#include "80.Obj/Model/NModel.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "81.Components/Buffers/ModelBuffer/PreparedModels.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/CommandMgr/ScriptPath.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/00/FetchCommandResult.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

constexpr const wchar_t* kSkyboxName = L"vn_skybox";

using CommandHelper::StringArg;

using CommandHelper::FloatArg;
using CommandHelper::FlooredArg;

// White, with alpha 0 for the "0" form of the command word.
void SetStartColour(NState_Abstract& state, const tstring& command_word) {
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(command_word) ? 0.0f : 255.0f});
}

// The old object goes, the new one is registered; a refused registration is a failure.
CommandResult Replace(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& found) {
  if (found) found->Destroy();
  if (!CObjMgr::GetInstance().AddToEntities(created)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

// A model's file is fetched on the loading thread and read there too (its description parsed, its pictures
// decoded): the line waits until both are done, and the model is then built without that work on the main thread.
// No result when the line may go on; a file that could not be read is reported by the model's own load.
std::optional<CommandResult> FetchModel(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return std::nullopt;
  std::function<void()> prepare;
  if (CBufferMgr::Exists())
    prepare = [models = CBufferMgr::GetInstance().GetPreparedModels(), path] { models->Prepare(path); };
  return FetchCommandResultOwnFailure(
      CStreamLoadMgr::GetInstance().TriggerFetchResource_OwnFailure(path, std::move(prepare)));
}

// Every model object draws all its primitives every frame, those of one file as often as there are objects of it:
// together they draw at most this much, so that many models (or many of one model) cannot hold a frame for seconds.
constexpr uint64_t kMaxModelPrimitivesDrawn = 20'000;
constexpr uint64_t kMaxModelVerticesDrawn = uint64_t{1} << 22;

// Whether the models of the scene, with `created` in place of `replaced` (may be null), draw within those limits; a
// line names the model when they would not.
bool ModelsDrawWithinLimits(NModel& created, const std::shared_ptr<NObj>& replaced) {
  uint64_t primitives = 0;
  uint64_t vertices = 0;
  const auto add = [&](const NModel& model) {
    if (const std::shared_ptr<CModelBuffer>& buffer = model.GetModelBuffer()) {
      primitives += buffer->GetDrawables().size();
      vertices += buffer->GetDrawnVertices();
    }
  };
  add(created);
  for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNType(NType::model))
    if (obj != replaced) add(static_cast<const NModel&>(*obj));
  if (primitives <= kMaxModelPrimitivesDrawn && vertices <= kMaxModelVerticesDrawn) return true;
  LogOrConsole(kLogError,
               fmt::format(L"model '{}' is refused: the models would draw {} primitives and {} vertices a "
                           L"frame, more than the {} primitives and {} vertices all models may draw",
                           created.GetName(), primitives, vertices, kMaxModelPrimitivesDrawn, kMaxModelVerticesDrawn));
  return false;
}

}  // namespace

CommandResult Execute_model(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!NHelper::checkStringsAreNumbers({tokens[3], tokens[4], tokens[5]})) return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::model}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  const tstring path = NHelper::GetFilepathFromQorTop(L"Models/", tokens[2]);
  if (!path.empty())
    if (const auto fetch = CmdHandlers::FetchFirst(info, [&] { return FetchModel(path); })) return *fetch;
  const std::shared_ptr<NModel> created = NModel::Create(name, path);
  if (!created) return CommandResult::failure_no_error;
  if (!ModelsDrawWithinLimits(*created, result.foundEntity)) return CommandResult::failure_error_handled;

  sModel& state = created->ChangeStateInPlace();
  state.GetComponent<CRenderable>().SetCameraRelationship(
      CRenderable::ParseCameraRelationship(tokens, 6).value_or(CameraRelationship::none));
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({FlooredArg(tokens[3]), FlooredArg(tokens[4])});
  transform.setQorR(FlooredArg(tokens[5]));
  SetStartColour(state, tokens[0]);
  return Replace(created, result.foundEntity);
}

CommandResult Execute_light(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult result = CObjHelper::searchObjWithName(name, {NType::light}, true);
  if (!result.is_valid_search) return CommandResult::failure_error_handled;
  if (!NHelper::checkTokensAreNumbers(tokens, {2, 3, 4})) return CommandResult::failure_invalid_tokens;
  const size_t lights = CObjHelper::getObjsWithNTypes({NType::light}).size();
  if (lights >= static_cast<size_t>(NLight::g_max_lights) && !result.foundEntity) {
    LogOrConsole(kLogError, fmt::format("cannot create more than {} lights", NLight::g_max_lights));
    return CommandResult::failure_error_handled;
  }
  const std::shared_ptr<NLight> created = NLight::Create(name);
  if (!created) return CommandResult::failure_no_error;

  sLight& state = created->ChangeStateInPlace();
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({FloatArg(tokens[2]), FloatArg(tokens[3])});
  transform.setQorR(FloatArg(tokens[4]));
  SetStartColour(state, tokens[0]);
  return Replace(created, result.foundEntity);
}

CommandResult Execute_lightMode(const ParseInfo& info) {
  if (!NHelper::checkTokensAreNumbers(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  const auto value = CommandHelper::LeadingIntArg(info.tokens[1]);
  CoreHelper::SysVars().light_mode.PushNewVal(value);
  return CommandResult::success;
}

CommandResult Execute_sky(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const std::shared_ptr<NObj> present = CObjHelper::getObjWithNType(NType::sysSkybox);
  tstring faces[6];
  for (size_t i = 0; i < 6; ++i) faces[i] = StringArg(tokens[i + 1]);
  // The faces are read ahead on the loading thread; one that could not be read is reported by the cube's own load,
  // once.
  for (const tstring& face : faces)
    if (const auto fetch = CmdHandlers::FetchFirst(info, [&face]() -> std::optional<CommandResult> {
          if (!CTextureMgr::Exists()) return std::nullopt;
          return CTextureMgr::GetInstance().TriggerFetchTexture_OwnFailure(face);
        }))
      return *fetch;
  // A name held by an object of another type would refuse the new sky box after the old one was destroyed.
  if (!CObjHelper::searchObjWithName(kSkyboxName, {NType::sysSkybox}, true).is_valid_search)
    return CommandResult::failure_error_handled;
  const std::shared_ptr<NSkybox> created =
      NSkybox::Create(kSkyboxName, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
  if (!created) return CommandResult::failure_no_error;
  SetStartColour(created->ChangeStateInPlace(), tokens[0]);
  return Replace(created, present);
}

}  // namespace NCommands
