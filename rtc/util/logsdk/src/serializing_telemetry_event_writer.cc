#include "rtc/util/logsdk/src/serializing_telemetry_event_writer.h"

#include <chrono>
#include <utility>

#include "rtc/util/logsdk/src/log_transfer.h"

namespace vexo {
namespace serializing_writer {

#include "rtc/util/logsdk/proto/streams_info_setters.inc"

class LogTransferTransport final : public TelemetryRecordTransport {
 public:
  bool IsEventDenied(const std::string& app_id, int32_t event_key) override {
    return LogTransfer::Instance().IsEventDenied(app_id, event_key);
  }
  bool IsFieldDenied(const std::string& app_id,
                     int32_t event_key,
                     int32_t field) override {
    return LogTransfer::Instance().IsFieldDenied(app_id, event_key, field);
  }
  uint64_t GetServerTimeMs() override {
    return LogTransfer::Instance().GetServerTimeMs();
  }
  void Record(int32_t instance_id,
              const std::string& session_key,
              int32_t event_key,
              std::string record) override {
    LogTransfer::Instance().Record(instance_id, session_key, event_key,
                                   std::move(record));
  }
  void SendCommon(int32_t instance_id,
                  const std::string& device_id,
                  const std::string& record) override {
    LogTransfer::Instance().SendCommon(instance_id, device_id, record);
  }
  void SendEngineCreate(int32_t instance_id,
                        const std::string& record) override {
    LogTransfer::Instance().SendEngineCreate(instance_id, record);
  }
  void SendEngineDestroy(int32_t instance_id,
                         const std::string& record) override {
    LogTransfer::Instance().SendEngineDestroy(instance_id, record);
  }
};

int64_t SystemClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Copies one optional value into a field through `set` when present.
template <typename Holder, typename Set>
void CopyIfPresent(const Holder& holder, Set&& set) {
  if (holder)
    set(*holder);
}

void FillMediaStartInfo(const MediaStartInfoArgs& args,
                        MediaStartInfoMessage* info) {
  if (args.slots[0])
    info->set_unfilled_492(*args.slots[0]);
  if (args.slots[1])
    info->set_encode_first_frame_time(*args.slots[1]);
  if (args.slots[2])
    info->set_first_frame_encoded_time(*args.slots[2]);
  if (args.slots[3])
    info->set_unfilled_495(*args.slots[3]);
  if (args.slots[4])
    info->set_send_first_packet_time(*args.slots[4]);
  if (args.slots[5])
    info->set_remote_track_value(*args.slots[5]);
  if (args.slots[6])
    info->set_unfilled_498(*args.slots[6]);
  if (args.slots[7])
    info->set_recv_first_frame_time(*args.slots[7]);
  if (args.slots[8])
    info->set_decode_first_frame_time(*args.slots[8]);
  if (args.slots[9])
    info->set_unfilled_501(*args.slots[9]);
  if (args.slots[10])
    info->set_first_render_time(*args.slots[10]);
  if (args.slots[11])
    info->set_mark_after_render(*args.slots[11]);
  if (args.slots[12])
    info->set_mark_time(*args.slots[12]);
}

template <typename Allowed>
void FillFirstFrameInfo(const FirstFrameEventArgs& a,
                        FirstFrameInfoMessage* info,
                        Allowed&& allowed) {
  CopyIfPresent(a.event_type, [info](int32_t v) {
    info->set_event_type(static_cast<::FirstFrameInfoEventType>(v));
  });
  CopyIfPresent(a.media_type, [info](int32_t v) {
    info->set_media_type(static_cast<::FirstFrameInfoMediaType>(v));
  });
  CopyIfPresent(a.event_session_id,
                [info](uint32_t v) { info->set_event_session_id(v); });
  CopyIfPresent(a.session_cycle,
                [info](int32_t v) { info->set_event_session_cycle(v); });
  CopyIfPresent(a.begin_type, [info](int32_t v) {
    info->set_type(static_cast<::FirstFrameInfoType>(v));
  });
  CopyIfPresent(a.remote_event_session_id,
                [info](uint32_t v) { info->set_remote_event_session_id(v); });
  CopyIfPresent(a.begin_time_ms,
                [info](int64_t v) { info->set_begin_time(v); });
  CopyIfPresent(a.success, [info](bool v) { info->set_success(v); });
  CopyIfPresent(a.stop_reason, [info](int32_t v) {
    info->set_reason(static_cast<::FirstFrameInfoReason>(v));
  });
  CopyIfPresent(a.stream_user_id,
                [info](const std::string& v) { info->set_stream_user_id(v); });
  if (allowed(1004)) {
    CopyIfPresent(a.remote_rtc_session_id, [info](const std::string& v) {
      info->set_remote_rtc_session_id(v);
    });
  }
  if (allowed(1005))
    CopyIfPresent(a.delay_hint,
                  [info](int32_t v) { info->set_elapse_offset(v); });
  if (allowed(1047))
    CopyIfPresent(a.value_1047, [info](int64_t v) { info->set_aux_value(v); });
  if (allowed(1172)) {
    CopyIfPresent(a.stop_detail, [info](int32_t v) {
      info->set_stop_value(static_cast<uint32_t>(v));
    });
  }
  if (allowed(1212)) {
    CopyIfPresent(a.pc_session_id,
                  [info](const std::string& v) { info->set_pc_session_id(v); });
  }
  if (allowed(1270)) {
    CopyIfPresent(a.capture_session_id, [info](const std::string& v) {
      info->set_capture_session_id(v);
    });
  }
  if (allowed(1400)) {
    CopyIfPresent(a.source_type, [info](int32_t v) {
      info->set_source_type(static_cast<::FirstFrameInfoSourceType>(v));
    });
  }
  if (allowed(1431))
    CopyIfPresent(a.value_1431,
                  [info](bool v) { info->set_from_base_stream(v); });
  if (allowed(1432)) {
    CopyIfPresent(a.stream_id,
                  [info](const std::string& v) { info->set_stream_id(v); });
  }
}

template <typename Allowed>
void FillCaptureEventInfo(const CaptureEventInfoArgs& a,
                          CaptureEventInfoMessage* info,
                          Allowed&& allowed) {
  CopyIfPresent(a.value_1185, [info](int32_t v) {
    info->set_event_type(static_cast<::CaptureEventInfoEventType>(v));
  });
  CopyIfPresent(a.capture_session_id, [info](const std::string& v) {
    info->set_capture_session_id(v);
  });
  CopyIfPresent(a.model, [info](const std::string& v) { info->set_model(v); });
  CopyIfPresent(a.value_1188, [info](int32_t v) {
    info->set_type(static_cast<::CaptureEventInfoType>(v));
  });
  CopyIfPresent(a.value_1189, [info](int64_t v) { info->set_elapse(v); });
  CopyIfPresent(a.value_1190, [info](int32_t v) {
    info->set_reason(static_cast<::CaptureEventInfoReason>(v));
  });
  CopyIfPresent(a.value_1191, [info](int32_t v) { info->set_error_code(v); });
  if (allowed(1192)) {
    CopyIfPresent(a.message,
                  [info](const std::string& v) { info->set_message(v); });
  }
  if (allowed(1193)) {
    CopyIfPresent(a.media_device_name, [info](const std::string& v) {
      info->set_media_device_name(v);
    });
  }
  if (allowed(1194)) {
    CopyIfPresent(a.media_device_id, [info](const std::string& v) {
      info->set_media_device_id(v);
    });
  }
}

void FillMuteInfo(const MuteInfoArgs& a, MuteInfoMessage* info) {
  CopyIfPresent(a.room_id,
                [info](const std::string& v) { info->set_room_id(v); });
  CopyIfPresent(a.stream_user_ids,
                [info](const std::string& v) { info->set_stream_user_ids(v); });
  CopyIfPresent(a.user_id,
                [info](const std::string& v) { info->set_user_id(v); });
}

// Fills a MaxExecuteTimeV1Message or a MaxPickupTimeV1Message: both have the
// same seven fields.
template <typename MaxTime>
void FillMaxTime(const WorstTaskRecord& a, MaxTime* info) {
  CopyIfPresent(a.queue_name,
                [info](const std::string& v) { info->set_thread_name(v); });
  CopyIfPresent(a.pickup_ms, [info](int64_t v) { info->set_pickup_time(v); });
  CopyIfPresent(a.execute_ms, [info](int64_t v) { info->set_execute_time(v); });
  CopyIfPresent(a.location,
                [info](const std::string& v) { info->set_from(v); });
  CopyIfPresent(a.post_ms, [info](int64_t v) { info->set_post_time(v); });
  CopyIfPresent(a.start_ms, [info](int64_t v) { info->set_start_time(v); });
  CopyIfPresent(a.finish_ms, [info](int64_t v) { info->set_end_time(v); });
}

void FillTasksInfo(const QueueTaskStatsRecord& a, TasksInfoMessage* info) {
  CopyIfPresent(a.queue_name,
                [info](const std::string& v) { info->set_thread_name(v); });
  CopyIfPresent(a.total_pickup_ms,
                [info](int32_t v) { info->set_total_pickup_time(v); });
  CopyIfPresent(a.total_execute_ms,
                [info](int32_t v) { info->set_total_execute_time(v); });
  CopyIfPresent(a.average_pickup_ms,
                [info](double v) { info->set_avg_pickup_time(v); });
  CopyIfPresent(a.average_execute_ms,
                [info](double v) { info->set_avg_execute_time(v); });
  CopyIfPresent(a.posted_before,
                [info](int32_t v) { info->set_last_post_count(v); });
  CopyIfPresent(a.posted_total, [info](int32_t v) { info->set_post_count(v); });
  CopyIfPresent(a.started_before,
                [info](int32_t v) { info->set_last_pickup_count(v); });
  CopyIfPresent(a.started_total,
                [info](int32_t v) { info->set_pickup_count(v); });
  CopyIfPresent(a.finished_before,
                [info](int32_t v) { info->set_last_execute_count(v); });
  CopyIfPresent(a.finished_total,
                [info](int32_t v) { info->set_execute_count(v); });
  if (a.worst_execute)
    FillMaxTime(*a.worst_execute, info->mutable_max_execute_time());
  if (a.worst_pickup)
    FillMaxTime(*a.worst_pickup, info->mutable_max_pickup_time());
}

void FillWorstTasks(const WorstTaskPair& a,
                    MessageInRtcTaskStatisticsMessage* info) {
  if (a.longest_execute)
    FillMaxTime(*a.longest_execute, info->mutable_max_execute_time());
  if (a.longest_pickup)
    FillMaxTime(*a.longest_pickup, info->mutable_max_pickup_time());
}

void FillCandidatePair(const CandidatePairArgs& a,
                       CandidatePairsInfoV1Message* info) {
  CopyIfPresent(a.candidate_state,
                [info](const std::string& v) { info->set_candidate_state(v); });
  CopyIfPresent(a.value_842, [info](bool v) { info->set_best_connection(v); });
  CopyIfPresent(a.value_843, [info](bool v) { info->set_writable(v); });
  CopyIfPresent(a.value_844, [info](int64_t v) {
    info->set_ping_requests_sent(static_cast<uint64_t>(v));
  });
  CopyIfPresent(a.value_847, [info](int64_t v) {
    info->set_ping_responses_sent(static_cast<uint64_t>(v));
  });
  CopyIfPresent(a.value_848, [info](int64_t v) {
    info->set_ping_requests_received(static_cast<uint64_t>(v));
  });
  CopyIfPresent(a.value_849, [info](int64_t v) {
    info->set_ping_responses_received(static_cast<uint64_t>(v));
  });
  CopyIfPresent(a.value_1025, [info](int64_t v) {
    info->set_octets_sent(static_cast<uint64_t>(v));
  });
  CopyIfPresent(a.value_1026, [info](int64_t v) {
    info->set_octets_received(static_cast<uint64_t>(v));
  });
  CopyIfPresent(a.value_1028,
                [info](double v) { info->set_current_rtt_ms(v); });
  CopyIfPresent(a.value_1325, [info](bool v) { info->set_connected(v); });
  CopyIfPresent(a.value_1326, [info](bool v) { info->set_receiving(v); });
  if (a.value_1327_to_1332[0])
    info->set_rtp_octets_sent(static_cast<uint64_t>(*a.value_1327_to_1332[0]));
  if (a.value_1327_to_1332[1])
    info->set_rtcp_octets_sent(static_cast<uint64_t>(*a.value_1327_to_1332[1]));
  if (a.value_1327_to_1332[2])
    info->set_kcp_octets_sent(static_cast<uint64_t>(*a.value_1327_to_1332[2]));
  if (a.value_1327_to_1332[3])
    info->set_rtp_octets_received(
        static_cast<uint64_t>(*a.value_1327_to_1332[3]));
  if (a.value_1327_to_1332[4])
    info->set_rtcp_octets_received(
        static_cast<uint64_t>(*a.value_1327_to_1332[4]));
  if (a.value_1327_to_1332[5])
    info->set_kcp_octets_received(
        static_cast<uint64_t>(*a.value_1327_to_1332[5]));
  CopyIfPresent(a.value_1333,
                [info](double v) { info->set_ping_loss_rate(v); });
  CopyIfPresent(a.value_1336, [info](int32_t v) {
    info->set_local_candidate_index(static_cast<uint32_t>(v));
  });
  CopyIfPresent(a.value_1337, [info](int32_t v) {
    info->set_remote_candidate_index(static_cast<uint32_t>(v));
  });
  CopyIfPresent(a.value_1438,
                [info](bool v) { info->set_standby_connection(v); });
}

void FillCandidate(const CandidateArgs& a, CandidatesInfoV1Message* info) {
  CopyIfPresent(a.value_853, [info](int32_t v) { info->set_port(v); });
  CopyIfPresent(a.protocol,
                [info](const std::string& v) { info->set_protocol(v); });
  CopyIfPresent(a.candidate_type,
                [info](const std::string& v) { info->set_candidate_type(v); });
  CopyIfPresent(a.value_856, [info](int32_t v) { info->set_priority(v); });
  CopyIfPresent(a.network_type,
                [info](const std::string& v) { info->set_networktype(v); });
  CopyIfPresent(a.candidate_ip,
                [info](const std::string& v) { info->set_candidate_ip(v); });
  CopyIfPresent(a.network_name,
                [info](const std::string& v) { info->set_network_name(v); });
  CopyIfPresent(a.value_1334, [info](int32_t v) {
    info->set_local_candidate_index(static_cast<uint32_t>(v));
  });
  CopyIfPresent(a.value_1335, [info](int32_t v) {
    info->set_remote_candidate_index(static_cast<uint32_t>(v));
  });
}

template <typename Allowed>
void FillTransportsInfo(const TransportEventArgs& a,
                        TransportsInfoMessage* info,
                        Allowed&& allowed) {
  if (a.value_62_to_66[0])
    info->set_dtls_client_hellos(static_cast<uint32_t>(*a.value_62_to_66[0]));
  if (a.value_62_to_66[1])
    info->set_dtls_server_hellos(static_cast<uint32_t>(*a.value_62_to_66[1]));
  if (a.value_62_to_66[2])
    info->set_dtls_client_key_exchanges(
        static_cast<uint32_t>(*a.value_62_to_66[2]));
  if (a.value_62_to_66[3])
    info->set_dtls_server_key_exchanges(
        static_cast<uint32_t>(*a.value_62_to_66[3]));
  if (a.value_62_to_66[4])
    info->set_dtls_session_tickets(static_cast<uint32_t>(*a.value_62_to_66[4]));
  CopyIfPresent(a.dtls_state,
                [info](const std::string& v) { info->set_dtls_state(v); });
  if (allowed(1402))
    CopyIfPresent(a.value_1402, [info](int32_t v) { info->set_wifi_rssi(v); });
  if (a.candidate_pairs) {
    for (const CandidatePairArgs& pair : *a.candidate_pairs)
      FillCandidatePair(pair, info->add_candidate_pairs());
  }
  if (a.candidates) {
    for (const CandidateArgs& candidate : *a.candidates)
      FillCandidate(candidate, info->add_candidates());
  }
}

// The checked fields of the media statistics event (key 44): fields of
// StreamsInfoMessage, PerformanceInfoMessage and PerfControlInfoMessage, as
// ranges of field numbers.
constexpr int kMediaStatisticsChecked[][2] = {
    {985, 999},   {1006, 1006}, {1008, 1014}, {1017, 1017}, {1020, 1020},
    {1029, 1034}, {1048, 1048}, {1059, 1062}, {1065, 1073}, {1081, 1082},
    {1084, 1111}, {1113, 1143}, {1145, 1171}, {1173, 1177}, {1182, 1182},
    {1195, 1211}, {1232, 1242}, {1263, 1269}, {1271, 1301}, {1303, 1307},
    {1309, 1313}, {1338, 1343}, {1359, 1360}, {1362, 1366}, {1370, 1399},
    {1403, 1414}, {1424, 1430}, {1433, 1433}, {1444, 1445}, {1448, 1449},
    {1462, 1464}, {1472, 1477}, {1480, 1514}, {1523, 1530}, {1537, 1542},
    {1550, 1556}, {1567, 1573}, {1584, 1588},
};

bool MediaStatisticsFieldChecked(int field) {
  for (const auto& range : kMediaStatisticsChecked) {
    if (field >= range[0] && field <= range[1])
      return true;
  }
  return false;
}

// Copies the present values of a stream information record, leaving out
// the checked fields that the server denies.
template <typename Allowed>
class StreamsInfoFiller final : public StreamsInfoValueSink {
 public:
  StreamsInfoFiller(StreamsInfoMessage* message, Allowed& allowed)
      : message_(message), allowed_(allowed) {}

