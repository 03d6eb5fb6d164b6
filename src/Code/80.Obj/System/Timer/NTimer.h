// NTimer: the invisible object of the timer command. While the game is played it counts the frame time, runs
// its command line when the duration is reached, then starts over with the duration evaluated again or
// destroys itself.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "88.Managers/ParserMgr/ParserBinding.h"

namespace qor {

struct sTimer : NState_Abstract {
  // Node, playable (playing) and tween controller.
  sTimer();

  bool repeat = false;
  float duration_ms = 0;
  float passed_ms = 0;
  // The duration as the script wrote it, evaluated when the timer is made and again at each repeat.
  tstring duration_ms_eval_expression;
  tstring exec_cmd;
  // The script the timer was made in: its command line and its duration run for it (the main script once it ends).
  ParserBinding bound_parser;
};

class NTimer : public StateObj<sTimer> {
 public:
  explicit NTimer(const tstring& name) : StateObj<sTimer>(NType::timer, name) {}
  // Null (a failed check) when the duration does not evaluate to a number.
  static std::shared_ptr<NTimer> Create(const tstring& name, bool repeat, const tstring& duration_expression,
                                        const tstring& command_line);

  // During play: counts the update delta while playing and fires.
  void Update() override;
  // The object's part, then "properties" with the five fields and the script it runs for.
  void SaveToData(pugi::xml_node obj_node) override;
  // A saved timer with its saved duration and count; null (a failed check) for an empty element or an object
  // part that cannot be read.
  static std::shared_ptr<NTimer> CreateFromData(pugi::xml_node obj_node);

 private:
  void Fire(sTimer& state);
};

}  // namespace qor
