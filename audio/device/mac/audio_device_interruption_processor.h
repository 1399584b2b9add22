/*
 * Decides device restarts after system interruptions and lost callbacks.
 * One per device manager, embedded in it. This form keeps the flags the
 * manager sets and handles lost runtime callbacks: it reports a restart
 * record to the host and asks it to restart the direction, giving up after
 * three tries until the mark is cleared by a device switch.
 */
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_INTERRUPTION_PROCESSOR_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_INTERRUPTION_PROCESSOR_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "audio/device/audio_device_parameters.h"

namespace rtc {
class Thread;
}

namespace vexo {

class AudioDeviceEventObserver;

class AudioDeviceInterruptionProcessor {
 public:
  static constexpr int32_t kMaxRuntimeRestarts = 3;

  void bind(AudioDeviceEventObserver* host,
            std::weak_ptr<rtc::Thread> device_thread);
  void detach();
  void set_host(AudioDeviceEventObserver* host);
  void clear_host();

  void set_record_no_callback_mark(bool mark);
  void set_playout_no_callback_mark(bool mark);
  void set_pass_restart_processing(bool pass);
  bool should_pass_restart_processing() const;
  // Device type 0 playout, 1 record; others are ignored.
  void set_restarting(int32_t device_type, bool restarting);
  bool restarting(int32_t device_type) const;
  void set_record_restart_pending(bool pending);

  // True when the stored device option 1000 is non-zero, or restart
  // processing is passed.
  bool suppress_event(const AudioDeviceParameters* config, int32_t value) const;

  void on_recording_runtime_no_callback(bool flag, int64_t elapsed_ms);
  void on_playout_runtime_no_callback(bool flag, int64_t elapsed_ms);

 private:
  void HandleNoCallback(bool record, int64_t elapsed_ms);

  mutable std::mutex mutex_;
  AudioDeviceEventObserver* host_ = nullptr;
  std::weak_ptr<rtc::Thread> device_thread_;
  bool pass_restart_processing_ = false;
  bool record_restarting_ = false;
  bool playout_restarting_ = false;
  bool record_restart_pending_ = false;
  bool record_mark_ = false;
  bool playout_mark_ = false;
  int32_t record_retries_ = 0;
  int32_t playout_retries_ = 0;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_INTERRUPTION_PROCESSOR_H_
