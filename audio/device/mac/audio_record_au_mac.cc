#include "audio/device/mac/audio_record_au_mac.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/mac/core_audio_hal.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace audio_record_au_mac_internal {

constexpr int32_t kRecordDelayMs = 30;
constexpr int32_t kLogPeriod = 500;

std::string FormatFields(const AudioStreamBasicDescription& f) {
  char text[320];
  snprintf(text, sizeof(text),
           ", mSampleRate = %f, mChannelsPerFrame = %u, mBytesPerPacket = %u, "
           "mFramesPerPacket = %u, mBytesPerFrame = %u, mBitsPerChannel = %u, "
           "mFormatFlags = %u, mFormatID = %u",
           f.mSampleRate, f.mChannelsPerFrame, f.mBytesPerPacket,
           f.mFramesPerPacket, f.mBytesPerFrame, f.mBitsPerChannel,
           f.mFormatFlags, f.mFormatID);
  return text;
}

// The device id in a decimal text; 0 when it is not one.
AudioDeviceID ParseDeviceId(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = strtoul(text.c_str(), &end, 10);  // NOLINT
  return static_cast<AudioDeviceID>(value);
}

}  // namespace audio_record_au_mac_internal

AudioRecordAUMac::AudioRecordAUMac(
    AudioDeviceParameters* config,
    AudioDeviceEventObserver* owner,
    std::shared_ptr<CoreAudioPropertyAccessor> accessor)
    : AudioRecordAUMac(config, owner, std::make_shared<CoreAudioApi>()) {
  accessor_ = std::move(accessor);
}

AudioRecordAUMac::AudioRecordAUMac(AudioDeviceParameters* config,
                                   AudioDeviceEventObserver* owner,
                                   std::shared_ptr<CoreAudioApi> core_audio_api)
    : AudioRecordGeneric(config, owner),
      core_audio_api_(core_audio_api ? std::move(core_audio_api)
                                     : std::make_shared<CoreAudioApi>()),
      reporter_(true, owner) {
  RTC_LOG(LS_INFO) << " created";
}

AudioRecordAUMac::~AudioRecordAUMac() {
  RTC_LOG(LS_INFO) << " destroyed";
  stop(1);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  recordingDeviceGuid_.clear();
  recordingDeviceName_.clear();
  fine_buffer_.reset();
}

void AudioRecordAUMac::report_api_event(const rtc::Location& location,
                                        int32_t status,
                                        int32_t step,
                                        int32_t result,
                                        const std::string& api_name,
                                        const std::string& detail,
                                        int64_t elapsed_ms) {
  reporter_.report_api_event(location, status, step, result, api_name, detail,
                             elapsed_ms, std::to_string(inputDeviceID_.load()),
                             recordingDeviceName_);
}

void AudioRecordAUMac::trace_api_call(int32_t step,
                                      const char* method,
                                      const char* system_api,
                                      bool before) {
  reporter_.trace_api_call(step, method, system_api, before,
                           recordingDeviceName_);
}

int32_t AudioRecordAUMac::active_audio_layer(int32_t* layer) const {
  if (layer != nullptr)
    *layer = kMacAudioUnitAudio;
  return 0;
}

int32_t AudioRecordAUMac::set_device(int32_t, const std::string& guid) {
  RTC_LOG(LS_INFO) << "AudioRecordAUMac::set_device: " << guid;
  if (guid.empty()) {
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepSelectDevice, -2,
                     "set_device", "set record device guid is NULL", 1);
    return -2;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const AudioDeviceID id = audio_record_au_mac_internal::ParseDeviceId(guid);
  inputDeviceID_ = id;
  recordingDeviceGuid_ = GetDeviceUid(id);
  recordingDeviceName_ = GetAudioDeviceName(recordingDeviceGuid_);
  int32_t result = 0;
  if (recording_) {
    result = -12;
  } else if (id == kAudioObjectUnknown) {
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepSelectDevice, -8,
                     "set_device->OpenMicrophone",
                     "inputDeviceID_ = " + std::to_string(id), 1);
    result = -12;
  } else if (IsDeviceExclusive(true, id, false)) {
    RTC_LOG(LS_WARNING) << "device occupied by others: " << id;
  }
  RTC_LOG(LS_INFO) << "inputDeviceID: " << id
                   << ", recordingDeviceGuid_: " << recordingDeviceGuid_
                   << ", recordingDeviceName_:" << recordingDeviceName_
                   << ", result = " << result;
  report_api_event(
      RTC_FROM_HERE, 0, kCoreAudioStepSelectDevice, 0, "set_device",
      "guid = " + recordingDeviceGuid_ + ", name = " + recordingDeviceName_ +
          ", fallback_mode = 0",
      1);
  return result;
}

