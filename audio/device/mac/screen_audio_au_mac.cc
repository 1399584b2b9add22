#include "audio/device/mac/screen_audio_au_mac.h"

#include <string.h>

#include <stdio.h>

#include <algorithm>
#include <utility>

#include "audio/device/audio_device_event_proxy.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/core_audio_api.h"
#include "audio/device/mac/core_audio_hal.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

namespace screen_audio_au_mac_internal {

constexpr int32_t kScreenDeviceType = 2;
constexpr uint64_t kCaptureLogPeriod = 1000;
constexpr uint32_t kMutedCallbacks = 50;
constexpr uint32_t kFadeCallbacks = 150;

}  // namespace screen_audio_au_mac_internal

#define SCREEN_LOG(sev, method) \
  RTC_LOG(sev) << "this=" << this << " [VAEShareCapture]::" << method << " "

VexoAudioScreenDeviceMac::VexoAudioScreenDeviceMac() {
  SCREEN_LOG(LS_WARNING, "VexoAudioScreenDeviceMac");
}

VexoAudioScreenDeviceMac::~VexoAudioScreenDeviceMac() {
  SCREEN_LOG(LS_WARNING, "~VexoAudioScreenDeviceMac");
  terminate();
}

void VexoAudioScreenDeviceMac::Report(int line,
                                      int32_t status,
                                      int32_t step,
                                      int32_t code,
                                      const std::string& api,
                                      const std::string& detail,
                                      int64_t start_ms) {
  AudioScreenMessageSink* sink = sink_.load();
  if (sink == nullptr)
    return;
  auto message = std::make_unique<nbr::NBRMessage>(2106);
  auto& f = message->fields();
  f.set(2013, nbr::NbrMessageValue::FromInt32(
                  screen_audio_au_mac_internal::kScreenDeviceType));
  f.set_text(2100,
             std::string("screen_audio_au_mac.cc:") + std::to_string(line));
  f.set(2101, nbr::NbrMessageValue::FromInt32(status));
  f.set(2102, nbr::NbrMessageValue::FromInt32(step));
  f.set_text(2103, api);
  f.set_text(2104, detail);
  f.set_text(2105, CoreAudioStatusName(status));
  f.set(2106, nbr::NbrMessageValue::FromInt32(code));
  f.set(2107, nbr::NbrMessageValue::FromInt64(
                  std::max<int64_t>(1, rtc::TimeMillis() - start_ms)));
  sink->on_screen_device_message(std::move(message));
}

void VexoAudioScreenDeviceMac::set_audio_transport(
    AudioInputTransport* transport) {
  transport_ = transport;
}

void VexoAudioScreenDeviceMac::clear_audio_transport() {
  transport_ = nullptr;
}

void VexoAudioScreenDeviceMac::SetEventSink(AudioScreenMessageSink* sink) {
  sink_ = sink;
}

void VexoAudioScreenDeviceMac::set_event_proxy(
    std::shared_ptr<CAudioEventListenerProxy> proxy) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  proxy_ = std::move(proxy);
}

int32_t VexoAudioScreenDeviceMac::SetDeviceGuid(const char* guid) {
  if (guid == nullptr)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  device_guid_ = guid;
  return 0;
}

std::string VexoAudioScreenDeviceMac::device_guid() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return device_guid_;
}

