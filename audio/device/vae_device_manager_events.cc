// The device manager's handling of device events: intake, following the
// system default device, restarts and the device event records.
#include <algorithm>
#include <utility>

#include "audio/device/vae_device_manager.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace {

std::string EventFieldText(const nbr::NBRMessage* m, int32_t id) {
  if (m == nullptr)
    return std::string();
  auto v = m->fields().get_text(id);
  if (!v)
    return std::string();
  const size_t nul = v->find('\0');
  return nul == std::string::npos ? *v : v->substr(0, nul);
}

bool EventHasFields(const nbr::NBRMessage* m,
                    std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) {
    if (!m->fields().contains(id))
      return false;
  }
  return true;
}

const char* DeviceRestartReasonName(int32_t reason) {
  switch (reason) {
    case 2:
      return "kAudioRecordDeviceRestartTask";
    case 3:
      return "kAudioPlayoutDeviceRestartTask";
    case 4:
      return "kAudioReceivedRestartTask";
    case 1104:
      return "kVexoAudioEventRecordingStreamError";
    case 1204:
      return "kVexoAudioEventPlayoutStreamError";
    default:
      return "NA";
  }
}

}  // namespace

#define DME_LOG(sev, op) RTC_LOG(sev) << log_prefix(op)

void VexoAudioDeviceManager::forward_event(int32_t key,
                                           int32_t value,
                                           const std::string& text) {
  post_task("on_event", [this, key, value, text] {
    std::lock_guard<std::mutex> lock(observer_lock_);
    for (AudioDeviceManagerObserver* observer : observers_)
      observer->on_event(key, value, text);
  });
}

