// CTweenMgr in save data: the "CTweenMgr" element with one "TweenInfo" per queued variable tween. The record's
// own element has no target, so each carries its variable's name in an extra "target" attribute; a tween saved
// without it cannot find its variable again and is dropped on load.
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

namespace {
constexpr const char* kTargetAttribute = "target";
}  // namespace

bool CTweenMgr::SaveToData(pugi::xml_node parent) const {
  pugi::xml_node node = parent.append_child("CTweenMgr");
  for (const TweenInfo& tween : _tweens) {
    tween.SaveToData(node);
    if (const tstring* name = std::get_if<tstring>(&tween.target))
      node.last_child().append_attribute(kTargetAttribute).set_value(NHelperXML::ToXmlText(*name).c_str());
  }
  return true;
}

bool CTweenMgr::CreateFromData(pugi::xml_node parent) {
  const pugi::xml_node node = parent.child("CTweenMgr");
  if (!node) {
    TECORE_CHECK(node);
    return false;
  }
  _tweens.clear();
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    std::unique_ptr<TweenInfo> tween = TweenInfo::CreateFromData(child);
    if (!tween) {
      TECORE_CHECK(tween);
      return false;
    }
    const tstring name = NHelperXML::ToTString(child.attribute(kTargetAttribute).as_string());
    if (name.empty()) {
      LogOrConsole(kLogWarning, fmt::format(L"variable tween without a variable name in the save data is dropped "
                                            L"(trigger line: {})",
                                            tween->trigger_line));
      continue;
    }
    tween->target = name;
    _tweens.push_back(std::move(*tween));
  }
  return true;
}

}  // namespace qor
