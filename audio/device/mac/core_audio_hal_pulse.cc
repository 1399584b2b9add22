#include "audio/device/mac/core_audio_hal_pulse.h"

#include <pulse/pulseaudio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"

namespace vexo {

namespace core_audio_hal_pulse_internal {

using core_audio_property::kWildcardElement;
using core_audio_property::kWildcardScope;
using core_audio_property::kWildcardSelector;
using core_audio_property::Matches;
using core_audio_property::SameAddress;
using core_audio_property::WriteText;
using core_audio_property::WriteUInt32;

// Device and box ids are handed out from here up, never reused.
constexpr AudioObjectID kFirstObjectId = 100;
constexpr auto kConnectTimeout = std::chrono::seconds(3);
constexpr auto kReconnectInterval = std::chrono::seconds(2);
constexpr char kBoxSuffix[] = "Box_UID";
constexpr char kLoopbackSuffix[] = "AudioDevice_UID";

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names the backend passes to the server as module arguments: letters,
// digits, '_', '-' and '.', so a name can never add an argument.
bool SafeServerName(const std::string& name) {
  if (name.empty() || name.size() > 128)
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

const char* PropOf(const pa_proplist* list, const char* key) {
  const char* value = list ? pa_proplist_gets(list, key) : nullptr;
  return value ? value : "";
}

uint32_t TransportOf(const pa_proplist* list, bool loopback) {
  if (loopback)
    return kAudioDeviceTransportTypeVirtual;
  const std::string bus = PropOf(list, PA_PROP_DEVICE_BUS);
  if (bus == "usb")
    return kAudioDeviceTransportTypeUSB;
  if (bus == "bluetooth")
    return kAudioDeviceTransportTypeBluetooth;
  if (bus == "pci")
    return kAudioDeviceTransportTypePCI;
  if (bus == "firewire")
    return kAudioDeviceTransportTypeFireWire;
  return kAudioDeviceTransportTypeBuiltIn;
}

std::string ModelUidOf(const pa_proplist* list, const char* description) {
  std::string model = description ? description : "";
  const std::string vendor = PropOf(list, PA_PROP_DEVICE_VENDOR_ID);
  const std::string product = PropOf(list, PA_PROP_DEVICE_PRODUCT_ID);
  if (!vendor.empty() || !product.empty())
    model += ":" + vendor + ":" + product;
  return model;
}

// One direction of a device.
struct PulseScope {
  bool present = false;
  std::string server_name;  // the sink or source to stream to or from
  uint32_t server_index = PA_INVALID_INDEX;
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::vector<float> volumes;  // per channel, volume / PA_VOLUME_NORM
  bool mute = false;

  float MainVolume() const {
    if (volumes.empty())
      return 0;
    float sum = 0;
    for (float v : volumes)
      sum += v;
    return sum / static_cast<float>(volumes.size());
  }
};

struct PulseDevice {
  AudioDeviceID id = kAudioObjectUnknown;
  std::string uid;
  std::string name;
  std::string model_uid;
  uint32_t transport = kAudioDeviceTransportTypeBuiltIn;
  bool loopback = false;
  PulseScope input;
  PulseScope output;
};

// What a monitor source reported, kept until its sink is known.
struct MonitorState {
  uint32_t source_index = PA_INVALID_INDEX;
  std::string name;
  std::vector<float> volumes;
  bool mute = false;
};

std::vector<float> ScalarsOf(const pa_cvolume& volume) {
  std::vector<float> out;
  for (uint8_t i = 0; i < volume.channels; ++i)
    out.push_back(static_cast<float>(volume.values[i]) /
                  static_cast<float>(PA_VOLUME_NORM));
  return out;
}

pa_volume_t RawVolumeOf(float scalar) {
  scalar = std::min(1.0f, std::max(0.0f, scalar));
  return static_cast<pa_volume_t>(
      std::lround(scalar * static_cast<float>(PA_VOLUME_NORM)));
}

AudioStreamBasicDescription PcmFormat(double rate, uint32_t channels) {
  AudioStreamBasicDescription format = {};
  format.mSampleRate = rate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kLinearPcmFlagsSignedPacked;
  format.mBytesPerFrame = 2 * channels;
  format.mBytesPerPacket = 2 * channels;
  format.mFramesPerPacket = 1;
  format.mChannelsPerFrame = channels;
  format.mBitsPerChannel = 16;
  return format;
}

}  // namespace core_audio_hal_pulse_internal

using core_audio_hal_pulse_internal::MonitorState;
using core_audio_hal_pulse_internal::PulseDevice;
using core_audio_hal_pulse_internal::PulseScope;

class PulseCoreAudioHal::Impl {
 public:
  explicit Impl(const std::string& server) : server_(server) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ != nullptr && pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
    }
    notifier_ = std::thread([this] { NotificationLoop(); });
  }

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(notify_mutex_);
      stopping_ = true;
    }
    notify_cv_.notify_all();
    notifier_.join();
    std::vector<AudioUnit> units;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& entry : units_)
        units.push_back(entry.first);
    }
    for (AudioUnit unit : units)
      DisposeUnit(unit);
    if (loop_ == nullptr)
      return;
    pa_threaded_mainloop_lock(loop_);
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  // True when connected; otherwise tries to connect (at most every two
  // seconds) and reports whether that worked.
  bool EnsureConnected() {
    if (connected_.load())
      return true;
    std::lock_guard<std::mutex> attempt_lock(connect_mutex_);
    if (connected_.load())
      return true;
    const auto now = std::chrono::steady_clock::now();
    if (attempted_ &&
        now - last_attempt_ < core_audio_hal_pulse_internal::kReconnectInterval)
      return false;
    attempted_ = true;
    last_attempt_ = now;
    if (loop_ == nullptr || pa_threaded_mainloop_in_thread(loop_))
      return false;
    if (Connect())
      return true;
    if (!failure_logged_) {
      failure_logged_ = true;
      RTC_LOG(LS_WARNING) << "PulseAudio server "
                          << (server_.empty() ? "(default)" : server_)
                          << " not reachable: no audio devices";
    }
    return false;
  }

  // Model and listeners -----------------------------------------------------

  bool HasLocked(AudioObjectID id,
                 const AudioObjectPropertyAddress& address) const {
    const AudioObjectPropertySelector selector = address.mSelector;
    if (id == kAudioObjectSystemObject) {
      return selector == kAudioHardwarePropertyDevices ||
             selector == kAudioHardwarePropertyDefaultInputDevice ||
             selector == kAudioHardwarePropertyDefaultOutputDevice ||
             selector == kAudioHardwarePropertyDeviceForUID ||
             selector == kAudioHardwarePropertyTranslateUIDToBox ||
             selector == kAudioHardwarePropertyRunLoop;
    }
    if (BoxUidOf(id) != nullptr)
      return selector == kAudioBoxPropertyAcquired;
    auto it = devices_.find(id);
    if (it == devices_.end())
      return false;
    const PulseDevice& device = it->second;
    if (selector == kAudioDevicePropertyDeviceUID ||
        selector == kAudioDevicePropertyModelUID ||
        selector == kAudioDevicePropertyDeviceName ||
        selector == kAudioDevicePropertyTransportType ||
        selector == kAudioDevicePropertyNominalSampleRate)
      return true;
    const PulseScope* scope = ScopeOf(device, address.mScope);
    if (scope == nullptr)
      return false;
    if (selector == kAudioDevicePropertyStreamFormat ||
        selector == kAudioDevicePropertyStreamConfiguration)
      return address.mElement == kAudioObjectPropertyElementMain;
    if (selector == kAudioDevicePropertyHogMode ||
        selector == kAudioDevicePropertyDeviceCanBeDefaultDevice)
      return true;
    if (selector == kAudioDevicePropertyVolumeScalar ||
        selector == kAudioDevicePropertyMute)
      return address.mElement <= scope->channels;
    return false;
  }

  static const PulseScope* ScopeOf(const PulseDevice& device,
                                   AudioObjectPropertyScope scope) {
    const PulseScope* result = nullptr;
    if (scope == kAudioObjectPropertyScopeInput)
      result = &device.input;
    else if (scope == kAudioObjectPropertyScopeOutput)
      result = &device.output;
    return result != nullptr && result->present ? result : nullptr;
  }

  const std::string* BoxUidOf(AudioObjectID id) const {
    for (const auto& entry : boxes_) {
      if (entry.second == id)
        return &entry.first;
    }
    return nullptr;
  }

  // The loopback device UID of a box UID ("<X>Box_UID" gives
  // "<X>AudioDevice_UID").
  static std::string LoopbackUidOfBox(const std::string& box_uid) {
    return box_uid.substr(
               0, box_uid.size() -
                      strlen(core_audio_hal_pulse_internal::kBoxSuffix)) +
           core_audio_hal_pulse_internal::kLoopbackSuffix;
  }

  bool LoopbackLoadedLocked(const std::string& uid) const {
    for (const auto& entry : devices_) {
      if (entry.second.loopback && entry.second.uid == uid)
        return true;
    }
    return false;
  }

  AudioDeviceID DefaultLocked(bool input) const {
    const std::string& name = input ? default_source_name_ : default_sink_name_;
    if (name.empty())
      return kAudioObjectUnknown;
    for (const auto& entry : devices_) {
      const PulseScope& scope =
          input ? entry.second.input : entry.second.output;
      if (scope.present && scope.server_name == name)
        return entry.first;
    }
    return kAudioObjectUnknown;
  }

  void Queue(AudioObjectID id, const AudioObjectPropertyAddress& address) {
    {
      std::lock_guard<std::mutex> lock(notify_mutex_);
      queue_.emplace_back(id, address);
    }
    notify_cv_.notify_one();
  }

  // After any change of the model: notifies default-device changes.
  void CheckDefaultsLocked() {
    for (bool input : {true, false}) {
      const AudioDeviceID now = DefaultLocked(input);
      AudioDeviceID& before = input ? notified_input_ : notified_output_;
      if (now == before)
        continue;
      before = now;
      Queue(kAudioObjectSystemObject,
            {input ? kAudioHardwarePropertyDefaultInputDevice
                   : kAudioHardwarePropertyDefaultOutputDevice,
             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
    }
  }

  // Notifies what differs between two states of one direction of a device.
  void DiffScopeLocked(AudioDeviceID id,
                       AudioObjectPropertyScope scope_code,
                       const PulseScope& before,
                       const PulseScope& after) {
    if (!after.present)
      return;
    if (before.rate != after.rate || before.channels != after.channels) {
      Queue(id, {kAudioDevicePropertyStreamFormat, scope_code,
                 kAudioObjectPropertyElementMain});
      Queue(id,
            {kAudioDevicePropertyNominalSampleRate,
             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
    }
    if (before.volumes != after.volumes) {
      Queue(id, {kAudioDevicePropertyVolumeScalar, scope_code,
                 kAudioObjectPropertyElementMain});
      for (uint32_t ch = 0; ch < after.volumes.size(); ++ch) {
        if (ch >= before.volumes.size() ||
            before.volumes[ch] != after.volumes[ch])
          Queue(id, {kAudioDevicePropertyVolumeScalar, scope_code, ch + 1});
      }
    }
    if (before.mute != after.mute) {
      for (uint32_t element = 0; element <= after.channels; ++element)
        Queue(id, {kAudioDevicePropertyMute, scope_code, element});
    }
  }

  void NotificationLoop() {
    for (;;) {
      std::pair<AudioObjectID, AudioObjectPropertyAddress> item;
      {
        std::unique_lock<std::mutex> lock(notify_mutex_);
        notify_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_)
          return;
        item = queue_.front();
        queue_.pop_front();
      }
      Deliver(item.first, item.second);
    }
  }

  void Deliver(AudioObjectID id, const AudioObjectPropertyAddress& address) {
    std::vector<Listener> matching;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Listener& listener : listeners_) {
        if (listener.id == id &&
            core_audio_hal_pulse_internal::Matches(listener.address, address))
          matching.push_back(listener);
      }
    }
    for (const Listener& listener : matching) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A listener removed after the list was taken is not called.
        if (!Registered(listener))
          continue;
        running_ = listener;
        has_running_ = true;
      }
      listener.proc(id, 1, &address, listener.client_data);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        has_running_ = false;
      }
      listeners_idle_.notify_all();
    }
  }

  struct Listener {
    AudioObjectID id;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc;
    void* client_data;
  };

  bool Registered(const Listener& listener) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const Listener& l) {
                         return l.id == listener.id &&
                                core_audio_hal_pulse_internal::SameAddress(
                                    l.address, listener.address) &&
                                l.proc == listener.proc &&
                                l.client_data == listener.client_data;
                       });
  }

  // Server side (mainloop thread) -------------------------------------------

  static void OnContextState(pa_context* context, void* data) {
    auto* self = static_cast<Impl*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    {
      std::lock_guard<std::mutex> lock(self->state_mutex_);
      if (context == self->context_)
        self->context_state_ = state;
    }
    self->state_cv_.notify_all();
    pa_threaded_mainloop_signal(self->loop_, 0);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) &&
        context == self->context_ && self->connected_.load()) {
      RTC_LOG(LS_WARNING) << "PulseAudio server connection lost";
      self->connected_ = false;
      self->failure_logged_ = false;
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->devices_.clear();
      self->sink_ids_.clear();
      self->source_ids_.clear();
      self->monitors_.clear();
      self->default_sink_name_.clear();
      self->default_source_name_.clear();
      self->Queue(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices,
                                             kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain});
      self->CheckDefaultsLocked();
    }
  }

  static void OnSignal(pa_context*, int success, void* data) {
    auto* result = static_cast<std::pair<Impl*, int>*>(data);
    result->second = success;
    pa_threaded_mainloop_signal(result->first->loop_, 0);
  }

  static void OnIndex(pa_context*, uint32_t index, void* data) {
    auto* result = static_cast<std::pair<Impl*, uint32_t>*>(data);
    result->second = index;
    pa_threaded_mainloop_signal(result->first->loop_, 0);
  }

  static void OnServerInfo(pa_context*,
                           const pa_server_info* info,
                           void* data) {
    auto* self = static_cast<Impl*>(data);
    if (info != nullptr) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->default_sink_name_ =
          info->default_sink_name ? info->default_sink_name : "";
      self->default_source_name_ =
          info->default_source_name ? info->default_source_name : "";
      self->CheckDefaultsLocked();
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void OnSinkInfo(pa_context*,
                         const pa_sink_info* info,
                         int eol,
                         void* data) {
    auto* self = static_cast<Impl*>(data);
    if (eol == 0 && info != nullptr)
      self->UpdateSink(*info);
    if (eol != 0)
      pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void OnSourceInfo(pa_context*,
                           const pa_source_info* info,
                           int eol,
                           void* data) {
    auto* self = static_cast<Impl*>(data);
    if (eol == 0 && info != nullptr)
      self->UpdateSource(*info);
    if (eol != 0)
      pa_threaded_mainloop_signal(self->loop_, 0);
  }

  AudioDeviceID IdFor(std::map<uint32_t, AudioDeviceID>* ids,
                      uint32_t index,
                      bool* added) {
    auto it = ids->find(index);
    *added = it == ids->end();
    if (!*added)
      return it->second;
    const AudioDeviceID id = next_id_++;
    (*ids)[index] = id;
    return id;
  }

  void UpdateSink(const pa_sink_info& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool added = false;
    const AudioDeviceID id = IdFor(&sink_ids_, info.index, &added);
    PulseDevice before = added ? PulseDevice() : devices_[id];
    PulseDevice& device = devices_[id];
    device.id = id;
    device.uid = info.name ? info.name : "";
    device.name = info.description ? info.description : device.uid;
    device.loopback =
        info.driver != nullptr && strstr(info.driver, "module-null-sink");
    device.transport = core_audio_hal_pulse_internal::TransportOf(
        info.proplist, device.loopback);
    device.model_uid = core_audio_hal_pulse_internal::ModelUidOf(
        info.proplist, info.description);
    PulseScope& output = device.output;
    output.present = true;
    output.server_name = device.uid;
    output.server_index = info.index;
    output.rate = info.sample_spec.rate;
    output.channels = info.sample_spec.channels;
    output.volumes = core_audio_hal_pulse_internal::ScalarsOf(info.volume);
    output.mute = info.mute != 0;
    if (device.loopback) {
      PulseScope& input = device.input;
      input.present = true;
      input.server_name =
          info.monitor_source_name ? info.monitor_source_name : "";
      input.server_index = info.monitor_source;
      input.rate = output.rate;
      input.channels = output.channels;
      auto monitor = monitors_.find(info.index);
      if (monitor != monitors_.end()) {
        input.volumes = monitor->second.volumes;
        input.mute = monitor->second.mute;
      } else if (input.volumes.size() != input.channels) {
        input.volumes.assign(input.channels, 1.0f);
      }
    }
    if (added) {
      Queue(kAudioObjectSystemObject,
            {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
             kAudioObjectPropertyElementMain});
    } else {
      DiffScopeLocked(id, kAudioObjectPropertyScopeOutput, before.output,
                      device.output);
      DiffScopeLocked(id, kAudioObjectPropertyScopeInput, before.input,
                      device.input);
    }
    CheckDefaultsLocked();
  }

  void UpdateSource(const pa_source_info& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (info.monitor_of_sink != PA_INVALID_INDEX) {
      MonitorState& monitor = monitors_[info.monitor_of_sink];
      monitor.source_index = info.index;
      monitor.name = info.name ? info.name : "";
      monitor.volumes = core_audio_hal_pulse_internal::ScalarsOf(info.volume);
      monitor.mute = info.mute != 0;
      auto sink = sink_ids_.find(info.monitor_of_sink);
      if (sink == sink_ids_.end())
        return;
      PulseDevice& device = devices_[sink->second];
      if (!device.loopback)
        return;
      const PulseScope before = device.input;
      device.input.volumes = monitor.volumes;
      device.input.mute = monitor.mute;
      DiffScopeLocked(device.id, kAudioObjectPropertyScopeInput, before,
                      device.input);
      return;
    }
    bool added = false;
    const AudioDeviceID id = IdFor(&source_ids_, info.index, &added);
    PulseDevice before = added ? PulseDevice() : devices_[id];
    PulseDevice& device = devices_[id];
    device.id = id;
    device.uid = info.name ? info.name : "";
    device.name = info.description ? info.description : device.uid;
    device.transport =
        core_audio_hal_pulse_internal::TransportOf(info.proplist, false);
    device.model_uid = core_audio_hal_pulse_internal::ModelUidOf(
        info.proplist, info.description);
    PulseScope& input = device.input;
    input.present = true;
    input.server_name = device.uid;
    input.server_index = info.index;
    input.rate = info.sample_spec.rate;
    input.channels = info.sample_spec.channels;
    input.volumes = core_audio_hal_pulse_internal::ScalarsOf(info.volume);
    input.mute = info.mute != 0;
    if (added) {
      Queue(kAudioObjectSystemObject,
            {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
             kAudioObjectPropertyElementMain});
    } else {
      DiffScopeLocked(id, kAudioObjectPropertyScopeInput, before.input,
                      device.input);
    }
    CheckDefaultsLocked();
  }

  void Removed(bool sink, uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink)
      monitors_.erase(index);
    std::map<uint32_t, AudioDeviceID>& ids = sink ? sink_ids_ : source_ids_;
    auto it = ids.find(index);
    if (it == ids.end()) {
      if (!sink) {
        for (auto m = monitors_.begin(); m != monitors_.end(); ++m) {
          if (m->second.source_index == index) {
            monitors_.erase(m);
            break;
          }
        }
      }
      return;
    }
    devices_.erase(it->second);
    ids.erase(it);
    Queue(kAudioObjectSystemObject,
          {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
           kAudioObjectPropertyElementMain});
    CheckDefaultsLocked();
  }

  static void OnSubscription(pa_context* context,
                             pa_subscription_event_type_t type,
                             uint32_t index,
                             void* data) {
    auto* self = static_cast<Impl*>(data);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* op = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK ||
        facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
      const bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
      if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        self->Removed(sink, index);
      } else if (sink) {
        op = pa_context_get_sink_info_by_index(context, index, &OnSinkInfo,
                                               self);
      } else {
        op = pa_context_get_source_info_by_index(context, index, &OnSourceInfo,
                                                 self);
      }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      op = pa_context_get_server_info(context, &OnServerInfo, self);
    }
    if (op != nullptr)
      pa_operation_unref(op);
  }

  // Waits (mainloop locked) until `op` finishes; false when there is none.
  bool Wait(pa_operation* op) {
    if (op == nullptr)
      return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
      pa_threaded_mainloop_wait(loop_);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
  }

  bool Connect() {
    pa_threaded_mainloop_lock(loop_);
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    context_ =
        pa_context_new(pa_threaded_mainloop_get_api(loop_), "CorvaneRTC");
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      context_state_ = PA_CONTEXT_UNCONNECTED;
    }
    bool started = false;
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, &OnContextState, this);
      started = pa_context_connect(context_,
                                   server_.empty() ? nullptr : server_.c_str(),
                                   PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_context_state_t state = PA_CONTEXT_FAILED;
    if (started) {
      std::unique_lock<std::mutex> lock(state_mutex_);
      state_cv_.wait_for(lock, core_audio_hal_pulse_internal::kConnectTimeout,
                         [&] {
                           return context_state_ == PA_CONTEXT_READY ||
                                  !PA_CONTEXT_IS_GOOD(context_state_);
                         });
      state = context_state_;
    }
    pa_threaded_mainloop_lock(loop_);
    bool ready = state == PA_CONTEXT_READY;
    std::pair<Impl*, int> subscribed(this, 0);
    if (ready) {
      pa_context_set_subscribe_callback(context_, &OnSubscription, this);
      ready =
          Wait(pa_context_subscribe(
              context_,
              static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                  PA_SUBSCRIPTION_MASK_SOURCE |
                                                  PA_SUBSCRIPTION_MASK_SERVER),
              &OnSignal, &subscribed)) &&
          Wait(pa_context_get_sink_info_list(context_, &OnSinkInfo, this)) &&
          Wait(
              pa_context_get_source_info_list(context_, &OnSourceInfo, this)) &&
          Wait(pa_context_get_server_info(context_, &OnServerInfo, this));
    }
    if (!ready && context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    if (ready) {
      connected_ = true;
      failure_logged_ = false;
      RTC_LOG(LS_INFO) << "PulseAudio server connected: "
                       << pa_context_get_server(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    return ready;
  }

  // Runs a server request that reports success (mainloop not locked by the
  // caller; never on the mainloop thread).
  template <typename Request>
  bool RunSuccessRequest(Request request) {
    if (!EnsureConnected() || pa_threaded_mainloop_in_thread(loop_))
      return false;
    std::pair<Impl*, int> result(this, 0);
    pa_threaded_mainloop_lock(loop_);
    const bool done =
        context_ != nullptr && Wait(request(context_, &OnSignal, &result));
    pa_threaded_mainloop_unlock(loop_);
    return done && result.second != 0;
  }

  // Units --------------------------------------------------------------------

  struct Unit {
    AudioDeviceID device = kAudioObjectUnknown;
    bool input_enabled = false;
    bool output_enabled = true;
    AudioStreamBasicDescription client_format = {};
    UInt32 buffer_frames = 0;
    UInt32 max_frames = 0;
    bool initialized = false;
    AURenderCallbackStruct input_callback = {nullptr, nullptr};
    AURenderCallbackStruct render_callback = {nullptr, nullptr};
    // Set by the I/O thread before each input callback; read by UnitRender.
    std::vector<int16_t> captured;
    uint64_t captured_frames = 0;
    pa_stream* stream = nullptr;
    std::atomic<bool> running{false};
    std::thread io;
  };

  Unit* UnitOf(AudioUnit unit) const {
    auto it = units_.find(unit);
    return it == units_.end() ? nullptr : it->second.get();
  }

  static void OnStreamEvent(pa_stream*, void* data) {
    pa_threaded_mainloop_signal(static_cast<Impl*>(data)->loop_, 0);
  }
  static void OnStreamData(pa_stream*, size_t, void* data) {
    pa_threaded_mainloop_signal(static_cast<Impl*>(data)->loop_, 0);
  }

  OSStatus StartUnit(AudioUnit handle) {
    std::string target;
    bool capture = false;
    pa_sample_spec spec = {};
    UInt32 frames = 0;
    Unit* unit = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      unit = UnitOf(handle);
      if (unit == nullptr)
        return kAudioHardwareBadObjectError;
      if (!unit->initialized)
        return kAudioHardwareNotRunningError;
      if (unit->running.load())
        return kAudioHardwareNoError;
      auto it = devices_.find(unit->device);
      if (it == devices_.end())
        return kAudioHardwareBadObjectError;
      capture = unit->input_enabled;
      const PulseScope& scope = capture ? it->second.input : it->second.output;
      if (!scope.present || (!capture && !unit->output_enabled))
        return kAudioHardwareIllegalOperationError;
      target = scope.server_name;
      spec.format = PA_SAMPLE_S16LE;
      spec.rate = unit->client_format.mSampleRate >= 1
                      ? static_cast<uint32_t>(unit->client_format.mSampleRate)
                      : scope.rate;
      spec.channels =
          static_cast<uint8_t>(unit->client_format.mChannelsPerFrame != 0
                                   ? unit->client_format.mChannelsPerFrame
                                   : scope.channels);
      frames = unit->buffer_frames != 0 ? unit->buffer_frames : spec.rate / 100;
      if (!pa_sample_spec_valid(&spec) || frames == 0)
        return kAudioHardwareIllegalOperationError;
      unit->client_format =
          core_audio_hal_pulse_internal::PcmFormat(spec.rate, spec.channels);
      unit->buffer_frames = frames;
    }
    if (!EnsureConnected() || pa_threaded_mainloop_in_thread(loop_))
      return kAudioHardwareNotRunningError;
    const uint32_t bytes = frames * spec.channels * 2;
    pa_threaded_mainloop_lock(loop_);
    pa_stream* stream = context_ == nullptr
                            ? nullptr
                            : pa_stream_new(context_,
                                            capture ? "CorvaneRTC capture"
                                                    : "CorvaneRTC playout",
                                            &spec, nullptr);
    bool ready = false;
    if (stream != nullptr) {
      pa_stream_set_state_callback(stream, &OnStreamEvent, this);
      pa_buffer_attr attr;
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.prebuf = static_cast<uint32_t>(-1);
      attr.fragsize = bytes;
      // Eight callbacks of playout ahead: enough for an I/O thread that
      // is not scheduled in real time.
      attr.tlength = 8 * bytes;
      attr.minreq = bytes;
      int connected = -1;
      if (capture) {
        pa_stream_set_read_callback(stream, &OnStreamData, this);
        connected = pa_stream_connect_record(stream, target.c_str(), &attr,
                                             PA_STREAM_ADJUST_LATENCY);
      } else {
        pa_stream_set_write_callback(stream, &OnStreamData, this);
        connected = pa_stream_connect_playback(stream, target.c_str(), &attr,
                                               PA_STREAM_ADJUST_LATENCY,
                                               nullptr, nullptr);
      }
      if (connected >= 0) {
        while (pa_stream_get_state(stream) == PA_STREAM_CREATING)
          pa_threaded_mainloop_wait(loop_);
        ready = pa_stream_get_state(stream) == PA_STREAM_READY;
      }
      if (!ready) {
        RTC_LOG(LS_ERROR) << "PulseAudio stream on " << target << " failed: "
                          << pa_strerror(pa_context_errno(context_));
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
      }
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ready)
      return kAudioHardwareUnspecifiedError;
    std::lock_guard<std::mutex> lock(mutex_);
    unit->stream = stream;
    unit->captured.assign(static_cast<size_t>(frames) * spec.channels, 0);
    unit->captured_frames = 0;
    unit->running = true;
    unit->io = std::thread([this, unit, capture, frames, spec] {
      if (capture)
        CaptureLoop(unit, frames, spec.channels);
      else
        PlayoutLoop(unit, frames, spec.channels);
    });
    return kAudioHardwareNoError;
  }

  // Collects `frames` frames per callback from the record stream and calls
  // the unit's input callback, until the unit stops or the stream ends.
  void CaptureLoop(Unit* unit, UInt32 frames, uint32_t channels) {
    const size_t needed = static_cast<size_t>(frames) * channels * 2;
    std::vector<uint8_t> pending;
    pending.reserve(needed * 4);
    AudioTimeStamp time_stamp = {};
    for (;;) {
      bool alive = true;
      pa_threaded_mainloop_lock(loop_);
      while (unit->running.load() && pending.size() < needed) {
        if (pa_stream_get_state(unit->stream) != PA_STREAM_READY) {
          alive = false;
          break;
        }
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(unit->stream, &data, &size) < 0) {
          alive = false;
          break;
        }
        if (size == 0) {
          pa_threaded_mainloop_wait(loop_);
          continue;
        }
        if (data == nullptr) {
          pending.insert(pending.end(), size, 0);  // a hole: silence
        } else {
          const auto* bytes = static_cast<const uint8_t*>(data);
          pending.insert(pending.end(), bytes, bytes + size);
        }
        pa_stream_drop(unit->stream);
      }
      pa_threaded_mainloop_unlock(loop_);
      if (!alive || !unit->running.load())
        return;
      AURenderCallbackStruct callback;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        memcpy(unit->captured.data(), pending.data(), needed);
        unit->captured_frames = frames;
        callback = unit->input_callback;
      }
      pending.erase(pending.begin(),
                    pending.begin() + static_cast<std::ptrdiff_t>(needed));
      if (callback.inputProc != nullptr) {
        AudioUnitRenderActionFlags flags = 0;
        callback.inputProc(callback.inputProcRefCon, &flags, &time_stamp, 1,
                           frames, nullptr);
      }
      time_stamp.mSampleTime += frames;
    }
  }

  // Asks the unit's render callback for `frames` frames at a time and writes
  // them to the playback stream as the server asks for more.
  void PlayoutLoop(Unit* unit, UInt32 frames, uint32_t channels) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    const size_t bytes = samples.size() * sizeof(int16_t);
    AudioTimeStamp time_stamp = {};
    AURenderCallbackStruct callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callback = unit->render_callback;
    }
    while (unit->running.load()) {
      std::fill(samples.begin(), samples.end(), 0);
      if (callback.inputProc != nullptr) {
        AudioBufferList list;
        list.mNumberBuffers = 1;
        list.mBuffers[0].mNumberChannels = channels;
        list.mBuffers[0].mDataByteSize = static_cast<UInt32>(bytes);
        list.mBuffers[0].mData = samples.data();
        AudioUnitRenderActionFlags flags = 0;
        callback.inputProc(callback.inputProcRefCon, &flags, &time_stamp, 0,
                           frames, &list);
      }
      time_stamp.mSampleTime += frames;
      bool alive = true;
      pa_threaded_mainloop_lock(loop_);
      for (;;) {
        if (pa_stream_get_state(unit->stream) != PA_STREAM_READY) {
          alive = false;
          break;
        }
        if (!unit->running.load())
          break;
        const size_t writable = pa_stream_writable_size(unit->stream);
        if (writable == static_cast<size_t>(-1)) {
          alive = false;
          break;
        }
        if (writable > 0) {
          pa_stream_write(unit->stream, samples.data(), bytes, nullptr, 0,
                          PA_SEEK_RELATIVE);
          break;
        }
        pa_threaded_mainloop_wait(loop_);
      }
      pa_threaded_mainloop_unlock(loop_);
      if (!alive)
        return;
    }
  }

  OSStatus StopUnit(AudioUnit handle) {
    Unit* unit = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      unit = UnitOf(handle);
      if (unit == nullptr)
        return kAudioHardwareBadObjectError;
    }
    if (!unit->running.exchange(false) && !unit->io.joinable())
      return kAudioHardwareNoError;
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_signal(loop_, 0);
    pa_threaded_mainloop_unlock(loop_);
    if (unit->io.joinable()) {
      if (unit->io.get_id() == std::this_thread::get_id())
        unit->io.detach();  // stopped from its own callback: it ends next
      else
        unit->io.join();
    }
    pa_threaded_mainloop_lock(loop_);
    if (unit->stream != nullptr) {
      pa_stream_set_state_callback(unit->stream, nullptr, nullptr);
      pa_stream_set_read_callback(unit->stream, nullptr, nullptr);
      pa_stream_set_write_callback(unit->stream, nullptr, nullptr);
      pa_stream_disconnect(unit->stream);
      pa_stream_unref(unit->stream);
      unit->stream = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    return kAudioHardwareNoError;
  }

  OSStatus DisposeUnit(AudioUnit handle) {
    const OSStatus status = StopUnit(handle);
    if (status != kAudioHardwareNoError)
      return status;
    std::lock_guard<std::mutex> lock(mutex_);
    units_.erase(handle);
    return kAudioHardwareNoError;
  }

  const std::string server_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;  // mainloop lock
  std::atomic<bool> connected_{false};
  std::mutex connect_mutex_;
  bool attempted_ = false;
  bool failure_logged_ = false;
  std::chrono::steady_clock::time_point last_attempt_;
  std::mutex state_mutex_;
  std::condition_variable state_cv_;
  pa_context_state_t context_state_ = PA_CONTEXT_UNCONNECTED;

  // The model; never held while taking the mainloop lock.
  mutable std::mutex mutex_;
  std::map<AudioDeviceID, PulseDevice> devices_;
  std::map<uint32_t, AudioDeviceID> sink_ids_;
  std::map<uint32_t, AudioDeviceID> source_ids_;
  std::map<uint32_t, MonitorState> monitors_;  // by sink index
  std::map<std::string, AudioObjectID> boxes_;
  std::map<std::string, uint32_t> loaded_modules_;  // loopback UID, module
  std::string default_sink_name_;
  std::string default_source_name_;
  AudioDeviceID notified_input_ = kAudioObjectUnknown;
  AudioDeviceID notified_output_ = kAudioObjectUnknown;
  AudioObjectID next_id_ = core_audio_hal_pulse_internal::kFirstObjectId;
  std::vector<Listener> listeners_;
  Listener running_ = {};
  bool has_running_ = false;
  std::condition_variable listeners_idle_;
  std::map<AudioUnit, std::unique_ptr<Unit>> units_;

  std::mutex notify_mutex_;
  std::condition_variable notify_cv_;
  std::deque<std::pair<AudioObjectID, AudioObjectPropertyAddress>> queue_;
  bool stopping_ = false;
  std::thread notifier_;
};