int32_t VexoAudioScreenDeviceMac::getAllRecordDevices(
    std::vector<AudioDeviceID>* ids,
    std::vector<std::string>* uids) {
  ids->clear();
  uids->clear();
  const AudioObjectPropertyAddress default_input = {
      kAudioHardwarePropertyDefaultInputDevice, kAudioObjectPropertyScopeGlobal,
      kAudioObjectPropertyElementMain};
  AudioDeviceID default_id = kAudioObjectUnknown;
  UInt32 size = sizeof(default_id);
  OSStatus status = AudioObjectGetPropertyData(
      kAudioObjectSystemObject, &default_input, 0, nullptr, &size, &default_id);
  if (status != 0) {
    SCREEN_LOG(LS_ERROR, "getAllRecordDevices")
        << " AudioObjectGetPropertyData fail, default_device_id, status = "
        << status;
    return status;
  }
  if (default_id != kAudioObjectUnknown) {
    ids->push_back(default_id);
    uids->push_back(getAudioDeviceUID(default_id));
  }
  const AudioObjectPropertyAddress devices = {kAudioHardwarePropertyDevices,
                                              kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
  size = 0;
  status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devices, 0,
                                          nullptr, &size);
  if (status != 0) {
    SCREEN_LOG(LS_ERROR, "getAllRecordDevices")
        << " AudioObjectGetPropertyDataSize fail, device_id_size, status = "
        << status;
    return status;
  }
  std::vector<AudioDeviceID> list(size / 4, kAudioObjectUnknown);
  UInt32 read = static_cast<UInt32>(list.size() * 4);
  status = AudioObjectGetPropertyData(kAudioObjectSystemObject, &devices, 0,
                                      nullptr, &read, list.data());
  if (status != 0)
    return status;
  list.resize(std::min<size_t>(list.size(), read / 4));
  const AudioObjectPropertyAddress configuration = {
      kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput,
      kAudioObjectPropertyElementMain};
  for (AudioDeviceID id : list) {
    AudioBufferList buffers = {};
    UInt32 buffers_size = sizeof(buffers);
    if (AudioObjectGetPropertyData(id, &configuration, 0, nullptr,
                                   &buffers_size, &buffers) != 0)
      continue;
    if (buffers.mNumberBuffers > 0) {
      ids->push_back(id);
      uids->push_back(getAudioDeviceUID(id));
    }
  }
  return status;
}

AudioDeviceID VexoAudioScreenDeviceMac::getAudioDeviceID(
    const std::string& uid) {
  const int64_t start_ms = rtc::TimeMillis();
  std::vector<AudioDeviceID> ids;
  std::vector<std::string> uids;
  const int32_t status = getAllRecordDevices(&ids, &uids);
  if (status != 0) {
    Report(__LINE__, status, 7, -11, "getAllRecordDevices",
           "device guid = " + uid, start_ms);
    SCREEN_LOG(LS_ERROR, "getAudioDeviceID")
        << " getAllRecordDevices fail, status = " << status;
    return kAudioObjectUnknown;
  }
  if (ids.size() != uids.size()) {
    SCREEN_LOG(LS_ERROR, "getAudioDeviceID")
        << " device ids' count is different from device guids' count";
    return kAudioObjectUnknown;
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (uids[i] == uid)
      return ids[i];
  }
  return kAudioObjectUnknown;
}

std::string VexoAudioScreenDeviceMac::getAudioDeviceUID(AudioDeviceID id) {
  return GetDeviceUid(id);
}

AudioUnit VexoAudioScreenDeviceMac::createAudioUnit(AudioDeviceID id) {
  const int64_t start_ms = rtc::TimeMillis();
  const AudioComponentDescription description = {
      kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
      kAudioUnitManufacturer_Apple, 0, 0};
  AudioComponent component = AudioComponentFindNext(nullptr, &description);
  if (component == nullptr) {
    Report(__LINE__, -1, 3, -13, "AudioComponentFindNext", "NULL, &desc",
           start_ms);
    SCREEN_LOG(LS_ERROR, "createAudioUnit")
        << "Error in AudioComponentFindNext()";
    return nullptr;
  }
  AudioUnit unit = nullptr;
  OSStatus status = AudioComponentInstanceNew(component, &unit);
  if (status != 0 || unit == nullptr) {
    Report(__LINE__, status, 3, -13, "AudioComponentInstanceNew", "comp, &unit",
           start_ms);
    SCREEN_LOG(LS_ERROR, "createAudioUnit")
        << "Error in AudioComponentInstanceNew: " << status;
    return nullptr;
  }
  const UInt32 enable = 1;
  const UInt32 disable = 0;
  const char* failure = nullptr;
  std::string detail;
  status =
      AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO,
                           kAudioUnitScope_Input, 1, &enable, sizeof(enable));
  if (status != 0) {
    failure = "Error in AudioUnitSetProperty EnableIO(enable input): ";
  } else {
    status = AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO,
                                  kAudioUnitScope_Output, 0, &disable,
                                  sizeof(disable));
    if (status != 0) {
      failure = "Error in AudioUnitSetProperty EnableIO(disable output): ";
    } else {
      status =
          AudioUnitSetProperty(unit, kAudioOutputUnitProperty_CurrentDevice,
                               kAudioUnitScope_Global, 0, &id, sizeof(id));
      if (status != 0) {
        failure = "Error in AudioUnitSetProperty currentDevice: ";
        detail = "audio_device_id = " + std::to_string(id);
      }
    }
  }
  if (failure != nullptr) {
    Report(__LINE__, status, 3, -13, "AudioUnitSetProperty", detail, start_ms);
    SCREEN_LOG(LS_ERROR, "createAudioUnit") << failure << status;
    AudioComponentInstanceDispose(unit);
    return nullptr;
  }
  return unit;
}

