#include "tests/audio/device/simulated_core_audio_hal.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace vexo {
namespace device_test {

namespace simulated_hal_internal {

using core_audio_property::kWildcardElement;
using core_audio_property::kWildcardScope;
using core_audio_property::kWildcardSelector;
using core_audio_property::Matches;
using core_audio_property::SameAddress;
using core_audio_property::WriteText;
using core_audio_property::WriteUInt32;

}  // namespace simulated_hal_internal

using simulated_hal_internal::Matches;
using simulated_hal_internal::SameAddress;
using simulated_hal_internal::WriteText;
using simulated_hal_internal::WriteUInt32;

AudioStreamBasicDescription SimulatedPcmFormat(double rate, uint32_t channels) {
  AudioStreamBasicDescription format = {};
  format.mSampleRate = rate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = 0xC;  // signed integer, packed
  format.mBytesPerFrame = 2 * channels;
  format.mBytesPerPacket = 2 * channels;
  format.mFramesPerPacket = 1;
  format.mChannelsPerFrame = channels;
  format.mBitsPerChannel = 16;
  return format;
}

SimulatedCoreAudioHal::SimulatedCoreAudioHal()
    : previous_(SetCoreAudioHalBackend(this)) {}

SimulatedCoreAudioHal::~SimulatedCoreAudioHal() {
  StopRealTimeClock();
  FinishPlayoutWav();
  SetCoreAudioHalBackend(previous_);
}

SimulatedDevice SimulatedCoreAudioHal::MakeDevice(AudioDeviceID id,
                                                  const std::string& uid,
                                                  const std::string& name,
                                                  uint32_t input_channels,
                                                  uint32_t output_channels) {
  SimulatedDevice device;
  device.id = id;
  device.uid = uid;
  device.name = name;
  device.model_uid = name + ":0d8c:0014";
  for (auto [scope, channels] :
       {std::make_pair(&device.input, input_channels),
        std::make_pair(&device.output, output_channels)}) {
    if (channels == 0)
      continue;
    scope->present = true;
    scope->format = SimulatedPcmFormat(48000, channels);
    scope->volume[0] = 0.5f;
    scope->mute[0] = 0;
  }
  return device;
}

void SimulatedCoreAudioHal::AddDevice(const SimulatedDevice& device) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (devices_.count(device.id) == 0)
      order_.push_back(device.id);
    devices_[device.id] = device;
  }
  Notify(kAudioObjectSystemObject,
         {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
          kAudioObjectPropertyElementMain});
}

void SimulatedCoreAudioHal::RemoveDevice(AudioDeviceID id) {
  bool input_default = false;
  bool output_default = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.erase(id);
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    input_default = default_input_ == id;
    output_default = default_output_ == id;
    if (input_default)
      default_input_ = kAudioObjectUnknown;
    if (output_default)
      default_output_ = kAudioObjectUnknown;
  }
  Notify(kAudioObjectSystemObject,
         {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
          kAudioObjectPropertyElementMain});
  if (input_default) {
    Notify(kAudioObjectSystemObject,
           {kAudioHardwarePropertyDefaultInputDevice,
            kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
  }
  if (output_default) {
    Notify(kAudioObjectSystemObject,
           {kAudioHardwarePropertyDefaultOutputDevice,
            kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
  }
}

void SimulatedCoreAudioHal::UpdateDevice(
    AudioDeviceID id,
    const std::function<void(SimulatedDevice&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = devices_.find(id);
  if (it != devices_.end())
    change(it->second);
}

void SimulatedCoreAudioHal::SetDefault(bool input, AudioDeviceID id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    (input ? default_input_ : default_output_) = id;
  }
  Notify(kAudioObjectSystemObject,
         {input ? kAudioHardwarePropertyDefaultInputDevice
                : kAudioHardwarePropertyDefaultOutputDevice,
          kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
}

AudioDeviceID SimulatedCoreAudioHal::default_device(bool input) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return input ? default_input_ : default_output_;
}

void SimulatedCoreAudioHal::set_defaults_settable(bool settable) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaults_settable_ = settable;
}

void SimulatedCoreAudioHal::AddBox(const std::string& box_uid,
                                   AudioObjectID box) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_[box_uid] = box;
  box_acquired_[box] = false;
}

bool SimulatedCoreAudioHal::box_acquired(AudioObjectID box) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = box_acquired_.find(box);
  return it != box_acquired_.end() && it->second;
}

int SimulatedCoreAudioHal::box_writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return box_writes_;
}

