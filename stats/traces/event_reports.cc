#include "stats/traces/event_reports.h"

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/telemetry_event_writer.h"
#include "stats/stream_stats/stream_stats_record.h"

namespace vexo {

std::shared_ptr<TelemetryEventWriter> EventWriterOf(
    const EngineContextRef& engine) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  return report ? report->GetEventWriter() : nullptr;
}

void ReportRtcSdkApiCall(const EngineContextRef& engine,
                         const ReportText& room_key,
                         const ReportText& sdk_api_name,
                         int64_t value_506,
                         const ReportText& message) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSdkApiCall(room_key.str(), sdk_api_name.str(), value_506,
                               message.str());
}

void ReportRtcSdkCallback(const EngineContextRef& engine,
                          const ReportText& room_key,
                          const ReportText& sdk_callback_name,
                          int64_t value_509,
                          const ReportText& message) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSdkCallback(room_key.str(), sdk_callback_name.str(),
                                value_509, message.str());
}

void ReportRtcGetConfig(const EngineContextRef& engine,
                        int64_t value_511,
                        const ReportText& message,
                        int64_t value_513,
                        const ReportText& host,
                        int32_t value_515,
                        const ReportText& config_id,
                        bool value_1467) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcGetConfig(value_511, message.str(), value_513, host.str(),
                              value_515, config_id.str(), value_1467);
}

void ReportRtcGetConfigPhase(const EngineContextRef& engine,
                             int32_t value_517,
                             const ReportText& message,
                             const ReportText& host,
                             int64_t value_520,
                             const ReportText& config_id,
                             const ReportText& proxy_server,
                             int32_t value_941,
                             bool value_1468) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcGetConfigPhase(value_517, message.str(), host.str(),
                                   value_520, config_id.str(),
                                   proxy_server.str(), value_941, value_1468);
}

void ReportRtcReconnect(const EngineContextRef& engine,
                        int64_t value_542,
                        int32_t value_543,
                        const ReportText& stream_id,
                        const ReportText& stream_user_id,
                        const ReportText& reconnect_id,
                        int32_t value_547,
                        const ReportText& pc_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcReconnect(value_542, value_543, stream_id.str(),
                              stream_user_id.str(), reconnect_id.str(),
                              value_547, pc_session_id.str());
}

void ReportRtcReconnected(const EngineContextRef& engine,
                          int32_t value_549,
                          const ReportText& stream_id,
                          const ReportText& stream_user_id,
                          const ReportText& reconnect_id,
                          int32_t value_553,
                          const ReportText& pc_session_id,
                          int64_t value_555) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcReconnected(value_549, stream_id.str(),
                                stream_user_id.str(), reconnect_id.str(),
                                value_553, pc_session_id.str(), value_555);
}

void ReportRtcGetAccess(const EngineContextRef& engine,
                        int64_t value_556,
                        const ReportText& message,
                        int64_t value_558,
                        int32_t value_559,
                        const ReportText& host,
                        const ReportText& httpdns_ip,
                        const ReportText& config_id,
                        const ReportText& group_config_id,
                        const ReportText& connect_session_id,
                        bool value_565,
                        bool value_1465) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcGetAccess(value_556, message.str(), value_558, value_559,
                              host.str(), httpdns_ip.str(), config_id.str(),
                              group_config_id.str(), connect_session_id.str(),
                              value_565, value_1465);
}

void ReportRtcGetAccessPhase(const EngineContextRef& engine,
                             const ReportText& message,
                             int32_t value_567,
                             int64_t value_568,
                             const ReportText& host,
                             const ReportText& httpdns_ip,
                             bool value_571,
                             const ReportText& config_id,
                             const ReportText& group_config_id,
                             const ReportText& connect_session_id,
                             const ReportText& proxy_server,
                             int32_t value_943,
                             bool value_1466) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcGetAccessPhase(
        message.str(), value_567, value_568, host.str(), httpdns_ip.str(),
        value_571, config_id.str(), group_config_id.str(),
        connect_session_id.str(), proxy_server.str(), value_943, value_1466);
}

void ReportRtcPreIceState(const EngineContextRef& engine,
                          const ReportText& message,
                          int32_t value_576,
                          const ReportText& server_ip,
                          const ReportText& connection_id,
                          const ReportText& connect_session_id,
                          const ReportText& proxy_server) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPreIceState(message.str(), value_576, server_ip.str(),
                                connection_id.str(), connect_session_id.str(),
                                proxy_server.str());
}

