#include "audio/device/audio_device_event_proxy.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace {

constexpr int32_t kProxyMessageType = 9;

#define PROXY_LOG(sev, op)                                    \
  RTC_LOG(sev) << "this = " << static_cast<const void*>(this) \
               << ", [CAudioEventListenerProxy] " << op << " "

}  // namespace

void SoundEventObserver::on_sound_event(int32_t volume,
                                        bool mute,
                                        bool system,
                                        bool input,
                                        const std::string& device_id) {
  const std::string id = device_id;
  if (callback_)
    callback_(volume, mute, system, input, id);
}

void SystemEventObserver::on_system_event(
    int32_t event_key,
    const std::vector<VexoAudioDeviceInfo>& delta,
    const std::vector<VexoAudioDeviceInfo>& before,
    const std::vector<VexoAudioDeviceInfo>& current) {
  if (!callback_)
    return;
  std::vector<VexoAudioDeviceInfo> d = delta, b = before, c = current;
  callback_(event_key, d, b, c);
}

CAudioEventListenerProxy::Platform CAudioEventListenerProxy::DefaultPlatform() {
  Platform platform;
  platform.device_uid = [](uint32_t id) { return GetAudioDeviceUID(id); };
  platform.make_sound_listener = [](bool input, const std::string& uid,
                                    AudioDeviceExecutor executor) {
    return std::make_shared<CAudioSoundEventListenerMac>(input, uid,
                                                         std::move(executor));
  };
  platform.make_system_listener = [](AudioDeviceExecutor executor) {
    return std::make_shared<CAudioSystemEventListenerMac>(std::move(executor));
  };
  return platform;
}

std::shared_ptr<CAudioEventListenerProxy> CAudioEventListenerProxy::Create() {
  return Create(DefaultPlatform());
}

std::shared_ptr<CAudioEventListenerProxy> CAudioEventListenerProxy::Create(
    Platform platform) {
  return std::shared_ptr<CAudioEventListenerProxy>(
      new CAudioEventListenerProxy(std::move(platform)));
}

CAudioEventListenerProxy::CAudioEventListenerProxy(Platform platform)
    : platform_(std::move(platform)),
      event_thread_(rtc::Thread::Create()),
      system_observer_(std::make_shared<SystemEventObserver>()) {
  event_thread_->SetName("VAEDeviceEventThread", nullptr);
  PROXY_LOG(LS_INFO, "CAudioEventListenerProxy") << "Construct";
}

CAudioEventListenerProxy::~CAudioEventListenerProxy() {
  PROXY_LOG(LS_INFO, "~CAudioEventListenerProxy") << "Disconstruct, entry";
  if (initialized_.load()) {
    run_on_event_thread([this] { unlisten_all(); });
    event_thread_->Stop();
    event_thread_.reset();
  }
  PROXY_LOG(LS_INFO, "~CAudioEventListenerProxy") << "Disconstruct, exit";
}

bool CAudioEventListenerProxy::run_on_event_thread(
    const std::function<void()>& body) {
  if (!event_thread_)
    return false;
  if (event_thread_->IsCurrent()) {
    body();
    return true;
  }
  // Not started yet (before init) or stopped (after uninit): nothing would
  // ever run the body.
  if (!event_thread_->IsRunning())
    return false;
  bool ran = false;
  event_thread_->Invoke<void>(RTC_FROM_HERE, [&] {
    body();
    ran = true;
  });
  return ran;
}

int32_t CAudioEventListenerProxy::init() {
  if (initialized_.load()) {
    PROXY_LOG(LS_WARNING, "init")
        << "audio event listener proxy has been inited";
    return -1;
  }
  event_thread_->Start();
  run_on_event_thread([this] {
    initialized_.exchange(true);
    PROXY_LOG(LS_INFO, "operator()") << "initialize";
  });
  return 0;
}

int32_t CAudioEventListenerProxy::uninit() {
  if (!initialized_.load()) {
    PROXY_LOG(LS_WARNING, "uninit")
        << "audio event listener proxy has been unInited";
    return -1;
  }
  run_on_event_thread([this] {
    PROXY_LOG(LS_INFO, "operator()") << "before unlistenAll()";
    unlisten_all();
    PROXY_LOG(LS_INFO, "operator()") << "after unlistenAll()";
  });
  event_thread_->Stop();
  initialized_.exchange(false);
  return 0;
}

int32_t CAudioEventListenerProxy::reset() {
  const bool ran = run_on_event_thread([this] {
    PROXY_LOG(LS_INFO, "operator()") << "before reset()";
    if (system_listener_) {
      system_listener_->uninit();
      system_listener_.reset();
    }
    for (SoundMap* map : {&record_entries_, &playout_entries_}) {
      for (auto& entry : *map) {
        if (entry.second.listener)
          entry.second.listener->uninit();
      }
      map->clear();
    }
    observers_.clear();
    PROXY_LOG(LS_INFO, "operator()") << "after reset()";
  });
  return ran ? 0 : -1;
}

