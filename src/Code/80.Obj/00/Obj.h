// NObj: the base of every scene object (name and run state per script line, the update passes, the
// state it is read and changed through) and PushAbstractStateDFS. Used by the game state and the managers.
#pragma once

#include <cstdint>
#include <memory>

#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace qor {

class NState_Abstract;

// Object types, stored as one byte in saves.
enum class NType : uint8_t {
  undefined = 0,
  all = 1,
  root = 2,
  axes = 3,
  empty = 4,
  cg = 5,
  bg = 6,
  model = 7,
  face = 8,
  text = 9,
  textbox = 10,
  button = 11,
  sound_effect = 12,
  sound_voice = 13,
  sound_bgvoice = 14,
  sound_sync = 15,
  sound_checker = 16,
  movie = 17,
  particle = 18,
  particle_maker = 19,
  trackbar = 20,
  timer = 21,
  var_checker = 22,
  mask = 23,
  nine_cg = 24,
  flow_cg = 25,
  sound_cg = 26,
  light = 27,
  tilemap = 28,
  tilemap_layer = 29,
  tilemap_cg = 30,
  tilemap_char = 31,
  collider_rect = 32,
  terrain = 33,
  state_loop = 34,
  sysCamera = 35,
  sysBacklog = 36,
  sysBacklogTextbox = 37,
  sysBackgroundMusic = 38,
  sysMouseCursor = 39,
  sysSkybox = 40,
  variable = 41,
};

enum class NRunState : int32_t {
  running = 0,
  dying = 1,
  killed = 2,
  not_created = 3,
};

enum class NStateGetMethod : uint8_t {
  CURRENT = 0,  // the state valid now; no entry is made
  PUSH = 1,     // first give the current line its own copy, for changes
};

class NObj {
 public:
  // Runs from the current line on.
  NObj(NType ntype, const tstring& name);
  virtual ~NObj() = default;

  virtual void Update_First() {}
  // Outside gameplay mode, forgets the run states recorded after the current line.
  virtual void Update();
  virtual void Update_Last() {}
  virtual void Update_Fixed() {}
  // Objects without a state of their own share one that holds only a CNode.
  virtual NState_Abstract& GetAbstractState(NStateGetMethod method = NStateGetMethod::CURRENT);

  const tstring& GetName() { return _name.getCurVal(); }
  NType GetNType() const { return _ntype; }
  NRunState GetRunState() { return _runState.getCurVal(); }

 protected:
  LineTrackVar<tstring> _name;
  NType _ntype;
  LineTrackVar<NRunState> _runState{NRunState::not_created};
};

// Gives the object and, depth first in child order, every object under it an entry at the current line.
void PushAbstractStateDFS(NObj& obj);

}  // namespace qor
