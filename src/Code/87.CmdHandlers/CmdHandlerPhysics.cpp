// The collision commands: collider objects and tile colliders, the collision checks, and the physics switches.
#include "87.CmdHandlers/CmdHandlerPhysics.h"

#include <fmt/xchar.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;

namespace {

using CommandHelper::StringArg;

using CommandHelper::AreNumbersAt;
using CommandHelper::FloatAt;
using CommandHelper::IntAt;
using CommandHelper::IsNumberAt;

// A collider name that no collider holds yet and no object of another type uses.
bool ColliderNameIsFree(const tstring& name) {
  // The search is limited to colliders, so a valid result without an object means the name can be
  // used, while an invalid search counts as not free.
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::collider_rect}, true);
  if (!found.is_valid_search) return false;
  if (found.foundEntity) {
    LogError(fmt::format(L"collider with name: {} already exists.", name));
    return false;
  }
  return true;
}

bool PreventsEntry(const std::vector<tstring>& tokens) {
  // Only the last token is looked at, so the option must close the line. The empty test comes
  // first because back() needs an element.
  return !tokens.empty() && CommandHelper::IsCmdOption(tokens.back(), L"preventEntry");
}

// The walk area, asked fresh (which also updates the occupied tiles); logs when there is none.
bool HasWalkArea() {
  if (CPathfinderMgr::GetInstance().HasWalkAreaObj()) return true;
  LogError(L"walk area does not exist");
  return false;
}

// The walk area's tile layer; null (logged as no walk area) when the walk area is a model.
NTilelayer* WalkAreaLayer() {
  NObj* obj = CPathfinderMgr::GetInstance().GetWalkAreaObj();
  // The order of the tests matters: null first, then the type, and only then the cast that
  // HasBuffer needs. A caller that gets a layer back may therefore use its buffer without asking
  // again.
  if (obj == nullptr || obj->GetNType() != NType::tilemap_layer || !static_cast<NTilelayer*>(obj)->HasBuffer()) {
    LogError(L"walk area does not exist");
    return nullptr;
  }
  return static_cast<NTilelayer*>(obj);
}

CommandResult AddCheck(const ParseInfo& info, CollisionType type) {
  // All words from token 3 on are joined into the one command line that the check carries.
  const tstring command = StringArg(NHelper::joinTokens(info.tokens, 3));
  if (!CColliderMgr::GetInstance().AddCollisionCheck(StringArg(info.tokens[1]), StringArg(info.tokens[2]), type,
                                                     command, L""))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

// addColliderRect and addColliderSphere.
CommandResult AddChildCollider(const ParseInfo& info, bool sphere) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring parent_name = StringArg(tokens[1]);
  // The defaults for a line that names only the parent: for "hero" the collider is "hero_collider"
  // and its group is "hero".
  tstring collider_name = parent_name + L"_collider";
  tstring group = parent_name;
  size_t first = 2;
  // The first number found decides the layout. "hero 0 0 50 80" starts at token 2 with both
  // defaults; "hero foes 0 0 50 80" gives the group and starts at 3; "hero box foes 0 0 50 80"
  // gives name and group and starts at 4. A group or collider name that is itself a number would
  // be taken for a coordinate.
  if (!IsNumberAt(tokens, 2)) {
    if (IsNumberAt(tokens, 3)) {
      group = StringArg(tokens[2]);
      first = 3;
    } else {
      collider_name = StringArg(tokens[2]);
      group = StringArg(tokens[3]);
      first = 4;
    }
  }
  // Both shapes need four numbers: x, y, width and height for a rectangle; x, y, r and the
  // sphere's size for a sphere.
  if (!AreNumbersAt(tokens, first, 4)) return CommandResult::failure_invalid_tokens;

  const std::shared_ptr<NObj> parent = CObjHelper::getObjWithName(parent_name);
  if (!parent) {
    LogError(fmt::format(L"parent: {} does not exist", parent_name));
    return CommandResult::failure_error_handled;
  }
  // Checked before anything is built, so a name already in use leaves the parent unchanged.
  if (!ColliderNameIsFree(collider_name)) return CommandResult::failure_error_handled;

  // The size is read as whole numbers. The sphere takes only the fourth number here, since its
  // third one is part of the position set further down.
  const std::shared_ptr<NColliderRect> obj =
      sphere ? NColliderRect::CreateSphere(collider_name, static_cast<float>(IntAt(tokens, first + 3)))
             : NColliderRect::CreateRect(collider_name, IntAt(tokens, first + 2), IntAt(tokens, first + 3));
  // On a sprite the numbers count from the middle of its picture.
  float x = FloatAt(tokens, first);
  float y = FloatAt(tokens, first + 1);
  // A parent without a sprite component, or whose sprite has no texture at the moment, keeps the
  // numbers as written.
  if (const auto* sprite = parent->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()) {
    if (const std::optional<TextureInfo> texture = sprite->GetCurrentTextureInfo_Optional();
        texture && texture->texture != nullptr) {
      // Half the rendered size moves the origin to the middle: on a picture of 200 by 100, the
      // position 10 -20 becomes 110 30. The size is taken once, now; a later change of picture
      // does not move the collider.
      x += static_cast<float>(texture->render_size.x) * 0.5f;
      y += static_cast<float>(texture->render_size.y) * 0.5f;
    }
  }
  sColliderRect& state = obj->ChangeState(NStateGetMethod::PUSH);
  if (sphere)
    state.GetComponent<CTransform>().setQorPositionXYR({x, y, FloatAt(tokens, first + 2)});
  else
    state.GetComponent<CTransform>().SetPositionXY({x, y});
  CCollider::Data& collider = state.GetComponent<CCollider>().GetData();
  // Colliders given the same group name ask the manager for the same group, which is how the
  // collision checks can address several of them by one word.
  collider.group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupId(group));
  // The flag is only ever raised here; without the option the component's own default stays.
  if (PreventsEntry(tokens)) collider.prevent_entry = true;

  // The collider hangs on its parent's node and is not added to the object manager directly, in
  // contrast to colliderRect. clearChildColliders finds it there again.
  if (!parent->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(obj)) {
    // Two commands share this body, so the report picks the name of the one that was run.
    ReportFailedCheck("parent->ChangeAbstractState(NStateGetMethod::PUSH) .GetComponent<CNode>().AddChild(obj)",
                      __FILE__, __LINE__, sphere ? "Execute_addColliderSphere" : "Execute_addColliderRect");
    return CommandResult::failure_error_handled;
  }
  return CommandResult::success;
}

}  // namespace

