#include "audio/device/mac/audio_device_au_mac.h"

#include "audio/device/audio_device_buffer.h"
#include "base/engine/not_available.h"
#include "base/rtc/logging.h"

namespace vexo {
namespace {

constexpr char kAuMacComponent[] = "platform audio device";

int32_t NoPlatformDevice(const char* operation) {
  ReportNotAvailable(kAuMacComponent, operation);
  return kNoPlatformDevice;
}

}  // namespace

bool CoreAudioPropertyAccessor::has_property(uint32_t, uint32_t) const {
  return NotAvailable<bool>(kAuMacComponent, "has_property");
}

AudioRecordAUMac::AudioRecordAUMac(
    AudioDeviceParameters* config,
    AudioDeviceEventObserver* owner,
    std::shared_ptr<CoreAudioPropertyAccessor> accessor)
    : AudioRecordGeneric(config, owner), accessor_(std::move(accessor)) {}

int32_t AudioRecordAUMac::active_audio_layer(int32_t* layer) const {
  if (layer != nullptr)
    *layer = kMacAudioUnitAudio;
  return 0;
}

int32_t AudioRecordAUMac::set_device(int32_t, const std::string& guid) {
  if (guid.empty()) {
    RTC_LOG(LS_ERROR) << "set record device guid is NULL";
    return -1;
  }
  return NoPlatformDevice("record set_device");
}

std::string AudioRecordAUMac::current_device_id() const {
  return std::string();
}

int32_t AudioRecordAUMac::check_device(int32_t, const std::string& id) {
  if (id.empty())
    return -2;
  return NoPlatformDevice("record check_device");
}

int32_t AudioRecordAUMac::start(int32_t) {
  return NoPlatformDevice("record start");
}

int32_t AudioRecordAUMac::stop(int32_t) {
  return 0;
}

bool AudioRecordAUMac::is_started(int32_t) const {
  return false;
}

int32_t AudioRecordAUMac::set_value(int32_t key,
                                    const VaeDeviceOptionValue& value) {
  if (key == kDeviceOptionSetSystemDefault && value.is_text()) {
    RTC_LOG(LS_WARNING) << "SetDefaultRecordDevice failed:" << value.bytes();
    return NoPlatformDevice("record set_value 1006");
  }
  return 0;
}

void AudioRecordAUMac::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  if (buffer == nullptr)
    return;
  buffer->SetRecordingSampleRate(48000);
  buffer->SetRecordingChannels(2);
}

AudioRenderAUMac::AudioRenderAUMac(
    AudioDeviceParameters* config,
    AudioDeviceEventObserver* owner,
    std::shared_ptr<CoreAudioPropertyAccessor> accessor)
    : AudioRenderGeneric(config, owner), accessor_(std::move(accessor)) {}

int32_t AudioRenderAUMac::active_audio_layer(int32_t* layer) const {
  if (layer != nullptr)
    *layer = kMacAudioUnitAudio;
  return 0;
}

int32_t AudioRenderAUMac::set_device(int32_t, const std::string& guid) {
  if (guid.empty()) {
    RTC_LOG(LS_ERROR) << "set playout device guid is NULL";
    return -1;
  }
  return NoPlatformDevice("render set_device");
}

std::string AudioRenderAUMac::current_device_id() const {
  return std::string();
}

int32_t AudioRenderAUMac::check_device(int32_t, const std::string& id) {
  if (id.empty())
    return -2;
  return NoPlatformDevice("render check_device");
}

int32_t AudioRenderAUMac::start(int32_t) {
  return NoPlatformDevice("render start");
}

int32_t AudioRenderAUMac::stop(int32_t) {
  return 0;
}

bool AudioRenderAUMac::is_started(int32_t) const {
  return false;
}

int32_t AudioRenderAUMac::playout_delay(uint16_t* delay_ms) const {
  if (delay_ms != nullptr)
    *delay_ms = 30;
  return 0;
}

