#include "stats/traces/telemetry_recorder.h"

#include <algorithm>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace telemetry_recorder {

TelemetryRoomInfoListElement ElementOf(const RoomInfoEntry& args) {
  TelemetryRoomInfoListElement element;
  if (args.room_id)
    element.room_id = *args.room_id;
  if (args.user_id)
    element.user_id = *args.user_id;
  if (args.rtc_session_id)
    element.rtc_session_id = *args.rtc_session_id;
  return element;
}

std::shared_ptr<TelemetryEventWriter> MakeRecorder() {
  return std::make_shared<RecordingTelemetryEventWriter>();
}

}  // namespace telemetry_recorder

StreamStatsSlots StreamStatsSlotsOf(const StreamsInfoArgs& args) {
  StreamStatsSlots slots;
  // Only the statistics layer's stream records carry slots to keep.
  const auto* stream_record = dynamic_cast<const StreamStatsRecord*>(&args);
  if (!stream_record)
    return slots;
  const StreamStatsRecord& record = *stream_record;
  slots.present.reserve(record.PresentCount());
  for (int i = 0; i < kStreamStatsFieldCount; ++i) {
    if (std::shared_ptr<const void> value = record.SharedAt(i))
      slots.present.emplace_back(i, std::move(value));
  }
  return slots;
}

std::shared_ptr<const void> StreamStatsSlots::At(int position) const {
  for (const auto& [slot, value] : present) {
    if (slot == position)
      return value;
  }
  return nullptr;
}

void RecordingTelemetryEventWriter::Record(const char* operation,
                                           int32_t event_key,
                                           const std::string* room_key,
                                           std::vector<std::any> args) {
  TelemetryCall call;
  call.operation = operation;
  call.event_key = event_key;
  call.args = std::move(args);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (room_key) {
    call.room_key = *room_key;
    auto found = rooms_.find(*room_key);
    call.room = found != rooms_.end() ? found->second : TelemetryRoomInfo();
  }
  call.sequence = ++sequence_;
  calls_.push_back(std::move(call));
  while (calls_.size() > kMaxKeptCalls)
    calls_.pop_front();
}

void RecordingTelemetryEventWriter::RecordSetter(const char* operation,
                                                 std::string room_key,
                                                 std::vector<std::any> args) {
  TelemetryCall call;
  call.operation = operation;
  call.room_key = std::move(room_key);
  call.args = std::move(args);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  calls_.push_back(std::move(call));
  while (calls_.size() > kMaxKeptCalls)
    calls_.pop_front();
}

void RecordingTelemetryEventWriter::SetCommonField(const char* operation,
                                                   int32_t number,
                                                   std::any value) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  common_[number] = value;
  RecordSetter(operation, std::string(), {std::move(value)});
}

template <typename F>
void RecordingTelemetryEventWriter::ChangeRoom(const char* operation,
                                               std::string room_key,
                                               std::any value,
                                               F change) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = rooms_.find(room_key);
  if (found != rooms_.end())
    change(&found->second);
  RecordSetter(operation, std::move(room_key), {std::move(value)});
}

void RecordingTelemetryEventWriter::AddRoom(std::string room_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rooms_.emplace(room_key, TelemetryRoomInfo());
  RecordSetter("AddRoom", std::move(room_key), {});
}

void RecordingTelemetryEventWriter::RemoveRoom(std::string room_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rooms_.erase(room_key);
  RecordSetter("RemoveRoom", std::move(room_key), {});
}

void RecordingTelemetryEventWriter::SetRoomId(std::string room_key,
                                              std::string value) {
  ChangeRoom("SetRoomId", std::move(room_key), value,
             [&value](TelemetryRoomInfo* room) { room->room_id = value; });
}

void RecordingTelemetryEventWriter::SetRoomUserId(std::string room_key,
                                                  std::string value) {
  ChangeRoom("SetRoomUserId", std::move(room_key), value,
             [&value](TelemetryRoomInfo* room) { room->user_id = value; });
}

void RecordingTelemetryEventWriter::SetRoomSessionId(std::string room_key,
                                                     std::string value) {
  ChangeRoom(
      "SetRoomSessionId", std::move(room_key), value,
      [&value](TelemetryRoomInfo* room) { room->rtc_session_id = value; });
}

void RecordingTelemetryEventWriter::SetRoomCallId(std::string room_key,
                                                  std::string value) {
  ChangeRoom("SetRoomCallId", std::move(room_key), value,
             [&value](TelemetryRoomInfo* room) { room->rtc_call_id = value; });
}

void RecordingTelemetryEventWriter::SetRoomFlag41(std::string room_key,
                                                  bool value) {
  ChangeRoom(
      "SetRoomFlag41", std::move(room_key), value,
      [value](TelemetryRoomInfo* room) { room->multi_chat_mode = value; });
}

void RecordingTelemetryEventWriter::SetRoomField42(std::string room_key,
                                                   int32_t value) {
  ChangeRoom("SetRoomField42", std::move(room_key), value,
             [value](TelemetryRoomInfo* room) { room->channel_role = value; });
}

void RecordingTelemetryEventWriter::SetRoomVid(std::string room_key,
                                               std::string value) {
  ChangeRoom("SetRoomVid", std::move(room_key), value,
             [&value](TelemetryRoomInfo* room) { room->rtc_vid = value; });
}