void SimulatedCoreAudioHal::FailSelector(AudioObjectPropertySelector selector,
                                         OSStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == 0)
    failures_.erase(selector);
  else
    failures_[selector] = status;
}

void SimulatedCoreAudioHal::set_microphone_status(int32_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  microphone_status_ = status;
}

void SimulatedCoreAudioHal::Notify(AudioObjectID id,
                                   const AudioObjectPropertyAddress& address) {
  std::vector<Listener> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Listener& listener : listeners_) {
      if (listener.id == id && Matches(listener.address, address))
        matching.push_back(listener);
    }
  }
  for (const Listener& listener : matching) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Skip a listener removed after the list was taken.
      const bool still_registered = std::any_of(
          listeners_.begin(), listeners_.end(), [&](const Listener& l) {
            return l.id == listener.id &&
                   SameAddress(l.address, listener.address) &&
                   l.proc == listener.proc &&
                   l.client_data == listener.client_data;
          });
      if (!still_registered)
        continue;
      running_.push_back(
          {listener.proc, listener.client_data, std::this_thread::get_id()});
    }
    listener.proc(id, 1, &address, listener.client_data);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->proc == listener.proc &&
            it->client_data == listener.client_data &&
            it->thread == std::this_thread::get_id()) {
          running_.erase(it);
          break;
        }
      }
    }
    listeners_idle_.notify_all();
  }
}

size_t SimulatedCoreAudioHal::listener_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listeners_.size();
}

OSStatus SimulatedCoreAudioHal::FailureFor(
    AudioObjectPropertySelector selector) const {
  auto it = failures_.find(selector);
  if (it != failures_.end())
    return it->second;
  it = failures_.find(0);
  return it != failures_.end() ? it->second : kAudioHardwareNoError;
}

const SimulatedScope* SimulatedCoreAudioHal::ScopeOf(
    const SimulatedDevice& device,
    AudioObjectPropertyScope scope) const {
  const SimulatedScope* result = nullptr;
  if (scope == kAudioObjectPropertyScopeInput)
    result = &device.input;
  else if (scope == kAudioObjectPropertyScopeOutput)
    result = &device.output;
  return result != nullptr && result->present ? result : nullptr;
}

SimulatedScope* SimulatedCoreAudioHal::MutableScopeOf(
    SimulatedDevice& device,
    AudioObjectPropertyScope scope) {
  return const_cast<SimulatedScope*>(ScopeOf(device, scope));
}

bool SimulatedCoreAudioHal::HasLocked(
    AudioObjectID id,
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
  if (box_acquired_.count(id) != 0)
    return selector == kAudioBoxPropertyAcquired;
  auto it = devices_.find(id);
  if (it == devices_.end())
    return false;
  const SimulatedDevice& device = it->second;
  if (selector == kAudioDevicePropertyDeviceUID)
    return device.has_uid;
  if (selector == kAudioDevicePropertyModelUID)
    return device.has_model_uid;
  if (selector == kAudioDevicePropertyDeviceName)
    return true;
  if (selector == kAudioDevicePropertyTransportType)
    return device.has_transport;
  if (selector == kAudioDevicePropertyNominalSampleRate)
    return device.input.present || device.output.present;
  const SimulatedScope* scope = ScopeOf(device, address.mScope);
  if (scope == nullptr)
    return false;
  if (selector == kAudioDevicePropertyStreamFormat ||
      selector == kAudioDevicePropertyStreamConfiguration)
    return address.mElement == 0;
  if (selector == kAudioDevicePropertyHogMode)
    return scope->has_hog;
  if (selector == kAudioDevicePropertyDeviceCanBeDefaultDevice)
    return scope->has_can_be_default;
  if (selector == kAudioDevicePropertyDataSource)
    return scope->has_data_source;
  if (selector == kAudioDevicePropertyVolumeScalar)
    return scope->volume.count(address.mElement) != 0;
  if (selector == kAudioDevicePropertyMute)
    return scope->mute.count(address.mElement) != 0;
  return false;
}

