/*
 * Sits between the device buffer and the engine's capture sink and playout
 * source. This form passes every block through unchanged; its no-data and
 * silence checks are not kept yet.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_RUNTIME_STATS_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_RUNTIME_STATS_H_

#include <mutex>

#include "audio/device/audio_device_buffer.h"

namespace vexo {

class AudioDeviceEventObserver;

class AudioDeviceRuntimeStats : public AudioInputTransport,
                                public AudioOutputTransport {
 public:
  explicit AudioDeviceRuntimeStats(AudioDeviceEventObserver* owner);

  void attach_audio_input(AudioInputTransport* sink);
  void dettach_audio_input();
  void attach_audio_output(AudioOutputTransport* source);
  void dettach_audio_output();
  // Restarts the checks of a direction (0 playout, 1 recording).
  void reset_check_points(int32_t direction);

  // The faces the device buffer uses as its sink and source.
  AudioInputTransport* input_face() { return this; }
  AudioOutputTransport* output_face() { return this; }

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
  void on_recording_state(bool started) override;
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t bytes_per_frame,
                          size_t channels,
                          uint32_t sample_rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t* elapsed_time_ms,
                          int64_t* ntp_time_ms,
                          bool first) override;
  void on_playout_state(bool started) override;

 private:
  AudioDeviceEventObserver* const owner_;
  std::mutex lock_;
  AudioInputTransport* sink_ = nullptr;
  AudioOutputTransport* source_ = nullptr;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_RUNTIME_STATS_H_