void RecordingTelemetryEventWriter::AddRoomInfoList(const RoomInfoEntry& args) {
  TelemetryRoomInfoListElement element = telemetry_recorder::ElementOf(args);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (std::find(room_info_lists_.begin(), room_info_lists_.end(), element) ==
      room_info_lists_.end())
    room_info_lists_.push_back(element);
  RecordSetter("AddRoomInfoList", std::string(), {std::any(args)});
}

void RecordingTelemetryEventWriter::RemoveRoomInfoList(
    const RoomInfoEntry& args) {
  TelemetryRoomInfoListElement element = telemetry_recorder::ElementOf(args);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  room_info_lists_.erase(
      std::remove(room_info_lists_.begin(), room_info_lists_.end(), element),
      room_info_lists_.end());
  RecordSetter("RemoveRoomInfoList", std::string(), {std::any(args)});
}

void RecordingTelemetryEventWriter::UpdateRoomInfoLists(
    const RoomInfoEntry& args,
    const RoomInfoListPredicate& matches) {
  if (!matches)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (TelemetryRoomInfoListElement& element : room_info_lists_) {
    RoomInfoEntry values;
    values.room_id = MakeEventSlot(element.room_id.value_or(std::string()));
    values.user_id = MakeEventSlot(element.user_id.value_or(std::string()));
    values.rtc_session_id =
        MakeEventSlot(element.rtc_session_id.value_or(std::string()));
    if (!matches(values))
      continue;
    if (args.room_id)
      element.room_id = *args.room_id;
    if (args.user_id)
      element.user_id = *args.user_id;
    if (args.rtc_session_id)
      element.rtc_session_id = *args.rtc_session_id;
  }
  RecordSetter("UpdateRoomInfoLists", std::string(), {std::any(args)});
}

std::vector<TelemetryCall> RecordingTelemetryEventWriter::Calls() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::vector<TelemetryCall>(calls_.begin(), calls_.end());
}

std::vector<TelemetryCall> RecordingTelemetryEventWriter::CallsOf(
    const std::string& operation) {
  std::vector<TelemetryCall> found;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const TelemetryCall& call : calls_) {
    if (call.operation == operation)
      found.push_back(call);
  }
  return found;
}

void RecordingTelemetryEventWriter::ClearCalls() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  calls_.clear();
}

std::optional<std::any> RecordingTelemetryEventWriter::CommonField(
    int32_t number) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = common_.find(number);
  if (found == common_.end())
    return std::nullopt;
  return found->second;
}

std::optional<TelemetryRoomInfo> RecordingTelemetryEventWriter::Room(
    const std::string& room_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = rooms_.find(room_key);
  if (found == rooms_.end())
    return std::nullopt;
  return found->second;
}

std::vector<TelemetryRoomInfoListElement>
RecordingTelemetryEventWriter::RoomInfoLists() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return room_info_lists_;
}

void RecordingTelemetryEventWriter::WriteRtcSdkApiCall(std::string room_key,
                                                       std::string sdk_api_name,
                                                       int64_t value_506,
                                                       std::string message) {
  Record("WriteRtcSdkApiCall", 0, &room_key,
         {std::any(std::move(sdk_api_name)), std::any(value_506),
          std::any(std::move(message))});
}

void RecordingTelemetryEventWriter::WriteRtcSdkCallback(
    std::string room_key,
    std::string sdk_callback_name,
    int64_t value_509,
    std::string message) {
  Record("WriteRtcSdkCallback", 1, &room_key,
         {std::any(std::move(sdk_callback_name)), std::any(value_509),
          std::any(std::move(message))});
}

void RecordingTelemetryEventWriter::WriteRtcGetConfig(int64_t value_511,
                                                      std::string message,
                                                      int64_t value_513,
                                                      std::string host,
                                                      int32_t value_515,
                                                      std::string config_id,
                                                      bool value_1467) {
  Record("WriteRtcGetConfig", 2, nullptr,
         {std::any(value_511), std::any(std::move(message)),
          std::any(value_513), std::any(std::move(host)), std::any(value_515),
          std::any(std::move(config_id)), std::any(value_1467)});
}

void RecordingTelemetryEventWriter::WriteRtcGetConfigPhase(
    int32_t value_517,
    std::string message,
    std::string host,
    int64_t value_520,
    std::string config_id,
    std::string proxy_server,
    int32_t value_941,
    bool value_1468) {
  Record("WriteRtcGetConfigPhase", 3, nullptr,
         {std::any(value_517), std::any(std::move(message)),
          std::any(std::move(host)), std::any(value_520),
          std::any(std::move(config_id)), std::any(std::move(proxy_server)),
          std::any(value_941), std::any(value_1468)});
}

void RecordingTelemetryEventWriter::WriteRtcReconnect(
    int64_t value_542,
    int32_t value_543,
    std::string stream_id,
    std::string stream_user_id,
    std::string reconnect_id,
    int32_t value_547,
    std::string pc_session_id) {
  Record(
      "WriteRtcReconnect", 6, nullptr,
      {std::any(value_542), std::any(value_543), std::any(std::move(stream_id)),
       std::any(std::move(stream_user_id)), std::any(std::move(reconnect_id)),
       std::any(value_547), std::any(std::move(pc_session_id))});
}

