// NSprite's loader: the common object part, then the background expansion for bg sprites.
#include <pugixml.hpp>

#include "80.Obj/Sprite/Basic/Sprite.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/SavedNumbers.h"

namespace qor {

std::shared_ptr<NSprite> NSprite::CreateFromData(pugi::xml_node obj_node) {
  TECORE_CHECK(obj_node);
  if (!obj_node) return nullptr;
  const auto ntype = static_cast<NType>(static_cast<uint8_t>(NHelperXML::SavedInt(obj_node.attribute("nType"), 0)));
  auto obj = std::make_shared<NSprite>(ntype, NHelper::s2ws(obj_node.attribute("name").as_string()));
  obj->_states.DiscardFutureEntries();
  if (!obj->InitFromData(obj_node)) {
    TECORE_REPORT_FAILED("obj->InitFromData(obj_node)");
    return nullptr;
  }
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
