#include "audio/device/mac/audio_device_interruption_processor.h"

#include <string>

#include "audio/device/audio_device_event_observer.h"
#include "base/rtc/logging.h"

namespace vexo {

void AudioDeviceInterruptionProcessor::bind(
    AudioDeviceEventObserver* host,
    std::weak_ptr<rtc::Thread> device_thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = host;
  device_thread_ = std::move(device_thread);
}

void AudioDeviceInterruptionProcessor::detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = nullptr;
}

void AudioDeviceInterruptionProcessor::set_host(
    AudioDeviceEventObserver* host) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = host;
}

void AudioDeviceInterruptionProcessor::clear_host() {
  detach();
}

void AudioDeviceInterruptionProcessor::set_record_no_callback_mark(bool mark) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_mark_ = mark;
  if (!mark)
    record_retries_ = 0;
}

void AudioDeviceInterruptionProcessor::set_playout_no_callback_mark(bool mark) {
  std::lock_guard<std::mutex> lock(mutex_);
  playout_mark_ = mark;
  if (!mark)
    playout_retries_ = 0;
}

void AudioDeviceInterruptionProcessor::set_pass_restart_processing(bool pass) {
  std::lock_guard<std::mutex> lock(mutex_);
  pass_restart_processing_ = pass;
}

bool AudioDeviceInterruptionProcessor::should_pass_restart_processing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pass_restart_processing_;
}

void AudioDeviceInterruptionProcessor::set_restarting(int32_t device_type,
                                                      bool restarting) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (device_type == kDeviceTypePlayout)
    playout_restarting_ = restarting;
  else if (device_type == kDeviceTypeRecord)
    record_restarting_ = restarting;
}

bool AudioDeviceInterruptionProcessor::restarting(int32_t device_type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (device_type == kDeviceTypePlayout)
    return playout_restarting_;
  if (device_type == kDeviceTypeRecord)
    return record_restarting_;
  return false;
}

void AudioDeviceInterruptionProcessor::set_record_restart_pending(
    bool pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_restart_pending_ = pending;
}

bool AudioDeviceInterruptionProcessor::suppress_event(
    const AudioDeviceParameters* config,
    int32_t) const {
  if (should_pass_restart_processing())
    return true;
  if (config == nullptr)
    return false;
  auto it = config->device_options.find(kDeviceOptionSuppressRecordingCheck);
  if (it == config->device_options.end())
    return false;
  return (it->second.as_int32() & 0xff) != 0;
}

void AudioDeviceInterruptionProcessor::on_recording_runtime_no_callback(
    bool,
    int64_t elapsed_ms) {
  HandleNoCallback(true, elapsed_ms);
}

void AudioDeviceInterruptionProcessor::on_playout_runtime_no_callback(
    bool,
    int64_t elapsed_ms) {
  HandleNoCallback(false, elapsed_ms);
}

void AudioDeviceInterruptionProcessor::HandleNoCallback(bool record,
                                                        int64_t elapsed_ms) {
  AudioDeviceEventObserver* host = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (host_ == nullptr || pass_restart_processing_)
      return;
    int32_t& retries = record ? record_retries_ : playout_retries_;
    (record ? record_mark_ : playout_mark_) = true;
    if (retries >= kMaxRuntimeRestarts) {
      RTC_LOG(LS_WARNING)
          << (record ? "It hasn't get system callback after retried 3 time."
                     : "It hasn't get system callback after retried 3 "
                       "times.");
      return;
    }
    ++retries;
    host = host_;
  }
  VexoAudioDeviceStateSnapshot snapshot;
  host->get_device_state_snapshot(&snapshot);
  VexoAudioDeviceEventInfo info;
  info.device_type = record ? kDeviceTypeRecord : kDeviceTypePlayout;
  info.device_stage = kDeviceStageRestart;
  info.verbose = "It doesn't get callback from system for " +
                 std::to_string(elapsed_ms) + "ms, restart it.";
  info.device_id =
      record ? snapshot.capture_device_id : snapshot.render_device_id;
  info.device_name =
      record ? snapshot.capture_device_name : snapshot.render_device_name;
  info.media_mode = snapshot.media_mode;
  host->broadcast_event_info(info);
  host->_restart_current_device(record ? 1104 : 1204, record, !record);
}

}  // namespace vexo
