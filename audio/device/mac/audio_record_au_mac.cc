#include "audio/device/mac/audio_record_au_mac.h"

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"

namespace vexo {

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
  return ReportNoPlatformDevice("record set_device");
}

std::string AudioRecordAUMac::current_device_id() const {
  return std::string();
}

int32_t AudioRecordAUMac::check_device(int32_t, const std::string& id) {
  if (id.empty())
    return -2;
  return ReportNoPlatformDevice("record check_device");
}

int32_t AudioRecordAUMac::start(int32_t) {
  return ReportNoPlatformDevice("record start");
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
    return ReportNoPlatformDevice("record set_value 1006");
  }
  return 0;
}

void AudioRecordAUMac::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  if (buffer == nullptr)
    return;
  buffer->SetRecordingSampleRate(48000);
  buffer->SetRecordingChannels(2);
}

}  // namespace vexo
