// NStateLoop: an owner's named state and the script section that runs for it. Each fixed step during play it
// asks for the owner's loop script at the state's bookmark as a parallel script whose id is the owner's name
// (refused while that script runs, so the section restarts once it ends); a new state jumps the running script.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "88.Managers/ParserMgr/ParserBinding.h"

namespace qor {

struct sStateLoop : NState_Abstract {
  // Node, playable (playing) and tween controller.
  sStateLoop();

  tstring parent_name;
  tstring loop_cmd_filepath;
  tstring loop_cmd_bookmark_prefix;
  tstring state;
  // The script that made the loop: its loop step's line runs for that script (the main one once it has ended),
  // whatever script is current at the fixed step.
  ParserBinding bound_parser;
};

class NStateLoop : public StateObj<sStateLoop> {
 public:
  explicit NStateLoop(const tstring& name) : StateObj<sStateLoop>(NType::state_loop, name) {}
  // Ends the loop script during play.
  ~NStateLoop() override;
  static std::shared_ptr<NStateLoop> Create(const tstring& name, const tstring& parent_name, const tstring& filepath,
                                            const tstring& bookmark_prefix, const tstring& state);

  void Update() override;
  // During play and while playing: queues the loop script's line.
  void Update_Fixed() override;
  // Stores the state and jumps the running loop script to its bookmark; false when that bookmark is missing.
  bool SetState(const tstring& state);
  void SaveToData(pugi::xml_node obj_node) override;
  static std::shared_ptr<NStateLoop> CreateFromData(pugi::xml_node obj_node);
};

}  // namespace qor
