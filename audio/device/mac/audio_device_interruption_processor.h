/*
 * Decides what happens when a capture or render device stops delivering
 * callbacks. One per device manager, embedded in it and driven only by it.
 * A no-callback report (from the runtime statistics through the manager)
 * sends a time-out report to the host and, while restarts are allowed,
 * posts a restart of that device to the device thread; when they are used
 * up it gives up with event 1007 (record) or 1008 (playout). A property
 * change can ask for a restart decision 600 ms later.
 *
 * No locks: every flag is atomic; the host's state is read only through
 * fresh snapshots.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_INTERRUPTION_PROCESSOR_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_INTERRUPTION_PROCESSOR_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <unordered_map>

#include "audio/device/vae_device_option_value.h"

namespace rtc {
class Thread;
}

namespace vexo {

class AudioDeviceEventObserver;

class AudioDeviceInterruptionProcessor {
 public:
  // Restart task ids of the host.
  static constexpr int32_t kAudioRecordDeviceRestartTask = 2;
  static constexpr int32_t kAudioPlayoutDeviceRestartTask = 3;
  static constexpr int32_t kAudioReceivedRestartTask = 4;
  static constexpr int32_t kVexoAudioEventRecordingStreamError = 1104;
  static constexpr int32_t kVexoAudioEventPlayoutStreamError = 1204;
  static constexpr int64_t kPropertyChangeDelayMs = 600;

  AudioDeviceInterruptionProcessor() = default;
  virtual ~AudioDeviceInterruptionProcessor();
  AudioDeviceInterruptionProcessor(const AudioDeviceInterruptionProcessor&) =
      delete;
  AudioDeviceInterruptionProcessor& operator=(
      const AudioDeviceInterruptionProcessor&) = delete;

  // `host` (not owned) receives reports and restarts; `device_thread` is
  // kept weakly: a thread that is gone gets no posts.
  void set_host(AudioDeviceEventObserver* host,
                const std::shared_ptr<rtc::Thread>& device_thread);
  void clear_host();

  void set_record_restart_pending(bool pending);
  void set_playout_restart_pending(bool pending);
  bool record_restart_pending() const { return record_restart_pending_; }
  bool playout_restart_pending() const { return playout_restart_pending_; }
  void set_pass_restart_processing(bool pass);
  // True when the options hold key 1000 with a true boolean, or when
  // restart processing is passed.
  bool should_pass_restart_processing(
      const std::unordered_map<int32_t, VaeDeviceOptionValue>& options) const;
  // Device type 0 playout, 1 record; others change nothing.
  void set_restarting(int32_t device_type, bool restarting);
  bool restarting(int32_t device_type) const;

  // A no-callback report: `restart_allowed` false when the restarts are used
  // up.
  void on_recording_runtime_no_callback(bool restart_allowed,
                                        int64_t elapsed_ms);
  void on_playout_runtime_no_callback(bool restart_allowed, int64_t elapsed_ms);

  // Decides 600 ms from now, from the host's state then, whether to restart
  // the devices the task id names (2 record, 3 playout, 4 both).
  virtual void restart_device_on_property_change_of_processor(
      int32_t restart_task_id);

 private:
  void HandleNoCallback(bool record, bool restart_allowed, int64_t elapsed_ms);
  void RunRestartTask(bool record);
  void RunPropertyChangeTask(int32_t restart_task_id);

  std::atomic<AudioDeviceEventObserver*> host_{nullptr};
  std::weak_ptr<rtc::Thread> device_thread_;
  std::atomic<bool> record_restart_pending_{false};
  std::atomic<bool> playout_restart_pending_{false};
  std::atomic<bool> pass_restart_processing_{false};
  std::atomic<bool> record_restarting_{false};
  std::atomic<bool> playout_restarting_{false};
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_INTERRUPTION_PROCESSOR_H_
