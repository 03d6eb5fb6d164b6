// CComponent, the base of every component an object state holds (position, colour, tweens, buffers ...), and
// the marker CNonDestroyable. Components are placed, cloned and driven by CComponentContainer.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

namespace pugi {
class xml_node;
}

namespace qor {

class CComponentContainer;
class CComponent;

// The passes a component takes part in; a container skips a component for the passes it leaves out.
enum ComponentPass : uint8_t {
  kPassFirst = 1,
  kPassUpdate = 2,  // Update and UpdateInput
  kPassLast = 4,
  kPassFixed = 8,
  kAllPasses = 15,
};

// The passes whose hooks class T overrides (T must derive from CComponent directly or below).
template <class T>
constexpr uint8_t PassesOverriddenBy() {
  using Base = CComponent;
  uint8_t passes = 0;
  if (!std::is_same_v<decltype(&T::Update_First), void (Base::*)()>) passes |= kPassFirst;
  if (!std::is_same_v<decltype(&T::Update), void (Base::*)()> ||
      !std::is_same_v<decltype(&T::UpdateInput), bool (Base::*)()>)
    passes |= kPassUpdate;
  if (!std::is_same_v<decltype(&T::Update_Last), void (Base::*)()>) passes |= kPassLast;
  if (!std::is_same_v<decltype(&T::Update_Fixed), void (Base::*)()>) passes |= kPassFixed;
  return passes;
}

class CComponent {
 public:
  CComponent() = default;
  // A copy still names the source's container until a container places it.
  CComponent(const CComponent&) = default;
  CComponent& operator=(const CComponent&) = default;
  virtual ~CComponent() = default;

  // A new, separately owned copy with all fields, for a new per-line state.
  virtual std::unique_ptr<CComponent> Clone() const = 0;
  // Called once the object loaded all its components from a save; false fails that object's load.
  virtual bool PostInitFromData(pugi::xml_node components);
  // Writes the component's own node into the object's `components` node.
  virtual void SaveToData(pugi::xml_node components) const;
  virtual void Update_First() {}
  virtual void Update() {}
  virtual void Update_Last() {}
  virtual void Update_Fixed() {}
  // Runs right after Update.
  virtual bool UpdateInput() { return false; }
  virtual void RenderDebug() const {}
  virtual void Release() {}
  // The passes this component takes part in, asked once when a container places it. Every pass unless a final
  // class answers PassesOverriddenBy<itself>().
  virtual uint8_t UsedPasses() const { return kAllPasses; }

  // The holding container; a failed check and nullptr when no container holds the component. A component read
  // through a const state sees its container const as well.
  const CComponentContainer* GetContainer() const { return HeldBy(); }
  CComponentContainer* GetContainer() { return HeldBy(); }
  bool HasContainer() const { return m_container != nullptr; }

 private:
  friend class CComponentContainer;
  CComponentContainer* HeldBy() const;
  CComponentContainer* m_container = nullptr;
};

// True when the save element bears the component's class name; otherwise the failed check of CreateFromData
// (condition `tstring(component_node.name()) == L"<name>"`, reported from `file`).
bool IsComponentNode(pugi::xml_node component_node, const char* class_name, const char* file, int line);

// Marks an object that scripts cannot destroy, which is always saved.
class CNonDestroyable final : public CComponent {
 public:
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CNonDestroyable>(*this); }
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CNonDestroyable>(); }
};

}  // namespace qor
