// CTransform's save node "CTransform" and its reading back.
#include <pugixml.hpp>

#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Writes a transform as an XML node and builds one back from such a node. Position is stored as x,
// y and the layer value r, not as world z, and scale as the percentage scripts see together with
// its multiplier. Both methods must agree on the child names.
void CTransform::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CTransform");
  GetBounds().SaveToData(node.append_child("bounds"));
  GetOrigin().SaveToData(node.append_child("origin"));
  getQorPositionTLXYR().SaveToData(node.append_child("xyr"));
  GetRotation().SaveToData(node.append_child("rotation"));
  node.append_attribute("_scale_multiplier").set_value(_scale_multiplier);
  GetScale().SaveToData(node.append_child("scale"));
}

std::unique_ptr<CTransform> CTransform::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CTransform", __FILE__, __LINE__)) return nullptr;
  auto transform = std::make_unique<CTransform>();
  transform->SetBounds(CoreMath::Vector3::CreateFromData(component_node.child("bounds")));
  const CoreMath::Vector3 origin = CoreMath::Vector3::CreateFromData(component_node.child("origin"));
  transform->SetOrigin({origin.x, origin.y});
  transform->setQorPositionXYR(CoreMath::Vector3::CreateFromData(component_node.child("xyr")));
  transform->SetRotation(CoreMath::Vector3::CreateFromData(component_node.child("rotation")));
  // A missing or zero multiplier counts as 1 (see SetScaleMultiplier).
  transform->SetScaleMultiplier(NHelperXML::SavedFloat(component_node.attribute("_scale_multiplier"), 1.0f));
  // Must follow the multiplier: the saved scale is a percentage of it, so with a multiplier of 0.5
  // a saved 100 stands for a stored factor of 0.5.
  transform->SetScale(CoreMath::Vector3::CreateFromData(component_node.child("scale")));
  return transform;
}

}  // namespace qor
