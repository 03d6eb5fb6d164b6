// CObjHelper: finding scene objects by name in the current game state's tree. Used by the event queues
// and, later, by commands and script functions.
#pragma once

#include <memory>

#include "Common.h"

namespace qor {

class NObj;

namespace CObjHelper {
// The running object of that name under the current root (the root itself included), or nullptr.
std::shared_ptr<NObj> getObjWithName(const tstring& name);
}  // namespace CObjHelper

}  // namespace qor
