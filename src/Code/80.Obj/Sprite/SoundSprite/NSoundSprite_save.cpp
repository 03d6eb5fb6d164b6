// NSoundSprite's save element: the common object part (with the image shown), then its judging values and its
// threshold table under `properties`.
#include <cmath>
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Sprite/SoundSprite/NSoundSprite.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

// Stores what the judging needs to go on after a load: the sound's name, the interval, the elapsed
// time, the offset, the transition type and one `info` child per threshold. The followed object
// itself is not written, so a loaded sprite finds it again by name at a judgement. Attribute and
// element names must stay the same in both methods, because a missing number is read as 0 without
// any report.
void NSoundSprite::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("_sound_obj_name").set_value(NHelper::ws2s(_sound_obj_name).c_str());
  properties.append_attribute("_judge_next_frame_time").set_value(_judge_next_frame_time);
  properties.append_attribute("_time_passed_since_texture_change").set_value(_time_passed_since_texture_change);
  properties.append_attribute("_judge_relative_offset_ms").set_value(_judge_relative_offset_ms);
  properties.append_attribute("_transition_type").set_value(_transition_type);
  pugi::xml_node thresholds = properties.append_child("_image_thresholds");
  for (const auto& [min_amplitude, filepath] : _image_thresholds) {
    pugi::xml_node node = thresholds.append_child("info");
    node.append_attribute("min_amplitude").set_value(min_amplitude);
    node.append_attribute("filepath").set_value(NHelper::ws2s(filepath).c_str());
  }
}

std::shared_ptr<NSoundSprite> NSoundSprite::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NSoundSprite> obj =
      ObjFromData(obj_node, [](const tstring& name) { return std::make_shared<NSoundSprite>(name); });
  // The common part has to succeed first; the `properties` values are then written over the bare
  // object's defaults.
  if (!obj) return nullptr;
  const pugi::xml_node properties = obj_node.child("properties");
  obj->_sound_obj_name = NHelper::s2ws(properties.attribute("_sound_obj_name").as_string());
  obj->_judge_next_frame_time = properties.attribute("_judge_next_frame_time").as_int(0);
  const float passed = properties.attribute("_time_passed_since_texture_change").as_float(0);
  // Negative infinity would stay below the interval however many frame times Update adds, and no
  // judgement would ever come; a value that is not finite therefore restarts the wait at 0.
  obj->_time_passed_since_texture_change = std::isfinite(passed) ? passed : 0.0f;
  obj->_judge_relative_offset_ms = properties.attribute("_judge_relative_offset_ms").as_int(0);
  obj->_transition_type = properties.attribute("_transition_type").as_int(0);
  for (const pugi::xml_node node_threshold : properties.child("_image_thresholds").children()) {
    // One child with another name rejects the whole sprite, including the thresholds already read.
    if (tstring(NHelper::s2ws(node_threshold.name())) != L"info") {
      TECORE_REPORT_FAILED("tstring(node_threshold.name()) == L\"info\"");
      return nullptr;
    }
    // A missing min_amplitude counts as 0, and a repeated one keeps the last filepath.
    obj->_image_thresholds[node_threshold.attribute("min_amplitude").as_int(0)] =
        NHelper::s2ws(node_threshold.attribute("filepath").as_string());
  }
  return obj;
}

}  // namespace qor