void CAudioEventListenerProxy::unlisten_all() {
  if (!initialized_.load()) {
    PROXY_LOG(LS_INFO, "unlisten_all") << " initialized_ is false";
    return;
  }
  observers_.clear();
  if (system_listener_) {
    system_observer_->set_callback(nullptr);
    system_listener_->uninit();
  }
  for (SoundMap* map : {&record_entries_, &playout_entries_}) {
    for (auto& entry : *map) {
      if (entry.second.observer)
        entry.second.observer->set_callback(nullptr);
      if (entry.second.listener)
        entry.second.listener->uninit();
    }
    map->clear();
  }
}

AudioDeviceExecutor CAudioEventListenerProxy::executor() {
  std::weak_ptr<CAudioEventListenerProxy> weak = weak_from_this();
  return [weak](std::function<void()> task, int32_t mode) {
    if (auto proxy = weak.lock())
      proxy->execute_task(std::move(task), mode);
  };
}

void CAudioEventListenerProxy::execute_task(std::function<void()> task,
                                            int32_t mode) {
  if (!initialized_.load()) {
    PROXY_LOG(LS_INFO, "execute_task") << " initialized_ is false";
    return;
  }
  if (mode == 0) {
    run_on_event_thread(task);
  } else if (mode == 1) {
    event_thread_->PostTask(RTC_FROM_HERE, std::move(task));
  }
}

int32_t CAudioEventListenerProxy::register_playout_sound_notification(
    const std::string& device_id,
    bool registered) {
  return register_sound(false, device_id, registered);
}

int32_t CAudioEventListenerProxy::register_record_sound_notification(
    const std::string& device_id,
    bool registered) {
  return register_sound(true, device_id, registered);
}

int32_t CAudioEventListenerProxy::register_sound(bool input,
                                                 const std::string& device_id,
                                                 bool registered) {
  int32_t result = -1;
  const char* op = input ? "register_record_sound_notification()"
                         : "register_playout_sound_notification()";
  run_on_event_thread([&] {
    if (!initialized_.load()) {
      PROXY_LOG(LS_INFO, "operator()") << " initialized_ is false";
      return;
    }
    if (device_id.empty())
      return;
    const uint32_t numeric =
        static_cast<uint32_t>(strtoul(device_id.c_str(), nullptr, 10));
    const std::string uid =
        platform_.device_uid ? platform_.device_uid(numeric) : std::string();
    PROXY_LOG(LS_INFO, "operator()") << op << ", enter, deviceId = " << uid
                                     << ", registered = " << registered;
    SoundMap& map = input ? record_entries_ : playout_entries_;
    int32_t num = 0;
    if (registered) {
      SoundEntry& entry = map[uid];
      if (!entry.listener && !entry.observer) {
        if (platform_.make_sound_listener)
          entry.listener =
              platform_.make_sound_listener(input, uid, executor());
        entry.observer = std::make_shared<SoundEventObserver>();
      }
      if (!entry.listener) {
        PROXY_LOG(LS_WARNING, "operator()")
            << op << ", Attach listener is null, deviceId = " << uid;
        return;
      }
      if (!entry.observer) {
        PROXY_LOG(LS_WARNING, "operator()")
            << op << ", Attach proxy is null, deviceId = " << uid;
        return;
      }
      entry.observer->set_callback([this, input](int32_t volume, bool mute,
                                                 bool system, bool,
                                                 const std::string& id) {
        forward_sound(input, volume, mute, system, id);
      });
      num = entry.listener->add_observer(entry.observer);
    } else {
      auto it = map.find(uid);
      if (it == map.end() || !it->second.observer) {
        PROXY_LOG(LS_WARNING, "operator()")
            << op << ", Detach proxy is null, deviceId = " << uid;
        return;
      }
      it->second.observer->set_callback(nullptr);
      if (!it->second.listener) {
        PROXY_LOG(LS_WARNING, "operator()")
            << op << ", Detach listener is null, deviceId = " << uid;
        return;
      }
      num = it->second.listener->remove_observer(it->second.observer);
    }
    PROXY_LOG(LS_INFO, "operator()")
        << op << ", exit, num = " << num << ", deviceId = " << uid
        << (input ? ", bind = " : ", registered = ") << registered;
    result = 0;
  });
  return result;
}

void CAudioEventListenerProxy::forward_sound(bool input,
                                             int32_t volume,
                                             bool mute,
                                             bool system,
                                             const std::string& device_id) {
  // Copy: an observer may change the list from inside on_event.
  const std::vector<AudioDeviceEventObserver*> observers = observers_;
  for (AudioDeviceEventObserver* observer : observers) {
    auto message = std::make_unique<nbr::NBRMessage>(kProxyMessageType);
    auto& f = message->fields();
    f.set(2016, nbr::NbrMessageValue::FromInt32(volume));
    f.set(2017, nbr::NbrMessageValue::FromBool(mute));
    f.set(2018, nbr::NbrMessageValue::FromBool(system));
    f.set(2013, nbr::NbrMessageValue::FromInt32(input ? 1 : 0));
    f.set_text(2011, device_id);
    observer->on_event(
        input ? kEventRecordVolumeChanged : kEventPlayoutVolumeChanged, 0,
        message);
  }
}

