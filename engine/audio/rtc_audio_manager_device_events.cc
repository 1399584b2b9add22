// The audio manager as the audio engine's event handler: device events
// become callback records, warnings and the main track's capture state;
// pushed audio is watched so the application hears when it stops coming.
#include <memory>
#include <string>

#include "audio/device/vexo_audio_device_info.h"
#include "audio/engine/vae_engine_impl.h"
#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/message_bus.h"
#include "base/rtc/time_utils.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/media_device_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/kit/kit_operation.h"
#include "stats/traces/callback_names.h"

namespace vexo {

namespace rtc_audio_manager_events {

constexpr int32_t kBusDeviceNotice = 0x10022;
constexpr int32_t kBusCaptureStateNotice = 0x10020;
constexpr int32_t kCallbackAudioDumpState = 146;

constexpr int32_t kWarnRecordingSilent = -5007;
constexpr int32_t kWarnRecordingNoData = -5003;
constexpr int32_t kWarnPlayoutNoData = -5004;
constexpr int32_t kWarnRecordingPermission = -5002;
constexpr int32_t kWarnRecordingBusy = -5005;
constexpr int32_t kWarnPlayoutBusy = -5006;

std::shared_ptr<BusParam> IntWithText(int32_t value, const std::string& text) {
  return std::make_shared<BusParam>(std::make_shared<int32_t>(value),
                                    std::make_shared<std::string>(text));
}

// The dump state of event 5202: start 1/0, stop 3/2, error 5/4 for the
// values 0/-1; -1 for anything else (nothing is published).
int32_t DumpState(int32_t value, const std::string& text) {
  if (value != 0 && value != -1)
    return -1;
  const bool ok = value == 0;
  if (text.find("start") != std::string::npos)
    return ok ? 1 : 0;
  if (text.find("stop") != std::string::npos)
    return ok ? 3 : 2;
  if (text.find("error") != std::string::npos)
    return ok ? 5 : 4;
  return -1;
}

// The error code of a device error notice for (stage, flow, error); the
// stage's default when the error has no code of its own.
int32_t DeviceErrorCode(int32_t stage, int32_t flow, int32_t error) {
  if (stage == 7)
    return flow == 2 ? -4300 : flow == 1 ? -4000 : -4100;
  if (stage == 3) {
    if (flow == 2) {
      return error == -11  ? -4300
             : error == -9 ? -4305
             : error == -6 ? -4302
                           : -4303;
    }
    if (flow == 1) {
      return error == -11  ? -4000
             : error == -9 ? -4005
             : error == -6 ? -4002
                           : -4003;
    }
    return error == -18   ? -4102
           : error == -11 ? -4100
           : error == -6  ? -4002
                          : -4103;
  }
  if (stage == 4) {
    if (error == -6)
      return flow == 2 ? -4302 : -4002;
    return flow == 2 ? -4303 : flow == 1 ? -4003 : -4103;
  }
  // Stage 100 (flows 1 and 0).
  if (error == -100)
    return -4202;
  if (error == -6)
    return -4002;
  return flow == 1 ? -4003 : -4103;
}

// The device error value of the state callback for an engine error.
int32_t DeviceStateError(int32_t error) {
  switch (error) {
    case 0:
      return 0;
    case -18:
      return 2;
    case -11:
    case -8:
      return 4;
    case -9:
      return 7;
    case -6:
      return 1;
    case -100:
      return 6;
    default:
      return 3;
  }
}

void PostDeviceNotice(const EngineContextRef& engine,
                      int32_t callback,
                      int32_t device_type,
                      const std::string& device_id,
                      const char* code_name,
                      int32_t code) {
  BusMessage message(kBusDeviceNotice, VEXO_FROM_HERE);
  message.AddParam("callback_name", MakeCallbackNameParam(callback));
  message.AddParam("device_type", MakeIntParam(device_type));
  message.AddParam("device_id", MakeTextParam(device_id));
  message.AddParam(code_name, MakeIntParam(code));
  message.Post(engine);
}

void PostBareNotice(const EngineContextRef& engine, int32_t callback) {
  BusMessage message(kBusDeviceNotice, VEXO_FROM_HERE);
  message.AddParam("callback_name", MakeCallbackNameParam(callback));
  message.Post(engine);
}

void PostPushNotice(const EngineContextRef& engine, bool push, int64_t elapse) {
  BusMessage message(kBusCaptureStateNotice, VEXO_FROM_HERE);
  message.AddParam("media_type", MakeEnumMessageValue(0));
  message.AddParam("push", MakeBoolMessageValue(push));
  message.AddParam("elapse", MakeInt64Param(elapse));
  message.Post(engine);
}

}  // namespace rtc_audio_manager_events

void RtcAudioManager::on_event(int32_t type, int32_t value, const char* text) {
  namespace ev = rtc_audio_manager_events;
  const std::string reason = text != nullptr ? text : "";
  const bool capture_external = is_capture_external_audio_device_.load();
  const bool render_external = is_render_external_audio_device_.load();
  switch (type) {
    case 1000: {  // route changed
      const bool known = value >= 1 && value <= 5;
      audio_route_ = known ? value : -1;
      if (!known)
        break;
      for (int32_t callback : {int32_t{kOnAudioRouteChanged},
                               int32_t{kOnAudioPlaybackDeviceChanged}}) {
        BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
        message.AddParam("callback_name", MakeCallbackNameParam(callback));
        message.AddParam(
            "device",
            ev::IntWithText(value, callback == kOnAudioRouteChanged
                                       ? AudioRouteToString(value)
                                       : AudioPlaybackDeviceToString(value)));
        message.AddParam("routing", MakeTextParam(AudioRouteName(value)));
        message.AddParam("reason", MakeTextParam(reason));
        message.Post(engine_);
      }
      break;
    }
    case 1007:
      if (!capture_external)
        PublishDeviceWarning(ev::kWarnRecordingNoData);
      break;
    case 1008:
      if (!render_external)
        PublishDeviceWarning(ev::kWarnPlayoutNoData);
      break;
    case 1100:  // recording device started
      if (value == 0) {
        if (capture_external)
          ev::PostBareNotice(engine_, 140);
      } else if (!capture_external) {
        if (value == -8) {
          PublishDeviceWarning(ev::kWarnRecordingBusy);
          PostLocalAudioCaptureState(3, 5);
        } else if (value == -6) {
          PublishDeviceWarning(ev::kWarnRecordingPermission);
          PostLocalAudioCaptureState(3, 2);
        } else {
          PostLocalAudioCaptureState(3, 4);
          PublishDeviceWarning(ev::kWarnRecordingNoData);
        }
      }
      break;
    case 1101:
      if (!capture_external)
        PostLocalAudioCaptureState(1, 0);
      break;
    case 1102:
      if (!capture_external)
        PostLocalAudioCaptureState(3, 4);
      break;
    case 1103:  // recording device stopped
      if (value == 0) {
        if (capture_external)
          ev::PostBareNotice(engine_, 141);
        else
          PostLocalAudioCaptureState(0, 0);
      }
      break;
    case 1104:
      if (value == -100)
        PostLocalAudioCaptureState(3, 4);
      else if (value == -1)
        PostLocalAudioCaptureState(3, 1);
      break;
    case 1105:
      if (!capture_external) {
        PublishDeviceWarning(ev::kWarnRecordingSilent);
        SendMediaDeviceWarning("", 1, 2);
      }
      break;
    case 1200:  // playout device started
      if (value == 0) {
        if (render_external)
          ev::PostBareNotice(engine_, 142);
      } else if (!render_external) {
        PublishDeviceWarning(value == -8 ? ev::kWarnPlayoutBusy
                                         : ev::kWarnPlayoutNoData);
      }
      break;
    case 1203:
      if (value == 0 && render_external)
        ev::PostBareNotice(engine_, 143);
      break;
    case 5108: {  // device white list verdict
      BusMessage message(ev::kBusDeviceNotice, VEXO_FROM_HERE);
      message.AddParam("callback_name",
                       MakeCallbackNameParam(kOnMediaDeviceChanged));
      message.AddParam("device_type", MakeIntParam(0));
      message.AddParam("state", MakeIntParam(0));
      message.AddParam("error", MakeIntParam(value == 0 ? 12 : 13));
      message.AddParam(
          "verbose",
          MakeTextParam(value == 0 ? "current audio device is white list"
                                   : "current audio device is not white "
                                     "list"));
      message.Post(engine_);
      break;
    }
    case 5201:
      GuardedPostTask(
          engine_.GetWorkerQueue(), lifetime_guard_, VEXO_FROM_HERE,
          [this, value] { OnHardwareEarMonitorSupport(value == 1); });
      break;
    case 5202: {  // audio sample (dump) state
      const int32_t state = ev::DumpState(value, reason);
      if (state < 0)
        break;
      BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
      message.AddParam("callback_name",
                       MakeCallbackNameParam(ev::kCallbackAudioDumpState));
      message.AddParam("state", MakeIntParam(state));
      message.Post(engine_);
      break;
    }
    case 5203:
      GuardedPostTask(engine_.GetWorkerQueue(), lifetime_guard_, VEXO_FROM_HERE,
                      [this, value] { OnEarMonitorRelease(value); });
      break;
    default:
      break;
  }
}

void RtcAudioManager::on_event_info(const VexoAudioDeviceEventInfo& info) {
  namespace ev = rtc_audio_manager_events;
  const int32_t flow = info.device_type;
  const int32_t stage = info.device_stage;
  const int32_t error = info.rtc_error;
  const int32_t device_type = MediaDeviceTypeOfFlow(flow);
  ReportDeviceEventTelemetry(info);
  if (stage == 200) {
    HandleEchoNotice(info);
  } else {
    const bool stage_error =
        (stage == 3 || stage == 4) &&
        (error < -10 || error > 0 || error == -9 || error == -8 ||
         error == -7 || error == -6 || error == -4 || error == -1);
    if (stage_error || (stage == 7 && error == -11)) {
      ev::PostDeviceNotice(engine_, kOnMediaDeviceError, device_type,
                           info.device_id, "error_code",
                           ev::DeviceErrorCode(stage, flow, error));
    } else if (stage == 100) {
      // The device test's result; a failed screen-audio test is a warning.
      if (error == -100) {
        if (flow == 2) {
          ev::PostDeviceNotice(engine_, kOnMediaDeviceWarning, device_type,
                               info.device_id, "warning_code", -6516);
        } else {
          ev::PostDeviceNotice(engine_, kOnMediaDeviceError, device_type,
                               info.device_id, "error_code",
                               ev::DeviceErrorCode(stage, flow, error));
        }
      } else if (error == -102 || error == -101) {
        const int32_t base = error == -102 ? -6508 : -6506;
        if (flow >= 0 && flow <= 2) {
          const int32_t code = flow == 0   ? base
                               : flow == 1 ? base + 6
                                           : base - 6;
          ev::PostDeviceNotice(engine_, kOnMediaDeviceWarning, device_type,
                               info.device_id, "warning_code", code);
        }
      } else if (error == 0) {
        ev::PostDeviceNotice(engine_, kOnMediaDeviceError, device_type,
                             info.device_id, "error_code", 0);
      } else if (error == -103) {
        SendMediaDeviceWarning(info.device_id, device_type, 3);
      } else if (error == -104) {
        SendMediaDeviceWarning(info.device_id, device_type, 4);
      }
    }
  }
  HandleAudioDeviceStateChanged(info);
}

void RtcAudioManager::HandleAudioDeviceStateChanged(
    const VexoAudioDeviceEventInfo& info) {
  namespace ev = rtc_audio_manager_events;
  const bool capture_external = is_capture_external_audio_device_.load();
  const bool render_external = is_render_external_audio_device_.load();
  const int32_t error = info.rtc_error;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "device_id: " << info.device_id
      << ",device_stage:" << info.device_stage << ", error_code:" << error
      << ", is_capture_external_audio_device_:" << capture_external
      << ", is_render_external_audio_device_:" << render_external;
  if ((capture_external && render_external) || error == -10 || error == -5 ||
      error == -3 || error == -2) {
    return;
  }
  const std::string id =
      info.device_type == 2 ? "screen_capture_audio" : info.device_id;
  const int32_t type = MediaDeviceTypeOfFlow(info.device_type);
  const int32_t device_error = ev::DeviceStateError(error);
  switch (info.device_stage) {
    case 1:
    case 3:
    case 4:
      if (error != 0)
        PublishMediaDeviceState(id, type, 3, device_error);
      break;
    case 5:
      PublishMediaDeviceState(id, type, 2, 0);
      break;
    case 20:
      PublishMediaDeviceState(id, type, 12, 0);
      break;
    case 21:
      PublishMediaDeviceState(id, type, 13, 0);
      break;
    case 100:
      PublishMediaDeviceState(id, type, error == 0 ? 1 : 3, device_error);
      break;
    default:
      break;
  }
}

void RtcAudioManager::PublishMediaDeviceState(const std::string& id,
                                              int32_t type,
                                              int32_t state,
                                              int32_t error) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnMediaDeviceStateChanged));
  message.AddParam("id", MakeTextParam(id));
  message.AddParam("type", MakeDeviceTypeMessageValue(type));
  message.AddParam("state", MakeDeviceStateMessageValue(state));
  message.AddParam("error", MakeDeviceErrorMessageValue(error));
  message.Post(engine_);
  if (type == 1 && error == 2)
    PostLocalAudioCaptureState(3, 3);
}