OSStatus VexoAudioScreenDeviceMac::initAudioUnit(AudioUnit unit) {
  const int64_t start_ms = rtc::TimeMillis();
  AudioStreamBasicDescription device_format = {};
  UInt32 size = sizeof(device_format);
  OSStatus status =
      AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat,
                           kAudioUnitScope_Input, 1, &device_format, &size);
  if (status != 0) {
    Report(__LINE__, status, 3, -13, "AudioUnitGetProperty", "", start_ms);
    SCREEN_LOG(LS_WARNING, "initAudioUnit")
        << "AudioUnitGetProperty, kAudioUnitProperty_StreamFormat failed, "
           "status = "
        << status;
    return status;
  }
  SCREEN_LOG(LS_INFO, "initAudioUnit")
      << "init capture sample rate to device default format: "
      << device_format.mSampleRate;
  if (device_format.mSampleRate < 100) {
    // No whole 10 ms block at such a rate: refused.
    Report(__LINE__, -1, 3, -13, "AudioUnitGetProperty", "", start_ms);
    return kAudioHardwareIllegalOperationError;
  }
  AudioStreamBasicDescription format = {};
  format.mSampleRate = device_format.mSampleRate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kLinearPcmFlagsSignedPacked;
  format.mBytesPerPacket = 4;
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = 4;
  format.mChannelsPerFrame = 2;
  format.mBitsPerChannel = 16;
  status =
      AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat,
                           kAudioUnitScope_Output, 1, &format, sizeof(format));
  if (status != 0) {
    char detail[256];
    snprintf(detail, sizeof(detail),
             "mSampleRate = %f, mChannelsPerFrame = %u, mFormatID = %u, "
             "mBitsPerChannel = %u, mBytesPerFrame = %u, mFramesPerPacket = "
             "%u, mBytesPerPacket = %u, mFormatFlags = %u",
             format.mSampleRate, format.mChannelsPerFrame, format.mFormatID,
             format.mBitsPerChannel, format.mBytesPerFrame,
             format.mFramesPerPacket, format.mBytesPerPacket,
             format.mFormatFlags);
    Report(__LINE__, status, 3, -13, "AudioUnitSetProperty", detail, start_ms);
    SCREEN_LOG(LS_ERROR, "initAudioUnit")
        << "AudioUnitSetProperty, kAudioUnitProperty_StreamFormat failed, "
           "status = "
        << status;
    return status;
  }
  capture_format_ = format;
  capture_rate_ = format.mSampleRate;
  const UInt32 frames = static_cast<UInt32>(format.mSampleRate / 100);
  status =
      AudioUnitSetProperty(unit, kAudioDevicePropertyBufferFrameSize,
                           kAudioUnitScope_Output, 1, &frames, sizeof(frames));
  if (status != 0) {
    Report(__LINE__, status, 3, -13, "AudioUnitSetProperty", "", start_ms);
    SCREEN_LOG(LS_ERROR, "initAudioUnit")
        << "AudioUnitSetProperty, kAudioDevicePropertyBufferFrameSize failed, "
           "status = "
        << status;
    return status;
  }
  size = sizeof(_inputBufferFrameSize);
  status = AudioUnitGetProperty(unit, kAudioDevicePropertyBufferFrameSize,
                                kAudioUnitScope_Output, 1,
                                &_inputBufferFrameSize, &size);
  if (status != 0) {
    Report(__LINE__, status, 3, -13, "AudioUnitGetProperty", "", start_ms);
    SCREEN_LOG(LS_ERROR, "initAudioUnit")
        << "AudioUnitGetProperty, kAudioDevicePropertyBufferFrameSize failed, "
           "status = "
        << status;
    return status;
  }
  SCREEN_LOG(LS_WARNING, "initAudioUnit")
      << "_inputBufferFrameSize is: " << _inputBufferFrameSize;
  const AURenderCallbackStruct callback = {&captureDataIsAvailable, this};
  status = AudioUnitSetProperty(unit, kAudioOutputUnitProperty_SetInputCallback,
                                kAudioUnitScope_Global, 0, &callback,
                                sizeof(callback));
  if (status != 0) {
    Report(__LINE__, status, 3, -13, "AudioUnitSetProperty", "", start_ms);
    SCREEN_LOG(LS_ERROR, "initAudioUnit")
        << "AudioUnitSetProperty, kAudioOutputUnitProperty_SetInputCallback "
           "failed, status = "
        << status;
    return status;
  }
  status = AudioUnitInitialize(unit);
  if (status != 0) {
    Report(__LINE__, status, 3, -13, "AudioUnitInitialize", "", start_ms);
    SCREEN_LOG(LS_ERROR, "initAudioUnit")
        << "AudioUnitInitialize of capture fail, status = " << status;
    return status;
  }
  Report(__LINE__, 0, 3, 0, "initAudioUnit", "", start_ms);
  return 0;
}

