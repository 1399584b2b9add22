#include "audio/device/mac/audio_record_au_mac.h"

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"

namespace vexo {

AudioRecordAUMac::AudioRecordAUMac(
    AudioDeviceParameters* config,
    AudioDeviceEventObserver* owner,
    std::shared_ptr<CoreAudioPropertyAccessor> accessor)
    : AudioRecordGeneric(config, owner),
      accessor_(std::move(accessor)),
      core_audio_api_(std::make_shared<CoreAudioApi>()),
      reporter_(true, owner) {}

void AudioRecordAUMac::report_api_event(const rtc::Location& location,
                                        int32_t status,
                                        int32_t step,
                                        int32_t result,
                                        const std::string& api_name,
                                        const std::string& detail,
                                        int64_t elapsed_ms) {
  reporter_.report_api_event(location, status, step, result, api_name, detail,
                             elapsed_ms, std::to_string(device_id_),
                             device_name_);
}

void AudioRecordAUMac::trace_api_call(int32_t step,
                                      const char* method,
                                      const char* system_api,
                                      bool before) {
  reporter_.trace_api_call(step, method, system_api, before, device_name_);
}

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