void VexoAudioDeviceManager::on_event(
    int32_t event_key,
    int32_t value,
    std::unique_ptr<nbr::NBRMessage>& message) {
  const nbr::NBRMessage* m = message.get();
  if (m == nullptr) {
    forward_event(event_key, value, std::string());
    return;
  }
  auto missing = [&](std::initializer_list<int32_t> ids) {
    if (EventHasFields(m, ids))
      return false;
    DME_LOG(LS_WARNING, "on_event")
        << "event " << event_key << " lacks a field it carries, dropped";
    return true;
  };
  auto& f = m->fields();
  switch (event_key) {
    case 1000:
    case 1001:
    case 1002:
    case 5112:
      return;
    case 1006: {
      if (missing({2010}))
        return;
      if (f.get_bool(2014).value_or(false))
        _restart_device_on_property_change(kAudioRecordDeviceRestartTask);
      if (f.get_bool(2015).value_or(false))
        _restart_device_on_property_change(kAudioPlayoutDeviceRestartTask);
      forward_event(event_key, value, EventFieldText(m, 2010));
      return;
    }
    case 1100:
    case 1103:
    case 1200:
    case 1203: {
      // The current id is read on the device thread, where it is written.
      const bool record = event_key < 1200;
      post_task("on_event", [this, event_key, value, record] {
        const std::string text =
            record ? current_capture_device_guid_ : current_render_device_guid_;
        std::lock_guard<std::mutex> lock(observer_lock_);
        for (AudioDeviceManagerObserver* observer : observers_)
          observer->on_event(event_key, value, text);
      });
      return;
    }
    case 1101:
    case 1201:
      if (missing({2300}))
        return;
      forward_event(event_key, value,
                    "time_since_start:" + std::to_string(*f.get_int64(2300)));
      return;
    case 1102:
    case 1202:
      if (missing({2301}))
        return;
      forward_event(event_key, value,
                    "time_check_duration:" + std::to_string(*f.get_int(2301)));
      return;
    case 1104:
    case 1204:
      if (value == -100) {
        if (missing({2101}))
          return;
        const bool flag =
            f.get_bool(2101).value_or(f.get_int(2101).value_or(0) != 0);
        const int64_t elapsed = f.get_int64(2107).value_or(1);
        if (event_key == 1104)
          interruption_processor_.on_recording_runtime_no_callback(flag,
                                                                   elapsed);
        else
          interruption_processor_.on_playout_runtime_no_callback(flag, elapsed);
        return;
      }
      forward_event(event_key, value, std::string());
      return;
    case 1105: {
      if (value != -10)
        return;
      // The stored options are read on the device thread.
      post_task("on_event", [this, event_key, value] {
        if (interruption_processor_.should_pass_restart_processing(
                device_config_ ? device_config_->device_options
                               : AudioDeviceParameters().device_options))
          return;
        std::lock_guard<std::mutex> lock(observer_lock_);
        for (AudioDeviceManagerObserver* observer : observers_)
          observer->on_event(event_key, value, std::string());
      });
      return;
    }
    case 5000:
    case 5104: {
      if (missing({2011, 2012}))
        return;
      const std::string id = EventFieldText(m, 2011);
      const std::string name = EventFieldText(m, 2012);
      const bool record = event_key == 5000;
      post_task("_audio_device_switch_strategy", [this, record, id, name,
                                                  event_key, value] {
        if (record) {
          system_default_record_guid_ = id;
          system_default_record_name_ = name;
        } else {
          system_default_playout_guid_ = id;
          system_default_playout_name_ = name;
          share_device_guid_ = id;
          share_device_name_ = name;
        }
        std::string screen_name;
        {
          std::lock_guard<std::mutex> lock(screen_lock_);
          screen_name = screen_device_name_;
        }
        if (record || name != screen_name)
          _audio_device_switch_strategy(
              record ? kDeviceTypeRecord : kDeviceTypePlayout, event_key, id);
        const std::string text = "device_id: " + id + ", device_name: " + name;
        post_device_report(
            record ? kDeviceTypeRecord : kDeviceTypePlayout, value,
            kDeviceStageSystemDefaultChanged,
            record ? "recording system default change"
                   : "playout system default change",
            (record ? "current defaut capture device: "
                    : "current default playout device: ") +
                text,
            [record, text](AudioDeviceManagerObserver* o) {
              o->on_default_device_changed(
                  record ? kDeviceTypeRecord : kDeviceTypePlayout, text);
            });
      });
      message.reset();
      return;
    }
    case 5102:
    case 5103:
    case 5106:
    case 5107: {
      if (missing({2011, 2012}))
        return;
      const std::string id = EventFieldText(m, 2011);
      const std::string name = EventFieldText(m, 2012);
      const bool record = event_key == 5102 || event_key == 5103;
      const int32_t type = record ? kDeviceTypeRecord : kDeviceTypePlayout;
      post_task("_audio_device_switch_strategy",
                [this, type, event_key, value, id, name] {
                  _audio_device_switch_strategy(type, event_key, id);
                  handle_device_state_changed(type, event_key, value, id, name);
                });
      message.reset();
      return;
    }
    case 5110:
    case 5111: {
      const auto raw = f.get_int(2016);
      const int32_t percent = raw ? *raw * 100 / 255 : 0;
      const bool mute = f.get_bool(2017).value_or(false);
      const bool system = f.get_bool(2018).value_or(false);
      const auto type_field = f.get_int(2013);
      if (type_field && context_ != nullptr) {
        if (*type_field == kDeviceTypeRecord) {
          context_->capture_volume = percent;
          context_->capture_mute = mute;
        } else if (*type_field == kDeviceTypePlayout) {
          if (system)
            context_->playout_system_volume = percent;
          else
            context_->playout_volume = percent;
          context_->playout_mute = mute;
        }
      }
      const int32_t type =
          type_field
              ? *type_field
              : (event_key == 5110 ? kDeviceTypeRecord : kDeviceTypePlayout);
      std::string text;
      auto add = [&text](const std::string& part) {
        if (!text.empty())
          text += ", ";
        text += part;
      };
      if (raw)
        add("volume: " + std::to_string(*raw));
      if (f.contains(2017))
        add(std::string("mute: ") + (mute ? "1" : "0"));
      if (f.contains(2018))
        add(std::string("system: ") + (system ? "1" : "0"));
      const std::string id = EventFieldText(m, 2011);
      if (f.contains(2011))
        add("device_id: " + id);
      add(std::string("device_type: ") +
          (type == kDeviceTypeRecord ? "record" : "playout"));
      const int32_t volume = raw ? *raw : -1;
      post_task("handle_device_volume_changed", [this, type, value, text,
                                                 volume, mute, system, id] {
        post_device_report(
            type, value, kDeviceStageVolumeChanged,
            type == kDeviceTypeRecord ? "recording device volume changed"
                                      : "playout device volume changed",
            text,
            [type, volume, mute, system, id](AudioDeviceManagerObserver* o) {
              // Observers get the raw 0..255 volume.
              o->on_volume_changed(type, volume, mute, system, id);
            });
      });
      message.reset();
      return;
    }
    case 5200:
      handle_event_report(value, std::move(message));
      return;
    case 5201:
    case 5203: {
      const int32_t id = event_key == 5201 ? 2019 : 2020;
      if (missing({id}))
        return;
      forward_event(event_key, f.get_bool(id).value_or(false) ? 1 : 0,
                    std::string());
      return;
    }
    case 5500:
      if (doctor_)
        doctor_->on_api_trace(std::move(message));
      return;
    case 5501: {
      if (missing({2013, 2102, 7, 2150, 2151, 2012}))
        return;
      const int32_t type = *f.get_int(2013);
      const std::string text =
          "api_time_out, device_stage: " + std::to_string(*f.get_int(2102)) +
          ", device_type: " + std::to_string(type) +
          ", system_api: " + EventFieldText(m, 2151) +
          ", method: " + EventFieldText(m, 2150) +
          ", cost: " + std::to_string(f.get_int64(7).value_or(0)) +
          " ms, device_name: " + EventFieldText(m, 2012);
      post_task(
          "handle_system_api_event_report_time_out", [this, type, value, text] {
            post_device_report(type, 0, kDeviceStageApiEventReportTimeout,
                               "api timeout", text,
                               [value, text](AudioDeviceManagerObserver* o) {
                                 o->on_event(5501, value, text);
                               });
          });
      message.reset();
      return;
    }
    default:
      DME_LOG(LS_WARNING, "on_event") << "illegal VexoAudio event key.";
      forward_event(event_key, value, std::string());
      return;
  }
}

