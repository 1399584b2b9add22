/*
 * The interface through which the device module, the device event proxy and
 * the interruption processor report device events to the device manager,
 * and the manager's state snapshot that the interruption processor reads.
 */
#ifndef AUDIO_DEVICE_AUDIO_DEVICE_EVENT_OBSERVER_H_
#define AUDIO_DEVICE_AUDIO_DEVICE_EVENT_OBSERVER_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/device/vexo_audio_device_info.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

struct VexoAudioDeviceStateSnapshot {
  bool both_external = false;
  bool can_playout_restart = false;
  bool can_record_restart = false;
  bool record_need_started = false;
  bool playout_need_started = false;
  bool has_real_device = false;
  bool device_thread_active = false;
  bool playout_running = false;
  bool recording_running = false;
  std::string capture_device_id;
  std::string capture_device_name;
  std::string capture_device_vid;
  std::string capture_device_pid;
  std::string render_device_id;
  std::string render_device_name;
  std::string render_device_vid;
  std::string render_device_pid;
  std::string reserved;  // left untouched by the snapshot
  std::string media_mode;
  std::string scenario;
  std::string capture_session_id;
};

class AudioDeviceEventObserver {
 public:
  virtual ~AudioDeviceEventObserver() = default;

  // `message` is owned; the observer may take it over. Whatever is still
  // owned after the call is freed by the caller.
  virtual void on_event(int32_t event_key,
                        int32_t value,
                        std::unique_ptr<nbr::NBRMessage>& message) = 0;
  virtual void stop_current_devices(bool stop_record, bool stop_playout) {
    (void)stop_record;
    (void)stop_playout;
  }
  virtual void _restart_current_device(int32_t reason,
                                       bool restart_record,
                                       bool restart_playout) {
    (void)reason;
    (void)restart_record;
    (void)restart_playout;
  }
  virtual void broadcast_event_info(const VexoAudioDeviceEventInfo& info) {
    (void)info;
  }
  virtual void on_report_event(int32_t key,
                               int32_t value,
                               const std::string& text) {
    (void)key;
    (void)value;
    (void)text;
  }
  virtual void get_device_state_snapshot(
      VexoAudioDeviceStateSnapshot* snapshot) {
    (void)snapshot;
  }
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_AUDIO_DEVICE_EVENT_OBSERVER_H_