std::string AudioRecordAUMac::current_device_id() const {
  return std::to_string(inputDeviceID_.load());
}

int32_t AudioRecordAUMac::check_device(int32_t, const std::string& id) {
  if (id.empty())
    return -2;
  return IsAudioDeviceAvailable(
             GetDeviceUid(audio_record_au_mac_internal::ParseDeviceId(id)))
             ? 0
             : -8;
}

int32_t AudioRecordAUMac::start(int32_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (recording_) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, -3, "start",
                     "record device has already started.", 1);
    RTC_LOG(LS_INFO) << "recording_ = true, just return";
    return 0;
  }
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStartRequested, 0, "start",
                   "", 1);
  const int64_t start_ms = rtc::TimeMillis();
  if (!HasMicrophonePermission()) {
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepStart, -6, "start", "",
                     rtc::TimeMillis() - start_ms);
    return -6;
  }
  const int32_t init = init_recording();
  if (init != 0) {
    RTC_LOG(LS_ERROR) << "record is not initialized.";
    return init;
  }
  RTC_LOG(LS_INFO) << "StartRecording, recIsInitialized_ = "
                   << recIsInitialized_ << ", recording_ = " << recording_;
  if (fine_buffer_)
    fine_buffer_->ClearRecordCache();
  captureCallbackCount_ = 0;
  capture_error_count_ = 0;
  trace_api_call(kCoreAudioStepStart, "start", "AudioOutputUnitStart", true);
  const OSStatus status = core_audio_api_->OutputUnitStart(unit_);
  trace_api_call(kCoreAudioStepStart, "start", "AudioOutputUnitStart", false);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "AudioOutputUnitStart capture failed: " << status;
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStart, -14,
                     "start->AudioOutputUnitStart", "",
                     rtc::TimeMillis() - start_ms);
    return -14;
  }
  recording_ = true;
  check_microphone_volume();
  const int64_t since_mark =
      device_buffer_ != nullptr
          ? rtc::TimeMillis() - device_buffer_->LastRecordingStartMs()
          : 0;
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, 0, "start",
                   "inputDeviceID_ = " + std::to_string(inputDeviceID_) +
                       " time_since_start = " + std::to_string(since_mark),
                   rtc::TimeMillis() - start_ms);
  return 0;
}

