// CShaderCtrl's shader list, its per-frame advance and its save node "CShaderCtrl".
#include "81.Components/Shader/ShaderCtrl.h"

#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Playable/Playable.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

bool CShaderCtrl::SetShader(const std::shared_ptr<NShader>& shader) {
  if (!shader) {
    LogOrConsole(kLogError, L"[SetShader] shader is null!");
    return false;
  }
  shaders.push_back(shader);
  // This steps the whole list, not only the new shader. One that finishes at once is already off
  // the list on return, and the result is still true.
  Update();
  return true;
}

bool CShaderCtrl::SetShader(const std::shared_ptr<NShader>& shader, std::function<void()> callback) {
  if (!shader) {
    LogOrConsole(kLogError, L"[SetShader] shader is null!");
    return false;
  }
  // The former shaders go without the callback being told, and a callback still waiting is
  // replaced uncalled.
  shaders.assign(1, shader);
  finish_callback = std::move(callback);
  Update();
  return true;
}

void CShaderCtrl::ClearShaders() {
  shaders.clear();
  Update();
}

// Shaders without a program are left out, so an index here need not match one in GetShaderList().
std::vector<NShader_SpriteImpl*> CShaderCtrl::GetShaders() const {
  std::vector<NShader_SpriteImpl*> programs;
  for (const std::shared_ptr<NShader>& shader : shaders)
    if (NShader_SpriteImpl* program = shader->GetImpl()) programs.push_back(program);
  return programs;
}

// Asked only when the first shader's target holds a CPlayable; an owner without one (or the render manager's
// controller, which has no owner) counts as not paused.
bool CShaderCtrl::OwnerIsPaused() const {
  if (shaders.empty() || !HasContainer()) return false;
  NObj* target = shaders.front()->GetTarget();
  if (target == nullptr || !target->GetAbstractState().HasComponent<CPlayable>()) return false;
  NObj* owner = GetContainer()->GetOwnerObj();
  if (owner == nullptr) return false;
  const CPlayable* playable = owner->GetAbstractState().FindComponent<CPlayable>();
  // GetPlayState() asks the parent first, so a paused parent also holds the owner's effects still.
  return playable != nullptr && playable->GetPlayState() == PlayState::paused;
}

void CShaderCtrl::Update() {
  if (shaders.empty()) return;
  float step_ms = CTimeMgr::Exists() ? static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs()) : 0.0f;
  // Paused shaders are still updated, with a step of 0, and their result is still acted on.
  if (OwnerIsPaused()) step_ms = 0;
  // A copy is advanced: a finishing effect's callback may add or clear shaders.
  const std::vector<std::shared_ptr<NShader>> advancing = shaders;
  for (const std::shared_ptr<NShader>& shader : advancing) {
    if (!shader->Update(step_ms)) continue;
    LogOrConsole(kLogInfo, fmt::format(L"shader finished: '{}'", shader->GetName()));
    if (finish_callback) {
      // Moved out and cleared before the call, since the callback may set a new finish_callback
      // through SetShader, which clearing afterwards would wipe. If two shaders finish in one
      // pass, the second finds no callback unless a new one was set.
      std::function<void()> callback = std::move(finish_callback);
      finish_callback = nullptr;
      callback();
    }
    // Removal goes by value because the callback may have changed the list; if the shader is
    // already gone, nothing happens.
    std::erase(shaders, shader);
  }
}

void CShaderCtrl::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CShaderCtrl");
  node.append_attribute("strength").set_value(strength);
  for (const std::shared_ptr<NShader>& shader : shaders) shader->SaveToData(node);
}

std::unique_ptr<CShaderCtrl> CShaderCtrl::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CShaderCtrl", __FILE__, __LINE__)) return nullptr;
  auto ctrl = std::make_unique<CShaderCtrl>();
  ctrl->strength = NHelperXML::SavedFloat(component_node.attribute("strength"), 255);
  // The list is filled directly rather than through SetShader, so loading advances no effect; the
  // order of the elements becomes the shader order.
  for (pugi::xml_node child : component_node.children())
    if (std::shared_ptr<NShader> shader = NShader::CreateFromData(child)) ctrl->shaders.push_back(std::move(shader));
  return ctrl;
}

}  // namespace qor