int32_t AudioRenderAUMac::set_value(int32_t key,
                                    const VaeDeviceOptionValue& value) {
  if (key == kDeviceOptionSetSystemDefault && value.is_text()) {
    RTC_LOG(LS_WARNING) << "SetDefaultPlayoutDevice failed:" << value.bytes();
    return NoPlatformDevice("render set_value 1006");
  }
  return 0;
}

void AudioRenderAUMac::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  if (buffer == nullptr)
    return;
  buffer->SetPlayoutSampleRate(48000);
  buffer->SetPlayoutChannels(1);
}

int32_t AudioDeviceEnumeratorMac::init(AudioDeviceEventObserver*) {
  return 0;
}

int32_t AudioDeviceEnumeratorMac::get_device_count(int32_t direction) const {
  if (direction != 0 && direction != 1)
    return -2;
  return 0;
}

int32_t AudioDeviceEnumeratorMac::get_device_by_index(int32_t direction,
                                                      int32_t,
                                                      std::string*,
                                                      std::string*) const {
  if (direction != 0 && direction != 1)
    return -2;
  return NoPlatformDevice("get_device_by_index");
}

int32_t AudioDeviceEnumeratorMac::get_device_info(int32_t direction,
                                                  const std::string&,
                                                  VexoAudioDeviceInfo*) const {
  if (direction != 0 && direction != 1)
    return -2;
  return NoPlatformDevice("get_device_info");
}

int32_t AudioDeviceEnumeratorMac::get_device_by_option(int32_t direction,
                                                       int32_t option,
                                                       std::string*,
                                                       std::string*) const {
  if ((direction != 0 && direction != 1) || (option != 0 && option != 1))
    return -2;
  return NoPlatformDevice("get_device_by_option");
}

int32_t AudioDeviceEnumeratorMac::update_current_device_info(
    int32_t,
    const std::string&) {
  return NoPlatformDevice("update_current_device_info");
}

int32_t AudioDeviceEnumeratorMac::update_info_for_system_event(
    int32_t,
    int32_t,
    const std::string&) {
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::init(AudioDeviceEventObserver*) {
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::terminate() {
  return 0;
}

int32_t AudioDeviceVolumeControllerMac::set_volume(const std::string&,
                                                   int32_t,
                                                   uint32_t) {
  return NoPlatformDevice("set_volume");
}

int32_t AudioDeviceVolumeControllerMac::get_volume(const std::string&,
                                                   int32_t,
                                                   uint32_t*) {
  return NoPlatformDevice("get_volume");
}

int32_t AudioDeviceVolumeControllerMac::set_mute(const std::string&,
                                                 int32_t,
                                                 bool) {
  return NoPlatformDevice("set_mute");
}

int32_t AudioDeviceVolumeControllerMac::get_mute(const std::string&,
                                                 int32_t,
                                                 bool*) {
  return NoPlatformDevice("get_mute");
}

int32_t AudioDeviceVolumeControllerMac::volume_is_available(const std::string&,
                                                            int32_t,
                                                            bool* available) {
  if (available != nullptr)
    *available = false;
  return NoPlatformDevice("volume_is_available");
}

int32_t AudioDeviceVolumeControllerMac::mute_is_available(const std::string&,
                                                          int32_t,
                                                          bool* available) {
  if (available != nullptr)
    *available = false;
  return NoPlatformDevice("mute_is_available");
}

void AudioDeviceVolumeControllerMac::update_info_for_system_event(
    int32_t,
    int32_t,
    const std::string&) {}

std::string GetAudioDeviceUID(uint32_t device_id) {
  ReportNotAvailable(kAuMacComponent, "GetAudioDeviceUID");
  RTC_LOG(LS_WARNING) << " AudioObjectGetPropertyData fail, status : "
                      << kNoPlatformDevice << ", deivceId = " << device_id;
  return std::string();
}

std::string GetAudioDeviceName(const std::string& uid) {
  ReportNotAvailable(kAuMacComponent, "GetAudioDeviceName");
  RTC_LOG(LS_WARNING) << " GetAudioDeviceName failed, uid = " << uid;
  return std::string();
}

}  // namespace vexo
