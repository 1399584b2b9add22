// The event-report functions: one per telemetry event kind, named Report
// followed by the event's name. Each takes the engine first, then (for
// room-bound events) the room key, then the event's values in the order of
// its fields; it finds the engine's log report (context slot 8) and makes
// exactly one call of the same name on its event writer. Nothing happens
// when the engine or its log report is gone. Any thread may call; a null C
// text is recorded as an empty text; records and lists are read during the
// call only.
#ifndef STATS_TRACES_EVENT_REPORTS_H_
#define STATS_TRACES_EVENT_REPORTS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stats/traces/event_report_args.h"

namespace vexo {

class EngineContextRef;
class TelemetryEventWriter;
class StreamStatsRecord;
struct FirstFrameEventArgs;
struct DcUserMessageEntry;
struct DcRoomMessageEntry;

// The writer of the engine's log report; null when either is gone.
std::shared_ptr<TelemetryEventWriter> EventWriterOf(
    const EngineContextRef& engine);

void ReportRtcSdkApiCall(const EngineContextRef& engine,
                         const ReportText& room_key,
                         const ReportText& sdk_api_name,
                         int64_t value_506,
                         const ReportText& message);
void ReportRtcSdkCallback(const EngineContextRef& engine,
                          const ReportText& room_key,
                          const ReportText& sdk_callback_name,
                          int64_t value_509,
                          const ReportText& message);
void ReportRtcGetConfig(const EngineContextRef& engine,
                        int64_t value_511,
                        const ReportText& message,
                        int64_t value_513,
                        const ReportText& host,
                        int32_t value_515,
                        const ReportText& config_id,
                        bool value_1467);
void ReportRtcGetConfigPhase(const EngineContextRef& engine,
                             int32_t value_517,
                             const ReportText& message,
                             const ReportText& host,
                             int64_t value_520,
                             const ReportText& config_id,
                             const ReportText& proxy_server,
                             int32_t value_941,
                             bool value_1468);
void ReportRtcReconnect(const EngineContextRef& engine,
                        int64_t value_542,
                        int32_t value_543,
                        const ReportText& stream_id,
                        const ReportText& stream_user_id,
                        const ReportText& reconnect_id,
                        int32_t value_547,
                        const ReportText& pc_session_id);
void ReportRtcReconnected(const EngineContextRef& engine,
                          int32_t value_549,
                          const ReportText& stream_id,
                          const ReportText& stream_user_id,
                          const ReportText& reconnect_id,
                          int32_t value_553,
                          const ReportText& pc_session_id,
                          int64_t value_555);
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
                        bool value_1465);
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
                             bool value_1466);
void ReportRtcPreIceState(const EngineContextRef& engine,
                          const ReportText& message,
                          int32_t value_576,
                          const ReportText& server_ip,
                          const ReportText& connection_id,
                          const ReportText& connect_session_id,
                          const ReportText& proxy_server);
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
                     bool value_1469);
void ReportRtcPreConnection(const EngineContextRef& engine,
                            const ReportText& message,
                            int32_t value_592,
                            int64_t value_593,
                            const ReportText& connect_session_id,
                            bool value_595,
                            bool value_596,
                            bool value_1470);
void ReportRtcNodeChange(const EngineContextRef& engine,
                         int64_t value_597,
                         const ReportText& message,
                         const ReportText& reason,
                         const ReportText& server_ip,
                         const ReportText& connection_id,
                         const ReportText& connect_session_id);
void ReportRtcReportPreIceResult(const EngineContextRef& engine,
                                 int64_t value_603,
                                 const ReportText& message,
                                 const ReportText& host);
void ReportRtcIcmpPingEvent(const EngineContextRef& engine,
                            int32_t value_606,
                            const ReportText& ping_host,
                            const ReportText& ping_ip,
                            int64_t value_609,
                            float value_610);
void ReportRtcSignalingMsgError(const EngineContextRef& engine,
                                int64_t value_615,
                                const ReportText& message,
                                int32_t value_617);
void ReportRtcSignalingSendFeedback(const EngineContextRef& engine,
                                    int64_t value_618,
                                    const ReportText& message);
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
                        const ReportText& audio_session_id);
void ReportRtcJoinRoom(const EngineContextRef& engine,
                       const ReportText& room_key,
                       int64_t value_632,
                       const ReportText& deviceModel,
                       const ReportText& deviceManufacturer,
                       int64_t value_636);
void ReportRtcLeaveRoom(const EngineContextRef& engine,
                        const ReportText& room_key,
                        int64_t value_639,
                        const ReportText& message,
                        int64_t value_641);
