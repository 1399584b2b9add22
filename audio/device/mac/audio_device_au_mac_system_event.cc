#include "audio/device/mac/audio_device_au_mac_system_event.h"

#include <utility>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/core_audio_hal.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace audio_system_event_internal {

struct SystemSelector {
  AudioObjectPropertySelector selector;
  AudioObjectPropertyListenerProc proc;
  const char* listen_failed;
  const char* unlisten_failed;
};

const SystemSelector* SystemSelectors() {
  static const SystemSelector selectors[3] = {
      {kAudioHardwarePropertyDevices,
       &CAudioSystemEventListenerMac::devices_listener_proc,
       " listen_system_event() fail, res = ",
       " unlisten_devices_change() fail, res = "},
      {kAudioHardwarePropertyDefaultInputDevice,
       &CAudioSystemEventListenerMac::default_input_listener_proc,
       " listen_audio_default_input_device_change() fail, res = ",
       " unlisten_audio_default_input_device_change() fail, res = "},
      {kAudioHardwarePropertyDefaultOutputDevice,
       &CAudioSystemEventListenerMac::default_output_listener_proc,
       " listen_audio_default_output_device_change() fail, res = ",
       " unlisten_audio_default_output_device_change() fail, res = "},
  };
  return selectors;
}

AudioObjectPropertyAddress SystemAddress(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal,
          kAudioObjectPropertyElementMain};
}

bool SameDevice(const VexoAudioDeviceInfo& a, const VexoAudioDeviceInfo& b) {
  return std::string(a.deviceId) == std::string(b.deviceId);
}

// The records of `from` whose device is in no record of `other`, in order.
std::vector<VexoAudioDeviceInfo> Missing(
    const std::vector<VexoAudioDeviceInfo>& from,
    const std::vector<VexoAudioDeviceInfo>& other) {
  std::vector<VexoAudioDeviceInfo> out;
  for (const auto& record : from) {
    bool found = false;
    for (const auto& o : other) {
      if (SameDevice(record, o)) {
        found = true;
        break;
      }
    }
    if (!found)
      out.push_back(record);
  }
  return out;
}

}  // namespace audio_system_event_internal

std::string DeviceInfoToString(const VexoAudioDeviceInfo& info) {
  return AudioDeviceInfoToString(info);
}

CAudioSystemEventListenerMac::CAudioSystemEventListenerMac(
    AudioDeviceExecutor executor)
    : executor_(std::move(executor)) {
  RTC_LOG(LS_INFO) << "CAudioSystemEventListenerMac";
}

CAudioSystemEventListenerMac::~CAudioSystemEventListenerMac() {
  unlisten_system_event();
  RTC_LOG(LS_INFO) << "~CAudioSystemEventListenerMac";
}

int32_t CAudioSystemEventListenerMac::listen_system_event() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (listening_)
    return 0;
  if (!registration_) {
    registration_ = std::make_unique<Registration>();
    registration_->listener = weak_from_this();
  }
  const auto* selectors = audio_system_event_internal::SystemSelectors();
  for (int i = 0; i < 3; ++i) {
    if (registered_[i])
      continue;
    const AudioObjectPropertyAddress address =
        audio_system_event_internal::SystemAddress(selectors[i].selector);
    const OSStatus status =
        AudioObjectAddPropertyListener(kAudioObjectSystemObject, &address,
                                       selectors[i].proc, registration_.get());
    if (status != 0) {
      RTC_LOG(LS_WARNING) << "Audio devices: watching the device list failed: "
                          << CoreAudioStatusText(status);
      RTC_LOG(LS_WARNING) << selectors[i].listen_failed << status;
      return status;
    }
    registered_[i] = true;
  }
  update_input_devices();
  update_output_devices();
  update_default_input_device();
  update_default_output_device();
  listening_ = true;
  return 0;
}