int32_t AudioRecordAUMac::init_recording() {
  RTC_LOG(LS_INFO) << "init_recording, recording_ = " << recording_
                   << ", recIsInitialized_ = " << recIsInitialized_
                   << "inputDeviceID: " << inputDeviceID_;
  if (recIsInitialized_) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, -3,
                     "start->init_recording", "recIsInitialized_ = true", 1);
    return 0;
  }
  const int64_t start_ms = rtc::TimeMillis();
  const AudioDeviceID resolved = GetAudioDeviceID(recordingDeviceGuid_);
  if (resolved != kAudioObjectUnknown && resolved != inputDeviceID_) {
    inputDeviceID_ = resolved;
    RTC_LOG(LS_INFO) << "inputDeviceID changed to: " << resolved
                     << ", recordingDeviceGuid_: " << recordingDeviceGuid_
                     << ", occupied status: "
                     << IsDeviceExclusive(true, resolved, false);
  }
  const AudioDeviceID id = inputDeviceID_;
  const int32_t supported = check_device_supported(start_ms);
  if (supported != 0) {
    RTC_LOG(LS_ERROR) << "init_recording, check_device_supported failed res: "
                      << supported;
    return supported;
  }
  const OSStatus listen = AddStreamFormatListener(
      id, kAudioObjectPropertyScopeInput, this, &impl_object_listener_proc);
  if (listen != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectAddPropertyListener, Listen for input "
                         "foramt change failed, err = "
                      << listen;
    report_api_event(RTC_FROM_HERE, listen, kCoreAudioStepInit, -10,
                     "init_recording->ListenFormatChange",
                     "inputDeviceID_ = " + std::to_string(id),
                     rtc::TimeMillis() - start_ms);
  } else {
    listened_device_id_ = id;
  }
  unit_ = create_audio_unit(id, true);
  if (unit_ == nullptr) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, -13,
                     "init_recording->create_audio_unit",
                     "inputDeviceID_ = " + std::to_string(id),
                     rtc::TimeMillis() - start_ms);
    if (listen == 0) {
      RemoveStreamFormatListener(id, kAudioObjectPropertyScopeInput, this,
                                 &impl_object_listener_proc);
    }
    return -13;
  }
  recIsInitialized_ = initialize_capture_audio_unit(start_ms);
  if (recIsInitialized_) {
    const std::string detail =
        "inputDeviceID_ = " + std::to_string(id) + FormatDetail();
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, 0, "init_recording",
                     detail, rtc::TimeMillis() - start_ms);
    RTC_LOG(LS_INFO) << "init_recording, success, recordingDeviceName_ = "
                     << recordingDeviceName_
                     << ", recordingDeviceGuid_ = " << recordingDeviceGuid_
                     << "," << detail;
    return 0;
  }
  report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepInit, -13,
                   "init_record->initialize_capture_audio_unit", "",
                   rtc::TimeMillis() - start_ms);
  RTC_LOG(LS_ERROR) << "init_recording, fail";
  core_audio_api_->ComponentInstanceDispose(unit_);
  unit_ = nullptr;
  if (listen == 0) {
    RemoveStreamFormatListener(id, kAudioObjectPropertyScopeInput, this,
                               &impl_object_listener_proc);
  }
  return -13;
}

std::string AudioRecordAUMac::FormatDetail() const {
  return audio_record_au_mac_internal::FormatFields(inStreamFormat_);
}

int32_t AudioRecordAUMac::check_device_supported(int64_t start_ms) {
  const AudioDeviceID id = inputDeviceID_;
  const AudioObjectPropertyAddress address = {kAudioDevicePropertyStreamFormat,
                                              kAudioObjectPropertyScopeInput,
                                              kAudioObjectPropertyElementMain};
  AudioStreamBasicDescription format = {};
  UInt32 size = sizeof(format);
  const OSStatus status = core_audio_api_->GetPropertyData(
      id, &address, 0, nullptr, &size, &format);
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepInit, -13,
                     "check_device_supported->AudioObjectGetPropertyData",
                     "inputDeviceID_ = " + std::to_string(id),
                     rtc::TimeMillis() - start_ms);
    RTC_LOG(LS_ERROR) << "check_device_supported, AudioObjectGetPropertyData, "
                         "get current stream format failed, err = "
                      << status;
    return -13;
  }
  if (format.mFormatID != kAudioFormatLinearPCM) {
    RTC_LOG(LS_ERROR) << "check_device_supported, Unacceptable input stream "
                         "format -> mFormatID = "
                      << format.mFormatID;
    report_api_event(
        RTC_FROM_HERE, -1, kCoreAudioStepInit, -13, "compare two formats",
        "streamDesc.mFormatID = " + std::to_string(format.mFormatID) +
            " kAudioFormatLinearPCM = " + std::to_string(kAudioFormatLinearPCM),
        rtc::TimeMillis() - start_ms);
    return -9;
  }
  if (format.mChannelsPerFrame > N_DEVICE_CHANNELS) {
    RTC_LOG(LS_ERROR) << "check_device_supported, Too many channels on input "
                         "device, mChannelsPerFrame = "
                      << format.mChannelsPerFrame;
    report_api_event(
        RTC_FROM_HERE, 0, kCoreAudioStepInit, -13, "compare two channels",
        "streamDesc.mChannelsPerFrame = " +
            std::to_string(format.mChannelsPerFrame) +
            " N_DEVICE_CHANNELS = " + std::to_string(N_DEVICE_CHANNELS),
        rtc::TimeMillis() - start_ms);
    return -9;
  }
  return 0;
}