CommandResult Execute_runPhysics(const ParseInfo& info) {
  if (!NHelper::checkTokensAreBool(info.tokens, {1})) return CommandResult::failure_invalid_tokens;
  // The value is pushed as a new one on the system variable and not written over the old one; the
  // token has been checked as a bool just before.
  CoreHelper::SysVars().run_physics.PushNewVal(NHelper::isTrueToken(info.tokens[1]));
  return CommandResult::success;
}

CommandResult Execute_intersectAllowance(const ParseInfo& info) {
  if (!IsNumberAt(info.tokens, 1)) return CommandResult::failure_invalid_tokens;
  // Read as a whole number, so a fraction in the script is not kept.
  CoreHelper::SysVars().physics_intersect_allowance.PushNewVal(IntAt(info.tokens, 1));
  return CommandResult::success;
}

CommandResult Execute_colliderRect(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // A word at token 2 that is not a number is the group, and the numbers then start one token
  // later. In "wall 0 0 50 80" the collider is its own group "wall"; in "wall solid 0 0 50 80" the
  // group is "solid".
  const bool named_group = !IsNumberAt(tokens, 2);
  const size_t first = named_group ? 3 : 2;
  if (!AreNumbersAt(tokens, first, 4)) return CommandResult::failure_invalid_tokens;
  const tstring name = StringArg(tokens[1]);
  const tstring group = named_group ? StringArg(tokens[2]) : name;
  if (!ColliderNameIsFree(name)) return CommandResult::failure_error_handled;

  const std::shared_ptr<NColliderRect> obj =
      NColliderRect::CreateRect(name, IntAt(tokens, first + 2), IntAt(tokens, first + 3));
  sColliderRect& state = obj->ChangeState(NStateGetMethod::PUSH);
  // The position is used as written: there is no parent here, and so no shift to the middle of a
  // picture as in AddChildCollider.
  state.GetComponent<CTransform>().SetPositionXY({FloatAt(tokens, first), FloatAt(tokens, first + 1)});
  CCollider::Data& collider = state.GetComponent<CCollider>().GetData();
  collider.group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupId(group));
  if (PreventsEntry(tokens)) collider.prevent_entry = true;
  // Without a parent to hang on, the collider is handed to the object manager itself.
  CObjMgr::GetInstance().AddToEntities(obj);
  return CommandResult::success;
}

CommandResult Execute_addColliderRect(const ParseInfo& info) { return AddChildCollider(info, false); }

CommandResult Execute_addColliderSphere(const ParseInfo& info) { return AddChildCollider(info, true); }

