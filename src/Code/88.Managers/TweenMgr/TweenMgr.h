// CTweenMgr: where tween time runs. execTween advances one tween by one step (completing at once while editing
// or skipping text, ending, repeating and reversing cycles, releasing a waiting parser); the appliers set the
// tweened property for a time. The manager itself keeps the tweens of script variables, stepped by the core's
// fixed step and saved with the game. Object tweens are kept by each object's CTweenCtrl.
#pragma once

#include <cstdint>
#include <deque>

#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "90.Utility/Math/Vector.h"
#include "90.Utility/Singleton/Singleton.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NState_Abstract;

// What a step of a tween asks of its owner.
enum class TweenStepResult : uint8_t {
  running = 0,
  finished = 1,
  finished_destroy = 2,  // end the tween and destroy its target object
};

// Where a moving object may go and the side on which something blocked it: 0 none, 1 while moving toward +x,
// 2 toward -x, 3 toward +y, 4 toward -y.
struct CollisionProbe {
  CoreMath::Vector3 position;
  int side = 0;
};

// The position a move from old_position to new_position ends at when the object's first wall-stopping collision
// rectangle meets an immovable collider (x, y and the layer value r).
CollisionProbe position_after_any_collision(NState_Abstract& state, const CoreMath::Vector3& old_position,
                                            const CoreMath::Vector3& new_position, const TweenInfo& tweenInfo);
// The position pushed out by distance on the blocked axis when the motion goes toward the blocked side; otherwise
// the position unchanged and side 0.
CollisionProbe push_out_along_motion(CoreMath::Vector3 position, const CoreMath::Vector3& motion, int side,
                                     float distance);

class CTweenMgr : public CoreUtility::Singleton<CTweenMgr> {
 public:
  CTweenMgr() = default;
  virtual ~CTweenMgr() = default;

  // Advances the tween by one step of delta_ms (the first step counts at least 1 ms).
  TweenStepResult execTween(TweenInfo& tweenInfo, double delta_ms);
  // Sets the tweened property for time t; step is the time since the previous step.
  TweenStepResult applyTween(TweenInfo& tweenInfo, double t, double step);
  // The channel's value at t: eased between init and dest; a linear tween never pulls the value back behind
  // current nor past dest. A channel marked untouched keeps current.
  double getTweenValue(const TweenInfo& tweenInfo, double t, float current, double init, double dest,
                       double duration) const;
  static double applyEasing(TweenMethod method, double fraction);

  // Admits a variable tween: applies its first step at once and queues it while it runs.
  void pushExternalTween(TweenInfo tween);
  // One fixed step of every queued variable tween.
  void Update();
  const std::deque<TweenInfo>& GetTweens() const { return _tweens; }

  bool SaveToData(pugi::xml_node parent) const;
  bool CreateFromData(pugi::xml_node parent);
  // Queues of one length with equal records (targets aside).
  bool operator==(const CTweenMgr& other) const { return _tweens == other._tweens; }

  // ---- appliers, one per tween type family ----
  TweenStepResult applyTween_Move(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_LocalMove(TweenInfo& tweenInfo, double t, float step);
  TweenStepResult applyTween_TileMove(TweenInfo& tweenInfo, double t, float step);
  TweenStepResult applyTween_Speed(TweenInfo& tweenInfo, double t, float step);
  TweenStepResult applyTween_Acceleration(TweenInfo& tweenInfo, double t, float step);
  TweenStepResult applyTween_Rotate(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_Zoom(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_Colour(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_HSL(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_Volume(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_VarChange(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_Shader(TweenInfo& tweenInfo, double t);
  TweenStepResult applyTween_DelayedDestroy(TweenInfo& tweenInfo, double t);

 private:
  // The tween completes at once: its end values on a finite back-and-forth tween, see execTween.
  TweenStepResult completeLoopingTweenNow(TweenInfo& tweenInfo, bool& done);

  std::deque<TweenInfo> _tweens;
};

}  // namespace qor