void ReportRtcPreIce(const EngineContextRef& engine,
                     const ReportText& message,
                     int32_t value_581,
                     int64_t value_582,
                     int64_t value_583,
                     const ReportText& server_ip,
                     const ReportText& connection_id,
                     const ReportText& group_connection_id,
                     const ReportText& connect_session_id,
                     bool value_588,
                     bool value_589,
                     bool value_590,
                     int32_t value_1318,
                     bool value_1469) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPreIce(message.str(), value_581, value_582, value_583,
                           server_ip.str(), connection_id.str(),
                           group_connection_id.str(), connect_session_id.str(),
                           value_588, value_589, value_590, value_1318,
                           value_1469);
}

void ReportRtcPreConnection(const EngineContextRef& engine,
                            const ReportText& message,
                            int32_t value_592,
                            int64_t value_593,
                            const ReportText& connect_session_id,
                            bool value_595,
                            bool value_596,
                            bool value_1470) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPreConnection(message.str(), value_592, value_593,
                                  connect_session_id.str(), value_595,
                                  value_596, value_1470);
}

void ReportRtcNodeChange(const EngineContextRef& engine,
                         int64_t value_597,
                         const ReportText& message,
                         const ReportText& reason,
                         const ReportText& server_ip,
                         const ReportText& connection_id,
                         const ReportText& connect_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcNodeChange(value_597, message.str(), reason.str(),
                               server_ip.str(), connection_id.str(),
                               connect_session_id.str());
}

void ReportRtcReportPreIceResult(const EngineContextRef& engine,
                                 int64_t value_603,
                                 const ReportText& message,
                                 const ReportText& host) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcReportPreIceResult(value_603, message.str(), host.str());
}

void ReportRtcIcmpPingEvent(const EngineContextRef& engine,
                            int32_t value_606,
                            const ReportText& ping_host,
                            const ReportText& ping_ip,
                            int64_t value_609,
                            float value_610) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcIcmpPingEvent(value_606, ping_host.str(), ping_ip.str(),
                                  value_609, value_610);
}

void ReportRtcSignalingMsgError(const EngineContextRef& engine,
                                int64_t value_615,
                                const ReportText& message,
                                int32_t value_617) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSignalingMsgError(value_615, message.str(), value_617);
}

void ReportRtcSignalingSendFeedback(const EngineContextRef& engine,
                                    int64_t value_618,
                                    const ReportText& message) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSignalingSendFeedback(value_618, message.str());
}

void ReportRtcSignaling(const EngineContextRef& engine,
                        const ReportText& room_key,
                        int64_t value_620,
                        const ReportText& message,
                        int32_t value_622,
                        const ReportText& signaling_type,
                        const ReportText& pc_session_id,
                        const ReportText& stream_id,
                        const ReportText& stream_user_id,
                        int32_t value_627,
                        int64_t value_628,
                        int32_t value_1000,
                        bool value_1353,
                        const ReportText& audio_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSignaling(room_key.str(), value_620, message.str(),
                              value_622, signaling_type.str(),
                              pc_session_id.str(), stream_id.str(),
                              stream_user_id.str(), value_627, value_628,
                              value_1000, value_1353, audio_session_id.str());
}

void ReportRtcJoinRoom(const EngineContextRef& engine,
                       const ReportText& room_key,
                       int64_t value_632,
                       const ReportText& deviceModel,
                       const ReportText& deviceManufacturer,
                       int64_t value_636) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcJoinRoom(room_key.str(), value_632, deviceModel.str(),
                             deviceManufacturer.str(), value_636);
}

void ReportRtcLeaveRoom(const EngineContextRef& engine,
                        const ReportText& room_key,
                        int64_t value_639,
                        const ReportText& message,
                        int64_t value_641) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcLeaveRoom(room_key.str(), value_639, message.str(),
                              value_641);
}

void ReportRtcBeginCreateOffer(const EngineContextRef& engine,
                               const ReportText& room_key,
                               int32_t value_642,
                               const ReportText& stream_id,
                               const ReportText& stream_user_id,
                               const ReportText& pc_session_id,
                               bool value_1345) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcBeginCreateOffer(room_key.str(), value_642, stream_id.str(),
                                     stream_user_id.str(), pc_session_id.str(),
                                     value_1345);
}