void RecordingTelemetryEventWriter::WriteRtcReconnected(
    int32_t value_549,
    std::string stream_id,
    std::string stream_user_id,
    std::string reconnect_id,
    int32_t value_553,
    std::string pc_session_id,
    int64_t value_555) {
  Record("WriteRtcReconnected", 7, nullptr,
         {std::any(value_549), std::any(std::move(stream_id)),
          std::any(std::move(stream_user_id)),
          std::any(std::move(reconnect_id)), std::any(value_553),
          std::any(std::move(pc_session_id)), std::any(value_555)});
}

void RecordingTelemetryEventWriter::WriteRtcGetAccess(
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
  Record("WriteRtcGetAccess", 8, nullptr,
         {std::any(value_556), std::any(std::move(message)),
          std::any(value_558), std::any(value_559), std::any(std::move(host)),
          std::any(std::move(httpdns_ip)), std::any(std::move(config_id)),
          std::any(std::move(group_config_id)),
          std::any(std::move(connect_session_id)), std::any(value_565),
          std::any(value_1465)});
}

void RecordingTelemetryEventWriter::WriteRtcGetAccessPhase(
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
  Record("WriteRtcGetAccessPhase", 9, nullptr,
         {std::any(std::move(message)), std::any(value_567),
          std::any(value_568), std::any(std::move(host)),
          std::any(std::move(httpdns_ip)), std::any(value_571),
          std::any(std::move(config_id)), std::any(std::move(group_config_id)),
          std::any(std::move(connect_session_id)),
          std::any(std::move(proxy_server)), std::any(value_943),
          std::any(value_1466)});
}

void RecordingTelemetryEventWriter::WriteRtcPreIceState(
    std::string message,
    int32_t value_576,
    std::string server_ip,
    std::string connection_id,
    std::string connect_session_id,
    std::string proxy_server) {
  Record("WriteRtcPreIceState", 10, nullptr,
         {std::any(std::move(message)), std::any(value_576),
          std::any(std::move(server_ip)), std::any(std::move(connection_id)),
          std::any(std::move(connect_session_id)),
          std::any(std::move(proxy_server))});
}

void RecordingTelemetryEventWriter::WriteRtcPreIce(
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
  Record("WriteRtcPreIce", 11, nullptr,
         {std::any(std::move(message)), std::any(value_581),
          std::any(value_582), std::any(value_583),
          std::any(std::move(server_ip)), std::any(std::move(connection_id)),
          std::any(std::move(group_connection_id)),
          std::any(std::move(connect_session_id)), std::any(value_588),
          std::any(value_589), std::any(value_590), std::any(value_1318),
          std::any(value_1469)});
}

void RecordingTelemetryEventWriter::WriteRtcPreConnection(
    std::string message,
    int32_t value_592,
    int64_t value_593,
    std::string connect_session_id,
    bool value_595,
    bool value_596,
    bool value_1470) {
  Record("WriteRtcPreConnection", 12, nullptr,
         {std::any(std::move(message)), std::any(value_592),
          std::any(value_593), std::any(std::move(connect_session_id)),
          std::any(value_595), std::any(value_596), std::any(value_1470)});
}

void RecordingTelemetryEventWriter::WriteRtcNodeChange(
    int64_t value_597,
    std::string message,
    std::string reason,
    std::string server_ip,
    std::string connection_id,
    std::string connect_session_id) {
  Record("WriteRtcNodeChange", 13, nullptr,
         {std::any(value_597), std::any(std::move(message)),
          std::any(std::move(reason)), std::any(std::move(server_ip)),
          std::any(std::move(connection_id)),
          std::any(std::move(connect_session_id))});
}

void RecordingTelemetryEventWriter::WriteRtcReportPreIceResult(
    int64_t value_603,
    std::string message,
    std::string host) {
  Record("WriteRtcReportPreIceResult", 14, nullptr,
         {std::any(value_603), std::any(std::move(message)),
          std::any(std::move(host))});
}

void RecordingTelemetryEventWriter::WriteRtcIcmpPingEvent(int32_t value_606,
                                                          std::string ping_host,
                                                          std::string ping_ip,
                                                          int64_t value_609,
                                                          float value_610) {
  Record(
      "WriteRtcIcmpPingEvent", 15, nullptr,
      {std::any(value_606), std::any(std::move(ping_host)),
       std::any(std::move(ping_ip)), std::any(value_609), std::any(value_610)});
}

void RecordingTelemetryEventWriter::WriteRtcSignalingMsgError(
    int64_t value_615,
    std::string message,
    int32_t value_617) {
  Record(
      "WriteRtcSignalingMsgError", 17, nullptr,
      {std::any(value_615), std::any(std::move(message)), std::any(value_617)});
}

void RecordingTelemetryEventWriter::WriteRtcSignalingSendFeedback(
    int64_t value_618,
    std::string message) {
  Record("WriteRtcSignalingSendFeedback", 18, nullptr,
         {std::any(value_618), std::any(std::move(message))});
}

void RecordingTelemetryEventWriter::WriteRtcSignaling(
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
  Record(
      "WriteRtcSignaling", 19, &room_key,
      {std::any(value_620), std::any(std::move(message)), std::any(value_622),
       std::any(std::move(signaling_type)), std::any(std::move(pc_session_id)),
       std::any(std::move(stream_id)), std::any(std::move(stream_user_id)),
       std::any(value_627), std::any(value_628), std::any(value_1000),
       std::any(value_1353), std::any(std::move(audio_session_id))});
}

