// CColour's inherited alpha and its save node "CColour".
#include "81.Components/Colour/Colour.h"

#include <pugixml.hpp>

#include "81.Components/ComponentTree.h"

namespace qor {

// Only alpha is inherited; the other channels stay this component's own. The walk ends at the
// first parent without a CColour, so alpha set above such a gap has no effect here.
CoreMath::Colour CColour::GetColour() const {
  const CColour* parent = ParentComponent<CColour>(*this);
  if (parent == nullptr) return _val;
  CoreMath::Colour colour = _val;
  // The recursive call brings in all ancestors' alpha. A parent at 255 leaves an own alpha of 200
  // unchanged; a parent at 0 gives 0.
  colour.a = parent->GetColour().a / CoreMath::Colour::ValOne * _val.a;
  return colour;
}

void CColour::SaveToData(pugi::xml_node components) const {
  // Saves the local colour, not GetColour's product, so a parent's alpha is not applied twice
  // after loading.
  _val.SaveToData(components.append_child("CColour").append_child("_val"));
}

std::unique_ptr<CColour> CColour::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CColour", __FILE__, __LINE__)) return nullptr;
  auto colour = std::make_unique<CColour>();
  colour->_val.LoadFromData(component_node.child("_val"));
  return colour;
}

}  // namespace qor
