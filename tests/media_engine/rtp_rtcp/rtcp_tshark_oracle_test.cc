// Every compound the RTCP side builds, and RTP packets with both extension
// forms, go through text2pcap and tshark: no malformed packet or error-level
// expert item, packet boundaries as built, standard fields as set.
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/rtp_rtcp/app.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/fir.h"
#include "media_engine/rtp_rtcp/first_rtp_fb.h"
#include "media_engine/rtp_rtcp/frame_ack.h"
#include "media_engine/rtp_rtcp/mlos.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_sender.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/net_feedback.h"
#include "media_engine/rtp_rtcp/net_quality_reports.h"
#include "media_engine/rtp_rtcp/packet_loss.h"
#include "media_engine/rtp_rtcp/performance_notify.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "media_engine/rtp_rtcp/system_info_feedback.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"

namespace nbr {
namespace rtcp_tshark_oracle_test {

using rtcp_test::Datagrams;

// Writes the datagrams as a text2pcap hex dump, converts it to UDP packets
// to port 5005 and returns tshark's JSON for the given decode-as protocol.
std::string TsharkJson(const std::vector<std::vector<uint8_t>>& datagrams,
                       const std::string& protocol,
                       const std::string& dir) {
  std::string text_path = dir + "/packets.txt";
  std::ofstream text(text_path);
  for (const auto& d : datagrams) {
    for (size_t i = 0; i < d.size(); ++i) {
      if (i % 16 == 0) {
        char offset[24];
        snprintf(offset, sizeof(offset), "%s%06zx", i ? "\n" : "", i);
        text << offset;
      }
      char octet[4];
      snprintf(octet, sizeof(octet), " %02x", d[i]);
      text << octet;
    }
    text << "\n";
  }
  text.close();
  std::string log;
  std::string pcap = dir + "/packets.pcap";
  EXPECT_TRUE(rtp_oracle::RunCommand(
      "text2pcap -q -u 5000,5005 '" + text_path + "' '" + pcap + "'", &log))
      << log;
  std::string json;
  EXPECT_TRUE(rtp_oracle::RunCommand(
      "tshark -r '" + pcap + "' -d udp.port==5005," + protocol + " -T json",
      &json));
  // Kept for inspection when asked (RTP_ORACLE_KEEP=<file>).
  if (const char* keep = getenv("RTP_ORACLE_KEEP"))
    std::ofstream(keep) << json;
  return json;
}

size_t CountOf(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t pos = haystack.find(needle); pos != std::string::npos;
       pos = haystack.find(needle, pos + 1)) {
    ++count;
  }
  return count;
}

class RtcpTsharkOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtp_oracle::HaveTool("tshark") &&
                rtp_oracle::HaveTool("text2pcap"))
        << "tshark is missing: run scripts/install_deps.sh";
    dir_ = rtp_oracle::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { rtp_oracle::RemoveDir(dir_); }
  std::string dir_;
};