void ReportRtcBeginCreateOffer(const EngineContextRef& engine,
                               const ReportText& room_key,
                               int32_t value_642,
                               const ReportText& stream_id,
                               const ReportText& stream_user_id,
                               const ReportText& pc_session_id,
                               bool value_1345);
void ReportRtcCreateOffer(const EngineContextRef& engine,
                          const ReportText& room_key,
                          int64_t value_646,
                          int32_t value_648,
                          const ReportText& stream_id,
                          const ReportText& stream_user_id,
                          const ReportText& pc_session_id,
                          int64_t value_652,
                          bool value_1346);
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
                             const ReportText& audio_session_id);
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
                         const ReportText& audio_session_id);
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
                      bool value_1350);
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
                        const ReportText& audio_session_id);
void ReportFirstRemoteAudioRender(const EngineContextRef& engine,
                                  const ReportText& room_key,
                                  const ReportText& stream_id,
                                  const ReportText& stream_user_id,
                                  const ReportText& pc_session_id,
                                  int64_t value_697,
                                  bool value_1352,
                                  const ReportText& audio_session_id);
void ReportFirstRemoteVideoRender(const EngineContextRef& engine,
                                  const ReportText& room_key,
                                  const ReportText& stream_id,
                                  const ReportText& stream_user_id,
                                  const ReportText& pc_session_id,
                                  int64_t value_701,
                                  bool value_1351);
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
                       const ReportText& proxy_server);
void ReportRtcPublishStat(const EngineContextRef& engine,
                          const ReportText& room_key,
                          int32_t value_720,
                          int32_t value_721,
                          int32_t value_722,
                          int32_t value_723,
                          int64_t value_724,
                          int32_t value_725);
void ReportRtcPublishFail(const EngineContextRef& engine,
                          const ReportText& room_key,
                          int32_t value_726,
                          const ReportText& pc_session_id,
                          int64_t value_728,
                          int32_t value_729,
                          int32_t value_730);
void ReportRtcSubscribeStat(const EngineContextRef& engine,
                            const ReportText& room_key,
                            int32_t value_733,
                            int32_t value_734,
                            int32_t value_735,
                            int64_t value_736,
                            int32_t value_737,
                            const ReportText& stream_user_id);
void ReportRtcSubscribeFail(const EngineContextRef& engine,
                            const ReportText& room_key,
                            const ReportText& stream_id,
                            const ReportText& stream_user_id,
                            const ReportText& pc_session_id,
                            int64_t value_742,
                            int32_t value_743,
                            int32_t value_744);
void ReportMediaStartProcess(const EngineContextRef& engine,
                             const ReportText& room_key,
                             const MediaStartInfoArgs& media_start_event_args,
                             const ReportText& stream_id,
                             int32_t value_748,
                             int32_t value_1063,
                             const ReportText& pc_session_id);
void ReportRtcAudioDevice(const EngineContextRef& engine,
                          int32_t value_754,
                          const ReportText& message,
                          int64_t value_756);
void ReportRtcPermission(const EngineContextRef& engine,
                         int32_t value_757,
                         int32_t value_758,
                         int32_t value_759);
void ReportRtcTaskStatistics(
    const EngineContextRef& engine,
    const std::vector<QueueTaskStatsRecord>& queue_task_stats_records,
    const WorstTaskPair& worst_task_pair,
    int64_t value_763,
    int64_t value_764,
    const ReportText& media_server_ip,
    float value_760,
    float value_761,
    float value_762);
void ReportRtcTransportStatistics(
    const EngineContextRef& engine,
    const TransportEventArgs& transport_event_args,
    const ReportText& media_server_ip);
void ReportRtcMediaStatistics(
    const EngineContextRef& engine,
    const StreamStatsRecord& stream_stats_record,
    const PerformanceValues& performance_values,
    const PerfControllerStates& perf_controller_states,
    const ReportText& media_server_ip,
    float value_768,
    float value_769,
    float value_770);
void ReportRtcMessageStatistics(
    const EngineContextRef& engine,
    const std::vector<DcUserMessageEntry>& dc_user_message_entrys,
    const std::vector<DcRoomMessageEntry>& dc_room_message_entrys,
    const ReportText& media_server_ip);
void ReportRtcError(const EngineContextRef& engine,
                    const ReportText& room_key,
                    const ReportText& message,
                    int64_t value_774);
void ReportRtcInvokeStatus(const EngineContextRef& engine,
                           const ReportText& room_key,
                           const ReportText& message,
                           int64_t value_776,
                           const ReportText& sdk_api_name,
                           const ReportText& stream_id,
                           int64_t value_779);