void RecordingTelemetryEventWriter::WriteRtcJoinRoom(
    std::string room_key,
    int64_t value_632,
    std::string deviceModel,
    std::string deviceManufacturer,
    int64_t value_636) {
  Record("WriteRtcJoinRoom", 20, &room_key,
         {std::any(value_632), std::any(std::move(deviceModel)),
          std::any(std::move(deviceManufacturer)), std::any(value_636)});
}

void RecordingTelemetryEventWriter::WriteRtcLeaveRoom(std::string room_key,
                                                      int64_t value_639,
                                                      std::string message,
                                                      int64_t value_641) {
  Record(
      "WriteRtcLeaveRoom", 21, &room_key,
      {std::any(value_639), std::any(std::move(message)), std::any(value_641)});
}

void RecordingTelemetryEventWriter::WriteRtcBeginCreateOffer(
    std::string room_key,
    int32_t value_642,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    bool value_1345) {
  Record("WriteRtcBeginCreateOffer", 22, &room_key,
         {std::any(value_642), std::any(std::move(stream_id)),
          std::any(std::move(stream_user_id)),
          std::any(std::move(pc_session_id)), std::any(value_1345)});
}

void RecordingTelemetryEventWriter::WriteRtcCreateOffer(
    std::string room_key,
    int64_t value_646,
    int32_t value_648,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_652,
    bool value_1346) {
  Record(
      "WriteRtcCreateOffer", 23, &room_key,
      {std::any(value_646), std::any(value_648), std::any(std::move(stream_id)),
       std::any(std::move(stream_user_id)), std::any(std::move(pc_session_id)),
       std::any(value_652), std::any(value_1346)});
}

void RecordingTelemetryEventWriter::WriteRtcSetDescription(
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
  Record(
      "WriteRtcSetDescription", 24, &room_key,
      {std::any(value_653), std::any(std::move(message)), std::any(value_655),
       std::any(value_656), std::any(std::move(stream_id)),
       std::any(std::move(stream_user_id)), std::any(std::move(pc_session_id)),
       std::any(value_660), std::any(std::move(media_server_ip)),
       std::any(value_1347), std::any(std::move(audio_session_id))});
}

void RecordingTelemetryEventWriter::WriteRtcRecvAnswer(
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
  Record(
      "WriteRtcRecvAnswer", 25, &room_key,
      {std::any(value_662), std::any(value_663), std::any(value_664),
       std::any(value_666), std::any(std::move(stream_id)),
       std::any(std::move(stream_user_id)), std::any(std::move(pc_session_id)),
       std::any(value_670), std::any(std::move(media_server_ip)),
       std::any(value_1348), std::any(std::move(audio_session_id))});
}

void RecordingTelemetryEventWriter::WriteRtcPublish(std::string room_key,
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
  Record("WriteRtcPublish", 26, &room_key,
         {std::any(value_672), std::any(std::move(message)),
          std::any(std::move(stream_id)), std::any(std::move(stream_user_id)),
          std::any(value_676), std::any(std::move(pc_session_id)),
          std::any(value_678), std::any(value_679),
          std::any(std::move(media_server_ip)), std::any(value_1350)});
}

void RecordingTelemetryEventWriter::WriteRtcSubscribe(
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
  Record("WriteRtcSubscribe", 27, &room_key,
         {std::any(value_683), std::any(std::move(message)),
          std::any(std::move(stream_id)), std::any(std::move(stream_user_id)),
          std::any(value_687), std::any(std::move(pc_session_id)),
          std::any(value_689), std::any(value_690),
          std::any(std::move(media_server_ip)), std::any(value_1349),
          std::any(std::move(audio_session_id))});
}

void RecordingTelemetryEventWriter::WriteFirstRemoteAudioRender(
    std::string room_key,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_697,
    bool value_1352,
    std::string audio_session_id) {
  Record("WriteFirstRemoteAudioRender", 28, &room_key,
         {std::any(std::move(stream_id)), std::any(std::move(stream_user_id)),
          std::any(std::move(pc_session_id)), std::any(value_697),
          std::any(value_1352), std::any(std::move(audio_session_id))});
}

void RecordingTelemetryEventWriter::WriteFirstRemoteVideoRender(
    std::string room_key,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_701,
    bool value_1351) {
  Record("WriteFirstRemoteVideoRender", 29, &room_key,
         {std::any(std::move(stream_id)), std::any(std::move(stream_user_id)),
          std::any(std::move(pc_session_id)), std::any(value_701),
          std::any(value_1351)});
}

void RecordingTelemetryEventWriter::WriteRtcIceState(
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
  Record(
      "WriteRtcIceState", 30, nullptr,
      {std::any(value_702), std::any(std::move(message)), std::any(value_704),
       std::any(value_705), std::any(std::move(stream_id)),
       std::any(std::move(stream_user_id)), std::any(std::move(pc_session_id)),
       std::any(std::move(peer_connection_id)), std::any(value_710),
       std::any(std::move(media_server_ip)), std::any(std::move(ice_config)),
       std::any(std::move(proxy_server))});
}