AudioUnit AudioRecordAUMac::create_audio_unit(AudioDeviceID id,
                                              bool enable_input) {
  const AudioComponentDescription description = {
      kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
      kAudioUnitManufacturer_Apple, 0, 0};
  trace_api_call(kCoreAudioStepInit, "create_audio_unit",
                 "AudioComponentFindNext", true);
  AudioComponent component =
      core_audio_api_->ComponentFindNext(nullptr, &description);
  trace_api_call(kCoreAudioStepInit, "create_audio_unit",
                 "AudioComponentFindNext", false);
  if (component == nullptr) {
    RTC_LOG(LS_ERROR) << "Error in AudioComponentFindNext()";
    return nullptr;
  }
  AudioUnit unit = nullptr;
  trace_api_call(kCoreAudioStepInit, "create_audio_unit",
                 "AudioComponentInstanceNew", true);
  OSStatus status = core_audio_api_->ComponentInstanceNew(component, &unit);
  trace_api_call(kCoreAudioStepInit, "create_audio_unit",
                 "AudioComponentInstanceNew", false);
  if (status != 0 || unit == nullptr) {
    RTC_LOG(LS_ERROR) << "Error in AudioComponentInstanceNew: " << status;
    return nullptr;
  }
  const char* failure = nullptr;
  if (enable_input) {
    const UInt32 enable = 1;
    status = core_audio_api_->UnitSetProperty(
        unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1,
        &enable, sizeof(enable));
    if (status != 0) {
      failure = "Error in AudioUnitSetProperty EnableIO(enable input): ";
    } else {
      const UInt32 disable = 0;
      status = core_audio_api_->UnitSetProperty(
          unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0,
          &disable, sizeof(disable));
      if (status != 0)
        failure = "Error in AudioUnitSetProperty EnableIO(disable output): ";
    }
  }
  if (failure == nullptr) {
    status = core_audio_api_->UnitSetProperty(
        unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
        &id, sizeof(id));
    if (status != 0)
      failure = "Error in AudioUnitSetProperty currentDevice: ";
  }
  if (failure != nullptr) {
    RTC_LOG(LS_ERROR) << failure << status;
    core_audio_api_->ComponentInstanceDispose(unit);
    return nullptr;
  }
  RTC_LOG(LS_INFO) << " create audio unit successed. ";
  return unit;
}