namespace {
// A tile collider on the walk layer's tile, named and grouped, made a child of the layer.
CommandResult MakeTileCollider(NTilelayer& layer, const tstring& name, uint32_t group_id,
                               const CoreMath::Vector2<int>& tile) {
  // Dereferenced without a test: the layer must have a buffer, which WalkAreaLayer has checked for
  // both callers.
  const CTilemapBuffer& buffer = *layer.Buffer();
  const int tw = buffer._tile_width;
  const int th = buffer._tile_height;
  const std::shared_ptr<NColliderRect> obj = NColliderRect::CreateRect(name, tw, th);
  sColliderRect& state = obj->ChangeState(NStateGetMethod::PUSH);
  CTransform& transform = state.GetComponent<CTransform>();
  // The tile's place in the layer is its index times the tile size: tile 3, 2 with tiles of 32 by
  // 32 gives 96, 64. The product is formed in 64 bits because a large tile number from a script
  // could overflow an int.
  transform.SetPositionXY({static_cast<float>(int64_t{tile.x} * tw), static_cast<float>(int64_t{tile.y} * th)});
  transform.SetBoundsCentred({static_cast<float>(tw), static_cast<float>(th)});
  CCollider::Data& collider = state.GetComponent<CCollider>().GetData();
  collider.group_id = group_id;
  // CreateRect makes a plain rectangle; these two settings turn it into a tile collider that is
  // judged by tile overlap.
  collider.shape = ColliderType::rect_tile;
  collider.accept_collision_type = JudgeCollisionType::tile_overlap;
  // The tile number is stored beside the position, since a collider judged by tiles needs its tile
  // and not just its place.
  state.AddComponent<CTileConfiguration>().SetCurrentTileXY(tile);

  if (!layer.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().AddChild(obj))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

// colliderTile; `walk_area_checked` when the caller has just found the walk area (asking walks the whole scene).
CommandResult ColliderTile(const ParseInfo& info, bool walk_area_checked) {
  const std::vector<tstring>& tokens = info.tokens;
  const bool named_group = !IsNumberAt(tokens, 2);
  // Same reading as in colliderRect, with two numbers: "c1 4 7" is tile 4, 7 in group "c1", while
  // "c1 doors 4 7" puts it in group "doors".
  const size_t first = named_group ? 3 : 2;
  if (!AreNumbersAt(tokens, first, 2)) return CommandResult::failure_invalid_tokens;
  if (!walk_area_checked && !HasWalkArea()) return CommandResult::failure_error_handled;
  const tstring name = StringArg(tokens[1]);
  const tstring group = named_group ? StringArg(tokens[2]) : name;
  if (!ColliderNameIsFree(name)) return CommandResult::failure_error_handled;
  // Needed in addition to the walk area test above, which also passes when the walk area is a
  // model; only a tile layer can carry the collider.
  NTilelayer* layer = WalkAreaLayer();
  if (layer == nullptr) return CommandResult::failure_error_handled;
  const CoreMath::Vector2<int> tile{IntAt(tokens, first), IntAt(tokens, first + 1)};
  return MakeTileCollider(*layer, name, static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupId(group)),
                          tile);
}

// Whether a name made of the prefix and a number reads as itself, as the name and as the group: no quote, no
// variable bracket, and the prefix itself no number (a number there would be read as the tile's x).
bool PrefixReadsAsItself(const tstring& prefix) {
  // The number case by example: with prefix "7", the words "colliderTile 70 7 2 1" have a number
  // at token 2, so they mean tile 7, 2 and not tile 2, 1 in group "7". Such prefixes must go the
  // slower way through ColliderTile to keep that reading.
  return !prefix.empty() && prefix.find_first_of(L"\"{}") == tstring::npos && !NHelper::checkStringIsNumber(prefix);
}
}  // namespace

CommandResult Execute_colliderTile(const ParseInfo& info) { return ColliderTile(info, false); }

