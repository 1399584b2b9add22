// Lost count and mean jitter of a received RTP stream against tshark's RTP
// stream analysis of the same packets (captured with text2pcap).
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/estimators/nbr_receive_statistics.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

struct RstPacket {
  int64_t arrival_ms;
  uint16_t seq;
  uint32_t ts;
};

std::string RstRun(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[512];
  while (fgets(buf, sizeof(buf), p))
    out += buf;
  pclose(p);
  return out;
}

TEST(ReceiveStatisticsTsharkTest, LostAndMeanJitterMatchTshark) {
  ASSERT_EQ(
      0, std::system(
             "command -v tshark >/dev/null && command -v text2pcap >/dev/null"))
      << "tshark or text2pcap missing: install the Debian package 'tshark' "
         "(bash scripts/install_deps.sh)";
  // PCMU (payload type 0, 8 kHz): tshark knows the clock rate.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> jitter(0, 15);
  std::uniform_real_distribution<double> loss(0, 1);
  std::vector<RstPacket> packets;
  for (int i = 0; i < 500; ++i) {
    if (i > 0 && i < 499 && loss(rng) < 0.05)
      continue;
    packets.push_back({1000 + i * 20 + jitter(rng),
                       static_cast<uint16_t>(65000 + i),  // Crosses the wrap.
                       static_cast<uint32_t>(12345 + i * 160)});
  }
  // Names of this process only: ctest runs tests as parallel processes.
  const std::string dir = ::testing::TempDir() + std::to_string(getpid()) + "_";
  const std::string text = dir + "rst_trace.txt";
  const std::string pcap = dir + "rst_trace.pcap";
  {
    std::ofstream f(text);
    for (const RstPacket& p : packets) {
      char stamp[64];
      std::snprintf(stamp, sizeof(stamp), "00:%02d:%02d.%06d",
                    static_cast<int>(p.arrival_ms / 60000),
                    static_cast<int>(p.arrival_ms / 1000 % 60),
                    static_cast<int>(p.arrival_ms % 1000) * 1000);
      f << stamp << "\n";
      std::vector<uint8_t> rtp = {0x80,
                                  0x00,
                                  static_cast<uint8_t>(p.seq >> 8),
                                  static_cast<uint8_t>(p.seq),
                                  static_cast<uint8_t>(p.ts >> 24),
                                  static_cast<uint8_t>(p.ts >> 16),
                                  static_cast<uint8_t>(p.ts >> 8),
                                  static_cast<uint8_t>(p.ts),
                                  0x12,
                                  0x34,
                                  0x56,
                                  0x78};
      rtp.resize(12 + 160, 0xff);
      for (size_t i = 0; i < rtp.size(); ++i) {
        if (i % 16 == 0) {
          char off[32];
          std::snprintf(off, sizeof(off), "%s%06zx", i ? "\n" : "", i);
          f << off;
        }
        char hex[8];
        std::snprintf(hex, sizeof(hex), " %02x", rtp[i]);
        f << hex;
      }
      f << "\n";
    }
  }
  ASSERT_EQ(0, std::system(("text2pcap -q -t '%H:%M:%S.%f' -u 5000,5004 '" +
                            text + "' '" + pcap + "' >/dev/null 2>&1")
                               .c_str()));
  const std::string report =
      RstRun("tshark -r '" + pcap +
             "' -d udp.port==5004,rtp -q -z rtp,streams 2>/dev/null");
  std::remove(text.c_str());
  std::remove(pcap.c_str());
  // The stream line: ... SSRC Payload Pkts Lost(...) MinDelta MeanDelta
  // MaxDelta MinJitter MeanJitter MaxJitter Problem
  std::istringstream lines(report);
  std::string line;
  int tshark_lost = -1;
  double tshark_mean_jitter = -1;
  while (std::getline(lines, line)) {
    if (line.find("0x12345678") == std::string::npos)
      continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string word;
    while (words >> word)
      w.push_back(word);
    for (size_t i = 0; i + 1 < w.size(); ++i) {
      if (w[i] == "0x12345678") {
        // SSRC, payload (may be two words: "g711U"), packets, lost.
        size_t k = i + 1;
        while (k < w.size() &&
               !std::isdigit(static_cast<unsigned char>(w[k][0])))
          ++k;
        if (k + 1 < w.size()) {
          tshark_lost = std::atoi(w[k + 1].c_str());
          // Lost is followed by "(x.x%)", then 3 deltas and 3 jitters.
          size_t j = k + 2;
          if (j < w.size() && w[j][0] == '(')
            ++j;
          if (j + 4 < w.size())
            tshark_mean_jitter = std::atof(w[j + 4].c_str());
        }
      }
    }
  }
  ASSERT_GE(tshark_lost, 0) << report;

  auto clock = std::make_shared<test::AjbFakeClock>(0);
  NBRReceiveStatistics stats(clock);
  InterarrivalJitter jitter_q4;
  double jitter_sum = 0;
  for (const RstPacket& p : packets) {
    clock->AdvanceMs(p.arrival_ms - clock->NowMs());
    jitter_q4.Update(p.ts, p.arrival_ms, 8);
    stats.IncomingPacket(p.ts, p.seq, 0, 4, false, 8);
    jitter_sum += static_cast<double>(jitter_q4.jitter_q4) / 16.0;
  }
  const ReceiveReportStats r = stats.CalculateRtcpStatistics();
  EXPECT_EQ(tshark_lost, r.cumulative_lost) << report;
  const double mean_jitter = jitter_sum / static_cast<double>(packets.size());
  EXPECT_NEAR(tshark_mean_jitter, mean_jitter, 0.1 * tshark_mean_jitter + 0.2)
      << report;
}

}  // namespace
}  // namespace nbr