Boolean SimulatedCoreAudioHal::HasProperty(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address) {
  std::lock_guard<std::mutex> lock(mutex_);
  return address != nullptr && HasLocked(id, *address);
}

OSStatus SimulatedCoreAudioHal::GetPropertyData(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* io_data_size,
    void* out_data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (OSStatus failure = FailureFor(address->mSelector))
    return failure;
  if (!HasLocked(id, *address)) {
    return id == kAudioObjectSystemObject || devices_.count(id) != 0 ||
                   box_acquired_.count(id) != 0
               ? kAudioHardwareUnknownPropertyError
               : kAudioHardwareBadObjectError;
  }
  const AudioObjectPropertySelector selector = address->mSelector;
  if (id == kAudioObjectSystemObject) {
    if (selector == kAudioHardwarePropertyDevices) {
      const UInt32 count = std::min<UInt32>(*io_data_size / 4,
                                            static_cast<UInt32>(order_.size()));
      memcpy(out_data, order_.data(), count * 4);
      *io_data_size = count * 4;
      return kAudioHardwareNoError;
    }
    if (selector == kAudioHardwarePropertyDefaultInputDevice)
      return WriteUInt32(default_input_, io_data_size, out_data);
    if (selector == kAudioHardwarePropertyDefaultOutputDevice)
      return WriteUInt32(default_output_, io_data_size, out_data);
    if (selector == kAudioHardwarePropertyDeviceForUID) {
      if (*io_data_size != sizeof(AudioValueTranslation))
        return kAudioHardwareBadPropertySizeError;
      auto* translation = static_cast<AudioValueTranslation*>(out_data);
      if (translation->mInputDataSize != sizeof(CFStringRef) ||
          translation->mOutputDataSize != sizeof(AudioDeviceID))
        return kAudioHardwareBadPropertySizeError;
      const std::string uid = CoreAudioTextOf(
          *static_cast<const CFStringRef*>(translation->mInputData));
      AudioDeviceID found = kAudioObjectUnknown;
      for (AudioDeviceID device_id : order_) {
        const SimulatedDevice& device = devices_.at(device_id);
        if (device.has_uid && device.uid == uid) {
          found = device_id;
          break;
        }
      }
      memcpy(translation->mOutputData, &found, sizeof(found));
      return kAudioHardwareNoError;
    }
    if (selector == kAudioHardwarePropertyTranslateUIDToBox) {
      if (qualifier_size != sizeof(CFStringRef) || qualifier == nullptr)
        return kAudioHardwareBadPropertySizeError;
      auto it = boxes_.find(
          CoreAudioTextOf(*static_cast<const CFStringRef*>(qualifier)));
      return WriteUInt32(it == boxes_.end() ? kAudioObjectUnknown : it->second,
                         io_data_size, out_data);
    }
  }
  if (box_acquired_.count(id) != 0)
    return WriteUInt32(box_acquired_.at(id) ? 1 : 0, io_data_size, out_data);
  const SimulatedDevice& device = devices_.at(id);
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
    *io_data_size = static_cast<UInt32>(count);
    return kAudioHardwareNoError;
  }
  if (selector == kAudioDevicePropertyTransportType)
    return WriteUInt32(device.transport, io_data_size, out_data);
  if (selector == kAudioDevicePropertyNominalSampleRate) {
    if (*io_data_size != sizeof(double))
      return kAudioHardwareBadPropertySizeError;
    const double rate = device.output.present ? device.output.format.mSampleRate
                                              : device.input.format.mSampleRate;
    memcpy(out_data, &rate, sizeof(rate));
    return kAudioHardwareNoError;
  }
  const SimulatedScope& scope = *ScopeOf(device, address->mScope);
  if (selector == kAudioDevicePropertyStreamFormat) {
    if (*io_data_size != sizeof(AudioStreamBasicDescription))
      return kAudioHardwareBadPropertySizeError;
    memcpy(out_data, &scope.format, sizeof(scope.format));
    return kAudioHardwareNoError;
  }
  if (selector == kAudioDevicePropertyStreamConfiguration) {
    if (*io_data_size < sizeof(AudioBufferList))
      return kAudioHardwareBadPropertySizeError;
    AudioBufferList list = {};
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = scope.format.mChannelsPerFrame;
    memcpy(out_data, &list, sizeof(list));
    *io_data_size = sizeof(list);
    return kAudioHardwareNoError;
  }
  if (selector == kAudioDevicePropertyHogMode)
    return WriteUInt32(static_cast<uint32_t>(scope.hog_owner), io_data_size,
                       out_data);
  if (selector == kAudioDevicePropertyDeviceCanBeDefaultDevice)
    return WriteUInt32(scope.can_be_default, io_data_size, out_data);
  if (selector == kAudioDevicePropertyDataSource)
    return WriteUInt32(scope.data_source, io_data_size, out_data);
  if (selector == kAudioDevicePropertyVolumeScalar) {
    uint32_t raw = 0;
    const float scalar = scope.volume.at(address->mElement);
    memcpy(&raw, &scalar, sizeof(raw));
    return WriteUInt32(raw, io_data_size, out_data);
  }
  return WriteUInt32(scope.mute.at(address->mElement), io_data_size, out_data);
}