bool AudioRecordAUMac::initialize_capture_audio_unit(int64_t start_ms) {
  AudioStreamBasicDescription device_format = {};
  UInt32 size = sizeof(device_format);
  OSStatus status = core_audio_api_->UnitGetProperty(
      unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1,
      &device_format, &size);
  if (status != 0) {
    RTC_LOG(LS_ERROR)
        << "initialize_capture_audio_unit, failed to get stream format";
    return false;
  }
  RTC_LOG(LS_INFO) << "initialize_capture_audio_unit, init capture sample "
                      "rate to device default format: "
                   << device_format.mSampleRate;
  if (device_format.mSampleRate < 1.0 || device_format.mChannelsPerFrame == 0 ||
      device_format.mSampleRate / 100 < 1.0) {
    // A rate below 100 Hz or no channels would give an empty 10 ms block,
    // which the fine buffer cannot cut; such a format is refused.
    RTC_LOG(LS_ERROR) << "initialize_capture_audio_unit, default stream "
                         "format error, sampleRate = "
                      << device_format.mSampleRate;
    char rate[64];
    snprintf(rate, sizeof(rate), "%f", device_format.mSampleRate);
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepInit, -13,
                     std::string("AudioUnitGetProperty(kAudioUnitProperty_"
                                 "StreamFormat) wrong record sampleRate = ") +
                         rate,
                     "", rtc::TimeMillis() - start_ms);
    return false;
  }
  const uint32_t channels = device_format.mChannelsPerFrame;
  inStreamFormat_ = {};
  inStreamFormat_.mSampleRate = device_format.mSampleRate;
  inStreamFormat_.mFormatID = kAudioFormatLinearPCM;
  inStreamFormat_.mFormatFlags = kLinearPcmFlagsSignedPacked;
  inStreamFormat_.mBitsPerChannel = 16;
  inStreamFormat_.mFramesPerPacket = 1;
  inStreamFormat_.mBytesPerFrame = 2 * channels;
  inStreamFormat_.mBytesPerPacket = 2 * channels;
  inStreamFormat_.mChannelsPerFrame = channels;
  record_sample_rate_ = inStreamFormat_.mSampleRate;
  if (device_buffer_ != nullptr) {
    device_buffer_->SetRecordingSampleRate(
        static_cast<int32_t>(inStreamFormat_.mSampleRate));
    device_buffer_->SetRecordingChannels(channels);
    fine_buffer_ = std::make_unique<FineAudioBuffer>(device_buffer_);
  } else {
    fine_buffer_.reset();
  }
  status = core_audio_api_->UnitSetProperty(
      unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1,
      &inStreamFormat_, sizeof(inStreamFormat_));
  if (status != 0)
    return false;
  UInt32 frames = static_cast<UInt32>(inStreamFormat_.mSampleRate / 100);
  const int32_t frame_ms =
      device_config() != nullptr ? device_config()->record_frame_size_ms : -1;
  if (frame_ms != -1) {
    frames = static_cast<UInt32>(inStreamFormat_.mSampleRate * frame_ms / 1000);
    RTC_LOG(LS_INFO) << "set record frameSize to " << frames;
  }
  status = core_audio_api_->UnitSetProperty(
      unit_, kAudioDevicePropertyBufferFrameSize, kAudioUnitScope_Output, 1,
      &frames, sizeof(frames));
  if (status != 0)
    return false;
  const AURenderCallbackStruct callback = {&capture_callback, this};
  status = core_audio_api_->UnitSetProperty(
      unit_, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global,
      0, &callback, sizeof(callback));
  if (status != 0) {
    RTC_LOG(LS_ERROR)
        << "AudioUnitSetProperty, failed to set capture callback, err = "
        << status;
  }
  trace_api_call(kCoreAudioStepInit, "initialize_capture_audio_unit",
                 "AudioUnitInitialize", true);
  status = core_audio_api_->UnitInitialize(unit_);
  trace_api_call(kCoreAudioStepInit, "initialize_capture_audio_unit",
                 "AudioUnitInitialize", false);
  RTC_LOG(LS_INFO) << "AudioUnitInitialize of capture is called: " << status;
  return status == 0;
}

OSStatus AudioRecordAUMac::capture_callback(void* client,
                                            AudioUnitRenderActionFlags* flags,
                                            const AudioTimeStamp* time_stamp,
                                            UInt32 bus_number,
                                            UInt32 frames,
                                            AudioBufferList*) {
  if (client == nullptr)
    return -1;
  return static_cast<AudioRecordAUMac*>(client)->on_record_data(
      flags, time_stamp, bus_number, frames);
}

