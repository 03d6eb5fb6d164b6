// CMask's mask object and its save node "CMask".
#include "81.Components/Mask/Mask.h"

#include <pugixml.hpp>

#include "80.Obj/00/Obj.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Pointer and name change together: a null mask also empties the name, so GetRunningMaskObj
// returns null without searching.
bool CMask::SetMaskObj(const std::shared_ptr<NObj>& mask, int32_t type) {
  mask_obj = mask;
  mask_name = mask ? mask->GetName() : tstring();
  apply_type = type;
  return true;
}

// Resolves a mask known only by name, as after loading, on first use and caches it. The raw
// pointer returned is owned by mask_obj, so it must not be kept beyond a later call that may reset
// it.
NObj* CMask::GetRunningMaskObj(const char* function) const {
  if (!mask_obj && !mask_name.empty()) {
    static const NTypeSet kMasks{NType::mask};
    const ObjSearchResult result = CObjHelper::searchObjWithName(mask_name, kMasks, true);
    // A failed search leaves the name in place, so the next call searches and reports again.
    if (!result.is_valid_search || !result.foundEntity) {
      ReportFailedCheck("result.is_valid_search && result.foundEntity", __FILE__, __LINE__, function);
      return nullptr;
    }
    mask_obj = result.foundEntity;
  }
  if (!mask_obj) return nullptr;
  // A mask that is no longer running is dropped together with its name; keeping the name would
  // start a new search on the next call, and a later save would still write it.
  if (mask_obj->GetRunState() != NRunState::running) {
    mask_obj.reset();
    mask_name.clear();
    return nullptr;
  }
  return mask_obj.get();
}

void CMask::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CMask");
  node.append_attribute("mask_name").set_value(NHelper::ws2s(mask_name).c_str());
  node.append_attribute("apply_type").set_value(apply_type);
}

std::unique_ptr<CMask> CMask::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CMask", __FILE__, __LINE__)) return nullptr;
  auto mask = std::make_unique<CMask>();
  mask->mask_name = NHelper::s2ws(component_node.attribute("mask_name").as_string());
  mask->apply_type = NHelperXML::SavedInt(component_node.attribute("apply_type"), 0);
  return mask;
}

}  // namespace qor
