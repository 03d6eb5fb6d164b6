// The map commands: tile maps on screen, the walk area, tile sprites and tile characters on it, walk speeds, tile
// moves along straight routes and the facing of tile objects.
#include "87.CmdHandlers/CmdHandlerMap.h"

#include <fmt/xchar.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Sprite/Tile/NTileSprite.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Node.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "87.CmdHandlers/CmdHandlerPhysics.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/FetchCommandResult.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace NCommands {

using namespace qor;
using CommandHelper::StringArg;
using TweenHelper::Tokens;
using Tile = CPathfinderMgr::Tile;

namespace {

// The kinds of object that tile moves, walkSpeed and the looked-at object of lookAt accept. The
// objects that lookAt and direction turn are chosen by their tile configuration component instead.
const NTypeSet kTileObjectTypes = {NType::tilemap_cg, NType::tilemap_char};

using CommandHelper::AreNumbersAt;
using CommandHelper::FloatArg;
using CommandHelper::IntArg;
using CommandHelper::IsNumberAt;

// The script a tile move's lines run for: the one whose line gave the move, whatever script is current now.
ParserBinding BindingOfLine(const ParseInfo& info) {
  // A negative id means the line names no source parser. That case, and a parser that is no longer
  // found, fall back to the binding of the current script.
  if (CParserMgr::Exists() && info.source_parser_unique_id >= 0)
    if (const Parser* parser = CParserMgr::GetInstance().FindParserPtrByUniqueId(info.source_parser_unique_id))
      return ParserBinding{parser->GetData().unique_id, parser->GetCustomId()};
  return CParserMgr::BindingOfCurrentScript();
}

// Runs the line for the object as its own callback, for the script it is bound to (queued in play mode); an empty
// line does nothing.
void RunObjCallback(NObj& obj, const tstring& line, const ParserBinding& binding) {
  // Callers pass optional commands straight through, so a start or arrival command that was left
  // out ends here.
  if (line.empty()) return;
  ParseHandler::ParseCmdLineFromCallbackForBinding(binding, ParseHandler::ParseInfo::CreateForObj(obj.GetName(), line));
}

// The walk area, asked fresh (so that the occupied tiles are up to date); logs when there is none.
bool WalkAreaExists() {
  if (CPathfinderMgr::GetInstance().HasWalkAreaObj()) return true;
  LogError(L"walk area does not exist");
  return false;
}

// Puts a new tile sprite or tile character on its tile of the walk area and makes it the walk layer's child in place
// of an object of the same name.
CommandResult PlaceOnWalkArea(const std::shared_ptr<NObj>& obj, const std::shared_ptr<NObj>& replaced, const Tile& tile,
                              int layer, bool transparent, const char* function) {
  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
  // A tile without a pixel position fails here, before the object of the same name is destroyed,
  // so a bad tile leaves the old object on the walk area.
  const std::optional<CoreMath::Vector2<int>> pixel = pathfinder.GetTilePixelPosition(tile.x, tile.y);
  if (!pixel) return CommandResult::failure_error_handled;
  NState_Abstract& state = obj->ChangeAbstractStateInPlace();
  CTileConfiguration& config = state.GetComponent<CTileConfiguration>();
  // The tile is recorded along with the screen position because later tile moves and lookAt start
  // from the recorded tile, not from the pixels.
  config.SetCurrentTileXY(tile);
  const CoreMath::Vector2<int> size = state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
  CTransform& transform = state.GetComponent<CTransform>();
  // The tile's pixel position marks its centre, while the transform takes the corner of the
  // picture, hence the half size. With the tile at x 80, a picture 48 wide and an offset of 4, x
  // becomes 80 - 24 + 4 = 60. HandleTileMove computes its destination by the same formula; the two
  // must stay alike, or an object would shift against its tile on its first move.
  transform.SetPositionXY({static_cast<float>(pixel->x) - static_cast<float>(size.x) * 0.5f +
                               static_cast<float>(config.offset_from_tile_center.x),
                           static_cast<float>(pixel->y) - static_cast<float>(size.y) * 0.5f +
                               static_cast<float>(config.offset_from_tile_center.y)});
  transform.setQorR(static_cast<float>(layer));
  // A transparent object is still placed, drawn and attached like any other; only its alpha starts
  // at 0.
  state.GetComponent<CColour>().SetColour({255, 255, 255, transparent ? 0.0f : 255.0f});
  // The new object is drawn once while the old one still exists, and only then is the old one
  // destroyed. The old one also goes before AddChild, so the walk layer does not get a second
  // child of the same name.
  CRenderMgr::DrawNewObjectOnce(*obj);
  if (replaced) replaced->Destroy();
  NObj* walk_area = pathfinder.GetWalkAreaObj();
  if (walk_area == nullptr ||
      !walk_area->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(obj)) {
    ReportFailedCheck(
        "CPathfinderMgr::GetInstance().GetWalkAreaObj(). ChangeAbstractState(NStateGetMethod::PUSH). "
        "GetComponent<CNode>(). AddChild(obj)",
        __FILE__, __LINE__, function);
    return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

// tileMoveX, tileMoveY and their relative forms.
CommandResult HandleTileMove(const ParseInfo& info, bool along_x) {
  // The target names take up a varying number of tokens, so everything after them is found by
  // counting from the last target's index. The tile number comes first, then an optional duration,
  // then the optional start and arrival commands.
  Tokens view(info.tokens);
  const int skip_condition = TweenHelper::getSkipCondition(view);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const int last_target = targets.last_token_index;
  if (!IsNumberAt(view, last_target + 1)) return CommandResult::failure_invalid_tokens;
  // Must come before the routes are asked for below: this question also brings the occupied tiles
  // up to date.
  if (!WalkAreaExists()) return CommandResult::failure_error_handled;
  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();

  // The command's own name decides: a name ending in two makes n a number of tiles to go from the
  // current tile, otherwise n is the tile's coordinate on the map. From tile 5, an n of 3 leads to
  // tile 8 in the relative form and to tile 3 in the other.
  const bool relative = NHelper::endsWithTwo(info.tokens[0]);
  const int n = IntArg(view[last_target + 1]);
  // A relative move by nothing ends here for the whole line, so neither of its commands runs.
  if (relative && n == 0) return CommandResult::success;
  const int tile_size = along_x ? pathfinder.GetWalkTileWidth() : pathfinder.GetWalkTileHeight();

  // A speed in units per second counts tiles per second.
  const std::optional<TweenInfo::Duration> read = TweenHelper::getDuration(view, last_target + 2);
  TweenInfo::Duration duration = read.value_or(TweenInfo::Duration{});
  // Tweens work in pixels, so the speed is scaled by the tile's size along the axis of the move: 2
  // tiles per second on tiles 32 wide become 64 units per second.
  if (duration.type == TweenInfo::DurationType::unit_per_sec) duration.time *= tile_size;
  // The commands move up one place when no duration was read. With the last target at index 1 the
  // tile number is at 2; with a duration at 3 the start command is at 4 and the arrival command at
  // 5, without one they are at 3 and 4.
  const size_t start_index = static_cast<size_t>(last_target) + (read ? 3 : 2);
  const tstring start_command = start_index < view.size() ? StringArg(view[start_index]) : tstring();
  const tstring arrival_command = start_index + 1 < view.size() ? StringArg(view[start_index + 1]) : tstring();

  // Taken once for the line, so the start and arrival commands of all its objects run for the same
  // script, even when an arrival comes after another script has become current.
  const ParserBinding binding = BindingOfLine(info);
  const TweenType type = along_x ? TweenType::TileMoveX : TweenType::TileMoveY;
  const TweenType other = along_x ? TweenType::TileMoveY : TweenType::TileMoveX;
  const bool sync = TweenHelper::isSyncCmd();
  // An object that cannot make the move is passed over and the others still go; the command
  // reports success either way.
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (!kTileObjectTypes.contains(obj->GetNType())) continue;
    NState_Abstract& state = obj->ChangeAbstractState(NStateGetMethod::PUSH);
    CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    CTileConfiguration* config = state.FindComponent<CTileConfiguration>();
    if (tweens == nullptr || config == nullptr) continue;
    // Routes are straight along one axis, so an object still moving along the other axis ignores
    // the new move instead of going diagonally.
    if (tweens->HasTweenOfTypes({other})) continue;
    // The current tile is where a relative move counts from, so one given while a walk on the same
    // axis still has route left is ignored. A move to an absolute tile is let through.
    if (relative && tweens->HasTweenOfTypes({type}) && !config->destination_route.empty()) continue;

    const Tile from = config->current_tile_x_y;
    Tile to = from;
    (along_x ? to.x : to.y) = relative ? (along_x ? from.x : from.y) + n : n;
    CPathfinderMgr::Route route = pathfinder.GetStraightRoute(from, to);
    // With no route there is nothing to walk, so the arrival command runs at once and a script
    // that waits for it is not left hanging. The object stays on its tile, but still turns towards
    // the target below when that is a different tile.
    if (route.empty()) {
      RunObjCallback(*obj, arrival_command, binding);
    } else {
      // The start is read as the plain MoveX or MoveY value, the object's present position on
      // screen, and not derived from its tile. The tween itself is of the tile-move type, which is
      // what the checks above look for.
      const std::vector<float> init = TweenHelper::getInitVals(*obj, along_x ? TweenType::MoveX : TweenType::MoveY);
      const std::optional<CoreMath::Vector2<int>> pixel = pathfinder.GetTilePixelPosition(to.x, to.y);
      if (init.size() != 1 || !pixel) continue;
      const CoreMath::Vector2<int> size =
          state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo().render_size;
      const float start = init[0];
      const float destination = along_x ? static_cast<float>(pixel->x) - static_cast<float>(size.x) * 0.5f +
                                              static_cast<float>(config->offset_from_tile_center.x)
                                        : static_cast<float>(pixel->y) - static_cast<float>(size.y) * 0.5f +
                                              static_cast<float>(config->offset_from_tile_center.y);
      // The arrival command is kept in the tile configuration with its binding, because it runs
      // when the walk finishes and not from this call. Both are set before the walk can end, which
      // for a walk of no length is within this loop.
      config->command_after_movement = arrival_command;
      config->command_after_movement_bound = binding;
      if (LineTrackHelper::IsGameplayMode()) RunObjCallback(*obj, start_command, binding);

      TweenInfo::Duration walk = duration;
      // A duration of 0, also the value when the line gives none, means the object's own walk
      // speed: the milliseconds that one tile takes, as set by walkSpeed. It is worked out on a
      // copy, since each object may have another speed and distance.
      if (walk.time == 0) {
        const int32_t walk_speed =
            state.GetComponent<CSpriteAnimationCtrl>().GetData().frames_total_duration_ms_override;
        if (walk_speed <= 0) {
          LogError(L"cannot have duration 0 when walk speed is <= 0");
          continue;
        }
        walk.type = TweenInfo::DurationType::total_time_ms;
        // The distance in tiles times the time for one tile: 96 pixels on tiles 32 wide at 250 ms
        // are 3 * 250 = 750 ms. Measuring from the present position gives an object standing
        // between two tiles a time that fits what is left to go.
        walk.time = tile_size > 0 ? std::fabs(destination - start) / static_cast<double>(tile_size) * walk_speed : 0.0;
      }
      // Set before the branch below, so that FinishTileMove finds the route and the arrival
      // command in place. A route that is not empty is also what makes a later relative move on
      // this axis wait.
      config->destination_route = std::move(route);
      // Already there: a walk of no length arrives at once (a tween that changes nothing would never start, and
      // its arrival command would be lost).
      if (destination == start) {
        config->FinishTileMove();
        continue;
      }
      TweenInfo tween(obj.get(), type, TweenMethod::Linear, walk, {start}, {destination}, sync, false);
      tween.skip_condition = skip_condition;
      TweenHelper::applyPendingLoopSettings(tween);
      tweens->PushTween(std::move(tween));
    }
    // Facing follows the tiles and not the pixels, with y growing downwards: from tile (4, 4) to
    // (4, 6) the object faces down. Objects passed over by a continue above do not get here and
    // keep their facing.
    if (to != from)
      config->direction = along_x ? (to.x > from.x ? kTileDirectionRight : kTileDirectionLeft)
                                  : (to.y > from.y ? kTileDirectionDown : kTileDirectionUp);
  }
  return CommandResult::success;
}

}  // namespace

CommandResult Execute_tilemap(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::tilemap}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  // Four numbers starting at token 3: the x and y position, the depth value, and the number handed
  // to NTilemap::Create.
  if (!AreNumbersAt(tokens, 3, 4)) return CommandResult::failure_invalid_tokens;
  const tstring file = StringArg(tokens[2]);
  // The map's file is read on the loading thread; the line waits for it, as for a picture. A map that could not be
  // read is reported by the map's own load below.
  const tstring path = NHelper::GetFilepathFromValue(L"Maps/", file);
  if (const auto fetch = CmdHandlers::FetchFirst(info, [&]() -> std::optional<CommandResult> {
        if (path.empty() || !CStreamLoadMgr::Exists()) return std::nullopt;
        return FetchCommandResultOwnFailure(CStreamLoadMgr::GetInstance().TriggerFetchResource_OwnFailure(path));
      }))
    return *fetch;
  const std::shared_ptr<NTilemap> map = NTilemap::Create(name, file, IntArg(tokens[6]));
  if (!map) return CommandResult::failure_no_error;

