#include "audio/device/mac/screen_audio_au_mac.h"

#include <string.h>

#include "base/engine/not_available.h"

namespace vexo {
namespace {

constexpr char kScreenAudioComponent[] = "platform screen audio device";

}  // namespace

void VexoAudioScreenDeviceMac::set_audio_transport(
    AudioInputTransport* transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = transport;
}

void VexoAudioScreenDeviceMac::clear_audio_transport() {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = nullptr;
}

int32_t VexoAudioScreenDeviceMac::StartCapture() {
  return NotAvailable<int32_t>(kScreenAudioComponent, "StartCapture");
}

int32_t VexoAudioScreenDeviceMac::StopCapture() {
  return 0;
}

void VexoAudioScreenDeviceMac::SetEventSink(AudioScreenMessageSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

int32_t VexoAudioScreenDeviceMac::SetDeviceGuid(const char* guid) {
  if (guid == nullptr)
    return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  device_guid_ = guid;
  return 0;
}

std::string VexoAudioScreenDeviceMac::device_guid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_guid_;
}

int32_t VexoAudioScreenDeviceMac::isVSoundCardExist(const std::string&) {
  ReportNotAvailable(kScreenAudioComponent, "isVSoundCardExist");
  return -8;
}

void VexoAudioScreenDeviceMac::SetVirtualDeviceAcquired(bool) {
  NotAvailableVoid(kScreenAudioComponent, "SetVirtualDeviceAcquired");
}

void VexoAudioScreenDeviceMac::setSysDefaultSpeaker(const std::string&) {
  NotAvailableVoid(kScreenAudioComponent, "setSysDefaultSpeaker");
}

std::string VexoAudioScreenDeviceMac::getDefaultPlayDeviceGuid() {
  ReportNotAvailable(kScreenAudioComponent, "getDefaultPlayDeviceGuid");
  return std::string();
}

void VexoAudioScreenDeviceMac::on_event(int32_t,
                                        int32_t,
                                        std::unique_ptr<nbr::NBRMessage>&) {}

void VexoAudioScreenDeviceExternal::set_audio_transport(
    AudioInputTransport* transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = transport;
}

void VexoAudioScreenDeviceExternal::clear_audio_transport() {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = nullptr;
}

int32_t VexoAudioScreenDeviceExternal::StartCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  capturing_ = true;
  return 0;
}

int32_t VexoAudioScreenDeviceExternal::StopCapture() {
  std::lock_guard<std::mutex> lock(mutex_);
  capturing_ = false;
  return 0;
}

bool VexoAudioScreenDeviceExternal::IsCapturing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capturing_;
}

void VexoAudioScreenDeviceExternal::SetEventSink(AudioScreenMessageSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

int32_t VexoAudioScreenDeviceExternal::push_external_screen_buffer(
    VaeAudioBuffer* buffer) {
  if (buffer == nullptr || buffer->payload == nullptr)
    return -2;
  const int32_t rate = buffer->format.sample_rate;
  const int32_t channels = buffer->format.channel_num;
  // A rate below 100 Hz or no channels gives no whole 10 ms block.
  if (rate < 100 || channels <= 0)
    return -2;
  const size_t frame_bytes = 2 * static_cast<size_t>(channels);
  if (buffer->length == 0 || buffer->length % frame_bytes != 0)
    return -2;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!capturing_ || transport_ == nullptr)
    return -3;
  const size_t spc = buffer->length / frame_bytes;
  scratch_.resize(spc * static_cast<size_t>(channels));
  memcpy(scratch_.data(), buffer->payload, buffer->length);
  uint32_t level = 0;
  transport_->RecordedDataIsAvailable(
      scratch_.data(), spc, frame_bytes, static_cast<size_t>(channels),
      static_cast<uint32_t>(rate), 0, 0, 0, false, level, false);
  return 0;
}

}  // namespace vexo