int32_t VexoAudioScreenDeviceMac::initialize() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int64_t start_ms = rtc::TimeMillis();
  if (initialized_) {
    SCREEN_LOG(LS_WARNING, "initialize") << "already initialized";
    return -1;
  }
  if (_recording) {
    SCREEN_LOG(LS_WARNING, "initialize") << "recording, can not initliaze";
    return -1;
  }
  // Notifications on Core Audio's own thread.
  const AudioObjectPropertyAddress run_loop = {kAudioHardwarePropertyRunLoop,
                                               kAudioObjectPropertyScopeGlobal,
                                               kAudioObjectPropertyElementMain};
  void* no_run_loop = nullptr;
  OSStatus status =
      AudioObjectSetPropertyData(kAudioObjectSystemObject, &run_loop, 0,
                                 nullptr, sizeof(no_run_loop), &no_run_loop);
  if (status != 0) {
    Report(__LINE__, status, 3, -13, "AudioObjectSetPropertyData", "",
           start_ms);
    SCREEN_LOG(LS_ERROR, "initialize")
        << "Error in AudioObjectSetPropertyData: " << status;
    return -1;
  }
  if (!device_guid_.empty())
    inputDeviceID_ = getAudioDeviceID(device_guid_);
  const AudioDeviceID id = inputDeviceID_;
  if (id == kAudioObjectUnknown) {
    SCREEN_LOG(LS_ERROR, "initialize") << "can not find the virtual device";
    return -1;
  }
  if (AudioScreenMessageSink* sink = sink_.load()) {
    auto selection = std::make_unique<nbr::NBRMessage>(2109);
    auto& f = selection->fields();
    f.set(2021, nbr::NbrMessageValue::FromBool(true));
    f.set(2013, nbr::NbrMessageValue::FromInt32(0));
    std::string id_field = std::to_string(id);
    id_field.resize(50, '\0');
    f.set_text(2011, id_field);
    sink->on_screen_device_message(std::move(selection));
  }
  capture_unit_ = createAudioUnit(id);
  if (capture_unit_ == nullptr) {
    SCREEN_LOG(LS_ERROR, "initialize") << "createAudioUnit fail";
    return -1;
  }
  if (initAudioUnit(capture_unit_) != 0) {
    SCREEN_LOG(LS_ERROR, "initialize") << "initliazeAudioUnit fail";
    AudioComponentInstanceDispose(capture_unit_);
    capture_unit_ = nullptr;
    return -1;
  }
  status = AddStreamFormatListener(id, kAudioObjectPropertyScopeInput, this,
                                   &stream_format_listener_proc);
  format_listening_ = status == 0;
  if (status != 0) {
    SCREEN_LOG(LS_ERROR, "initialize")
        << "ListenFormatChange fail, status = " << status;
  }
  if (proxy_) {
    proxy_->init();
    proxy_->add_event_observer(this);
    if (!device_guid_.empty())
      proxy_->register_playout_sound_notification(std::to_string(id), true);
  }
  initialized_ = true;
  Report(__LINE__, 0, 3, 0, "initialize", "", start_ms);
  return 0;
}

