// NSoundChecker's save element and its loader. The watched sound's name is saved beside the trigger and the
// command, so that a loaded checker finds its sound again; a save without it loads nothing.
#include <pugixml.hpp>

#include "80.Obj/Media/SoundChecker/NSoundChecker.h"
#include "80.Obj/Media/SoundTarget.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

void NSoundChecker::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("_command_trigger_ms").set_value(_command_trigger_ms);
  properties.append_attribute("_command").set_value(NHelper::ws2s(_command).c_str());
  _bound_parser.SaveToData(properties);
  properties.append_attribute("_target_name").set_value(NHelper::ws2s(_target_name).c_str());
}

std::shared_ptr<NSoundChecker> NSoundChecker::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NSoundChecker> obj = FollowerFromData<NSoundChecker>(obj_node);
  if (!obj) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  obj->_command_trigger_ms = NHelperXML::SavedFloat(properties.attribute("_command_trigger_ms"), 0);
  obj->_command = NHelper::s2ws(properties.attribute("_command").as_string());
  obj->_bound_parser = ParserBinding::FromData(properties);
  return obj;
}

}  // namespace qor