PulseCoreAudioHal::PulseCoreAudioHal(const std::string& server)
    : impl_(std::make_unique<Impl>(server)) {}

PulseCoreAudioHal::~PulseCoreAudioHal() = default;

PulseCoreAudioHal* PulseCoreAudioHal::Default() {
  // Never destroyed: Core Audio calls may run until the process ends.
  static PulseCoreAudioHal* const backend = new PulseCoreAudioHal("");
  return backend;
}

bool PulseCoreAudioHal::Connected() {
  return impl_->EnsureConnected();
}

Boolean PulseCoreAudioHal::HasProperty(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address) {
  if (address == nullptr || !impl_->EnsureConnected())
    return false;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->HasLocked(id, *address);
}

OSStatus PulseCoreAudioHal::GetPropertyData(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* io_data_size,
    void* out_data) {
  using core_audio_hal_pulse_internal::WriteText;
  using core_audio_hal_pulse_internal::WriteUInt32;
  if (address == nullptr || io_data_size == nullptr || out_data == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (!impl_->EnsureConnected())
    return kAudioHardwareNotRunningError;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  const AudioObjectPropertySelector selector = address->mSelector;
  // Boxes answer for any UID of the loopback naming, loaded or not.
  if (id == kAudioObjectSystemObject &&
      selector == kAudioHardwarePropertyTranslateUIDToBox) {
    if (qualifier_size != sizeof(CFStringRef) || qualifier == nullptr)
      return kAudioHardwareBadPropertySizeError;
    const std::string uid =
        CoreAudioTextOf(*static_cast<const CFStringRef*>(qualifier));
    AudioObjectID box = kAudioObjectUnknown;
    if (core_audio_hal_pulse_internal::EndsWith(
            uid, core_audio_hal_pulse_internal::kBoxSuffix) &&
        core_audio_hal_pulse_internal::SafeServerName(uid)) {
      auto it = impl_->boxes_.find(uid);
      if (it == impl_->boxes_.end())
        it = impl_->boxes_.emplace(uid, impl_->next_id_++).first;
      box = it->second;
    }
    return WriteUInt32(box, io_data_size, out_data);
  }
  if (!impl_->HasLocked(id, *address)) {
    return id == kAudioObjectSystemObject || impl_->devices_.count(id) != 0 ||
                   impl_->BoxUidOf(id) != nullptr
               ? kAudioHardwareUnknownPropertyError
               : kAudioHardwareBadObjectError;
  }
  if (id == kAudioObjectSystemObject) {
    if (selector == kAudioHardwarePropertyDevices) {
      UInt32 count = 0;
      auto* out = static_cast<AudioDeviceID*>(out_data);
      for (const auto& entry : impl_->devices_) {
        if ((count + 1) * sizeof(AudioDeviceID) > *io_data_size)
          break;
        out[count++] = entry.first;
      }
      *io_data_size = count * sizeof(AudioDeviceID);
      return kAudioHardwareNoError;
    }
    if (selector == kAudioHardwarePropertyDefaultInputDevice ||
        selector == kAudioHardwarePropertyDefaultOutputDevice) {
      return WriteUInt32(
          impl_->DefaultLocked(selector ==
                               kAudioHardwarePropertyDefaultInputDevice),
          io_data_size, out_data);
    }
    if (selector == kAudioHardwarePropertyDeviceForUID) {
      if (*io_data_size != sizeof(AudioValueTranslation))
        return kAudioHardwareBadPropertySizeError;
      auto* translation = static_cast<AudioValueTranslation*>(out_data);
      if (translation->mInputDataSize != sizeof(CFStringRef) ||
          translation->mOutputDataSize != sizeof(AudioDeviceID) ||
          translation->mInputData == nullptr ||
          translation->mOutputData == nullptr)
        return kAudioHardwareBadPropertySizeError;
      const std::string uid = CoreAudioTextOf(
          *static_cast<const CFStringRef*>(translation->mInputData));
      AudioDeviceID found = kAudioObjectUnknown;
      for (const auto& entry : impl_->devices_) {
        if (entry.second.uid == uid) {
          found = entry.first;
          break;
        }
      }
      memcpy(translation->mOutputData, &found, sizeof(found));
      return kAudioHardwareNoError;
    }
    return kAudioHardwareUnknownPropertyError;  // the run loop is write-only
  }
  if (const std::string* box_uid = impl_->BoxUidOf(id)) {
    return WriteUInt32(
        impl_->LoopbackLoadedLocked(Impl::LoopbackUidOfBox(*box_uid)) ? 1 : 0,
        io_data_size, out_data);
  }
  const PulseDevice& device = impl_->devices_.at(id);
  if (selector == kAudioDevicePropertyDeviceUID)
    return WriteText(device.uid, io_data_size, out_data);
  if (selector == kAudioDevicePropertyModelUID)
    return WriteText(device.model_uid, io_data_size, out_data);
  if (selector == kAudioDevicePropertyDeviceName) {
    if (*io_data_size == 0)
      return kAudioHardwareBadPropertySizeError;
    const size_t count =
        std::min<size_t>(device.name.size() + 1, *io_data_size);
    memcpy(out_data, device.name.c_str(), count);
    static_cast<char*>(out_data)[count - 1] = '\0';
    *io_data_size = static_cast<UInt32>(count);
    return kAudioHardwareNoError;
  }
  if (selector == kAudioDevicePropertyTransportType)
    return WriteUInt32(device.transport, io_data_size, out_data);
  if (selector == kAudioDevicePropertyNominalSampleRate) {
    if (*io_data_size != sizeof(double))
      return kAudioHardwareBadPropertySizeError;
    const double rate =
        device.output.present ? device.output.rate : device.input.rate;
    memcpy(out_data, &rate, sizeof(rate));
    return kAudioHardwareNoError;
  }
  const PulseScope& scope = *Impl::ScopeOf(device, address->mScope);
  if (selector == kAudioDevicePropertyStreamFormat) {
    if (*io_data_size != sizeof(AudioStreamBasicDescription))
      return kAudioHardwareBadPropertySizeError;
    const AudioStreamBasicDescription format =
        core_audio_hal_pulse_internal::PcmFormat(scope.rate, scope.channels);
    memcpy(out_data, &format, sizeof(format));
    return kAudioHardwareNoError;
  }
  if (selector == kAudioDevicePropertyStreamConfiguration) {
    if (*io_data_size < sizeof(AudioBufferList))
      return kAudioHardwareBadPropertySizeError;
    AudioBufferList list = {};
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = scope.channels;
    memcpy(out_data, &list, sizeof(list));
    *io_data_size = sizeof(list);
    return kAudioHardwareNoError;
  }
  if (selector == kAudioDevicePropertyHogMode)
    return WriteUInt32(static_cast<uint32_t>(-1), io_data_size, out_data);
  if (selector == kAudioDevicePropertyDeviceCanBeDefaultDevice)
    return WriteUInt32(1, io_data_size, out_data);
  if (selector == kAudioDevicePropertyVolumeScalar) {
    const float scalar = address->mElement == 0
                             ? scope.MainVolume()
                             : scope.volumes.at(address->mElement - 1);
    uint32_t raw = 0;
    memcpy(&raw, &scalar, sizeof(raw));
    return WriteUInt32(raw, io_data_size, out_data);
  }
  return WriteUInt32(scope.mute ? 1 : 0, io_data_size, out_data);
}

OSStatus PulseCoreAudioHal::GetPropertyDataSize(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32,
    const void*,
    UInt32* out_data_size) {
  if (address == nullptr || out_data_size == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (!impl_->EnsureConnected())
    return kAudioHardwareNotRunningError;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  if (!impl_->HasLocked(id, *address))
    return kAudioHardwareUnknownPropertyError;
  const AudioObjectPropertySelector selector = address->mSelector;
  if (id == kAudioObjectSystemObject &&
      selector == kAudioHardwarePropertyDevices) {
    *out_data_size =
        static_cast<UInt32>(impl_->devices_.size() * sizeof(AudioDeviceID));
  } else if (selector == kAudioDevicePropertyNominalSampleRate) {
    *out_data_size = sizeof(double);
  } else if (selector == kAudioHardwarePropertyDeviceForUID) {
    *out_data_size = sizeof(AudioValueTranslation);
  } else if (selector == kAudioDevicePropertyStreamFormat) {
    *out_data_size = sizeof(AudioStreamBasicDescription);
  } else if (selector == kAudioDevicePropertyStreamConfiguration) {
    *out_data_size = sizeof(AudioBufferList);
  } else if (selector == kAudioDevicePropertyDeviceUID ||
             selector == kAudioDevicePropertyModelUID) {
    *out_data_size = sizeof(CFStringRef);
  } else if (selector == kAudioDevicePropertyDeviceName &&
             id != kAudioObjectSystemObject) {
    *out_data_size =
        static_cast<UInt32>(impl_->devices_.at(id).name.size() + 1);
  } else {
    *out_data_size = 4;
  }
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::IsPropertySettable(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    Boolean* out_settable) {
  if (address == nullptr || out_settable == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (!impl_->EnsureConnected())
    return kAudioHardwareNotRunningError;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  if (!impl_->HasLocked(id, *address))
    return kAudioHardwareUnknownPropertyError;
  const AudioObjectPropertySelector selector = address->mSelector;
  *out_settable =
      selector == kAudioHardwarePropertyDefaultInputDevice ||
              selector == kAudioHardwarePropertyDefaultOutputDevice ||
              selector == kAudioBoxPropertyAcquired ||
              selector == kAudioHardwarePropertyRunLoop ||
              selector == kAudioDevicePropertyVolumeScalar ||
              selector == kAudioDevicePropertyMute
          ? 1
          : 0;
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::SetPropertyData(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32,
    const void*,
    UInt32 data_size,
    const void* data) {
  if (address == nullptr || data == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (!impl_->EnsureConnected())
    return kAudioHardwareNotRunningError;
  const AudioObjectPropertySelector selector = address->mSelector;
  if (selector == kAudioHardwarePropertyRunLoop) {
    // Notifications arrive on the backend's own thread whatever the loop.
    return data_size == sizeof(void*) ? kAudioHardwareNoError
                                      : kAudioHardwareBadPropertySizeError;
  }
  if (data_size != 4)
    return kAudioHardwareBadPropertySizeError;
  uint32_t value = 0;
  memcpy(&value, data, sizeof(value));

  // What the request needs, read from the model before the server is asked.
  std::string name;
  uint32_t index = PA_INVALID_INDEX;
  bool sink_side = false;
  pa_cvolume volume;
  pa_cvolume_init(&volume);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    if (!impl_->HasLocked(id, *address))
      return kAudioHardwareUnknownPropertyError;
    if (selector == kAudioHardwarePropertyDefaultInputDevice ||
        selector == kAudioHardwarePropertyDefaultOutputDevice) {
      const bool input = selector == kAudioHardwarePropertyDefaultInputDevice;
      auto it = impl_->devices_.find(value);
      if (it == impl_->devices_.end())
        return kAudioHardwareBadObjectError;
      const PulseScope& scope = input ? it->second.input : it->second.output;
      if (!scope.present)
        return kAudioHardwareIllegalOperationError;
      name = scope.server_name;
    } else if (selector == kAudioBoxPropertyAcquired) {
      name = Impl::LoopbackUidOfBox(*impl_->BoxUidOf(id));
      if ((value != 0) == impl_->LoopbackLoadedLocked(name))
        return kAudioHardwareNoError;
    } else if (selector == kAudioDevicePropertyVolumeScalar ||
               selector == kAudioDevicePropertyMute) {
      const PulseScope* scope =
          Impl::ScopeOf(impl_->devices_.at(id), address->mScope);
      sink_side = address->mScope == kAudioObjectPropertyScopeOutput;
      index = scope->server_index;
      if (selector == kAudioDevicePropertyVolumeScalar) {
        float scalar = 0;
        memcpy(&scalar, &value, sizeof(scalar));
        if (!std::isfinite(scalar))
          return kAudioHardwareIllegalOperationError;
        const pa_volume_t raw =
            core_audio_hal_pulse_internal::RawVolumeOf(scalar);
        volume.channels = static_cast<uint8_t>(scope->channels);
        for (uint32_t ch = 0; ch < scope->channels; ++ch) {
          volume.values[ch] =
              address->mElement == 0 || address->mElement == ch + 1
                  ? raw
                  : core_audio_hal_pulse_internal::RawVolumeOf(
                        scope->volumes.at(ch));
        }
      }
    } else {
      return kAudioHardwareIllegalOperationError;
    }
  }

  bool ok = false;
  if (selector == kAudioHardwarePropertyDefaultInputDevice ||
      selector == kAudioHardwarePropertyDefaultOutputDevice) {
    const bool input = selector == kAudioHardwarePropertyDefaultInputDevice;
    ok = impl_->RunSuccessRequest(
        [&](pa_context* c, pa_context_success_cb_t cb, void* d) {
          return input ? pa_context_set_default_source(c, name.c_str(), cb, d)
                       : pa_context_set_default_sink(c, name.c_str(), cb, d);
        });
    if (ok) {
      std::lock_guard<std::mutex> lock(impl_->mutex_);
      (input ? impl_->default_source_name_ : impl_->default_sink_name_) = name;
      impl_->CheckDefaultsLocked();
    }
  } else if (selector == kAudioBoxPropertyAcquired) {
    if (value != 0) {
      // Acquiring loads the loopback null sink (the name is checked to be a
      // plain identifier before it becomes a module argument).
      if (!core_audio_hal_pulse_internal::SafeServerName(name))
        return kAudioHardwareIllegalOperationError;
      const std::string arguments = "sink_name=" + name + " rate=48000";
      std::pair<Impl*, uint32_t> result(impl_.get(), PA_INVALID_INDEX);
      if (!impl_->EnsureConnected() ||
          pa_threaded_mainloop_in_thread(impl_->loop_))
        return kAudioHardwareNotRunningError;
      pa_threaded_mainloop_lock(impl_->loop_);
      ok = impl_->context_ != nullptr &&
           impl_->Wait(pa_context_load_module(
               impl_->context_, "module-null-sink", arguments.c_str(),
               &Impl::OnIndex, &result)) &&
           result.second != PA_INVALID_INDEX;
      pa_threaded_mainloop_unlock(impl_->loop_);
      if (ok) {
        std::lock_guard<std::mutex> lock(impl_->mutex_);
        impl_->loaded_modules_[name] = result.second;
      }
    } else {
      // Releasing unloads only a loopback this backend loaded.
      uint32_t module = PA_INVALID_INDEX;
      {
        std::lock_guard<std::mutex> lock(impl_->mutex_);
        auto it = impl_->loaded_modules_.find(name);
        if (it != impl_->loaded_modules_.end()) {
          module = it->second;
          impl_->loaded_modules_.erase(it);
        }
      }
      ok = module == PA_INVALID_INDEX ||
           impl_->RunSuccessRequest(
               [&](pa_context* c, pa_context_success_cb_t cb, void* d) {
                 return pa_context_unload_module(c, module, cb, d);
               });
    }
  } else if (selector == kAudioDevicePropertyVolumeScalar) {
    ok = impl_->RunSuccessRequest([&](pa_context* c, pa_context_success_cb_t cb,
                                      void* d) {
      return sink_side
                 ? pa_context_set_sink_volume_by_index(c, index, &volume, cb, d)
                 : pa_context_set_source_volume_by_index(c, index, &volume, cb,
                                                         d);
    });
  } else {
    ok = impl_->RunSuccessRequest(
        [&](pa_context* c, pa_context_success_cb_t cb, void* d) {
          return sink_side ? pa_context_set_sink_mute_by_index(
                                 c, index, value != 0, cb, d)
                           : pa_context_set_source_mute_by_index(
                                 c, index, value != 0, cb, d);
        });
  }
  if (ok && (selector == kAudioDevicePropertyVolumeScalar ||
             selector == kAudioDevicePropertyMute)) {
    // The model follows at once, so a read after the write sees it; the
    // server's change event then finds nothing new to notify.
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    auto it = impl_->devices_.find(id);
    if (it != impl_->devices_.end()) {
      PulseScope* scope =
          const_cast<PulseScope*>(Impl::ScopeOf(it->second, address->mScope));
      if (scope != nullptr) {
        const PulseScope before = *scope;
        if (selector == kAudioDevicePropertyMute) {
          scope->mute = value != 0;
        } else {
          scope->volumes = core_audio_hal_pulse_internal::ScalarsOf(volume);
        }
        impl_->DiffScopeLocked(id, address->mScope, before, *scope);
      }
    }
  }
  return ok ? kAudioHardwareNoError : kAudioHardwareUnspecifiedError;
}

OSStatus PulseCoreAudioHal::AddPropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  if (address == nullptr || listener == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (!impl_->EnsureConnected())
    return kAudioHardwareNotRunningError;
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  // Like the platform, a property the object lacks cannot be listened to.
  if (address->mSelector != core_audio_hal_pulse_internal::kWildcardSelector &&
      address->mScope != core_audio_hal_pulse_internal::kWildcardScope &&
      address->mElement != core_audio_hal_pulse_internal::kWildcardElement &&
      !impl_->HasLocked(id, *address))
    return kAudioHardwareUnknownPropertyError;
  impl_->listeners_.push_back({id, *address, listener, client_data});
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::RemovePropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  if (address == nullptr)
    return kAudioHardwareIllegalOperationError;
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  auto& listeners = impl_->listeners_;
  auto it = std::find_if(
      listeners.begin(), listeners.end(), [&](const Impl::Listener& l) {
        return l.id == id &&
               core_audio_hal_pulse_internal::SameAddress(l.address,
                                                          *address) &&
               l.proc == listener && l.client_data == client_data;
      });
  if (it == listeners.end())
    return kAudioHardwareIllegalOperationError;
  listeners.erase(it);
  if (std::this_thread::get_id() != impl_->notifier_.get_id()) {
    impl_->listeners_idle_.wait(lock, [&] {
      return !impl_->has_running_ || impl_->running_.proc != listener ||
             impl_->running_.client_data != client_data;
    });
  }
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::OutputUnitStart(AudioUnit unit) {
  return impl_->StartUnit(unit);
}

OSStatus PulseCoreAudioHal::UnitRender(AudioUnit unit,
                                       AudioUnitRenderActionFlags*,
                                       const AudioTimeStamp*,
                                       UInt32,
                                       UInt32 frames,
                                       AudioBufferList* io_data) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  Impl::Unit* pulse_unit = impl_->UnitOf(unit);
  if (pulse_unit == nullptr)
    return kAudioHardwareBadObjectError;
  if (io_data == nullptr || io_data->mNumberBuffers < 1)
    return kAudioHardwareIllegalOperationError;
  const uint32_t channels = pulse_unit->client_format.mChannelsPerFrame;
  AudioBuffer& buffer = io_data->mBuffers[0];
  if (channels == 0 || buffer.mNumberChannels != channels ||
      buffer.mData == nullptr ||
      buffer.mDataByteSize < frames * channels * sizeof(int16_t))
    return kAudioHardwareBadPropertySizeError;
  const size_t wanted = static_cast<size_t>(frames) * channels;
  const size_t have = std::min<size_t>(
      wanted, static_cast<size_t>(pulse_unit->captured_frames) * channels);
  auto* out = static_cast<int16_t*>(buffer.mData);
  std::copy(pulse_unit->captured.begin(),
            pulse_unit->captured.begin() + static_cast<std::ptrdiff_t>(have),
            out);
  std::fill(out + have, out + wanted, 0);
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::UnitGetProperty(AudioUnit unit,
                                            AudioUnitPropertyID property,
                                            AudioUnitScope scope,
                                            AudioUnitElement element,
                                            void* out_data,
                                            UInt32* io_data_size) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  Impl::Unit* pulse_unit = impl_->UnitOf(unit);
  if (pulse_unit == nullptr)
    return kAudioHardwareBadObjectError;
  if (out_data == nullptr || io_data_size == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (property == kAudioUnitProperty_StreamFormat) {
    if (*io_data_size != sizeof(AudioStreamBasicDescription))
      return kAudioHardwareBadPropertySizeError;
    // The device side of a bus: the input scope of bus 1 is the input
    // device's format, the output scope of bus 0 the output device's.
    auto it = impl_->devices_.find(pulse_unit->device);
    if (it == impl_->devices_.end())
      return kAudioHardwareBadObjectError;
    const PulseScope* device_scope =
        (scope == kAudioUnitScope_Input && element == 1)    ? &it->second.input
        : (scope == kAudioUnitScope_Output && element == 0) ? &it->second.output
                                                            : nullptr;
    const AudioStreamBasicDescription format =
        device_scope == nullptr || !device_scope->present
            ? pulse_unit->client_format
            : core_audio_hal_pulse_internal::PcmFormat(device_scope->rate,
                                                       device_scope->channels);
    memcpy(out_data, &format, sizeof(format));
    return kAudioHardwareNoError;
  }
  if (property == kAudioDevicePropertyBufferFrameSize) {
    return core_audio_hal_pulse_internal::WriteUInt32(pulse_unit->buffer_frames,
                                                      io_data_size, out_data);
  }
  return kAudioHardwareUnknownPropertyError;
}

OSStatus PulseCoreAudioHal::UnitSetProperty(AudioUnit unit,
                                            AudioUnitPropertyID property,
                                            AudioUnitScope,
                                            AudioUnitElement element,
                                            const void* data,
                                            UInt32 data_size) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  Impl::Unit* pulse_unit = impl_->UnitOf(unit);
  if (pulse_unit == nullptr)
    return kAudioHardwareBadObjectError;
  if (data == nullptr)
    return kAudioHardwareIllegalOperationError;
  uint32_t value = 0;
  if (data_size == 4)
    memcpy(&value, data, 4);
  switch (property) {
    case kAudioOutputUnitProperty_EnableIO:
      (element == 1 ? pulse_unit->input_enabled : pulse_unit->output_enabled) =
          value != 0;
      break;
    case kAudioOutputUnitProperty_CurrentDevice:
      if (impl_->devices_.count(value) == 0)
        return kAudioHardwareBadObjectError;
      pulse_unit->device = value;
      break;
    case kAudioUnitProperty_StreamFormat:
      if (data_size != sizeof(AudioStreamBasicDescription))
        return kAudioHardwareBadPropertySizeError;
      memcpy(&pulse_unit->client_format, data, data_size);
      break;
    case kAudioDevicePropertyBufferFrameSize:
      pulse_unit->buffer_frames = value;
      break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
      pulse_unit->max_frames = value;
      break;
    case kAudioOutputUnitProperty_SetInputCallback:
      if (data_size != sizeof(AURenderCallbackStruct))
        return kAudioHardwareBadPropertySizeError;
      memcpy(&pulse_unit->input_callback, data, sizeof(AURenderCallbackStruct));
      break;
    case kAudioUnitProperty_SetRenderCallback:
      if (data_size != sizeof(AURenderCallbackStruct))
        return kAudioHardwareBadPropertySizeError;
      memcpy(&pulse_unit->render_callback, data,
             sizeof(AURenderCallbackStruct));
      break;
    default:
      return kAudioHardwareUnknownPropertyError;
  }
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::UnitInitialize(AudioUnit unit) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  Impl::Unit* pulse_unit = impl_->UnitOf(unit);
  if (pulse_unit == nullptr)
    return kAudioHardwareBadObjectError;
  if (impl_->devices_.count(pulse_unit->device) == 0)
    return kAudioHardwareBadObjectError;
  pulse_unit->initialized = true;
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::UnitUninitialize(AudioUnit unit) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  Impl::Unit* pulse_unit = impl_->UnitOf(unit);
  if (pulse_unit == nullptr)
    return kAudioHardwareBadObjectError;
  pulse_unit->initialized = false;
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::OutputUnitStop(AudioUnit unit) {
  return impl_->StopUnit(unit);
}

AudioComponent PulseCoreAudioHal::ComponentFindNext(
    AudioComponent component,
    const AudioComponentDescription* description) {
  static char hal_output_component;
  if (component != nullptr || description == nullptr ||
      description->componentType != kAudioUnitType_Output ||
      description->componentSubType != kAudioUnitSubType_HALOutput ||
      description->componentManufacturer != kAudioUnitManufacturer_Apple)
    return nullptr;
  return reinterpret_cast<AudioComponent>(&hal_output_component);
}

OSStatus PulseCoreAudioHal::ComponentInstanceNew(
    AudioComponent component,
    AudioComponentInstance* out_instance) {
  if (out_instance == nullptr || component == nullptr)
    return kAudioHardwareIllegalOperationError;
  *out_instance = nullptr;
  auto unit = std::make_unique<Impl::Unit>();
  AudioUnit handle = reinterpret_cast<AudioUnit>(unit.get());
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->units_[handle] = std::move(unit);
  *out_instance = handle;
  return kAudioHardwareNoError;
}

OSStatus PulseCoreAudioHal::ComponentInstanceDispose(
    AudioComponentInstance instance) {
  return impl_->DisposeUnit(instance);
}

OSStatus PulseCoreAudioHal::HardwareUnload() {
  return kAudioHardwareNoError;
}

int32_t PulseCoreAudioHal::MicrophoneAuthorizationStatus() {
  return AVAuthorizationStatusAuthorized;
}

}  // namespace vexo
