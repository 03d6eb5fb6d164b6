// NSkybox's save element (the common part and the six face paths) and its loader.
#include <pugixml.hpp>
#include <string>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Effects/Skybox/NSkybox.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureCube.h"
#include "89.Misc/Helper.h"

namespace qor {

// Stores the face paths as numbered attributes, filepath_0 to filepath_5, after the common object
// part, and rebuilds the sky box by reading the same names and passing them to Create in index
// order. The number in the name is all that ties a path to its face, so both directions must count
// alike.
void NSkybox::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node properties = obj_node.append_child("properties");
  const TextureCube::Paths paths = _texture_cube->GetFilepaths();
  for (size_t i = 0; i < paths.size(); ++i)
    properties.append_attribute(("filepath_" + std::to_string(i)).c_str()).set_value(NHelper::ws2s(paths[i]).c_str());
}

std::shared_ptr<NSkybox> NSkybox::CreateFromData(pugi::xml_node obj_node) {
  return ObjFromData(
      obj_node,
      [&obj_node](const tstring& name) {
        const pugi::xml_node properties = obj_node.child("properties");
        tstring faces[6];
        // A missing attribute reads as an empty string, so Create still gets six arguments.
        for (size_t i = 0; i < 6; ++i)
          faces[i] = NHelper::s2ws(properties.attribute(("filepath_" + std::to_string(i)).c_str()).as_string());
        return Create(name, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
      },
      NullObj::failed_check);
}

}  // namespace qor
