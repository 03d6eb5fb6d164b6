// CTweenCtrl: an object's tweens. This first form holds the tween list and the queries the object base and the
// object look-ups ask of it; stepping, pushing rules and the save node join with the tween manager.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "81.Components/Component.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"

namespace qor {

// TODO(tween controller): pushing with its type rules, the passes through the tween manager, the timed
// commands, Release and the save node.
class CTweenCtrl : public CComponent {
 public:
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CTweenCtrl>(*this); }

  // Some tween holds a script parser until it ends.
  bool HasSyncTween() const { return GetSyncTween().has_value(); }
  // A copy of the first tween that holds a parser.
  std::optional<TweenInfo> GetSyncTween() const {
    for (const TweenInfo& tween : tweens)
      if (tween.isSyncCmd) return tween;
    return std::nullopt;
  }
  // Some tween destroys its object when it ends.
  bool HasKillEntityTween() const {
    for (const TweenInfo& tween : tweens)
      if (tween.killEntityWhenDone) return true;
    return false;
  }

  // In push order.
  std::vector<TweenInfo> tweens;
};

}  // namespace qor