  void OnInt32(int field, int32_t value) override {
    if (Keep(field))
      SetStreamsInfoInt(message_, field, value);
  }
  void OnUInt32(int field, uint32_t value) override {
    if (Keep(field))
      SetStreamsInfoInt(message_, field, value);
  }
  void OnInt64(int field, int64_t value) override {
    if (Keep(field))
      SetStreamsInfoInt(message_, field, value);
  }
  void OnDouble(int field, double value) override {
    if (Keep(field))
      SetStreamsInfoReal(message_, field, value);
  }
  void OnBool(int field, bool value) override {
    if (Keep(field))
      SetStreamsInfoBool(message_, field, value);
  }
  void OnText(int field, const std::string& value) override {
    if (Keep(field))
      SetStreamsInfoText(message_, field, value);
  }
  void OnInt32List(int field, const std::vector<int32_t>& values) override {
    AddAll(field, values,
           [this, field](int32_t v) { AddStreamsInfoInt(message_, field, v); });
  }
  void OnUInt32List(int field, const std::vector<uint32_t>& values) override {
    AddAll(field, values, [this, field](uint32_t v) {
      AddStreamsInfoInt(message_, field, v);
    });
  }
  void OnInt64List(int field, const std::vector<int64_t>& values) override {
    AddAll(field, values,
           [this, field](int64_t v) { AddStreamsInfoInt(message_, field, v); });
  }
  void OnDoubleList(int field, const std::vector<double>& values) override {
    AddAll(field, values,
           [this, field](double v) { AddStreamsInfoReal(message_, field, v); });
  }
  void OnBoolList(int field, const std::vector<bool>& values) override {
    AddAll(field, values,
           [this, field](bool v) { AddStreamsInfoBool(message_, field, v); });
  }
  void OnTextList(int field, const std::vector<std::string>& values) override {
    AddAll(field, values, [this, field](const std::string& v) {
      AddStreamsInfoText(message_, field, v);
    });
  }

 private:
  bool Keep(int field) {
    return !MediaStatisticsFieldChecked(field) || allowed_(field);
  }
  // A checked list is asked about once and then appended whole.
  template <typename List, typename Add>
  void AddAll(int field, const List& values, Add&& add) {
    if (!Keep(field))
      return;
    for (const auto& value : values)
      add(value);
  }