int32_t VexoAudioScreenDeviceMac::StartCapture() {
  SCREEN_LOG(LS_WARNING, "StartCapture") << "StartCapture";
  const int64_t start_ms = rtc::TimeMillis();
  if (initialize() != 0) {
    SCREEN_LOG(LS_WARNING, "StartCapture") << " initialize() failed ";
    return -1;
  }
  Report(__LINE__, 0, 16, 0, "StartCapture", "", start_ms);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  captureCallbackCount_ = 0;
  render_failure_count_ = 0;
  if (!initialized_) {
    SCREEN_LOG(LS_ERROR, "StartCapture") << "record is not initialized";
    return -1;
  }
  if (_recording) {
    SCREEN_LOG(LS_ERROR, "StartCapture") << "_recording = true, just return";
    return 0;
  }
  fade_gain_ = 0;
  fade_steps_ = 0;
  const OSStatus status = AudioOutputUnitStart(capture_unit_);
  if (status != 0) {
    Report(__LINE__, status, 4, -10, "AudioOutputUnitStart", "", start_ms);
    SCREEN_LOG(LS_ERROR, "StartCapture")
        << "AudioOutputUnitStart capture failed: " << status;
    return -1;
  }
  Report(__LINE__, 0, 4, 0, "StartShare", "", start_ms);
  _recording = true;
  SCREEN_LOG(LS_WARNING, "StartCapture")
      << "AudioOutputUnitStart capture succeed";
  return 0;
}

int32_t VexoAudioScreenDeviceMac::StopCapture() {
  SCREEN_LOG(LS_WARNING, "StopCapture") << "StopRecording in";
  const int64_t start_ms = rtc::TimeMillis();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!initialized_) {
    SCREEN_LOG(LS_ERROR, "StopCapture") << "record is not initialized";
    return 0;
  }
  Report(__LINE__, 0, 17, 0, "StopShare", "", start_ms);
  SCREEN_LOG(LS_WARNING, "StopCapture") << "AudioOutputUnitStop begin";
  OSStatus status = AudioOutputUnitStop(capture_unit_);
  SCREEN_LOG(LS_WARNING, "StopCapture") << "AudioOutputUnitStop end";
  if (status != 0) {
    Report(__LINE__, status, 5, -10, "AudioOutputUnitStop", "", start_ms);
  } else {
    _recording = false;
    fade_gain_ = 0;
    fade_steps_ = 0;
    Report(__LINE__, 0, 5, 0, "StopShare", "", start_ms);
  }
  if (proxy_) {
    proxy_->remove_event_observer(this);
    if (!device_guid_.empty()) {
      proxy_->register_playout_sound_notification(
          std::to_string(inputDeviceID_.load()), false);
    }
  }
  AudioUnitUninitialize(capture_unit_);
  AudioComponentInstanceDispose(capture_unit_);
  capture_unit_ = nullptr;
  initialized_ = false;
  Report(__LINE__, 0, 5, 0, "StopShare", "", start_ms);
  if (format_listening_) {
    status = RemoveStreamFormatListener(inputDeviceID_,
                                        kAudioObjectPropertyScopeInput, this,
                                        &stream_format_listener_proc);
    if (status != 0) {
      SCREEN_LOG(LS_ERROR, "StopCapture")
          << "UnListenFormatChange fail, status = " << status;
    }
    format_listening_ = false;
  }
  SCREEN_LOG(LS_WARNING, "StopCapture")
      << "StopRecording out, captureCallbackCount: " << captureCallbackCount_;
  return 0;
}

