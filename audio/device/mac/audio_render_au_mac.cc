#include "audio/device/mac/audio_render_au_mac.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/core_audio_hal.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace audio_render_au_mac_internal {

constexpr int32_t kPlayoutDelayMs = 30;
constexpr int32_t kLogPeriod = 500;
constexpr int32_t kSizeChangeLogCallbacks = 200;
constexpr UInt32 kMaximumFramesPerSlice = 4096;

std::string RenderFormatFields(const AudioStreamBasicDescription& f) {
  char text[320];
  snprintf(text, sizeof(text),
           "mSampleRate = %f, mChannelsPerFrame = %u, mBytesPerPacket = %u, "
           "mFramesPerPacket = %u, mBytesPerFrame = %u, mBitsPerChannel = %u, "
           "mFormatFlags = %u, mFormatID = %u",
           f.mSampleRate, f.mChannelsPerFrame, f.mBytesPerPacket,
           f.mFramesPerPacket, f.mBytesPerFrame, f.mBitsPerChannel,
           f.mFormatFlags, f.mFormatID);
  return text;
}

AudioDeviceID RenderDeviceId(const std::string& text) {
  return static_cast<AudioDeviceID>(
      strtoul(text.c_str(), nullptr, 10));  // NOLINT
}

}  // namespace audio_render_au_mac_internal

AudioRenderAUMac::AudioRenderAUMac(
    AudioDeviceParameters* config,
    AudioDeviceEventObserver* owner,
    std::shared_ptr<CoreAudioPropertyAccessor> accessor)
    : AudioRenderAUMac(config, owner, std::make_shared<CoreAudioApi>()) {
  accessor_ = std::move(accessor);
}

AudioRenderAUMac::AudioRenderAUMac(AudioDeviceParameters* config,
                                   AudioDeviceEventObserver* owner,
                                   std::shared_ptr<CoreAudioApi> core_audio_api)
    : AudioRenderGeneric(config, owner),
      core_audio_api_(core_audio_api ? std::move(core_audio_api)
                                     : std::make_shared<CoreAudioApi>()),
      reporter_(false, owner) {
  RTC_LOG(LS_INFO) << " created";
  // A loopback device stays switched off until a screen capture acquires it.
  for (const char* uid : {kSorlinAudioDeviceUid, kZolvanAudioDeviceUid}) {
    if (IsAudioDeviceAvailable(uid))
      SetVirtualDeviceBoxAcquired(false, uid);
  }
}

AudioRenderAUMac::~AudioRenderAUMac() {
  RTC_LOG(LS_INFO) << " destroyed";
  stop(0);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  playoutDeviceGuid_.clear();
  playoutDeviceName_.clear();
  fine_buffer_.reset();
}

void AudioRenderAUMac::report_api_event(const rtc::Location& location,
                                        int32_t status,
                                        int32_t step,
                                        int32_t result,
                                        const std::string& api_name,
                                        const std::string& detail,
                                        int64_t elapsed_ms) {
  reporter_.report_api_event(location, status, step, result, api_name, detail,
                             elapsed_ms, std::to_string(outputDeviceID_.load()),
                             playoutDeviceName_);
}

void AudioRenderAUMac::trace_api_call(int32_t step,
                                      const char* method,
                                      const char* system_api,
                                      bool before) {
  reporter_.trace_api_call(step, method, system_api, before,
                           playoutDeviceName_);
}

int32_t AudioRenderAUMac::active_audio_layer(int32_t* layer) const {
  if (layer != nullptr)
    *layer = kMacAudioUnitAudio;
  return 0;
}

