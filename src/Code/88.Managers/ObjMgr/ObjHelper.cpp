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
  for (const std::shared_ptr<NObj>& child : obj->GetAbstractState().GetComponent<CNode>().GetChildren())
    if (child)
      if (std::shared_ptr<NObj> found = FindInTree(child, name)) return found;
  return nullptr;
}
void CollectOfType(const std::shared_ptr<NObj>& obj, NType type, std::vector<std::shared_ptr<NObj>>& found) {
  if (obj->GetNType() == type && obj->GetRunState() == NRunState::running) found.push_back(obj);
  for (const std::shared_ptr<NObj>& child : obj->GetAbstractState().GetComponent<CNode>().GetChildren())
    if (child) CollectOfType(child, type, found);
}
}  // namespace

std::shared_ptr<NObj> CObjHelper::getObjWithName(const tstring& name) {
  if (!CoreMgr::Exists() || CoreHelper::VNStateCount() == 0) return nullptr;
  const std::shared_ptr<NRoot>& root = CoreHelper::Entities().pRoot;
  return root ? FindInTree(root, name) : nullptr;
}

std::vector<std::shared_ptr<NObj>> CObjHelper::getObjsWithNType(NType type) {
  std::vector<std::shared_ptr<NObj>> found;
  if (!CoreMgr::Exists() || CoreHelper::VNStateCount() == 0) return found;
  const std::shared_ptr<NRoot>& root = CoreHelper::Entities().pRoot;
  if (root) CollectOfType(root, type, found);
  return found;
}

}  // namespace qor
