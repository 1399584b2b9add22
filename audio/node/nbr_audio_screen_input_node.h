/*
 * NBRAudioScreenInputNode: the source node of the screen-audio capture
 * pipeline ("audio_screen_input"). It is the audio transport of the current
 * screen-audio device (the virtual-device capture or the application's
 * pushed screen audio): each delivered block becomes a mono or stereo frame
 * at 16, 32 or 48 kHz and is pushed to up to three outputs, the send output
 * (role 0), the input-mix output (role 1) and the pre-reference output
 * (role 2; port parameter key 2007). It applies the screen volume to the
 * input-mix output, reports levels into the engine's context and feeds an
 * optional raw-audio observer. No screen echo canceller is attached in this
 * system, so the far-end reference input answers 1004.
 *
 * Deliveries run on the device's thread under the read side of `rw_lock`,
 * state changes on the engine's worker under its write side.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_SCREEN_INPUT_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_SCREEN_INPUT_NODE_H_

#include <stdint.h>

#include <memory>
#include <shared_mutex>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/mac/screen_audio_au_mac.h"
#include "audio/node/audio_frame_observer.h"
#include "audio/node/nbr_audio_node_context.h"
#include "audio/va_audio_aux_manager.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_level_meter.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

class NBRAudioScreenInputNode : public NBRNode,
                                public vexo::AudioInputTransport {
 public:
  enum : uint32_t { kRoleKey = 2007 };
  enum : int32_t { kSendRole = 0, kInputMixRole = 1, kPreRefRole = 2 };
  static constexpr size_t kCopySamples = 3840;

  explicit NBRAudioScreenInputNode(vexo::VexoAudioScreenDevice* device,
                                   NBRNodeFactory* factory = nullptr);
  ~NBRAudioScreenInputNode() override;

  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t bytes_per_frame,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t total_delay_ms,
                                  int32_t clock_drift,
                                  uint32_t current_mic_level,
                                  bool key_pressed,
                                  uint32_t& new_mic_level,
                                  bool first) override;
  void on_recording_state(bool) override {}

  void set_screen_device(vexo::VexoAudioScreenDevice* device);
  void set_raw_observer(AudioFrameObserver* observer);
  bool is_external_source() const;

  NBROutputPort* send_port() const { return send_port_; }
  NBROutputPort* input_mix_port() const { return input_mix_port_; }
  NBROutputPort* pre_ref_port() const { return pre_ref_port_; }
  int32_t volume_percent() const { return volume_percent_; }

 private:
  void PushFrame(NBROutputPort* port,
                 const std::shared_ptr<NBRAudioFrameMemory>& frame);

  mutable std::shared_mutex rw_lock;
  vexo::VexoAudioScreenDevice* screen_device_;
  NBROutputPort* send_port_ = nullptr;
  NBROutputPort* input_mix_port_ = nullptr;
  NBROutputPort* pre_ref_port_ = nullptr;
  MultiChannelResampler resampler_;
  std::shared_ptr<NBRAudioFrameMemory> screen_input_frame_;
  std::shared_ptr<NBRAudioFrameMemory> screen_send_frame_;
  std::unique_ptr<AudioLevelMeter> level_meter;
  int32_t volume_percent_ = 100;
  std::unique_ptr<NBRAudioVolumeController> volume_controller;
  AudioFrameObserver* raw_observer = nullptr;
};

// The factory registered under "audio_screen_input"; its argument is the
// screen device (a vexo::VexoAudioScreenDevice*, may be null).
class NBRAudioScreenInputNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_screen_input";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_SCREEN_INPUT_NODE_H_
