#ifndef BASE_ENGINE_EXIT_SAFE_SINGLETON_H_
#define BASE_ENGINE_EXIT_SAFE_SINGLETON_H_

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <type_traits>

#include "base/engine/lifetime_guard.h"

namespace vexo {

// Holds a process-wide payload (a LifetimeGuard subclass) that late callers
// can still ask for while the process exits: once the exit handler has
// destroyed the payload, Instance() returns an empty GuardedRef.
template <typename T>
class ExitSafeSingleton {
  static_assert(std::is_base_of<LifetimeGuard, T>::value,
                "the payload must derive from LifetimeGuard");

 public:
  static GuardedRef Instance() {
    Holder& holder = GetHolder();
    GuardedRef ref;
    holder.Acquire();
    if (holder.destroyed == 0)
      ref = holder.payload()->GetGuardedRef();
    holder.lock.store(0, std::memory_order_release);
    return ref;
  }

  // Convenience: locks the instance and yields the typed payload, or null.
  static T* Get(const GuardedRef::Access& access) { return access.As<T>(); }

  // Runs the exit handler now; later Instance() calls return empty handles.
  static void DestroyForTesting() { OnExit(); }

 private:
  struct Holder {
    Holder() { new (&storage) T(); }
    T* payload() { return std::launder(reinterpret_cast<T*>(&storage)); }
    void Acquire() {
      int spins = 0;
      for (;;) {
        uint32_t expected = 0;
        if (lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
          return;
        if (++spins >= 4000) {
          std::this_thread::yield();
          spins = 0;
        }
      }
    }

    uint32_t destroyed = 0;
    std::atomic<uint32_t> lock{0};
    typename std::aligned_storage<sizeof(T), alignof(T)>::type storage;
  };

  static Holder& GetHolder() {
    // Never freed: late callers during exit still find the holder itself.
    static Holder* holder = [] {
      Holder* h = new Holder();
      std::atexit(&ExitSafeSingleton::OnExit);
      return h;
    }();
    return *holder;
  }

  static void OnExit() {
    Holder& holder = GetHolder();
    holder.Acquire();
    const bool was_destroyed = holder.destroyed != 0;
    holder.destroyed = 1;
    holder.lock.store(0, std::memory_order_release);
    if (was_destroyed)
      return;
    // Waits for accesses in progress before the payload's members go.
    holder.payload()->Invalidate();
    holder.payload()->~T();
  }
};

}  // namespace vexo

#endif  // BASE_ENGINE_EXIT_SAFE_SINGLETON_H_