  NState_Abstract& state = map->ChangeAbstractStateInPlace();
  CTransform& transform = state.GetComponent<CTransform>();
  transform.SetPositionXY({FloatArg(tokens[3]), FloatArg(tokens[4])});
  transform.setQorR(FloatArg(tokens[5]));
  // A command name ending in zero makes the map with alpha 0, present but not visible.
  state.GetComponent<CColour>().SetColour({255, 255, 255, NHelper::endsWithZero(tokens[0]) ? 0.0f : 255.0f});
  // A valid search may still have found no object. The old map goes only now, so a line that fails
  // while searching, fetching or creating leaves it on screen.
  if (found.foundEntity) found.foundEntity->Destroy();
  // The manager logs why it refuses; the command then reports the failure instead of a success.
  if (!CObjMgr::GetInstance().AddToEntities(map)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_walkArea(const ParseInfo& info) {
  return CPathfinderMgr::GetInstance().setWalkArea(info.tokens[1]) ? CommandResult::success
                                                                   : CommandResult::failure_error_handled;
}

CommandResult Execute_walkAreaCG(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!AreNumbersAt(tokens, 3, 5)) return CommandResult::failure_invalid_tokens;
  const tstring image = StringArg(tokens[2]);
  // The fetch comes before anything is created or destroyed. While the image is pending the parser
  // runs the whole line again, so up to here the command must change nothing.
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::tilemap_cg}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  if (!WalkAreaExists()) return CommandResult::failure_error_handled;