OSStatus SimulatedCoreAudioHal::GetPropertyDataSize(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32,
    const void*,
    UInt32* out_data_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address == nullptr || out_data_size == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (OSStatus failure = FailureFor(address->mSelector))
    return failure;
  if (!HasLocked(id, *address))
    return kAudioHardwareUnknownPropertyError;
  const AudioObjectPropertySelector selector = address->mSelector;
  if (id == kAudioObjectSystemObject &&
      selector == kAudioHardwarePropertyDevices) {
    *out_data_size = static_cast<UInt32>(order_.size() * 4);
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
  } else if (selector == kAudioDevicePropertyDeviceName) {
    *out_data_size = static_cast<UInt32>(devices_.at(id).name.size() + 1);
  } else {
    *out_data_size = 4;
  }
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::IsPropertySettable(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    Boolean* out_settable) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address == nullptr || out_settable == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (OSStatus failure = FailureFor(address->mSelector))
    return failure;
  if (!HasLocked(id, *address))
    return kAudioHardwareUnknownPropertyError;
  const AudioObjectPropertySelector selector = address->mSelector;
  bool settable = false;
  if (selector == kAudioHardwarePropertyDefaultInputDevice ||
      selector == kAudioHardwarePropertyDefaultOutputDevice) {
    settable = defaults_settable_;
  } else if (selector == kAudioBoxPropertyAcquired ||
             selector == kAudioHardwarePropertyRunLoop) {
    settable = true;
  } else if (selector == kAudioDevicePropertyVolumeScalar ||
             selector == kAudioDevicePropertyMute) {
    const SimulatedScope* scope = ScopeOf(devices_.at(id), address->mScope);
    settable = scope->read_only.count(address->mElement) == 0;
  }
  *out_settable = settable ? 1 : 0;
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::SetPropertyData(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32,
    const void*,
    UInt32 data_size,
    const void* data) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (address == nullptr || data == nullptr)
      return kAudioHardwareIllegalOperationError;
    if (OSStatus failure = FailureFor(address->mSelector))
      return failure;
    if (!HasLocked(id, *address))
      return kAudioHardwareUnknownPropertyError;
    if (address->mSelector == kAudioHardwarePropertyRunLoop) {
      // Notifications already arrive on the caller's own threads.
      return data_size == sizeof(void*) ? kAudioHardwareNoError
                                        : kAudioHardwareBadPropertySizeError;
    }
    if (data_size != 4)
      return kAudioHardwareBadPropertySizeError;
    uint32_t value = 0;
    memcpy(&value, data, sizeof(value));
    const AudioObjectPropertySelector selector = address->mSelector;
    if (selector == kAudioHardwarePropertyDefaultInputDevice ||
        selector == kAudioHardwarePropertyDefaultOutputDevice) {
      if (!defaults_settable_)
        return kAudioHardwareIllegalOperationError;
      if (devices_.count(value) == 0)
        return kAudioHardwareBadObjectError;
      (selector == kAudioHardwarePropertyDefaultInputDevice ? default_input_
                                                            : default_output_) =
          value;
    } else if (selector == kAudioBoxPropertyAcquired) {
      box_acquired_[id] = value != 0;
      ++box_writes_;
    } else if (selector == kAudioDevicePropertyVolumeScalar ||
               selector == kAudioDevicePropertyMute) {
      SimulatedScope* scope = MutableScopeOf(devices_.at(id), address->mScope);
      if (scope->read_only.count(address->mElement) != 0)
        return kAudioHardwareIllegalOperationError;
      if (selector == kAudioDevicePropertyMute) {
        scope->mute[address->mElement] = value;
      } else {
        float scalar = 0;
        memcpy(&scalar, &value, sizeof(scalar));
        scope->volume[address->mElement] = scalar;
      }
    } else {
      return kAudioHardwareIllegalOperationError;
    }
  }
  Notify(id, *address);
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::AddPropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address == nullptr || listener == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (OSStatus failure = FailureFor(address->mSelector))
    return failure;
  // Like the platform, a property the object lacks cannot be listened to.
  if (address->mSelector != simulated_hal_internal::kWildcardSelector &&
      address->mScope != simulated_hal_internal::kWildcardScope &&
      address->mElement != simulated_hal_internal::kWildcardElement &&
      !HasLocked(id, *address))
    return kAudioHardwareUnknownPropertyError;
  listeners_.push_back({id, *address, listener, client_data});
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::RemovePropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (address == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (OSStatus failure = FailureFor(address->mSelector))
    return failure;
  auto it = std::find_if(
      listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.id == id && SameAddress(l.address, *address) &&
               l.proc == listener && l.client_data == client_data;
      });
  if (it == listeners_.end())
    return kAudioHardwareIllegalOperationError;
  listeners_.erase(it);
  const std::thread::id self = std::this_thread::get_id();
  listeners_idle_.wait(lock, [&] {
    return std::none_of(
        running_.begin(), running_.end(), [&](const Running& r) {
          return r.proc == listener && r.client_data == client_data &&
                 r.thread != self;
        });
  });
  return kAudioHardwareNoError;
}

