/*
 * The screen-audio input pipeline, "audio_screen_input_pipeline": two
 * capture devices, index 0 the platform screen-audio device (the virtual
 * loopback device) and index 1 the external device that takes screen audio
 * the application pushes, and the screen input node that reads the device
 * currently selected. Screen capture starts and stops here; the devices'
 * reports reach the pipeline's message manager.
 *
 * Threads: the engine's worker thread builds the pipeline and starts, stops
 * and restarts capture; the application's audio thread pushes external
 * buffers (the external device locks for itself); the devices report on
 * their own threads.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_SCREEN_INPUT_PIPELINE_H_
#define AUDIO_ENGINE_VAE_AUDIO_SCREEN_INPUT_PIPELINE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "audio/device/mac/screen_audio_au_mac.h"
#include "audio/engine/vae_pipeline_manager.h"

namespace nbr {
class NBRAudioScreenInputNode;
}

namespace vexo {

class VaeAudioScreenInputPipeline : public VaeAudioPipeline,
                                    public AudioScreenMessageSink {
 public:
  // Takes a device report; 0 when a subscriber received it.
  using MessageDispatch = std::function<int32_t(const nbr::NBRMessage&)>;

  static constexpr int32_t kPlatformDevice = 0;
  static constexpr int32_t kExternalDevice = 1;
  static constexpr const char* kDefaultCaptureUid = "SorlinAudioDevice_UID";

  // Null devices are made here (the platform and the external one).
  VaeAudioScreenInputPipeline(
      VaeAudioContext* context,
      MessageDispatch dispatch,
      std::unique_ptr<VexoAudioScreenDevice> platform_device = nullptr,
      std::unique_ptr<VexoAudioScreenDevice> external_device = nullptr);
  ~VaeAudioScreenInputPipeline() override;

  // -2 for no id; 0 when the platform device took the UID of device number
  // `id`; -1 (and an empty capture UID) without a platform device.
  int32_t set_screen_device_id(const char* id);
  // 0 once capture runs on the device of `source_index`; -1 without the
  // node or the device or when the device does not start; the device's own
  // code when the virtual sound card check fails.
  int32_t start_screen_capture(int32_t source_index);
  // Stops both devices and the node; -1 without the node.
  int32_t stop_screen_capture();
  // The external device's push result; -1 without the node or the external
  // device, -2 for no buffer.
  int32_t push_external_screen_buffer(VaeAudioBuffer* buffer);
  // Restarts capture on the platform device (nothing for the external one).
  void restart_screen_capture_device();

  // AudioScreenMessageSink: a device report to the message manager.
  void on_screen_device_message(
      std::unique_ptr<nbr::NBRMessage> message) override;

  int32_t source_index() const { return source_index_.load(); }
  const std::string& capture_device_uid() const { return capture_uid_; }
  const std::string& default_play_guid() const { return default_play_guid_; }
  nbr::NBRAudioScreenInputNode* screen_input_node() const { return node_; }
  VexoAudioScreenDevice* device(int32_t index) const;

 private:
  bool detect_vsc() const;

  MessageDispatch dispatch_;
  std::unique_ptr<VexoAudioScreenDevice> devices_[2];
  std::atomic<int32_t> source_index_{0};
  nbr::NBRAudioScreenInputNode* node_ = nullptr;
  std::string default_play_guid_;
  std::string capture_uid_ = kDefaultCaptureUid;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_SCREEN_INPUT_PIPELINE_H_