int32_t AudioRenderAUMac::set_device(int32_t, const std::string& guid) {
  if (guid.empty()) {
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepSelectDevice, -2,
                     "set_device", "set playout device guid is NULL", 1);
    return -2;
  }
  const int64_t start_ms = rtc::TimeMillis();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const AudioDeviceID id = audio_render_au_mac_internal::RenderDeviceId(guid);
  outputDeviceID_ = id;
  playoutDeviceGuid_ = GetDeviceUid(id);
  playoutDeviceName_ = GetAudioDeviceName(playoutDeviceGuid_);
  int32_t result = 0;
  if (playing_) {
    result = -12;
  } else if (id == kAudioObjectUnknown) {
    report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepSelectDevice, -8,
                     "set_device->OpenSpeaker",
                     "outputDeviceID_ = " + std::to_string(id),
                     rtc::TimeMillis() - start_ms);
    result = -12;
  } else if (IsDeviceExclusive(false, id, false)) {
    RTC_LOG(LS_WARNING) << "device occupied by others: " << id;
  }
  RTC_LOG(LS_INFO) << "outputDeviceID: " << id
                   << ", playoutDeviceGuid_: " << playoutDeviceGuid_
                   << ", result = " << result;
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepSelectDevice, 0,
                   "set_device",
                   "guid = " + playoutDeviceGuid_ +
                       ", name = " + playoutDeviceName_ + ", fallback_mode = 0",
                   rtc::TimeMillis() - start_ms);
  return result;
}

std::string AudioRenderAUMac::current_device_id() const {
  return std::to_string(outputDeviceID_.load());
}

int32_t AudioRenderAUMac::check_device(int32_t, const std::string& id) {
  if (id.empty())
    return -2;
  return IsAudioDeviceAvailable(
             GetDeviceUid(audio_render_au_mac_internal::RenderDeviceId(id)))
             ? 0
             : -8;
}

int32_t AudioRenderAUMac::start(int32_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (playing_) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, -3, "start",
                     "playout device has already started.", 1);
    RTC_LOG(LS_INFO) << "end, result = 0. playing_ = true, just return";
    return 0;
  }
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStartRequested, 0, "start",
                   "", 1);
  const int64_t start_ms = rtc::TimeMillis();
  const int32_t init = init_playout();
  if (init != 0)
    return init;
  RTC_LOG(LS_INFO) << " begin, playIsInitialized_ = " << playIsInitialized_
                   << ", playing_ = " << playing_;
  if (fine_buffer_)
    fine_buffer_->ClearPlayoutCache();
  renderCallbackCount_ = 0;
  trace_api_call(kCoreAudioStepStart, "start", "AudioOutputUnitStart", true);
  const OSStatus status = core_audio_api_->OutputUnitStart(unit_);
  trace_api_call(kCoreAudioStepStart, "start", "AudioOutputUnitStart", false);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "end, result = -1. AudioOutputUnitStart playout "
                         "failed: "
                      << status;
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStart, -14,
                     "start->AudioOutputUnitStart", "",
                     rtc::TimeMillis() - start_ms);
    return -14;
  }
  playing_ = true;
  RTC_LOG(LS_INFO) << " end, result = 0. AudioOutputUnitStart playout succeed";
  check_speaker_volume();
  const int64_t since_mark =
      device_buffer_ != nullptr
          ? rtc::TimeMillis() - device_buffer_->LastPlayoutStartMs()
          : 0;
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, 0, "start",
                   "outputDeviceID_ = " + std::to_string(outputDeviceID_) +
                       " time_since_start = " + std::to_string(since_mark) +
                       " stream_type = null",
                   rtc::TimeMillis() - start_ms);
  return 0;
}

