// CSoundPlayer: the component through which sound and music objects hold their SoundPlayer. Empty until
// the object loads a file; every copy of the component (one per recorded script-line state) shares the same
// player. Saves nothing and does nothing per frame.
#pragma once

#include <memory>

#include "81.Components/Component.h"

namespace qor {

class SoundPlayer;

class CSoundPlayer final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CSoundPlayer>(); }
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CSoundPlayer>(*this); }

  // The player, or null while the object has loaded nothing.
  SoundPlayer* GetPlayer() const { return _player.get(); }

  std::shared_ptr<SoundPlayer> _player;
};

}  // namespace qor
