// CObjHelper: finding scene objects by name in the current game state's tree. Used by the event queues
// and, later, by commands and script functions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Common.h"

namespace qor {

class NObj;
enum class NType : uint8_t;

namespace CObjHelper {
// The running object of that name under the current root (the root itself included), or nullptr.
std::shared_ptr<NObj> getObjWithName(const tstring& name);
// Every running object of that type under the current root, depth first in child order.
std::vector<std::shared_ptr<NObj>> getObjsWithNType(NType type);
}  // namespace CObjHelper

}  // namespace qor
