// The scene tree of a save document rebuilt aside, so that a load can refuse a slot with a damaged object
// before the running game's objects are given up. Used by the game-state load; built by ObjMgr_save.cpp.
#pragma once

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

namespace qor {

class NObj;

using SavedObjects = std::vector<std::shared_ptr<NObj>>;

// Every object saved below the document's `Entities` element, rebuilt with its children but not placed in the
// scene. One that cannot be rebuilt is left out with its children (logged); none (the reason logged) when the
// save is damaged: an object of no known type, a tree too deep.
std::optional<SavedObjects> BuildSavedObjects(pugi::xml_node parent_node);
// Places rebuilt objects under the current state's root, in their saved order, after whatever it held.
void PlaceSavedObjects(const SavedObjects& objects);

}  // namespace qor