  const std::shared_ptr<NTileSprite> sprite = NTileSprite::Create(name, image, {IntArg(tokens[6]), IntArg(tokens[7])});
  if (!sprite) return CommandResult::failure_error_handled;
  CRenderable& renderable = sprite->ChangeAbstractStateInPlace().GetComponent<CRenderable>();
  renderable.SetCameraRelationship(CameraRelationship::none);
  renderable.SetSameZResolution(1);
  // Tokens 3 and 4 are the tile and token 5 is the layer. The namesake found above is handed over
  // to be destroyed once the new sprite has its place.
  return PlaceOnWalkArea(sprite, found.foundEntity, {IntArg(tokens[3]), IntArg(tokens[4])}, IntArg(tokens[5]),
                         NHelper::endsWithZero(tokens[0]), "Execute_walkAreaCG");
}

CommandResult Execute_walkAreaTileChar(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // A collider group word comes before the sheet when the third word is no number.
  const size_t m = IsNumberAt(tokens, 3) ? 0 : 1;
  // With a group word, as in "hero team sheet.png 32 ...", token 3 is the sheet, m is 1 and the
  // seven numbers stand at 4 to 10; without it they stand at 3 to 9. Each later index carries the
  // same m.
  if (!AreNumbersAt(tokens, 3 + m, 7)) return CommandResult::failure_invalid_tokens;
  const tstring sheet = StringArg(tokens[2 + m]);
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, sheet)) return *fetch;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::tilemap_char}, true);
  if (!found.is_valid_search) return CommandResult::failure_error_handled;
  if (!WalkAreaExists()) return CommandResult::failure_error_handled;

  // Right is the facing when the word is left out or is none of the three below.
  int32_t facing = kTileDirectionRight;
  if (CommandHelper::IsCmdOptionAt(tokens, 10 + m, L"down"))
    facing = kTileDirectionDown;
  else if (CommandHelper::IsCmdOptionAt(tokens, 10 + m, L"up"))
    facing = kTileDirectionUp;
  else if (CommandHelper::IsCmdOptionAt(tokens, 10 + m, L"left"))
    facing = kTileDirectionLeft;
  const std::shared_ptr<NTileChar> character =
      NTileChar::Create(name, sheet, {IntArg(tokens[3 + m]), IntArg(tokens[4 + m])},
                        {IntArg(tokens[8 + m]), IntArg(tokens[9 + m])}, facing);
  if (!character) return CommandResult::failure_error_handled;
  CRenderable& renderable = character->ChangeAbstractStateInPlace().GetComponent<CRenderable>();
  renderable.SetCameraRelationship(
      CRenderable::ParseCameraRelationship(tokens, 11 + m).value_or(CameraRelationship::none));
  renderable.SetSameZResolution(1);
  const CommandResult placed =
      PlaceOnWalkArea(character, found.foundEntity, {IntArg(tokens[5 + m]), IntArg(tokens[6 + m])},
                      IntArg(tokens[7 + m]), NHelper::endsWithZero(tokens[0]), "Execute_walkAreaTileChar");
  // A character that found no place gets no collider, and the reason for the failure is passed on.
  if (placed != CommandResult::success) return placed;

  // Every walking character carries a tile collider, in its own group unless one is named.
  ParseInfo collider = info;
  // The copied info keeps the origin of the line, and only the tokens are replaced. A character
  // "hero" without a group word gives addColliderTile hero hero, so its group bears its own name.
  // The collider's result becomes the result of the whole command.
  collider.tokens = {L"addColliderTile", name, m == 1 ? tokens[2] : name};
  return Execute_addColliderTile(collider);
}