OSStatus VexoAudioScreenDeviceMac::captureDataIsAvailable(
    void* context,
    AudioUnitRenderActionFlags* flags,
    const AudioTimeStamp* time_stamp,
    UInt32 bus_number,
    UInt32 frames,
    AudioBufferList*) {
  if (context == nullptr) {
    RTC_LOG(LS_ERROR) << " [VAEShareCapture] inRefCon is null";
    return -1;
  }
  return static_cast<VexoAudioScreenDeviceMac*>(context)->OnCapture(
      flags, time_stamp, bus_number, frames);
}

OSStatus VexoAudioScreenDeviceMac::OnCapture(AudioUnitRenderActionFlags* flags,
                                             const AudioTimeStamp* time_stamp,
                                             UInt32 bus_number,
                                             UInt32 frames) {
  namespace sa = screen_audio_au_mac_internal;
  if (captureCallbackCount_ == 0) {
    Report(__LINE__, 0, 100, 0, "AudioUnitRender",
           "First audio share frame is arriving.", rtc::TimeMillis());
  }
  ++captureCallbackCount_;
  if (!_recording) {
    RTC_LOG(LS_WARNING) << " [VAEShareCapture] _recording is false.";
    return 0;
  }
  if (captureCallbackCount_ % sa::kCaptureLogPeriod == 0) {
    AudioDeviceID speaker = kAudioObjectUnknown;
    std::string name;
    if (GetDefaultPlayoutDeviceId(&speaker) == 0)
      name = GetAudioDeviceName(speaker);
    RTC_LOG(LS_WARNING) << " [VAEShareCapture]  audio record thread is alive, "
                           "num_frames: "
                        << frames << ", default speaker name: " << name;
  }
  if (fade_steps_ < sa::kMutedCallbacks) {
    fade_gain_ = 0;
    ++fade_steps_;
  } else if (fade_steps_ < sa::kFadeCallbacks) {
    fade_gain_ += 0.01f;
    ++fade_steps_;
  } else {
    fade_gain_ = 1.0f;
  }
  const size_t samples = static_cast<size_t>(frames) * 2;
  if (capture_buffer_.size() < samples)
    capture_buffer_.resize(samples);
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = 2;
  list.mBuffers[0].mDataByteSize = static_cast<UInt32>(samples * 2);
  list.mBuffers[0].mData = capture_buffer_.data();
  const OSStatus status = AudioUnitRender(capture_unit_, flags, time_stamp,
                                          bus_number, frames, &list);
  if (status != 0) {
    if (render_failure_count_ % sa::kCaptureLogPeriod == 0) {
      Report(__LINE__, status, 100, -10, "AudioUnitRender",
             "ptrThis->captureAudioUnit_, ioActionFlags, inTimeStamp, "
             "inBusNumber, &audio_buffer_list, inNumberFrames = " +
                 std::to_string(frames),
             rtc::TimeMillis());
      RTC_LOG(LS_WARNING) << " [VAEShareCapture] bus_number: " << bus_number
                          << ", num_frames: " << frames
                          << ", status: " << status;
    }
    ++render_failure_count_;
    return status;
  }
  int16_t* data = capture_buffer_.data();
  if (fade_gain_ < 1.0f) {
    for (size_t i = 0; i < samples; ++i) {
      const float scaled = data[i] * fade_gain_;
      data[i] =
          static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, scaled)));
    }
  }
  if (AudioInputTransport* transport = transport_.load()) {
    uint32_t level = 0;
    transport->RecordedDataIsAvailable(
        data, frames, capture_format_.mBitsPerChannel / 8, 2,
        static_cast<uint32_t>(capture_format_.mSampleRate), 0, 0, 0, false,
        level, false);
  }
  return 0;
}

