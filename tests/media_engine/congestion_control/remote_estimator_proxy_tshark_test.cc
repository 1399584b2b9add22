// The proxy's transport-wide feedback packets read back by tshark's RTCP
// dissector: base sequence, status count, reference time, feedback count
// and each received packet's status and receive delta, across a sequence
// wrap and after a skipped jump.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "json/json.h"
#include "media_engine/congestion_control/remote_estimator_proxy.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

std::string RptRun(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[1024];
  while (fgets(buf, sizeof(buf), p))
    out += buf;
  pclose(p);
  return out;
}

struct RptFeedback {
  std::vector<uint8_t> octets;
  uint16_t base = 0;
  uint16_t status_count = 0;
  int64_t reference_ticks = 0;
  uint8_t count = 0;
  // Received packets: sequence number -> receive delta in 250 us ticks.
  std::vector<std::pair<uint16_t, int16_t>> received;
};

class RptSender : public TransportFeedbackSenderInterface {
 public:
  void SendTransportFeedback(TransportFeedback* packet) override {
    RptFeedback fb;
    rtc::CopyOnWriteBuffer buffer = packet->BuildBuffer();
    fb.octets.assign(buffer.data(), buffer.data() + buffer.size());
    fb.base = packet->BaseSequence();
    fb.status_count = packet->PacketStatusCount();
    fb.reference_ticks =
        packet->BaseTimeUs() / TransportFeedback::kBaseScaleFactor;
    fb.count = packet->FeedbackCount();
    for (const TransportFeedback::ReceivedPacket& p : packet->ReceivedPackets())
      fb.received.emplace_back(p.sequence_number, p.delta_ticks);
    feedback.push_back(fb);
  }
  std::vector<RptFeedback> feedback;
};

RtpHeaderRecord RptHeader(uint16_t seq) {
  RtpHeaderRecord header;
  header.ssrc = 0xabcd;
  header.has_transport_sequence_number = true;
  header.transport_sequence_number = seq;
  return header;
}

