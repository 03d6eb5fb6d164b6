// TweenInfo in save data: the "TweenInfo" element (18 attributes in a fixed order, then the value lists
// "initVals", "destVals" and "extra_data" of "val" children). Written inside the tween controllers' and the
// tween manager's save nodes.
#include <cmath>
#include <pugixml.hpp>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/TweenMgr/Tween/TweenInfo.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

// Turns a tween record into XML and back. SaveToData writes the scalar fields as attributes and
// hands the vectors to WriteValues; CreateFromData looks the same names up again on a
// default-built record and fills the vectors through ReadValues. Because reading goes by name, a
// name changed on one side only makes that field fall back to its default. The parser-reading
// constructor is not run on loading, so script ids, line and screen space come from the save. The
// target stays empty in a restored record.
void WriteValues(pugi::xml_node parent, const char* name, const std::vector<float>& values) {
  pugi::xml_node list = parent.append_child(name);
  for (float value : values) list.append_child("val").append_attribute("val").set_value(value);
}

// Appends without clearing, so the vector must come in empty. A missing list yields a null node
// and adds nothing. Children are taken in order whatever their element name, which keeps each
// value at its channel's index.
void ReadValues(pugi::xml_node parent, const char* name, std::vector<float>& values) {
  for (pugi::xml_node child = parent.child(name).first_child(); child; child = child.next_sibling())
    values.push_back(NHelperXML::SavedFloat(child.attribute("val"), 0));
}

// A missing attribute reads as an empty string.
tstring ReadText(pugi::xml_node node, const char* name) {
  return NHelperXML::ToTString(node.attribute(name).as_string());
}

// A time read from a save must be a finite, non-negative number of ms.
double SanitisedMs(double ms) { return std::isfinite(ms) && ms >= 0 ? ms : 0; }

}  // namespace

void TweenInfo::SaveToData(pugi::xml_node parent) const {
  pugi::xml_node node = parent.append_child("TweenInfo");
  // The enums are scoped and do not convert by themselves, so they are cast to int and stored as
  // plain numbers. Renumbering an enumerator would change the meaning of existing saves.
  node.append_attribute("tweenType").set_value(static_cast<int>(tweenType));
  node.append_attribute("method").set_value(static_cast<int>(method));
  node.append_attribute("killEntityWhenDone").set_value(killEntityWhenDone);
  // The converted text is a temporary that lives until the end of this statement, which is enough
  // because pugixml copies the string.
  node.append_attribute("source_script_custom_id").set_value(NHelperXML::ToXmlText(source_script_custom_id).c_str());
  node.append_attribute("source_script_id").set_value(source_script_id);
  node.append_attribute("isSyncCmd").set_value(isSyncCmd);
  node.append_attribute("passed_ms").set_value(passed_ms);
  node.append_attribute("duration.type").set_value(static_cast<int>(duration.type));
  node.append_attribute("duration.time").set_value(duration.time);
  node.append_attribute("duration.one_frame_only").set_value(duration.one_frame_only);
  node.append_attribute("_duration_ms").set_value(_duration_ms);
  node.append_attribute("tween_loop_cmd").set_value(NHelperXML::ToXmlText(tween_loop_cmd).c_str());
  node.append_attribute("tween_play_type").set_value(tween_play_type);
  node.append_attribute("tween_reps_dest").set_value(tween_reps_dest);
  node.append_attribute("tween_reps_cur").set_value(tween_reps_cur);
  node.append_attribute("trigger_line").set_value(trigger_line);
  node.append_attribute("screenspace_name").set_value(NHelperXML::ToXmlText(screenspace_name).c_str());
  node.append_attribute("skip_condition").set_value(skip_condition);
  // An empty vector still gets its list element, so the three lists are present in every element
  // written here.
  WriteValues(node, "initVals", initVals);
  WriteValues(node, "destVals", destVals);
  WriteValues(node, "extra_data", extra_data);
}

std::unique_ptr<TweenInfo> TweenInfo::CreateFromData(pugi::xml_node tweeninfo_node) {
  // A null node has an empty name, so it takes this path as well and returns null.
  if (NHelperXML::ToTString(tweeninfo_node.name()) != L"TweenInfo") {
    ReportFailedCheck("tstring(tweeninfo_node.name()) == L\"TweenInfo\"", __FILE__, __LINE__, "CreateFromData");
    DebugBreakIfFailed(false);
    return nullptr;
  }
  auto tween = std::make_unique<TweenInfo>();
  const pugi::xml_node& n = tweeninfo_node;
  // The number is narrowed to one byte before it becomes an enum value, so 264 would turn into 8,
  // MoveX. A byte without an enumerator is kept as it is.
  tween->tweenType = static_cast<TweenType>(static_cast<uint8_t>(NHelperXML::SavedInt(n.attribute("tweenType"), 0)));
  tween->method = static_cast<TweenMethod>(static_cast<uint8_t>(NHelperXML::SavedInt(n.attribute("method"), 0)));
  tween->killEntityWhenDone = n.attribute("killEntityWhenDone").as_bool(false);
  tween->source_script_custom_id = ReadText(n, "source_script_custom_id");
  // The fallback here is 0, not the -1 of a default-built record; the same goes for trigger_line
  // and the two repeat counts below.
  tween->source_script_id = NHelperXML::SavedInt(n.attribute("source_script_id"), 0);
  tween->isSyncCmd = n.attribute("isSyncCmd").as_bool(false);
  tween->trigger_line = NHelperXML::SavedInt(n.attribute("trigger_line"), 0);
  tween->screenspace_name = ReadText(n, "screenspace_name");
  tween->skip_condition = NHelperXML::SavedInt(n.attribute("skip_condition"), 0);
  // A negative, infinite or NaN progress restarts the cycle from 0.
  tween->passed_ms = SanitisedMs(NHelperXML::SavedDouble(n.attribute("passed_ms"), 0));
  tween->duration.type = static_cast<DurationType>(NHelperXML::SavedInt(n.attribute("duration.type"), 0));
  tween->duration.time = NHelperXML::SavedDouble(n.attribute("duration.time"), 0);
  tween->duration.one_frame_only = n.attribute("duration.one_frame_only").as_bool(false);
  // Taken as saved, not recomputed; a damaged length counts as 0, so the tween ends at its next step.
  tween->_duration_ms = SanitisedMs(NHelperXML::SavedDouble(n.attribute("_duration_ms"), 0));
  tween->tween_loop_cmd = ReadText(n, "tween_loop_cmd");
  // Assigned directly rather than through SetReps, which would double a back-and-forth limit again
  // and reset the current count: a saved limit of 6 legs has to stay 6.
  tween->tween_play_type = NHelperXML::SavedInt(n.attribute("tween_play_type"), 0);
  tween->tween_reps_dest = NHelperXML::SavedInt(n.attribute("tween_reps_dest"), 0);
  tween->tween_reps_cur = NHelperXML::SavedInt(n.attribute("tween_reps_cur"), 0);
  // The record was created above with empty vectors, as ReadValues requires.
  ReadValues(n, "initVals", tween->initVals);
  ReadValues(n, "destVals", tween->destVals);
  ReadValues(n, "extra_data", tween->extra_data);
  return tween;
}

}  // namespace qor