void SimulatedCoreAudioHal::FailUnitCall(const std::string& call,
                                         OSStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == 0)
    unit_failures_.erase(call);
  else
    unit_failures_[call] = status;
}

void SimulatedCoreAudioHal::set_capture_signal(
    std::function<int16_t(uint64_t, uint32_t)> signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  capture_signal_ = std::move(signal);
}

size_t SimulatedCoreAudioHal::unit_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return units_.size();
}

SimulatedCoreAudioHal::UnitState SimulatedCoreAudioHal::last_unit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : units_)
    return entry.second->state;
  return last_unit_;
}

OSStatus SimulatedCoreAudioHal::UnitFailure(const std::string& call) const {
  auto it = unit_failures_.find(call);
  return it == unit_failures_.end() ? kAudioHardwareNoError : it->second;
}

SimulatedCoreAudioHal::SimulatedUnit* SimulatedCoreAudioHal::UnitOf(
    AudioUnit unit) const {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : it->second.get();
}

void SimulatedCoreAudioHal::RunUnitCallbacks(bool capture,
                                             UInt32 frames,
                                             std::vector<int16_t>* played,
                                             AudioUnit only) {
  struct Call {
    SimulatedUnit* unit;
    AURenderCallbackStruct callback;
    UInt32 frames;
    UInt32 channels;
  };
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : units_) {
      if (only != nullptr && entry.first != only)
        continue;
      SimulatedUnit& unit = *entry.second;
      const AURenderCallbackStruct& callback =
          capture ? unit.input_callback : unit.render_callback;
      const bool enabled =
          capture ? unit.state.input_enabled : unit.state.output_enabled;
      if (!unit.state.running || !enabled || callback.inputProc == nullptr)
        continue;
      ++unit.in_flight;
      calls.push_back(
          {&unit, callback,
           capture && frames == 0 ? unit.state.buffer_frames : frames,
           std::max<UInt32>(1, unit.state.client_format.mChannelsPerFrame)});
    }
  }
  for (const Call& call : calls) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time_stamp = {};
    if (capture) {
      call.callback.inputProc(call.callback.inputProcRefCon, &flags,
                              &time_stamp, 1, call.frames, nullptr);
    } else {
      std::vector<int16_t> samples(
          static_cast<size_t>(call.frames) * call.channels, 0x5555);
      AudioBufferList list;
      list.mNumberBuffers = 1;
      list.mBuffers[0].mNumberChannels = call.channels;
      list.mBuffers[0].mDataByteSize =
          static_cast<UInt32>(samples.size() * sizeof(int16_t));
      list.mBuffers[0].mData = samples.data();
      call.callback.inputProc(call.callback.inputProcRefCon, &flags,
                              &time_stamp, 0, call.frames, &list);
      if (played != nullptr)
        played->insert(played->end(), samples.begin(), samples.end());
      std::lock_guard<std::mutex> wav_lock(wav_mutex_);
      if (playout_wav_)
        playout_wav_->WriteInt16Samples(samples.data(), samples.size());
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --call.unit->in_flight;
    }
    units_idle_.notify_all();
  }
}