TEST(RemoteEstimatorProxyTsharkTest, FeedbackMatchesTsharkDissection) {
  ASSERT_EQ(
      0, std::system(
             "command -v tshark >/dev/null && command -v text2pcap >/dev/null"))
      << "tshark or text2pcap missing: install the Debian package 'tshark' "
         "(bash scripts/install_deps.sh)";
  auto clock = std::make_shared<cc_test::CcTestClock>();
  RptSender sender;
  std::map<uint16_t, int64_t> arrivals;
  auto arrive = [&](RemoteEstimatorProxy* proxy, uint16_t seq, int64_t gap_ms) {
    clock->AdvanceMs(gap_ms);
    proxy->IncomingPacket(clock->NowMs(), RptHeader(seq), true, &sender);
    if (arrivals.count(seq) == 0)
      arrivals[seq] = clock->NowMs();
  };

  // Across the wrap, with 65533 lost and 2 late; arrival gaps (ms) give
  // small, large and negative deltas.
  RemoteEstimatorProxy wrap_proxy(clock);
  const uint16_t first[] = {65530, 65531, 65532, 65534, 65535, 0, 1, 3};
  const int64_t gaps[] = {0, 5, 70, 1, 20, 3, 40, 2};
  for (size_t i = 0; i < 8; ++i)
    arrive(&wrap_proxy, first[i], gaps[i]);
  arrive(&wrap_proxy, 2, 150);  // Late, and a feedback build.
  for (uint16_t seq = 4; seq < 40; ++seq)
    arrive(&wrap_proxy, seq, seq % 7 == 0 ? 30 : 4);
  arrive(&wrap_proxy, 40, 120);
  const size_t wrap_feedback = sender.feedback.size();
  ASSERT_GE(wrap_feedback, 2u);

  // Jumps 40000 ahead of the window start are skipped and never reported;
  // ten in a row reset the proxy, whose feedback count starts again at 0.
  RemoteEstimatorProxy jump_proxy(clock);
  for (uint16_t seq = 100; seq < 110; ++seq)
    arrive(&jump_proxy, seq, 3);
  arrive(&jump_proxy, 110, 101);
  const size_t before_jumps = sender.feedback.size();
  ASSERT_EQ(before_jumps, wrap_feedback + 1);
  for (int i = 0; i < 10; ++i) {
    clock->AdvanceMs(1);
    jump_proxy.IncomingPacket(clock->NowMs(), RptHeader(40110), true, &sender);
  }
  EXPECT_EQ(jump_proxy.jump_count(), 10);
  EXPECT_EQ(sender.feedback.size(), before_jumps);
  for (uint16_t seq = 111; seq < 130; ++seq)
    arrive(&jump_proxy, seq, 6);
  arrive(&jump_proxy, 130, 101);
  EXPECT_EQ(jump_proxy.jump_count(), 0);
  ASSERT_GT(sender.feedback.size(), before_jumps);
  EXPECT_EQ(sender.feedback[wrap_feedback].count, 0);
  EXPECT_EQ(sender.feedback[before_jumps].count, 0);
  EXPECT_EQ(sender.feedback[before_jumps].base, 111);

  // Our own check: every reported packet's time is its recorded arrival.
  for (const RptFeedback& fb : sender.feedback) {
    int64_t time_us = fb.reference_ticks * TransportFeedback::kBaseScaleFactor;
    for (const auto& r : fb.received) {
      time_us += r.second * TransportFeedback::kDeltaScaleFactor;
      ASSERT_EQ(arrivals.count(r.first), 1u) << r.first;
      EXPECT_EQ(
          time_us % TransportFeedback::kTimeWrapPeriodUs,
          (arrivals[r.first] * 1000) % TransportFeedback::kTimeWrapPeriodUs)
          << r.first;
      EXPECT_NE(r.first, 40110);
    }
  }

  const std::string dir = ::testing::TempDir() + std::to_string(getpid()) + "_";
  const std::string text = dir + "rpt_trace.txt";
  const std::string pcap = dir + "rpt_trace.pcap";
  {
    std::ofstream f(text);
    for (const RptFeedback& fb : sender.feedback) {
      for (size_t i = 0; i < fb.octets.size(); ++i) {
        if (i % 16 == 0) {
          char off[32];
          std::snprintf(off, sizeof(off), "%s%06zx", i ? "\n" : "", i);
          f << off;
        }
        char hex[8];
        std::snprintf(hex, sizeof(hex), " %02x", fb.octets[i]);
        f << hex;
      }
      f << "\n";
    }
  }
  ASSERT_EQ(0, std::system(("text2pcap -q -u 5000,5005 '" + text + "' '" +
                            pcap + "' >/dev/null 2>&1")
                               .c_str()));
  const std::string json = RptRun(
      "tshark -r '" + pcap +
      "' -d udp.port==5005,rtcp -T json -e rtcp.rtpfb.transportcc.baseseq "
      "-e rtcp.rtpfb.transportcc.statuscount "
      "-e rtcp.rtpfb.transportcc.reftime -e rtcp.rtpfb.transportcc.pktcount "
      "-e _ws.malformed 2>/dev/null");
  const std::string verbose =
      RptRun("tshark -r '" + pcap + "' -d udp.port==5005,rtcp -V 2>/dev/null");
  std::remove(text.c_str());
  std::remove(pcap.c_str());

  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream json_stream(json);
  ASSERT_TRUE(Json::parseFromStream(builder, json_stream, &root, &errors))
      << errors << json;
  ASSERT_EQ(root.size(), sender.feedback.size());
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& layers = root[i]["_source"]["layers"];
    const RptFeedback& fb = sender.feedback[i];
    EXPECT_FALSE(layers.isMember("_ws.malformed")) << i;
    EXPECT_EQ(layers["rtcp.rtpfb.transportcc.baseseq"][0].asString(),
              std::to_string(fb.base));
    EXPECT_EQ(layers["rtcp.rtpfb.transportcc.statuscount"][0].asString(),
              std::to_string(fb.status_count));
    EXPECT_EQ(layers["rtcp.rtpfb.transportcc.reftime"][0].asString(),
              std::to_string(fb.reference_ticks));
    EXPECT_EQ(layers["rtcp.rtpfb.transportcc.pktcount"][0].asString(),
              std::to_string(fb.count));
  }
  EXPECT_EQ(sender.feedback.front().base, 65530);
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos);

  // "Recv Delta: 0x.. Small Delta: [seq: N] X ms" per received packet, in
  // order over all feedback packets.
  std::vector<std::pair<uint16_t, int16_t>> expected;
  for (const RptFeedback& fb : sender.feedback)
    expected.insert(expected.end(), fb.received.begin(), fb.received.end());
  std::vector<std::pair<uint16_t, double>> seen;
  std::vector<bool> seen_small;
  std::istringstream lines(verbose);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t seq_at = line.find("[seq: ");
    if (line.find("Recv Delta: 0x") == std::string::npos ||
        seq_at == std::string::npos) {
      continue;
    }
    const int seq = std::atoi(line.c_str() + seq_at + 6);
    const size_t ms_at = line.find("] ", seq_at);
    ASSERT_NE(ms_at, std::string::npos) << line;
    seen.emplace_back(static_cast<uint16_t>(seq),
                      std::atof(line.c_str() + ms_at + 2));
    seen_small.push_back(line.find("Small Delta") != std::string::npos);
  }
  ASSERT_EQ(seen.size(), expected.size()) << verbose;
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(seen[i].second, expected[i].second * 0.25) << i;
    EXPECT_EQ(seen_small[i],
              expected[i].second >= 0 && expected[i].second <= 0xff)
        << i;
  }
}

}  // namespace
}  // namespace nbr
