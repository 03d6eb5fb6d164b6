// NVarChecker: the invisible object of the varChecker command. It watches an expression and runs a command line
// once at creation and again, in the fixed step during play, each time the text of the expression's value
// changes; "{}" in the command receives that text.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "88.Managers/ParserMgr/ParserBinding.h"

namespace qor {

struct sVarChecker : NState_Abstract {
  sVarChecker();
};

class NVarChecker : public StateObj<sVarChecker> {
 public:
  explicit NVarChecker(const tstring& name) : StateObj<sVarChecker>(NType::var_checker, name) {}
  // Runs the command once with the expression's present value. Null (logged) when a text is empty; the object
  // is not registered.
  static std::shared_ptr<NVarChecker> Create(const tstring& name, const tstring& equation, const tstring& command);

  void Update() override { UpdateState(); }
  // During play: runs the command when the value's text changed since the last run.
  void Update_Fixed() override;
  // The object's part, then "properties" with the expression, the last value, the command and the script they
  // run for.
  void SaveToData(pugi::xml_node obj_node) override;
  // A checker from its saved element, with its saved last value. Its command runs once, as at creation: at once
  // outside play, during play in the loaded game's first fixed step (the load drops the work queued before it
  // ends). Null (a failed check) when the element, its name, expression or command is empty.
  static std::shared_ptr<NVarChecker> CreateFromData(pugi::xml_node obj_node);

  // The command with every "{}" replaced by the value text; the command itself when it cannot be formatted.
  tstring FormatCommand(const tstring& value) const;

  const tstring& GetEquation() const { return _check_var_equation; }
  const tstring& GetPreviousValue() const { return _check_var_previous_value; }
  void SetPreviousValue(const tstring& value) { _check_var_previous_value = value; }
  const tstring& GetCommand() const { return _command_on_var_update; }

 private:
  // The checker with its texts, before any run.
  static std::shared_ptr<NVarChecker> Make(const tstring& name, const tstring& equation, const tstring& command);
  void RunCommand(const tstring& value);
  // The expression's value as text, read for the checker's script, or for the script with that unique id.
  tstring ValueText() const;
  tstring ValueTextFor(int32_t parser_unique_id) const;
  int32_t BoundParserId() const;

  tstring _check_var_equation;
  tstring _check_var_previous_value;
  tstring _command_on_var_update;
  // The script the checker was made in: its expression is read and its command runs for it (the main script once
  // that script has ended).
  ParserBinding _bound_parser;
  // Loaded during play: the creation's run is still owed.
  bool _load_run_pending = false;
  // The unique id of the script the last value was read for; -1 before the first read.
  int32_t _value_read_for = -1;
  // Alive while a run is queued that has not run yet.
  std::weak_ptr<const void> _queued_run;
};

}  // namespace qor