  StreamsInfoMessage* const message_;
  Allowed& allowed_;
};

template <typename Allowed>
void FillStreamsInfo(const StreamsInfoArgs& args,
                     StreamsInfoMessage* info,
                     Allowed& allowed) {
  StreamsInfoFiller<Allowed> filler(info, allowed);
  args.ForEachValue(filler);
}

// Every member of the performance record is checked under key 44, present
// or not.
template <typename Allowed>
void FillPerformanceInfo(const PerformanceValues& a,
                         PerformanceInfoMessage* info,
                         Allowed&& allowed) {
  auto copy = [&allowed](int field, const auto& holder, auto&& set) {
    if (allowed(field) && holder)
      set(*holder);
  };
  copy(985, a.cpu_app_usage, [info](float v) { info->set_cpu_app_usage(v); });
  copy(986, a.cpu_total_usage,
       [info](float v) { info->set_cpu_total_usage(v); });
  copy(987, a.app_memory_usage,
       [info](float v) { info->set_app_memory_usage(v); });
  copy(988, a.cpu_cores, [info](uint32_t v) { info->set_cpu_cores(v); });
  copy(989, a.thread_count, [info](uint32_t v) { info->set_thread_count(v); });
  copy(990, a.charge_status, [info](int32_t v) { info->set_charge_status(v); });
  copy(991, a.battery_save_status,
       [info](int32_t v) { info->set_battery_save_status(v); });
  copy(992, a.battery_level, [info](int32_t v) { info->set_battery_level(v); });
  copy(993, a.battery_temperature,
       [info](int32_t v) { info->set_battery_temperature(v); });
  copy(994, a.full_memory, [info](uint64_t v) { info->set_full_memory(v); });
  copy(995, a.total_memory_usage,
       [info](uint64_t v) { info->set_total_memory_usage(v); });
  copy(996, a.free_memory, [info](uint64_t v) { info->set_free_memory(v); });
  copy(997, a.app_memory_ratio,
       [info](float v) { info->set_app_memory_ratio(v); });
  copy(998, a.total_memory_ratio,
       [info](float v) { info->set_total_memory_ratio(v); });
  copy(999, a.thermal_state, [info](int32_t v) {
    info->set_thermal_state(static_cast<::PerformanceInfoThermalState>(v));
  });
  copy(1195, a.device_time_cpu_app_usage,
       [info](double v) { info->set_device_time_cpu_app_usage(v); });
  copy(1196, a.device_time_cpu_total_usage,
       [info](double v) { info->set_device_time_cpu_total_usage(v); });
  copy(1267, a.unused_18, [info](int32_t v) {
    info->set_device_status(static_cast<::PerformanceInfoDeviceStatus>(v));
  });
  copy(1408, a.gpu_app_usage, [info](float v) { info->set_gpu_app_usage(v); });
  copy(1409, a.gpu_total_usage,
       [info](float v) { info->set_gpu_total_usage(v); });
  copy(1410, a.screen_brightness,
       [info](int32_t v) { info->set_screen_brightness(v); });
  copy(1411, a.cpu_cur_frequency,
       [info](int64_t v) { info->set_cpu_cur_frequency(v); });
  copy(1444, a.bad_alloc_count,
       [info](uint32_t v) { info->set_bad_alloc_count(v); });
}

template <typename Allowed>
void FillPerfControlInfo(const PerfControllerStates& a,
                         PerfControlInfoMessage* info,
                         Allowed&& allowed) {
  if (allowed(1362) && a.unit_limit_state)
    info->set_unit_limit_state(*a.unit_limit_state);
  if (allowed(1363) && a.unit_global_state)
    info->set_unit_global_state(*a.unit_global_state);
  if (allowed(1364) && a.unit_local_state)
    info->set_unit_local_state(*a.unit_local_state);
}

// Copies one member of a list entry: the check first when the field is
// checked (made whether the member is present or not), then the value.
template <typename Allowed>
struct EntryCopier {
  Allowed& allowed;
  template <typename Holder, typename Set>
  void operator()(int field, bool checked, const Holder& holder, Set&& set) {
    if (checked && !allowed(field))
      return;
    if (holder)
      set(*holder);
  }
};

template <typename Allowed>
void FillDcUserMessage(const DcUserMessageEntry& a,
                       DcUserMessageMessage* m,
                       Allowed&& allowed) {
  EntryCopier<Allowed> copy{allowed};
  copy(472, false, a.peer_user_id,
       [m](const std::string& v) { m->set_dc_peer_user_id(v); });
  copy(473, false, a.sent, [m](int64_t v) { m->set_dc_send_total(v); });
  copy(474, false, a.received, [m](int64_t v) { m->set_dc_recv_total(v); });
  copy(475, false, a.acknowledged,
       [m](int64_t v) { m->set_dc_send_success(v); });
  copy(476, false, a.latency_sum, [m](int64_t v) { m->set_dc_rtt_total(v); });
  copy(477, false, a.remainder_sum,
       [m](int64_t v) { m->set_dc_rtt_rest_total(v); });
  copy(478, false, a.s2s_sum, [m](int64_t v) { m->set_dc_s2s_time_total(v); });
  copy(479, false, a.s2e_sum, [m](int64_t v) { m->set_dc_s2e_time_total(v); });
  copy(480, false, a.unused_8, [m](int64_t v) { m->set_dc_reserved_1(v); });
  copy(481, false, a.unused_9, [m](int64_t v) { m->set_dc_reserved_2(v); });
  copy(482, false, a.min_latency, [m](int64_t v) { m->set_dc_rtt_min(v); });
  copy(483, false, a.max_latency, [m](int64_t v) { m->set_dc_rtt_max(v); });
  copy(1183, true, a.kind, [m](int32_t v) {
    m->set_dc_message_type(static_cast<::DcUserMessageDcMessageType>(v));
  });
  auto u32 = [](int32_t v) { return static_cast<uint32_t>(v); };
  copy(1219, true, a.failed,
       [m, u32](int32_t v) { m->set_dc_send_failed(u32(v)); });
  copy(1220, true, a.failed_code1,
       [m, u32](int32_t v) { m->set_dc_send_failed_code_1(u32(v)); });
  copy(1221, true, a.failed_code2,
       [m, u32](int32_t v) { m->set_dc_send_failed_code_2(u32(v)); });
  copy(1222, true, a.failed_code3,
       [m, u32](int32_t v) { m->set_dc_send_failed_code_3(u32(v)); });
  copy(1223, true, a.failed_code4,
       [m, u32](int32_t v) { m->set_dc_send_failed_code_4(u32(v)); });
  copy(1224, true, a.failed_code102,
       [m, u32](int32_t v) { m->set_dc_send_failed_code_102(u32(v)); });
  copy(1225, true, a.within_201ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_201(u32(v)); });
  copy(1226, true, a.within_401ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_401(u32(v)); });
  copy(1227, true, a.within_801ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_801(u32(v)); });
  copy(1228, true, a.within_2001ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_2001(u32(v)); });
  copy(1230, true, a.binary_sent,
       [m, u32](int32_t v) { m->set_dc_send_binary_total(u32(v)); });
  copy(1459, true, a.room_id,
       [m](const std::string& v) { m->set_dc_room_id(v); });
  copy(1460, true, a.user_id,
       [m](const std::string& v) { m->set_dc_user_id(v); });
  copy(1544, true, a.channel_type, [m](int32_t v) {
    m->set_dc_config(static_cast<::DcUserMessageDcConfig>(v));
  });
  copy(1545, true, a.sent_octets, [m](int64_t v) { m->set_dc_send_octets(v); });
  copy(1546, true, a.received_octets,
       [m](int64_t v) { m->set_dc_recv_octets(v); });
}

template <typename Allowed>
void FillDcRoomMessage(const DcRoomMessageEntry& a,
                       DcRoomMessageMessage* m,
                       Allowed&& allowed) {
  EntryCopier<Allowed> copy{allowed};
  copy(484, false, a.room_id,
       [m](const std::string& v) { m->set_dc_room_id(v); });
  copy(485, false, a.sent, [m](int64_t v) { m->set_dc_send_total(v); });
  copy(486, false, a.acknowledged,
       [m](int64_t v) { m->set_dc_send_success(v); });
  copy(487, false, a.latency_sum, [m](int64_t v) { m->set_dc_rtt_total(v); });
  copy(488, false, a.unused_4, [m](int64_t v) { m->set_dc_reserved_1(v); });
  copy(489, false, a.unused_5, [m](int64_t v) { m->set_dc_reserved_2(v); });
  copy(490, false, a.min_latency, [m](int64_t v) { m->set_dc_rtt_min(v); });
  copy(491, false, a.max_latency, [m](int64_t v) { m->set_dc_rtt_max(v); });
  auto u32 = [](int32_t v) { return static_cast<uint32_t>(v); };
  copy(1213, true, a.failed,
       [m, u32](int32_t v) { m->set_dc_send_failed(u32(v)); });
  copy(1214, true, a.failed_code102,
       [m, u32](int32_t v) { m->set_dc_send_failed_code_102(u32(v)); });
  copy(1215, true, a.within_201ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_201(u32(v)); });
  copy(1216, true, a.within_401ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_401(u32(v)); });
  copy(1217, true, a.within_801ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_801(u32(v)); });
  copy(1218, true, a.within_2001ms,
       [m, u32](int32_t v) { m->set_dc_rtt_within_2001(u32(v)); });
  copy(1231, true, a.binary_sent,
       [m](int32_t v) { m->set_dc_send_binary_total(v); });
  copy(1461, true, a.user_id,
       [m](const std::string& v) { m->set_dc_user_id(v); });
  copy(1547, true, a.channel_type, [m](int32_t v) {
    m->set_dc_config(static_cast<::DcRoomMessageDcConfig>(v));
  });
  copy(1548, true, a.sent_octets, [m](int64_t v) { m->set_dc_send_octets(v); });
  copy(1549, true, a.unused_18, [m](int64_t v) { m->set_dc_recv_octets(v); });
}

RoomInfoListsMessage RoomListEntryOf(const RoomInfoEntry& entry) {
  RoomInfoListsMessage message;
  if (entry.room_id)
    message.set_room_id(*entry.room_id);
  if (entry.user_id)
    message.set_user_id(*entry.user_id);
  if (entry.rtc_session_id)
    message.set_rtc_session_id(*entry.rtc_session_id);
  return message;
}

RoomInfoEntry RoomInfoEntryOf(const RoomInfoListsMessage& message) {
  RoomInfoEntry entry;
  if (message.has_room_id())
    entry.room_id = MakeEventSlot(message.room_id());
  if (message.has_user_id())
    entry.user_id = MakeEventSlot(message.user_id());
  if (message.has_rtc_session_id())
    entry.rtc_session_id = MakeEventSlot(message.rtc_session_id());
  return entry;
}

}  // namespace serializing_writer

std::shared_ptr<TelemetryRecordTransport> LogTransferRecordTransport() {
  return std::make_shared<serializing_writer::LogTransferTransport>();
}

SerializingTelemetryEventWriter::SerializingTelemetryEventWriter(
    int32_t instance_id,
    std::shared_ptr<TelemetryRecordTransport> transport,
    WallClockUs clock)
    : instance_id_(instance_id),
      transport_(transport ? std::move(transport)
                           : LogTransferRecordTransport()),
      clock_(clock ? std::move(clock)
                   : WallClockUs(&serializing_writer::SystemClockUs)) {}

SerializingTelemetryEventWriter::~SerializingTelemetryEventWriter() = default;

template <typename Fill>
void SerializingTelemetryEventWriter::WriteEvent(int32_t event_key,
                                                 Fill&& fill) {
  // The deny check runs before the lock; the application id is copied under
  // it, as SetAppId may change it on another thread.
  std::string app_id;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    app_id = app_id_;
  }
  if (transport_->IsEventDenied(app_id, event_key))
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  common_.set_server_timestamp(
      static_cast<int64_t>(transport_->GetServerTimeMs()));
  LogWrapper envelope;
  Common* common = envelope.mutable_common();
  *common = common_;
  common->set_event_key(static_cast<::EventKey>(event_key));
  common->set_sequence_number(sequence_++);
  common->set_timestamp(clock_() / 1000);
  fill(&envelope);
  std::string record = envelope.SerializeAsString();
  transport_->Record(instance_id_, common_.engine_session_id(), event_key,
                     std::move(record));
}

bool SerializingTelemetryEventWriter::FieldAllowed(int32_t event_key,
                                                   int32_t field) {
  return !transport_->IsFieldDenied(common_.rtc_app_id(), event_key, field);
}

void SerializingTelemetryEventWriter::CopyRoomInfo(const std::string& room_key,
                                                   RoomInfo* room_info) {
  auto found = rooms_.find(room_key);
  if (found != rooms_.end())
    *room_info = found->second;
}

template <typename Change>
void SerializingTelemetryEventWriter::ChangeRoom(const std::string& room_key,
                                                 Change&& change) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = rooms_.find(room_key);
  if (found != rooms_.end())
    change(&found->second);
}

template <typename Change>
void SerializingTelemetryEventWriter::ChangeCommon(Change&& change) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  change(&common_);
}

int64_t SerializingTelemetryEventWriter::sequence() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sequence_;
}