void ReportRtcCreateOffer(const EngineContextRef& engine,
                          const ReportText& room_key,
                          int64_t value_646,
                          int32_t value_648,
                          const ReportText& stream_id,
                          const ReportText& stream_user_id,
                          const ReportText& pc_session_id,
                          int64_t value_652,
                          bool value_1346) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcCreateOffer(room_key.str(), value_646, value_648,
                                stream_id.str(), stream_user_id.str(),
                                pc_session_id.str(), value_652, value_1346);
}

void ReportRtcSetDescription(const EngineContextRef& engine,
                             const ReportText& room_key,
                             int64_t value_653,
                             const ReportText& message,
                             int32_t value_655,
                             int32_t value_656,
                             const ReportText& stream_id,
                             const ReportText& stream_user_id,
                             const ReportText& pc_session_id,
                             int64_t value_660,
                             const ReportText& media_server_ip,
                             bool value_1347,
                             const ReportText& audio_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSetDescription(
        room_key.str(), value_653, message.str(), value_655, value_656,
        stream_id.str(), stream_user_id.str(), pc_session_id.str(), value_660,
        media_server_ip.str(), value_1347, audio_session_id.str());
}

void ReportRtcRecvAnswer(const EngineContextRef& engine,
                         const ReportText& room_key,
                         int64_t value_662,
                         int32_t value_663,
                         int64_t value_664,
                         int32_t value_666,
                         const ReportText& stream_id,
                         const ReportText& stream_user_id,
                         const ReportText& pc_session_id,
                         int64_t value_670,
                         const ReportText& media_server_ip,
                         bool value_1348,
                         const ReportText& audio_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcRecvAnswer(
        room_key.str(), value_662, value_663, value_664, value_666,
        stream_id.str(), stream_user_id.str(), pc_session_id.str(), value_670,
        media_server_ip.str(), value_1348, audio_session_id.str());
}

void ReportRtcPublish(const EngineContextRef& engine,
                      const ReportText& room_key,
                      int64_t value_672,
                      const ReportText& message,
                      const ReportText& stream_id,
                      const ReportText& stream_user_id,
                      int32_t value_676,
                      const ReportText& pc_session_id,
                      int64_t value_678,
                      int32_t value_679,
                      const ReportText& media_server_ip,
                      bool value_1350) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPublish(room_key.str(), value_672, message.str(),
                            stream_id.str(), stream_user_id.str(), value_676,
                            pc_session_id.str(), value_678, value_679,
                            media_server_ip.str(), value_1350);
}

void ReportRtcSubscribe(const EngineContextRef& engine,
                        const ReportText& room_key,
                        int64_t value_683,
                        const ReportText& message,
                        const ReportText& stream_id,
                        const ReportText& stream_user_id,
                        int32_t value_687,
                        const ReportText& pc_session_id,
                        int64_t value_689,
                        int32_t value_690,
                        const ReportText& media_server_ip,
                        bool value_1349,
                        const ReportText& audio_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSubscribe(
        room_key.str(), value_683, message.str(), stream_id.str(),
        stream_user_id.str(), value_687, pc_session_id.str(), value_689,
        value_690, media_server_ip.str(), value_1349, audio_session_id.str());
}

void ReportFirstRemoteAudioRender(const EngineContextRef& engine,
                                  const ReportText& room_key,
                                  const ReportText& stream_id,
                                  const ReportText& stream_user_id,
                                  const ReportText& pc_session_id,
                                  int64_t value_697,
                                  bool value_1352,
                                  const ReportText& audio_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteFirstRemoteAudioRender(
        room_key.str(), stream_id.str(), stream_user_id.str(),
        pc_session_id.str(), value_697, value_1352, audio_session_id.str());
}

void ReportFirstRemoteVideoRender(const EngineContextRef& engine,
                                  const ReportText& room_key,
                                  const ReportText& stream_id,
                                  const ReportText& stream_user_id,
                                  const ReportText& pc_session_id,
                                  int64_t value_701,
                                  bool value_1351) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteFirstRemoteVideoRender(
        room_key.str(), stream_id.str(), stream_user_id.str(),
        pc_session_id.str(), value_701, value_1351);
}

void ReportRtcIceState(const EngineContextRef& engine,
                       int64_t value_702,
                       const ReportText& message,
                       int32_t value_704,
                       int32_t value_705,
                       const ReportText& stream_id,
                       const ReportText& stream_user_id,
                       const ReportText& pc_session_id,
                       const ReportText& peer_connection_id,
                       int64_t value_710,
                       const ReportText& media_server_ip,
                       const ReportText& ice_config,
                       const ReportText& proxy_server) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcIceState(
        value_702, message.str(), value_704, value_705, stream_id.str(),
        stream_user_id.str(), pc_session_id.str(), peer_connection_id.str(),
        value_710, media_server_ip.str(), ice_config.str(), proxy_server.str());
}

