// TweenInfo: the record of one running tween (target, property, easing, values, duration, loops and the script
// that asked for it) and its "TweenInfo" save element. Built by the tween commands, stepped by CTweenMgr, held
// by value in the tween controllers and in the manager's queue of variable tweens.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NObj;

// The property a tween changes; stored as one byte in saves.
enum class TweenType : uint8_t {
  Colour = 0,
  HSL = 1,
  SpeedX = 2,
  SpeedY = 3,
  SpeedZ = 4,
  AccelerationX = 5,
  AccelerationY = 6,
  AccelerationZ = 7,
  MoveX = 8,
  MoveY = 9,
  MoveZ = 10,  // world z (layer value x 100)
  MoveR = 11,  // layer value
  LocalMoveX = 12,
  LocalMoveY = 13,
  LocalMoveZ = 14,
  TileMoveX = 15,
  TileMoveY = 16,
  RotateX = 17,
  RotateY = 18,
  RotateZ = 19,
  ZoomX = 20,
  ZoomY = 21,
  ZoomZ = 22,
  Volume = 23,
  VarChange = 24,
  Shader = 25,
  DelayedDestroy = 26,
  none = 27,  // what a default-built record holds
};

// The easing method; scripts write it as "a" and the number. Numbers without a curve ease like Linear.
enum class TweenMethod : uint8_t {
  Linear = 1,
  QuadIn = 2,
  QuadOut = 3,
  QuadInOut = 4,
  ExpoIn = 5,
  ExpoOut = 6,
  ExpoInOut = 7,
  CircIn = 8,
  CircOut = 9,
  CircInOut = 10,
  BackIn = 11,
  BackOut = 12,
  BackInOut = 13,
  ElasticIn = 14,
  ElasticOut = 15,
  ElasticInOut = 16,
  BounceIn = 17,
  BounceOut = 18,
  BounceInOut = 19,
  unknown = 21,
};

namespace TweenValueMarker {
// In initVals or destVals: the channel's current value, filled in before the tween starts.
inline constexpr float current = std::numeric_limits<float>::max();
// In initVals or destVals: a channel the tween leaves alone.
inline constexpr float untouched = std::numeric_limits<float>::min();
}  // namespace TweenValueMarker

struct TweenInfo {
  enum class DurationType : int32_t {
    total_time_ms = 0,
    unit_per_sec = 1,           // the time is a speed; the cycle lasts distance / speed
    unit_per_sec_endless = 2,   // never ends by time
    total_time_ms_endless = 3,  // never ends by time
  };
  struct Duration {
    DurationType type = DurationType::total_time_ms;
    double time = 0;
    bool one_frame_only = false;  // ends after one applied step
  };
  // Nothing (a default-built or restored record), an object (not owned) or a script variable's name.
  using Target = std::variant<std::monostate, NObj*, tstring>;

  TweenInfo() = default;
  TweenInfo(Target target, TweenType tweenType, TweenMethod method, Duration duration, std::vector<float> initVals,
            std::vector<float> destVals, bool isSyncCmd, bool killEntityWhenDone);

  // The cycles to play for the current play type (twice the count for back and forth); a negative count
  // changes nothing.
  void SetReps(int reps);
  int GetRepsDest() const { return tween_reps_dest; }
  // Ends a step at time t: true when the tween is done; a repeated or reversed cycle sets t and passed_ms back
  // to 0 (defined with the tween manager, whose applier it may run once).
  bool checkFinishOrLoop(double& t);
  // Advanced in the fixed step rather than per frame: a duration that is not plain time with an eased method.
  bool IsFixedStepTween() const;
  // Every field but the target and _duration_ms.
  bool operator==(const TweenInfo& other) const;

  // Appends one "TweenInfo" element (the target is not written).
  void SaveToData(pugi::xml_node parent) const;
  // A record from one "TweenInfo" element; null for an element of another name.
  static std::unique_ptr<TweenInfo> CreateFromData(pugi::xml_node tweeninfo_node);

  Target target;
  TweenType tweenType = TweenType::none;
  TweenMethod method = TweenMethod::unknown;
  bool killEntityWhenDone = false;
  tstring source_script_custom_id;
  int32_t source_script_id = -1;
  int32_t trigger_line = -1;
  bool isSyncCmd = false;
  tstring screenspace_name;
  // 0: completes at once while text is skipped; any other value (2 from "skipNone") never does.
  int32_t skip_condition = 0;
  double passed_ms = 0;
  Duration duration;
  tstring tween_loop_cmd;
  // The play types (the loop command's first number, saved as it is); any other value never ends by cycles.
  static constexpr int32_t kPlayOnce = 0;
  static constexpr int32_t kPlayRepeat = 1;
  static constexpr int32_t kPlayBackAndForth = 2;  // each leg a cycle
  static constexpr int32_t kPlayEndless = 3;       // what the tween controller counts as endless
  int32_t tween_play_type = kPlayOnce;
  int32_t tween_reps_dest = -1;  // -1: no limit
  int32_t tween_reps_cur = -1;
  std::vector<float> initVals;
  std::vector<float> destVals;
  std::vector<float> extra_data;
  // The length of one cycle, never negative.
  double _duration_ms = 0;
};

}  // namespace qor
