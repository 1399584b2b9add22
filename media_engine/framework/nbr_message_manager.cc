#include "media_engine/framework/nbr_message_manager.h"

#include <utility>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

NBRMessageManager::NBRMessageManager() : lock_(rtc::RWLockWrapper::Create()) {}

NBRMessageManager::~NBRMessageManager() = default;

int32_t NBRMessageManager::subscribe(NBRMessageHandler* handler,
                                     const NBRMessageFilter& filter) {
  rtc::WriteLockScoped guard(*lock_);
  HandlerMap& handlers = subscriptions_[filter];
  auto inserted = handlers.emplace(handler, nullptr);
  if (!inserted.second) {
    RTC_LOG(LS_WARNING) << "handler(" << handler->handler_name()
                        << ") subscribe error: filter already exists, "
                           "message_filter:"
                        << filter.to_string();
    return kMessageAlreadySubscribed;
  }
  inserted.first->second = std::make_shared<SubscriptionSlot>();
  if (handlers.size() == 1)
    rebuild_index();
  return kMessageOk;
}

bool NBRMessageManager::wait_closes_cycle(const SubscriptionSlot& slot,
                                          std::thread::id self) const {
  // Each thread waits for at most one slot, so the chain is a path; it is
  // bounded by the number of waiting threads.
  const SubscriptionSlot* next = &slot;
  for (size_t hops = 0; next && hops <= waiting_.size(); ++hops) {
    if (next->depth == 0)
      return false;
    if (next->owner == self)
      return true;
    auto waits = waiting_.find(next->owner);
    next = waits == waiting_.end() ? nullptr : waits->second;
  }
  return false;
}

void NBRMessageManager::retire(SubscriptionSlot& slot) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(delivery_mutex_);
  // No delivery starts through the slot from now on.
  slot.active = false;
  // A delivery on another thread holds the slot until its handler returned;
  // one on this thread (the handler removing itself) does not block, nor
  // does one that waits, through other threads, for a delivery this thread
  // runs. The graph is checked again at every change.
  while (slot.depth > 0 && slot.owner != self &&
         !wait_closes_cycle(slot, self)) {
    waiting_[self] = &slot;
    delivery_changed_.wait(guard);
    waiting_.erase(self);
  }
}

bool NBRMessageManager::begin_delivery(SubscriptionSlot& slot) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(delivery_mutex_);
  if (slot.depth > 0 && slot.owner != self) {
    waiting_[self] = &slot;
    // Waiting unsubscribes look at the graph again: this wait may close a
    // cycle through one of them.
    delivery_changed_.notify_all();
    delivery_changed_.wait(guard, [&] { return slot.depth == 0; });
    waiting_.erase(self);
  }
  // Removed since it was collected: its unsubscribe may have returned.
  if (!slot.active)
    return false;
  slot.owner = self;
  ++slot.depth;
  return true;
}

void NBRMessageManager::end_delivery(SubscriptionSlot& slot) {
  std::lock_guard<std::mutex> guard(delivery_mutex_);
  if (--slot.depth == 0) {
    slot.owner = std::thread::id();
    delivery_changed_.notify_all();
  }
}

int32_t NBRMessageManager::unsubscribe(NBRMessageHandler* handler,
                                       const NBRMessageFilter& filter) {
  std::shared_ptr<SubscriptionSlot> slot;
  {
    rtc::WriteLockScoped guard(*lock_);
    auto entry = subscriptions_.find(filter);
    if (entry == subscriptions_.end())
      return kMessageNotSubscribed;
    auto it = entry->second.find(handler);
    if (it == entry->second.end())
      return kMessageNotSubscribed;
    slot = std::move(it->second);
    entry->second.erase(it);
    if (entry->second.empty()) {
      subscriptions_.erase(entry);
      rebuild_index();
    }
  }
  // Outside the write lock: the delivery waited for may itself be
  // subscribing or unsubscribing.
  retire(*slot);
  return kMessageOk;
}

