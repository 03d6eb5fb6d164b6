// NTileSprite and NTileChar: images standing on a tile of the walk area, moved only by the tile moves and the path
// finder. A tile sprite shows one image or animation; a tile character shows one frame of an eight-row character
// sheet chosen by its walk and facing direction. Made by the walk-area commands.
#pragma once

#include <memory>
#include <unordered_map>

#include "80.Obj/00/StateObj.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;
class Texture;

// The walk speed a new tile walker gets, in whole milliseconds per tile, from `default_walk_speed_ms_per_unit`.
int32_t DefaultWalkSpeedMs();

// The components of every tile sprite and tile character state.
struct sTileSprite : NState_Abstract {
  sTileSprite();
};

struct sTileChar : NState_Abstract {
  sTileChar();
  // The animation state shown ("down.idle" ... "right.walk").
  tstring _state_name;
};

class NTileSprite : public StateObj<sTileSprite> {
 public:
  explicit NTileSprite(const tstring& name);
  ~NTileSprite() override;

  // The sprite showing the image (below "Images/" unless rooted) at `offset` pixels from its tile's centre; empty
  // when the image cannot be loaded or there is no walk area. The caller places and registers it.
  static std::shared_ptr<NTileSprite> Create(const tstring& name, const tstring& image,
                                             const CoreMath::Vector2<int>& offset);
  static std::shared_ptr<NTileSprite> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

 private:
  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

class NTileChar : public StateObj<sTileChar> {
 public:
  // How long one cycle of an animation state lasts: 0 `value` ms, 1 `value` tiles of walking, 2 `value` ms per frame.
  struct AnimationTime {
    int32_t type = 1;
    float value = 2.0f;
  };
  struct StateAnimationInfo {
    int32_t row_index = 0;
    int32_t total_frames = 0;
    AnimationTime animation_time;
  };
  struct ObjData {
    CoreMath::Vector2<int> frame_size_px{1, 1};
    std::shared_ptr<Texture> texture;
    float frame_time_passed_ms = 0;
    std::unordered_map<tstring, StateAnimationInfo> state_animation_infos;
  };

  explicit NTileChar(const tstring& name);
  ~NTileChar() override;

  // The character showing the sheet (below "Images/" unless rooted) cut in frames of `frame_size`, facing
  // `direction`, idle; empty when a frame side is below 1 or the sheet cannot be loaded.
  static std::shared_ptr<NTileChar> Create(const tstring& name, const tstring& sheet,
                                           const CoreMath::Vector2<int>& frame_size,
                                           const CoreMath::Vector2<int>& offset, int32_t direction);
  static std::shared_ptr<NTileChar> CreateFromData(pugi::xml_node obj_node);

  // The length of one cycle of the state for the walk speed (ms per tile); 0 (a failed check) for an unknown type.
  static float animation_total_time_ms(const StateAnimationInfo& info, int32_t walk_speed_ms,
                                       const AnimationTime& time);

  // Chooses the state from the tile moves or the facing, advances the clock and shows the frame.
  void Update() override;
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

  const ObjData& GetObjData() const { return obj_data; }
  ObjData& GetObjData() { return obj_data; }

 private:
  // Shows the frame of the current state at the clock.
  void ShowFrame();
  bool ShouldAdvanceClock(const tstring& state_name);

  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
  ObjData obj_data;
};

}  // namespace qor