int32_t CAudioSystemEventListenerMac::unlisten_system_event() {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    const auto* selectors = audio_system_event_internal::SystemSelectors();
    for (int i = 0; i < 3; ++i) {
      if (!registered_[i])
        continue;
      const AudioObjectPropertyAddress address =
          audio_system_event_internal::SystemAddress(selectors[i].selector);
      const OSStatus status = AudioObjectRemovePropertyListener(
          kAudioObjectSystemObject, &address, selectors[i].proc,
          registration_.get());
      if (status != 0) {
        RTC_LOG(LS_WARNING)
            << " AudioObjectRemovePropertyListener fail, status = " << status;
        RTC_LOG(LS_WARNING) << selectors[i].unlisten_failed << status;
        return status;
      }
      registered_[i] = false;
    }
    // No procedure can run any more: the client data may go.
    registration_.reset();
    listening_ = false;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
    observers_.clear();
  }
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  input_devices_.clear();
  output_devices_.clear();
  default_input_ = VexoAudioDeviceInfo();
  default_output_ = VexoAudioDeviceInfo();
  return 0;
}

int32_t CAudioSystemEventListenerMac::add_observer(
    std::weak_ptr<AudioSystemEventSink> observer) {
  const int32_t init = try_init();
  if (init != 0)
    RTC_LOG(LS_WARNING) << "try_init() fail";
  if (observer.expired()) {
    RTC_LOG(LS_WARNING) << "obs is expired.";
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  bool exist = false;
  for (const auto& w : observers_) {
    if (audio_listener_detail::SameWeakObserver(w, observer))
      exist = true;
  }
  if (!exist)
    observers_.push_back(observer);
  RTC_LOG(LS_INFO) << "currently the number of observers is  "
                   << observers_.size() << ", exist = " << (exist ? 1 : 0);
  return init != 0 ? -1 : static_cast<int32_t>(observers_.size());
}

int32_t CAudioSystemEventListenerMac::remove_observer(
    std::weak_ptr<AudioSystemEventSink> observer) {
  if (observer.expired()) {
    RTC_LOG(LS_WARNING) << "obs is expired.";
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  bool exist = false;
  for (auto it = observers_.begin(); it != observers_.end(); ++it) {
    if (audio_listener_detail::SameWeakObserver(*it, observer)) {
      observers_.erase(it);
      exist = true;
      break;
    }
  }
  RTC_LOG(LS_INFO) << "currently the number of observers is  "
                   << observers_.size() << ", exist = " << (exist ? 1 : 0);
  return exist ? static_cast<int32_t>(observers_.size()) : -1;
}

bool CAudioSystemEventListenerMac::listening() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return listening_;
}

std::vector<VexoAudioDeviceInfo> CAudioSystemEventListenerMac::input_devices()
    const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return input_devices_;
}

std::vector<VexoAudioDeviceInfo> CAudioSystemEventListenerMac::output_devices()
    const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return output_devices_;
}

VexoAudioDeviceInfo CAudioSystemEventListenerMac::default_input() const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return default_input_;
}

VexoAudioDeviceInfo CAudioSystemEventListenerMac::default_output() const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return default_output_;
}

void CAudioSystemEventListenerMac::update_devices(bool input) {
  std::vector<std::string> uids;
  const int32_t status =
      input ? GetRecordDeviceUids(&uids) : GetPlayoutDeviceUids(&uids);
  if (status != 0)
    return;
  std::vector<VexoAudioDeviceInfo> records;
  for (const std::string& uid : uids) {
    VexoAudioDeviceInfo info;
    if (GetAudioDeviceInfo(uid, input, &info) != 0)
      continue;
    CopyAudioDeviceText(info.deviceId, std::to_string(GetAudioDeviceID(uid)));
    records.push_back(info);
  }
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  (input ? input_devices_ : output_devices_) = std::move(records);
}

void CAudioSystemEventListenerMac::update_input_devices() {
  update_devices(true);
}

void CAudioSystemEventListenerMac::update_output_devices() {
  update_devices(false);
}

void CAudioSystemEventListenerMac::update_default_device(bool input) {
  AudioDeviceID id = kAudioObjectUnknown;
  if (input)
    GetDefaultRecordDeviceId(&id);
  else
    GetDefaultPlayoutDeviceId(&id);
  const std::string uid = GetDeviceUid(id);
  if (uid.empty()) {
    VexoAudioDeviceInfo none;
    none.status = kVexoAudioNotExist;
    if (input)
      RTC_LOG(LS_WARNING) << " there is no default input device";
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    (input ? default_input_ : default_output_) = none;
    return;
  }
  VexoAudioDeviceInfo info;
  if (GetAudioDeviceInfo(uid, input, &info) != 0)
    return;
  CopyAudioDeviceText(info.deviceId, std::to_string(id));
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  (input ? default_input_ : default_output_) = info;
}

