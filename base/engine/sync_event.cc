#include "base/engine/sync_event.h"

namespace vexo {

SyncEvent::SyncEvent() = default;

SyncEvent::~SyncEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  results_.clear();
  open_ = false;
  cond_.notify_all();
}

std::shared_ptr<SyncEvent> SyncEvent::Create() {
  auto event = std::make_shared<SyncEvent>();
  event->Open();
  return event;
}

void SyncEvent::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
}

void SyncEvent::Signal(std::shared_ptr<SyncEvent> event) {
  if (event) {
    std::lock_guard<std::mutex> lock(event->mutex_);
    if (event->open_) {
      event->results_.push_back(1);
      event->cond_.notify_one();
    }
  }
  event.reset();
}

int SyncEvent::Wait(const std::shared_ptr<SyncEvent>& event,
                    uint8_t* result,
                    const std::function<bool()>& predicate) {
  if (!event)
    return kClosed;
  std::unique_lock<std::mutex> lock(event->mutex_);
  for (;;) {
    if (!event->results_.empty()) {
      if (result)
        *result = event->results_.front();
      event->results_.pop_front();
      return kSignaled;
    }
    if (!event->open_)
      return kClosed;
    if (predicate && predicate())
      return kPredicateHeld;
    event->cond_.wait(lock);
  }
}

void SyncEvent::Notify() {
  std::lock_guard<std::mutex> lock(mutex_);
  cond_.notify_all();
}

size_t SyncEvent::PendingResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  return results_.size();
}

}  // namespace vexo
