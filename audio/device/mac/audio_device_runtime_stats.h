/*
 * Sits between the device buffer and the engine's capture sink and playout
 * source, passing every block through unchanged. On the way it counts the
 * bytes of each direction and the peak level of the capture; two one-second
 * timers ("cap_timer", "ply_timer") run while a direction is started and
 * report to the observer when it delivered no data (1104 / 1204, code -100,
 * after 3, 5, 10 and then 5 seconds) or when the capture stayed silent (1105,
 * code -10, after 5, 10 and 15 seconds).
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_RUNTIME_STATS_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_RUNTIME_STATS_H_

#include <stdint.h>

#include <mutex>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/message_queue.h"

namespace vexo {

class AudioDeviceEventObserver;

// A one-second tick on the message queue of the thread that starts it. The
// schedule keeps a fixed grid on the monotonic clock: a late tick does not
// move the following ones, and after a stall the next one comes at once.
class AudioDeviceTimer : public rtc::MessageHandler {
 public:
  using Callback = void (*)(void* context);
  AudioDeviceTimer(Callback callback, void* context, const char* name);
  ~AudioDeviceTimer() override;

  // Ticks once at once (synchronously), then once a second.
  void start_timer();
  // Removes the queued ticks from the calling thread's queue.
  void stop_timer();
  void OnMessage(rtc::Message* message) override;

  uint64_t tick_count() const { return tick_count_; }

 private:
  const Callback callback_;
  void* const context_;
  const char* const name_;
  int64_t next_due_ms_ = 0;
  uint64_t tick_count_ = 0;
};

// Counters of one direction.
struct DeviceStatsBlock {
  std::recursive_mutex lock;
  bool started = false;
  bool is_capture = false;
  int64_t total_bytes = 0;
  int64_t no_data_restart_count = 0;
  int64_t no_data_count = 0;
  bool no_data_notify_flag = true;
  double max_audio_level = 0;
  int64_t silence_notify_count = 0;
  int64_t silence_count = 0;
};

class AudioDeviceRuntimeStats : public AudioInputTransport,
                                public AudioOutputTransport {
 public:
  // Event codes and values of the reports.
  static constexpr int32_t kVexoAudioEventRecordingStreamError = 1104;
  static constexpr int32_t kVexoAudioEventPlayoutStreamError = 1204;
  static constexpr int32_t kCaptureSilenceEvent = 1105;
  static constexpr int32_t kNoDataCode = -100;
  static constexpr int32_t kSilenceCode = -10;

  explicit AudioDeviceRuntimeStats(AudioDeviceEventObserver* owner);
  ~AudioDeviceRuntimeStats() override;

  void attach_audio_input(AudioInputTransport* sink);
  void dettach_audio_input();
  void attach_audio_output(AudioOutputTransport* source);
  void dettach_audio_output();
  // Re-arms the checks of a direction (0 playout, 1 recording) and resets
  // their escalation.
  void reset_check_points(int32_t direction);

  // The faces the device buffer uses as its sink and source.
  AudioInputTransport* input_face() { return this; }
  AudioOutputTransport* output_face() { return this; }

  // AudioInputTransport: counts and measures, then forwards.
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
  // Starts or stops the capture checks, then forwards.
  void on_recording_state(bool started) override;
  // AudioOutputTransport: counts, then forwards.
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t bytes_per_frame,
                          size_t channels,
                          uint32_t sample_rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t* elapsed_time_ms,
                          int64_t* ntp_time_ms,
                          bool first) override;
  // Starts or stops the playout checks, then forwards.
  void on_playout_state(bool started) override;

  void UpdateAudioRecordStatus(bool start);
  void UpdateAudioPlaybackStatus(bool start);

  // One tick's checks of a direction.
  void on_no_data_device_stats(DeviceStatsBlock& block);
  void on_silence_device_stats(DeviceStatsBlock& block);

  AudioDeviceTimer& cap_timer() { return cap_timer_; }
  AudioDeviceTimer& ply_timer() { return ply_timer_; }

 private:
  static void OnCaptureTick(void* context);
  static void OnPlayoutTick(void* context);
  void UpdateStatus(DeviceStatsBlock& block,
                    AudioDeviceTimer& timer,
                    bool start);
  static void Rearm(DeviceStatsBlock& block);

  AudioDeviceEventObserver* const owner_;
  AudioDeviceTimer cap_timer_;
  AudioDeviceTimer ply_timer_;
  const int32_t silence_level_ = 1;
  const int32_t fallback_no_data_threshold_ = 5;
  const std::vector<int32_t> no_data_thresholds_ = {3, 5, 10};
  const std::vector<int32_t> silence_thresholds_ = {5, 10, 15};
  DeviceStatsBlock capture_block_;
  DeviceStatsBlock playout_block_;
  std::mutex input_lock_;
  AudioInputTransport* sink_ = nullptr;
  std::mutex output_lock_;
  AudioOutputTransport* source_ = nullptr;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_RUNTIME_STATS_H_
