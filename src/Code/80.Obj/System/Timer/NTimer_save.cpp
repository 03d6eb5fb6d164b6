// NTimer's save element and its rebuilding on load.
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "80.Obj/System/Timer/NTimer.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Saves a timer in the middle of its count and brings it back at the same point. The evaluated
// duration and the passed time are written beside the expression, since evaluating it again could
// give another length. CreateFromData builds the timer first, then reads the common object part,
// and last puts the saved duration, count and script binding over whatever the building step had
// set.
void NTimer::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  const sTimer& state = GetState();
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("repeat").set_value(state.repeat);
  properties.append_attribute("duration_ms_eval_expression")
      .set_value(NHelperXML::ToXmlText(state.duration_ms_eval_expression).c_str());
  properties.append_attribute("duration_ms").set_value(state.duration_ms);
  properties.append_attribute("passed_ms").set_value(state.passed_ms);
  properties.append_attribute("exec_cmd").set_value(NHelperXML::ToXmlText(state.exec_cmd).c_str());
  state.bound_parser.SaveToData(properties);
}

std::shared_ptr<NTimer> NTimer::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  const tstring name = NHelperXML::ToTString(obj_node.attribute("name").as_string());
  const tstring expression = NHelperXML::ToTString(properties.attribute("duration_ms_eval_expression").as_string());
  const tstring command = NHelperXML::ToTString(properties.attribute("exec_cmd").as_string());
  const bool repeat = properties.attribute("repeat").as_bool(false);
  // Create evaluates the expression for the script current during the load; that duration is only
  // provisional and is replaced below.
  std::shared_ptr<NTimer> obj = Create(name, repeat, expression, command);
  if (!obj) {
    // The saved duration and count are what matter: a duration expression that no longer evaluates (a variable
    // gone since the save) does not lose the timer.
    LogOrConsole(kLogError, fmt::format(L"timer: '{}' restored with its saved duration; '{}' does not evaluate now",
                                        name, expression));
    obj = std::make_shared<NTimer>(name);
    sTimer& state = obj->ChangeState(NStateGetMethod::PUSH);
    state.repeat = repeat;
    state.duration_ms_eval_expression = expression;
    // Quotes are removed as Create does, so both ways of building keep the command in the same
    // form.
    state.exec_cmd = NHelper::RemoveQuotes(command);
  }
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  sTimer& state = obj->ChangeState(NStateGetMethod::PUSH);
  // With a saved duration of 5000 and a count of 3200 the timer fires after 1800 ms more, even if
  // the expression would now give 8000. The expression counts again only from the next repeat.
  state.duration_ms = NHelperXML::SavedFloat(properties.attribute("duration_ms"), 0);
  state.passed_ms = NHelperXML::SavedFloat(properties.attribute("passed_ms"), 0);
  // Replaces the binding Create took from the current script, so later evaluations and the command
  // run for the script saved with the timer.
  state.bound_parser = ParserBinding::FromData(properties);
  return obj;
}

}  // namespace qor