void SimulatedCoreAudioHal::AdvanceClock(int64_t ms) {
  struct Due {
    AudioUnit unit;
    bool capture;
    UInt32 frames;
    uint64_t callbacks;
  };
  std::vector<Due> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : units_) {
      SimulatedUnit& unit = *entry.second;
      const UInt32 frames = unit.state.buffer_frames;
      const double rate = unit.state.client_format.mSampleRate;
      if (!unit.state.running || frames == 0 || rate < 1 || ms <= 0)
        continue;
      unit.clock_debt_milliframes +=
          static_cast<uint64_t>(ms) * static_cast<uint64_t>(rate);
      const uint64_t callbacks =
          unit.clock_debt_milliframes / (1000ull * frames);
      unit.clock_debt_milliframes -= callbacks * 1000ull * frames;
      if (callbacks > 0)
        due.push_back(
            {entry.first, unit.state.input_enabled, frames, callbacks});
    }
  }
  for (const Due& d : due) {
    for (uint64_t i = 0; i < d.callbacks; ++i)
      RunUnitCallbacks(d.capture, d.frames, nullptr, d.unit);
  }
}

void SimulatedCoreAudioHal::StartRealTimeClock(int64_t period_ms) {
  StopRealTimeClock();
  std::lock_guard<std::mutex> lock(clock_mutex_);
  clock_running_ = true;
  clock_thread_ = std::thread([this, period_ms] {
    auto last = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(clock_mutex_);
    while (clock_running_) {
      clock_wake_.wait_until(lock, last + std::chrono::milliseconds(period_ms),
                             [&] { return !clock_running_; });
      if (!clock_running_)
        break;
      const auto now = std::chrono::steady_clock::now();
      const int64_t elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(now - last)
              .count();
      last += std::chrono::milliseconds(elapsed);
      lock.unlock();
      AdvanceClock(elapsed);
      lock.lock();
    }
  });
}

void SimulatedCoreAudioHal::StopRealTimeClock() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(clock_mutex_);
    clock_running_ = false;
    thread = std::move(clock_thread_);
  }
  clock_wake_.notify_all();
  if (thread.joinable())
    thread.join();
}

