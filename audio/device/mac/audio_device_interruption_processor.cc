#include "audio/device/mac/audio_device_interruption_processor.h"

#include <string>
#include <utility>

#include "audio/device/audio_device_event_observer.h"
#include "audio/device/audio_device_parameters.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

namespace interruption_processor_internal {

constexpr char kFile[] = "audio_device_interruption_processor.cc";
constexpr int32_t kReportMessageType = 2106;
constexpr int32_t kOptionPassRestart = 1000;
constexpr int32_t kStageRestart = 24;
constexpr int32_t kStageGiveUp = 100;

// The time-out report of a no-callback decision.
std::unique_ptr<nbr::NBRMessage> TimeoutReport(bool record,
                                               int32_t stage,
                                               const std::string& text,
                                               int64_t elapsed_ms) {
  auto message = std::make_unique<nbr::NBRMessage>(kReportMessageType);
  auto& f = message->fields();
  f.set(2013, nbr::NbrMessageValue::FromInt32(record ? 1 : 0));
  f.set_text(2100, std::string());
  f.set(2101, nbr::NbrMessageValue::FromInt32(0));
  f.set(2102, nbr::NbrMessageValue::FromInt32(stage));
  f.set_text(2105, text);
  f.set(2107, nbr::NbrMessageValue::FromInt64(elapsed_ms));
  return message;
}

}  // namespace interruption_processor_internal

#define IP_LOG(sev, method)                                           \
  RTC_LOG(sev) << "[this: " << static_cast<const void*>(this) << "] " \
               << "AudioDeviceInterruptionProcessor." << method << ", "

AudioDeviceInterruptionProcessor::~AudioDeviceInterruptionProcessor() = default;

void AudioDeviceInterruptionProcessor::set_host(
    AudioDeviceEventObserver* host,
    const std::shared_ptr<rtc::Thread>& device_thread) {
  device_thread_ = device_thread;
  host_ = host;
}

void AudioDeviceInterruptionProcessor::clear_host() {
  host_ = nullptr;
}

void AudioDeviceInterruptionProcessor::set_record_restart_pending(
    bool pending) {
  record_restart_pending_ = pending;
}

void AudioDeviceInterruptionProcessor::set_playout_restart_pending(
    bool pending) {
  playout_restart_pending_ = pending;
}

void AudioDeviceInterruptionProcessor::set_pass_restart_processing(bool pass) {
  pass_restart_processing_ = pass;
}

bool AudioDeviceInterruptionProcessor::should_pass_restart_processing(
    const std::unordered_map<int32_t, VaeDeviceOptionValue>& options) const {
  auto it = options.find(interruption_processor_internal::kOptionPassRestart);
  if (it != options.end() && it->second.is_bool() && it->second.as_bool())
    return true;
  return pass_restart_processing_.load();
}

void AudioDeviceInterruptionProcessor::set_restarting(int32_t device_type,
                                                      bool restarting) {
  if (device_type == kDeviceTypePlayout)
    playout_restarting_ = restarting;
  else if (device_type == kDeviceTypeRecord)
    record_restarting_ = restarting;
}

bool AudioDeviceInterruptionProcessor::restarting(int32_t device_type) const {
  if (device_type == kDeviceTypePlayout)
    return playout_restarting_.load();
  if (device_type == kDeviceTypeRecord)
    return record_restarting_.load();
  return false;
}

void AudioDeviceInterruptionProcessor::on_recording_runtime_no_callback(
    bool restart_allowed,
    int64_t elapsed_ms) {
  HandleNoCallback(true, restart_allowed, elapsed_ms);
}

void AudioDeviceInterruptionProcessor::on_playout_runtime_no_callback(
    bool restart_allowed,
    int64_t elapsed_ms) {
  HandleNoCallback(false, restart_allowed, elapsed_ms);
}

