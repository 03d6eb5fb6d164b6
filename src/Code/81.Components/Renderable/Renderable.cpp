// CRenderable's screenshot rule, the camera keywords and its save node "CRenderable".
#include "81.Components/Renderable/Renderable.h"

#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "80.Obj/00/StateObj.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {
struct CameraKeyword {
  const wchar_t* keyword;
  CameraRelationship relationship;
};
// In the order they are tried.
constexpr CameraKeyword kCameraKeywords[] = {
    {L"on_camera", CameraRelationship::on_camera}, {L"lock_y", CameraRelationship::lock_y},
    {L"lock_xy", CameraRelationship::lock_xy},     {L"2DView", CameraRelationship::view2D},
    {L"3DView", CameraRelationship::view3D},
};
}  // namespace

// Without a container or an owner the check fails and the object counts as not drawn. The engine
// state is tested before the owner's name and target flag, so those two matter only in
// EngineState::screenshot.
bool CRenderable::IsRenderable() const {
  NObj* owner = HasContainer() ? GetContainer()->GetOwnerObj() : nullptr;
  TECORE_CHECK(owner);
  if (!owner) return false;
  if (CoreHelper::CoreVars().engineState != EngineState::screenshot) return true;
  if (InScreenshot(*owner)) return true;
  // Logged at each call that leaves an object out, not once per object.
  LogOrConsole(kLogInfo, fmt::format(L"NOT SAVING IN SS: {}", owner->GetName()));
  return false;
}

bool CRenderable::InScreenshot(NObj& obj) { return !obj.GetName().empty() && obj.IsScreenshotTarget(); }

// Tests the one token at the index against the table and returns the first match, so 2DView gives
// view2D. The values none and sky_box have no entry, so no token yields them.
std::optional<CameraRelationship> CRenderable::ParseCameraRelationship(const std::vector<tstring>& tokens,
                                                                       size_t index) {
  for (const CameraKeyword& entry : kCameraKeywords)
    if (CommandHelper::IsCmdOptionAt(tokens, index, entry.keyword)) return entry.relationship;
  return std::nullopt;
}

void CRenderable::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CRenderable");
  // The enum is stored as its number, lock_y as 4 for example, so renumbering CameraRelationship
  // would change what existing saves mean.
  node.append_attribute("_camera_relationship").set_value(static_cast<int32_t>(_camera_relationship));
  node.append_attribute("_same_z_resolution").set_value(_same_z_resolution);
}

std::unique_ptr<CRenderable> CRenderable::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CRenderable", __FILE__, __LINE__)) return nullptr;
  auto renderable = std::make_unique<CRenderable>();
  // The fallback 0 is CameraRelationship::none, the same as the default of a new component.
  renderable->_camera_relationship =
      static_cast<CameraRelationship>(NHelperXML::SavedInt(component_node.attribute("_camera_relationship"), 0));
  renderable->_same_z_resolution = NHelperXML::SavedInt(component_node.attribute("_same_z_resolution"), 0);
  return renderable;
}

}  // namespace qor