void ReportAudioDeviceEvent(const EngineContextRef& engine,
                            const ReportText& message,
                            int64_t value_782,
                            const ReportText& sdk_api_name);
void ReportRtcCryptError(const EngineContextRef& engine,
                         int32_t value_784,
                         int32_t value_785,
                         int32_t value_786,
                         int32_t value_787);
void ReportRtcFirstFrame(const EngineContextRef& engine,
                         const ReportText& room_key,
                         const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcMuteRemote(const EngineContextRef& engine,
                         const std::vector<MuteInfoArgs>& mute_info_argss,
                         int32_t value_802);
void ReportSdkInitEngine(const EngineContextRef& engine,
                         int64_t value_811,
                         int32_t value_812,
                         int32_t value_1443);
void ReportJoinRoom(const EngineContextRef& engine,
                    const ReportText& room_key,
                    int32_t value_813,
                    int64_t value_814,
                    bool value_815,
                    int32_t value_816,
                    int32_t value_1229,
                    bool value_1435,
                    int64_t value_1436,
                    bool value_1471);
void ReportRtcUdpProxy(const EngineContextRef& engine,
                       const ReportText& proxy_server,
                       int32_t value_947);
void ReportP2pConnectionStatus(const EngineContextRef& engine,
                               const ReportText& peer_user_id,
                               int32_t value_971,
                               int64_t value_972,
                               const ReportText& message,
                               int32_t value_1521);
void ReportP2pConnectClosed(const EngineContextRef& engine,
                            bool value_973,
                            const ReportText& message);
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
                          int32_t value_1367);
void ReportDarEvuroDevice(const EngineContextRef& engine,
                          const ReportText& media_device_id,
                          const ReportText& media_device_name);
void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                const CaptureEventInfoArgs& capture_event_args);
void ReportRtcEncodeFirstFrame(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcFirstFrameEncoded(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcSendFirstPacket(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcRecvFirstPacket(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcRecvFirstFrame(const EngineContextRef& engine,
                             const ReportText& room_key,
                             const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcDecodeFirstFrame(
    const EngineContextRef& engine,
    const ReportText& room_key,
    const FirstFrameEventArgs& first_frame_event_args);
void ReportRtcInterruptState(const EngineContextRef& engine,
                             int32_t value_1248,
                             int32_t value_1249,
                             int32_t value_1250,
                             int64_t value_1308);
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
                               int32_t value_1261);
void ReportRtcSendSignaling(const EngineContextRef& engine,
                            const ReportText& room_key,
                            int32_t value_1319,
                            int32_t value_1320,
                            int32_t value_1321,
                            int32_t value_1322,
                            int32_t value_1323);
void ReportRtcIceWorkerInvoke(const EngineContextRef& engine,
                              const ReportText& room_key,
                              const ReportText& connection_id);
void ReportRtcNetDetectEvent(const EngineContextRef& engine,
                             int32_t value_1415,
                             const ReportText& host,
                             int32_t value_1417,
                             const ReportText& config_id,
                             const ReportText& group_config_id,
                             int64_t value_1420,
                             const ReportText& reason,
                             const ReportText& message,
                             int64_t value_1423);
void ReportRtcMultiLinkState(const EngineContextRef& engine,
                             const ReportText& message,
                             int32_t value_1440,
                             const ReportText& connection_id);
void ReportRtcMultiLinkConfig(const EngineContextRef& engine,
                              const ReportText& message,
                              int32_t value_1447);
void ReportRtcResourceDownload(const EngineContextRef& engine,
                               const ReportText& name,
                               bool value_1451,
                               const ReportText& version,
                               const ReportText& hash,
                               const ReportText& message,
                               int32_t value_1455,
                               int32_t value_1456,
                               int32_t value_1457,
                               const ReportText& config_id);
void ReportP2pNatProbeEvent(const EngineContextRef& engine,
                            int32_t value_1516,
                            int32_t value_1517,
                            const ReportText& maping_probe_addr,
                            const ReportText& filter_probe_addr,
                            const ReportText& p2p_connection_id);
void ReportRtcSourceWanted(const EngineContextRef& engine,
                           int32_t value_1531,
                           int32_t value_1532,
                           int32_t value_1533,
                           int32_t value_1534,
                           int32_t value_1535,
                           int32_t value_1536);
void ReportVaeApiCall(const EngineContextRef& engine,
                      const ReportText& sdk_api_name,
                      const ReportText& message,
                      const ReportText& stream_id,
                      const ReportText& stream_name,
                      int32_t value_1562,
                      int64_t value_1563);

}  // namespace vexo

#endif  // STATS_TRACES_EVENT_REPORTS_H_