TEST_F(RtcpTsharkOracleTest, CompoundsDissectCleanly) {
  Datagrams out;
  // SR with a block, SDES, MLOS, PLOS and REMB.
  SenderReport sr;
  sr.SetSenderSsrc(0x11111111);
  sr.SetNtp(0xE1234567'89ABCDEFull);
  sr.SetRtpTimestamp(90000);
  sr.SetPacketCount(100);
  sr.SetOctetCount(120000);
  ReportBlock block;
  block.SetMediaSsrc(0x22222222);
  block.SetFractionLost(25);
  block.SetCumulativeLost(7);
  block.SetExtHighestSeqNum(70000);
  block.SetJitter(33);
  sr.AddReportBlock(block);
  Sdes sdes;
  sdes.AddCName(0x11111111, "corvane-cname");
  Mlos mlos;
  mlos.SetSenderSsrc(0x11111111);
  mlos.SetMediaSsrc(0x22222222);
  mlos.SetMaxLoss(0x05000010);
  PacketLoss plos;
  plos.SetSenderSsrc(0x11111111);
  plos.SetMediaSsrc(0x22222222);
  plos.SetLossPercent(3);
  Remb remb;
  remb.SetSenderSsrc(0x11111111);
  remb.SetBitrateBps(1000000);
  remb.SetSsrcs({0x22222222});
  CompoundPacket first;
  for (const RtcpPacket* p :
       std::vector<const RtcpPacket*>{&sr, &sdes, &mlos, &plos, &remb})
    first.Append(p);
  ASSERT_TRUE(first.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));

  // RR, NACK split over two datagrams, PLI with the extension, FIR, XR.
  ReceiverReport rr;
  rr.SetSenderSsrc(0x33333333);
  rr.AddReportBlock(block);
  Nack nack;
  nack.SetSenderSsrc(0x33333333);
  nack.SetMediaSsrc(0x22222222);
  std::vector<uint16_t> ids;
  for (int i = 0; i < 500; ++i)
    ids.push_back(static_cast<uint16_t>(i * 20));
  nack.SetPacketIds(ids);
  Pli pli;
  pli.SetSenderSsrc(0x33333333);
  pli.SetMediaSsrc(0x22222222);
  Pli pli_extension = pli;
  pli_extension.SetHasExtension(true);
  pli_extension.SetExtensionValue(300);
  Fir fir;
  fir.SetSenderSsrc(0x33333333);
  fir.AddRequestTo(0x22222222, 4);
  ExtendedReports xr;
  xr.SetSenderSsrc(0x33333333);
  Rrtr rrtr;
  rrtr.SetNtp(0xE1234567'00000000ull);
  xr.SetRrtr(rrtr);
  xr.AddDlrrItem(DlrrItem(0x22222222, 0x45670000, 0x10000));
  TargetBitrate target;
  target.AddTargetBitrate(0, 0, 800);
  xr.SetTargetBitrate(target);
  StreamBitrate streams;
  streams.AddItem(0x22222222, 500, 700);
  xr.SetStreamBitrate(streams);
  CompoundPacket second;
  for (const RtcpPacket* p :
       std::vector<const RtcpPacket*>{&rr, &nack, &fir, &xr, &pli})
    second.Append(p);
  size_t before = out.list.size();
  ASSERT_TRUE(second.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));
  ASSERT_EQ(before + 2, out.list.size());
  // The PLI extension hides its value in padding; a dissector that reads a
  // PLI's octets after the SSRCs as a vendor extension reports it malformed,
  // so it travels alone and is the one malformed packet allowed below.
  ASSERT_TRUE(
      pli_extension.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));

  // Transport feedback with the system information, APP kinds, PT 216, BYE.
  TransportFeedback tf;
  tf.SetSenderSsrc(0x33333333);
  tf.SetMediaSsrc(0x22222222);
  tf.SetBase(100, 1000000);
  for (int i = 0; i < 40; ++i) {
    if (i % 5 != 2)
      tf.AddReceivedPacket(static_cast<uint16_t>(100 + i), 1000000 + i * 3000);
  }
  SystemInfoFeedback sys;
  sys.SetSsrc(0x33333333);
  sys.SetCounter(1);
  sys.AddItem(1, 2500);
  sys.AddItem(3, 300);
  PerformanceNotify pef;
  pef.SetSsrc(0x33333333);
  pef.SetName(2);
  pef.AddItem("FFmpeg", 50, 921600);
  NetFeedback net;
  net.SetSsrc(0x33333333);
  net.SetName(3, NetFeedback::kSentSubType);
  net.SetValues(10, 20, 5);
  App ack = MakeAckReport(0x44444444, 7, 3);
  FrameAck frame_ack;
  frame_ack.SetSenderSsrc(0x33333333);
  frame_ack.SetMediaSsrc(0x22222222);
  frame_ack.AddAckList({5, 6, 21, 22});
  FirstRtpFb first_rtp;
  first_rtp.SetSenderSsrc(0x33333333);
  first_rtp.SetIsVideo(1);
  NetQualityReports nqr;
  nqr.SetSenderSsrc(0x33333333);
  nqr.SetRnqr(Rnqr{3, 4, 1500});
  Bye bye;
  bye.SetSenderSsrc(0x33333333);
  bye.SetReason("leaving");
  CompoundPacket third;
  for (const RtcpPacket* p : std::vector<const RtcpPacket*>{
           &rr, &tf, &sys, &pef, &net, &ack, &frame_ack, &bye})
    third.Append(p);
  ASSERT_TRUE(third.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));
  // The first-RTP feedback (RTPFB FMT 19) and PT 216 are the system's own: a
  // dissector that does not know them stops there, so they travel alone.
  ASSERT_TRUE(first_rtp.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));
  ASSERT_TRUE(nqr.Build(kRtcpMaxDatagramSize, &out, Datagrams::Collect));
  ASSERT_EQ(7u, out.list.size());

  std::string json = TsharkJson(out.list, "rtcp", dir_);
  ASSERT_FALSE(json.empty());
  // One malformed packet (its three "_ws.malformed" keys): the lone PLI with
  // the extension.
  EXPECT_EQ(3u, CountOf(json, "\"_ws.malformed")) << json.substr(0, 4000);
  // Error-level expert items: that one, and the APP names, whose fourth
  // octet is a counter or report id by design of the system's APP packets
  // (SYS, PEF, NET, ACK).
  EXPECT_EQ(5u, CountOf(json, "\"_ws.expert.severity\": \"8388608\""));
  EXPECT_EQ(4u, CountOf(json, "\"rtcp.appl.not_ascii\""));
  // Packet boundaries as built, in order.
  std::vector<std::string> types;
  for (size_t pos = json.find("\"rtcp.pt\": \""); pos != std::string::npos;
       pos = json.find("\"rtcp.pt\": \"", pos + 1)) {
    size_t begin = pos + 12;
    types.push_back(json.substr(begin, json.find('"', begin) - begin));
  }
  const std::vector<std::string> expected_types = {
      "200", "202", "206", "206", "206",                       // datagram 1
      "201", "205",                                            // datagram 2
      "205", "206", "207", "206",                              // datagram 3
      "206",                                                   // datagram 4
      "201", "205", "204", "204", "204", "204", "206", "203",  // datagram 5
      "205"};                                                  // datagram 6
  EXPECT_EQ(expected_types, types);
  // Standard fields as set.
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.senderssrc\": \"0x11111111\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.sdes.text\": \"corvane-cname\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.psfb.remb.fci.br_mantissa\": \"250000\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.psfb.remb.fci.br_exp\": \"2\""));
  EXPECT_NE(std::string::npos, json.find("\"rtcp.sdes.text\": \"leaving\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.rtpfb.transportcc.statuscount\": \"40\""));
  EXPECT_EQ(32u, CountOf(json, "\"rtcp.rtpfb.transportcc.recv_delta\""));
  EXPECT_EQ(500u, CountOf(json, "\"rtcp.rtpfb.nack_pid\""));
}

class TsharkSenderClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = int64_t{4000} * 1000000000;
};

// The compounds the RTCP sender builds for every request kind, as they leave
// for the transport.
TEST_F(RtcpTsharkOracleTest, SenderCompoundsDissectCleanly) {
  NBRGlobalContext context(0);
  context.config().extended_key_frame_request = true;
  context.config().xr_stream_bitrate_enabled = true;
  context.add_network_pipeline(1, true, 1);
  context.add_video_recv_pipeline(2, true);
  auto clock = std::make_shared<TsharkSenderClock>();
  NBRNetworkContext* send = context.find_network_context(1);
  send->is_sender = true;
  send->media_kind = 2;
  send->rtcp_ssrcs = {0x11111111};
  send->ssrc = 0x22222222;
  send->cname = "sender-cname";
  send->last_rtp_timestamps = {90000};
  send->last_capture_times_ms = {clock->now_ns / 1000000 - 40};
  send->sys_feedback_enabled = true;
  context.find_network_statistics(1)->packets_sent = {100};
  context.find_network_statistics(1)->octets_sent = {120000};
  NBRNetworkContext* receive = context.find_network_context(2);
  receive->media_kind = 2;
  receive->rtcp_ssrcs = {0x33333333};
  receive->ssrc = 0x44444444;
  receive->ssrc_list = {0x55555555};
  receive->cname = "receiver-cname";
  receive->rrtr_enabled = true;
  receive->sys_feedback_enabled = true;
  // A loss burst gives the receiver report its MLOS.
  receive->receive_statistics.SetTrackReceivedSeqs(true);
  for (uint16_t seq = 1; seq <= 40; ++seq) {
    if (seq < 6 || seq > 17)
      receive->receive_statistics.IncomingPacket(seq * 3000u, seq, 0, 4, true,
                                                 90);
  }
  context.find_video_receive_track_statistics_group(2)->decoder_name = "dec";
  context.find_network_statistics(2)->feedback_ratio_a = 0.3f;

  Datagrams out;
  auto collect = [&out](const std::vector<uint8_t>& datagram) {
    out.list.push_back(datagram);
  };
  auto no_schedule = [](std::function<void()>, int64_t) {};
  NBRNetRtcpSender sender(1, clock, &context, no_schedule, 0);
  NBRNetRtcpSender receiver(2, clock, &context, no_schedule, 0);
  sender.SetSendCallback(collect);
  receiver.SetSendCallback(collect);

  sender.Process();  // 1: SR, SDES, NQR
  receiver.OnRrtrReceived(RrtrInfo{0x77, 0x12345678, 0x12340000});
  clock->now_ns += int64_t{2000} * 1000000;
  receiver.Process();  // 2: RR, SDES, MLOS, PEF, XR
  std::vector<uint16_t> numbers;
  for (int i = 0; i < 500; ++i)
    numbers.push_back(static_cast<uint16_t>(1000 + 2 * i));
  receiver.SendNack(numbers, false);             // 3: three NACKs
  receiver.RequestKeyFrame(false);               // 4: FIR
  receiver.RequestKeyFrame(true);                // 5: FIR
  receiver.SetRemb(1500000, {0x44444444});       // 6: REMB
  receiver.SendNetFeedback();                    // 7: NET
  receiver.SetFrameAck({1, 2, 3}, 1, 0, 2, 77);  // 8: frame ack
  receiver.SendFirstRtpFeedback();  // 9: RR, SDES, MLOS?, PEF, first RTP
  auto feedback = std::make_unique<TransportFeedback>();
  feedback->SetMediaSsrc(0x44444444);
  feedback->SetBase(10, 64000);
  for (uint16_t seq = 10; seq < 20; ++seq)
    feedback->AddReceivedPacket(seq, 64000 + seq * 1000);
  receiver.SendTransportFeedback(std::move(feedback), true);   // 10: TCC, SYS
  sender.SetStreamBitrates({{0x11111111, {800000, 400000}}});  // 11: XR
  sender.SendBye();                                            // 12, 13: BYE
  ASSERT_GE(out.list.size(), 13u);

  const std::string json = TsharkJson(out.list, "rtcp", dir_);
  ASSERT_FALSE(json.empty());
  // Datagrams as built, each a compound of whole packets.
  EXPECT_EQ(out.list.size(), CountOf(json, "\"frame.number\""));
  EXPECT_EQ(0u, CountOf(json, "\"_ws.malformed")) << json.substr(0, 4000);
  // Error-level expert items: only the APP names whose fourth octet is a
  // counter by design (PEF twice, NET, SYS).
  EXPECT_EQ(CountOf(json, "\"rtcp.appl.not_ascii\""),
            CountOf(json, "\"_ws.expert.severity\": \"8388608\""));
  EXPECT_EQ(500u, CountOf(json, "\"rtcp.rtpfb.nack_pid\""));
  EXPECT_EQ(3u, CountOf(json, "\"rtcp.rtpfb.fmt\": \"1\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.sdes.text\": \"sender-cname\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.senderssrc\": \"0x11111111\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.sender.packetcount\": \"100\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.sender.octetcount\": \"120000\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.psfb.remb.fci.br_mantissa\": \"187500\""));
  EXPECT_NE(std::string::npos, json.find("\"rtcp.xr.lrr\""));
  EXPECT_NE(std::string::npos, json.find("\"rtcp.xr.dlrr\""));
  EXPECT_NE(std::string::npos,
            json.find("\"rtcp.rtpfb.transportcc.statuscount\": \"10\""));
  EXPECT_EQ(2u, CountOf(json, "\"rtcp.pt\": \"203\""));
  // The receiver reports carry their MLOS.
  EXPECT_LE(1u, CountOf(json, "\"rtcp.psfb.fmt\": \"8\""));
}

