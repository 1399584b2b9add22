// The telemetry event writer of one engine: one operation per event kind,
// taking the event's values in the order of its fields, the setters of the
// common header template, the per-room identity entries and the room list.
// The engine's log report (context slot 8) creates one writer and owns it
// until it goes; callers reach it through the event-report functions.
// The base class drops every call; the serialising writer
// (rtc/util/logsdk/src/serializing_telemetry_event_writer.h) turns each event
// into one record for the log transfer, and the statistics layer's recording
// writer keeps the calls for tests. Implementations serialise their
// operations with one recursive lock, so any thread may call; texts come by
// value, records and lists by constant reference and are read during the
// call only. No operation returns a value (GetEngineSessionId apart): a call
// that the writer cannot record is dropped.
#ifndef RTC_UTIL_LOGSDK_TELEMETRY_EVENT_WRITER_H_
#define RTC_UTIL_LOGSDK_TELEMETRY_EVENT_WRITER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_args.h"

namespace vexo {

class TelemetryEventWriter {
 public:
  virtual ~TelemetryEventWriter() = default;

  // Events, in the order of their event keys (envelope field = key + 2).
  // Room-bound events take the room key first: the record carries that
  // room's identity entry, or an empty one for a key without an entry. A
  // parameter value_N fills field N; a text parameter the field of its name.
  virtual void WriteRtcSdkApiCall(std::string /*room_key*/,
                                  std::string /*sdk_api_name*/,
                                  int64_t /*value_506*/,
                                  std::string /*message*/) {}
  virtual void WriteRtcSdkCallback(std::string /*room_key*/,
                                   std::string /*sdk_callback_name*/,
                                   int64_t /*value_509*/,
                                   std::string /*message*/) {}
  virtual void WriteRtcGetConfig(int64_t /*value_511*/,
                                 std::string /*message*/,
                                 int64_t /*value_513*/,
                                 std::string /*host*/,
                                 int32_t /*value_515*/,
                                 std::string /*config_id*/,
                                 bool /*value_1467*/) {}
  virtual void WriteRtcGetConfigPhase(int32_t /*value_517*/,
                                      std::string /*message*/,
                                      std::string /*host*/,
                                      int64_t /*value_520*/,
                                      std::string /*config_id*/,
                                      std::string /*proxy_server*/,
                                      int32_t /*value_941*/,
                                      bool /*value_1468*/) {}
  virtual void WriteRtcReconnect(int64_t /*value_542*/,
                                 int32_t /*value_543*/,
                                 std::string /*stream_id*/,
                                 std::string /*stream_user_id*/,
                                 std::string /*reconnect_id*/,
                                 int32_t /*value_547*/,
                                 std::string /*pc_session_id*/) {}
  virtual void WriteRtcReconnected(int32_t /*value_549*/,
                                   std::string /*stream_id*/,
                                   std::string /*stream_user_id*/,
                                   std::string /*reconnect_id*/,
                                   int32_t /*value_553*/,
                                   std::string /*pc_session_id*/,
                                   int64_t /*value_555*/) {}
  virtual void WriteRtcGetAccess(int64_t /*value_556*/,
                                 std::string /*message*/,
                                 int64_t /*value_558*/,
                                 int32_t /*value_559*/,
                                 std::string /*host*/,
                                 std::string /*httpdns_ip*/,
                                 std::string /*config_id*/,
                                 std::string /*group_config_id*/,
                                 std::string /*connect_session_id*/,
                                 bool /*value_565*/,
                                 bool /*value_1465*/) {}
  virtual void WriteRtcGetAccessPhase(std::string /*message*/,
                                      int32_t /*value_567*/,
                                      int64_t /*value_568*/,
                                      std::string /*host*/,
                                      std::string /*httpdns_ip*/,
                                      bool /*value_571*/,
                                      std::string /*config_id*/,
                                      std::string /*group_config_id*/,
                                      std::string /*connect_session_id*/,
                                      std::string /*proxy_server*/,
                                      int32_t /*value_943*/,
                                      bool /*value_1466*/) {}
  virtual void WriteRtcPreIceState(std::string /*message*/,
                                   int32_t /*value_576*/,
                                   std::string /*server_ip*/,
                                   std::string /*connection_id*/,
                                   std::string /*connect_session_id*/,
                                   std::string /*proxy_server*/) {}
  virtual void WriteRtcPreIce(std::string /*message*/,
                              int32_t /*value_581*/,
                              int64_t /*value_582*/,
                              int64_t /*value_583*/,
                              std::string /*server_ip*/,
                              std::string /*connection_id*/,
                              std::string /*group_connection_id*/,
                              std::string /*connect_session_id*/,
                              bool /*value_588*/,
                              bool /*value_589*/,
                              bool /*value_590*/,
                              int32_t /*value_1318*/,
                              bool /*value_1469*/) {}
  virtual void WriteRtcPreConnection(std::string /*message*/,
                                     int32_t /*value_592*/,
                                     int64_t /*value_593*/,
                                     std::string /*connect_session_id*/,
                                     bool /*value_595*/,
                                     bool /*value_596*/,
                                     bool /*value_1470*/) {}
  virtual void WriteRtcNodeChange(int64_t /*value_597*/,
                                  std::string /*message*/,
                                  std::string /*reason*/,
                                  std::string /*server_ip*/,
                                  std::string /*connection_id*/,
                                  std::string /*connect_session_id*/) {}
  virtual void WriteRtcReportPreIceResult(int64_t /*value_603*/,
                                          std::string /*message*/,
                                          std::string /*host*/) {}
  virtual void WriteRtcIcmpPingEvent(int32_t /*value_606*/,
                                     std::string /*ping_host*/,
                                     std::string /*ping_ip*/,
                                     int64_t /*value_609*/,
                                     float /*value_610*/) {}
  virtual void WriteRtcSignalingMsgError(int64_t /*value_615*/,
                                         std::string /*message*/,
                                         int32_t /*value_617*/) {}
  virtual void WriteRtcSignalingSendFeedback(int64_t /*value_618*/,
                                             std::string /*message*/) {}
  virtual void WriteRtcSignaling(std::string /*room_key*/,
                                 int64_t /*value_620*/,
                                 std::string /*message*/,
                                 int32_t /*value_622*/,
                                 std::string /*signaling_type*/,
                                 std::string /*pc_session_id*/,
                                 std::string /*stream_id*/,
                                 std::string /*stream_user_id*/,
                                 int32_t /*value_627*/,
                                 int64_t /*value_628*/,
                                 int32_t /*value_1000*/,
                                 bool /*value_1353*/,
                                 std::string /*audio_session_id*/) {}
  virtual void WriteRtcJoinRoom(std::string /*room_key*/,
                                int64_t /*value_632*/,
                                std::string /*deviceModel*/,
                                std::string /*deviceManufacturer*/,
                                int64_t /*value_636*/) {}
  virtual void WriteRtcLeaveRoom(std::string /*room_key*/,
                                 int64_t /*value_639*/,
                                 std::string /*message*/,
                                 int64_t /*value_641*/) {}
  virtual void WriteRtcBeginCreateOffer(std::string /*room_key*/,
                                        int32_t /*value_642*/,
                                        std::string /*stream_id*/,
                                        std::string /*stream_user_id*/,
                                        std::string /*pc_session_id*/,
                                        bool /*value_1345*/) {}
  virtual void WriteRtcCreateOffer(std::string /*room_key*/,
                                   int64_t /*value_646*/,
                                   int32_t /*value_648*/,
                                   std::string /*stream_id*/,
                                   std::string /*stream_user_id*/,
                                   std::string /*pc_session_id*/,
                                   int64_t /*value_652*/,
                                   bool /*value_1346*/) {}
  virtual void WriteRtcSetDescription(std::string /*room_key*/,
                                      int64_t /*value_653*/,
                                      std::string /*message*/,
                                      int32_t /*value_655*/,
                                      int32_t /*value_656*/,
                                      std::string /*stream_id*/,
                                      std::string /*stream_user_id*/,
                                      std::string /*pc_session_id*/,
                                      int64_t /*value_660*/,
                                      std::string /*media_server_ip*/,
                                      bool /*value_1347*/,
                                      std::string /*audio_session_id*/) {}
  virtual void WriteRtcRecvAnswer(std::string /*room_key*/,
                                  int64_t /*value_662*/,
                                  int32_t /*value_663*/,
                                  int64_t /*value_664*/,
                                  int32_t /*value_666*/,
                                  std::string /*stream_id*/,
                                  std::string /*stream_user_id*/,
                                  std::string /*pc_session_id*/,
                                  int64_t /*value_670*/,
                                  std::string /*media_server_ip*/,
                                  bool /*value_1348*/,
                                  std::string /*audio_session_id*/) {}
  virtual void WriteRtcPublish(std::string /*room_key*/,
                               int64_t /*value_672*/,
                               std::string /*message*/,
                               std::string /*stream_id*/,
                               std::string /*stream_user_id*/,
                               int32_t /*value_676*/,
                               std::string /*pc_session_id*/,
                               int64_t /*value_678*/,
                               int32_t /*value_679*/,
                               std::string /*media_server_ip*/,
                               bool /*value_1350*/) {}
  virtual void WriteRtcSubscribe(std::string /*room_key*/,
                                 int64_t /*value_683*/,
                                 std::string /*message*/,
                                 std::string /*stream_id*/,
                                 std::string /*stream_user_id*/,
                                 int32_t /*value_687*/,
                                 std::string /*pc_session_id*/,
                                 int64_t /*value_689*/,
                                 int32_t /*value_690*/,
                                 std::string /*media_server_ip*/,
                                 bool /*value_1349*/,
                                 std::string /*audio_session_id*/) {}
  virtual void WriteFirstRemoteAudioRender(std::string /*room_key*/,
                                           std::string /*stream_id*/,
                                           std::string /*stream_user_id*/,
                                           std::string /*pc_session_id*/,
                                           int64_t /*value_697*/,
                                           bool /*value_1352*/,
                                           std::string /*audio_session_id*/) {}
  virtual void WriteFirstRemoteVideoRender(std::string /*room_key*/,
                                           std::string /*stream_id*/,
                                           std::string /*stream_user_id*/,
                                           std::string /*pc_session_id*/,
                                           int64_t /*value_701*/,
                                           bool /*value_1351*/) {}
  virtual void WriteRtcIceState(int64_t /*value_702*/,
                                std::string /*message*/,
                                int32_t /*value_704*/,
                                int32_t /*value_705*/,
                                std::string /*stream_id*/,
                                std::string /*stream_user_id*/,
                                std::string /*pc_session_id*/,
                                std::string /*peer_connection_id*/,
                                int64_t /*value_710*/,
                                std::string /*media_server_ip*/,
                                std::string /*ice_config*/,
                                std::string /*proxy_server*/) {}
  virtual void WriteRtcPublishStat(std::string /*room_key*/,
                                   int32_t /*value_720*/,
                                   int32_t /*value_721*/,
                                   int32_t /*value_722*/,
                                   int32_t /*value_723*/,
                                   int64_t /*value_724*/,
                                   int32_t /*value_725*/) {}
  virtual void WriteRtcPublishFail(std::string /*room_key*/,
                                   int32_t /*value_726*/,
                                   std::string /*pc_session_id*/,
                                   int64_t /*value_728*/,
                                   int32_t /*value_729*/,
                                   int32_t /*value_730*/) {}
  virtual void WriteRtcSubscribeStat(std::string /*room_key*/,
                                     int32_t /*value_733*/,
                                     int32_t /*value_734*/,
                                     int32_t /*value_735*/,
                                     int64_t /*value_736*/,
                                     int32_t /*value_737*/,
                                     std::string /*stream_user_id*/) {}
  virtual void WriteRtcSubscribeFail(std::string /*room_key*/,
                                     std::string /*stream_id*/,
                                     std::string /*stream_user_id*/,
                                     std::string /*pc_session_id*/,
                                     int64_t /*value_742*/,
                                     int32_t /*value_743*/,
                                     int32_t /*value_744*/) {}
  virtual void WriteMediaStartProcess(
      std::string /*room_key*/,
      const MediaStartInfoArgs& /*media_start_info*/,
      std::string /*stream_id*/,
      int32_t /*value_748*/,
      int32_t /*value_1063*/,
      std::string /*pc_session_id*/) {}
  virtual void WriteRtcAudioDevice(int32_t /*value_754*/,
                                   std::string /*message*/,
                                   int64_t /*value_756*/) {}
  virtual void WriteRtcPermission(int32_t /*value_757*/,
                                  int32_t /*value_758*/,
                                  int32_t /*value_759*/) {}
  virtual void WriteRtcTaskStatistics(
      const std::vector<QueueTaskStatsRecord>& /*tasks_info*/,
      const WorstTaskPair& /*worst_tasks*/,
      float /*value_760*/,
      float /*value_761*/,
      float /*value_762*/,
      int64_t /*value_763*/,
      int64_t /*value_764*/,
      std::string /*media_server_ip*/) {}
  virtual void WriteRtcTransportStatistics(
      const TransportEventArgs& /*transports_info*/,
      std::string /*media_server_ip*/) {}
  virtual void WriteRtcMediaStatistics(
      const StreamsInfoArgs& /*streams_info*/,
      const PerformanceValues& /*performance_info*/,
      const PerfControllerStates& /*perf_control_info*/,
      std::string /*media_server_ip*/,
      float /*value_768*/,
      float /*value_769*/,
      float /*value_770*/) {}
  virtual void WriteRtcMessageStatistics(
      const std::vector<DcUserMessageEntry>& /*dc_user_messages*/,
      const std::vector<DcRoomMessageEntry>& /*dc_room_messages*/,
      std::string /*media_server_ip*/) {}
  virtual void WriteRtcError(std::string /*room_key*/,
                             std::string /*message*/,
                             int64_t /*value_774*/) {}
  virtual void WriteRtcInvokeStatus(std::string /*room_key*/,
                                    std::string /*message*/,
                                    int64_t /*value_776*/,
                                    std::string /*sdk_api_name*/,
                                    std::string /*stream_id*/,
                                    int64_t /*value_779*/) {}
  virtual void WriteAudioDeviceEvent(std::string /*message*/,
                                     int64_t /*value_782*/,
                                     std::string /*sdk_api_name*/) {}
  virtual void WriteRtcCryptError(int32_t /*value_784*/,
                                  int32_t /*value_785*/,
                                  int32_t /*value_786*/,
                                  int32_t /*value_787*/) {}
  virtual void WriteRtcFirstFrame(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcMuteRemote(
      const std::vector<MuteInfoArgs>& /*mute_infos*/,
      int32_t /*value_802*/) {}
  virtual void WriteSdkInitEngine(int64_t /*value_811*/,
                                  int32_t /*value_812*/,
                                  int32_t /*value_1443*/) {}
  virtual void WriteJoinRoom(std::string /*room_key*/,
                             int32_t /*value_813*/,
                             int64_t /*value_814*/,
                             bool /*value_815*/,
                             int32_t /*value_816*/,
                             int32_t /*value_1229*/,
                             bool /*value_1435*/,
                             int64_t /*value_1436*/,
                             bool /*value_1471*/) {}
  virtual void WriteRtcUdpProxy(std::string /*proxy_server*/,
                                int32_t /*value_947*/) {}
  virtual void WriteP2pConnectionStatus(std::string /*peer_user_id*/,
                                        int32_t /*value_971*/,
                                        int64_t /*value_972*/,
                                        std::string /*message*/,
                                        int32_t /*value_1521*/) {}
  virtual void WriteP2pConnectClosed(bool /*value_973*/,
                                     std::string /*message*/) {}
  virtual void WriteRtcDeviceError(int32_t /*value_1035*/,
                                   int32_t /*value_1036*/,
                                   int32_t /*value_1037*/,
                                   int32_t /*value_1038*/,
                                   std::string /*system_api*/,
                                   std::string /*call_parameters*/,
                                   std::string /*location*/,
                                   std::string /*message*/,
                                   std::string /*media_device_id*/,
                                   std::string /*media_device_name*/,
                                   int64_t /*value_1243*/,
                                   int32_t /*value_1244*/,
                                   std::string /*event_session_id*/,
                                   std::string /*device_pid*/,
                                   std::string /*device_vid*/,
                                   int32_t /*value_1262*/,
                                   int32_t /*value_1367*/) {}
  virtual void WriteDarEvuroDevice(std::string /*media_device_id*/,
                                   std::string /*media_device_name*/) {}
  virtual void WriteDarEvuroCaptureEvent(
      const CaptureEventInfoArgs& /*capture_event_info*/) {}
  virtual void WriteRtcEncodeFirstFrame(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcFirstFrameEncoded(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcSendFirstPacket(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcRecvFirstPacket(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcRecvFirstFrame(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcDecodeFirstFrame(
      std::string /*room_key*/,
      const FirstFrameEventArgs& /*first_frame_info*/) {}
  virtual void WriteRtcInterruptState(int32_t /*value_1248*/,
                                      int32_t /*value_1249*/,
                                      int32_t /*value_1250*/,
                                      int64_t /*value_1308*/) {}
  virtual void WriteRtcAudioDeviceEvent(int32_t /*value_1251*/,
                                        int32_t /*value_1252*/,
                                        std::string /*event_session_id*/,
                                        int64_t /*value_1254*/,
                                        int64_t /*value_1255*/,
                                        std::string /*message*/,
                                        std::string /*media_device_name*/,
                                        std::string /*media_device_id*/,
                                        std::string /*device_vid*/,
                                        std::string /*device_pid*/,
                                        int32_t /*value_1261*/) {}
  virtual void WriteRtcSendSignaling(std::string /*room_key*/,
                                     int32_t /*value_1319*/,
                                     int32_t /*value_1320*/,
                                     int32_t /*value_1321*/,
                                     int32_t /*value_1322*/,
                                     int32_t /*value_1323*/) {}
  virtual void WriteRtcIceWorkerInvoke(std::string /*room_key*/,
                                       std::string /*connection_id*/) {}
  virtual void WriteRtcNetDetectEvent(int32_t /*value_1415*/,
                                      std::string /*host*/,
                                      int32_t /*value_1417*/,
                                      std::string /*config_id*/,
                                      std::string /*group_config_id*/,
                                      int64_t /*value_1420*/,
                                      std::string /*reason*/,
                                      std::string /*message*/,
                                      int64_t /*value_1423*/) {}
  virtual void WriteRtcMultiLinkState(std::string /*message*/,
                                      int32_t /*value_1440*/,
                                      std::string /*connection_id*/) {}
  virtual void WriteRtcMultiLinkConfig(std::string /*message*/,
                                       int32_t /*value_1447*/) {}
  virtual void WriteRtcResourceDownload(std::string /*name*/,
                                        bool /*value_1451*/,
                                        std::string /*version*/,
                                        std::string /*hash*/,
                                        std::string /*message*/,
                                        int32_t /*value_1455*/,
                                        int32_t /*value_1456*/,
                                        int32_t /*value_1457*/,
                                        std::string /*config_id*/) {}
  virtual void WriteP2pNatProbeEvent(int32_t /*value_1516*/,
                                     int32_t /*value_1517*/,
                                     std::string /*maping_probe_addr*/,
                                     std::string /*filter_probe_addr*/,
                                     std::string /*p2p_connection_id*/) {}
  virtual void WriteRtcSourceWanted(int32_t /*value_1531*/,
                                    int32_t /*value_1532*/,
                                    int32_t /*value_1533*/,
                                    int32_t /*value_1534*/,
                                    int32_t /*value_1535*/,
                                    int32_t /*value_1536*/) {}
  virtual void WriteVaeApiCall(std::string /*sdk_api_name*/,
                               std::string /*message*/,
                               std::string /*stream_id*/,
                               std::string /*stream_name*/,
                               int32_t /*value_1562*/,
                               int64_t /*value_1563*/) {}

  // Setters of the common header template: the field is set and present in
  // every record written afterwards. Numbers are stored unchanged, also
  // outside their enumeration; the event methods overwrite the event time
  // (16) and the server time (1181) of each record.
  virtual void SetDeviceId(std::string /*value*/) {}
  virtual void SetCommonField12(int32_t /*value*/) {}
  virtual void SetCommonField13(int32_t /*value*/) {}
  virtual void SetOs(int32_t /*value*/) {}
  virtual void SetRtcSdkVersion(std::string /*value*/) {}
  virtual void SetEventTimeMs(int64_t /*value*/) {}
  virtual void SetRtcSdkGitCommit(std::string /*value*/) {}
  virtual void SetCommonFlag20(bool /*value*/) {}
  virtual void SetServerIp(std::string /*value*/) {}
  virtual void SetConnectionId(std::string /*value*/) {}
  virtual void SetConnectSessionId(std::string /*value*/) {}
  virtual void SetProtocol(int32_t /*value*/) {}
  virtual void SetRtcSid(std::string /*value*/) {}
  virtual void SetEngineSessionId(std::string /*value*/) {}
  virtual void SetRtcBusinessId(std::string /*value*/) {}
  virtual void SetCommonField28(int32_t /*value*/) {}
  virtual void SetProjectKey(std::string /*value*/) {}
  virtual void SetNetworkType(int32_t /*value*/) {}
  virtual void SetPeerConnectionIdV1(std::string /*value*/) {}
  virtual void SetServerIpV1(std::string /*value*/) {}
  virtual void SetConnectionIdV1(std::string /*value*/) {}
  virtual void SetConnectSessionIdV1(std::string /*value*/) {}
  virtual void SetCommonField35(int32_t /*value*/) {}
  virtual void SetSrtpType(int32_t /*value*/) {}
  virtual void SetOsVersion(std::string /*value*/) {}
  virtual void SetAppVersion(std::string /*value*/) {}
  virtual void SetAid(std::string /*value*/) {}
  virtual void SetDeviceModel(std::string /*value*/) {}
  virtual void SetDeviceBrand(std::string /*value*/) {}
  virtual void SetLogSdkGitCommit(std::string /*value*/) {}
  virtual void SetCommonExtraInfo(std::string /*value*/) {}
  virtual void SetCommonField912(int32_t /*value*/) {}
  virtual void SetP2pSessionId(std::string /*value*/) {}
  virtual void SetCommonFlag977(bool /*value*/) {}
  virtual void SetServerTime(int64_t /*value*/) {}
  virtual void SetRtcEnvType(int32_t /*value*/) {}
  virtual void SetWifiFrequency(int32_t /*value*/) {}
  virtual void SetDeviceStatus(int32_t /*value*/) {}
  // Replaces the template's multi-link list (field 1437) whole.
  virtual void SetMultiLinkList(const std::vector<int32_t>& /*values*/) {}
  virtual void SetRomVersion(std::string /*value*/) {}
  virtual void SetDevicePolicyId(std::string /*value*/) {}

  // The room list of the common header (field 893): entries are equal when
  // the same fields are present with equal texts. Add appends an entry
  // unless an equal one is listed; Remove deletes every equal entry; Update
  // sets the present fields of `args` in every entry `matches` accepts.
  using RoomInfoListPredicate = std::function<bool(const RoomInfoEntry&)>;
  virtual void AddRoomInfoList(const RoomInfoEntry& /*args*/) {}
  virtual void RemoveRoomInfoList(const RoomInfoEntry& /*args*/) {}
  virtual void UpdateRoomInfoLists(const RoomInfoEntry& /*args*/,
                                   const RoomInfoListPredicate& /*matches*/) {}

  // Per-room identity entries, keyed by room key (room id, then "_" and the
  // room's session id when that is not empty). AddRoom keeps an existing
  // entry unchanged; the setters change an existing entry only.
  virtual void AddRoom(std::string /*room_key*/) {}
  virtual void RemoveRoom(std::string /*room_key*/) {}
  virtual void SetRoomId(std::string /*room_key*/, std::string /*value*/) {}
  virtual void SetRoomUserId(std::string /*room_key*/, std::string /*value*/) {}
  virtual void SetRoomSessionId(std::string /*room_key*/,
                                std::string /*value*/) {}
  virtual void SetRoomCallId(std::string /*room_key*/, std::string /*value*/) {}
  virtual void SetRoomFlag41(std::string /*room_key*/, bool /*value*/) {}
  virtual void SetRoomField42(std::string /*room_key*/, int32_t /*value*/) {}
  virtual void SetRoomVid(std::string /*room_key*/, std::string /*value*/) {}

  // The application id: the template's rtc_app_id and the scope of the
  // event and field deny checks of later events.
  virtual void SetAppId(std::string /*value*/) {}

  // Runs `function` under the writer's lock (nothing for an empty one); the
  // function may call the writer again. The log report's websocket upload
  // switch runs through it.
  virtual void RunLocked(const std::function<void()>& function) {
    if (function)
      function();
  }
  // The registration records of the real-time road: the device record and
  // the engine-creation record, and the engine-destruction record.
  virtual void ReportEngineCreate() {}
  virtual void ReportEngineDestroy() {}
  // The template's engine session id; empty when none is set.
  virtual std::string GetEngineSessionId() { return std::string(); }
};

// Makes the writer of a new log report: the installed factory's writer, or
// the serialising writer for the log SDK instance `instance_id`.
using TelemetryEventWriterFactory = std::shared_ptr<TelemetryEventWriter> (*)();
void SetTelemetryEventWriterFactory(TelemetryEventWriterFactory factory);
std::shared_ptr<TelemetryEventWriter> MakeTelemetryEventWriter(
    int32_t instance_id = 0);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_TELEMETRY_EVENT_WRITER_H_