void VexoAudioDeviceManager::_audio_device_switch_strategy(
    int32_t device_type,
    int32_t event_key,
    const std::string& device_id) {
  if (audio_device_)
    audio_device_->update_info_for_system_event(device_type, event_key,
                                                device_id);
  DME_LOG(LS_INFO, "_audio_device_switch_strategy")
      << "_audio_device_switch_strategy(), device_type: "
      << DeviceTypeName(device_type) << ", event_key: " << event_key
      << ", device_id: " << device_id
      << ", follow_system_playback_device_: " << follow_system_playback_device_
      << ", follow_system_capture_device_: " << follow_system_capture_device_;
  if (device_type == kDeviceTypeRecord && follow_system_capture_device_) {
    if (event_key == 5000 && device_id != current_capture_device_guid_)
      _set_device(kDeviceTypeRecord, device_id);
    else if (event_key == 5103 && device_id == current_capture_device_guid_)
      _set_system_default_device(kDeviceTypeRecord, "recording_device_remove");
  } else if (device_type == kDeviceTypePlayout &&
             follow_system_playback_device_) {
    if (event_key == 5104 && device_id != current_render_device_guid_)
      _set_device(kDeviceTypePlayout, device_id);
    else if (event_key == 5107 && device_id == current_render_device_guid_)
      _set_system_default_device(kDeviceTypePlayout, "playout_device_remove");
  }
}

void VexoAudioDeviceManager::_fill_device_event_info(
    VexoAudioDeviceEventInfo* info,
    int32_t device_type) {
  if (!device_config_)
    return;
  info->media_mode = device_config_->media_mode ? "media" : "communication";
  info->scenario = context_ != nullptr ? context_->scenario() : std::string();
  if (device_type == kDeviceTypePlayout) {
    info->device_id = current_render_device_guid_;
    info->device_name = current_render_device_name_;
    info->device_vid = render_vid_text_;
    info->device_pid = render_pid_text_;
    info->event_session_id = playout_session_id_;
  } else if (device_type == kDeviceTypeRecord) {
    info->device_id = current_capture_device_guid_;
    info->device_name = current_capture_device_name_;
    info->device_vid = capture_vid_text_;
    info->device_pid = capture_pid_text_;
    info->event_session_id = capture_session_id_;
  } else if (device_type == kDeviceTypeShare) {
    info->device_id = share_device_guid_;
    info->device_name = share_device_name_;
    info->device_vid = share_vid_text_;
    info->device_pid = share_pid_text_;
    std::lock_guard<std::mutex> lock(screen_lock_);
    info->event_session_id = share_capture_session_id_;
  }
}

void VexoAudioDeviceManager::post_device_report(
    int32_t device_type,
    int32_t rtc_error,
    int32_t stage,
    const std::string& system_api,
    const std::string& verbose,
    const std::function<void(AudioDeviceManagerObserver*)>& specific_call) {
  // Runs on the device thread already (every caller is a device task).
  VexoAudioDeviceEventInfo info;
  info.device_type = device_type;
  info.rtc_error = rtc_error;
  info.device_stage = stage;
  info.system_api = system_api;
  info.verbose = verbose;
  info.elapse = 1;
  if (!device_config_) {
    info = VexoAudioDeviceEventInfo();
  } else {
    _fill_device_event_info(&info, device_type);
  }
  DME_LOG(LS_INFO, "operator()")
      << "[VexoAudioDevice]: " << FormatDeviceStateMessage(info);
  std::lock_guard<std::mutex> lock(observer_lock_);
  for (AudioDeviceManagerObserver* observer : observers_) {
    if (specific_call)
      specific_call(observer);
    observer->on_event_info(info);
  }
}