void CAudioSystemEventListenerMac::update_default_input_device() {
  update_default_device(true);
}

void CAudioSystemEventListenerMac::update_default_output_device() {
  update_default_device(false);
}

OSStatus CAudioSystemEventListenerMac::devices_listener_proc(
    AudioObjectID,
    UInt32 count,
    const AudioObjectPropertyAddress* addresses,
    void* client) {
  auto* registration = static_cast<Registration*>(client);
  if (registration == nullptr || addresses == nullptr)
    return 0;
  // A listener that is being destroyed cannot be locked: nothing to do.
  auto self = registration->listener.lock();
  if (!self)
    return 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (addresses[i].mSelector == kAudioHardwarePropertyDevices)
      self->on_device_change();
  }
  return 0;
}

OSStatus CAudioSystemEventListenerMac::default_input_listener_proc(
    AudioObjectID,
    UInt32 count,
    const AudioObjectPropertyAddress* addresses,
    void* client) {
  auto* registration = static_cast<Registration*>(client);
  if (registration == nullptr || addresses == nullptr)
    return 0;
  auto self = registration->listener.lock();
  if (!self)
    return 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (addresses[i].mSelector == kAudioHardwarePropertyDefaultInputDevice)
      self->on_default_input_device_change();
  }
  return 0;
}

OSStatus CAudioSystemEventListenerMac::default_output_listener_proc(
    AudioObjectID,
    UInt32 count,
    const AudioObjectPropertyAddress* addresses,
    void* client) {
  auto* registration = static_cast<Registration*>(client);
  if (registration == nullptr || addresses == nullptr)
    return 0;
  auto self = registration->listener.lock();
  if (!self)
    return 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (addresses[i].mSelector == kAudioHardwarePropertyDefaultOutputDevice)
      self->on_default_output_device_change();
  }
  return 0;
}

void CAudioSystemEventListenerMac::on_device_change() {
  if (!executor_)
    return;
  RTC_LOG(LS_WARNING) << "CAudioSystemEventListenerMac::on_device_change";
  auto old_speakers = std::make_shared<std::vector<VexoAudioDeviceInfo>>();
  auto new_speakers = std::make_shared<std::vector<VexoAudioDeviceInfo>>();
  auto old_microphones = std::make_shared<std::vector<VexoAudioDeviceInfo>>();
  auto new_microphones = std::make_shared<std::vector<VexoAudioDeviceInfo>>();
  // Both tasks are queued without waiting: the event thread runs them in
  // order, and a notification thread never blocks on the event thread (which
  // may itself be waiting in a listener removal for this notification).
  auto self = shared_from_this();
  executor_(
      [self, old_speakers, new_speakers, old_microphones, new_microphones] {
        *old_speakers = self->output_devices();
        self->update_output_devices();
        *new_speakers = self->output_devices();
        *old_microphones = self->input_devices();
        self->update_input_devices();
        *new_microphones = self->input_devices();
        const char* prefix =
            "CAudioSystemEventListenerMac::on_device_change update";
        RTC_LOG(LS_INFO) << prefix << " <<<<<<<<<<<<<<<<<<<<<<";
        const std::pair<const char*, const std::vector<VexoAudioDeviceInfo>*>
            lists[] = {{", old_microphones", old_microphones.get()},
                       {", new_microphones", new_microphones.get()},
                       {", old_speakers", old_speakers.get()},
                       {", new_speakers", new_speakers.get()}};
        for (const auto& [label, list] : lists) {
          for (const auto& record : *list) {
            RTC_LOG(LS_INFO)
                << prefix << label << ", deviceId = " << record.deviceId
                << ", deviceName = " << record.deviceName;
          }
        }
        RTC_LOG(LS_INFO) << prefix << " >>>>>>>>>>>>>>>>>>>>>>";
      },
      1);
  executor_(
      [self, old_speakers, new_speakers, old_microphones, new_microphones] {
        namespace se = audio_system_event_internal;
        const auto input_added =
            se::Missing(*new_microphones, *old_microphones);
        if (!input_added.empty())
          self->notify_observers(5102, input_added, *old_microphones,
                                 *new_microphones);
        const auto input_removed =
            se::Missing(*old_microphones, *new_microphones);
        if (!input_removed.empty())
          self->notify_observers(5103, input_removed, *old_microphones,
                                 *new_microphones);
        const auto output_added = se::Missing(*new_speakers, *old_speakers);
        if (!output_added.empty())
          self->notify_observers(5106, output_added, *old_speakers,
                                 *new_speakers);
        const auto output_removed = se::Missing(*old_speakers, *new_speakers);
        if (!output_removed.empty())
          self->notify_observers(5107, output_removed, *old_speakers,
                                 *new_speakers);
      },
      1);
}