void RecordingTelemetryEventWriter::WriteRtcPublishStat(std::string room_key,
                                                        int32_t value_720,
                                                        int32_t value_721,
                                                        int32_t value_722,
                                                        int32_t value_723,
                                                        int64_t value_724,
                                                        int32_t value_725) {
  Record("WriteRtcPublishStat", 33, &room_key,
         {std::any(value_720), std::any(value_721), std::any(value_722),
          std::any(value_723), std::any(value_724), std::any(value_725)});
}

void RecordingTelemetryEventWriter::WriteRtcPublishFail(
    std::string room_key,
    int32_t value_726,
    std::string pc_session_id,
    int64_t value_728,
    int32_t value_729,
    int32_t value_730) {
  Record("WriteRtcPublishFail", 34, &room_key,
         {std::any(value_726), std::any(std::move(pc_session_id)),
          std::any(value_728), std::any(value_729), std::any(value_730)});
}

void RecordingTelemetryEventWriter::WriteRtcSubscribeStat(
    std::string room_key,
    int32_t value_733,
    int32_t value_734,
    int32_t value_735,
    int64_t value_736,
    int32_t value_737,
    std::string stream_user_id) {
  Record("WriteRtcSubscribeStat", 35, &room_key,
         {std::any(value_733), std::any(value_734), std::any(value_735),
          std::any(value_736), std::any(value_737),
          std::any(std::move(stream_user_id))});
}

void RecordingTelemetryEventWriter::WriteRtcSubscribeFail(
    std::string room_key,
    std::string stream_id,
    std::string stream_user_id,
    std::string pc_session_id,
    int64_t value_742,
    int32_t value_743,
    int32_t value_744) {
  Record("WriteRtcSubscribeFail", 36, &room_key,
         {std::any(std::move(stream_id)), std::any(std::move(stream_user_id)),
          std::any(std::move(pc_session_id)), std::any(value_742),
          std::any(value_743), std::any(value_744)});
}

void RecordingTelemetryEventWriter::WriteMediaStartProcess(
    std::string room_key,
    const MediaStartInfoArgs& media_start_event_args,
    std::string stream_id,
    int32_t value_748,
    int32_t value_1063,
    std::string pc_session_id) {
  Record("WriteMediaStartProcess", 37, &room_key,
         {std::any(media_start_event_args), std::any(std::move(stream_id)),
          std::any(value_748), std::any(value_1063),
          std::any(std::move(pc_session_id))});
}

void RecordingTelemetryEventWriter::WriteRtcAudioDevice(int32_t value_754,
                                                        std::string message,
                                                        int64_t value_756) {
  Record(
      "WriteRtcAudioDevice", 40, nullptr,
      {std::any(value_754), std::any(std::move(message)), std::any(value_756)});
}

void RecordingTelemetryEventWriter::WriteRtcPermission(int32_t value_757,
                                                       int32_t value_758,
                                                       int32_t value_759) {
  Record("WriteRtcPermission", 41, nullptr,
         {std::any(value_757), std::any(value_758), std::any(value_759)});
}

void RecordingTelemetryEventWriter::WriteRtcTaskStatistics(
    const std::vector<QueueTaskStatsRecord>& queue_task_stats_records,
    const WorstTaskPair& worst_task_pair,
    float value_760,
    float value_761,
    float value_762,
    int64_t value_763,
    int64_t value_764,
    std::string media_server_ip) {
  Record("WriteRtcTaskStatistics", 42, nullptr,
         {std::any(queue_task_stats_records), std::any(worst_task_pair),
          std::any(value_760), std::any(value_761), std::any(value_762),
          std::any(value_763), std::any(value_764),
          std::any(std::move(media_server_ip))});
}

void RecordingTelemetryEventWriter::WriteRtcTransportStatistics(
    const TransportEventArgs& transport_event_args,
    std::string media_server_ip) {
  Record(
      "WriteRtcTransportStatistics", 43, nullptr,
      {std::any(transport_event_args), std::any(std::move(media_server_ip))});
}

void RecordingTelemetryEventWriter::WriteRtcMediaStatistics(
    const StreamsInfoArgs& stream_stats_record,
    const PerformanceValues& performance_values,
    const PerfControllerStates& perf_controller_states,
    std::string media_server_ip,
    float value_768,
    float value_769,
    float value_770) {
  Record("WriteRtcMediaStatistics", 44, nullptr,
         {std::any(StreamStatsSlotsOf(stream_stats_record)),
          std::any(performance_values), std::any(perf_controller_states),
          std::any(std::move(media_server_ip)), std::any(value_768),
          std::any(value_769), std::any(value_770)});
}

void RecordingTelemetryEventWriter::WriteRtcMessageStatistics(
    const std::vector<DcUserMessageEntry>& dc_user_message_entrys,
    const std::vector<DcRoomMessageEntry>& dc_room_message_entrys,
    std::string media_server_ip) {
  Record("WriteRtcMessageStatistics", 45, nullptr,
         {std::any(dc_user_message_entrys), std::any(dc_room_message_entrys),
          std::any(std::move(media_server_ip))});
}

void RecordingTelemetryEventWriter::WriteRtcError(std::string room_key,
                                                  std::string message,
                                                  int64_t value_774) {
  Record("WriteRtcError", 46, &room_key,
         {std::any(std::move(message)), std::any(value_774)});
}

