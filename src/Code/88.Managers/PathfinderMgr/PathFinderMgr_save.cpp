// CPathfinderMgr's element of a save slot: the walk area's name. The walk area itself comes back with the Update
// that the game state manager runs once the whole slot is loaded.
#include <pugixml.hpp>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

bool CPathfinderMgr::SaveToData(pugi::xml_node parent) {
  // The value in effect at the current line: later ones belong to lines not reached.
  pugi::xml_node node = parent.append_child("CPathfinderMgr");
  node.append_attribute("_walk_tilelayer_name")
      .set_value(NHelperXML::ToXmlText(_walk_tilelayer_name.getCurVal()).c_str());
  return true;
}

bool CPathfinderMgr::CreateFromData(pugi::xml_node parent) {
  const pugi::xml_node node = parent.child("CPathfinderMgr");
  if (!node) {
    TECORE_REPORT_FAILED("node");
    return false;
  }
  _walk_tilelayer_name.PushNewVal(NHelperXML::ToTString(node.attribute("_walk_tilelayer_name").value()));
  // The objects of the game that was replaced are gone; the next Update finds the loaded walk area.
  _walkarea_ref_obj.reset();
  _updated_at = {};
  return true;
}

}  // namespace qor