int32_t AudioRenderAUMac::init_playout() {
  RTC_LOG(LS_INFO) << " begin,  playing_ = " << playing_
                   << ", playIsInitialized_ = " << playIsInitialized_;
  if (playIsInitialized_) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, -3,
                     "start->init_playout", "playIsInitialized_ = true", 1);
    RTC_LOG(LS_INFO) << " end, result = 0";
    return 0;
  }
  const int64_t start_ms = rtc::TimeMillis();
  const AudioDeviceID resolved = GetAudioDeviceID(playoutDeviceGuid_);
  if (resolved != kAudioObjectUnknown && resolved != outputDeviceID_) {
    outputDeviceID_ = resolved;
    RTC_LOG(LS_INFO) << "outputDeviceID_ changed to: " << resolved
                     << ", playoutDeviceGuid_: " << playoutDeviceGuid_
                     << ", occupied status: "
                     << IsDeviceExclusive(false, resolved, false);
  }
  const AudioDeviceID id = outputDeviceID_;
  const std::string id_detail = "outputDeviceID_ = " + std::to_string(id);
  const AudioObjectPropertyAddress address = {kAudioDevicePropertyStreamFormat,
                                              kAudioObjectPropertyScopeOutput,
                                              kAudioObjectPropertyElementMain};
  outStreamFormat_ = {};
  UInt32 size = sizeof(outStreamFormat_);
  OSStatus status = core_audio_api_->GetPropertyData(id, &address, 0, nullptr,
                                                     &size, &outStreamFormat_);
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepInit, -13,
                     "init_playout->AudioObjectGetPropertyData", id_detail,
                     rtc::TimeMillis() - start_ms);
    RTC_LOG(LS_ERROR) << " end, result = -1, AudioObjectGetPropertyData, get "
                         "stream format failed, err = "
                      << status;
    return -13;
  }
  if (outStreamFormat_.mFormatID != kAudioFormatLinearPCM) {
    RTC_LOG(LS_ERROR) << " end, result = -1, Unacceptable output stream "
                         "format -> mFormatID = "
                      << outStreamFormat_.mFormatID;
    report_api_event(
        RTC_FROM_HERE, -1, kCoreAudioStepInit, -13, "compare two formats",
        "outStreamFormat_.mFormatID = " +
            std::to_string(outStreamFormat_.mFormatID) +
            " kAudioFormatLinearPCM = " + std::to_string(kAudioFormatLinearPCM),
        rtc::TimeMillis() - start_ms);
    return -9;
  }
  if (outStreamFormat_.mChannelsPerFrame > N_DEVICE_CHANNELS) {
    RTC_LOG(LS_ERROR) << " end, result = -1, Too many channels on output "
                         "device (mChannelsPerFrame = "
                      << outStreamFormat_.mChannelsPerFrame << ")";
    report_api_event(
        RTC_FROM_HERE, 0, kCoreAudioStepInit, -13, "compare two channels",
        "outStreamFormat_.mChannelsPerFrame = " +
            std::to_string(outStreamFormat_.mChannelsPerFrame) +
            " N_DEVICE_CHANNELS = " + std::to_string(N_DEVICE_CHANNELS),
        rtc::TimeMillis() - start_ms);
    return -9;
  }
  if (outStreamFormat_.mFormatFlags & kAudioFormatFlagIsNonInterleaved) {
    RTC_LOG(LS_ERROR) << " end, result = -1, Non-interleaved audio data is not "
                         "supported.AudioHardware streams should not have "
                         "this format.";
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, -13,
                     "compare two channels",
                     "outStreamFormat_.mFormatFlags & "
                     "kAudioFormatFlagIsNonInterleaved = " +
                         std::to_string(kAudioFormatFlagIsNonInterleaved),
                     rtc::TimeMillis() - start_ms);
    return -9;
  }
  const std::string format_detail =
      audio_render_au_mac_internal::RenderFormatFields(outStreamFormat_);
  RTC_LOG(LS_INFO) << "Ouput stream format: " << format_detail;
  if (outStreamFormat_.mChannelsPerFrame < 2) {
    playChannels_ = 1;
    RTC_LOG(LS_INFO) << "Stereo playout unavailable on this device";
  }
  status = set_desired_playout_format();
  if (status != 0) {
    RTC_LOG(LS_ERROR) << " end, result = -1, set_desired_playout_format "
                         "failed, err = "
                      << status;
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepInit, -13,
                     "init_playout->set_desired_playout_format", format_detail,
                     rtc::TimeMillis() - start_ms);
    return -9;
  }
  const OSStatus listen = AddStreamFormatListener(
      id, kAudioObjectPropertyScopeOutput, this, &impl_object_listener_proc);
  if (listen != 0) {
    report_api_event(RTC_FROM_HERE, listen, kCoreAudioStepInit, -10,
                     "init_playout->ListenFormatChange", id_detail,
                     rtc::TimeMillis() - start_ms);
    RTC_LOG(LS_ERROR) << "AudioObjectAddPropertyListener listen format "
                         "failed, err = "
                      << listen;
  } else {
    listened_device_id_ = id;
  }
  unit_ = create_audio_unit(id, false);
  if (unit_ == nullptr) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, -13,
                     "init_playout->create_audio_unit",
                     "init_playout failed to create_audio_unit " + id_detail,
                     rtc::TimeMillis() - start_ms);
    if (listen == 0) {
      RemoveStreamFormatListener(id, kAudioObjectPropertyScopeOutput, this,
                                 &impl_object_listener_proc);
      listened_device_id_ = kAudioObjectUnknown;
    }
    return -13;
  }
  playIsInitialized_ = initialize_render_audio_unit();
  if (playIsInitialized_) {
    report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepInit, 0, "InitPlayout",
                     id_detail + ", " + format_detail,
                     rtc::TimeMillis() - start_ms);
    RTC_LOG(LS_INFO) << " end, result = 0";
    return 0;
  }
  report_api_event(RTC_FROM_HERE, -1, kCoreAudioStepInit, -13,
                   "init_playout->initialize_render_audio_unit", "",
                   rtc::TimeMillis() - start_ms);
  RTC_LOG(LS_ERROR) << " end, result = -1";
  core_audio_api_->ComponentInstanceDispose(unit_);
  unit_ = nullptr;
  if (listen == 0) {
    RemoveStreamFormatListener(id, kAudioObjectPropertyScopeOutput, this,
                               &impl_object_listener_proc);
    listened_device_id_ = kAudioObjectUnknown;
  }
  return -13;
}

