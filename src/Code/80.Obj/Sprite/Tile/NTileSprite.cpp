// NTileSprite's state components, factory, draw and save element; the state components tile characters share.
#include "80.Obj/Sprite/Tile/NTileSprite.h"

#include <fmt/xchar.h>

#include <cmath>
#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/ObjFromData.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// Tile walkers move only by tile moves, the layer tween and the path finder: the plain and local moves are refused.
template <class State>
void AddTileWalkerComponents(State& state) {
  // Both tile state types get their components from this one list, so they keep the same order.
  // Mask and shader come before play state and tweens here, unlike in AddPictureComponents, so the
  // two lists cannot replace each other. The `template` keyword is required because the type of
  // `state` depends on the template parameter.
  state.template AddComponent<CTileConfiguration>();
  state.template AddComponent<CRenderable>();
  state.template AddComponent<CSpriteAnimationCtrl>();
  state.template AddComponent<CTransform>();
  state.template AddComponent<CColour>();
  state.template AddComponent<CMask>();
  state.template AddComponent<CShaderCtrl>();
  state.template AddComponent<CPlayable>(PlayState::playing);
  state.template AddComponent<CTweenCtrl>().SetExcludedTweenTypes({TweenType::MoveX, TweenType::MoveY, TweenType::MoveZ,
                                                                   TweenType::LocalMoveX, TweenType::LocalMoveY,
                                                                   TweenType::LocalMoveZ});
}

}  // namespace

// The walk speed new tile walkers get: the system variable in whole milliseconds per tile (truncated; a value that is
// no number or out of range reads as 0).
int32_t DefaultWalkSpeedMs() {
  const double speed = CoreHelper::SysVars().default_walk_speed_ms_per_unit.getCurVal();
  // Converting a double outside the int range is undefined, so the bound stays just under the
  // largest int32_t, 2147483647. The sign is kept: 250.9 becomes 250 and -3.7 becomes -3.
  if (!std::isfinite(speed) || std::fabs(speed) > 2.0e9) return 0;
  return static_cast<int32_t>(speed);
}

sTileSprite::sTileSprite() { AddTileWalkerComponents(*this); }
sTileChar::sTileChar() { AddTileWalkerComponents(*this); }

NTileSprite::NTileSprite(const tstring& name) : StateObj<sTileSprite>(NType::tilemap_cg, name) {}

NTileSprite::~NTileSprite() = default;

std::shared_ptr<NTileSprite> NTileSprite::Create(const tstring& name, const tstring& image,
                                                 const CoreMath::Vector2<int>& offset) {
  auto sprite = std::make_shared<NTileSprite>(name);
  sTileSprite& state = sprite->ChangeStateInPlace();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  // Loading comes first because the bounds below are taken from the loaded picture's size.
  if (!animation.loadTextureFromFile(NHelper::RemoveQuotes(image))) return nullptr;
  state.GetComponent<CTileConfiguration>().offset_from_tile_center = offset;
  const CoreMath::Vector2<int> size = animation.GetCurrentTextureInfo().render_size;
  state.GetComponent<CTransform>().SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});

  CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
  // A new tile sprite needs a walk area to exist already; without one the sprite built so far is
  // dropped and the caller gets an empty pointer.
  if (!pathfinder.HasWalkAreaObj()) {
    TECORE_REPORT_FAILED("CPathfinderMgr::GetInstance().HasWalkAreaObj()");
    return nullptr;
  }
  // Speed is time per tile, so on tiles of 64 by 32 a step of 400 ms covers 64 pixels across but
  // only 32 down. This is only logged, and creation goes on.
  if (pathfinder.GetWalkTileWidth() != pathfinder.GetWalkTileHeight())
    LogOrConsole(kLogWarning, "tilelayer tile width != height. walk speeds may differ");
  animation.GetData().frames_total_duration_ms_override = DefaultWalkSpeedMs();
  sprite->Update();
  return sprite;
}

void NTileSprite::Render() {
  // The buffer is made at the first draw, so a sprite that is never drawn has none.
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  _sprite_buffer->Render(*this);
}

void NTileSprite::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  // The element stays empty, as this class adds no values of its own to the common object part.
  obj_node.append_child("properties");
}

// Starts from a bare object instead of calling Create, so a load neither requires a walk area nor
// applies DefaultWalkSpeedMs.
std::shared_ptr<NTileSprite> NTileSprite::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NTileSprite>(name); });
}

}  // namespace qor
