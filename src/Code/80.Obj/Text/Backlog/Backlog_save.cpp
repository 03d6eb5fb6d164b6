// NBacklog: the backlog's save data. Only the voice buttons' resources are kept; after a load the backlog finds its
// formatting box again by name and starts empty.
#include <array>
#include <optional>
#include <pugixml.hpp>
#include <utility>

#include "80.Obj/Text/Backlog/Backlog.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

// The attributes of a saved "UIBasicRes" element, in the order of the fields.
constexpr std::array<std::pair<const char*, tstring UIBasicRes::*>, 7> kUIBasicResAttributes = {{
    {"image_untouched", &UIBasicRes::image_untouched},
    {"image_touched", &UIBasicRes::image_touched},
    {"image_clicked", &UIBasicRes::image_clicked},
    {"sound_touched", &UIBasicRes::sound_touched},
    {"sound_clicked", &UIBasicRes::sound_clicked},
    {"image_highlighted", &UIBasicRes::image_highlighted},
    {"image_disabled", &UIBasicRes::image_disabled},
}};

// The seven attributes of the parent's "UIBasicRes" child ("" when one is missing); none without that child.
std::optional<UIBasicRes> ReadUIBasicRes(pugi::xml_node parent) {
  const pugi::xml_node node = parent.child("UIBasicRes");
  if (!node) return std::nullopt;
  UIBasicRes res;
  for (const auto& [name, field] : kUIBasicResAttributes) res.*field = NHelper::s2ws(node.attribute(name).as_string());
  return res;
}

void WriteUIBasicRes(const UIBasicRes& res, pugi::xml_node parent) {
  pugi::xml_node node = parent.append_child("UIBasicRes");
  for (const auto& [name, field] : kUIBasicResAttributes)
    node.append_attribute(name).set_value(NHelper::ws2s(res.*field).c_str());
}

}  // namespace

void NBacklog::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  WriteUIBasicRes(_voice_button_res, obj_node.append_child("properties"));
}

std::shared_ptr<NBacklog> NBacklog::CreateFromData(pugi::xml_node obj_node) {
  if (!obj_node) {
    TECORE_REPORT_FAILED("obj_node");
    return nullptr;
  }
  auto backlog = std::make_shared<NBacklog>();
  if (!backlog->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  const std::optional<UIBasicRes> resources = ReadUIBasicRes(obj_node.child("properties"));
  if (!resources) {
    TECORE_REPORT_FAILED("resources");
    return nullptr;
  }
  backlog->_voice_button_res = *resources;
  return backlog;
}

}  // namespace qor