void SerializingTelemetryEventWriter::WriteRtcSdkApiCall(
    std::string room_key,
    std::string sdk_api_name,
    int64_t value_506,
    std::string message) {
  WriteEvent(0, [&](LogWrapper* envelope) {
    RtcSdkApiCallMessage* event = envelope->mutable_rtc_sdk_api_call();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_sdk_api_name(std::move(sdk_api_name));
    event->set_error_code(value_506);
    event->set_message(std::move(message));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSdkCallback(
    std::string room_key,
    std::string sdk_callback_name,
    int64_t value_509,
    std::string message) {
  WriteEvent(1, [&](LogWrapper* envelope) {
    RtcSdkCallbackMessage* event = envelope->mutable_rtc_sdk_callback();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_sdk_callback_name(std::move(sdk_callback_name));
    event->set_error_code(value_509);
    event->set_message(std::move(message));
  });
}

void SerializingTelemetryEventWriter::WriteRtcGetConfig(int64_t value_511,
                                                        std::string message,
                                                        int64_t value_513,
                                                        std::string host,
                                                        int32_t value_515,
                                                        std::string config_id,
                                                        bool value_1467) {
  WriteEvent(2, [&](LogWrapper* envelope) {
    RtcGetConfigMessage* event = envelope->mutable_rtc_get_config();
    event->set_code(value_511);
    event->set_message(std::move(message));
    event->set_elapse(value_513);
    event->set_host(std::move(host));
    event->set_type(static_cast<::RtcGetConfigType>(value_515));
    event->set_config_id(std::move(config_id));
    if (FieldAllowed(2, 1467))
      event->set_enable_cloud_proxy(value_1467);
  });
}

void SerializingTelemetryEventWriter::WriteRtcGetConfigPhase(
    int32_t value_517,
    std::string message,
    std::string host,
    int64_t value_520,
    std::string config_id,
    std::string proxy_server,
    int32_t value_941,
    bool value_1468) {
  WriteEvent(3, [&](LogWrapper* envelope) {
    RtcGetConfigPhaseMessage* event = envelope->mutable_rtc_get_config_phase();
    event->set_http_transport_event(
        static_cast<::RtcGetConfigPhaseHttpTransportEvent>(value_517));
    event->set_message(std::move(message));
    event->set_host(std::move(host));
    event->set_elapse(value_520);
    event->set_config_id(std::move(config_id));
    event->set_proxy_server(std::move(proxy_server));
    event->set_proxy_state(
        static_cast<::RtcGetConfigPhaseProxyState>(value_941));
    if (FieldAllowed(3, 1468))
      event->set_enable_cloud_proxy(value_1468);
  });
}

void SerializingTelemetryEventWriter::WriteRtcReconnect(
    int64_t value_542,
    int32_t value_543,
    std::string stream_id,
    std::string stream_user_id,
    std::string reconnect_id,
    int32_t value_547,
    std::string pc_session_id) {
  WriteEvent(6, [&](LogWrapper* envelope) {
    RtcReconnectMessage* event = envelope->mutable_rtc_reconnect();
    event->set_value(value_542);
    event->set_message(static_cast<::RtcReconnectMessageCode>(value_543));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_reconnect_id(std::move(reconnect_id));
    event->set_reconnect_type(
        static_cast<::RtcReconnectReconnectType>(value_547));
    event->set_pc_session_id(std::move(pc_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcReconnected(
    int32_t value_549,
    std::string stream_id,
    std::string stream_user_id,
    std::string reconnect_id,
    int32_t value_553,
    std::string pc_session_id,
    int64_t value_555) {
  WriteEvent(7, [&](LogWrapper* envelope) {
    RtcReconnectedMessage* event = envelope->mutable_rtc_reconnected();
    event->set_message(static_cast<::RtcReconnectedMessageCode>(value_549));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_reconnect_id(std::move(reconnect_id));
    event->set_reconnect_type(
        static_cast<::RtcReconnectedReconnectType>(value_553));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_value(value_555);
  });
}

void SerializingTelemetryEventWriter::WriteRtcGetAccess(
    int64_t value_556,
    std::string message,
    int64_t value_558,
    int32_t value_559,
    std::string host,
    std::string httpdns_ip,
    std::string config_id,
    std::string group_config_id,
    std::string connect_session_id,
    bool value_565,
    bool value_1465) {
  WriteEvent(8, [&](LogWrapper* envelope) {
    RtcGetAccessMessage* event = envelope->mutable_rtc_get_access();
    event->set_code(value_556);
    event->set_message(std::move(message));
    event->set_elapse(value_558);
    event->set_type(static_cast<::RtcGetAccessType>(value_559));
    event->set_host(std::move(host));
    event->set_httpdns_ip(std::move(httpdns_ip));
    event->set_config_id(std::move(config_id));
    event->set_group_config_id(std::move(group_config_id));
    event->set_connect_session_id(std::move(connect_session_id));
    event->set_is_refresh(value_565);
    if (FieldAllowed(8, 1465))
      event->set_enable_cloud_proxy(value_1465);
  });
}

void SerializingTelemetryEventWriter::WriteRtcGetAccessPhase(
    std::string message,
    int32_t value_567,
    int64_t value_568,
    std::string host,
    std::string httpdns_ip,
    bool value_571,
    std::string config_id,
    std::string group_config_id,
    std::string connect_session_id,
    std::string proxy_server,
    int32_t value_943,
    bool value_1466) {
  WriteEvent(9, [&](LogWrapper* envelope) {
    RtcGetAccessPhaseMessage* event = envelope->mutable_rtc_get_access_phase();
    event->set_message(std::move(message));
    event->set_http_transport_event(
        static_cast<::RtcGetAccessPhaseHttpTransportEvent>(value_567));
    event->set_elapse(value_568);
    event->set_host(std::move(host));
    event->set_httpdns_ip(std::move(httpdns_ip));
    event->set_is_refresh(value_571);
    event->set_config_id(std::move(config_id));
    event->set_group_config_id(std::move(group_config_id));
    event->set_connect_session_id(std::move(connect_session_id));
    event->set_proxy_server(std::move(proxy_server));
    event->set_proxy_state(
        static_cast<::RtcGetAccessPhaseProxyState>(value_943));
    if (FieldAllowed(9, 1466))
      event->set_enable_cloud_proxy(value_1466);
  });
}

void SerializingTelemetryEventWriter::WriteRtcPreIceState(
    std::string message,
    int32_t value_576,
    std::string server_ip,
    std::string connection_id,
    std::string connect_session_id,
    std::string proxy_server) {
  WriteEvent(10, [&](LogWrapper* envelope) {
    RtcPreIceStateMessage* event = envelope->mutable_rtc_pre_ice_state();
    event->set_message(std::move(message));
    event->set_ice_state(static_cast<::RtcPreIceStateIceState>(value_576));
    event->set_server_ip(std::move(server_ip));
    event->set_connection_id(std::move(connection_id));
    event->set_connect_session_id(std::move(connect_session_id));
    event->set_proxy_server(std::move(proxy_server));
  });
}

void SerializingTelemetryEventWriter::WriteRtcPreIce(
    std::string message,
    int32_t value_581,
    int64_t value_582,
    int64_t value_583,
    std::string server_ip,
    std::string connection_id,
    std::string group_connection_id,
    std::string connect_session_id,
    bool value_588,
    bool value_589,
    bool value_590,
    int32_t value_1318,
    bool value_1469) {
  WriteEvent(11, [&](LogWrapper* envelope) {
    RtcPreIceMessage* event = envelope->mutable_rtc_pre_ice();
    event->set_message(std::move(message));
    event->set_connect_event(static_cast<::RtcPreIceConnectEvent>(value_581));
    event->set_elapse(value_582);
    event->set_total_elapse(value_583);
    event->set_server_ip(std::move(server_ip));
    event->set_connection_id(std::move(connection_id));
    event->set_group_connection_id(std::move(group_connection_id));
    event->set_connect_session_id(std::move(connect_session_id));
    event->set_is_cache(value_588);
    event->set_is_reconnect(value_589);
    event->set_is_dtls_or_sdes(value_590);
    if (FieldAllowed(11, 1318))
      event->set_current_ip_state(
          static_cast<::RtcPreIceCurrentIpState>(value_1318));
    if (FieldAllowed(11, 1469))
      event->set_enable_cloud_proxy(value_1469);
  });
}

void SerializingTelemetryEventWriter::WriteRtcPreConnection(
    std::string message,
    int32_t value_592,
    int64_t value_593,
    std::string connect_session_id,
    bool value_595,
    bool value_596,
    bool value_1470) {
  WriteEvent(12, [&](LogWrapper* envelope) {
    RtcPreConnectionMessage* event = envelope->mutable_rtc_pre_connection();
    event->set_message(std::move(message));
    event->set_connect_event(
        static_cast<::RtcPreConnectionConnectEvent>(value_592));
    event->set_elapse(value_593);
    event->set_connect_session_id(std::move(connect_session_id));
    event->set_is_cache(value_595);
    event->set_is_reconnect(value_596);
    if (FieldAllowed(12, 1470))
      event->set_enable_cloud_proxy(value_1470);
  });
}

void SerializingTelemetryEventWriter::WriteRtcNodeChange(
    int64_t value_597,
    std::string message,
    std::string reason,
    std::string server_ip,
    std::string connection_id,
    std::string connect_session_id) {
  WriteEvent(13, [&](LogWrapper* envelope) {
    RtcNodeChangeMessage* event = envelope->mutable_rtc_node_change();
    event->set_code(value_597);
    event->set_message(std::move(message));
    event->set_reason(std::move(reason));
    event->set_server_ip(std::move(server_ip));
    event->set_connection_id(std::move(connection_id));
    event->set_connect_session_id(std::move(connect_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcReportPreIceResult(
    int64_t value_603,
    std::string message,
    std::string host) {
  WriteEvent(14, [&](LogWrapper* envelope) {
    RtcReportPreIceResultMessage* event =
        envelope->mutable_rtc_report_pre_ice_result();
    event->set_code(value_603);
    event->set_message(std::move(message));
    event->set_host(std::move(host));
  });
}

void SerializingTelemetryEventWriter::WriteRtcIcmpPingEvent(
    int32_t value_606,
    std::string ping_host,
    std::string ping_ip,
    int64_t value_609,
    float value_610) {
  WriteEvent(15, [&](LogWrapper* envelope) {
    RtcIcmpPingEventMessage* event = envelope->mutable_rtc_icmp_ping_event();
    event->set_ping_result(
        static_cast<::RtcIcmpPingEventPingResult>(value_606));
    event->set_ping_host(std::move(ping_host));
    event->set_ping_ip(std::move(ping_ip));
    event->set_avg_rtt(value_609);
    event->set_lost_rate(value_610);
  });
}

void SerializingTelemetryEventWriter::WriteRtcSignalingMsgError(
    int64_t value_615,
    std::string message,
    int32_t value_617) {
  WriteEvent(17, [&](LogWrapper* envelope) {
    RtcSignalingMsgErrorMessage* event =
        envelope->mutable_rtc_signaling_msg_error();
    event->set_error_code(value_615);
    event->set_message(std::move(message));
    event->set_reason(static_cast<::RtcSignalingMsgErrorReason>(value_617));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSignalingSendFeedback(
    int64_t value_618,
    std::string message) {
  WriteEvent(18, [&](LogWrapper* envelope) {
    RtcSignalingSendFeedbackMessage* event =
        envelope->mutable_rtc_signaling_send_feedback();
    event->set_error_code(value_618);
    event->set_message(std::move(message));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSignaling(
    std::string room_key,
    int64_t value_620,
    std::string message,
    int32_t value_622,
    std::string signaling_type,
    std::string pc_session_id,
    std::string stream_id,
    std::string stream_user_id,
    int32_t value_627,
    int64_t value_628,
    int32_t value_1000,
    bool value_1353,
    std::string audio_session_id) {
  WriteEvent(19, [&](LogWrapper* envelope) {
    RtcSignalingMessage* event = envelope->mutable_rtc_signaling();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_error_code(value_620);
    event->set_message(std::move(message));
    event->set_signaling_event(
        static_cast<::RtcSignalingSignalingEvent>(value_622));
    event->set_signaling_type(std::move(signaling_type));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_direction(static_cast<::RtcSignalingDirection>(value_627));
    event->set_elapse(value_628);
    if (FieldAllowed(19, 1000))
      event->set_half_rtt(value_1000);
    if (FieldAllowed(19, 1353))
      event->set_is_screen(value_1353);
    if (FieldAllowed(19, 1354))
      event->set_audio_session_id(std::move(audio_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcJoinRoom(
    std::string room_key,
    int64_t value_632,
    std::string deviceModel,
    std::string deviceManufacturer,
    int64_t value_636) {
  WriteEvent(20, [&](LogWrapper* envelope) {
    RtcJoinRoomMessage* event = envelope->mutable_rtc_join_room();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_code(value_632);
    event->set_devicemodel(std::move(deviceModel));
    event->set_devicemanufacturer(std::move(deviceManufacturer));
    event->set_elapse(value_636);
  });
}

void SerializingTelemetryEventWriter::WriteRtcLeaveRoom(std::string room_key,
                                                        int64_t value_639,
                                                        std::string message,
                                                        int64_t value_641) {
  WriteEvent(21, [&](LogWrapper* envelope) {
    RtcLeaveRoomMessage* event = envelope->mutable_rtc_leave_room();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_code(value_639);
    event->set_message(std::move(message));
    event->set_elapse(value_641);
  });
}

void SerializingTelemetryEventWriter::WriteRtcBeginCreateOffer(
    std::string room_key,
    int32_t value_642,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    bool value_1345) {
  WriteEvent(22, [&](LogWrapper* envelope) {
    RtcBeginCreateOfferMessage* event =
        envelope->mutable_rtc_begin_create_offer();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_direction(
        static_cast<::RtcBeginCreateOfferDirection>(value_642));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    if (FieldAllowed(22, 1345))
      event->set_is_screen(value_1345);
  });
}

void SerializingTelemetryEventWriter::WriteRtcCreateOffer(
    std::string room_key,
    int64_t value_646,
    int32_t value_648,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_652,
    bool value_1346) {
  WriteEvent(23, [&](LogWrapper* envelope) {
    RtcCreateOfferMessage* event = envelope->mutable_rtc_create_offer();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_error_code(value_646);
    event->set_direction(static_cast<::RtcCreateOfferDirection>(value_648));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapse(value_652);
    if (FieldAllowed(23, 1346))
      event->set_is_screen(value_1346);
  });
}

void SerializingTelemetryEventWriter::WriteRtcSetDescription(
    std::string room_key,
    int64_t value_653,
    std::string message,
    int32_t value_655,
    int32_t value_656,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_660,
    std::string media_server_ip,
    bool value_1347,
    std::string audio_session_id) {
  WriteEvent(24, [&](LogWrapper* envelope) {
    RtcSetDescriptionMessage* event = envelope->mutable_rtc_set_description();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_error_code(value_653);
    event->set_message(std::move(message));
    event->set_is_local(static_cast<::RtcSetDescriptionIsLocal>(value_655));
    event->set_direction(static_cast<::RtcSetDescriptionDirection>(value_656));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapse(value_660);
    event->set_media_server_ip(std::move(media_server_ip));
    if (FieldAllowed(24, 1347))
      event->set_is_screen(value_1347);
    if (FieldAllowed(24, 1356))
      event->set_audio_session_id(std::move(audio_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcRecvAnswer(
    std::string room_key,
    int64_t value_662,
    int32_t value_663,
    int64_t value_664,
    int32_t value_666,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_670,
    std::string media_server_ip,
    bool value_1348,
    std::string audio_session_id) {
  WriteEvent(25, [&](LogWrapper* envelope) {
    RtcRecvAnswerMessage* event = envelope->mutable_rtc_recv_answer();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_error_code(value_662);
    event->set_answer_type(static_cast<::RtcRecvAnswerAnswerType>(value_663));
    event->set_sequence_id(value_664);
    event->set_direction(static_cast<::RtcRecvAnswerDirection>(value_666));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapse(value_670);
    event->set_media_server_ip(std::move(media_server_ip));
    if (FieldAllowed(25, 1348))
      event->set_is_screen(value_1348);
    if (FieldAllowed(25, 1355))
      event->set_audio_session_id(std::move(audio_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcPublish(
    std::string room_key,
    int64_t value_672,
    std::string message,
    std::string stream_id,
    std::string stream_user_id,
    int32_t value_676,
    std::string pc_session_id,
    int64_t value_678,
    int32_t value_679,
    std::string media_server_ip,
    bool value_1350) {
  WriteEvent(26, [&](LogWrapper* envelope) {
    RtcPublishMessage* event = envelope->mutable_rtc_publish();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_error_code(value_672);
    event->set_message(std::move(message));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_direction(static_cast<::RtcPublishDirection>(value_676));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapsed(value_678);
    event->set_media_type(static_cast<::RtcPublishMediaType>(value_679));
    event->set_media_server_ip(std::move(media_server_ip));
    if (FieldAllowed(26, 1350))
      event->set_is_screen(value_1350);
  });
}

void SerializingTelemetryEventWriter::WriteRtcSubscribe(
    std::string room_key,
    int64_t value_683,
    std::string message,
    std::string stream_id,
    std::string stream_user_id,
    int32_t value_687,
    std::string pc_session_id,
    int64_t value_689,
    int32_t value_690,
    std::string media_server_ip,
    bool value_1349,
    std::string audio_session_id) {
  WriteEvent(27, [&](LogWrapper* envelope) {
    RtcSubscribeMessage* event = envelope->mutable_rtc_subscribe();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_error_code(value_683);
    event->set_message(std::move(message));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_direction(static_cast<::RtcSubscribeDirection>(value_687));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapsed(value_689);
    event->set_media_type(static_cast<::RtcSubscribeMediaType>(value_690));
    event->set_media_server_ip(std::move(media_server_ip));
    if (FieldAllowed(27, 1349))
      event->set_is_screen(value_1349);
    if (FieldAllowed(27, 1357))
      event->set_audio_session_id(std::move(audio_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteFirstRemoteAudioRender(
    std::string room_key,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_697,
    bool value_1352,
    std::string audio_session_id) {
  WriteEvent(28, [&](LogWrapper* envelope) {
    FirstRemoteAudioRenderMessage* event =
        envelope->mutable_first_remote_audio_render();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapsed(value_697);
    if (FieldAllowed(28, 1352))
      event->set_is_screen(value_1352);
    if (FieldAllowed(28, 1358))
      event->set_audio_session_id(std::move(audio_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteFirstRemoteVideoRender(
    std::string room_key,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_701,
    bool value_1351) {
  WriteEvent(29, [&](LogWrapper* envelope) {
    FirstRemoteVideoRenderMessage* event =
        envelope->mutable_first_remote_video_render();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_elapsed(value_701);
    if (FieldAllowed(29, 1351))
      event->set_is_screen(value_1351);
  });
}

void SerializingTelemetryEventWriter::WriteRtcIceState(
    int64_t value_702,
    std::string message,
    int32_t value_704,
    int32_t value_705,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    std::string peer_connection_id,
    int64_t value_710,
    std::string media_server_ip,
    std::string ice_config,
    std::string proxy_server) {
  WriteEvent(30, [&](LogWrapper* envelope) {
    RtcIceStateMessage* event = envelope->mutable_rtc_ice_state();
    event->set_error_code(value_702);
    event->set_message(std::move(message));
    event->set_ice_state(static_cast<::RtcIceStateIceState>(value_704));
    event->set_direction(static_cast<::RtcIceStateDirection>(value_705));
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_peer_connection_id(std::move(peer_connection_id));
    event->set_elapsed(value_710);
    event->set_media_server_ip(std::move(media_server_ip));
    event->set_ice_config(std::move(ice_config));
    event->set_proxy_server(std::move(proxy_server));
  });
}

void SerializingTelemetryEventWriter::WriteRtcPublishStat(std::string room_key,
                                                          int32_t value_720,
                                                          int32_t value_721,
                                                          int32_t value_722,
                                                          int32_t value_723,
                                                          int64_t value_724,
                                                          int32_t value_725) {
  WriteEvent(33, [&](LogWrapper* envelope) {
    RtcPublishStatMessage* event = envelope->mutable_rtc_publish_stat();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_result(static_cast<::RtcPublishStatResult>(value_720));
    event->set_is_screen(static_cast<::RtcPublishStatIsScreen>(value_721));
    event->set_stream_state(
        static_cast<::RtcPublishStatStreamState>(value_722));
    event->set_ice_state(static_cast<::RtcPublishStatIceState>(value_723));
    event->set_request_time(value_724);
    event->set_message(static_cast<::RtcPublishStatMessageCode>(value_725));
  });
}

void SerializingTelemetryEventWriter::WriteRtcPublishFail(
    std::string room_key,
    int32_t value_726,
    std::string pc_session_id,
    int64_t value_728,
    int32_t value_729,
    int32_t value_730) {
  WriteEvent(34, [&](LogWrapper* envelope) {
    RtcPublishFailMessage* event = envelope->mutable_rtc_publish_fail();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_is_screen(static_cast<::RtcPublishFailIsScreen>(value_726));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_request_time(value_728);
    event->set_message(static_cast<::RtcPublishFailMessageCode>(value_729));
    event->set_have_success_event(
        static_cast<::RtcPublishFailHaveSuccessEvent>(value_730));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSubscribeStat(
    std::string room_key,
    int32_t value_733,
    int32_t value_734,
    int32_t value_735,
    int64_t value_736,
    int32_t value_737,
    std::string stream_user_id) {
  WriteEvent(35, [&](LogWrapper* envelope) {
    RtcSubscribeStatMessage* event = envelope->mutable_rtc_subscribe_stat();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_result(static_cast<::RtcSubscribeStatResult>(value_733));
    event->set_stream_state(
        static_cast<::RtcSubscribeStatStreamState>(value_734));
    event->set_ice_state(static_cast<::RtcSubscribeStatIceState>(value_735));
    event->set_request_time(value_736);
    event->set_message(static_cast<::RtcSubscribeStatMessageCode>(value_737));
    event->set_stream_user_id(std::move(stream_user_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSubscribeFail(
    std::string room_key,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_742,
    int32_t value_743,
    int32_t value_744) {
  WriteEvent(36, [&](LogWrapper* envelope) {
    RtcSubscribeFailMessage* event = envelope->mutable_rtc_subscribe_fail();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_stream_id(std::move(stream_id));
    event->set_stream_user_id(std::move(stream_user_id));
    event->set_pc_session_id(std::move(pc_session_id));
    event->set_request_time(value_742);
    event->set_message(static_cast<::RtcSubscribeFailMessageCode>(value_743));
    event->set_have_success_event(
        static_cast<::RtcSubscribeFailHaveSuccessEvent>(value_744));
  });
}

void SerializingTelemetryEventWriter::WriteMediaStartProcess(
    std::string room_key,
    const MediaStartInfoArgs& media_start_info,
    std::string stream_id,
    int32_t value_748,
    int32_t value_1063,
    std::string pc_session_id) {
  WriteEvent(37, [&](LogWrapper* envelope) {
    MediaStartProcessMessage* event = envelope->mutable_media_start_process();
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillMediaStartInfo(media_start_info,
                                           event->mutable_media_start_info());
    event->set_stream_id(std::move(stream_id));
    event->set_direction(static_cast<::MediaStartProcessDirection>(value_748));
    if (FieldAllowed(37, 1063))
      event->set_media_type(
          static_cast<::MediaStartProcessMediaType>(value_1063));
    if (FieldAllowed(37, 1064))
      event->set_pc_session_id(std::move(pc_session_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcAudioDevice(int32_t value_754,
                                                          std::string message,
                                                          int64_t value_756) {
  WriteEvent(40, [&](LogWrapper* envelope) {
    RtcAudioDeviceMessage* event = envelope->mutable_rtc_audio_device();
    event->set_audio_event(static_cast<::RtcAudioDeviceAudioEvent>(value_754));
    event->set_message(std::move(message));
    event->set_error_code(value_756);
  });
}

void SerializingTelemetryEventWriter::WriteRtcPermission(int32_t value_757,
                                                         int32_t value_758,
                                                         int32_t value_759) {
  WriteEvent(41, [&](LogWrapper* envelope) {
    RtcPermissionMessage* event = envelope->mutable_rtc_permission();
    event->set_permission_type(
        static_cast<::RtcPermissionPermissionType>(value_757));
    event->set_message(static_cast<::RtcPermissionMessageCode>(value_758));
    event->set_authorization_status(
        static_cast<::RtcPermissionAuthorizationStatus>(value_759));
  });
}

void SerializingTelemetryEventWriter::WriteRtcTaskStatistics(
    const std::vector<QueueTaskStatsRecord>& tasks_info,
    const WorstTaskPair& worst_tasks,
    float value_760,
    float value_761,
    float value_762,
    int64_t value_763,
    int64_t value_764,
    std::string media_server_ip) {
  WriteEvent(42, [&](LogWrapper* envelope) {
    RtcTaskStatisticsMessage* event = envelope->mutable_rtc_task_statistics();
    for (const QueueTaskStatsRecord& task : tasks_info)
      serializing_writer::FillTasksInfo(task, event->add_tasks_info());
    serializing_writer::FillWorstTasks(
        worst_tasks, event->mutable_message_in_rtc_task_statistics());
    event->set_cpu_app_usage(value_760);
    event->set_cpu_total_usage(value_761);
    event->set_app_memory_usage(value_762);
    event->set_max_pickup_time(value_763);
    event->set_max_execute_time(value_764);
    event->set_media_server_ip(std::move(media_server_ip));
  });
}

void SerializingTelemetryEventWriter::WriteRtcTransportStatistics(
    const TransportEventArgs& transports_info,
    std::string media_server_ip) {
  WriteEvent(43, [&](LogWrapper* envelope) {
    RtcTransportStatisticsMessage* event =
        envelope->mutable_rtc_transport_statistics();
    auto allowed = [this](int field) { return FieldAllowed(43, field); };
    serializing_writer::FillTransportsInfo(
        transports_info, event->mutable_transports_info(), allowed);
    event->set_media_server_ip(std::move(media_server_ip));
  });
}

void SerializingTelemetryEventWriter::WriteRtcMediaStatistics(
    const StreamsInfoArgs& streams_info,
    const PerformanceValues& performance_info,
    const PerfControllerStates& perf_control_info,
    std::string media_server_ip,
    float value_768,
    float value_769,
    float value_770) {
  WriteEvent(44, [&](LogWrapper* envelope) {
    RtcMediaStatisticsMessage* event = envelope->mutable_rtc_media_statistics();
    auto allowed = [this](int field) { return FieldAllowed(44, field); };
    serializing_writer::FillStreamsInfo(streams_info,
                                        event->mutable_streams_info(), allowed);
    serializing_writer::FillPerformanceInfo(
        performance_info, event->mutable_performance_info(), allowed);
    serializing_writer::FillPerfControlInfo(
        perf_control_info, event->mutable_perf_control_info(), allowed);
    event->set_media_server_ip(std::move(media_server_ip));
    event->set_cpu_app_usage(value_768);
    event->set_cpu_total_usage(value_769);
    event->set_app_memory_usage(value_770);
  });
}

void SerializingTelemetryEventWriter::WriteRtcMessageStatistics(
    const std::vector<DcUserMessageEntry>& dc_user_messages,
    const std::vector<DcRoomMessageEntry>& dc_room_messages,
    std::string media_server_ip) {
  WriteEvent(45, [&](LogWrapper* envelope) {
    RtcMessageStatisticsMessage* event =
        envelope->mutable_rtc_message_statistics();
    auto allowed = [this](int field) { return FieldAllowed(45, field); };
    for (const DcUserMessageEntry& entry : dc_user_messages)
      serializing_writer::FillDcUserMessage(entry, event->add_dc_user_message(),
                                            allowed);
    for (const DcRoomMessageEntry& entry : dc_room_messages)
      serializing_writer::FillDcRoomMessage(entry, event->add_dc_room_message(),
                                            allowed);
    event->set_media_server_ip(std::move(media_server_ip));
  });
}

void SerializingTelemetryEventWriter::WriteRtcError(std::string room_key,
                                                    std::string message,
                                                    int64_t value_774) {
  WriteEvent(46, [&](LogWrapper* envelope) {
    RtcErrorMessage* event = envelope->mutable_rtc_error();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_message(std::move(message));
    event->set_error_code(value_774);
  });
}

void SerializingTelemetryEventWriter::WriteRtcInvokeStatus(
    std::string room_key,
    std::string message,
    int64_t value_776,
    std::string sdk_api_name,
    std::string stream_id,
    int64_t value_779) {
  WriteEvent(47, [&](LogWrapper* envelope) {
    RtcInvokeStatusMessage* event = envelope->mutable_rtc_invoke_status();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_message(std::move(message));
    event->set_status_code(value_776);
    event->set_sdk_api_name(std::move(sdk_api_name));
    event->set_stream_id(std::move(stream_id));
    event->set_elapsed(value_779);
  });
}

void SerializingTelemetryEventWriter::WriteAudioDeviceEvent(
    std::string message,
    int64_t value_782,
    std::string sdk_api_name) {
  WriteEvent(49, [&](LogWrapper* envelope) {
    AudioDeviceEventMessage* event = envelope->mutable_audio_device_event();
    event->set_message(std::move(message));
    event->set_rtc_error(value_782);
    event->set_sdk_api_name(std::move(sdk_api_name));
  });
}

void SerializingTelemetryEventWriter::WriteRtcCryptError(int32_t value_784,
                                                         int32_t value_785,
                                                         int32_t value_786,
                                                         int32_t value_787) {
  WriteEvent(50, [&](LogWrapper* envelope) {
    RtcCryptErrorMessage* event = envelope->mutable_rtc_crypt_error();
    event->set_elapsed(value_784);
    event->set_output_capacity(static_cast<uint32_t>(value_785));
    event->set_output_size(static_cast<uint32_t>(value_786));
    event->set_encrypt_type(static_cast<::RtcCryptErrorEncryptType>(value_787));
  });
}

void SerializingTelemetryEventWriter::WriteRtcFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(51, [&](LogWrapper* envelope) {
    RtcFirstFrameMessage* event = envelope->mutable_rtc_first_frame();
    auto allowed = [this](int field) { return FieldAllowed(51, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcMuteRemote(
    const std::vector<MuteInfoArgs>& mute_infos,
    int32_t value_802) {
  WriteEvent(52, [&](LogWrapper* envelope) {
    RtcMuteRemoteMessage* event = envelope->mutable_rtc_mute_remote();
    for (const MuteInfoArgs& mute : mute_infos)
      serializing_writer::FillMuteInfo(mute, event->add_mute_info());
    event->set_media_type(static_cast<::RtcMuteRemoteMediaType>(value_802));
  });
}

void SerializingTelemetryEventWriter::WriteSdkInitEngine(int64_t value_811,
                                                         int32_t value_812,
                                                         int32_t value_1443) {
  WriteEvent(53, [&](LogWrapper* envelope) {
    SdkInitEngineMessage* event = envelope->mutable_sdk_init_engine();
    event->set_startup_timestamp(value_811);
    event->set_type(static_cast<::SdkInitEngineType>(value_812));
    if (FieldAllowed(53, 1443))
      event->set_engine_count(value_1443);
  });
}

void SerializingTelemetryEventWriter::WriteJoinRoom(std::string room_key,
                                                    int32_t value_813,
                                                    int64_t value_814,
                                                    bool value_815,
                                                    int32_t value_816,
                                                    int32_t value_1229,
                                                    bool value_1435,
                                                    int64_t value_1436,
                                                    bool value_1471) {
  WriteEvent(54, [&](LogWrapper* envelope) {
    JoinRoomMessage* event = envelope->mutable_join_room();
    CopyRoomInfo(room_key, event->mutable_room_info());
    event->set_type(static_cast<::JoinRoomType>(value_813));
    event->set_start_timestamp(value_814);
    event->set_success(value_815);
    event->set_reason(static_cast<::JoinRoomReason>(value_816));
    if (FieldAllowed(54, 1229))
      event->set_system_uptime(value_1229);
    if (FieldAllowed(54, 1435))
      event->set_no_cached_config(value_1435);
    if (FieldAllowed(54, 1436))
      event->set_elapsed(value_1436);
    if (FieldAllowed(54, 1471))
      event->set_has_cloud_proxy(value_1471);
  });
}

void SerializingTelemetryEventWriter::WriteRtcUdpProxy(std::string proxy_server,
                                                       int32_t value_947) {
  WriteEvent(55, [&](LogWrapper* envelope) {
    RtcUdpProxyMessage* event = envelope->mutable_rtc_udp_proxy();
    event->set_proxy_server(std::move(proxy_server));
    event->set_proxy_state(static_cast<::RtcUdpProxyProxyState>(value_947));
  });
}

void SerializingTelemetryEventWriter::WriteP2pConnectionStatus(
    std::string peer_user_id,
    int32_t value_971,
    int64_t value_972,
    std::string message,
    int32_t value_1521) {
  WriteEvent(57, [&](LogWrapper* envelope) {
    P2pConnectionStatusMessage* event =
        envelope->mutable_p2p_connection_status();
    event->set_peer_user_id(std::move(peer_user_id));
    event->set_status(static_cast<::P2pConnectionStatusStatus>(value_971));
    event->set_elapsed(value_972);
    if (FieldAllowed(57, 1369))
      event->set_message(std::move(message));
    if (FieldAllowed(57, 1521))
      event->set_remote_candidate_type(
          static_cast<::P2pConnectionStatusRemoteCandidateType>(value_1521));
  });
}

void SerializingTelemetryEventWriter::WriteP2pConnectClosed(
    bool value_973,
    std::string message) {
  WriteEvent(58, [&](LogWrapper* envelope) {
    P2pConnectClosedMessage* event = envelope->mutable_p2p_connect_closed();
    event->set_selected(value_973);
    if (FieldAllowed(58, 1368))
      event->set_message(std::move(message));
  });
}

void SerializingTelemetryEventWriter::WriteRtcDeviceError(
    int32_t value_1035,
    int32_t value_1036,
    int32_t value_1037,
    int32_t value_1038,
    std::string system_api,
    std::string call_parameters,
    std::string location,
    std::string message,
    std::string media_device_id,
    std::string media_device_name,
    int64_t value_1243,
    int32_t value_1244,
    std::string event_session_id,
    std::string device_pid,
    std::string device_vid,
    int32_t value_1262,
    int32_t value_1367) {
  WriteEvent(59, [&](LogWrapper* envelope) {
    RtcDeviceErrorMessage* event = envelope->mutable_rtc_device_error();
    if (FieldAllowed(59, 1035))
      event->set_device_type(
          static_cast<::RtcDeviceErrorDeviceType>(value_1035));
    if (FieldAllowed(59, 1036))
      event->set_device_stage(value_1036);
    if (FieldAllowed(59, 1037))
      event->set_rtc_error(value_1037);
    if (FieldAllowed(59, 1038))
      event->set_system_error_code(value_1038);
    if (FieldAllowed(59, 1039))
      event->set_system_api(std::move(system_api));
    if (FieldAllowed(59, 1040))
      event->set_call_parameters(std::move(call_parameters));
    if (FieldAllowed(59, 1041))
      event->set_location(std::move(location));
    if (FieldAllowed(59, 1042))
      event->set_message(std::move(message));
    if (FieldAllowed(59, 1043))
      event->set_media_device_id(std::move(media_device_id));
    if (FieldAllowed(59, 1044))
      event->set_media_device_name(std::move(media_device_name));
    if (FieldAllowed(59, 1243))
      event->set_elapse(value_1243);
    if (FieldAllowed(59, 1244))
      event->set_scenario(static_cast<::RtcDeviceErrorScenario>(value_1244));
    if (FieldAllowed(59, 1245))
      event->set_event_session_id(std::move(event_session_id));
    if (FieldAllowed(59, 1246))
      event->set_device_pid(std::move(device_pid));
    if (FieldAllowed(59, 1247))
      event->set_device_vid(std::move(device_vid));
    if (FieldAllowed(59, 1262))
      event->set_media_mode(static_cast<::RtcDeviceErrorMediaMode>(value_1262));
    if (FieldAllowed(59, 1367))
      event->set_device_stage_name(
          static_cast<::RtcDeviceErrorDeviceStageName>(value_1367));
  });
}

void SerializingTelemetryEventWriter::WriteDarEvuroDevice(
    std::string media_device_id,
    std::string media_device_name) {
  WriteEvent(60, [&](LogWrapper* envelope) {
    DarEvuroDeviceMessage* event = envelope->mutable_rtc_video_device();
    if (FieldAllowed(60, 1045))
      event->set_media_device_id(std::move(media_device_id));
    if (FieldAllowed(60, 1046))
      event->set_media_device_name(std::move(media_device_name));
  });
}

void SerializingTelemetryEventWriter::WriteDarEvuroCaptureEvent(
    const CaptureEventInfoArgs& capture_event_info) {
  WriteEvent(61, [&](LogWrapper* envelope) {
    DarEvuroCaptureEventMessage* event =
        envelope->mutable_rtc_video_capture_event();
    auto allowed = [this](int field) { return FieldAllowed(61, field); };
    serializing_writer::FillCaptureEventInfo(
        capture_event_info, event->mutable_capture_event_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcEncodeFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(62, [&](LogWrapper* envelope) {
    RtcEncodeFirstFrameMessage* event =
        envelope->mutable_rtc_encode_first_frame();
    auto allowed = [this](int field) { return FieldAllowed(62, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcFirstFrameEncoded(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(63, [&](LogWrapper* envelope) {
    RtcFirstFrameEncodedMessage* event =
        envelope->mutable_rtc_first_frame_encoded();
    auto allowed = [this](int field) { return FieldAllowed(63, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcSendFirstPacket(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(64, [&](LogWrapper* envelope) {
    RtcSendFirstPacketMessage* event =
        envelope->mutable_rtc_send_first_packet();
    auto allowed = [this](int field) { return FieldAllowed(64, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcRecvFirstPacket(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(65, [&](LogWrapper* envelope) {
    RtcRecvFirstPacketMessage* event =
        envelope->mutable_rtc_recv_first_packet();
    auto allowed = [this](int field) { return FieldAllowed(65, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcRecvFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(66, [&](LogWrapper* envelope) {
    RtcRecvFirstFrameMessage* event = envelope->mutable_rtc_recv_first_frame();
    auto allowed = [this](int field) { return FieldAllowed(66, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcDecodeFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_info) {
  WriteEvent(67, [&](LogWrapper* envelope) {
    RtcDecodeFirstFrameMessage* event =
        envelope->mutable_rtc_decode_first_frame();
    auto allowed = [this](int field) { return FieldAllowed(67, field); };
    CopyRoomInfo(room_key, event->mutable_room_info());
    serializing_writer::FillFirstFrameInfo(
        first_frame_info, event->mutable_first_frame_info(), allowed);
  });
}

void SerializingTelemetryEventWriter::WriteRtcInterruptState(
    int32_t value_1248,
    int32_t value_1249,
    int32_t value_1250,
    int64_t value_1308) {
  WriteEvent(68, [&](LogWrapper* envelope) {
    RtcInterruptStateMessage* event = envelope->mutable_rtc_interrupt_state();
    event->set_interrupt_count(static_cast<uint32_t>(value_1248));
    if (FieldAllowed(68, 1249))
      event->set_ice_state(
          static_cast<::RtcInterruptStateIceState>(value_1249));
    if (FieldAllowed(68, 1250))
      event->set_reason(static_cast<::RtcInterruptStateReason>(value_1250));
    event->set_error_code(value_1308);
  });
}

void SerializingTelemetryEventWriter::WriteRtcAudioDeviceEvent(
    int32_t value_1251,
    int32_t value_1252,
    std::string event_session_id,
    int64_t value_1254,
    int64_t value_1255,
    std::string message,
    std::string media_device_name,
    std::string media_device_id,
    std::string device_vid,
    std::string device_pid,
    int32_t value_1261) {
  WriteEvent(69, [&](LogWrapper* envelope) {
    RtcAudioDeviceEventMessage* event =
        envelope->mutable_rtc_audio_device_event();
    if (FieldAllowed(69, 1251))
      event->set_device_type(
          static_cast<::RtcAudioDeviceEventDeviceType>(value_1251));
    if (FieldAllowed(69, 1252))
      event->set_event_type(
          static_cast<::RtcAudioDeviceEventEventType>(value_1252));
    if (FieldAllowed(69, 1253))
      event->set_event_session_id(std::move(event_session_id));
    if (FieldAllowed(69, 1254))
      event->set_elapse(value_1254);
    if (FieldAllowed(69, 1255))
      event->set_system_error_code(value_1255);
    if (FieldAllowed(69, 1256))
      event->set_message(std::move(message));
    if (FieldAllowed(69, 1257))
      event->set_media_device_name(std::move(media_device_name));
    if (FieldAllowed(69, 1258))
      event->set_media_device_id(std::move(media_device_id));
    if (FieldAllowed(69, 1259))
      event->set_device_vid(std::move(device_vid));
    if (FieldAllowed(69, 1260))
      event->set_device_pid(std::move(device_pid));
    if (FieldAllowed(69, 1261))
      event->set_reason(static_cast<::RtcAudioDeviceEventReason>(value_1261));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSendSignaling(
    std::string room_key,
    int32_t value_1319,
    int32_t value_1320,
    int32_t value_1321,
    int32_t value_1322,
    int32_t value_1323) {
  WriteEvent(70, [&](LogWrapper* envelope) {
    RtcSendSignalingMessage* event = envelope->mutable_rtc_send_signaling();
    CopyRoomInfo(room_key, event->mutable_room_info());
    if (FieldAllowed(70, 1319))
      event->set_signaling_event(
          static_cast<::RtcSendSignalingSignalingEvent>(value_1319));
    if (FieldAllowed(70, 1320))
      event->set_signaling_type(
          static_cast<::RtcSendSignalingSignalingType>(value_1320));
    if (FieldAllowed(70, 1321))
      event->set_rtt(value_1321);
    if (FieldAllowed(70, 1322))
      event->set_rto(value_1322);
    if (FieldAllowed(70, 1323))
      event->set_message_id(static_cast<uint32_t>(value_1323));
  });
}

void SerializingTelemetryEventWriter::WriteRtcIceWorkerInvoke(
    std::string room_key,
    std::string connection_id) {
  WriteEvent(71, [&](LogWrapper* envelope) {
    RtcIceWorkerInvokeMessage* event =
        envelope->mutable_rtc_ice_worker_invoke();
    CopyRoomInfo(room_key, event->mutable_room_info());
    if (FieldAllowed(71, 1344))
      event->set_connection_id(std::move(connection_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcNetDetectEvent(
    int32_t value_1415,
    std::string host,
    int32_t value_1417,
    std::string config_id,
    std::string group_config_id,
    int64_t value_1420,
    std::string reason,
    std::string message,
    int64_t value_1423) {
  WriteEvent(72, [&](LogWrapper* envelope) {
    RtcNetDetectEventMessage* event = envelope->mutable_rtc_net_detect_event();
    if (FieldAllowed(72, 1415))
      event->set_detect_method(
          static_cast<::RtcNetDetectEventDetectMethod>(value_1415));
    if (FieldAllowed(72, 1416))
      event->set_host(std::move(host));
    if (FieldAllowed(72, 1417))
      event->set_type(static_cast<::RtcNetDetectEventType>(value_1417));
    if (FieldAllowed(72, 1418))
      event->set_config_id(std::move(config_id));
    if (FieldAllowed(72, 1419))
      event->set_group_config_id(std::move(group_config_id));
    if (FieldAllowed(72, 1420))
      event->set_code(value_1420);
    if (FieldAllowed(72, 1421))
      event->set_reason(std::move(reason));
    if (FieldAllowed(72, 1422))
      event->set_message(std::move(message));
    if (FieldAllowed(72, 1423))
      event->set_elapsed(value_1423);
  });
}

void SerializingTelemetryEventWriter::WriteRtcMultiLinkState(
    std::string message,
    int32_t value_1440,
    std::string connection_id) {
  WriteEvent(73, [&](LogWrapper* envelope) {
    RtcMultiLinkStateMessage* event = envelope->mutable_rtc_multi_link_state();
    if (FieldAllowed(73, 1439))
      event->set_message(std::move(message));
    if (FieldAllowed(73, 1440))
      event->set_status(static_cast<::RtcMultiLinkStateStatus>(value_1440));
    if (FieldAllowed(73, 1441))
      event->set_connection_id(std::move(connection_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcMultiLinkConfig(
    std::string message,
    int32_t value_1447) {
  WriteEvent(74, [&](LogWrapper* envelope) {
    RtcMultiLinkConfigMessage* event =
        envelope->mutable_rtc_multi_link_config();
    if (FieldAllowed(74, 1446))
      event->set_message(std::move(message));
    if (FieldAllowed(74, 1447))
      event->set_event(static_cast<::RtcMultiLinkConfigEvent>(value_1447));
  });
}

void SerializingTelemetryEventWriter::WriteRtcResourceDownload(
    std::string name,
    bool value_1451,
    std::string version,
    std::string hash,
    std::string message,
    int32_t value_1455,
    int32_t value_1456,
    int32_t value_1457,
    std::string config_id) {
  WriteEvent(75, [&](LogWrapper* envelope) {
    RtcResourceDownloadMessage* event =
        envelope->mutable_rtc_resource_download();
    if (FieldAllowed(75, 1450))
      event->set_name(std::move(name));
    if (FieldAllowed(75, 1451))
      event->set_success(value_1451);
    if (FieldAllowed(75, 1452))
      event->set_version(std::move(version));
    if (FieldAllowed(75, 1453))
      event->set_hash(std::move(hash));
    if (FieldAllowed(75, 1454))
      event->set_message(std::move(message));
    if (FieldAllowed(75, 1455))
      event->set_code(value_1455);
    if (FieldAllowed(75, 1456))
      event->set_type(static_cast<::RtcResourceDownloadType>(value_1456));
    if (FieldAllowed(75, 1457))
      event->set_event_type(
          static_cast<::RtcResourceDownloadEventType>(value_1457));
    if (FieldAllowed(75, 1458))
      event->set_config_id(std::move(config_id));
  });
}

void SerializingTelemetryEventWriter::WriteP2pNatProbeEvent(
    int32_t value_1516,
    int32_t value_1517,
    std::string maping_probe_addr,
    std::string filter_probe_addr,
    std::string p2p_connection_id) {
  WriteEvent(76, [&](LogWrapper* envelope) {
    P2pNatProbeEventMessage* event = envelope->mutable_p2p_nat_probe_event();
    if (FieldAllowed(76, 1516))
      event->set_maping_type(
          static_cast<::P2pNatProbeEventMappingType>(value_1516));
    if (FieldAllowed(76, 1517))
      event->set_filter_type(
          static_cast<::P2pNatProbeEventFilterType>(value_1517));
    if (FieldAllowed(76, 1518))
      event->set_maping_probe_addr(std::move(maping_probe_addr));
    if (FieldAllowed(76, 1519))
      event->set_filter_probe_addr(std::move(filter_probe_addr));
    if (FieldAllowed(76, 1520))
      event->set_p2p_connection_id(std::move(p2p_connection_id));
  });
}

void SerializingTelemetryEventWriter::WriteRtcSourceWanted(int32_t value_1531,
                                                           int32_t value_1532,
                                                           int32_t value_1533,
                                                           int32_t value_1534,
                                                           int32_t value_1535,
                                                           int32_t value_1536) {
  WriteEvent(77, [&](LogWrapper* envelope) {
    RtcSourceWantedMessage* event = envelope->mutable_rtc_source_wanted();
    if (FieldAllowed(77, 1531))
      event->set_content_type(
          static_cast<::RtcSourceWantedContentType>(value_1531));
    if (FieldAllowed(77, 1532))
      event->set_direction(static_cast<::RtcSourceWantedDirection>(value_1532));
    if (FieldAllowed(77, 1533))
      event->set_width(value_1533);
    if (FieldAllowed(77, 1534))
      event->set_height(value_1534);
    if (FieldAllowed(77, 1535))
      event->set_frame_rate(value_1535);
    if (FieldAllowed(77, 1536))
      event->set_reason(static_cast<::RtcSourceWantedReason>(value_1536));
  });
}

void SerializingTelemetryEventWriter::WriteVaeApiCall(std::string sdk_api_name,
                                                      std::string message,
                                                      std::string stream_id,
                                                      std::string stream_name,
                                                      int32_t value_1562,
                                                      int64_t value_1563) {
  WriteEvent(78, [&](LogWrapper* envelope) {
    VaeApiCallMessage* event = envelope->mutable_vae_api_call();
    if (FieldAllowed(78, 1558))
      event->set_sdk_api_name(std::move(sdk_api_name));
    if (FieldAllowed(78, 1559))
      event->set_message(std::move(message));
    if (FieldAllowed(78, 1560))
      event->set_stream_id(std::move(stream_id));
    if (FieldAllowed(78, 1561))
      event->set_stream_name(std::move(stream_name));
    if (FieldAllowed(78, 1562))
      event->set_error_code(value_1562);
    if (FieldAllowed(78, 1563))
      event->set_elapse(value_1563);
  });
}
void SerializingTelemetryEventWriter::SetDeviceId(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_device_id(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetCommonField12(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_product_line(static_cast<::CommonProductLine>(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonField13(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_report_version(static_cast<::CommonReportVersion>(value));
  });
}

void SerializingTelemetryEventWriter::SetOs(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_os(static_cast<::CommonOs>(value));
  });
}

void SerializingTelemetryEventWriter::SetRtcSdkVersion(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_rtc_sdk_version(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetEventTimeMs(int64_t value) {
  ChangeCommon([value](Common* common) { common->set_timestamp(value); });
}

void SerializingTelemetryEventWriter::SetRtcSdkGitCommit(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_rtc_sdk_git_commit(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonFlag20(bool value) {
  ChangeCommon(
      [value](Common* common) { common->set_signaling_started(value); });
}

void SerializingTelemetryEventWriter::SetServerIp(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_server_ip(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetConnectionId(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_connection_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetConnectSessionId(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_connect_session_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetProtocol(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_protocol(static_cast<::CommonProtocol>(value));
  });
}

void SerializingTelemetryEventWriter::SetRtcSid(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_rtc_sid(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetEngineSessionId(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_engine_session_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetRtcBusinessId(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_rtc_business_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonField28(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_app_state(static_cast<::CommonAppState>(value));
  });
}

void SerializingTelemetryEventWriter::SetProjectKey(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_project_key(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetNetworkType(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_network_type(static_cast<::CommonNetworkType>(value));
  });
}

void SerializingTelemetryEventWriter::SetPeerConnectionIdV1(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_peer_connection_id_v1(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetServerIpV1(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_server_ip_v1(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetConnectionIdV1(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_connection_id_v1(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetConnectSessionIdV1(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_connect_session_id_v1(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonField35(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_data_channel_type(static_cast<::CommonDataChannelType>(value));
  });
}

void SerializingTelemetryEventWriter::SetSrtpType(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_srtp_type(static_cast<::CommonSrtpType>(value));
  });
}

void SerializingTelemetryEventWriter::SetOsVersion(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_os_version(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetAppVersion(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_app_version(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetAid(std::string value) {
  ChangeCommon([&value](Common* common) { common->set_aid(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetDeviceModel(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_device_model(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetDeviceBrand(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_device_brand(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetLogSdkGitCommit(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_log_sdk_git_commit(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonExtraInfo(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_common_extra_info(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonField912(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_field_912(static_cast<uint32_t>(value));
  });
}

void SerializingTelemetryEventWriter::SetP2pSessionId(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_p2p_session_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetCommonFlag977(bool value) {
  ChangeCommon([value](Common* common) { common->set_p2p_active(value); });
}

void SerializingTelemetryEventWriter::SetServerTime(int64_t value) {
  ChangeCommon(
      [value](Common* common) { common->set_server_timestamp(value); });
}

void SerializingTelemetryEventWriter::SetRtcEnvType(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_rtc_env_type(static_cast<::CommonRtcEnvType>(value));
  });
}

void SerializingTelemetryEventWriter::SetWifiFrequency(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_wifi_frequency(static_cast<::CommonWifiFrequency>(value));
  });
}

void SerializingTelemetryEventWriter::SetDeviceStatus(int32_t value) {
  ChangeCommon([value](Common* common) {
    common->set_device_status(static_cast<::CommonDeviceStatus>(value));
  });
}

void SerializingTelemetryEventWriter::SetRomVersion(std::string value) {
  ChangeCommon(
      [&value](Common* common) { common->set_rom_version(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetDevicePolicyId(std::string value) {
  ChangeCommon([&value](Common* common) {
    common->set_device_policy_id(std::move(value));
  });
}
void SerializingTelemetryEventWriter::SetMultiLinkList(
    const std::vector<int32_t>& values) {
  ChangeCommon([&values](Common* common) {
    common->clear_multi_link_status();
    for (int32_t value : values)
      common->add_multi_link_status(static_cast<::CommonMultiLink>(value));
  });
}

void SerializingTelemetryEventWriter::AddRoomInfoList(
    const RoomInfoEntry& args) {
  const std::string probe =
      serializing_writer::RoomListEntryOf(args).SerializeAsString();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const RoomInfoListsMessage& entry : common_.room_info_lists()) {
    if (entry.SerializeAsString() == probe)
      return;
  }
  *common_.add_room_info_lists() = serializing_writer::RoomListEntryOf(args);
}

void SerializingTelemetryEventWriter::RemoveRoomInfoList(
    const RoomInfoEntry& args) {
  const std::string probe =
      serializing_writer::RoomListEntryOf(args).SerializeAsString();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto* list = common_.mutable_room_info_lists();
  for (int i = list->size() - 1; i >= 0; --i) {
    if (list->Get(i).SerializeAsString() == probe)
      list->DeleteSubrange(i, 1);
  }
}

void SerializingTelemetryEventWriter::UpdateRoomInfoLists(
    const RoomInfoEntry& args,
    const RoomInfoListPredicate& matches) {
  if (!matches)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (RoomInfoListsMessage& entry : *common_.mutable_room_info_lists()) {
    if (!matches(serializing_writer::RoomInfoEntryOf(entry)))
      continue;
    if (args.room_id)
      entry.set_room_id(*args.room_id);
    if (args.user_id)
      entry.set_user_id(*args.user_id);
    if (args.rtc_session_id)
      entry.set_rtc_session_id(*args.rtc_session_id);
  }
}

void SerializingTelemetryEventWriter::AddRoom(std::string room_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rooms_.emplace(std::move(room_key), RoomInfo());
}

void SerializingTelemetryEventWriter::RemoveRoom(std::string room_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rooms_.erase(room_key);
}

void SerializingTelemetryEventWriter::SetRoomId(std::string room_key,
                                                std::string value) {
  ChangeRoom(room_key,
             [&value](RoomInfo* room) { room->set_room_id(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetRoomUserId(std::string room_key,
                                                    std::string value) {
  ChangeRoom(room_key,
             [&value](RoomInfo* room) { room->set_user_id(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetRoomSessionId(std::string room_key,
                                                       std::string value) {
  ChangeRoom(room_key, [&value](RoomInfo* room) {
    room->set_rtc_session_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetRoomCallId(std::string room_key,
                                                    std::string value) {
  ChangeRoom(room_key, [&value](RoomInfo* room) {
    room->set_rtc_call_id(std::move(value));
  });
}

void SerializingTelemetryEventWriter::SetRoomFlag41(std::string room_key,
                                                    bool value) {
  ChangeRoom(room_key,
             [value](RoomInfo* room) { room->set_multi_chat_mode(value); });
}

void SerializingTelemetryEventWriter::SetRoomField42(std::string room_key,
                                                     int32_t value) {
  ChangeRoom(room_key, [value](RoomInfo* room) {
    room->set_channel_role(static_cast<::RoomInfoChannelRole>(value));
  });
}

void SerializingTelemetryEventWriter::SetRoomVid(std::string room_key,
                                                 std::string value) {
  ChangeRoom(room_key,
             [&value](RoomInfo* room) { room->set_rtc_vid(std::move(value)); });
}

void SerializingTelemetryEventWriter::SetAppId(std::string value) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  common_.set_rtc_app_id(value);
  app_id_ = std::move(value);
}

void SerializingTelemetryEventWriter::RunLocked(
    const std::function<void()>& function) {
  if (!function)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  function();
}

void SerializingTelemetryEventWriter::ReportEngineCreate() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The device record: the identity fields move out of the template (so
  // the real-time road carries them once), the SDK version is copied.
  LogWrapper device;
  Common* header = device.mutable_common();
  if (common_.has_device_id()) {
    header->set_device_id(common_.device_id());
    common_.clear_device_id();
  }
  if (common_.has_os()) {
    header->set_os(common_.os());
    common_.clear_os();
  }
  if (common_.has_rtc_sid()) {
    header->set_rtc_sid(common_.rtc_sid());
    common_.clear_rtc_sid();
  }
  if (common_.has_rtc_sdk_version())
    header->set_rtc_sdk_version(common_.rtc_sdk_version());
  if (common_.has_aid()) {
    header->set_aid(common_.aid());
    common_.clear_aid();
  }
  if (common_.has_device_model()) {
    header->set_device_model(common_.device_model());
    common_.clear_device_model();
  }
  if (common_.has_device_brand()) {
    header->set_device_brand(common_.device_brand());
    common_.clear_device_brand();
  }
  transport_->SendCommon(instance_id_, header->device_id(),
                         device.SerializeAsString());

  LogWrapper create;
  Common* engine = create.mutable_common();
  if (common_.has_engine_session_id())
    engine->set_engine_session_id(common_.engine_session_id());
  if (common_.has_rtc_app_id())
    engine->set_rtc_app_id(common_.rtc_app_id());
  transport_->SendEngineCreate(instance_id_, create.SerializeAsString());
}

void SerializingTelemetryEventWriter::ReportEngineDestroy() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LogWrapper destroy;
  Common* engine = destroy.mutable_common();
  if (common_.has_engine_session_id())
    engine->set_engine_session_id(common_.engine_session_id());
  transport_->SendEngineDestroy(instance_id_, destroy.SerializeAsString());
}

std::string SerializingTelemetryEventWriter::GetEngineSessionId() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return common_.engine_session_id();
}

}  // namespace vexo