void RecordingTelemetryEventWriter::WriteRtcInvokeStatus(
    std::string room_key,
    std::string message,
    int64_t value_776,
    std::string sdk_api_name,
    std::string stream_id,
    int64_t value_779) {
  Record("WriteRtcInvokeStatus", 47, &room_key,
         {std::any(std::move(message)), std::any(value_776),
          std::any(std::move(sdk_api_name)), std::any(std::move(stream_id)),
          std::any(value_779)});
}

void RecordingTelemetryEventWriter::WriteAudioDeviceEvent(
    std::string message,
    int64_t value_782,
    std::string sdk_api_name) {
  Record("WriteAudioDeviceEvent", 49, nullptr,
         {std::any(std::move(message)), std::any(value_782),
          std::any(std::move(sdk_api_name))});
}

void RecordingTelemetryEventWriter::WriteRtcCryptError(int32_t value_784,
                                                       int32_t value_785,
                                                       int32_t value_786,
                                                       int32_t value_787) {
  Record("WriteRtcCryptError", 50, nullptr,
         {std::any(value_784), std::any(value_785), std::any(value_786),
          std::any(value_787)});
}

void RecordingTelemetryEventWriter::WriteRtcFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcFirstFrame", 51, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcMuteRemote(
    const std::vector<MuteInfoArgs>& mute_info_argss,
    int32_t value_802) {
  Record("WriteRtcMuteRemote", 52, nullptr,
         {std::any(mute_info_argss), std::any(value_802)});
}

void RecordingTelemetryEventWriter::WriteSdkInitEngine(int64_t value_811,
                                                       int32_t value_812,
                                                       int32_t value_1443) {
  Record("WriteSdkInitEngine", 53, nullptr,
         {std::any(value_811), std::any(value_812), std::any(value_1443)});
}

void RecordingTelemetryEventWriter::WriteJoinRoom(std::string room_key,
                                                  int32_t value_813,
                                                  int64_t value_814,
                                                  bool value_815,
                                                  int32_t value_816,
                                                  int32_t value_1229,
                                                  bool value_1435,
                                                  int64_t value_1436,
                                                  bool value_1471) {
  Record("WriteJoinRoom", 54, &room_key,
         {std::any(value_813), std::any(value_814), std::any(value_815),
          std::any(value_816), std::any(value_1229), std::any(value_1435),
          std::any(value_1436), std::any(value_1471)});
}

void RecordingTelemetryEventWriter::WriteRtcUdpProxy(std::string proxy_server,
                                                     int32_t value_947) {
  Record("WriteRtcUdpProxy", 55, nullptr,
         {std::any(std::move(proxy_server)), std::any(value_947)});
}

void RecordingTelemetryEventWriter::WriteP2pConnectionStatus(
    std::string peer_user_id,
    int32_t value_971,
    int64_t value_972,
    std::string message,
    int32_t value_1521) {
  Record("WriteP2pConnectionStatus", 57, nullptr,
         {std::any(std::move(peer_user_id)), std::any(value_971),
          std::any(value_972), std::any(std::move(message)),
          std::any(value_1521)});
}

void RecordingTelemetryEventWriter::WriteP2pConnectClosed(bool value_973,
                                                          std::string message) {
  Record("WriteP2pConnectClosed", 58, nullptr,
         {std::any(value_973), std::any(std::move(message))});
}

void RecordingTelemetryEventWriter::WriteRtcDeviceError(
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
  Record("WriteRtcDeviceError", 59, nullptr,
         {std::any(value_1035), std::any(value_1036), std::any(value_1037),
          std::any(value_1038), std::any(std::move(system_api)),
          std::any(std::move(call_parameters)), std::any(std::move(location)),
          std::any(std::move(message)), std::any(std::move(media_device_id)),
          std::any(std::move(media_device_name)), std::any(value_1243),
          std::any(value_1244), std::any(std::move(event_session_id)),
          std::any(std::move(device_pid)), std::any(std::move(device_vid)),
          std::any(value_1262), std::any(value_1367)});
}

void RecordingTelemetryEventWriter::WriteDarEvuroDevice(
    std::string media_device_id,
    std::string media_device_name) {
  Record("WriteDarEvuroDevice", 60, nullptr,
         {std::any(std::move(media_device_id)),
          std::any(std::move(media_device_name))});
}