void ReportRtcPublishStat(const EngineContextRef& engine,
                          const ReportText& room_key,
                          int32_t value_720,
                          int32_t value_721,
                          int32_t value_722,
                          int32_t value_723,
                          int64_t value_724,
                          int32_t value_725) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPublishStat(room_key.str(), value_720, value_721, value_722,
                                value_723, value_724, value_725);
}

void ReportRtcPublishFail(const EngineContextRef& engine,
                          const ReportText& room_key,
                          int32_t value_726,
                          const ReportText& pc_session_id,
                          int64_t value_728,
                          int32_t value_729,
                          int32_t value_730) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPublishFail(room_key.str(), value_726, pc_session_id.str(),
                                value_728, value_729, value_730);
}

void ReportRtcSubscribeStat(const EngineContextRef& engine,
                            const ReportText& room_key,
                            int32_t value_733,
                            int32_t value_734,
                            int32_t value_735,
                            int64_t value_736,
                            int32_t value_737,
                            const ReportText& stream_user_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSubscribeStat(room_key.str(), value_733, value_734,
                                  value_735, value_736, value_737,
                                  stream_user_id.str());
}

void ReportRtcSubscribeFail(const EngineContextRef& engine,
                            const ReportText& room_key,
                            const ReportText& stream_id,
                            const ReportText& stream_user_id,
                            const ReportText& pc_session_id,
                            int64_t value_742,
                            int32_t value_743,
                            int32_t value_744) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSubscribeFail(room_key.str(), stream_id.str(),
                                  stream_user_id.str(), pc_session_id.str(),
                                  value_742, value_743, value_744);
}

void ReportMediaStartProcess(const EngineContextRef& engine,
                             const ReportText& room_key,
                             const MediaStartInfoArgs& media_start_event_args,
                             const ReportText& stream_id,
                             int32_t value_748,
                             int32_t value_1063,
                             const ReportText& pc_session_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteMediaStartProcess(room_key.str(), media_start_event_args,
                                   stream_id.str(), value_748, value_1063,
                                   pc_session_id.str());
}

void ReportRtcAudioDevice(const EngineContextRef& engine,
                          int32_t value_754,
                          const ReportText& message,
                          int64_t value_756) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcAudioDevice(value_754, message.str(), value_756);
}

void ReportRtcPermission(const EngineContextRef& engine,
                         int32_t value_757,
                         int32_t value_758,
                         int32_t value_759) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcPermission(value_757, value_758, value_759);
}

void ReportRtcTaskStatistics(
    const EngineContextRef& engine,
    const std::vector<QueueTaskStatsRecord>& queue_task_stats_records,
    const WorstTaskPair& worst_task_pair,
    int64_t value_763,
    int64_t value_764,
    const ReportText& media_server_ip,
    float value_760,
    float value_761,
    float value_762) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcTaskStatistics(queue_task_stats_records, worst_task_pair,
                                   value_760, value_761, value_762, value_763,
                                   value_764, media_server_ip.str());
}

void ReportRtcTransportStatistics(
    const EngineContextRef& engine,
    const TransportEventArgs& transport_event_args,
    const ReportText& media_server_ip) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcTransportStatistics(transport_event_args,
                                        media_server_ip.str());
}

void ReportRtcMediaStatistics(
    const EngineContextRef& engine,
    const StreamStatsRecord& stream_stats_record,
    const PerformanceValues& performance_values,
    const PerfControllerStates& perf_controller_states,
    const ReportText& media_server_ip,
    float value_768,
    float value_769,
    float value_770) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcMediaStatistics(
        stream_stats_record, performance_values, perf_controller_states,
        media_server_ip.str(), value_768, value_769, value_770);
}

void ReportRtcMessageStatistics(
    const EngineContextRef& engine,
    const std::vector<DcUserMessageEntry>& dc_user_message_entrys,
    const std::vector<DcRoomMessageEntry>& dc_room_message_entrys,
    const ReportText& media_server_ip) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcMessageStatistics(
        dc_user_message_entrys, dc_room_message_entrys, media_server_ip.str());
}

void ReportRtcError(const EngineContextRef& engine,
                    const ReportText& room_key,
                    const ReportText& message,
                    int64_t value_774) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcError(room_key.str(), message.str(), value_774);
}

