#include "media_engine/config/nbr_config_dispatcher_impl.h"

#include <json/json.h>

#include <utility>

#include "base/rtc/async_invoker.h"
#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"

namespace nbr {

namespace {

bool ConfigValueIsEmpty(const Json::Value& value) {
  if (value.isNull())
    return true;
  return (value.isArray() || value.isObject()) && value.empty();
}

}  // namespace

NBRConfigDispatcherImpl::NBRConfigDispatcherImpl(
    rtc::Thread* notification_thread)
    : notification_thread_(notification_thread),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  listeners_.max_load_factor(1.0f);
  last_maps_.max_load_factor(1.0f);
}

NBRConfigDispatcherImpl::~NBRConfigDispatcherImpl() {
  invoker_.reset();
}

void NBRConfigDispatcherImpl::AddObserver(
    std::shared_ptr<NBRConfigObserver> observer) {
  observers_.push_back(std::move(observer));
}

void NBRConfigDispatcherImpl::RemoveObserver(
    const std::shared_ptr<NBRConfigObserver>& observer) {
  observers_.remove(observer);
}

void NBRConfigDispatcherImpl::AddListener(int32_t id,
                                          NBRConfigListener* listener) {
  auto& set = listeners_[id];
  set.max_load_factor(1.0f);
  set.insert(listener);
}

void NBRConfigDispatcherImpl::RemoveListener(int32_t id,
                                             NBRConfigListener* listener) {
  auto it = listeners_.find(id);
  if (it == listeners_.end())
    return;
  it->second.erase(listener);
  if (it->second.empty())
    listeners_.erase(it);
}

void NBRConfigDispatcherImpl::Dispatch(const std::string& text) {
  Json::Value root;
  Json::Reader reader;
  bool parsed = false;
  try {
    parsed = reader.parse(text, root, true);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed) {
    RTC_LOG(LS_ERROR) << "Failed Parse VexoRTC-Engine";
    return;
  }
  for (const auto& observer : observers_) {
    if (!observer)
      continue;
    const std::vector<NBRConfigEntry>& entries = observer->GetEntries();
    const int32_t id = observer->GetId();
    NBRMessageFieldMap map;
    for (const NBRConfigEntry& entry : entries) {
      const Json::Value* value = &root;
      bool found = true;
      for (const char* name : entry.path) {
        if (!name || !value->isObject() || !value->isMember(name)) {
          RTC_LOG(LS_DEBUG)
              << "json parse skip! no " << (name ? name : "") << " element";
          found = false;
          break;
        }
        value = &(*value)[name];
      }
      if (!found)
        continue;
      NbrMessageValue converted;
      bool ok = false;
      if (entry.converter) {
        try {
          ok = entry.converter(*value, &converted);
        } catch (const std::exception&) {
          ok = false;
        }
      }
      if (ok) {
        if (map.contains(entry.key)) {
          RTC_LOG(LS_ERROR)
              << "json parsed error, the key duplicate definition :"
              << entry.key;
        } else {
          map.set(entry.key, converted);
        }
        continue;
      }
      if (ConfigValueIsEmpty(*value))
        continue;
      if (entry.path.empty()) {
        RTC_LOG(LS_ERROR) << "json parsed error, empty path\xEF\xBC\x8Ckey: "
                          << entry.key;
      } else {
        RTC_LOG(LS_ERROR) << "json parsed error, invalid data,  "
                          << entry.path.back() << ": "
                          << value->toStyledString();
      }
    }
    last_maps_[id] = map;
    notify_observer(id, map);
  }
}

NBRMessageFieldMap NBRConfigDispatcherImpl::GetLastConfig(int32_t id) {
  return last_maps_[id];
}

void NBRConfigDispatcherImpl::notify_observer(
    int32_t id,
    const NBRMessageFieldMap& config) {
  if (!notification_thread_) {
    Deliver(id, config);
    return;
  }
  auto copy = std::make_shared<NBRMessageFieldMap>(config);
  invoker_->AsyncInvoke<void>(
      rtc::Location("notify_observer", "nbr_config_dispatcher_impl", __LINE__),
      notification_thread_, [this, id, copy] { Deliver(id, *copy); });
}

void NBRConfigDispatcherImpl::Deliver(int32_t id,
                                      const NBRMessageFieldMap& config) {
  auto it = listeners_.find(id);
  if (it == listeners_.end())
    return;
  // A listener may remove itself while it is told.
  std::vector<NBRConfigListener*> targets(it->second.begin(), it->second.end());
  for (NBRConfigListener* listener : targets) {
    auto current = listeners_.find(id);
    if (current == listeners_.end() || !current->second.count(listener))
      continue;
    listener->OnConfig(config);
  }
}

}  // namespace nbr
