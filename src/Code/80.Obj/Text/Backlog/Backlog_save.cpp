// NBacklog: the backlog's save data. Only the voice buttons' resources are kept; after a load the backlog finds its
// formatting box again by name and starts empty.
#include <optional>
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

void NBacklog::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  _voice_button_res.SaveToData(properties);
}

std::shared_ptr<NBacklog> NBacklog::CreateFromData(pugi::xml_node obj_node) {
  std::shared_ptr<NBacklog> backlog =
      ObjFromData(obj_node, [](const tstring&) { return std::make_shared<NBacklog>(); });
  if (!backlog) return nullptr;
  const std::optional<UIBasicRes> resources = UIBasicRes::CreateFromData(obj_node.child("properties"));
  if (!resources) {
    TECORE_REPORT_FAILED("resources");
    return nullptr;
  }
  backlog->_voice_button_res = *resources;
  return backlog;
}

}  // namespace qor