void RecordingTelemetryEventWriter::WriteDarEvuroCaptureEvent(
    const CaptureEventInfoArgs& capture_event_args) {
  Record("WriteDarEvuroCaptureEvent", 61, nullptr,
         {std::any(capture_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcEncodeFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcEncodeFirstFrame", 62, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcFirstFrameEncoded(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcFirstFrameEncoded", 63, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcSendFirstPacket(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcSendFirstPacket", 64, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcRecvFirstPacket(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcRecvFirstPacket", 65, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcRecvFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcRecvFirstFrame", 66, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcDecodeFirstFrame(
    std::string room_key,
    const FirstFrameEventArgs& first_frame_event_args) {
  Record("WriteRtcDecodeFirstFrame", 67, &room_key,
         {std::any(first_frame_event_args)});
}

void RecordingTelemetryEventWriter::WriteRtcInterruptState(int32_t value_1248,
                                                           int32_t value_1249,
                                                           int32_t value_1250,
                                                           int64_t value_1308) {
  Record("WriteRtcInterruptState", 68, nullptr,
         {std::any(value_1248), std::any(value_1249), std::any(value_1250),
          std::any(value_1308)});
}

void RecordingTelemetryEventWriter::WriteRtcAudioDeviceEvent(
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
  Record("WriteRtcAudioDeviceEvent", 69, nullptr,
         {std::any(value_1251), std::any(value_1252),
          std::any(std::move(event_session_id)), std::any(value_1254),
          std::any(value_1255), std::any(std::move(message)),
          std::any(std::move(media_device_name)),
          std::any(std::move(media_device_id)), std::any(std::move(device_vid)),
          std::any(std::move(device_pid)), std::any(value_1261)});
}

void RecordingTelemetryEventWriter::WriteRtcSendSignaling(std::string room_key,
                                                          int32_t value_1319,
                                                          int32_t value_1320,
                                                          int32_t value_1321,
                                                          int32_t value_1322,
                                                          int32_t value_1323) {
  Record("WriteRtcSendSignaling", 70, &room_key,
         {std::any(value_1319), std::any(value_1320), std::any(value_1321),
          std::any(value_1322), std::any(value_1323)});
}

void RecordingTelemetryEventWriter::WriteRtcIceWorkerInvoke(
    std::string room_key,
    std::string connection_id) {
  Record("WriteRtcIceWorkerInvoke", 71, &room_key,
         {std::any(std::move(connection_id))});
}

void RecordingTelemetryEventWriter::WriteRtcNetDetectEvent(
    int32_t value_1415,
    std::string host,
    int32_t value_1417,
    std::string config_id,
    std::string group_config_id,
    int64_t value_1420,
    std::string reason,
    std::string message,
    int64_t value_1423) {
  Record("WriteRtcNetDetectEvent", 72, nullptr,
         {std::any(value_1415), std::any(std::move(host)), std::any(value_1417),
          std::any(std::move(config_id)), std::any(std::move(group_config_id)),
          std::any(value_1420), std::any(std::move(reason)),
          std::any(std::move(message)), std::any(value_1423)});
}

void RecordingTelemetryEventWriter::WriteRtcMultiLinkState(
    std::string message,
    int32_t value_1440,
    std::string connection_id) {
  Record("WriteRtcMultiLinkState", 73, nullptr,
         {std::any(std::move(message)), std::any(value_1440),
          std::any(std::move(connection_id))});
}

void RecordingTelemetryEventWriter::WriteRtcMultiLinkConfig(
    std::string message,
    int32_t value_1447) {
  Record("WriteRtcMultiLinkConfig", 74, nullptr,
         {std::any(std::move(message)), std::any(value_1447)});
}

void RecordingTelemetryEventWriter::WriteRtcResourceDownload(
    std::string name,
    bool value_1451,
    std::string version,
    std::string hash,
    std::string message,
    int32_t value_1455,
    int32_t value_1456,
    int32_t value_1457,
    std::string config_id) {
  Record(
      "WriteRtcResourceDownload", 75, nullptr,
      {std::any(std::move(name)), std::any(value_1451),
       std::any(std::move(version)), std::any(std::move(hash)),
       std::any(std::move(message)), std::any(value_1455), std::any(value_1456),
       std::any(value_1457), std::any(std::move(config_id))});
}

void RecordingTelemetryEventWriter::WriteP2pNatProbeEvent(
    int32_t value_1516,
    int32_t value_1517,
    std::string maping_probe_addr,
    std::string filter_probe_addr,
    std::string p2p_connection_id) {
  Record("WriteP2pNatProbeEvent", 76, nullptr,
         {std::any(value_1516), std::any(value_1517),
          std::any(std::move(maping_probe_addr)),
          std::any(std::move(filter_probe_addr)),
          std::any(std::move(p2p_connection_id))});
}

void RecordingTelemetryEventWriter::WriteRtcSourceWanted(int32_t value_1531,
                                                         int32_t value_1532,
                                                         int32_t value_1533,
                                                         int32_t value_1534,
                                                         int32_t value_1535,
                                                         int32_t value_1536) {
  Record("WriteRtcSourceWanted", 77, nullptr,
         {std::any(value_1531), std::any(value_1532), std::any(value_1533),
          std::any(value_1534), std::any(value_1535), std::any(value_1536)});
}

void RecordingTelemetryEventWriter::WriteVaeApiCall(std::string sdk_api_name,
                                                    std::string message,
                                                    std::string stream_id,
                                                    std::string stream_name,
                                                    int32_t value_1562,
                                                    int64_t value_1563) {
  Record("WriteVaeApiCall", 78, nullptr,
         {std::any(std::move(sdk_api_name)), std::any(std::move(message)),
          std::any(std::move(stream_id)), std::any(std::move(stream_name)),
          std::any(value_1562), std::any(value_1563)});
}

void RecordingTelemetryEventWriter::SetDeviceId(std::string value) {
  SetCommonField("SetDeviceId", 10, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonField12(int32_t value) {
  SetCommonField("SetCommonField12", 12, std::any(value));
}

void RecordingTelemetryEventWriter::SetCommonField13(int32_t value) {
  SetCommonField("SetCommonField13", 13, std::any(value));
}

void RecordingTelemetryEventWriter::SetOs(int32_t value) {
  SetCommonField("SetOs", 14, std::any(value));
}

void RecordingTelemetryEventWriter::SetRtcSdkVersion(std::string value) {
  SetCommonField("SetRtcSdkVersion", 15, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetEventTimeMs(int64_t value) {
  SetCommonField("SetEventTimeMs", 16, std::any(value));
}

void RecordingTelemetryEventWriter::SetRtcSdkGitCommit(std::string value) {
  SetCommonField("SetRtcSdkGitCommit", 17, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonFlag20(bool value) {
  SetCommonField("SetCommonFlag20", 20, std::any(value));
}

void RecordingTelemetryEventWriter::SetServerIp(std::string value) {
  SetCommonField("SetServerIp", 21, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetConnectionId(std::string value) {
  SetCommonField("SetConnectionId", 22, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetConnectSessionId(std::string value) {
  SetCommonField("SetConnectSessionId", 23, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetProtocol(int32_t value) {
  SetCommonField("SetProtocol", 24, std::any(value));
}

void RecordingTelemetryEventWriter::SetRtcSid(std::string value) {
  SetCommonField("SetRtcSid", 25, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetEngineSessionId(std::string value) {
  SetCommonField("SetEngineSessionId", 26, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetRtcBusinessId(std::string value) {
  SetCommonField("SetRtcBusinessId", 27, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonField28(int32_t value) {
  SetCommonField("SetCommonField28", 28, std::any(value));
}

void RecordingTelemetryEventWriter::SetProjectKey(std::string value) {
  SetCommonField("SetProjectKey", 29, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetNetworkType(int32_t value) {
  SetCommonField("SetNetworkType", 30, std::any(value));
}

void RecordingTelemetryEventWriter::SetPeerConnectionIdV1(std::string value) {
  SetCommonField("SetPeerConnectionIdV1", 31, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetServerIpV1(std::string value) {
  SetCommonField("SetServerIpV1", 32, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetConnectionIdV1(std::string value) {
  SetCommonField("SetConnectionIdV1", 33, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetConnectSessionIdV1(std::string value) {
  SetCommonField("SetConnectSessionIdV1", 34, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonField35(int32_t value) {
  SetCommonField("SetCommonField35", 35, std::any(value));
}

void RecordingTelemetryEventWriter::SetSrtpType(int32_t value) {
  SetCommonField("SetSrtpType", 819, std::any(value));
}

void RecordingTelemetryEventWriter::SetOsVersion(std::string value) {
  SetCommonField("SetOsVersion", 879, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetAppVersion(std::string value) {
  SetCommonField("SetAppVersion", 880, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetAid(std::string value) {
  SetCommonField("SetAid", 881, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetDeviceModel(std::string value) {
  SetCommonField("SetDeviceModel", 882, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetDeviceBrand(std::string value) {
  SetCommonField("SetDeviceBrand", 883, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetLogSdkGitCommit(std::string value) {
  SetCommonField("SetLogSdkGitCommit", 888, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonExtraInfo(std::string value) {
  SetCommonField("SetCommonExtraInfo", 889, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonField912(int32_t value) {
  SetCommonField("SetCommonField912", 912, std::any(value));
}

void RecordingTelemetryEventWriter::SetP2pSessionId(std::string value) {
  SetCommonField("SetP2pSessionId", 974, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetCommonFlag977(bool value) {
  SetCommonField("SetCommonFlag977", 977, std::any(value));
}

void RecordingTelemetryEventWriter::SetServerTime(int64_t value) {
  SetCommonField("SetServerTime", 1181, std::any(value));
}

void RecordingTelemetryEventWriter::SetRtcEnvType(int32_t value) {
  SetCommonField("SetRtcEnvType", 1316, std::any(value));
}

void RecordingTelemetryEventWriter::SetWifiFrequency(int32_t value) {
  SetCommonField("SetWifiFrequency", 1401, std::any(value));
}

void RecordingTelemetryEventWriter::SetDeviceStatus(int32_t value) {
  SetCommonField("SetDeviceStatus", 1434, std::any(value));
}

void RecordingTelemetryEventWriter::SetMultiLinkList(
    const std::vector<int32_t>& value) {
  SetCommonField("SetMultiLinkList", 1437,
                 std::any(std::vector<int32_t>(value)));
}

void RecordingTelemetryEventWriter::SetRomVersion(std::string value) {
  SetCommonField("SetRomVersion", 1522, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetDevicePolicyId(std::string value) {
  SetCommonField("SetDevicePolicyId", 1543, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::SetAppId(std::string value) {
  SetCommonField("SetAppId", 11, std::any(std::move(value)));
}

void RecordingTelemetryEventWriter::RunLocked(
    const std::function<void()>& function) {
  if (!function)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  function();
}

std::string RecordingTelemetryEventWriter::GetEngineSessionId() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = common_.find(26);
  const std::string* text = found != common_.end()
                                ? std::any_cast<std::string>(&found->second)
                                : nullptr;
  return text ? *text : std::string();
}

std::shared_ptr<RecordingTelemetryEventWriter> GetTelemetryRecorder(
    const EngineContextRef& engine) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return nullptr;
  return std::dynamic_pointer_cast<RecordingTelemetryEventWriter>(
      report->GetEventWriter());
}

void InstallTelemetryRecorder() {
  SetTelemetryEventWriterFactory(&telemetry_recorder::MakeRecorder);
}

}  // namespace vexo