OSStatus AudioRenderAUMac::set_desired_playout_format() {
  const AudioObjectPropertyAddress address = {
      kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
      kAudioObjectPropertyElementMain};
  double rate = 0;
  UInt32 size = sizeof(rate);
  const OSStatus status = core_audio_api_->GetPropertyData(
      outputDeviceID_, &address, 0, nullptr, &size, &rate);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "AudioObjectGetPropertyData, get playout device "
                         "sampleRate failed, err = "
                      << status;
    return status;
  }
  if (rate < 100) {
    // A rate below 100 Hz gives an empty 10 ms block, which the fine buffer
    // cannot fill: refused.
    RTC_LOG(LS_ERROR) << "render sample rate is " << rate;
    return kAudioHardwareIllegalOperationError;
  }
  playoutSampleRate_ = static_cast<int32_t>(rate);
  RTC_LOG(LS_INFO) << "render sample rate is " << rate;
  if (device_buffer_ != nullptr) {
    device_buffer_->SetPlayoutSampleRate(playoutSampleRate_);
    device_buffer_->SetPlayoutChannels(playChannels_);
    fine_buffer_ = std::make_unique<FineAudioBuffer>(device_buffer_);
  } else {
    fine_buffer_.reset();
  }
  return 0;
}

AudioUnit AudioRenderAUMac::create_audio_unit(AudioDeviceID id, bool) {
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
  status = core_audio_api_->UnitSetProperty(
      unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
      &id, sizeof(id));
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "Error in AudioUnitSetProperty currentDevice: "
                      << status;
    core_audio_api_->ComponentInstanceDispose(unit);
    return nullptr;
  }
  RTC_LOG(LS_INFO) << " create audio unit successed. ";
  return unit;
}