OSStatus VexoAudioScreenDeviceMac::stream_format_listener_proc(
    AudioObjectID object_id,
    UInt32 count,
    const AudioObjectPropertyAddress* addresses,
    void* client) {
  auto* self = static_cast<VexoAudioScreenDeviceMac*>(client);
  if (self == nullptr || addresses == nullptr)
    return 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (addresses[i].mSelector == kAudioDevicePropertyStreamFormat)
      self->HandleStreamFormatChange(object_id, addresses[i]);
  }
  return 0;
}

int32_t VexoAudioScreenDeviceMac::HandleStreamFormatChange(
    AudioObjectID object_id,
    const AudioObjectPropertyAddress& address) {
  const int64_t start_ms = rtc::TimeMillis();
  const AudioDeviceID input = inputDeviceID_;
  SCREEN_LOG(LS_INFO, "HandleStreamFormatChange")
      << "Stream format changed, objectId = " << object_id
      << ", inputDeviceID_ = " << input
      << ", propertyAddress.mScope = " << address.mScope;
  if (input == kAudioObjectUnknown || object_id != input ||
      address.mScope != kAudioObjectPropertyScopeInput)
    return 0;
  AudioStreamBasicDescription format = {};
  UInt32 size = sizeof(format);
  const OSStatus status = AudioObjectGetPropertyData(object_id, &address, 0,
                                                     nullptr, &size, &format);
  if (status != 0) {
    SCREEN_LOG(LS_ERROR, "HandleStreamFormatChange")
        << "AudioObjectGetPropertyData, get device format failed, deviceId = "
        << object_id << ", err = " << status;
    Report(__LINE__, status, 100, -1, "AudioObjectGetPropertyData", "",
           start_ms);
    return -1;
  }
  if (format.mFormatID != kAudioFormatLinearPCM) {
    const std::string detail =
        "Unacceptable input stream format -> mFormatID = " +
        std::to_string(format.mFormatID);
    SCREEN_LOG(LS_ERROR, "HandleStreamFormatChange") << detail;
    Report(__LINE__, 0, 100, -1, "HandleStreamFormatChange", detail, start_ms);
    return -1;
  }
  SCREEN_LOG(LS_WARNING, "HandleStreamFormatChange")
      << "stream format changed, deviceId = " << object_id
      << ", mSampleRate = " << format.mSampleRate
      << ", mChannelsPerFrame = " << format.mChannelsPerFrame
      << ", mFormatFlags = " << format.mFormatFlags
      << ", mFormatID = " << format.mFormatID;
  if (format.mSampleRate == capture_rate_.load()) {
    SCREEN_LOG(LS_INFO, "HandleStreamFormatChange")
        << "mSampleRate no change, dont restart.";
    return 0;
  }
  SCREEN_LOG(LS_INFO, "HandleStreamFormatChange")
      << "record format changed, _recording = " << _recording.load();
  if (_recording) {
    char rate[64];
    snprintf(rate, sizeof(rate), "%f", format.mSampleRate);
    Report(__LINE__, 0, 100, -23, "HandleStreamFormatChange",
           std::string("stream format changed new mSampleRate = ") + rate +
               ", mChannelsPerFrame = " +
               std::to_string(format.mChannelsPerFrame) +
               ", mFormatFlags = " + std::to_string(format.mFormatFlags) +
               ", mFormatID = " + std::to_string(format.mFormatID),
           start_ms);
  }
  return 0;
}

