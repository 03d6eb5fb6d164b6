// NDialog: the engine's one yes/no question. `dialog` puts the question into `vn_msg_str`, keeps a command to
// run on yes and starts the game's own dialog script above the asking script; `dialogResult` ends it, runs the
// command on yes and lets a script waiting for the answer read on. Created by the layer manager's Init and
// updated by its Update.
#pragma once

#include <cstdint>
#include <functional>

#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

class NDialog : public CoreUtility::Singleton<NDialog> {
 public:
  using Function = std::function<void()>;

  // False only when the dialog script could not be started; a dialog already open ignores the new one.
  bool Open(const tstring& question, Function affirmative);
  // 1 is yes, anything else no.
  void FinishImmediate(uint8_t answer);
  void FinishDelayed(uint8_t answer);
  // Outside play the dialog closes.
  void Update();

  bool IsOpen() const { return _open; }

 private:
  void Finish(uint8_t answer);

  bool _open = false;
  // Kept after the dialog ends until the next dialog replaces it.
  Function _affirmative;
};

}  // namespace qor