void VexoAudioDeviceManager::handle_event_report(
    int32_t value,
    std::unique_ptr<nbr::NBRMessage> message) {
  const nbr::NBRMessage* m = message.get();
  VexoAudioDeviceEventInfo report;
  report.device_type = m->fields().get_int(2013).value_or(-1);
  report.device_stage = m->fields().get_int(2102).value_or(-1);
  report.system_error_code = m->fields().get_int(2101).value_or(0);
  report.system_api = EventFieldText(m, 2103);
  report.call_parameters = EventFieldText(m, 2104);
  report.verbose = EventFieldText(m, 2105);
  report.location = EventFieldText(m, 2100);
  report.elapse = m->fields().get_int64(2107).value_or(1);
  report.rtc_error = value;
  const std::string id = EventFieldText(m, 2011);
  const std::string name = EventFieldText(m, 2012);
  post_task("handle_event_report", [this, report, id, name] {
    VexoAudioDeviceEventInfo info = report;
    if (device_config_) {
      _fill_device_event_info(&info, report.device_type);
      info.elapse = report.elapse;
    }
    if (!id.empty())
      info.device_id = id;
    if (!name.empty())
      info.device_name = name;
    DME_LOG(LS_INFO, "operator()")
        << "[VexoAudioDevice]: " << FormatDeviceStateMessage(info);
    std::lock_guard<std::mutex> lock(observer_lock_);
    for (AudioDeviceManagerObserver* observer : observers_)
      observer->on_event_info(info);
  });
  if (value == -23) {
    if (report.device_type == kDeviceTypePlayout)
      _restart_device_on_property_change(kAudioPlayoutDeviceRestartTask);
    else if (report.device_type == kDeviceTypeRecord)
      _restart_device_on_property_change(kAudioRecordDeviceRestartTask);
    else if (report.device_type == kDeviceTypeShare)
      notify_restart_screen_capture();
  }
}

void VexoAudioDeviceManager::_restart_device_on_property_change(
    int32_t reason) {
  post_task("_restart_device_on_property_change", [this, reason] {
    DME_LOG(LS_INFO, "_restart_device_on_property_change")
        << "msgid = " << reason
        << ", can_record_restart_ = " << can_record_restart_
        << ", can_playout_restart_" << can_playout_restart_;
    const bool record = (reason == kAudioRecordDeviceRestartTask ||
                         reason == kAudioReceivedRestartTask) &&
                        can_record_restart_;
    const bool playout = (reason == kAudioPlayoutDeviceRestartTask ||
                          reason == kAudioReceivedRestartTask) &&
                         can_playout_restart_;
    if (!record && !playout)
      return;
    post_delayed_task("_restart_current_device", kRestartDelayMs,
                      [this, reason, record, playout] {
                        _restart_current_device(reason, record, playout);
                      });
  });
}

void VexoAudioDeviceManager::_restart_current_device(int32_t reason,
                                                     bool restart_record,
                                                     bool restart_playout) {
  if (!device_thread_ || !device_thread_->IsCurrent()) {
    // Called from an event thread: the devices are touched on the device
    // thread only.
    post_task("_restart_current_device", [this, reason, restart_record,
                                          restart_playout] {
      _restart_current_device(reason, restart_record, restart_playout);
    });
    return;
  }
  DME_LOG(LS_INFO, "_restart_current_device")
      << "restart_record: " << restart_record
      << ", restart_playout: " << restart_playout;
  if (!audio_device_)
    return;
  if (restart_playout && can_playout_restart_) {
    if (audio_device_->check_device(kDeviceTypePlayout,
                                    current_render_device_guid_) != 0) {
      DME_LOG(LS_INFO, "_restart_current_device")
          << "current playout device IN ACTIVE, no need to restart, "
             "current_render_device_guid_: "
          << current_render_device_guid_;
      return;
    }
    DME_LOG(LS_INFO, "_restart_current_device")
        << "reStartPlay, begin, id = " << DeviceRestartReasonName(reason)
        << ", current_render_device_name_ = " << current_render_device_name_;
    interruption_processor_.set_restarting(kDeviceTypePlayout, true);
    _stop_playout();
    _start_playout();
    interruption_processor_.set_restarting(kDeviceTypePlayout, false);
    DME_LOG(LS_INFO, "_restart_current_device")
        << "reStartPlay, end, id = " << DeviceRestartReasonName(reason);
  }
  if (restart_record && can_record_restart_) {
    if (audio_device_->check_device(kDeviceTypeRecord,
                                    current_capture_device_guid_) != 0) {
      DME_LOG(LS_INFO, "_restart_current_device")
          << "current record device IN ACTIVE, no need to restart, "
             "current_capture_device_guid_: "
          << current_capture_device_guid_;
      return;
    }
    DME_LOG(LS_INFO, "_restart_current_device")
        << "reStartRecord, begin, id = " << DeviceRestartReasonName(reason)
        << ", current_capture_device_name_ = " << current_capture_device_name_;
    interruption_processor_.set_restarting(kDeviceTypeRecord, true);
    _stop_recording();
    _start_recording();
    interruption_processor_.set_restarting(kDeviceTypeRecord, false);
    DME_LOG(LS_INFO, "_restart_current_device")
        << "reStartRecord, end, id = " << DeviceRestartReasonName(reason);
  }
}