void CAudioEventListenerProxy::forward_system(
    int32_t event_key,
    const std::vector<VexoAudioDeviceInfo>& delta) {
  const std::vector<AudioDeviceEventObserver*> observers = observers_;
  for (AudioDeviceEventObserver* observer : observers) {
    for (const VexoAudioDeviceInfo& info : delta) {
      auto message = std::make_unique<nbr::NBRMessage>(kProxyMessageType);
      auto& f = message->fields();
      f.set_text(2011, std::string(info.deviceId, kVexoAudioDeviceTextSize));
      f.set_text(2012, std::string(info.deviceName, kVexoAudioDeviceTextSize));
      observer->on_event(event_key, 0, message);
    }
  }
}

int32_t CAudioEventListenerProxy::register_system_notification(
    bool registered) {
  int32_t result = -1;
  run_on_event_thread([&] {
    if (!initialized_.load()) {
      PROXY_LOG(LS_INFO, "operator()") << " initialized_ is false";
      return;
    }
    PROXY_LOG(LS_INFO, "operator()")
        << "register_system_notification(), enter, registered = " << registered;
    if (!registered)
      system_observer_->set_callback(nullptr);
    if (!system_listener_ && platform_.make_system_listener)
      system_listener_ = platform_.make_system_listener(executor());
    if (!system_listener_) {
      PROXY_LOG(LS_WARNING, "operator()")
          << (registered ? "register_system_notification(), listener is null "
                         : "register_system_notification(), Detach listener "
                           "is null.");
      return;
    }
    int32_t num = 0;
    if (registered) {
      system_observer_->set_callback(
          [this](int32_t key, const std::vector<VexoAudioDeviceInfo>& delta,
                 const std::vector<VexoAudioDeviceInfo>&,
                 const std::vector<VexoAudioDeviceInfo>&) {
            forward_system(key, delta);
          });
      num = system_listener_->add_observer(system_observer_);
      PROXY_LOG(LS_INFO, "operator()")
          << "register_system_notification(), num = " << num;
    } else {
      num = system_listener_->remove_observer(system_observer_);
    }
    PROXY_LOG(LS_INFO, "operator()")
        << "register_system_notification(), exit, num = " << num
        << " , registered = " << registered;
    result = 0;
  });
  return result;
}

int32_t CAudioEventListenerProxy::add_event_observer(
    AudioDeviceEventObserver* observer) {
  int32_t result = -1;
  run_on_event_thread([&] {
    if (!initialized_.load()) {
      PROXY_LOG(LS_INFO, "operator()") << " initialized_ is false";
      return;
    }
    if (std::find(observers_.begin(), observers_.end(), observer) !=
        observers_.end()) {
      PROXY_LOG(LS_INFO, "operator()")
          << "add_event_observer(), don't register the same sink, size = "
          << observers_.size();
    } else {
      observers_.push_back(observer);
      PROXY_LOG(LS_INFO, "operator()")
          << "add_event_observer(), size = " << observers_.size();
    }
    result = 0;
  });
  return result;
}

int32_t CAudioEventListenerProxy::remove_event_observer(
    AudioDeviceEventObserver* observer) {
  int32_t result = -1;
  run_on_event_thread([&] {
    if (!initialized_.load()) {
      PROXY_LOG(LS_INFO, "operator()") << " initialized_ is false";
      return;
    }
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) {
      PROXY_LOG(LS_INFO, "operator()")
          << "remove_event_observer(), didn't find the sink, size = "
          << observers_.size();
    } else {
      observers_.erase(it);
      PROXY_LOG(LS_INFO, "operator()")
          << "remove_event_observer(), size = " << observers_.size();
    }
    result = 0;
  });
  return result;
}

std::shared_ptr<CAudioSystemEventListenerMac>
CAudioEventListenerProxy::system_listener_for_testing() {
  std::shared_ptr<CAudioSystemEventListenerMac> listener;
  run_on_event_thread([&] { listener = system_listener_; });
  return listener;
}

std::shared_ptr<CAudioSoundEventListenerMac>
CAudioEventListenerProxy::sound_listener_for_testing(bool input,
                                                     const std::string& uid) {
  std::shared_ptr<CAudioSoundEventListenerMac> listener;
  run_on_event_thread([&] {
    SoundMap& map = input ? record_entries_ : playout_entries_;
    auto it = map.find(uid);
    if (it != map.end())
      listener = it->second.listener;
  });
  return listener;
}

#undef PROXY_LOG

}  // namespace vexo