bool SimulatedCoreAudioHal::ReadWav(const std::string& path,
                                    std::vector<int16_t>* samples,
                                    int* rate,
                                    size_t* channels) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v = 0;
    memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 ||
      memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (size > bytes.size() - body)
      return false;
    if (memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
      if (u16(body) != 1 || u16(body + 14) != 16)
        return false;  // 16-bit linear PCM only
      *channels = u16(body + 2);
      *rate = static_cast<int>(u32(body + 4));
      have_format = *channels > 0;
    } else if (memcmp(bytes.data() + at, "data", 4) == 0 && have_format) {
      samples->resize(size / 2);
      memcpy(samples->data(), bytes.data() + body, samples->size() * 2);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

bool SimulatedCoreAudioHal::LoadCaptureWav(const std::string& path) {
  auto samples = std::make_shared<std::vector<int16_t>>();
  int rate = 0;
  size_t channels = 0;
  if (!ReadWav(path, samples.get(), &rate, &channels))
    return false;
  set_capture_signal([samples, channels](uint64_t frame, uint32_t channel) {
    const size_t at = static_cast<size_t>(frame) * channels +
                      std::min<size_t>(channel, channels - 1);
    return at < samples->size() ? (*samples)[at] : int16_t{0};
  });
  return true;
}

bool SimulatedCoreAudioHal::StartPlayoutWav(const std::string& path,
                                            int rate,
                                            size_t channels) {
  std::lock_guard<std::mutex> lock(wav_mutex_);
  playout_wav_ = std::make_unique<nimbra::WavWriter>(path, rate, channels);
  if (!playout_wav_->is_open()) {
    playout_wav_.reset();
    return false;
  }
  return true;
}

void SimulatedCoreAudioHal::FinishPlayoutWav() {
  std::lock_guard<std::mutex> lock(wav_mutex_);
  playout_wav_.reset();
}

void SimulatedCoreAudioHal::RunCaptureCallbacks(int callbacks, UInt32 frames) {
  for (int i = 0; i < callbacks; ++i)
    RunUnitCallbacks(true, frames, nullptr);
}

void SimulatedCoreAudioHal::RunRenderCallbacks(int callbacks,
                                               UInt32 frames,
                                               std::vector<int16_t>* played) {
  for (int i = 0; i < callbacks; ++i)
    RunUnitCallbacks(false, frames, played);
}

OSStatus SimulatedCoreAudioHal::OutputUnitStart(AudioUnit unit) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("Start"))
    return failure;
  if (!simulated->state.initialized)
    return kAudioHardwareNotRunningError;
  simulated->state.running = true;
  simulated->frames_rendered = 0;
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::UnitRender(AudioUnit unit,
                                           AudioUnitRenderActionFlags*,
                                           const AudioTimeStamp*,
                                           UInt32,
                                           UInt32 frames,
                                           AudioBufferList* io_data) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("Render"))
    return failure;
  if (io_data == nullptr || io_data->mNumberBuffers < 1)
    return kAudioHardwareIllegalOperationError;
  const uint32_t channels = simulated->state.client_format.mChannelsPerFrame;
  AudioBuffer& buffer = io_data->mBuffers[0];
  if (channels == 0 || buffer.mNumberChannels != channels ||
      buffer.mDataByteSize < frames * channels * sizeof(int16_t))
    return kAudioHardwareBadPropertySizeError;
  auto* out = static_cast<int16_t*>(buffer.mData);
  for (UInt32 frame = 0; frame < frames; ++frame) {
    const uint64_t index = simulated->frames_rendered + frame;
    for (uint32_t channel = 0; channel < channels; ++channel) {
      out[frame * channels + channel] =
          capture_signal_ ? capture_signal_(index, channel)
                          : static_cast<int16_t>(index + 1000 * channel);
    }
  }
  simulated->frames_rendered += frames;
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::UnitGetProperty(AudioUnit unit,
                                                AudioUnitPropertyID property,
                                                AudioUnitScope scope,
                                                AudioUnitElement element,
                                                void* out_data,
                                                UInt32* io_data_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("GetProperty"))
    return failure;
  if (out_data == nullptr || io_data_size == nullptr)
    return kAudioHardwareIllegalOperationError;
  if (property == kAudioUnitProperty_StreamFormat) {
    if (*io_data_size != sizeof(AudioStreamBasicDescription))
      return kAudioHardwareBadPropertySizeError;
    // The device side of a bus: the input scope of bus 1 is the input
    // device's format, the output scope of bus 0 the output device's.
    auto it = devices_.find(simulated->state.device);
    if (it == devices_.end())
      return kAudioHardwareBadObjectError;
    const SimulatedScope* device_scope =
        (scope == kAudioUnitScope_Input && element == 1)    ? &it->second.input
        : (scope == kAudioUnitScope_Output && element == 0) ? &it->second.output
                                                            : nullptr;
    if (device_scope == nullptr || !device_scope->present) {
      memcpy(out_data, &simulated->state.client_format,
             sizeof(AudioStreamBasicDescription));
    } else {
      memcpy(out_data, &device_scope->format,
             sizeof(AudioStreamBasicDescription));
    }
    return kAudioHardwareNoError;
  }
  if (property == kAudioDevicePropertyBufferFrameSize)
    return WriteUInt32(simulated->state.buffer_frames, io_data_size, out_data);
  return kAudioHardwareUnknownPropertyError;
}