TEST_F(RtcpTsharkOracleTest, RtpExtensionsDissectCleanly) {
  const RtpExtensionMap map = {{kRtpExtensionAudioLevel, 1},
                               {kRtpExtensionTransportSequenceNumber, 3},
                               {kRtpExtensionMid, 20}};
  std::vector<std::vector<uint8_t>> datagrams;
  for (int form = 0; form < 2; ++form) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::CreateWithDefaultCapacity(map);
    packet.SetPayloadType(111);
    packet.SetSequenceNumber(static_cast<uint16_t>(1000 + form));
    packet.SetTimestamp(48000);
    packet.SetSsrc(0x55555555);
    packet.SetMarker(true);
    AudioLevelExtension::Write(
        packet.AllocateExtension(kRtpExtensionAudioLevel, 1).data, 1, true, 30);
    NBRRtpSpan seq =
        packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
    TransportSequenceNumberExtension::Write(seq.data, seq.size, 4242);
    if (form == 1) {
      NBRRtpSpan mid = packet.AllocateExtension(kRtpExtensionMid, 1);
      mid.data[0] = '0';
    }
    memset(packet.AllocatePayload(40), 0xAB, 40);
    packet.SetPadding(4);
    datagrams.push_back(packet.Serialize());
  }
  std::string json = TsharkJson(datagrams, "rtp", dir_);
  EXPECT_EQ(0u, CountOf(json, "_ws.malformed")) << json.substr(0, 4000);
  EXPECT_EQ(2u, CountOf(json, "\"rtp.ssrc\": \"0x55555555\""));
  EXPECT_EQ(1u, CountOf(json, "\"rtp.ext.profile\": \"0xbede\""));
  EXPECT_EQ(1u, CountOf(json, "\"rtp.ext.profile\": \"0x1000\""));
  EXPECT_EQ(2u, CountOf(json, "\"rtp.padding.count\": \"4\""));
}

}  // namespace rtcp_tshark_oracle_test
}  // namespace nbr