OSStatus AudioRecordAUMac::on_record_data(AudioUnitRenderActionFlags* flags,
                                          const AudioTimeStamp* time_stamp,
                                          UInt32 bus_number,
                                          UInt32 frames) {
  if (captureCallbackCount_ == 0) {
    RTC_LOG(LS_INFO) << "on_record_data, for first time ,num_frames is: "
                     << frames;
  }
  ++captureCallbackCount_;
  if (!recording_) {
    RTC_LOG(LS_INFO) << "on_record_data, recording_ is false, return";
    return 0;
  }
  if (captureCallbackCount_ % audio_record_au_mac_internal::kLogPeriod == 0) {
    RTC_LOG(LS_INFO) << "on_record_data, audio record thread is alive, "
                        "num_frames: "
                     << frames;
  }
  const uint32_t channels = inStreamFormat_.mChannelsPerFrame;
  const size_t needed = static_cast<size_t>(frames) * channels;
  if (capture_buffer_.size() < needed) {
    capture_buffer_.resize(
        std::max(needed, capture_buffer_.size() + capture_buffer_.size() / 2));
  }
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = channels;
  list.mBuffers[0].mDataByteSize = static_cast<UInt32>(needed * 2);
  list.mBuffers[0].mData = capture_buffer_.data();
  const OSStatus status = core_audio_api_->UnitRender(
      unit_, flags, time_stamp, bus_number, frames, &list);
  if (status == 0) {
    if (fine_buffer_) {
      fine_buffer_->PushRecordedSamples(
          capture_buffer_.data(), needed,
          audio_record_au_mac_internal::kRecordDelayMs);
    }
    return 0;
  }
  if (capture_error_count_ == 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepRunning, -10,
                     "capture_data_is_available->AudioUnitRender",
                     "num_frames = " + std::to_string(frames), 1);
    RTC_LOG(LS_ERROR) << "on_record_data, Audio Unit has met error, error "
                         "code is "
                      << status;
  }
  ++capture_error_count_;
  if (capture_error_count_ % audio_record_au_mac_internal::kLogPeriod == 0) {
    RTC_LOG(LS_ERROR) << "on_record_data, bus_number: " << bus_number
                      << " num_frames: " << frames << "status: " << status;
  }
  return status;
}

OSStatus AudioRecordAUMac::impl_object_listener_proc(
    AudioObjectID object_id,
    UInt32 count,
    const AudioObjectPropertyAddress* addresses,
    void* client) {
  RTC_LOG(LS_INFO) << "AudioRecordAUMac::impl_object_listener_proc()";
  auto* self = static_cast<AudioRecordAUMac*>(client);
  if (self == nullptr || addresses == nullptr)
    return 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (addresses[i].mSelector == kAudioDevicePropertyStreamFormat)
      self->handle_stream_format_change(object_id, addresses[i]);
  }
  return 0;
}

void AudioRecordAUMac::handle_stream_format_change(
    AudioObjectID object_id,
    const AudioObjectPropertyAddress& address) {
  RTC_LOG(LS_INFO) << "Stream format changed";
  if (object_id != inputDeviceID_)
    return;
  const int64_t start_ms = rtc::TimeMillis();
  const char* api = "handle_stream_format_change->AudioObjectGetPropertyData";
  AudioStreamBasicDescription format = {};
  UInt32 size = sizeof(format);
  const OSStatus status = AudioObjectGetPropertyData(object_id, &address, 0,
                                                     nullptr, &size, &format);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectGetPropertyData, get device format "
                         "failed, deviceId = "
                      << object_id << ", err = " << status;
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepRunning, -1, api,
                     "objectId = " + std::to_string(object_id),
                     rtc::TimeMillis() - start_ms);
    return;
  }
  if (format.mFormatID != kAudioFormatLinearPCM) {
    const std::string detail =
        "Unacceptable input stream format -> mFormatID = " +
        std::to_string(format.mFormatID);
    RTC_LOG(LS_ERROR) << detail;
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepRunning, -1, api, detail,
                     rtc::TimeMillis() - start_ms);
    return;
  }
  if (format.mChannelsPerFrame > N_DEVICE_CHANNELS) {
    RTC_LOG(LS_ERROR) << "Too many channels on device (mChannelsPerFrame = "
                      << format.mChannelsPerFrame << ")";
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepRunning, -1, api,
                     "Unacceptable input stream mChannelsPerFrame -> "
                     "mChannelsPerFrame = " +
                         std::to_string(format.mChannelsPerFrame),
                     rtc::TimeMillis() - start_ms);
    return;
  }
  RTC_LOG(LS_INFO) << "stream format changed, deviceId = " << object_id
                   << audio_record_au_mac_internal::FormatFields(format);
  if (address.mScope != kAudioObjectPropertyScopeInput)
    return;
  if (format.mSampleRate == record_sample_rate_.load()) {
    RTC_LOG(LS_INFO) << "recSampleRate no change, dont restart.";
    return;
  }
  RTC_LOG(LS_INFO) << "record format changed, recording_ = " << recording_;
  if (!recording_)
    return;
  char rate[64];
  snprintf(rate, sizeof(rate), "%f", format.mSampleRate);
  report_api_event(
      RTC_FROM_HERE, 0, kCoreAudioStepRunning, -23,
      "handle_stream_format_change",
      std::string("stream format changed new mSampleRate = ") + rate +
          ", mChannelsPerFrame = " + std::to_string(format.mChannelsPerFrame) +
          ", mFormatFlags = " + std::to_string(format.mFormatFlags) +
          ", mFormatID = " + std::to_string(format.mFormatID),
      rtc::TimeMillis() - start_ms);
}