bool AudioRenderAUMac::initialize_render_audio_unit() {
  AudioStreamBasicDescription format = {};
  format.mSampleRate = playoutSampleRate_;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kLinearPcmFlagsSignedPacked;
  format.mBitsPerChannel = 16;
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = 2 * playChannels_;
  format.mBytesPerPacket = 2 * playChannels_;
  format.mChannelsPerFrame = playChannels_;
  core_audio_api_->UnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                   kAudioUnitScope_Input, 0, &format,
                                   sizeof(format));
  const UInt32 frames = static_cast<UInt32>(playoutSampleRate_ / 100);
  const OSStatus frame_status = core_audio_api_->UnitSetProperty(
      unit_, kAudioDevicePropertyBufferFrameSize, kAudioUnitScope_Input, 0,
      &frames, sizeof(frames));
  const UInt32 max_frames =
      audio_render_au_mac_internal::kMaximumFramesPerSlice;
  core_audio_api_->UnitSetProperty(
      unit_, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
      0, &max_frames, sizeof(max_frames));
  if (frame_status != 0)
    return false;
  UInt32 size = sizeof(outputBufferFrameSize_);
  core_audio_api_->UnitGetProperty(unit_, kAudioDevicePropertyBufferFrameSize,
                                   kAudioUnitScope_Input, 0,
                                   &outputBufferFrameSize_, &size);
  RTC_LOG(LS_INFO) << "outputBufferFrameSize_ is: " << outputBufferFrameSize_
                   << "number of frames in the IO buffer is :" << frames;
  const AURenderCallbackStruct callback = {&render_callback, this};
  OSStatus status = core_audio_api_->UnitSetProperty(
      unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0,
      &callback, sizeof(callback));
  if (status != 0) {
    RTC_LOG(LS_ERROR)
        << "AudioUnitSetProperty, failed to set render callback, err = "
        << status;
  }
  trace_api_call(kCoreAudioStepInit, "initialize_render_audio_unit",
                 "AudioUnitInitialize", true);
  status = core_audio_api_->UnitInitialize(unit_);
  trace_api_call(kCoreAudioStepInit, "initialize_render_audio_unit",
                 "AudioUnitInitialize", false);
  RTC_LOG(LS_INFO) << "AudioUnitInitialize of playout is called: " << status;
  return status == 0;
}

OSStatus AudioRenderAUMac::render_callback(void* client,
                                           AudioUnitRenderActionFlags*,
                                           const AudioTimeStamp*,
                                           UInt32,
                                           UInt32 frames,
                                           AudioBufferList* data) {
  if (client == nullptr)
    return -1;
  return static_cast<AudioRenderAUMac*>(client)->render_data_is_available(
      frames, data);
}

OSStatus AudioRenderAUMac::render_data_is_available(UInt32 frames,
                                                    AudioBufferList* data) {
  const size_t count = static_cast<size_t>(frames) * playChannels_;
  int16_t* destination = nullptr;
  UInt32 channels = 0;
  if (data != nullptr && data->mNumberBuffers > 0) {
    destination = static_cast<int16_t*>(data->mBuffers[0].mData);
    channels = data->mBuffers[0].mNumberChannels;
    // Never write past the buffer Core Audio supplied.
    if (destination == nullptr ||
        data->mBuffers[0].mDataByteSize < count * sizeof(int16_t))
      destination = nullptr;
  }
  if (fine_buffer_ && destination != nullptr && count > 0) {
    fine_buffer_->PullPlayoutSamples(
        destination, count, audio_render_au_mac_internal::kPlayoutDelayMs,
        nullptr);
  }
  if (frames != outputBufferFrameSize_ &&
      renderCallbackCount_ <
          audio_render_au_mac_internal::kSizeChangeLogCallbacks) {
    RTC_LOG(LS_INFO) << "num_frames changed, num_frames is: " << frames
                     << ", mNumberChannels: " << channels;
    outputBufferFrameSize_ = frames;
  }
  if (renderCallbackCount_ == 0) {
    RTC_LOG(LS_INFO) << "render_data_is_available for first time ,num_frames "
                        "is: "
                     << frames << ", mNumberChannels: " << channels;
  }
  ++renderCallbackCount_;
  if (renderCallbackCount_ % audio_render_au_mac_internal::kLogPeriod == 0) {
    RTC_LOG(LS_INFO) << " audio render thread is alive, num_frames: " << frames;
  }
  return 0;
}