void VexoAudioScreenDeviceMac::on_event(
    int32_t event_key,
    int32_t,
    std::unique_ptr<nbr::NBRMessage>& message) {
  if ((event_key != 5110 && event_key != 5111) || !message)
    return;
  const auto& f = message->fields();
  const int32_t volume = f.get_int(2016).value_or(-1);
  const bool mute = f.get_bool(2017).value_or(false);
  std::string uid = f.get_text(2011).value_or("");
  uid = uid.substr(0, uid.find('\0'));
  const int32_t type = f.get_int(2013).value_or(-1);
  AudioScreenMessageSink* sink = sink_.load();
  if (uid != device_guid() || type != 0 || sink == nullptr)
    return;
  auto forwarded = std::make_unique<nbr::NBRMessage>(2109);
  auto& out = forwarded->fields();
  out.set(2013, nbr::NbrMessageValue::FromInt32(0));
  out.set_text(2011, uid);
  out.set(2016, nbr::NbrMessageValue::FromInt32(volume));
  out.set(2017, nbr::NbrMessageValue::FromBool(mute));
  out.set(2018, nbr::NbrMessageValue::FromBool(false));
  sink->on_screen_device_message(std::move(forwarded));
}

int32_t VexoAudioScreenDeviceMac::isVSoundCardExist(const std::string& uid) {
  const int64_t start_ms = rtc::TimeMillis();
  if (!IsAudioDeviceAvailable(uid)) {
    Report(__LINE__, -1, 4, -8, "isVSoundCardExist", "CheckDeviceActive, guid",
           start_ms);
    return -8;
  }
  if (GetDeviceTransportType(uid) == 2)
    return 0;
  Report(__LINE__, -1, 4, -12, "isVSoundCardExist",
         "PlayoutDeviceProperty, not virtual device", start_ms);
  return -12;
}

void VexoAudioScreenDeviceMac::SetVirtualDeviceAcquired(bool acquired) {
  const std::string guid = device_guid();
  if (!guid.empty())
    SetVirtualDeviceBoxAcquired(acquired, guid);
}

void VexoAudioScreenDeviceMac::setSysDefaultSpeaker(const std::string& uid) {
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (id == kAudioObjectUnknown)
    return;
  const AudioObjectPropertyAddress address = {
      kAudioHardwarePropertyDefaultOutputDevice,
      kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
  if (AudioObjectSetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr,
                                 sizeof(id), &id) != 0) {
    SCREEN_LOG(LS_ERROR, "setSysDefaultSpeaker")
        << "Mac setSysDefaultSpeaker failed.";
  }
}

std::string VexoAudioScreenDeviceMac::getDefaultPlayDeviceGuid() {
  AudioDeviceID id = kAudioObjectUnknown;
  GetDefaultPlayoutDeviceId(&id);
  const std::string uid = GetDeviceUid(id);
  SCREEN_LOG(LS_WARNING, "getDefaultPlayDeviceGuid")
      << "default play device guid: " << uid;
  return uid;
}

int32_t VexoAudioScreenDeviceMac::terminate() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int64_t start_ms = rtc::TimeMillis();
  if (!initialized_)
    return 0;
  if (_recording) {
    SCREEN_LOG(LS_ERROR, "terminate") << "Recording must be stopped";
    return -1;
  }
  // A run whose unit never started: its unit and listener go first.
  if (capture_unit_ != nullptr) {
    AudioUnitUninitialize(capture_unit_);
    AudioComponentInstanceDispose(capture_unit_);
    capture_unit_ = nullptr;
  }
  if (format_listening_) {
    RemoveStreamFormatListener(inputDeviceID_, kAudioObjectPropertyScopeInput,
                               this, &stream_format_listener_proc);
    format_listening_ = false;
  }
  if (proxy_)
    proxy_->remove_event_observer(this);
  initialized_ = false;
  const OSStatus status = AudioHardwareUnload();
  if (status != 0) {
    Report(__LINE__, status, 6, -19, "AudioHardwareUnload", "", start_ms);
    SCREEN_LOG(LS_ERROR, "terminate") << "Error in AudioHardwareUnload()";
    return -1;
  }
  Report(__LINE__, 0, 6, 0, "Terminate", "", start_ms);
  return 0;
}

#undef SCREEN_LOG

}  // namespace vexo
