// The recording telemetry event writer: the writer every log report owns
// while no serialising writer is built. It keeps the most recent calls with
// their arguments, the common header template, the per-room identity
// entries and the room list, so that tests and diagnostics can read what
// the engine reported. One recursive lock serialises every operation.
#ifndef STATS_TRACES_TELEMETRY_RECORDER_H_
#define STATS_TRACES_TELEMETRY_RECORDER_H_

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_writer.h"
#include "stats/dc_message_stats.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "stats/traces/event_report_args.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {

class EngineContextRef;

// The identity of one room as room-bound events carry it; absent fields
// stay empty.
struct TelemetryRoomInfo {
  std::optional<std::string> room_id;
  std::optional<std::string> user_id;
  std::optional<std::string> rtc_session_id;
  std::optional<std::string> rtc_call_id;
  std::optional<bool> multi_chat_mode;
  std::optional<int32_t> channel_role;
  std::optional<std::string> rtc_vid;
};

// One element of the room list; equal when the same fields are present with
// equal texts.
struct TelemetryRoomInfoListElement {
  std::optional<std::string> room_id;
  std::optional<std::string> user_id;
  std::optional<std::string> rtc_session_id;
  bool operator==(const TelemetryRoomInfoListElement& other) const {
    return room_id == other.room_id && user_id == other.user_id &&
           rtc_session_id == other.rtc_session_id;
  }
};

// The present slots of a stream statistics record as it was handed over:
// the shared values themselves, not copies, by slot position.
struct StreamStatsSlots {
  std::vector<std::pair<int, std::shared_ptr<const void>>> present;
  // The value of a slot; empty when the slot was empty.
  std::shared_ptr<const void> At(int position) const;
};
StreamStatsSlots StreamStatsSlotsOf(const StreamsInfoArgs& args);

// One recorded writer call.
struct TelemetryCall {
  // "WriteRtcSdkApiCall", "SetDeviceId", "AddRoom", ...
  std::string operation;
  // The event key of an event; -1 for the other operations.
  int32_t event_key = -1;
  // The room key of a room-bound event or room operation; empty otherwise.
  std::string room_key;
  // Room-bound events: the identity entry under the room key when written
  // (empty when the key had none).
  std::optional<TelemetryRoomInfo> room;
  // Per-writer sequence number of events; 0 for the other operations.
  uint64_t sequence = 0;
  // The arguments after the room key, in order, each of its own type
  // (std::string, int32_t, int64_t, bool, float, the records and lists; a
  // stream statistics record as StreamStatsSlots).
  std::vector<std::any> args;
};

class RecordingTelemetryEventWriter : public TelemetryEventWriter {
 public:
  RecordingTelemetryEventWriter() = default;
  RecordingTelemetryEventWriter(const RecordingTelemetryEventWriter&) = delete;
  RecordingTelemetryEventWriter& operator=(
      const RecordingTelemetryEventWriter&) = delete;

