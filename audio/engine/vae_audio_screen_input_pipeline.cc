#include "audio/engine/vae_audio_screen_input_pipeline.h"

#include <stdlib.h>

#include <mutex>
#include <utility>

#include "audio/engine/vae_audio_context.h"
#include "audio/node/nbr_audio_screen_input_node.h"
#include "base/rtc/logging.h"

namespace vexo {

VaeAudioScreenInputPipeline::VaeAudioScreenInputPipeline(
    VaeAudioContext* context,
    MessageDispatch dispatch,
    std::unique_ptr<VexoAudioScreenDevice> platform_device,
    std::unique_ptr<VexoAudioScreenDevice> external_device)
    : VaeAudioPipeline(context, "audio_screen_input_pipeline", 0, 0),
      dispatch_(std::move(dispatch)) {
  devices_[kPlatformDevice] =
      platform_device ? std::move(platform_device)
                      : std::make_unique<VexoAudioScreenDeviceMac>();
  devices_[kExternalDevice] =
      external_device ? std::move(external_device)
                      : std::make_unique<VexoAudioScreenDeviceExternal>();
  for (auto& device : devices_)
    device->SetEventSink(this);
  nbr::NBRAudioScreenInputNodeFactory factory;
  std::unique_ptr<nbr::NBRNode> node = factory.create(nullptr);
  node_ = static_cast<nbr::NBRAudioScreenInputNode*>(node.get());
  node->set_name("screen_audio_input");
  add_child(std::move(node));
}

VaeAudioScreenInputPipeline::~VaeAudioScreenInputPipeline() {
  stop_screen_capture();
  if (node_) {
    node_->set_state(nbr::kNull);
    remove_child(node_);
    node_ = nullptr;
  }
  for (auto& device : devices_) {
    device->SetEventSink(nullptr);
    device.reset();
  }
}

VexoAudioScreenDevice* VaeAudioScreenInputPipeline::device(
    int32_t index) const {
  if (index != kPlatformDevice && index != kExternalDevice)
    return nullptr;
  return devices_[index].get();
}

bool VaeAudioScreenInputPipeline::detect_vsc() const {
  VaeAudioContext* context = audio_context();
  if (context == nullptr)
    return false;
  std::lock_guard<std::mutex> lock(context->settings_mutex);
  return context->audio_output_pipeline_context.screen_audio.detect_vsc;
}

int32_t VaeAudioScreenInputPipeline::set_screen_device_id(const char* id) {
  if (!id)
    return -2;
  if (!devices_[kPlatformDevice]) {
    capture_uid_.clear();
    return -1;
  }
  // The id is a device number; the platform layer names its UID.
  const uint32_t number = static_cast<uint32_t>(strtoul(id, nullptr, 10));
  auto* platform =
      dynamic_cast<VexoAudioScreenDeviceMac*>(devices_[kPlatformDevice].get());
  capture_uid_ = platform ? platform->getAudioDeviceUID(number) : id;
  devices_[kPlatformDevice]->SetDeviceGuid(capture_uid_.c_str());
  return 0;
}

int32_t VaeAudioScreenInputPipeline::start_screen_capture(
    int32_t source_index) {
  if (!node_)
    return -1;
  source_index_ = source_index;
  VexoAudioScreenDevice* screen_device = device(source_index);
  if (!screen_device)
    return -1;
  // The node calls its device from its state changes while holding its own
  // lock, and the device delivers into the node while holding the device's
  // lock. So the node changes state without a device, and the transport is
  // attached here with no node lock held.
  node_->set_screen_device(nullptr);
  node_->set_state(nbr::kReady);
  node_->set_state(nbr::kPlaying);
  node_->set_screen_device(screen_device);
  screen_device->set_audio_transport(node_);
  if (detect_vsc()) {
    const int32_t exist = screen_device->isVSoundCardExist(capture_uid_);
    if (exist != 0) {
      capture_uid_.clear();
      return exist;
    }
    default_play_guid_ = screen_device->getDefaultPlayDeviceGuid();
    screen_device->SetVirtualDeviceAcquired(true);
    screen_device->setSysDefaultSpeaker(capture_uid_);
    RTC_LOG(LS_INFO) << "VaeAudioScreenInputPipeline::start_screen_capture, "
                        "default_play_guid = "
                     << default_play_guid_;
  }
  if (screen_device->StartCapture() != 0)
    return -1;
  if (VaeAudioContext* context = audio_context())
    context->capture_device_state.screen_on_platform_device =
        source_index == kPlatformDevice;
  return 0;
}

int32_t VaeAudioScreenInputPipeline::stop_screen_capture() {
  if (!node_)
    return -1;
  for (auto& device : devices_) {
    if (device)
      device->StopCapture();
  }
  // Detached outside the node's lock (see start_screen_capture).
  for (auto& device : devices_) {
    if (device)
      device->clear_audio_transport();
  }
  node_->set_screen_device(nullptr);
  if (detect_vsc()) {
    if (VexoAudioScreenDevice* current = device(source_index_)) {
      current->SetVirtualDeviceAcquired(false);
      current->setSysDefaultSpeaker(default_play_guid_);
    }
  }
  node_->set_state(nbr::kNull);
  if (VaeAudioContext* context = audio_context())
    context->capture_device_state.screen_on_platform_device = false;
  return 0;
}

int32_t VaeAudioScreenInputPipeline::push_external_screen_buffer(
    VaeAudioBuffer* buffer) {
  if (!node_ || !devices_[kExternalDevice]) {
    RTC_LOG(LS_WARNING) << "screen_input_node or capture device is nullptr!";
    return -1;
  }
  if (!buffer) {
    RTC_LOG(LS_WARNING) << "share audio buffer is nullptr!";
    return -2;
  }
  return devices_[kExternalDevice]->push_external_screen_buffer(buffer);
}

void VaeAudioScreenInputPipeline::restart_screen_capture_device() {
  RTC_LOG(LS_INFO) << "restart_screen_capture_device, is_external_source_: "
                   << source_index_.load();
  if (source_index_ != kPlatformDevice)
    return;
  stop_screen_capture();
  start_screen_capture(kPlatformDevice);
}

void VaeAudioScreenInputPipeline::on_screen_device_message(
    std::unique_ptr<nbr::NBRMessage> message) {
  if (message && dispatch_)
    dispatch_(*message);
}

}  // namespace vexo
