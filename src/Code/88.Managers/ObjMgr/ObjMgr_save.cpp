// CObjMgr's save and load of the scene tree ("Entities", one "obj" element per object) and the loader table by
// object type.
#include <fmt/xchar.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Effects/FlowCG/NFlowCG.h"
#include "80.Obj/Effects/Mask/NMask.h"
#include "80.Obj/Effects/NineCG/NNineCG.h"
#include "80.Obj/Effects/Skybox/NSkybox.h"
#include "80.Obj/Empty/Empty.h"
#include "80.Obj/Lights/NLight.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "80.Obj/Media/Music/NMusic.h"
#include "80.Obj/Media/SoundChecker/NSoundChecker.h"
#include "80.Obj/Media/Sounds/NSounds.h"
#include "80.Obj/Media/SyncSound/NSyncSound.h"
#include "80.Obj/Model/NModel.h"
#include "80.Obj/Particle/NParticle.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "80.Obj/Physics/NColliderRect.h"
#include "80.Obj/Sprite/Basic/Sprite.h"
#include "80.Obj/Sprite/SoundSprite/NSoundSprite.h"
#include "80.Obj/Sprite/Tile/NTileSprite.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "80.Obj/System/Timer/NTimer.h"
#include "80.Obj/System/VarChecker/VarChecker.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "80.Obj/Tilemap/NTilemap.h"
#include "80.Obj/UI/Button/NButton.h"
#include "80.Obj/UI/Trackbar/NTrackbar.h"
#include "81.Components/Node.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ObjMgr/SavedObjects.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/XmlTextGauge.h"

