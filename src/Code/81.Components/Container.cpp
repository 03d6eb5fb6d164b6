// CComponentContainer's placing, copying and passes, and the base component operations that need the container.
#include "81.Components/Container.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "81.Components/FixedStepWork.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

namespace {

// The class's hash as `type_info::hash_code` gives it (a hash of the mangled name), kept per class: every state
// built, copied or loaded places each of its few component classes again.
size_t TypeHash(const std::type_info& type) {
  struct Known {
    const std::type_info* type = nullptr;
    size_t hash = 0;
  };
  thread_local std::array<Known, 64> known{};
  Known& slot = known[(reinterpret_cast<uintptr_t>(&type) >> 4) % known.size()];
  if (slot.type != &type) slot = {&type, type.hash_code()};
  return slot.hash;
}

}  // namespace

bool CComponent::PostInitFromData(pugi::xml_node) { return true; }

void CComponent::SaveToData(pugi::xml_node) const {}

bool IsComponentNode(pugi::xml_node component_node, const char* class_name, const char* file, int line) {
  if (std::string_view(component_node.name()) == class_name) return true;
  ReportFailedCheck(fmt::format("tstring(component_node.name()) == L\"{}\"", class_name), file, line, "CreateFromData");
  DebugBreakIfFailed(false);
  return false;
}

CComponentContainer* CComponent::HeldBy() const {
  TECORE_CHECK(m_container);
  return m_container;
}

void ContainerDetail::ReportMissingComponent(const char* type_name) {
  ReportFailedCheck("false", __FILE__, __LINE__, "GetComponent", std::string(type_name));
}

CComponentContainer::CComponentContainer(CComponentContainer&& other) noexcept
    : m_owner(other.m_owner),
      m_owner_obj(other.m_owner_obj),
      m_components(std::move(other.m_components)),
      m_stand_ins(std::move(other.m_stand_ins)) {
  AdoptAll();
  LineTrackHelper::NoteChange();
}

CComponentContainer& CComponentContainer::operator=(CComponentContainer&& other) noexcept {
  if (this == &other) return *this;
  // Moving keeps this container's components of classes the source lacks, as copying does.
  for (Entry& entry : other.m_components) {
    entry.component->m_container = nullptr;
    EmplaceComponent(entry.component);
  }
  other.m_components.clear();
  for (StandIn& stand_in : other.m_stand_ins) m_stand_ins.push_back(std::move(stand_in));
  other.m_stand_ins.clear();
  m_owner_obj = other.m_owner_obj;
  LineTrackHelper::NoteChange();
  return *this;
}

void CComponentContainer::AdoptAll() {
  for (Entry& entry : m_components) entry.component->m_container = this;
}

void CComponentContainer::CopyFrom(const CComponentContainer& other) {
  if (this == &other) return;
  for (const Entry& entry : other.m_components) {
    std::unique_ptr<CComponent> clone = entry.component->Clone();
    clone->m_container = nullptr;
    EmplaceComponent(clone);
  }
  m_owner_obj = other.m_owner_obj;
  LineTrackHelper::NoteChange();
}

CComponent* CComponentContainer::EmplaceComponent(std::unique_ptr<CComponent>& component) {
  TECORE_CHECK(component && !component->m_container);
  if (!component || component->m_container) return nullptr;
  // Which component of a class a state holds is part of what cached look-ups (world matrices) rely on.
  LineTrackHelper::NoteChange();
  const CComponent& added = *component;
  const std::type_info& type = typeid(added);
  const size_t hash = TypeHash(type);
  const uint8_t passes = component->UsedPasses();
  // Tween lists say for themselves when they hold work for the fixed-step pass.
  if ((passes & kPassFixed) && type != typeid(CTweenCtrl)) FixedStepWork::NoteComponentHook();
  for (Entry& entry : m_components) {
    if (entry.type_hash != hash || *entry.type != type) continue;
    entry.component = std::move(component);
    entry.component->m_container = this;
    entry.passes = passes;
    return entry.component.get();
  }
  CComponent* placed = component.get();
  m_components.push_back({&type, std::move(component), hash, passes});
  placed->m_container = this;
  return placed;
}

// By index: a component's hook may place another component in this container. Components that leave a pass
// out are not touched in it.
void CComponentContainer::Update_First() {
  for (size_t i = 0; i < m_components.size(); ++i)
    if (m_components[i].passes & kPassFirst) m_components[i].component->Update_First();
}

void CComponentContainer::Update() {
  for (size_t i = 0; i < m_components.size(); ++i) {
    if (!(m_components[i].passes & kPassUpdate)) continue;
    m_components[i].component->Update();
    m_components[i].component->UpdateInput();
  }
}

void CComponentContainer::Update_Last() {
  for (size_t i = 0; i < m_components.size(); ++i)
    if (m_components[i].passes & kPassLast) m_components[i].component->Update_Last();
}

void CComponentContainer::Update_Fixed() {
  for (size_t i = 0; i < m_components.size(); ++i)
    if (m_components[i].passes & kPassFixed) m_components[i].component->Update_Fixed();
}

}  // namespace qor