CommandResult Execute_addColliderTile(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  const tstring name = StringArg(tokens[1]);
  // The group is taken only from a line of exactly three tokens; otherwise the object's name is
  // the group.
  const tstring group = tokens.size() == 3 ? StringArg(tokens[2]) : name;
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::tilemap_cg, NType::tilemap_char}, true);
  if (!found.is_valid_search || !found.foundEntity) {
    LogError(fmt::format(L"name: {} does not exist or is not a tilemap_cg", name));
    return CommandResult::failure_error_handled;
  }
  // The collider's size comes from the walk area's tiles, so without one there is nothing to
  // measure by. The test stands before the state change, so a failure leaves the object as it was.
  if (!HasWalkArea()) return CommandResult::failure_error_handled;

  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
  NState_Abstract& state = found.foundEntity->ChangeAbstractState(NStateGetMethod::PUSH);
  // Held by value, so it does not depend on the component's storage while the collider component
  // is added below.
  const CoreMath::Vector2<int> offset = state.GetComponent<CTileConfiguration>().offset_from_tile_center;
  // The object becomes a collider itself instead of getting a child. That is why
  // clearChildColliders has a separate step for the target's own collider.
  CCollider::Data& collider = state.AddComponent<CCollider>().GetData();
  collider.shape = ColliderType::rect_tile;
  collider.group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupId(group));
  collider.size = {pathfinder.GetWalkTileWidth(), pathfinder.GetWalkTileHeight()};
  collider.accept_collision_type = JudgeCollisionType::tile_overlap;
  // The rectangle is shifted against the object's own offset so that it stays on the tile: an
  // object drawn 5, -8 from the tile centre gets a rectangle offset of -5, 8.
  collider.rect_offset = {-offset.x, -offset.y};
  return CommandResult::success;
}

CommandResult Execute_addColliderTileLayer(const ParseInfo& info) {
  const tstring name = StringArg(info.tokens[1]);
  // The search admits only tile layers, which makes the downcast further down valid.
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, {NType::tilemap_layer}, true);
  if (!found.is_valid_search || !found.foundEntity) {
    LogError(fmt::format(L"name: {} does not exist or is not a tilemap_layer", name));
    return CommandResult::failure_error_handled;
  }
  if (!HasWalkArea()) return CommandResult::failure_error_handled;
  const tstring& prefix = info.tokens[2];
  const int width = CPathfinderMgr::GetInstance().GetWalkTilesX();
  // Tile coordinates come from the walk area's width: a map 0 tiles wide has none.
  if (width <= 0) {
    LogError(fmt::format(L"walk area of {} tiles wide, cannot add tile colliders", width));
    return CommandResult::failure_error_handled;
  }
  auto& layer = static_cast<NTilelayer&>(*found.foundEntity);
  if (!layer.HasBuffer()) return CommandResult::failure_error_handled;
  const CTilemapBuffer& buffer = *layer.Buffer();
  const auto layer_info = buffer._layer_info.find(layer.GetLayerName());
  // A layer without an entry in its buffer has no cells, which counts as done and not as an error.
  if (layer_info == buffer._layer_info.end()) return CommandResult::success;
  // The cells are copied: the colliders made below join the scene while the loop runs. They are no tile walkers,
  // so the walk area found above stays as it is for every cell.
  const std::vector<int> data = layer_info->second.data;

  // When the names read as themselves, the name found free is the collider's name, the group and the walk layer
  // are the same for every cell, and the cell gives the tile: each collider is made directly. Otherwise each
  // cell runs colliderTile's own reading of its words.
  const bool direct = PrefixReadsAsItself(prefix);
  // Filled at the first cell that needs it. A layer whose cells are all 0 thus succeeds without
  // the walk area having to be a tile layer, and the group is looked up once instead of per cell.
  NTilelayer* walk_layer = nullptr;
  uint32_t group_id = 0;
  // Runs on over all cells and is not reset, so names already tried are not tried again for the
  // next cell.
  int counter = 0;
  tstring collider_name;
  for (size_t cell = 0; cell < data.size(); ++cell) {
    // A cell of 0 gets no collider and uses up no number.
    if (data[cell] == 0) continue;
    // Steps to the first number whose name is unused: with "wall0" and "wall1" present, prefix
    // "wall" gives "wall2".
    for (;;) {
      // Tested before each use, so the increments below cannot overflow the int.
      if (counter >= INT_MAX) {
        LogError(fmt::format(L"idx: {} has passed max limit, cannot add tile collider", INT_MAX));
        return CommandResult::failure_error_handled;
      }
      collider_name = prefix;
      collider_name += std::to_wstring(counter);
      // Asks for an object of any type, not just colliders, since a name in use by something else
      // is no good either.
      if (!CObjHelper::getObjWithName(collider_name)) break;
      ++counter;
    }
    if (direct) {
      if (walk_layer == nullptr) {
        walk_layer = WalkAreaLayer();
        if (walk_layer == nullptr) return CommandResult::failure_error_handled;
        group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupId(prefix));
      }
      // Cells are stored row by row: with a width of 10, cell 23 is tile 3, 2. The width is the
      // walk area's, so this fits a layer that is as wide as the walk area.
      const CoreMath::Vector2<int> tile{static_cast<int>(cell) % width, static_cast<int>(cell) / width};
      // The first failure ends the command; colliders made for earlier cells stay.
      if (const CommandResult result = MakeTileCollider(*walk_layer, collider_name, group_id, tile);
          result != CommandResult::success)
        return result;
      // The name is now the collider's: the next free one is further on (asking for it again would find it).
      ++counter;
      continue;
    }
    ParseInfo tile_info;
    // Builds the line a script would have written, such as "colliderTile wall0 wall 3 2". The
    // counter is not moved on here: the name search for the next cell steps over the name if it
    // has been taken.
    tile_info.tokens = {L"colliderTile", collider_name, prefix, std::to_wstring(static_cast<int>(cell) % width),
                        std::to_wstring(static_cast<int>(cell) / width)};
    // The flag is true because the walk area was tested at the top; repeating that for each cell
    // would walk the scene every time.
    if (const CommandResult result = ColliderTile(tile_info, true); result != CommandResult::success) return result;
  }
  return CommandResult::success;
}

