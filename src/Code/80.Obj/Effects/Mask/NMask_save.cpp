// NMask's save element: the common object part and its two image values under `properties`.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Effects/Mask/NMask.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

// Saves the names the images were loaded by, not the images. Loading hands them back to Create, so
// a restored mask passes the same image checks as a new one.
void NMask::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  properties.append_attribute("mask_filepath_or_anim_name")
      .set_value(NHelper::ws2s(mask_filepath_or_anim_name).c_str());
  properties.append_attribute("mask_overlay_filepath_or_anim_name")
      .set_value(NHelper::ws2s(mask_overlay_filepath_or_anim_name).c_str());
}

std::shared_ptr<NMask> NMask::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(obj_node, [&](const tstring& name) {
    const pugi::xml_node properties = obj_node.child("properties");
    // A missing attribute reads as an empty string, which Create takes as no overlay when it is
    // the second value.
    return Create(name, NHelper::s2ws(properties.attribute("mask_filepath_or_anim_name").as_string()),
                  NHelper::s2ws(properties.attribute("mask_overlay_filepath_or_anim_name").as_string()));
  });
}

}  // namespace qor
