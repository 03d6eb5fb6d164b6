// CClickable: the touch state of an interface object (button, track bar). Once per frame it combines "l.click",
// the owner's hit test and the visibility conditions into one of five states, calls the owner's callback for the
// state it enters and hands the owner's touch and release commands to the picking manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "81.Components/Component.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "Common.h"

namespace qor {

class CClickable final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CClickable>(); }
  enum class State : uint8_t {
    untouched = 0,
    touched = 1,
    clicked = 2,
    click_held = 3,
    clicked_up = 4,
  };

  struct Data {
    // 0: pointer with hover; 1: touch screen; any other value is refused by UpdateInput.
    int8_t touch_mode = 0;
    State state = State::untouched;
    State state_prev = State::untouched;
    // Applied instead of reading input while set.
    std::optional<State> state_forced;
    std::function<bool()> touch_check;
    std::function<void()> on_untouched;
    std::function<void()> on_touched;
    std::function<void()> on_clicked;
    std::function<void()> on_click_held;
    std::function<void()> on_clicked_up;
    tstring on_touch_start_qor_command;
    tstring on_touch_exit_qor_command;
    tstring on_clicked_up_qor_command;
    // The scripts the three commands were given in: each runs for its own (the main script once that one ends).
    ParserBinding on_touch_start_bound;
    ParserBinding on_touch_exit_bound;
    ParserBinding on_clicked_up_bound;
    // A press that leaves the object keeps the click going (dragged knobs).
    bool keep_clicked = false;
    // The owner's screen space: input is taken only while it is the top one.
    tstring screen_space_name;
    // The least effective alpha (0 to 255) the owner must have to take input.
    float touch_min_alpha = 255.0f;
    // Not saved; bound by the owner. Whether the owner draws itself now (empty: it does): a frame that leaves it
    // out does not show it, so a press begun then takes nothing of it.
    std::function<bool()> drawn_check;
    // Not saved. What the object saw of the press held now, one record for every copy of its state (the copies
    // the script lines keep are the same object on the screen).
    struct PressSeen {
      // Whether the press held now may click: it began after the object was on the screen, taking input. A press
      // that began before (the object not yet made, not yet drawn, under another screen space, too faint) never
      // clicks it; the next release arms it again.
      bool armed = false;
      // The last frame drawn showed the object taking input, and it has taken input since: a press that begins
      // now began after the player saw it.
      bool shown = false;
    };
    std::shared_ptr<PressSeen> press_seen = std::make_shared<PressSeen>();
  };

  // The touch mode comes from the engine's current input type.
  CClickable();

  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CClickable>(*this); }
  void SaveToData(pugi::xml_node components) const override;
  static std::unique_ptr<CClickable> CreateFromData(pugi::xml_node component_node);

  Data& GetData() { return data; }
  const Data& GetData() const { return data; }

  void SetTouchCheck(std::function<bool()> f) { data.touch_check = std::move(f); }
  void SetOnUntouched(std::function<void()> f) { data.on_untouched = std::move(f); }
  void SetOnTouched(std::function<void()> f) { data.on_touched = std::move(f); }
  void SetOnClicked(std::function<void()> f) { data.on_clicked = std::move(f); }
  void SetOnClickHeld(std::function<void()> f) { data.on_click_held = std::move(f); }
  void SetOnClickedUp(std::function<void()> f) { data.on_clicked_up = std::move(f); }
  void SetKeepClicked(bool keep) { data.keep_clicked = keep; }
  // Gives the object one of its three command lines, bound to the script current now.
  void SetCommand(tstring Data::*command, tstring line);

  // The frame's input step; true when this object took the press this frame.
  bool UpdateInput() override;
  // Before a frame is drawn: notes whether that frame shows the object taking input.
  void Update_Last() override;
  // What the pick of the pointer's owner asks before the objects' update (see CPickingMgr): the owner takes input
  // now and the pointer is over it; and it holds a press it took (clicked or held, not a forced state).
  bool TakesPointerNow() const;
  bool HoldsPress() const;
  // Enters the state: callback, then the command the change issues (gameplay mode only).
  void SetState(State state);

  // Saved fields only (callbacks, touch mode, keep-clicked and screen space are bound again by the owner).
  bool operator==(const CClickable& other) const;

 private:
  // The pointer rule (mode 0) and the touch rule (mode 1) over one frame's input.
  bool ApplyPointerRule(bool over, bool held, bool press_began);
  bool ApplyTouchRule(bool over, bool held);
  bool ApplyFallback(bool over, bool held);
  // The object takes no input this frame: whatever press is held was not seen beginning.
  void StopTakingInput();
  // Arms or disarms the press by this frame's "l.click"; true when the press held now may click.
  bool ArmPress(bool held, bool press_began);
  // Input is not taken this frame: another screen space is on top, it is locked, or the owner is too faint.
  bool IsInputBlocked() const;
  // Input is read at all this frame: no forced state, no free camera, input not blocked, a known touch mode.
  bool ReadsInput() const;
  // The pointer reaches the owner: it is the owner the picking manager gave the pointer this step, or none was.
  bool PointerReachesOwner() const;
  void IssueCommand(const tstring& command, const ParserBinding& binding) const;
  ParserBinding& BindingOf(tstring Data::*command);

  Data data;
};

}  // namespace qor