void RtcAudioManager::SendMediaDeviceWarning(const std::string& id,
                                             int32_t type,
                                             int32_t warning) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnMediaDeviceWarning));
  message.AddParam("id", MakeTextParam(id));
  message.AddParam("type", MakeIntParam(type));
  message.AddParam("warn", MakeIntParam(warning));
  message.Post(engine_);
}

void RtcAudioManager::PostLocalAudioCaptureState(int32_t state, int32_t error) {
  GuardedPostTask(engine_.GetWorkerQueue(), lifetime_guard_, VEXO_FROM_HERE,
                  [this, state, error] {
                    if (std::shared_ptr<audio_tracks::LocalAudioTrack> track =
                            GetLocalAudioTrack(0)) {
                      track->SetCaptureState(state, error);
                    }
                  });
}

void RtcAudioManager::SetClockForTesting(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> lock(clock_mutex_);
  clock_ = std::move(clock);
}

int64_t RtcAudioManager::NowMs() {
  std::lock_guard<std::mutex> lock(clock_mutex_);
  return clock_ ? clock_() : rtc::TimeMillis();
}

void RtcAudioManager::NotePush() {
  if (!is_capture_external_audio_device_.load())
    return;
  if (last_push_time_ms_.exchange(NowMs()) != 0)
    return;
  // The start notice and the stop notices are published under one lock, and
  // a start only while the episode it began is still running: a stop that
  // came between the exchange and here has already said "stopped".
  std::lock_guard<std::mutex> lock(push_notice_mutex_);
  if (last_push_time_ms_.load() == 0)
    return;
  if (!push_watchdog_timer_.IsRunning()) {
    push_watchdog_timer_.SetTaskQueue(engine_.GetWorkerQueue().lock());
    push_watchdog_timer_.Start(
        lifetime_guard_.Wrap([this] { RunPushWatchdog(); }),
        push_watchdog_interval_ms_, false);
  }
  rtc_audio_manager_events::PostPushNotice(engine_, true, 0);
}

