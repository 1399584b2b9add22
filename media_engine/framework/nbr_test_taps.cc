#include "media_engine/framework/nbr_test_taps.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace nbr {

namespace nbr_test_taps {

std::atomic<bool>& TapsSet() {
  static std::atomic<bool>* set = new std::atomic<bool>(false);
  return *set;
}

std::mutex& TapsMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<const NBRTestTaps>& TapsHeld() {
  static auto* taps = new std::shared_ptr<const NBRTestTaps>;
  return *taps;
}

}  // namespace nbr_test_taps

void NBRSetTestTaps(std::shared_ptr<const NBRTestTaps> taps) {
  std::lock_guard<std::mutex> lock(nbr_test_taps::TapsMutex());
  nbr_test_taps::TapsSet().store(taps != nullptr, std::memory_order_release);
  nbr_test_taps::TapsHeld() = std::move(taps);
}

std::shared_ptr<const NBRTestTaps> NBRTestTapsInForce() {
  if (!nbr_test_taps::TapsSet().load(std::memory_order_acquire))
    return nullptr;
  std::lock_guard<std::mutex> lock(nbr_test_taps::TapsMutex());
  return nbr_test_taps::TapsHeld();
}

}  // namespace nbr