void AudioDeviceInterruptionProcessor::HandleNoCallback(bool record,
                                                        bool restart_allowed,
                                                        int64_t elapsed_ms) {
  using interruption_processor_internal::TimeoutReport;
  const char* method = record ? "on_recording_runtime_no_callback"
                              : "on_playout_runtime_no_callback";
  AudioDeviceEventObserver* host = host_.load();
  if (host == nullptr)
    return;
  VexoAudioDeviceStateSnapshot state;
  host->get_device_state_snapshot(&state);
  if (pass_restart_processing_.load())
    return;
  if (restart_allowed) {
    std::unique_ptr<nbr::NBRMessage> report =
        TimeoutReport(record, interruption_processor_internal::kStageRestart,
                      "It doesn't get callback from system for " +
                          std::to_string(elapsed_ms) + "ms, restart it.",
                      elapsed_ms);
    host->on_event(5200, 0, report);
    const bool permitted =
        record ? state.can_record_restart : state.can_playout_restart;
    IP_LOG(LS_WARNING, method)
        << (record ? "can_record_restart_ = " : ", can_playout_restart_ = ")
        << (permitted ? 1 : 0);
    if (!permitted)
      return;
    (record ? record_restart_pending_ : playout_restart_pending_) = true;
    std::shared_ptr<rtc::Thread> thread = device_thread_.lock();
    if (thread) {
      thread->PostTask(
          rtc::Location(method, interruption_processor_internal::kFile,
                        __LINE__),
          [this, record] { RunRestartTask(record); });
    }
    return;
  }
  IP_LOG(LS_ERROR, method) << (record ? "restart record device failed"
                                      : "restart playout device failed")
                           << ", thus shutdown the device : "
                           << (record ? state.capture_device_name
                                      : state.render_device_name);
  std::unique_ptr<nbr::NBRMessage> report = TimeoutReport(
      record, interruption_processor_internal::kStageGiveUp,
      record ? "It hasn't get system callback after retried 3 time."
             : "It hasn't get system callback after retried 3 times.",
      elapsed_ms);
  host->on_event(5200, -100, report);
  std::unique_ptr<nbr::NBRMessage> none;
  host->on_event(record ? 1007 : 1008, -12, none);
}

void AudioDeviceInterruptionProcessor::RunRestartTask(bool record) {
  AudioDeviceEventObserver* host = host_.load();
  if (host == nullptr)
    return;
  VexoAudioDeviceStateSnapshot state;
  host->get_device_state_snapshot(&state);
  if (!state.device_thread_active) {
    IP_LOG(LS_ERROR, "operator()") << "device thread IN ACTIVE state.";
    return;
  }
  std::atomic<bool>& pending =
      record ? record_restart_pending_ : playout_restart_pending_;
  const bool running = record ? state.recording_running : state.playout_running;
  if (pending.load() && running) {
    if (record)
      host->_restart_current_device(kVexoAudioEventRecordingStreamError, true,
                                    false);
    else
      host->_restart_current_device(kVexoAudioEventPlayoutStreamError, false,
                                    true);
  }
  pending = false;
}

void AudioDeviceInterruptionProcessor::
    restart_device_on_property_change_of_processor(int32_t restart_task_id) {
  std::shared_ptr<rtc::Thread> thread = device_thread_.lock();
  if (!thread) {
    IP_LOG(LS_ERROR, "restart_device_on_property_change_of_processor")
        << "device_thread_ is null";
    return;
  }
  thread->PostDelayedTask(
      rtc::Location("restart_device_on_property_change_of_processor",
                    interruption_processor_internal::kFile, __LINE__),
      [this, restart_task_id] { RunPropertyChangeTask(restart_task_id); },
      kPropertyChangeDelayMs);
}

void AudioDeviceInterruptionProcessor::RunPropertyChangeTask(
    int32_t restart_task_id) {
  AudioDeviceEventObserver* host = host_.load();
  if (host == nullptr)
    return;
  VexoAudioDeviceStateSnapshot state;
  host->get_device_state_snapshot(&state);
  if (!state.device_thread_active) {
    IP_LOG(LS_ERROR, "operator()") << "device thread IN ACTIVE state.";
    return;
  }
  IP_LOG(LS_WARNING, "operator()")
      << "restart_device_on_property_change_of_processor msgid = "
      << restart_task_id
      << ", can_record_restart_ = " << state.can_record_restart
      << ", can_playout_restart_" << state.can_playout_restart;
  const bool restart_record =
      (restart_task_id == kAudioRecordDeviceRestartTask ||
       restart_task_id == kAudioReceivedRestartTask) &&
      state.can_record_restart;
  const bool restart_playout =
      (restart_task_id == kAudioPlayoutDeviceRestartTask ||
       restart_task_id == kAudioReceivedRestartTask) &&
      state.can_playout_restart;
  if (restart_record || restart_playout)
    host->_restart_current_device(restart_task_id, restart_record,
                                  restart_playout);
}

#undef IP_LOG

}  // namespace vexo
