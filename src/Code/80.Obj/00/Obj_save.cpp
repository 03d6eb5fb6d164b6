// NObj::InitFromData: what every object loader reads from an "obj" element, with the table of the component
// elements a save may hold.
#include <fmt/xchar.h>

#include <array>
#include <cstring>
#include <pugixml.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Collider/Collider.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

// Restores what all saved objects have in common. InitFromData checks the element, reads the type
// and screen-space attributes, then sends each child of "components" through the table, which
// pairs an element name with a function that builds that component. Each one built is put in the
// object's state, and a second loop runs their follow-up hooks once all are in place. A component
// that is unknown or unreadable is skipped, while a wrong element or a refused hook fails the
// whole load.
struct ComponentLoader {
  const char* element;
  std::unique_ptr<CComponent> (*load)(pugi::xml_node);
};

// Gives every component class's CreateFromData the same function signature, so that the addresses
// fit one table.
template <class T>
std::unique_ptr<CComponent> Load(pugi::xml_node node) {
  return T::CreateFromData(node);
}

// One row per component element a save may hold.
constexpr std::array<ComponentLoader, 13> kComponentLoaders = {{
    {"CSpriteAnimationCtrl", &Load<CSpriteAnimationCtrl>},
    {"CTransform", &Load<CTransform>},
    {"CColour", &Load<CColour>},
    {"CTweenCtrl", &Load<CTweenCtrl>},
    {"CVolume", &Load<CVolume>},
    {"CPlayable", &Load<CPlayable>},
    {"CShaderCtrl", &Load<CShaderCtrl>},
    {"CRenderable", &Load<CRenderable>},
    {"CMask", &Load<CMask>},
    // Restored with its height, so that a reloaded object keeps its place on the walk area.
    {"CTerrain", &Load<CTerrain>},
    {"CClickable", &Load<CClickable>},
    {"CCollider", &Load<CCollider>},
    {"CTileConfiguration", &Load<CTileConfiguration>},
}};

// Exact, case-sensitive match; nullptr for a name without a row, which InitFromData logs and
// skips.
const ComponentLoader* FindComponentLoader(const char* element) {
  for (const ComponentLoader& loader : kComponentLoaders)
    if (std::strcmp(loader.element, element) == 0) return &loader;
  return nullptr;
}

}  // namespace

bool NObj::InitFromData(pugi::xml_node obj_node) {
  // A null node has an empty name in pugixml, so it is refused here as well.
  if (std::strcmp(obj_node.name(), "obj") != 0) {
    TECORE_REPORT_FAILED("tstring(obj_node.name()) == L\"obj\"");
    return false;
  }
  _ntype = static_cast<NType>(static_cast<uint8_t>(NHelperXML::SavedInt(obj_node.attribute("nType"), 0)));
  ObjTypesSeen::Note(_ntype);
  const pugi::xml_node properties = obj_node.child("obj_properties");
  ScreenSpaceInfo screen_space;
  screen_space.name = NHelper::s2ws(properties.attribute("_screen_space_info.name").as_string());
  screen_space.index = NHelperXML::SavedInt(properties.attribute("_screen_space_info.index"), 0);
  SetScreenSpaceInfo(screen_space);

  NState_Abstract& state = ChangeAbstractStateInPlace();
  const pugi::xml_node components = obj_node.child("components");
  // Without a "components" element the node is null and has no children, so the loop does not run.
  for (const pugi::xml_node component_node : components.children()) {
    const ComponentLoader* loader = FindComponentLoader(component_node.name());
    if (loader == nullptr) {
      LogOrConsole(kLogWarning,
                   fmt::format(L"not loading component: {} for object: {}", NHelper::s2ws(component_node.name()),
                               NHelper::s2ws(obj_node.attribute("name").as_string())));
      continue;
    }
    // A component that cannot be read is left out; its loader has said why.
    if (std::unique_ptr<CComponent> component = loader->load(component_node)) state.EmplaceComponent(component);
  }
  // Runs only after every component is in the state, so a hook can look up its siblings whatever
  // their order in the save. Each hook gets the whole "components" element, not its own node, and
  // components the state held before loading are visited too.
  for (const CComponentContainer::Entry& entry : state.GetComponents())
    if (!entry.component->PostInitFromData(components)) return false;
  return true;
}

}  // namespace qor