void NBRMessageManager::unsubscribe_all(NBRMessageHandler* handler) {
  std::vector<std::shared_ptr<SubscriptionSlot>> slots;
  {
    rtc::WriteLockScoped guard(*lock_);
    bool removed_filter = false;
    for (auto entry = subscriptions_.begin(); entry != subscriptions_.end();) {
      auto it = entry->second.find(handler);
      if (it != entry->second.end()) {
        slots.push_back(std::move(it->second));
        entry->second.erase(it);
      }
      if (entry->second.empty()) {
        entry = subscriptions_.erase(entry);
        removed_filter = true;
      } else {
        ++entry;
      }
    }
    if (removed_filter)
      rebuild_index();
  }
  for (const auto& slot : slots)
    retire(*slot);
}

void NBRMessageManager::rebuild_index() {
  by_type_.clear();
  wildcards_.clear();
  // The type key is read exactly as NBRMessageFilter::matches reads it.
  for (const auto& entry : subscriptions_) {
    auto type = entry.first.entries().find(kFilterKeyMessageType);
    if (type != entry.first.entries().end())
      by_type_[type->second.AsInt32()];
  }
  for (auto& entry : subscriptions_) {
    auto type = entry.first.entries().find(kFilterKeyMessageType);
    if (type != entry.first.entries().end()) {
      by_type_[type->second.AsInt32()].push_back(&entry);
      continue;
    }
    wildcards_.push_back(&entry);
    for (auto& list : by_type_)
      list.second.push_back(&entry);
  }
}

int32_t NBRMessageManager::dispatch(const NBRMessage& message) {
  // Most messages reach one or two handlers: keep those off the heap.
  using WorkItem =
      std::pair<NBRMessageHandler*, std::shared_ptr<SubscriptionSlot>>;
  constexpr size_t kInlineWork = 8;
  WorkItem inline_work[kInlineWork];
  std::vector<WorkItem> heap_work;
  size_t work_size = 0;
  {
    // Only the collection runs under the read lock; the subscriptions are
    // held by reference, so none of their delivery locks is taken here and
    // a handler may change the table while this dispatch goes on.
    rtc::ReadLockScoped guard(*lock_);
    if (subscriptions_.empty())
      return kMessageNoSubscriptions;
    auto typed = by_type_.find(message.type());
    const std::vector<Subscription*>& candidates =
        typed != by_type_.end() ? typed->second : wildcards_;
    for (Subscription* entry : candidates) {
      if (entry->second.empty() || !entry->first.matches(message))
        continue;
      for (auto& handler : entry->second) {
        if (work_size < kInlineWork) {
          inline_work[work_size] = WorkItem(handler.first, handler.second);
        } else {
          if (heap_work.empty()) {
            heap_work.reserve(2 * kInlineWork);
            for (WorkItem& item : inline_work)
              heap_work.push_back(std::move(item));
          }
          heap_work.emplace_back(handler.first, handler.second);
        }
        ++work_size;
      }
    }
  }
  if (work_size == 0)
    return kMessageNoMatch;
  WorkItem* work = work_size > kInlineWork ? heap_work.data() : inline_work;
  // Timing each handler is only worth its clock reads when the line is kept.
  const bool log_cost = !rtc::LogMessage::IsDropped(rtc::LS_DEBUG);
  size_t called = 0;
  for (size_t i = 0; i < work_size; ++i) {
    WorkItem& item = work[i];
    if (!begin_delivery(*item.second))
      continue;
    int64_t start_ms = log_cost ? SteadyNowNs() / 1000000 : 0;
    item.first->on_message(message);
    end_delivery(*item.second);
    ++called;
    if (log_cost) {
      int64_t end_ms = SteadyNowNs() / 1000000;
      RTC_LOG(LS_DEBUG) << "handler(" << item.first->handler_name()
                        << ") has a message_handler, msg_type:"
                        << message.type() << ", cost:" << (end_ms - start_ms);
    }
  }
  if (called > 1) {
    RTC_LOG(LS_DEBUG) << "node("
                      << (message.sender() ? message.sender()->name()
                                           : std::string())
                      << ") has more message_handler, msg_type:"
                      << message.type() << ", count:" << called;
  }
  return kMessageOk;
}

std::string NBRMessageManager::to_string() const {
  rtc::ReadLockScoped guard(*lock_);
  std::string out;
  for (const auto& entry : subscriptions_) {
    out += "filter:{" + entry.first.to_string() + ", handler:[";
    for (const auto& handler : entry.second)
      out += handler.first->handler_name() + ",";
    out += "]}\n";
  }
  return out;
}

}  // namespace nbr