void CAudioSystemEventListenerMac::on_default_device_change(bool input) {
  if (!executor_)
    return;
  auto self = shared_from_this();
  executor_(
      [self, input] {
        const VexoAudioDeviceInfo before =
            input ? self->default_input() : self->default_output();
        if (input)
          self->update_default_input_device();
        else
          self->update_default_output_device();
        const VexoAudioDeviceInfo now =
            input ? self->default_input() : self->default_output();
        if (!audio_system_event_internal::SameDevice(before, now)) {
          self->notify_observers(input ? 5000 : 5104, {now}, {before}, {now});
          return;
        }
        RTC_LOG(LS_WARNING)
            << (input ? "CAudioSystemEventListenerMac::on_default_input_device_"
                        "change"
                      : "CAudioSystemEventListenerMac::on_default_output_"
                        "device_change")
            << ", this = " << self.get()
            << ", no change, beforeId = " << DeviceInfoToString(before);
      },
      1);
}

void CAudioSystemEventListenerMac::on_default_input_device_change() {
  on_default_device_change(true);
}

void CAudioSystemEventListenerMac::on_default_output_device_change() {
  on_default_device_change(false);
}

void CAudioSystemEventListenerMac::notify_observers(
    int32_t event_key,
    const std::vector<VexoAudioDeviceInfo>& delta,
    const std::vector<VexoAudioDeviceInfo>& before,
    const std::vector<VexoAudioDeviceInfo>& current) {
  RTC_LOG(LS_WARNING) << "EventType = " << event_key
                      << ", delta count = " << delta.size()
                      << ", before count = " << before.size()
                      << ", current count = " << current.size();
  for (const auto& r : delta) {
    RTC_LOG(LS_WARNING) << " delta VexoAudioDeviceInfo = { "
                        << DeviceInfoToString(r) << " }";
  }
  for (const auto& r : before) {
    RTC_LOG(LS_WARNING) << " before VexoAudioDeviceInfo = { "
                        << DeviceInfoToString(r) << " }";
  }
  for (const auto& r : current) {
    RTC_LOG(LS_WARNING) << " current VexoAudioDeviceInfo = { "
                        << DeviceInfoToString(r) << " }";
  }
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  for (const auto& weak : observers_) {
    if (auto observer = weak.lock())
      observer->on_system_event(event_key, delta, before, current);
  }
}

void CAudioSystemEventListenerMac::notify(
    int32_t event_key,
    std::vector<VexoAudioDeviceInfo> delta,
    std::vector<VexoAudioDeviceInfo> before,
    std::vector<VexoAudioDeviceInfo> current) {
  if (!executor_)
    return;
  auto self = shared_from_this();
  auto d = std::make_shared<std::vector<VexoAudioDeviceInfo>>(std::move(delta));
  auto b =
      std::make_shared<std::vector<VexoAudioDeviceInfo>>(std::move(before));
  auto c =
      std::make_shared<std::vector<VexoAudioDeviceInfo>>(std::move(current));
  executor_([self, event_key, d, b,
             c] { self->notify_observers(event_key, *d, *b, *c); },
            1);
}

}  // namespace vexo