OSStatus AudioRenderAUMac::impl_object_listener_proc(
    AudioObjectID object_id,
    UInt32 count,
    const AudioObjectPropertyAddress* addresses,
    void* client) {
  RTC_LOG(LS_INFO) << "AudioRenderAUMac::impl_object_listener_proc()";
  auto* self = static_cast<AudioRenderAUMac*>(client);
  if (self == nullptr || addresses == nullptr)
    return 0;
  for (UInt32 i = 0; i < count; ++i) {
    if (addresses[i].mSelector == kAudioDevicePropertyStreamFormat)
      self->handle_stream_format_change(object_id, addresses[i]);
  }
  return 0;
}

void AudioRenderAUMac::handle_stream_format_change(
    AudioObjectID object_id,
    const AudioObjectPropertyAddress& address) {
  RTC_LOG(LS_INFO) << "Stream format changed";
  if (object_id != outputDeviceID_)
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
  RTC_LOG(LS_INFO) << "stream format changed, deviceId = " << object_id << ", "
                   << audio_render_au_mac_internal::RenderFormatFields(format);
  if (address.mScope != kAudioObjectPropertyScopeOutput)
    return;
  if (static_cast<int32_t>(format.mSampleRate) == playoutSampleRate_.load()) {
    RTC_LOG(LS_INFO) << "renderSampleRate no change, dont restart.";
    return;
  }
  RTC_LOG(LS_INFO) << "playout format changed, playing_ = " << playing_;
  if (!playing_)
    return;
  char rate[64];
  snprintf(rate, sizeof(rate), "%f", format.mSampleRate);
  report_api_event(
      RTC_FROM_HERE, 0, kCoreAudioStepRunning, -23,
      "handle_stream_format_change",
      std::string("new format: mSampleRate = ") + rate +
          ", mChannelsPerFrame  = " + std::to_string(format.mChannelsPerFrame) +
          ", mFormatID  = " + std::to_string(format.mFormatID),
      rtc::TimeMillis() - start_ms);
}

int32_t AudioRenderAUMac::stop(int32_t) {
  RTC_LOG(LS_INFO) << " begin, playIsInitialized_ = " << playIsInitialized_;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!playIsInitialized_) {
    RTC_LOG(LS_INFO) << " end, result = -1. playIsInitialized_ = 0";
    return 0;
  }
  const int64_t start_ms = rtc::TimeMillis();
  report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStopRequested, 0, "stop", "",
                   1);
  RTC_LOG(LS_INFO) << "AudioOutputUnitStop start";
  trace_api_call(kCoreAudioStepStop, "stop", "AudioOutputUnitStop", true);
  OSStatus status = core_audio_api_->OutputUnitStop(unit_);
  trace_api_call(kCoreAudioStepStop, "stop", "AudioOutputUnitStop", false);
  RTC_LOG(LS_INFO) << "AudioOutputUnitStop end, err = " << status;
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                     "stop->AudioOutputUnitStop", "",
                     rtc::TimeMillis() - start_ms);
  } else {
    playing_ = false;
  }
  RTC_LOG(LS_INFO) << "AudioUnitUninitialize start";
  trace_api_call(kCoreAudioStepStop, "stop", "AudioUnitUninitialize", true);
  status = core_audio_api_->UnitUninitialize(unit_);
  trace_api_call(kCoreAudioStepStop, "stop", "AudioUnitUninitialize", false);
  if (status != 0) {
    report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                     "stop->AudioUnitUninitialize", "",
                     rtc::TimeMillis() - start_ms);
  }
  RTC_LOG(LS_INFO) << "AudioUnitUninitialize end, err = " << status;
  RTC_LOG(LS_INFO) << "AudioComponentInstanceDispose start";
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
  RTC_LOG(LS_INFO) << "AudioComponentInstanceDispose  end, err = " << status;
  unit_ = nullptr;
  playIsInitialized_ = false;
  if (listened_device_id_ != kAudioObjectUnknown) {
    status = RemoveStreamFormatListener(listened_device_id_,
                                        kAudioObjectPropertyScopeOutput, this,
                                        &impl_object_listener_proc);
    if (status != 0) {
      report_api_event(RTC_FROM_HERE, status, kCoreAudioStepStop, -10,
                       "stop->UnListenFormatChange",
                       "outputDeviceID_ = " + std::to_string(outputDeviceID_),
                       rtc::TimeMillis() - start_ms);
    }
    listened_device_id_ = kAudioObjectUnknown;
  }
  const int64_t since_mark =
      device_buffer_ != nullptr
          ? rtc::TimeMillis() - device_buffer_->LastPlayoutStartMs()
          : 0;
  report_api_event(
      RTC_FROM_HERE, 0, kCoreAudioStepStop, 0, "stop",
      "renderCallbackCount_ = " + std::to_string(renderCallbackCount_) +
          " time_since_start = " + std::to_string(since_mark) +
          " stream_type = null",
      rtc::TimeMillis() - start_ms);
  RTC_LOG(LS_INFO) << " end, result = 0. renderCallbackCount: "
                   << renderCallbackCount_;
  return 0;
}