OSStatus SimulatedCoreAudioHal::UnitSetProperty(AudioUnit unit,
                                                AudioUnitPropertyID property,
                                                AudioUnitScope,
                                                AudioUnitElement element,
                                                const void* data,
                                                UInt32 data_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("SetProperty:" + std::to_string(property)))
    return failure;
  if (data == nullptr)
    return kAudioHardwareIllegalOperationError;
  UnitState& state = simulated->state;
  uint32_t value = 0;
  if (data_size == 4)
    memcpy(&value, data, 4);
  switch (property) {
    case kAudioOutputUnitProperty_EnableIO:
      (element == 1 ? state.input_enabled : state.output_enabled) = value != 0;
      break;
    case kAudioOutputUnitProperty_CurrentDevice:
      if (devices_.count(value) == 0)
        return kAudioHardwareBadObjectError;
      state.device = value;
      break;
    case kAudioUnitProperty_StreamFormat:
      if (data_size != sizeof(AudioStreamBasicDescription))
        return kAudioHardwareBadPropertySizeError;
      memcpy(&state.client_format, data, data_size);
      break;
    case kAudioDevicePropertyBufferFrameSize:
      state.buffer_frames = value;
      break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
      state.max_frames = value;
      break;
    case kAudioOutputUnitProperty_SetInputCallback:
      memcpy(&simulated->input_callback, data, sizeof(AURenderCallbackStruct));
      break;
    case kAudioUnitProperty_SetRenderCallback:
      memcpy(&simulated->render_callback, data, sizeof(AURenderCallbackStruct));
      break;
    default:
      return kAudioHardwareUnknownPropertyError;
  }
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::UnitInitialize(AudioUnit unit) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("Initialize"))
    return failure;
  simulated->state.initialized = true;
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::UnitUninitialize(AudioUnit unit) {
  std::lock_guard<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("Uninitialize"))
    return failure;
  simulated->state.initialized = false;
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::OutputUnitStop(AudioUnit unit) {
  std::unique_lock<std::mutex> lock(mutex_);
  SimulatedUnit* simulated = UnitOf(unit);
  if (simulated == nullptr)
    return kAudioHardwareBadObjectError;
  if (OSStatus failure = UnitFailure("Stop"))
    return failure;
  simulated->state.running = false;
  // Like the platform: the stop returns after the last callback.
  units_idle_.wait(lock, [&] { return simulated->in_flight == 0; });
  return kAudioHardwareNoError;
}

AudioComponent SimulatedCoreAudioHal::ComponentFindNext(
    AudioComponent component,
    const AudioComponentDescription* description) {
  std::lock_guard<std::mutex> lock(mutex_);
  static char hal_output_component;
  if (component != nullptr || description == nullptr ||
      UnitFailure("FindNext") != 0 ||
      description->componentType != kAudioUnitType_Output ||
      description->componentSubType != kAudioUnitSubType_HALOutput ||
      description->componentManufacturer != kAudioUnitManufacturer_Apple)
    return nullptr;
  return reinterpret_cast<AudioComponent>(&hal_output_component);
}

OSStatus SimulatedCoreAudioHal::ComponentInstanceNew(
    AudioComponent component,
    AudioComponentInstance* out_instance) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_instance == nullptr || component == nullptr)
    return kAudioHardwareIllegalOperationError;
  *out_instance = nullptr;
  if (OSStatus failure = UnitFailure("InstanceNew"))
    return failure;
  auto unit = std::make_unique<SimulatedUnit>();
  AudioUnit handle = reinterpret_cast<AudioUnit>(unit.get());
  units_[handle] = std::move(unit);
  *out_instance = handle;
  return kAudioHardwareNoError;
}

OSStatus SimulatedCoreAudioHal::ComponentInstanceDispose(
    AudioComponentInstance instance) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = units_.find(instance);
  if (it == units_.end())
    return kAudioHardwareBadObjectError;
  units_idle_.wait(lock, [&] { return it->second->in_flight == 0; });
  const OSStatus failure = UnitFailure("Dispose");
  // The instance goes away even when the call reports a failure.
  last_unit_ = it->second->state;
  units_.erase(it);
  return failure;
}

OSStatus SimulatedCoreAudioHal::HardwareUnload() {
  return kAudioHardwareNoError;
}

int32_t SimulatedCoreAudioHal::MicrophoneAuthorizationStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  return microphone_status_;
}

}  // namespace device_test
}  // namespace vexo
