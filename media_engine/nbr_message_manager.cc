#include "media_engine/nbr_message_manager.h"

#include <utility>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/nbr_node.h"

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
  inserted.first->second = std::make_unique<std::mutex>();
  return kMessageOk;
}

int32_t NBRMessageManager::unsubscribe(NBRMessageHandler* handler,
                                       const NBRMessageFilter& filter) {
  rtc::WriteLockScoped guard(*lock_);
  auto entry = subscriptions_.find(filter);
  if (entry == subscriptions_.end())
    return kMessageNotSubscribed;
  auto it = entry->second.find(handler);
  if (it == entry->second.end())
    return kMessageNotSubscribed;
  std::unique_ptr<std::mutex> mutex = std::move(it->second);
  // Waits for a delivery that already collected this subscription.
  mutex->lock();
  entry->second.erase(it);
  if (entry->second.empty())
    subscriptions_.erase(entry);
  mutex->unlock();
  return kMessageOk;
}

void NBRMessageManager::unsubscribe_all(NBRMessageHandler* handler) {
  rtc::WriteLockScoped guard(*lock_);
  for (auto entry = subscriptions_.begin(); entry != subscriptions_.end();) {
    auto it = entry->second.find(handler);
    if (it != entry->second.end()) {
      std::unique_ptr<std::mutex> mutex = std::move(it->second);
      mutex->lock();
      entry->second.erase(it);
      mutex->unlock();
    }
    if (entry->second.empty())
      entry = subscriptions_.erase(entry);
    else
      ++entry;
  }
}

int32_t NBRMessageManager::dispatch(const NBRMessage& message) {
  std::vector<std::pair<NBRMessageHandler*, std::mutex*>> work;
  {
    rtc::ReadLockScoped guard(*lock_);
    if (subscriptions_.empty())
      return kMessageNoSubscriptions;
    for (auto& entry : subscriptions_) {
      if (entry.second.empty() || !entry.first.matches(message))
        continue;
      for (auto& handler : entry.second) {
        handler.second->lock();
        work.emplace_back(handler.first, handler.second.get());
      }
    }
  }
  if (work.empty())
    return kMessageNoMatch;
  for (auto& item : work) {
    int64_t start_ms = SteadyNowNs() / 1000000;
    item.first->on_message(message);
    int64_t end_ms = SteadyNowNs() / 1000000;
    RTC_LOG(LS_DEBUG) << "handler(" << item.first->handler_name()
                      << ") has a message_handler, msg_type:" << message.type()
                      << ", cost:" << (end_ms - start_ms);
    item.second->unlock();
  }
  if (work.size() > 1) {
    RTC_LOG(LS_DEBUG) << "node("
                      << (message.sender() ? message.sender()->name()
                                           : std::string())
                      << ") has more message_handler, msg_type:"
                      << message.type() << ", count:" << work.size();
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
