// NTrackbar: a slider bound to a numeric script variable (or, by the name "vn_backlog_pos", to the backlog's
// scroll position). Dragging the knob writes the value under the pointer; every frame the knob is placed from the
// variable. The bar draws nothing itself: the knob is a private sprite, never registered or saved. Made by the
// `trackbar` command; NTrackbar_save.cpp holds its save data.
#pragma once

#include <cstdint>
#include <memory>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Clickable/Clickable.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NSprite;
enum class CameraRelationship : int32_t;

struct sTrackbar : NState_Abstract {
  // The components of every track bar state, in order after the node.
  sTrackbar();

  // The knob's images and sounds (the first five are used).
  UIBasicRes resources;
  // Engine coordinates of the start and end of the knob's travel along the axis.
  CoreMath::Vector2<int> position_range{-1, -1};
  bool is_horizontal = true;
  tstring trackVarName;
  // The script the track bar was made in: its variable is looked up as that script sees it (its own variables
  // before the game's), the main script's once it has ended.
  ParserBinding trackVarParser;
  // The variable's value at the start and at the end of the travel; either may be the larger.
  CoreMath::Vector2<int> trackVarRange{0, 0};
  bool ignore_transparent_pixels = false;
};

class NTrackbar : public StateObj<sTrackbar> {
 public:
  explicit NTrackbar(const tstring& name);
  ~NTrackbar() override;

  // The track bar with its knob, its travel from x (horizontal) or y over length units; null when the variable is
  // missing or not a number (logged) or the knob's untouched image cannot be loaded. The caller registers it.
  static std::shared_ptr<NTrackbar> Create(const tstring& name, int32_t x, int32_t y, int32_t r, bool horizontal,
                                           int32_t length, const tstring& var_name, int32_t first, int32_t second,
                                           const UIBasicRes& resources, CameraRelationship camera_relationship);
  static std::shared_ptr<NTrackbar> CreateFromData(pugi::xml_node obj_node);

  void SetIgnoreTransparentPixels(bool ignore);
  // The knob's sprite (never registered).
  const std::shared_ptr<NSprite>& GetTrackball() const { return _trackball; }

  void Update() override;
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

  // Makes the knob, shows its untouched image, binds the clickable and places the knob from the variable.
  bool InitTrackball();
  // The knob's image (and queued sound) for the clickable's state; false when the image cannot be loaded.
  bool UpdateClickableState(CClickable::State state);
  // Places the knob from the variable's value; false when the variable is missing or not a number.
  bool UpdateTrackballVal();
  // Writes the value under the pointer into the variable.
  void setTrackballVal();
  // The clickable's hit test on the knob.
  bool TouchCheck();

 private:
  // The touch state of a track bar rebuilt from a save, taken from the pointer as it finds it (touched over the
  // knob, else untouched) without entering it: a press held when the game was saved is not let go by the load.
  void TakeTouchStateFromPointer();

  std::shared_ptr<NSprite> _trackball;
  // Rebuilt from a save: the first update takes the touch state from the pointer.
  bool _touch_state_from_pointer = false;
};

}  // namespace qor
