// NButton: an image the player touches and clicks, with one image per visual state, touch and click sounds and a
// release action; buttons grouped by a name prefix are a script's choice menu (`wait buttonSelect`). The pointer
// logic is the state's CClickable; the button binds its callbacks to it. Made by the `button` command and the
// backlog; NButton_save.cpp holds its save data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "00.Core/VNState/SysVars.h"
#include "80.Obj/00/StateObj.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CClickable;
class CSpriteBuffer;

enum class BtnState : uint8_t {
  untouched = 0,
  touched = 1,
  clicked = 2,
  clicked_up = 3,
  highlighted = 5,
  none = 6,
};

// A rectangle {left, top, width, height}; negative sizes reach left or up.
struct TouchRect {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  // The left and top edges are inside, the right and bottom edges outside.
  bool Contains(float x, float y) const;
  bool operator==(const TouchRect&) const = default;
};

struct sButton : NState_Abstract {
  // The components of every button state, in order after the node.
  sButton();

  UIBasicRes resources;
  // In image pixels from the top-left corner of the shown image.
  TouchRect touch_area;
  // In engine coordinates, unscaled; tested only when set.
  TouchRect touch_area_screen;
  bool touch_area_screen_set = false;
  // While this expression evaluates to "true" the highlighted image shows.
  tstring highlight_condition;
};

class NButton : public StateObj<sButton> {
 public:
  // What a release does beyond the common handling.
  enum TriggerType : uint8_t {
    trigger_none = 0,
    trigger_backlog_voice = 1,
    trigger_command = 2,
  };

  explicit NButton(const tstring& name);
  ~NButton() override;

  // A new button showing the three images (the touch area and bounds from the clicked image); empty when an image
  // cannot be loaded. The caller places it, binds its callbacks and registers it.
  static std::shared_ptr<NButton> Create(const tstring& name, const UIBasicRes& resources);
  static std::shared_ptr<NButton> CreateFromData(pugi::xml_node obj_node);
  // Reads the trigger from tokens[start] on: nothing or "none", "backlogVoiceReplay <index>", or a command line.
  // False (nothing changed) for "backlogVoiceReplay" without a number.
  static bool ParseTrigger(NButton& button, const std::vector<tstring>& tokens, size_t start);

  // Binds the current state's CClickable to this button and sets the initial state without firing commands.
  void BindClickableCallbacks();
  // True when the state changed.
  bool SetBtnState(BtnState state);
  // The hit test: active filter, group, screen touch area, scaled touch area, opaque pixel.
  bool IsTouchable();
  bool IsHighlighted();
  BtnState GetBtnState();

  bool GetIgnoreTrans() const { return _ignore_trans; }
  void SetIgnoreTrans(bool ignore) { _ignore_trans = ignore; }
  uint8_t GetTriggerType() const { return _trigger_type; }
  void SetTriggerType(uint8_t type) { _trigger_type = type; }
  int32_t GetBacklogVoiceIndex() const { return _backlog_voice_index; }
  void SetBacklogVoiceIndex(int32_t index) { _backlog_voice_index = index; }

  void Update() override;
  // A backlog voice button shown takes its place beside its line again.
  void Update_Render() override;
  // Reads only.
  void Render() override;
  void OnDisable() override;
  void SaveToData(pugi::xml_node obj_node) override;

 private:
  // Step 1 of the hit test: alive, and the name passes the last "btnsActiveStack" pattern.
  bool PassesActiveFilter();
  // The first group whose prefix begins the name is not yet chosen.
  bool PassesGroupFilter();
  void SetImageForState(BtnState state);
  // After the binding of a load: a button saved in a forced state takes back its saved state and picture.
  void RestoreForcedState(const CClickable& saved, const tstring& shown_image);
  void ApplyClickedUp();
  // The prefix of the first group that lists this button; empty when none does.
  std::optional<tstring> FindGroupPrefix();
  void QueueSound(const tstring& object_suffix, const tstring& file);
  void QueueWaitRelease();
  // Backlog voice buttons: the voice is visible, and the button's place beside its line.
  bool HasVisibleBacklogVoice();
  // The backlog shows, with this button's voice among its visible lines.
  bool ShowsOnBacklog();
  void PlaceOnBacklog();
  void ReplayBacklogVoice();

  bool _ignore_trans = false;
  LineTrackVar<BtnState> _btn_state{BtnState::none};
  uint8_t _trigger_type = trigger_none;
  int32_t _backlog_voice_index = -1;
  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

}  // namespace qor