void RtcAudioManager::RunPushWatchdog() {
  std::lock_guard<std::mutex> lock(push_notice_mutex_);
  const int64_t now = NowMs();
  const int64_t last = last_push_time_ms_.load();
  if (last == 0 || last >= now || now - last < push_timeout_ms_.load())
    return;
  // Only the run that takes the episode reports its end.
  int64_t expected = last;
  if (!last_push_time_ms_.compare_exchange_strong(expected, 0))
    return;
  rtc_audio_manager_events::PostPushNotice(engine_, false, now - last);
}

bool RtcAudioManager::EnablePushWatchdog(bool enable) {
  const bool previous = push_watchdog_enabled_.exchange(enable);
  if (enable)
    return previous;
  std::lock_guard<std::mutex> lock(push_notice_mutex_);
  last_push_time_ms_ = 0;
  rtc_audio_manager_events::PostPushNotice(engine_, false, 0);
  push_watchdog_timer_.Stop();
  return previous;
}

void RtcAudioManager::StopPushWatchdogTimer() {
  std::lock_guard<std::mutex> lock(push_notice_mutex_);
  push_watchdog_timer_.Stop();
  const int64_t last = last_push_time_ms_.exchange(0);
  // A running episode ends here; the next push starts a new one.
  if (last != 0)
    rtc_audio_manager_events::PostPushNotice(engine_, false, NowMs() - last);
}

void RtcAudioManager::SetPushTimeout(int32_t ms) {
  push_timeout_ms_ = ms;
}

}  // namespace vexo
