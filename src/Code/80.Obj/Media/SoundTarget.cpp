// The followed sound objects' look-up and their players.
#include "80.Obj/Media/SoundTarget.h"

#include <pugixml.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Log/Log.h"

namespace qor {

ObjSearchResult SearchSoundTarget(const tstring& name) {
  // Built once on the first call and shared by every later search, so checkers and synchronised
  // sounds accept the same four types.
  static const NTypeSet kTargets = {NType::sysBackgroundMusic, NType::sound_effect, NType::sound_voice,
                                    NType::sound_bgvoice};
  return CObjHelper::searchObjWithName(name, kTargets, true);
}

bool FindSoundTarget(std::shared_ptr<NObj>& target, const tstring& name) {
  // A held target ends the call before the name is looked at, so the search by name runs only
  // until it first succeeds. A failed call leaves the target null, and the next call searches
  // again.
  if (target) return true;
  if (name.empty()) {
    TECORE_CHECK(!name.empty());
    return false;
  }
  const ObjSearchResult result = SearchSoundTarget(name);
  if (!(result.is_valid_search && result.foundEntity)) {
    TECORE_CHECK(result.is_valid_search && result.foundEntity);
    return false;
  }
  target = result.foundEntity;
  return true;
}

tstring SavedTargetName(pugi::xml_node obj_node) {
  tstring name = NHelperXML::ToTString(obj_node.child("properties").attribute("_target_name").as_string());
  TECORE_CHECK(!name.empty());
  return name;
}

SoundPlayer* CurrentPlayerOf(NObj& obj) {
  // Looked up afresh on each call, so callers get the player of the state that is current now.
  const CSoundPlayer* holder = obj.GetAbstractState().FindComponent<CSoundPlayer>();
  return holder != nullptr ? holder->GetPlayer() : nullptr;
}

}  // namespace qor
