// NSoundChecker: an invisible one-shot object (type sound_checker) that watches a music or sound object and,
// once that sound's play position reaches a trigger time during play, runs a command line and removes itself.
// Made by the soundChecker command; restored by the object loader, which finds the watched sound again by name.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "88.Managers/ParserMgr/ParserBinding.h"

namespace qor {

// A tween controller beside the node; nothing of its own.
struct sSoundChecker : NState_Abstract {
  sSoundChecker();
};

class NSoundChecker : public StateObj<sSoundChecker> {
 public:
  // A checker on the sound named `target_name` (found at the first update when no sound is held yet).
  NSoundChecker(const tstring& name, const tstring& target_name)
      : StateObj<sSoundChecker>(NType::sound_checker, name), _target_name(target_name) {}

  // A checker on the object named `target_name`, firing `command` at `trigger_ms`. Null, after the error "could
  // not find proper target: {}", when no music or sound object holds that name. The caller registers it.
  static std::shared_ptr<NSoundChecker> Create(const tstring& name, const tstring& target_name, float trigger_ms,
                                               const tstring& command);

  // Ends with its target; during play, once the target's position reaches the trigger, queues the command line
  // and ends.
  void Update() override;
  void Render() override {}

  // The common object part, then "properties" with the trigger, the command, the watched sound's name and the
  // script the command runs for.
  void SaveToData(pugi::xml_node obj_node) override;
  // A saved checker; it looks its target up by name at its first update and ends there without one.
  static std::shared_ptr<NSoundChecker> CreateFromData(pugi::xml_node obj_node);

  const tstring& GetTargetName() const { return _target_name; }
  float GetTriggerMs() const { return _command_trigger_ms; }
  const tstring& GetCommand() const { return _command; }

 private:
  // Finds the target by name when it is not held yet (after a load); false (a failed check) when it cannot be
  // found.
  bool FindTarget();

  tstring _target_name;
  std::shared_ptr<NObj> _target;
  float _command_trigger_ms = 0;
  tstring _command;
  // The script that made the checker: its command runs for it (the main script once that one has ended).
  ParserBinding _bound_parser;
};

}  // namespace qor