  void WriteRtcSdkApiCall(std::string room_key,
                          std::string sdk_api_name,
                          int64_t value_506,
                          std::string message) override;
  void WriteRtcSdkCallback(std::string room_key,
                           std::string sdk_callback_name,
                           int64_t value_509,
                           std::string message) override;
  void WriteRtcGetConfig(int64_t value_511,
                         std::string message,
                         int64_t value_513,
                         std::string host,
                         int32_t value_515,
                         std::string config_id,
                         bool value_1467) override;
  void WriteRtcGetConfigPhase(int32_t value_517,
                              std::string message,
                              std::string host,
                              int64_t value_520,
                              std::string config_id,
                              std::string proxy_server,
                              int32_t value_941,
                              bool value_1468) override;
  void WriteRtcReconnect(int64_t value_542,
                         int32_t value_543,
                         std::string stream_id,
                         std::string stream_user_id,
                         std::string reconnect_id,
                         int32_t value_547,
                         std::string pc_session_id) override;
  void WriteRtcReconnected(int32_t value_549,
                           std::string stream_id,
                           std::string stream_user_id,
                           std::string reconnect_id,
                           int32_t value_553,
                           std::string pc_session_id,
                           int64_t value_555) override;
  void WriteRtcGetAccess(int64_t value_556,
                         std::string message,
                         int64_t value_558,
                         int32_t value_559,
                         std::string host,
                         std::string httpdns_ip,
                         std::string config_id,
                         std::string group_config_id,
                         std::string connect_session_id,
                         bool value_565,
                         bool value_1465) override;
  void WriteRtcGetAccessPhase(std::string message,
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
                              bool value_1466) override;
  void WriteRtcPreIceState(std::string message,
                           int32_t value_576,
                           std::string server_ip,
                           std::string connection_id,
                           std::string connect_session_id,
                           std::string proxy_server) override;
  void WriteRtcPreIce(std::string message,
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
                      bool value_1469) override;
  void WriteRtcPreConnection(std::string message,
                             int32_t value_592,
                             int64_t value_593,
                             std::string connect_session_id,
                             bool value_595,
                             bool value_596,
                             bool value_1470) override;
  void WriteRtcNodeChange(int64_t value_597,
                          std::string message,
                          std::string reason,
                          std::string server_ip,
                          std::string connection_id,
                          std::string connect_session_id) override;
  void WriteRtcReportPreIceResult(int64_t value_603,
                                  std::string message,
                                  std::string host) override;
  void WriteRtcIcmpPingEvent(int32_t value_606,
                             std::string ping_host,
                             std::string ping_ip,
                             int64_t value_609,
                             float value_610) override;
  void WriteRtcSignalingMsgError(int64_t value_615,
                                 std::string message,
                                 int32_t value_617) override;
  void WriteRtcSignalingSendFeedback(int64_t value_618,
                                     std::string message) override;
  void WriteRtcSignaling(std::string room_key,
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
                         std::string audio_session_id) override;
  void WriteRtcJoinRoom(std::string room_key,
                        int64_t value_632,
                        std::string deviceModel,
                        std::string deviceManufacturer,
                        int64_t value_636) override;
  void WriteRtcLeaveRoom(std::string room_key,
                         int64_t value_639,
                         std::string message,
                         int64_t value_641) override;
  void WriteRtcBeginCreateOffer(std::string room_key,
                                int32_t value_642,
                                std::string stream_id,
                                std::string stream_user_id,
                                std::string pc_session_id,
                                bool value_1345) override;
  void WriteRtcCreateOffer(std::string room_key,
                           int64_t value_646,
                           int32_t value_648,
                           std::string stream_id,
                           std::string stream_user_id,
                           std::string pc_session_id,
                           int64_t value_652,
                           bool value_1346) override;
  void WriteRtcSetDescription(std::string room_key,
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
                              std::string audio_session_id) override;
  void WriteRtcRecvAnswer(std::string room_key,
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
                          std::string audio_session_id) override;
  void WriteRtcPublish(std::string room_key,
                       int64_t value_672,
                       std::string message,
                       std::string stream_id,
                       std::string stream_user_id,
                       int32_t value_676,
                       std::string pc_session_id,
                       int64_t value_678,
                       int32_t value_679,
                       std::string media_server_ip,
                       bool value_1350) override;
  void WriteRtcSubscribe(std::string room_key,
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
                         std::string audio_session_id) override;
  void WriteFirstRemoteAudioRender(std::string room_key,
                                   std::string stream_id,
                                   std::string stream_user_id,
                                   std::string pc_session_id,
                                   int64_t value_697,
                                   bool value_1352,
                                   std::string audio_session_id) override;
  void WriteFirstRemoteVideoRender(std::string room_key,
                                   std::string stream_id,
                                   std::string stream_user_id,
                                   std::string pc_session_id,
                                   int64_t value_701,
                                   bool value_1351) override;
  void WriteRtcIceState(int64_t value_702,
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
                        std::string proxy_server) override;
  void WriteRtcPublishStat(std::string room_key,
                           int32_t value_720,
                           int32_t value_721,
                           int32_t value_722,
                           int32_t value_723,
                           int64_t value_724,
                           int32_t value_725) override;
  void WriteRtcPublishFail(std::string room_key,
                           int32_t value_726,
                           std::string pc_session_id,
                           int64_t value_728,
                           int32_t value_729,
                           int32_t value_730) override;
  void WriteRtcSubscribeStat(std::string room_key,
                             int32_t value_733,
                             int32_t value_734,
                             int32_t value_735,
                             int64_t value_736,
                             int32_t value_737,
                             std::string stream_user_id) override;
  void WriteRtcSubscribeFail(std::string room_key,
                             std::string stream_id,
                             std::string stream_user_id,
                             std::string pc_session_id,
                             int64_t value_742,
                             int32_t value_743,
                             int32_t value_744) override;
  void WriteMediaStartProcess(std::string room_key,
                              const MediaStartInfoArgs& media_start_event_args,
                              std::string stream_id,
                              int32_t value_748,
                              int32_t value_1063,
                              std::string pc_session_id) override;
  void WriteRtcAudioDevice(int32_t value_754,
                           std::string message,
                           int64_t value_756) override;
  void WriteRtcPermission(int32_t value_757,
                          int32_t value_758,
                          int32_t value_759) override;
  void WriteRtcTaskStatistics(
      const std::vector<QueueTaskStatsRecord>& queue_task_stats_records,
      const WorstTaskPair& worst_task_pair,
      float value_760,
      float value_761,
      float value_762,
      int64_t value_763,
      int64_t value_764,
      std::string media_server_ip) override;
  void WriteRtcTransportStatistics(
      const TransportEventArgs& transport_event_args,
      std::string media_server_ip) override;
  void WriteRtcMediaStatistics(
      const StreamsInfoArgs& stream_stats_record,
      const PerformanceValues& performance_values,
      const PerfControllerStates& perf_controller_states,
      std::string media_server_ip,
      float value_768,
      float value_769,
      float value_770) override;
  void WriteRtcMessageStatistics(
      const std::vector<DcUserMessageEntry>& dc_user_message_entrys,
      const std::vector<DcRoomMessageEntry>& dc_room_message_entrys,
      std::string media_server_ip) override;
  void WriteRtcError(std::string room_key,
                     std::string message,
                     int64_t value_774) override;
  void WriteRtcInvokeStatus(std::string room_key,
                            std::string message,
                            int64_t value_776,
                            std::string sdk_api_name,
                            std::string stream_id,
                            int64_t value_779) override;
  void WriteAudioDeviceEvent(std::string message,
                             int64_t value_782,
                             std::string sdk_api_name) override;
  void WriteRtcCryptError(int32_t value_784,
                          int32_t value_785,
                          int32_t value_786,
                          int32_t value_787) override;
  void WriteRtcFirstFrame(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcMuteRemote(const std::vector<MuteInfoArgs>& mute_info_argss,
                          int32_t value_802) override;
  void WriteSdkInitEngine(int64_t value_811,
                          int32_t value_812,
                          int32_t value_1443) override;
  void WriteJoinRoom(std::string room_key,
                     int32_t value_813,
                     int64_t value_814,
                     bool value_815,
                     int32_t value_816,
                     int32_t value_1229,
                     bool value_1435,
                     int64_t value_1436,
                     bool value_1471) override;
  void WriteRtcUdpProxy(std::string proxy_server, int32_t value_947) override;
  void WriteP2pConnectionStatus(std::string peer_user_id,
                                int32_t value_971,
                                int64_t value_972,
                                std::string message,
                                int32_t value_1521) override;
  void WriteP2pConnectClosed(bool value_973, std::string message) override;
  void WriteRtcDeviceError(int32_t value_1035,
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
                           int32_t value_1367) override;
  void WriteDarEvuroDevice(std::string media_device_id,
                           std::string media_device_name) override;
  void WriteDarEvuroCaptureEvent(
      const CaptureEventInfoArgs& capture_event_args) override;
  void WriteRtcEncodeFirstFrame(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcFirstFrameEncoded(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcSendFirstPacket(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcRecvFirstPacket(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcRecvFirstFrame(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcDecodeFirstFrame(
      std::string room_key,
      const FirstFrameEventArgs& first_frame_event_args) override;
  void WriteRtcInterruptState(int32_t value_1248,
                              int32_t value_1249,
                              int32_t value_1250,
                              int64_t value_1308) override;
  void WriteRtcAudioDeviceEvent(int32_t value_1251,
                                int32_t value_1252,
                                std::string event_session_id,
                                int64_t value_1254,
                                int64_t value_1255,
                                std::string message,
                                std::string media_device_name,
                                std::string media_device_id,
                                std::string device_vid,
                                std::string device_pid,
                                int32_t value_1261) override;
  void WriteRtcSendSignaling(std::string room_key,
                             int32_t value_1319,
                             int32_t value_1320,
                             int32_t value_1321,
                             int32_t value_1322,
                             int32_t value_1323) override;
  void WriteRtcIceWorkerInvoke(std::string room_key,
                               std::string connection_id) override;
  void WriteRtcNetDetectEvent(int32_t value_1415,
                              std::string host,
                              int32_t value_1417,
                              std::string config_id,
                              std::string group_config_id,
                              int64_t value_1420,
                              std::string reason,
                              std::string message,
                              int64_t value_1423) override;
  void WriteRtcMultiLinkState(std::string message,
                              int32_t value_1440,
                              std::string connection_id) override;
  void WriteRtcMultiLinkConfig(std::string message,
                               int32_t value_1447) override;
  void WriteRtcResourceDownload(std::string name,
                                bool value_1451,
                                std::string version,
                                std::string hash,
                                std::string message,
                                int32_t value_1455,
                                int32_t value_1456,
                                int32_t value_1457,
                                std::string config_id) override;
  void WriteP2pNatProbeEvent(int32_t value_1516,
                             int32_t value_1517,
                             std::string maping_probe_addr,
                             std::string filter_probe_addr,
                             std::string p2p_connection_id) override;
  void WriteRtcSourceWanted(int32_t value_1531,
                            int32_t value_1532,
                            int32_t value_1533,
                            int32_t value_1534,
                            int32_t value_1535,
                            int32_t value_1536) override;
  void WriteVaeApiCall(std::string sdk_api_name,
                       std::string message,
                       std::string stream_id,
                       std::string stream_name,
                       int32_t value_1562,
                       int64_t value_1563) override;
  void SetDeviceId(std::string value) override;
  void SetCommonField12(int32_t value) override;
  void SetCommonField13(int32_t value) override;
  void SetOs(int32_t value) override;
  void SetRtcSdkVersion(std::string value) override;
  void SetEventTimeMs(int64_t value) override;
  void SetRtcSdkGitCommit(std::string value) override;
  void SetCommonFlag20(bool value) override;
  void SetServerIp(std::string value) override;
  void SetConnectionId(std::string value) override;
  void SetConnectSessionId(std::string value) override;
  void SetProtocol(int32_t value) override;
  void SetRtcSid(std::string value) override;
  void SetEngineSessionId(std::string value) override;
  void SetRtcBusinessId(std::string value) override;
  void SetCommonField28(int32_t value) override;
  void SetProjectKey(std::string value) override;
  void SetNetworkType(int32_t value) override;
  void SetPeerConnectionIdV1(std::string value) override;
  void SetServerIpV1(std::string value) override;
  void SetConnectionIdV1(std::string value) override;
  void SetConnectSessionIdV1(std::string value) override;
  void SetCommonField35(int32_t value) override;
  void SetSrtpType(int32_t value) override;
  void SetOsVersion(std::string value) override;
  void SetAppVersion(std::string value) override;
  void SetAid(std::string value) override;
  void SetDeviceModel(std::string value) override;
  void SetDeviceBrand(std::string value) override;
  void SetLogSdkGitCommit(std::string value) override;
  void SetCommonExtraInfo(std::string value) override;
  void SetCommonField912(int32_t value) override;
  void SetP2pSessionId(std::string value) override;
  void SetCommonFlag977(bool value) override;
  void SetServerTime(int64_t value) override;
  void SetRtcEnvType(int32_t value) override;
  void SetWifiFrequency(int32_t value) override;
  void SetDeviceStatus(int32_t value) override;
  void SetMultiLinkList(const std::vector<int32_t>& value) override;
  void SetRomVersion(std::string value) override;
  void SetDevicePolicyId(std::string value) override;
  void SetAppId(std::string value) override;
  void RunLocked(const std::function<void()>& function) override;
  std::string GetEngineSessionId() override;

  void AddRoom(std::string room_key) override;
  void RemoveRoom(std::string room_key) override;
  void SetRoomId(std::string room_key, std::string value) override;
  void SetRoomUserId(std::string room_key, std::string value) override;
  void SetRoomSessionId(std::string room_key, std::string value) override;
  void SetRoomCallId(std::string room_key, std::string value) override;
  void SetRoomFlag41(std::string room_key, bool value) override;
  void SetRoomField42(std::string room_key, int32_t value) override;
  void SetRoomVid(std::string room_key, std::string value) override;
  void AddRoomInfoList(const RoomInfoEntry& args) override;
  void RemoveRoomInfoList(const RoomInfoEntry& args) override;
  void UpdateRoomInfoLists(const RoomInfoEntry& args,
                           const RoomInfoListPredicate& matches) override;

  // The kept calls, oldest first (the most recent kMaxKeptCalls, so that an
  // engine's telemetry holds a bounded amount of memory).
  std::vector<TelemetryCall> Calls();
  // The kept calls of one operation, oldest first.
  std::vector<TelemetryCall> CallsOf(const std::string& operation);
  void ClearCalls();
  // A field of the common header template; empty when absent.
  std::optional<std::any> CommonField(int32_t number);
  std::optional<TelemetryRoomInfo> Room(const std::string& room_key);
  std::vector<TelemetryRoomInfoListElement> RoomInfoLists();

  static constexpr size_t kMaxKeptCalls = 1024;

 private:
  void Record(const char* operation,
              int32_t event_key,
              const std::string* room_key,
              std::vector<std::any> args);
  void RecordSetter(const char* operation,
                    std::string room_key,
                    std::vector<std::any> args);
  void SetCommonField(const char* operation, int32_t number, std::any value);
  template <typename F>
  void ChangeRoom(const char* operation,
                  std::string room_key,
                  std::any value,
                  F change);

  std::recursive_mutex mutex_;
  std::deque<TelemetryCall> calls_;
  uint64_t sequence_ = 0;
  std::map<int32_t, std::any> common_;
  std::map<std::string, TelemetryRoomInfo> rooms_;
  std::vector<TelemetryRoomInfoListElement> room_info_lists_;
};

// The engine's recording writer; null when the engine or its log report is
// gone, or when its writer is another kind.
std::shared_ptr<RecordingTelemetryEventWriter> GetTelemetryRecorder(
    const EngineContextRef& engine);

// Makes every log report created afterwards own a recording writer.
void InstallTelemetryRecorder();

}  // namespace vexo

#endif  // STATS_TRACES_TELEMETRY_RECORDER_H_
