// NVarChecker's creation, fixed-step watch, command formatting and save element.
#include "80.Obj/System/VarChecker/VarChecker.h"

#include <pugixml.hpp>
#include <utility>

#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/ParseHandler.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/SafeFormat.h"

namespace qor {

sVarChecker::sVarChecker() { AddComponent<CTweenCtrl>(); }

std::shared_ptr<NVarChecker> NVarChecker::Create(const tstring& name, const tstring& equation, const tstring& command) {
  if (name.empty() || equation.empty() || command.empty()) {
    LogOrConsole(kLogError, L"NVarChecker: invalid input");
    return nullptr;
  }
  std::shared_ptr<NVarChecker> checker = Make(name, equation, command);
  checker->RunCommand(checker->ValueText());
  return checker;
}

std::shared_ptr<NVarChecker> NVarChecker::Make(const tstring& name, const tstring& equation, const tstring& command) {
  auto checker = std::make_shared<NVarChecker>(NHelper::RemoveQuotes(name));
  checker->GetState();  // drops later entries
  checker->_check_var_equation = NHelper::RemoveQuotes(equation);
  checker->_command_on_var_update = NHelper::RemoveQuotes(command);
  if (CParserMgr::Exists()) checker->_bound_parser = CParserMgr::GetInstance().CurrentBinding();
  return checker;
}

int32_t NVarChecker::BoundParserId() const {
  return CParserMgr::Exists() ? CParserMgr::GetInstance().BoundParserId(_bound_parser) : -1;
}

// Numbers with six decimals, anything else without its quotes.
tstring NVarChecker::ValueText() const { return ValueTextFor(BoundParserId()); }

tstring NVarChecker::ValueTextFor(int32_t parser_unique_id) const {
  if (!CVarParserMgr::Exists()) return _check_var_equation;
  const CParserMgr::CurParserScope bound(parser_unique_id);
  return CVarParserMgr::GetInstance().EvalToString(_check_var_equation);
}

void NVarChecker::Update_Fixed() {
  StateObj<sVarChecker>::Update_Fixed();
  if (!LineTrackHelper::IsGameplayMode()) return;
  // The checker's script has ended since its value was read, and the run of that value has not run yet: that run
  // reads the value again for the script it runs for, so no change is seen here.
  if (BoundParserId() != _value_read_for && !_queued_run.expired()) return;
  const tstring value = ValueText();
  // The run a creation makes, owed since the load. A changed value would run the same line again in the same
  // step, which the event queue takes as one: one run either way.
  if (value == _check_var_previous_value && !std::exchange(_load_run_pending, false)) {
    _value_read_for = BoundParserId();
    return;
  }
  _load_run_pending = false;
  RunCommand(value);
}

// The run is queued for the checker's script. When that script has ended by the time the run runs, the expression
// is read again for the script the line runs for instead, and its value goes into the line and counts as seen.
void NVarChecker::RunCommand(const tstring& value) {
  const int32_t read_for = BoundParserId();
  const auto queued = std::make_shared<const bool>(true);
  _queued_run = queued;
  const std::weak_ptr<NVarChecker> self = std::static_pointer_cast<NVarChecker>(shared_from_this());
  _check_var_previous_value = value;
  _value_read_for = read_for;
  ParseHandler::ParseCmdLineFromCallbackForParser(
      read_for, ParseHandler::ParseInfo::CreateForObj(GetName(), FormatCommand(value)),
      [self, queued](int32_t runs_for, ParseHandler::ParseInfo& info) {
        const std::shared_ptr<NVarChecker> checker = self.lock();
        if (!checker) return;
        const tstring rebound = checker->ValueTextFor(runs_for);
        info.line = checker->FormatCommand(rebound);
        checker->_check_var_previous_value = rebound;
        checker->_value_read_for = runs_for;
      });
}

tstring NVarChecker::FormatCommand(const tstring& value) const { return SafeFormat(_command_on_var_update, value); }

void NVarChecker::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("_check_var_equation").set_value(NHelper::ws2s(_check_var_equation).c_str());
  properties.append_attribute("_check_var_previous_value").set_value(NHelper::ws2s(_check_var_previous_value).c_str());
  properties.append_attribute("_command_on_var_update").set_value(NHelper::ws2s(_command_on_var_update).c_str());
  _bound_parser.SaveToData(properties);
}

std::shared_ptr<NVarChecker> NVarChecker::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  const tstring name = NHelper::s2ws(obj_node.attribute("name").as_string());
  const tstring equation = NHelper::s2ws(properties.attribute("_check_var_equation").as_string());
  const tstring command = NHelper::s2ws(properties.attribute("_command_on_var_update").as_string());
  if (name.empty() || equation.empty() || command.empty()) {
    LogOrConsole(kLogError, L"NVarChecker: invalid input");
    TECORE_REPORT_FAILED("obj");
    return nullptr;
  }
  std::shared_ptr<NVarChecker> obj = Make(name, equation, command);
  obj->_bound_parser = ParserBinding::FromData(properties);
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  // A load runs the command once, as creating does. During play a line queued now would be dropped with the
  // replaced game's queued work, so the first fixed step of the loaded game runs it; otherwise it runs now.
  if (LineTrackHelper::IsGameplayMode()) {
    obj->_load_run_pending = true;
  } else {
    obj->RunCommand(obj->ValueText());
  }
  obj->_check_var_previous_value = NHelper::s2ws(properties.attribute("_check_var_previous_value").as_string());
  return obj;
}

}  // namespace qor
