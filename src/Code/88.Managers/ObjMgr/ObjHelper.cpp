// CObjHelper's look-ups over the current root's tree.
#include "88.Managers/ObjMgr/ObjHelper.h"

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"

namespace qor {

namespace {
std::shared_ptr<NObj> FindInTree(const std::shared_ptr<NObj>& obj, const tstring& name) {
  if (obj->GetName() == name && obj->GetRunState() == NRunState::running) return obj;
  const CNode* node = obj->GetAbstractState().FindComponent<CNode>();
  if (node == nullptr) return nullptr;
  for (const std::shared_ptr<NObj>& child : node->children)
    if (child)
      if (std::shared_ptr<NObj> found = FindInTree(child, name)) return found;
  return nullptr;
}
}  // namespace

std::shared_ptr<NObj> CObjHelper::getObjWithName(const tstring& name) {
  if (!CoreMgr::Exists() || CoreHelper::VNStateCount() == 0) return nullptr;
  const std::shared_ptr<NRoot>& root = CoreHelper::Entities().pRoot;
  return root ? FindInTree(root, name) : nullptr;
}

}  // namespace qor
