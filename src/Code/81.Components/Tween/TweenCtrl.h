// CTweenCtrl: an object's tweens. It admits tweens (refusing the types the object never or not now takes),
// steps them through the tween manager once per frame or once per fixed step, destroys its object when a tween
// says so, runs a queue of timed script commands, lets a waiting parser go when the object goes, and saves all
// of it in the object's "CTweenCtrl" node. Every tween command works through it.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "81.Components/Component.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"

namespace qor {

class NObj;

class CTweenCtrl final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CTweenCtrl>(); }
  // One script line run after waiting wait_ms, counted from the frame after the previous command ran (or after
  // it was queued into an empty queue).
  struct TimedCommand {
    TimedCommand() = default;
    TimedCommand(float wait, tstring line, ParserBinding bound = {})
        : wait_ms(wait), command(std::move(line)), bound_parser(std::move(bound)) {}
    float wait_ms = 0;
    tstring command;
    // The script that queued the line: it runs for it (the main script once that one has ended).
    ParserBinding bound_parser;
    bool operator==(const TimedCommand&) const = default;
  };
  using TweenTypes = std::unordered_set<TweenType>;

  CTweenCtrl() = default;
  CTweenCtrl(const CTweenCtrl& other);
  CTweenCtrl& operator=(const CTweenCtrl&) = delete;
  // Lets a parser that waits for one of the tweens read on (see Release).
  ~CTweenCtrl() override;

  // In the player a new object state starts without tweens or timed commands (only the forced exclusions carry
  // over); in the editor and the checks the copy carries everything.
  std::unique_ptr<CComponent> Clone() const override;
  void SaveToData(pugi::xml_node components) const override;
  // Null (a failed check) for an element of another name or a broken TweenInfo child.
  static std::unique_ptr<CTweenCtrl> CreateFromData(pugi::xml_node component_node);

  // The per-frame tweens, then at most one due timed command.
  void Update() override;
  // The fixed-step tweens.
  void Update_Fixed() override;
  // In play mode, lets the parser that waits for the first sync tween read on.
  void Release() override;

  // ---- queries ----
  bool IsTweening() const { return !_tweens.empty(); }
  // Some tween holds a script parser until it ends.
  bool HasSyncTween() const;
  // This object or any object below it has a sync tween.
  bool HasSyncTweenRecursive() const;
  // A copy of the first tween that holds a parser.
  std::optional<TweenInfo> GetSyncTween() const;
  // A copy of the oldest tween of the type.
  std::optional<TweenInfo> GetTweenOfType(TweenType type) const;
  bool HasTweenOfTypes(const TweenTypes& types) const;
  // Some tween destroys its object when it ends.
  bool HasKillEntityTween() const;
  // Some tween was started in the screen space on top now.
  bool HasTweenInCurScreenSpace() const;
  // No timed command waits and every tween runs without end (an empty list counts).
  bool HasOnlyEndlessTweens() const;
  bool CanInterruptSyncTween() const { return true; }
  const std::vector<TweenInfo>& GetTweens() const { return _tweens; }
  const std::vector<TimedCommand>& GetTimedCommands() const { return _tween_stack; }
  const TweenTypes& GetExcludedTweenTypes() const { return _excluded_tween_types_forced; }
  // The type is refused for now by some requester.
  bool IsTypeExcludedByRequest(TweenType type) const;

  // ---- changes ----
  // Admits the tween and applies its first step at once; false when it is refused.
  bool PushTween(TweenInfo tween);
  // Drops every tween without finishing it.
  void ClearTweenStack() {
    _tweens.clear();
    NoteTweenCount();
  }
  // Every tween ends at its next step.
  void FinishAllTweens();
  // A negative wait is refused with a log line.
  bool PushTimedCommand(TimedCommand command);
  void ClearTimedCommands() { _tween_stack.clear(); }
  // The types this object never takes.
  void SetExcludedTweenTypes(TweenTypes types) { _excluded_tween_types_forced = std::move(types); }
  // Refuses the types for now on behalf of the requester; running tweens of those types end at their next step.
  void AddTweenTypeExclusion(const TweenTypes& types, const tstring& requester);
  void RemoveTweenTypeExclusion(const TweenTypes& types, const tstring& requester);

  // Steps the tweens of one pass: the fixed pass takes the eased tweens whose duration is a speed or endless,
  // the per-frame pass all others. Nothing moves while the object is paused.
  void runTweens(bool fixed, double delta_ms);

 private:
  NObj* Owner() const;
  bool OwnerIsPaused() const;
  // Keeps this list's part in the counts of lists holding tweens and fixed-step tweens (see FixedStepWork) in
  // step with the list.
  void NoteTweenCount();

  std::vector<TweenInfo> _tweens;
  TweenTypes _excluded_tween_types_forced;
  std::unordered_map<TweenType, std::unordered_set<tstring>> _excluded_tween_types_requests;
  // Oldest first. A vector: an object starts without timed commands and must not allocate for the empty queue;
  // at most one command leaves it per frame.
  std::vector<TimedCommand> _tween_stack;
  float _tween_stack_elapsed_ms = 0;
  bool _counted_with_tweens = false;
  bool _counted_with_fixed_step_tweens = false;
};

}  // namespace qor