int32_t AudioRecordAUMac::stop(int32_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RTC_LOG(LS_INFO) << "StopRecording in";
  if (!recIsInitialized_) {
    RTC_LOG(LS_INFO) << "record is not initialized";
    return 0;
  }
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStopRequested, 0, "stop", "",
                   1);
  const int64_t start_ms = rtc::TimeMillis();
  RTC_LOG(LS_INFO) << "AudioOutputUnitStop start";
  trace_api_call(kCoreAudioStepStop, "stop", "AudioOutputUnitStop", true);
  OSStatus status = core_audio_api_->OutputUnitStop(unit_);
  trace_api_call(kCoreAudioStepStop, "stop", "AudioOutputUnitStop", false);
  RTC_LOG(LS_INFO) << "AudioOutputUnitStop end";
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                     "stop->AudioOutputUnitStop", "",
                     rtc::TimeMillis() - start_ms);
  } else {
    recording_ = false;
  }
  trace_api_call(kCoreAudioStepStop, "stop", "AudioUnitUninitialize", true);
  status = core_audio_api_->UnitUninitialize(unit_);
  trace_api_call(kCoreAudioStepStop, "stop", "AudioUnitUninitialize", false);
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                     "stop->AudioUnitUninitialize", "",
                     rtc::TimeMillis() - start_ms);
  }
  trace_api_call(kCoreAudioStepStop, "stop", "AudioComponentInstanceDispose",
                 true);
  status = core_audio_api_->ComponentInstanceDispose(unit_);
  trace_api_call(kCoreAudioStepStop, "stop", "AudioComponentInstanceDispose",
                 false);
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                     "stop->AudioComponentInstanceDispose", "",
                     rtc::TimeMillis() - start_ms);
  }
  unit_ = nullptr;
  recIsInitialized_ = false;
  if (listened_device_id_ != kAudioObjectUnknown) {
    status = RemoveStreamFormatListener(listened_device_id_,
                                        kAudioObjectPropertyScopeInput, this,
                                        &impl_object_listener_proc);
    if (status != 0) {
      report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                       "stop->UnListenFormatChange",
                       "inputDeviceID_ = " + std::to_string(inputDeviceID_),
                       rtc::TimeMillis() - start_ms);
    }
    listened_device_id_ = kAudioObjectUnknown;
  }
  const int64_t since_mark =
      device_buffer_ != nullptr
          ? rtc::TimeMillis() - device_buffer_->LastRecordingStartMs()
          : 0;
  report_api_event(
      RTC_FROM_HERE, 0, kCoreAudioStepStop, 0, "stop",
      "captureCallbackCount_ = " + std::to_string(captureCallbackCount_) +
          " time_since_start = " + std::to_string(since_mark),
      rtc::TimeMillis() - start_ms);
  RTC_LOG(LS_INFO) << "StopRecording out, captureCallbackCount: "
                   << captureCallbackCount_;
  return 0;
}

