// CComponentContainer: the components of one object state, at most one per class, kept in the order they were
// first placed; copying a container clones every component. Base of every state struct (NState_Abstract).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "81.Components/Component.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

class NObj;

// The mix-in an object derives from so that a container can name its owner.
class CComponentContainerOwner {};

namespace ContainerDetail {
// Reports that GetComponent found no component of the class (kept out of line: it logs).
void ReportMissingComponent(const char* type_name);
}  // namespace ContainerDetail

class CComponentContainer {
 public:
  struct Entry {
    const std::type_info* type = nullptr;
    std::unique_ptr<CComponent> component;
    // The class's hash (compared before the class itself) and the passes the component takes part in.
    size_t type_hash = 0;
    uint8_t passes = kAllPasses;
  };
  // The entries, held inside the container up to a few (so that a pass reads them with the state itself) and
  // moved together to the heap beyond that. Kept in placing order.
  class Components {
   public:
    // Room for every component of a picture object (node, renderable, animation, transform, colour, play state,
    // tweens, mask, effects) and a few more.
    static constexpr size_t kInline = 12;
    Components() = default;
    Components(const Components&) = delete;
    Components& operator=(const Components&) = delete;
    Components(Components&& other) noexcept { TakeFrom(other); }
    Components& operator=(Components&& other) noexcept {
      if (this != &other) {
        clear();
        TakeFrom(other);
      }
      return *this;
    }
    ~Components() = default;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Entry* begin() { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    Entry* end() { return begin() + m_size; }
    const Entry* begin() const { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    const Entry* end() const { return begin() + m_size; }
    Entry& operator[](size_t i) { return begin()[i]; }
    const Entry& operator[](size_t i) const { return begin()[i]; }

    void push_back(Entry&& entry) {
      if (m_heap.empty() && m_size < kInline) {
        m_inline[m_size++] = std::move(entry);
        return;
      }
      if (m_heap.empty()) {
        m_heap.reserve(2 * kInline);
        for (size_t i = 0; i < m_size; ++i) m_heap.push_back(std::move(m_inline[i]));
      }
      m_heap.push_back(std::move(entry));
      ++m_size;
    }
    void clear() {
      for (size_t i = 0; i < m_size && i < kInline; ++i) m_inline[i] = Entry{};
      m_heap.clear();
      m_size = 0;
    }

   private:
    void TakeFrom(Components& other) {
      if (other.m_heap.empty())
        for (size_t i = 0; i < other.m_size; ++i) m_inline[i] = std::move(other.m_inline[i]);
      else
        m_heap = std::move(other.m_heap);
      m_size = other.m_size;
      other.clear();
    }

    std::array<Entry, kInline> m_inline{};
    std::vector<Entry> m_heap;  // all entries once there are more than kInline
    size_t m_size = 0;
  };

  CComponentContainer() = default;
  explicit CComponentContainer(CComponentContainerOwner* owner) : m_owner(owner) {}
  CComponentContainer(const CComponentContainer& other) { CopyFrom(other); }
  CComponentContainer(CComponentContainer&& other) noexcept;
  // Clones of the source's components replace those of the same class; other components stay.
  CComponentContainer& operator=(const CComponentContainer& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  CComponentContainer& operator=(CComponentContainer&& other) noexcept;
  virtual ~CComponentContainer() = default;

  void CopyFrom(const CComponentContainer& other);

  // Places the component under its dynamic class, replacing a held one of that class, and takes it over.
  // No component, or one already in a container: a failed check, nullptr, and the caller keeps it.
  CComponent* EmplaceComponent(std::unique_ptr<CComponent>& component);
  CComponent* EmplaceComponent(std::unique_ptr<CComponent>&& component) { return EmplaceComponent(component); }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    std::unique_ptr<CComponent> component = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T&>(*EmplaceComponent(component));
  }
  // The component of exactly class T, or nullptr (no report). A const container hands out its components to
  // read only: whoever changes one holds the container to change (an object's state from its writer).
  template <class T>
  const T* FindComponent() const {
    return FindHeld<T>();
  }
  template <class T>
  T* FindComponent() {
    return FindHeld<T>();
  }
  template <class T>
  bool HasComponent() const {
    return FindComponent<T>() != nullptr;
  }
  // The component of exactly class T. When none is held: a failed check, and a default T that belongs to no
  // container (no pass, copy or save sees it), so that a caller that did not test HasComponent first changes
  // nothing real. Each place in the code that misses has a stand-in of its own in this container, set back to a
  // default T at every miss there: no two places share what they write, and a miss repeated every frame takes
  // nothing new.
  template <class T>
  const T& GetComponent(std::source_location where = std::source_location::current()) const {
    return HeldOrStandIn<T>(where);
  }
  template <class T>
  T& GetComponent(std::source_location where = std::source_location::current()) {
    return HeldOrStandIn<T>(where);
  }

  NObj* GetOwnerObj() const { return m_owner_obj; }
  void SetOwnerObj(NObj* obj) {
    m_owner_obj = obj;
    LineTrackHelper::NoteChange();
  }
  CComponentContainerOwner* GetOwner() const { return m_owner; }
  const Components& GetComponents() const { return m_components; }

  virtual void ExtraHook() {}
  virtual void Update_First();
  // Each component's Update, then its UpdateInput, before the next component's.
  virtual void Update();
  virtual void Update_Last();
  virtual void Update_Fixed();
  virtual bool ExtraQuery() { return false; }

 private:
  void AdoptAll();
  template <class T>
  T* FindHeld() const {
    static const size_t hash = typeid(T).hash_code();
    for (const Entry& entry : m_components)
      if (entry.type_hash == hash && *entry.type == typeid(T)) return static_cast<T*>(entry.component.get());
    return nullptr;
  }
  template <class T>
  T& HeldOrStandIn(const std::source_location& where) const {
    if (T* held = FindHeld<T>()) return *held;
    ContainerDetail::ReportMissingComponent(typeid(T).name());
    for (StandIn& stand_in : m_stand_ins) {
      if (!stand_in.IsFor(where, typeid(T))) continue;
      if constexpr (std::is_move_assignable_v<T>)
        static_cast<T&>(*stand_in.component) = T();
      else
        stand_in.component = std::make_unique<T>();
      return static_cast<T&>(*stand_in.component);
    }
    m_stand_ins.push_back({where.file_name(), where.line(), where.column(), &typeid(T), std::make_unique<T>()});
    return static_cast<T&>(*m_stand_ins.back().component);
  }

  CComponentContainerOwner* m_owner = nullptr;
  NObj* m_owner_obj = nullptr;
  Components m_components;
  // What GetComponent hands out for a missing component at one place in the code.
  struct StandIn {
    const char* file = nullptr;
    uint_least32_t line = 0;
    uint_least32_t column = 0;
    const std::type_info* type = nullptr;
    std::unique_ptr<CComponent> component;
    bool IsFor(const std::source_location& where, const std::type_info& wanted) const {
      return line == where.line() && column == where.column() && *type == wanted &&
             std::string_view(file) == where.file_name();
    }
  };
  // Never copied, moved along with the components.
  mutable std::vector<StandIn> m_stand_ins;
};

}  // namespace qor
