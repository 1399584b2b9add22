#include "audio/device/mac/audio_render_au_mac.h"

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"

namespace vexo {

AudioRenderAUMac::AudioRenderAUMac(
    AudioDeviceParameters* config,
    AudioDeviceEventObserver* owner,
    std::shared_ptr<CoreAudioPropertyAccessor> accessor)
    : AudioRenderGeneric(config, owner),
      accessor_(std::move(accessor)),
      core_audio_api_(std::make_shared<CoreAudioApi>()),
      reporter_(false, owner) {}

void AudioRenderAUMac::report_api_event(const rtc::Location& location,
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

void AudioRenderAUMac::trace_api_call(int32_t step,
                                      const char* method,
                                      const char* system_api,
                                      bool before) {
  reporter_.trace_api_call(step, method, system_api, before, device_name_);
}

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
  return ReportNoPlatformDevice("render set_device");
}

std::string AudioRenderAUMac::current_device_id() const {
  return std::string();
}

int32_t AudioRenderAUMac::check_device(int32_t, const std::string& id) {
  if (id.empty())
    return -2;
  return ReportNoPlatformDevice("render check_device");
}

int32_t AudioRenderAUMac::start(int32_t) {
  return ReportNoPlatformDevice("render start");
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
    return ReportNoPlatformDevice("render set_value 1006");
  }
  return 0;
}

void AudioRenderAUMac::attach_audio_buffer(AudioDeviceBuffer* buffer) {
  if (buffer == nullptr)
    return;
  buffer->SetPlayoutSampleRate(48000);
  buffer->SetPlayoutChannels(1);
}

}  // namespace vexo