void ReportRtcInvokeStatus(const EngineContextRef& engine,
                           const ReportText& room_key,
                           const ReportText& message,
                           int64_t value_776,
                           const ReportText& sdk_api_name,
                           const ReportText& stream_id,
                           int64_t value_779) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcInvokeStatus(room_key.str(), message.str(), value_776,
                                 sdk_api_name.str(), stream_id.str(),
                                 value_779);
}

void ReportAudioDeviceEvent(const EngineContextRef& engine,
                            const ReportText& message,
                            int64_t value_782,
                            const ReportText& sdk_api_name) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteAudioDeviceEvent(message.str(), value_782, sdk_api_name.str());
}

void ReportRtcCryptError(const EngineContextRef& engine,
                         int32_t value_784,
                         int32_t value_785,
                         int32_t value_786,
                         int32_t value_787) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcCryptError(value_784, value_785, value_786, value_787);
}

void ReportRtcFirstFrame(const EngineContextRef& engine,
                         const ReportText& room_key,
                         const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcFirstFrame(room_key.str(), first_frame_event_args);
}

void ReportRtcMuteRemote(const EngineContextRef& engine,
                         const std::vector<MuteInfoArgs>& mute_info_argss,
                         int32_t value_802) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcMuteRemote(mute_info_argss, value_802);
}

void ReportSdkInitEngine(const EngineContextRef& engine,
                         int64_t value_811,
                         int32_t value_812,
                         int32_t value_1443) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteSdkInitEngine(value_811, value_812, value_1443);
}

void ReportJoinRoom(const EngineContextRef& engine,
                    const ReportText& room_key,
                    int32_t value_813,
                    int64_t value_814,
                    bool value_815,
                    int32_t value_816,
                    int32_t value_1229,
                    bool value_1435,
                    int64_t value_1436,
                    bool value_1471) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteJoinRoom(room_key.str(), value_813, value_814, value_815,
                          value_816, value_1229, value_1435, value_1436,
                          value_1471);
}

void ReportRtcUdpProxy(const EngineContextRef& engine,
                       const ReportText& proxy_server,
                       int32_t value_947) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcUdpProxy(proxy_server.str(), value_947);
}

void ReportP2pConnectionStatus(const EngineContextRef& engine,
                               const ReportText& peer_user_id,
                               int32_t value_971,
                               int64_t value_972,
                               const ReportText& message,
                               int32_t value_1521) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteP2pConnectionStatus(peer_user_id.str(), value_971, value_972,
                                     message.str(), value_1521);
}

void ReportP2pConnectClosed(const EngineContextRef& engine,
                            bool value_973,
                            const ReportText& message) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteP2pConnectClosed(value_973, message.str());
}

void ReportRtcDeviceError(const EngineContextRef& engine,
                          int32_t value_1035,
                          int32_t value_1036,
                          int32_t value_1037,
                          int32_t value_1038,
                          const ReportText& system_api,
                          const ReportText& call_parameters,
                          const ReportText& location,
                          const ReportText& message,
                          const ReportText& media_device_id,
                          const ReportText& media_device_name,
                          int64_t value_1243,
                          int32_t value_1244,
                          const ReportText& event_session_id,
                          const ReportText& device_pid,
                          const ReportText& device_vid,
                          int32_t value_1262,
                          int32_t value_1367) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcDeviceError(
        value_1035, value_1036, value_1037, value_1038, system_api.str(),
        call_parameters.str(), location.str(), message.str(),
        media_device_id.str(), media_device_name.str(), value_1243, value_1244,
        event_session_id.str(), device_pid.str(), device_vid.str(), value_1262,
        value_1367);
}

void ReportDarEvuroDevice(const EngineContextRef& engine,
                          const ReportText& media_device_id,
                          const ReportText& media_device_name) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteDarEvuroDevice(media_device_id.str(), media_device_name.str());
}

void ReportDarEvuroCaptureEvent(
    const EngineContextRef& engine,
    const CaptureEventInfoArgs& capture_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteDarEvuroCaptureEvent(capture_event_args);
}

void ReportRtcEncodeFirstFrame(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcEncodeFirstFrame(room_key.str(), first_frame_event_args);
}

void ReportRtcFirstFrameEncoded(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcFirstFrameEncoded(room_key.str(), first_frame_event_args);
}

void ReportRtcSendFirstPacket(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSendFirstPacket(room_key.str(), first_frame_event_args);
}

void ReportRtcRecvFirstPacket(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcRecvFirstPacket(room_key.str(), first_frame_event_args);
}