CommandResult Execute_defaultWalkSpeed(const ParseInfo& info) {
  // Zero and negative speeds are refused, as the value is a time per unit and a walk must take
  // some time.
  if (!IsNumberAt(info.tokens, 1) || !(FloatArg(info.tokens[1]) > 0)) return CommandResult::failure_invalid_tokens;
  CoreHelper::SysVars().default_walk_speed_ms_per_unit.PushNewVal(FloatArg(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_walkSpeed(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  if (!IsNumberAt(tokens, 2) || !(FloatArg(tokens[2]) > 0)) return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, kTileObjectTypes, true);
  if (!found.is_valid_search || !found.foundEntity) {
    LogError(fmt::format(L"target: {} does not exist or is not a valid tilemap_cg or tilemap_char", name));
    return CommandResult::failure_error_handled;
  }
  if (!CPathfinderMgr::GetInstance().HasWalkAreaObj()) {
    ReportFailedCheck("CPathfinderMgr::GetInstance().HasWalkAreaObj()", __FILE__, __LINE__, "Execute_walkSpeed");
    return CommandResult::failure_invalid_tokens;
  }
  // This is the field that HandleTileMove reads when a move has no duration, as milliseconds for
  // one tile: a larger number makes a slower walk.
  found.foundEntity->ChangeAbstractState(NStateGetMethod::PUSH)
      .GetComponent<CSpriteAnimationCtrl>()
      .GetData()
      .frames_total_duration_ms_override = IntArg(tokens[2]);
  return CommandResult::success;
}

CommandResult Execute_setState(const ParseInfo&) { return CommandResult::success; }

CommandResult Execute_tileMoveX(const ParseInfo& info) { return HandleTileMove(info, true); }

CommandResult Execute_tileMoveY(const ParseInfo& info) { return HandleTileMove(info, false); }

CommandResult Execute_lookAt(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const size_t looked_index = static_cast<size_t>(targets.last_token_index) + 1;
  if (looked_index >= view.size()) return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(view[looked_index]);
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, kTileObjectTypes, true);
  // The component may be missing even when an object was found, so the pointer is tested together
  // with the search result below.
  const CTileConfiguration* looked =
      found.foundEntity ? found.foundEntity->GetAbstractState().FindComponent<CTileConfiguration>() : nullptr;
  if (!found.is_valid_search || looked == nullptr) {
    LogError(fmt::format(L"target: {} does not exist, or is not a tilemap_cg || tilemap_char", name));
    return CommandResult::failure_error_handled;
  }
  // Copied by value, so the loop can change the states of its objects, the looked-at one among
  // them, without altering the tile they are compared with.
  const Tile at = looked->current_tile_x_y;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    if (!obj->GetAbstractState().HasComponent<CTileConfiguration>()) continue;
    CTileConfiguration& config = obj->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CTileConfiguration>();
    const Tile own = config.current_tile_x_y;
    // The horizontal difference is tested first and wins on a diagonal: from (3, 9) towards (5, 2)
    // the object faces right, not up. On the same tile, as for an object told to look at itself,
    // the direction is none.
    if (at.x < own.x)
      config.direction = kTileDirectionLeft;
    else if (at.x > own.x)
      config.direction = kTileDirectionRight;
    else if (at.y > own.y)
      config.direction = kTileDirectionDown;
    else if (at.y < own.y)
      config.direction = kTileDirectionUp;
    else
      config.direction = kTileDirectionNone;
  }
  return CommandResult::success;
}

CommandResult Execute_direction(const ParseInfo& info) {
  Tokens view(info.tokens);
  const TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  const size_t keyword_index = static_cast<size_t>(targets.last_token_index) + 1;
  if (keyword_index >= view.size()) return CommandResult::failure_invalid_tokens;
  const tstring& keyword = view[keyword_index];
  // Down has no test of its own: it stands for the word "down" and for each word that is not left,
  // right or up.
  int32_t direction = kTileDirectionDown;
  if (CommandHelper::IsCmdOption(keyword, L"left"))
    direction = kTileDirectionLeft;
  else if (CommandHelper::IsCmdOption(keyword, L"right"))
    direction = kTileDirectionRight;
  else if (CommandHelper::IsCmdOption(keyword, L"up"))
    direction = kTileDirectionUp;
  for (const std::shared_ptr<NObj>& obj : targets.objs) {
    // The component is looked for in the state as it stands, so targets without a tile
    // configuration are passed over before a state change is pushed for them.
    if (!obj->GetAbstractState().HasComponent<CTileConfiguration>()) continue;
    obj->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CTileConfiguration>().direction = direction;
  }
  return CommandResult::success;
}

}  // namespace NCommands
