// The template that gives each engine manager exactly one instance, created and destroyed
// explicitly and reached through GetInstance(); used by every manager class.
#pragma once

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "90.Utility/Platform/DebugStream.h"
#include "90.Utility/Platform/Debugger.h"

namespace CoreUtility {

namespace SingletonDetail {
inline std::string ClassName(const std::type_info& info) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(info.name());
}
}  // namespace SingletonDetail

#define CORVANE_SINGLETON_REPORT(cond_text) \
  (qor::Error() << (cond_text) << " file:" << __FILE__ << " line:" << __LINE__, qor::Debugger::BreakIfAttached())

template <class T>
class Singleton {
 public:
  template <class... Args>
  static T& CreateInstance(Args&&... args) {
    std::lock_guard lock(m_mutex);
    if (m_instance) CORVANE_SINGLETON_REPORT("!m_instance");
    Install(std::make_unique<T>(std::forward<Args>(args)...));
    return *m_instance;
  }

  static T& SetInstance(std::unique_ptr<T> instance) {
    std::lock_guard lock(m_mutex);
    if (m_instance) CORVANE_SINGLETON_REPORT("!m_instance");
    if (instance) Install(std::move(instance));
    if (!m_instance) {
      // Nothing was handed over and nothing is installed: there is no object to return.
      qor::Error() << "instance"
                   << " file:" << __FILE__ << " line:" << __LINE__ << " " << SingletonDetail::ClassName(typeid(T));
      std::abort();
    }
    return *m_instance;
  }

  static T& RecreateInstance() {
    std::lock_guard lock(m_mutex);
    if (!m_instance) CORVANE_SINGLETON_REPORT("m_instance");
    Install(std::make_unique<T>());
    return *m_instance;
  }

  // The read path takes no lock: the mirror is published after the object is built and cleared before it goes.
  static T& GetInstance() {
    if (T* instance = m_mirror.load(std::memory_order_acquire)) [[likely]]
      return *instance;
    return MissingInstance();
  }

  // Reads the holder without the lock, through an atomic mirror so that worker threads may ask.
  static bool Exists() { return m_mirror.load(std::memory_order_acquire) != nullptr; }

  static void DestroyInstance() {
    std::lock_guard lock(m_mutex);
    std::unique_ptr<T> old = std::move(m_instance);
    m_mirror.store(nullptr, std::memory_order_release);
    old.reset();
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  // No caller may go on without an instance; stop here rather than hand out a null reference.
  [[noreturn]] static __attribute__((noinline, cold)) T& MissingInstance() {
    qor::Error() << "false"
                 << " file:" << __FILE__ << " line:" << __LINE__ << " " << SingletonDetail::ClassName(typeid(T));
    qor::Debugger::BreakIfAttached();
    std::abort();
  }

  // The new object goes in first; the one it replaces is destroyed second.
  static void Install(std::unique_ptr<T> next) {
    std::unique_ptr<T> old = std::move(m_instance);
    m_instance = std::move(next);
    m_mirror.store(m_instance.get(), std::memory_order_release);
    old.reset();
  }

  static inline std::unique_ptr<T> m_instance;
  static inline std::atomic<T*> m_mirror{nullptr};
  static inline std::mutex m_mutex;
};

#undef CORVANE_SINGLETON_REPORT

}  // namespace CoreUtility
