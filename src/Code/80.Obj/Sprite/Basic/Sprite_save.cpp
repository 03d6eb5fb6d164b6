// NSprite's loader: the common object part, then the background expansion for bg sprites.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

std::shared_ptr<NSprite> NSprite::CreateFromData(pugi::xml_node obj_node) {
  const auto ntype = static_cast<NType>(static_cast<uint8_t>(NHelperXML::SavedInt(obj_node.attribute("nType"), 0)));
  std::shared_ptr<NSprite> obj =
      ObjFromData(obj_node, [&](const tstring& name) { return std::make_shared<NSprite>(ntype, name); });
  if (!obj) return nullptr;
  // A sprite whose image could not be loaded again (its component loader said why) would show nothing: the
  // object is left out rather than kept empty.
  if (!obj->GetState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional()) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
  if (ntype == NType::bg) obj->ApplyBgExpansion();
  return obj;
}

}  // namespace qor