void VexoAudioDeviceManager::stop_current_devices(bool stop_record,
                                                  bool stop_playout) {
  if (!device_thread_ || !device_thread_->IsCurrent()) {
    post_task("stop_current_devices", [this, stop_record, stop_playout] {
      stop_current_devices(stop_record, stop_playout);
    });
    return;
  }
  if (stop_record)
    _stop_recording();
  if (stop_playout)
    _stop_playout();
}

void VexoAudioDeviceManager::broadcast_event_info(
    const VexoAudioDeviceEventInfo& info) {
  std::lock_guard<std::mutex> lock(observer_lock_);
  for (AudioDeviceManagerObserver* observer : observers_)
    observer->on_event_info(info);
}

void VexoAudioDeviceManager::on_report_event(int32_t key,
                                             int32_t value,
                                             const std::string& text) {
  forward_event(key, value, text);
}

void VexoAudioDeviceManager::get_device_state_snapshot(
    VexoAudioDeviceStateSnapshot* snapshot) {
  if (snapshot == nullptr)
    return;
  auto fill = [&] {
    snapshot->both_external =
        extern_audio_capture_enable_ && extern_audio_render_enable_;
    snapshot->can_playout_restart = can_playout_restart_;
    snapshot->can_record_restart = can_record_restart_;
    snapshot->record_need_started = record_need_started_;
    snapshot->playout_need_started = playout_need_started_;
    snapshot->has_real_device = has_real_device_;
    snapshot->device_thread_active = device_thread_active_.load();
    snapshot->playout_running =
        audio_device_ && audio_device_->is_started(kDeviceTypePlayout);
    snapshot->recording_running =
        audio_device_ && audio_device_->is_started(kDeviceTypeRecord);
    snapshot->capture_device_id = current_capture_device_guid_;
    snapshot->capture_device_name = current_capture_device_name_;
    snapshot->capture_device_vid = capture_vid_text_;
    snapshot->capture_device_pid = capture_pid_text_;
    snapshot->render_device_id = current_render_device_guid_;
    snapshot->render_device_name = current_render_device_name_;
    snapshot->render_device_vid = render_vid_text_;
    snapshot->render_device_pid = render_pid_text_;
    snapshot->media_mode = device_config_ && device_config_->media_mode
                               ? "media"
                               : "communication";
    snapshot->scenario =
        context_ != nullptr ? context_->scenario() : std::string();
    snapshot->capture_session_id = capture_session_id_;
  };
  if (device_thread_ && device_thread_->IsCurrent())
    fill();
  else
    run_sync("get_device_state_snapshot", fill);
}

#undef DME_LOG

void VexoAudioDeviceManager::handle_device_state_changed(
    int32_t device_type,
    int32_t event_key,
    int32_t value,
    const std::string& device_id,
    const std::string& device_name) {
  const bool record = device_type == kDeviceTypeRecord;
  const bool added = event_key == 5102 || event_key == 5106;
  const std::string text =
      "device_id: " + device_id + ", device_name: " + device_name;
  post_device_report(
      device_type, value,
      added ? kDeviceStageDeviceAdd : kDeviceStageDeviceRemove,
      std::string(record ? "recording" : "playout") +
          (added ? " device add" : " device remove"),
      (added ? "device added: " : "device removed: ") + text,
      [device_id, device_type, added, text](AudioDeviceManagerObserver* o) {
        o->on_audio_device_state_changed(device_id, device_type, added ? 1 : 8,
                                         text);
      });
}

}  // namespace vexo