void ReportRtcRecvFirstFrame(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcRecvFirstFrame(room_key.str(), first_frame_event_args);
}

void ReportRtcDecodeFirstFrame(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcDecodeFirstFrame(room_key.str(), first_frame_event_args);
}

void ReportRtcInterruptState(const EngineContextRef& engine,
                             int32_t value_1248,
                             int32_t value_1249,
                             int32_t value_1250,
                             int64_t value_1308) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcInterruptState(value_1248, value_1249, value_1250,
                                   value_1308);
}

void ReportRtcAudioDeviceEvent(const EngineContextRef& engine,
                               int32_t value_1251,
                               int32_t value_1252,
                               const ReportText& event_session_id,
                               int64_t value_1254,
                               int64_t value_1255,
                               const ReportText& message,
                               const ReportText& media_device_name,
                               const ReportText& media_device_id,
                               const ReportText& device_vid,
                               const ReportText& device_pid,
                               int32_t value_1261) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcAudioDeviceEvent(
        value_1251, value_1252, event_session_id.str(), value_1254, value_1255,
        message.str(), media_device_name.str(), media_device_id.str(),
        device_vid.str(), device_pid.str(), value_1261);
}

void ReportRtcSendSignaling(const EngineContextRef& engine,
                            const ReportText& room_key,
                            int32_t value_1319,
                            int32_t value_1320,
                            int32_t value_1321,
                            int32_t value_1322,
                            int32_t value_1323) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSendSignaling(room_key.str(), value_1319, value_1320,
                                  value_1321, value_1322, value_1323);
}

void ReportRtcIceWorkerInvoke(const EngineContextRef& engine,
                              const ReportText& room_key,
                              const ReportText& connection_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcIceWorkerInvoke(room_key.str(), connection_id.str());
}

void ReportRtcNetDetectEvent(const EngineContextRef& engine,
                             int32_t value_1415,
                             const ReportText& host,
                             int32_t value_1417,
                             const ReportText& config_id,
                             const ReportText& group_config_id,
                             int64_t value_1420,
                             const ReportText& reason,
                             const ReportText& message,
                             int64_t value_1423) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcNetDetectEvent(value_1415, host.str(), value_1417,
                                   config_id.str(), group_config_id.str(),
                                   value_1420, reason.str(), message.str(),
                                   value_1423);
}

void ReportRtcMultiLinkState(const EngineContextRef& engine,
                             const ReportText& message,
                             int32_t value_1440,
                             const ReportText& connection_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcMultiLinkState(message.str(), value_1440,
                                   connection_id.str());
}

void ReportRtcMultiLinkConfig(const EngineContextRef& engine,
                              const ReportText& message,
                              int32_t value_1447) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcMultiLinkConfig(message.str(), value_1447);
}

void ReportRtcResourceDownload(const EngineContextRef& engine,
                               const ReportText& name,
                               bool value_1451,
                               const ReportText& version,
                               const ReportText& hash,
                               const ReportText& message,
                               int32_t value_1455,
                               int32_t value_1456,
                               int32_t value_1457,
                               const ReportText& config_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcResourceDownload(name.str(), value_1451, version.str(),
                                     hash.str(), message.str(), value_1455,
                                     value_1456, value_1457, config_id.str());
}

void ReportP2pNatProbeEvent(const EngineContextRef& engine,
                            int32_t value_1516,
                            int32_t value_1517,
                            const ReportText& maping_probe_addr,
                            const ReportText& filter_probe_addr,
                            const ReportText& p2p_connection_id) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteP2pNatProbeEvent(
        value_1516, value_1517, maping_probe_addr.str(),
        filter_probe_addr.str(), p2p_connection_id.str());
}

void ReportRtcSourceWanted(const EngineContextRef& engine,
                           int32_t value_1531,
                           int32_t value_1532,
                           int32_t value_1533,
                           int32_t value_1534,
                           int32_t value_1535,
                           int32_t value_1536) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteRtcSourceWanted(value_1531, value_1532, value_1533, value_1534,
                                 value_1535, value_1536);
}

void ReportVaeApiCall(const EngineContextRef& engine,
                      const ReportText& sdk_api_name,
                      const ReportText& message,
                      const ReportText& stream_id,
                      const ReportText& stream_name,
                      int32_t value_1562,
                      int64_t value_1563) {
  if (std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine))
    writer->WriteVaeApiCall(sdk_api_name.str(), message.str(), stream_id.str(),
                            stream_name.str(), value_1562, value_1563);
}

}  // namespace vexo
