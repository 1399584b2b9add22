// The telemetry schema against Debian's python3-protobuf
// (telemetry_schema_oracle.py): the compiled schema against the field and
// enumeration tables of tests/data/logsdk, and every field of the header,
// the room identity, the information records and the event messages written
// by python, parsed and written again by our lite classes, and read back by
// python.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "rtc/util/logsdk/proto/telemetry_common.pb.h"
#include "rtc/util/logsdk/proto/telemetry_info_records.pb.h"
#include "rtc/util/logsdk/proto/telemetry_media_events.pb.h"
#include "rtc/util/logsdk/proto/telemetry_session_events.pb.h"

namespace vexo {
namespace telemetry_schema_oracle_test {

std::string SourceRoot() {
  return std::string(VEXO_TEST_DATA_DIR) + "/../..";
}

std::string Oracle() {
  return SourceRoot() + "/tests/rtc/util/logsdk/telemetry_schema_oracle.py";
}

std::string WorkDir(const std::string& what) {
  std::string dir = ::testing::TempDir() + "telemetry_schema_" + what + "_" +
                    std::to_string(::getpid());
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return dir;
}

// Runs the oracle; its output (one line per difference) is the failure text.
int RunOracle(const std::string& args, std::string* output) {
  std::string log = ::testing::TempDir() + "telemetry_schema_oracle_" +
                    std::to_string(::getpid()) + ".log";
  std::string command =
      "/usr/bin/python3 '" + Oracle() + "' " + args + " > '" + log + "' 2>&1";
  int rc = std::system(command.c_str());
  std::ifstream in(log);
  output->assign(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
  std::remove(log.c_str());
  return rc;
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes->assign(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
  return true;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

template <typename M>
bool Relay(const std::string& in, std::string* out) {
  M message;
  if (!message.ParseFromString(in))
    return false;
  // A copy must carry everything, unknown fields included.
  M copy(message);
  return copy.SerializeToString(out);
}

const std::map<std::string,
               std::function<bool(const std::string&, std::string*)>>&
Relays() {
  static const auto* relays = new std::map<
      std::string, std::function<bool(const std::string&, std::string*)>>{
      {"Common", Relay<Common>},
      {"RoomInfo", Relay<RoomInfo>},
      {"RoomInfoListsMessage", Relay<RoomInfoListsMessage>},
      {"MuteInfoMessage", Relay<MuteInfoMessage>},
      {"DcUserMessageMessage", Relay<DcUserMessageMessage>},
      {"DcRoomMessageMessage", Relay<DcRoomMessageMessage>},
      {"CandidatePairsInfoV1Message", Relay<CandidatePairsInfoV1Message>},
      {"CandidatesInfoV1Message", Relay<CandidatesInfoV1Message>},
      {"MediaStartInfoMessage", Relay<MediaStartInfoMessage>},
      {"FirstFrameInfoMessage", Relay<FirstFrameInfoMessage>},
      {"CaptureEventInfoMessage", Relay<CaptureEventInfoMessage>},
      {"MaxPickupTimeV1Message", Relay<MaxPickupTimeV1Message>},
      {"MaxExecuteTimeV1Message", Relay<MaxExecuteTimeV1Message>},
      {"MessageInRtcTaskStatisticsMessage",
       Relay<MessageInRtcTaskStatisticsMessage>},
      {"PerformanceInfoMessage", Relay<PerformanceInfoMessage>},
      {"PerfControlInfoMessage", Relay<PerfControlInfoMessage>},
      // The event messages of the envelope.
      {"RtcSdkApiCallMessage", Relay<RtcSdkApiCallMessage>},
      {"RtcSdkCallbackMessage", Relay<RtcSdkCallbackMessage>},
      {"RtcGetConfigMessage", Relay<RtcGetConfigMessage>},
      {"RtcGetConfigPhaseMessage", Relay<RtcGetConfigPhaseMessage>},
      {"RtcReconnectMessage", Relay<RtcReconnectMessage>},
      {"RtcReconnectedMessage", Relay<RtcReconnectedMessage>},
      {"RtcGetAccessMessage", Relay<RtcGetAccessMessage>},
      {"RtcGetAccessPhaseMessage", Relay<RtcGetAccessPhaseMessage>},
      {"RtcPreIceStateMessage", Relay<RtcPreIceStateMessage>},
      {"RtcPreIceMessage", Relay<RtcPreIceMessage>},
      {"RtcPreConnectionMessage", Relay<RtcPreConnectionMessage>},
      {"RtcNodeChangeMessage", Relay<RtcNodeChangeMessage>},
      {"RtcReportPreIceResultMessage", Relay<RtcReportPreIceResultMessage>},
      {"RtcIcmpPingEventMessage", Relay<RtcIcmpPingEventMessage>},
      {"RtcSignalingMsgErrorMessage", Relay<RtcSignalingMsgErrorMessage>},
      {"RtcSignalingSendFeedbackMessage",
       Relay<RtcSignalingSendFeedbackMessage>},
      {"RtcSignalingMessage", Relay<RtcSignalingMessage>},
      {"RtcJoinRoomMessage", Relay<RtcJoinRoomMessage>},
      {"RtcLeaveRoomMessage", Relay<RtcLeaveRoomMessage>},
      {"RtcBeginCreateOfferMessage", Relay<RtcBeginCreateOfferMessage>},
      {"RtcCreateOfferMessage", Relay<RtcCreateOfferMessage>},
      {"RtcSetDescriptionMessage", Relay<RtcSetDescriptionMessage>},
      {"RtcRecvAnswerMessage", Relay<RtcRecvAnswerMessage>},
      {"RtcPublishMessage", Relay<RtcPublishMessage>},
      {"RtcSubscribeMessage", Relay<RtcSubscribeMessage>},
      {"FirstRemoteAudioRenderMessage", Relay<FirstRemoteAudioRenderMessage>},
      {"FirstRemoteVideoRenderMessage", Relay<FirstRemoteVideoRenderMessage>},
      {"RtcIceStateMessage", Relay<RtcIceStateMessage>},
      {"RtcPublishStatMessage", Relay<RtcPublishStatMessage>},
      {"RtcPublishFailMessage", Relay<RtcPublishFailMessage>},
      {"RtcSubscribeStatMessage", Relay<RtcSubscribeStatMessage>},
      {"RtcSubscribeFailMessage", Relay<RtcSubscribeFailMessage>},
      {"MediaStartProcessMessage", Relay<MediaStartProcessMessage>},
      {"RtcAudioDeviceMessage", Relay<RtcAudioDeviceMessage>},
      {"RtcPermissionMessage", Relay<RtcPermissionMessage>},
      {"RtcTaskStatisticsMessage", Relay<RtcTaskStatisticsMessage>},
      {"RtcTransportStatisticsMessage", Relay<RtcTransportStatisticsMessage>},
      {"RtcMediaStatisticsMessage", Relay<RtcMediaStatisticsMessage>},
      {"RtcMessageStatisticsMessage", Relay<RtcMessageStatisticsMessage>},
      {"RtcErrorMessage", Relay<RtcErrorMessage>},
      {"RtcInvokeStatusMessage", Relay<RtcInvokeStatusMessage>},
      {"AudioDeviceEventMessage", Relay<AudioDeviceEventMessage>},
      {"RtcCryptErrorMessage", Relay<RtcCryptErrorMessage>},
      {"RtcFirstFrameMessage", Relay<RtcFirstFrameMessage>},
      {"RtcMuteRemoteMessage", Relay<RtcMuteRemoteMessage>},
      {"SdkInitEngineMessage", Relay<SdkInitEngineMessage>},
      {"JoinRoomMessage", Relay<JoinRoomMessage>},
      {"RtcUdpProxyMessage", Relay<RtcUdpProxyMessage>},
      {"P2pConnectionStatusMessage", Relay<P2pConnectionStatusMessage>},
      {"P2pConnectClosedMessage", Relay<P2pConnectClosedMessage>},
      {"RtcDeviceErrorMessage", Relay<RtcDeviceErrorMessage>},
      {"DarEvuroDeviceMessage", Relay<DarEvuroDeviceMessage>},
      {"DarEvuroCaptureEventMessage", Relay<DarEvuroCaptureEventMessage>},
      {"RtcEncodeFirstFrameMessage", Relay<RtcEncodeFirstFrameMessage>},
      {"RtcFirstFrameEncodedMessage", Relay<RtcFirstFrameEncodedMessage>},
      {"RtcSendFirstPacketMessage", Relay<RtcSendFirstPacketMessage>},
      {"RtcRecvFirstPacketMessage", Relay<RtcRecvFirstPacketMessage>},
      {"RtcRecvFirstFrameMessage", Relay<RtcRecvFirstFrameMessage>},
      {"RtcDecodeFirstFrameMessage", Relay<RtcDecodeFirstFrameMessage>},
      {"RtcInterruptStateMessage", Relay<RtcInterruptStateMessage>},
      {"RtcAudioDeviceEventMessage", Relay<RtcAudioDeviceEventMessage>},
      {"RtcSendSignalingMessage", Relay<RtcSendSignalingMessage>},
      {"RtcIceWorkerInvokeMessage", Relay<RtcIceWorkerInvokeMessage>},
      {"RtcNetDetectEventMessage", Relay<RtcNetDetectEventMessage>},
      {"RtcMultiLinkStateMessage", Relay<RtcMultiLinkStateMessage>},
      {"RtcMultiLinkConfigMessage", Relay<RtcMultiLinkConfigMessage>},
      {"RtcResourceDownloadMessage", Relay<RtcResourceDownloadMessage>},
      {"P2pNatProbeEventMessage", Relay<P2pNatProbeEventMessage>},
      {"RtcSourceWantedMessage", Relay<RtcSourceWantedMessage>},
      {"VaeApiCallMessage", Relay<VaeApiCallMessage>},
  };
  return *relays;
}

TEST(TelemetrySchemaOracleTest, SchemaMatchesTheFieldAndEnumerationTables) {
  std::string dir = WorkDir("schema");
  std::string output;
  EXPECT_EQ(RunOracle("schema '" + SourceRoot() + "' '" + dir + "'", &output),
            0)
      << output;
}

TEST(TelemetrySchemaOracleTest, EveryFieldSurvivesOurClassesBothWays) {
  std::string dir = WorkDir("fields");
  std::string names;
  for (const auto& relay : Relays())
    names += " " + relay.first;
  std::string output;
  ASSERT_EQ(
      RunOracle("make '" + SourceRoot() + "' '" + dir + "'" + names, &output),
      0)
      << output;
  for (const auto& relay : Relays()) {
    SCOPED_TRACE(relay.first);
    for (const char* form : {"", ".raw"}) {
      std::string in;
      ASSERT_TRUE(ReadFile(dir + "/" + relay.first + form + ".in", &in));
      std::string out;
      ASSERT_TRUE(relay.second(in, &out)) << form;
      WriteFile(dir + "/" + relay.first + form + ".out", out);
    }
  }
  EXPECT_EQ(
      RunOracle("check '" + SourceRoot() + "' '" + dir + "'" + names, &output),
      0)
      << output;
}

// protoc --decode_raw reads our bytes by number alone.
TEST(TelemetrySchemaOracleTest, DecodeRawReadsOurBytes) {
  Common m;
  m.set_event_key(COMMON_EVENTKEY_RTC_GET_CONFIG);
  m.set_os(static_cast<CommonOs>(-1));
  m.set_field_912(4294967295u);
  m.add_multi_link_status(COMMON_MULTILINK_ENABLE);
  m.add_multi_link_status(COMMON_MULTILINK_DISABLE);
  m.set_rom_version("");
  m.add_room_info_lists()->set_rtc_session_id("s");
  std::string dir = WorkDir("decode_raw");
  std::string bytes;
  ASSERT_TRUE(m.SerializeToString(&bytes));
  WriteFile(dir + "/common.bin", bytes);
  std::string command = "protoc --decode_raw < '" + dir + "/common.bin' > '" +
                        dir + "/common.txt'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string text;
  ASSERT_TRUE(ReadFile(dir + "/common.txt", &text));
  EXPECT_EQ(text,
            "9: 2\n"
            "14: 18446744073709551615\n"
            "893 {\n"
            "  953: \"s\"\n"
            "}\n"
            "912: 4294967295\n"
            "1437: \"\\001\\002\"\n"
            "1522: \"\"\n");
}

}  // namespace telemetry_schema_oracle_test
}  // namespace vexo