bool AudioRenderAUMac::is_started(int32_t) const {
  return playing_;
}

int32_t AudioRenderAUMac::playout_delay(uint16_t* delay_ms) const {
  if (delay_ms != nullptr)
    *delay_ms = audio_render_au_mac_internal::kPlayoutDelayMs;
  return 0;
}

int32_t AudioRenderAUMac::set_value(int32_t key,
                                    const VaeDeviceOptionValue& value) {
  if (key != kDeviceOptionSetSystemDefault || !value.is_text())
    return -1;
  const std::string uid = value.bytes();
  if (uid.empty())
    return -2;
  const AudioDeviceID id = GetAudioDeviceID(uid);
  if (id == kAudioObjectUnknown)
    return -1;
  if (SetDefaultPlayoutDevice(id) != 0) {
    RTC_LOG(LS_ERROR) << "SetDefaultPlayoutDevice failed:" << uid;
    return -1;
  }
  RTC_LOG(LS_INFO) << "SetDefaultPlayoutDevice success:" << uid;
  return 0;
}

void AudioRenderAUMac::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  if (buffer == nullptr)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  device_buffer_ = buffer;
  buffer->SetPlayoutSampleRate(48000);
  buffer->SetPlayoutChannels(1);
}

int32_t AudioRenderAUMac::check_speaker_volume() {
  auto api = std::make_shared<CoreAudioApi>();
  const AudioDeviceID id = outputDeviceID_;
  bool available = false;
  if (AudioMixerManagerMac::SpeakerVolumeIsAvailable(id, &available, api) ==
          0 &&
      available) {
    uint32_t level = 0;
    AudioMixerManagerMac::SpeakerVolume(id, &level, api);
    RTC_LOG(LS_INFO) << ", speaker volume is " << level;
  }
  available = false;
  if (AudioMixerManagerMac::SpeakerMuteIsAvailable(id, &available, api) == 0 &&
      available) {
    bool muted = false;
    AudioMixerManagerMac::SpeakerMute(id, &muted, api);
    RTC_LOG(LS_INFO) << ", speaker muted: " << muted;
  }
  return 0;
}

int32_t AudioRenderAUMac::get_number_devices(AudioObjectPropertyScope scope,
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
      RTC_LOG(LS_WARNING) << "too many playout devices.";
      break;
    }
    ids[count++] = id;
  }
  if (count == 0)
    RTC_LOG(LS_WARNING) << "there are no playout devices.";
  else
    RTC_LOG(LS_INFO) << "there are " << count - 1 << " playout devices.";
  return static_cast<int32_t>(count);
}

int32_t AudioRenderAUMac::get_device_name_id(AudioObjectPropertyScope scope,
                                             uint16_t index,
                                             char* name,
                                             std::string* uid) {
  AudioDeviceID ids[N_DEVICE_CHANNELS];
  const int32_t count = get_number_devices(scope, ids, N_DEVICE_CHANNELS);
  if (count <= 0 || index >= count) {
    RTC_LOG(LS_WARNING) << "There no playout device";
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