CommandResult Execute_onCollisionStart(const ParseInfo& info) { return AddCheck(info, CollisionType::collision_start); }

CommandResult Execute_onCollisionCont(const ParseInfo& info) {
  return AddCheck(info, CollisionType::collision_continue);
}

CommandResult Execute_onCollisionExit(const ParseInfo& info) { return AddCheck(info, CollisionType::collision_exit); }

CommandResult Execute_onFaceCollision(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  static const std::pair<const wchar_t*, int32_t> kSides[] = {{L"left", 1}, {L"right", 2}, {L"up", 3}, {L"down", 4}};
  std::unordered_set<int32_t> directions;
  // The side words begin behind the two names.
  size_t d = 3;
  // One pass in the table's order, moving on a token at each match, so the sides must be written
  // as left, right, up, down. "left up" gives sides 1 and 3 and leaves the index at 5, where the
  // rest of the line starts.
  for (const auto& [word, side] : kSides) {
    if (!CommandHelper::IsCmdOptionAt(tokens, d, word)) continue;
    directions.insert(side);
    ++d;
  }
  // At least one side is required.
  if (directions.empty()) return CommandResult::failure_invalid_tokens;
  tstring condition;
  // The length test keeps a lone quote mark from counting as both the opening and the closing one.
  const bool quoted =
      d < tokens.size() && tokens[d].size() >= 2 && tokens[d].front() == L'"' && tokens[d].back() == L'"';
  // A quoted token is the condition only when more follows. In left "a > 1" hide b it is the
  // condition and "hide b" the command; in left "hide b" it is the last token and becomes the
  // command.
  if (quoted && d + 1 < tokens.size()) {
    condition = StringArg(tokens[d]);
    ++d;
  }
  // With no tokens left the command is empty, and the check is still added.
  const tstring command = d < tokens.size() ? StringArg(NHelper::joinTokens(tokens, d)) : tstring{};
  if (!CColliderMgr::GetInstance().AddFaceCollisionCheck(StringArg(tokens[1]), StringArg(tokens[2]), command, condition,
                                                         directions))
    return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_clearChildColliders(const ParseInfo& info) {
  const tstring name = StringArg(info.tokens[1]);
  const std::shared_ptr<NObj> target = CObjHelper::getObjWithName(name);
  if (!target) {
    LogError(fmt::format(L"target: {} does not exist", name));
    return CommandResult::failure_error_handled;
  }
  NState_Abstract& state = target->ChangeAbstractState(NStateGetMethod::PUSH);
  // Goes by the collider component and not by the object type, so every direct child that has one
  // is removed; other children stay.
  state.GetComponent<CNode>().RemoveChildrenIf(
      [](const std::shared_ptr<NObj>& child) { return child && child->GetAbstractState().HasComponent<CCollider>(); });
  // A collider on the target itself, as addColliderTile makes it, is switched off but not removed:
  // the component and its settings remain in the state.
  if (CCollider* own = state.FindComponent<CCollider>()) own->GetData().active = false;
  return CommandResult::success;
}

CommandResult Execute_clearCollisionChecks(const ParseInfo&) {
  CColliderMgr::GetInstance().ClearCollisionChecks();
  return CommandResult::success;
}

CommandResult Execute_removeCollisionChecks(const ParseInfo& info) {
  CColliderMgr::GetInstance().RemoveCollisionChecks(info.tokens[1], info.tokens[2]);
  return CommandResult::success;
}

}  // namespace NCommands