namespace qor {

namespace {

struct ObjLoader {
  NType type;
  std::shared_ptr<NObj> (*load)(pugi::xml_node);
};

template <class T>
std::shared_ptr<NObj> Load(pugi::xml_node node) {
  return T::CreateFromData(node);
}

// One row per object type that can be rebuilt from a save. Each family adds its row when its class arrives;
// until then its saved objects are skipped with a failed check. The array takes its size from its rows.
constexpr auto kObjLoaders = std::to_array<ObjLoader>({
    {NType::empty, &Load<NEmpty>},
    {NType::sound_effect, &Load<NSound>},
    {NType::sound_voice, &Load<NVoice>},
    {NType::sound_bgvoice, &Load<NBGVoice>},
    {NType::sound_sync, &Load<NSyncSound>},
    {NType::sound_checker, &Load<NSoundChecker>},
    {NType::sysBackgroundMusic, &Load<NMusic>},
    {NType::movie, &Load<NMovie>},
    {NType::cg, &Load<NSprite>},
    {NType::bg, &Load<NSprite>},
    {NType::text, &Load<NTextbox>},
    {NType::textbox, &Load<NTextbox>},
    {NType::sysBacklogTextbox, &Load<NTextbox>},
    {NType::button, &Load<NButton>},
    {NType::trackbar, &Load<NTrackbar>},
    {NType::var_checker, &Load<NVarChecker>},
    {NType::timer, &Load<NTimer>},
    {NType::state_loop, &Load<NStateLoop>},
    {NType::mask, &Load<NMask>},
    {NType::flow_cg, &Load<NFlowCG>},
    {NType::nine_cg, &Load<NNineCG>},
    {NType::sound_cg, &Load<NSoundSprite>},
    {NType::particle_maker, &Load<NParticleMaker>},
    {NType::particle, &Load<NParticle>},
    {NType::model, &Load<NModel>},
    {NType::light, &Load<NLight>},
    {NType::sysSkybox, &Load<NSkybox>},
    {NType::collider_rect, &Load<NColliderRect>},
    {NType::tilemap, &Load<NTilemap>},
    {NType::tilemap_layer, &Load<NTilelayer>},
    {NType::tilemap_cg, &Load<NTileSprite>},
    {NType::tilemap_char, &Load<NTileChar>},
});

// Saves come from players; a tree deeper than the engine lets a game make is taken for a damaged one. The root's
// children are at depth 1.
constexpr int kMaxLoadDepth = CNode::kMaxSavedLevels;

const ObjLoader* LoaderFor(NType type) {
  for (const ObjLoader& row : kObjLoaders)
    if (row.type == type) return &row;
  return nullptr;
}

// The saved type as written: a whole number that names a type with a loader; none (logged) otherwise.
const ObjLoader* StrictLoaderOf(pugi::xml_node obj_node, const tstring& name) {
  const std::string_view text = obj_node.attribute("nType").value();
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool number = error == std::errc() && end == text.data() + text.size() && !text.empty();
  const ObjLoader* loader = number && value >= 0 && value <= 255 ? LoaderFor(static_cast<NType>(value)) : nullptr;
  if (loader == nullptr)
    LogOrConsole(kLogError, fmt::format(L"saved object '{}' has a type that cannot be loaded: '{}'", name,
                                        NHelper::s2ws(std::string(text))));
  return loader;
}

// A sound effect, voice or background voice that played once: it is not restored (only looping sounds come back),
// and a game saved while one was heard loads without it.
bool IsSinglePlaySound(pugi::xml_node obj_node) {
  const int type = obj_node.attribute("nType").as_int(-1);
  const bool sound = type == static_cast<int>(NType::sound_effect) || type == static_cast<int>(NType::sound_voice) ||
                     type == static_cast<int>(NType::sound_bgvoice);
  return sound && !obj_node.child("properties").attribute("repeat").as_bool(false);
}

// A loaded child joins its parent's tree; a particle of a maker joins the maker's array where it can. False when
// the tree refused it.
bool AddLoadedChild(NObj& parent, const std::shared_ptr<NObj>& child, bool& adopted) {
  adopted = false;
  if (child->GetNType() == NType::particle && parent.GetNType() == NType::particle_maker)
    if (auto* maker = dynamic_cast<NParticleMaker*>(&parent))
      if (auto* particle = dynamic_cast<NParticle*>(child.get()); particle && maker->AdoptParticle(*particle)) {
        adopted = true;
        return true;
      }
  return parent.ChangeAbstractStateInPlace().GetComponent<CNode>().AddChild(child);
}

// One saved object with its children, built without placing it. An object that cannot be rebuilt (a picture or a
// sound gone since the save, a slider whose variable is not there) is left out with its children, in one line,
// and null is given; none when the save is damaged (a type no object has, a tree deeper than a game makes, a
// child its parent refuses).
std::optional<std::shared_ptr<NObj>> BuildSavedObject(pugi::xml_node obj_node, int depth) {
  const tstring name = NHelper::s2ws(obj_node.attribute("name").as_string());
  if (depth > kMaxLoadDepth) {
    LogOrConsole(kLogError, fmt::format(L"saved object tree deeper than {} levels at '{}'", kMaxLoadDepth, name));
    return std::nullopt;
  }
  const ObjLoader* loader = StrictLoaderOf(obj_node, name);
  if (loader == nullptr) return std::nullopt;
  std::shared_ptr<NObj> obj = loader->load(obj_node);
  if (!obj) {
    LogOrConsole(kLogError,
                 fmt::format(L"saved object '{}' cannot be rebuilt: it is left out, with the objects under it", name));
    return nullptr;
  }
  for (const pugi::xml_node child_node : obj_node.child("children").children("obj")) {
    if (IsSinglePlaySound(child_node)) continue;
    const std::optional<std::shared_ptr<NObj>> child = BuildSavedObject(child_node, depth + 1);
    if (!child) return std::nullopt;
    bool adopted = false;
    if (*child && !AddLoadedChild(*obj, *child, adopted)) return std::nullopt;
  }
  return obj;
}

Entities* CurrentEntities() {
  if (!CoreHelper::CoreExists() || CoreHelper::VNStateCount() == 0) return nullptr;
  return &CoreHelper::Entities();
}

}  // namespace

bool CObjMgr::SaveToData(pugi::xml_node parent_node, XmlTextGauge* gauge) {
  TECORE_CHECK(parent_node);
  if (!parent_node) return false;
  pugi::xml_node entities_node = parent_node.append_child("Entities");
  if (gauge) gauge->Add(entities_node, false);
  if (Entities* entities = CurrentEntities(); entities != nullptr && entities->pRoot)
    SaveObjToDataDFS(*entities->pRoot, entities_node, gauge);
  return true;
}

void CObjMgr::SaveObjToDataDFS(NObj& obj, pugi::xml_node parent_node, XmlTextGauge* gauge) {
  TECORE_CHECK(parent_node);
  if (!parent_node || (gauge && gauge->Over())) return;
  const NRunState run_state = obj.GetRunState();
  const tstring name = obj.GetName();
  if (run_state != NRunState::running || !obj.IsSaveTarget()) return;

  pugi::xml_node obj_node = parent_node.append_child("obj");
  obj_node.append_attribute("name").set_value(NHelper::ws2s(name).c_str());
  obj_node.append_attribute("nType").set_value(static_cast<int>(obj.GetNType()));
  pugi::xml_node components = obj_node.append_child("components");
  NState_Abstract& state = obj.ChangeAbstractStateInPlace();
  for (const CComponentContainer::Entry& entry : state.GetComponents()) entry.component->SaveToData(components);
  obj.SaveToData(obj_node);
  // The object without its children, each counted on its own.
  if (gauge && !gauge->Add(obj_node, true)) return;

  pugi::xml_node children_node = obj_node.append_child("children");
  if (gauge) gauge->Add(children_node, false);
  // A copy: reading a child's state may record entries, never links.
  const CNode::Children children = state.GetComponent<CNode>().GetChildren();
  for (const std::shared_ptr<NObj>& child : children)
    if (child) SaveObjToDataDFS(*child, children_node, gauge);
  // A maker's array particles are saved as the particle objects they stand for, after its children.
  if (obj.GetNType() == NType::particle_maker)
    if (auto* maker = dynamic_cast<NParticleMaker*>(&obj))
      maker->ForEachParticleObject([&](NParticle& particle) { SaveObjToDataDFS(particle, children_node, gauge); });
}

void CObjMgr::CreateFromData(pugi::xml_node parent_node) {
  const pugi::xml_node node = parent_node.child("Entities");
  TECORE_CHECK(node);
  if (!node) return;
  Entities* entities = CurrentEntities();
  if (entities == nullptr || !entities->pRoot) return;
  NRoot& root = *entities->pRoot;
  root.ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>().RemoveAllChildren();
  for (const pugi::xml_node obj_node : node.child("obj").child("children").children("obj"))
    CreateFromData_DFS(root, obj_node);
}

void CObjMgr::CreateFromData_DFS(NObj& parent, pugi::xml_node obj_node, int depth) {
  if (depth > kMaxLoadDepth) {
    LogOrConsole(kLogError,
                 fmt::format(L"saved object tree deeper than {} levels; '{}' and its children are not loaded",
                             kMaxLoadDepth, NHelper::s2ws(obj_node.attribute("name").as_string())));
    return;
  }
  // A type number outside the type's range has no loader (it must not wrap onto one that has).
  const int type_number = obj_node.attribute("nType").as_int(0);
  const auto type = static_cast<NType>(static_cast<uint8_t>(type_number));
  const ObjLoader* loader = type_number >= 0 && type_number <= UINT8_MAX ? LoaderFor(type) : nullptr;
  if (loader == nullptr) {
    ReportFailedCheck("false", __FILE__, __LINE__, "CreateFromData_DFS",
                      fmt::format(L"obj of type: {} not loaded!", ntype2str(type)));
    return;
  }
  const std::shared_ptr<NObj> obj = loader->load(obj_node);
  if (!obj) return;
  bool adopted = false;
  if (!AddLoadedChild(parent, obj, adopted)) {
    TECORE_REPORT_FAILED("parent.GetAbstractState().GetComponent<CNode>().AddChild(obj)");
    return;
  }
  if (adopted) return;
  for (const pugi::xml_node child : obj_node.child("children").children("obj"))
    CreateFromData_DFS(*obj, child, depth + 1);
}

}  // namespace qor

namespace qor {

std::optional<SavedObjects> BuildSavedObjects(pugi::xml_node parent_node) {
  const pugi::xml_node node = parent_node.child("Entities");
  if (!node) return std::nullopt;
  SavedObjects objects;
  for (const pugi::xml_node obj_node : node.child("obj").child("children").children("obj")) {
    if (IsSinglePlaySound(obj_node)) continue;
    std::optional<std::shared_ptr<NObj>> obj = BuildSavedObject(obj_node, 1);
    if (!obj) return std::nullopt;
    if (*obj) objects.push_back(std::move(*obj));
  }
  return objects;
}

void PlaceSavedObjects(const SavedObjects& objects) {
  Entities* entities = CurrentEntities();
  if (entities == nullptr || !entities->pRoot) return;
  CNode& root = entities->pRoot->ChangeAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>();
  root.RemoveAllChildren();
  for (const std::shared_ptr<NObj>& obj : objects)
    if (!root.AddChild(obj)) TECORE_REPORT_FAILED("parent.GetAbstractState().GetComponent<CNode>().AddChild(obj)");
}

}  // namespace qor