bool AudioRecordAUMac::is_started(int32_t) const {
  return recording_;
}

int32_t AudioRecordAUMac::set_value(int32_t key,
                                    const VaeDeviceOptionValue& value) {
  if (key != kDeviceOptionSetSystemDefault || !value.is_text())
    return -1;
  const std::string uid = value.bytes();
  if (uid.empty())
    return -2;
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (id == kAudioObjectUnknown)
    return -1;
  if (SetDefaultRecordDevice(id) != 0) {
    RTC_LOG(LS_ERROR) << "SetDefaultRecordDevice failed:" << uid;
    return -1;
  }
  RTC_LOG(LS_INFO) << "SetDefaultRecordDevice success:" << uid;
  return 0;
}

void AudioRecordAUMac::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  if (buffer == nullptr)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  device_buffer_ = buffer;
  buffer->SetRecordingSampleRate(48000);
  buffer->SetRecordingChannels(2);
}

int32_t AudioRecordAUMac::check_microphone_volume() {
  auto api = std::make_shared<CoreAudioApi>();
  const AudioDeviceID id = inputDeviceID_;
  bool available = false;
  if (AudioMixerManagerMac::MicrophoneVolumeIsAvailable(id, &available, api) ==
          0 &&
      available) {
    uint32_t level = 0;
    AudioMixerManagerMac::MicrophoneVolume(id, &level, api);
    RTC_LOG(LS_INFO) << ", microphone volume is " << level;
  }
  available = false;
  if (AudioMixerManagerMac::MicrophoneMuteIsAvailable(id, &available, api) ==
          0 &&
      available) {
    AudioMixerManagerMac::SetMicrophoneMute(id, 0, api);
  } else {
    RTC_LOG(LS_INFO) << ", microphone is unmutable";
  }
  return 0;
}

int32_t AudioRecordAUMac::get_number_devices(AudioObjectPropertyScope scope,
                                             AudioDeviceID* ids,
                                             uint32_t max_count) {
  std::vector<std::string> uids;
  const int32_t status = GetAudioDeviceUids(&uids, scope);
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepCountDevices, -10,
                     "get_number_devices", "", 1);
    return -1;
  }
  AudioDeviceID default_id = kAudioObjectUnknown;
  if (scope == kAudioObjectPropertyScopeInput)
    GetDefaultRecordDeviceId(&default_id);
  else
    GetDefaultPlayoutDeviceId(&default_id);
  uint32_t count = 0;
  if (ids != nullptr && max_count > 0 && default_id != kAudioObjectUnknown)
    ids[count++] = default_id;
  for (const std::string& uid : uids) {
    const AudioDeviceID id = GetAudioDeviceID(uid);
    if (id == kAudioObjectUnknown || id == default_id)
      continue;
    if (ids == nullptr || count >= max_count) {
      RTC_LOG(LS_WARNING) << "too many recording devices.";
      break;
    }
    ids[count++] = id;
  }
  if (count == 0)
    RTC_LOG(LS_WARNING) << "there are no record devices.";
  else
    RTC_LOG(LS_INFO) << "there are " << count - 1 << " record devices.";
  return static_cast<int32_t>(count);
}

int32_t AudioRecordAUMac::get_device_name_id(AudioObjectPropertyScope scope,
                                             uint16_t index,
                                             char* name,
                                             std::string* uid) {
  AudioDeviceID ids[N_DEVICE_CHANNELS];
  const int32_t count = get_number_devices(scope, ids, N_DEVICE_CHANNELS);
  if (count <= 0 || index >= count) {
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepNameDevice, -1,
                     "get_device_name_id", "", 1);
    return -1;
  }
  const std::string device_name = GetAudioDeviceName(ids[index]);
  if (name != nullptr) {
    if (index == 0)
      snprintf(name, 128, "default (%s)", device_name.c_str());
    else
      snprintf(name, 128, "%s", device_name.c_str());
  }
  if (uid != nullptr)
    *uid = GetDeviceUid(ids[index]);
  return 0;
}

}  // namespace vexo
