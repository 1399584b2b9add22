#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace transport_feedback_test {

std::vector<uint8_t> TfBuild(const TransportFeedback& fb) {
  rtc::CopyOnWriteBuffer buffer = fb.BuildBuffer();
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

std::unique_ptr<TransportFeedback> TfRoundTrip(const TransportFeedback& fb) {
  std::vector<uint8_t> octets = TfBuild(fb);
  return TransportFeedback::ParseFromBuffer(octets.data(), octets.size());
}

struct RoundingCase {
  int64_t arrival_offset_us;
  int16_t ticks;
  size_t block_length;
};

// Rounding half away from zero; 0..255 ticks take one octet, the rest two.
TEST(TransportFeedbackTest, DeltaRounding) {
  const RoundingCase cases[] = {
      {124, 0, 24},         {125, 1, 24},
      {-125, -1, 24},       {-124, 0, 24},
      {255 * 250, 255, 24}, {256 * 250, 256, 24},
      {-250, -1, 24},       {8191 * 250 + 124, 8191, 24},
  };
  for (const RoundingCase& c : cases) {
    TransportFeedback fb;
    fb.SetBase(100, 1000000);
    ASSERT_TRUE(
        fb.AddReceivedPacket(100, fb.BaseTimeUs() + c.arrival_offset_us));
    ASSERT_EQ(1u, fb.ReceivedPackets().size());
    EXPECT_EQ(c.ticks, fb.ReceivedPackets()[0].delta_ticks)
        << c.arrival_offset_us;
    EXPECT_EQ(c.block_length, fb.BlockLength());
    auto parsed = TfRoundTrip(fb);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(c.ticks, parsed->ReceivedPackets()[0].delta_ticks);
  }
}

// One received packet: 4 + 8 + 8 + 2 + 1 = 23 octets, padded to 24 with a
// zero octet inside the length (the P bit stays clear).
TEST(TransportFeedbackTest, SinglePacketWireFormat) {
  TransportFeedback fb;
  fb.SetSenderSsrc(0x01020304);
  fb.SetMediaSsrc(0x05060708);
  fb.SetBase(0x1234, 100000);
  fb.SetFeedbackCount(7);
  EXPECT_EQ(1, fb.BaseTimeUs() / 64000);
  EXPECT_EQ(64000, fb.BaseTimeUs());
  ASSERT_TRUE(fb.AddReceivedPacket(0x1234, 64000 + 250 * 5));
  const std::vector<uint8_t> expected = {
      0x8F, 205, 0x00, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
      0x12, 0x34, 0x00, 0x01, 0x00, 0x00, 0x01, 0x07, 0x20,
      0x01,  // run-length chunk:
             // symbol 1, length 1
      0x05, 0x00};
  EXPECT_EQ(expected, TfBuild(fb));
}

TEST(TransportFeedbackTest, GapsBecomeMissingStatuses) {
  TransportFeedback fb;
  fb.SetBase(10, 0);
  EXPECT_TRUE(fb.AddReceivedPacket(10, 1000));
  EXPECT_TRUE(fb.AddReceivedPacket(11, 2000));
  EXPECT_TRUE(fb.AddReceivedPacket(14, 3000));
  EXPECT_EQ(5, fb.PacketStatusCount());
  // Not newer: nothing changes.
  EXPECT_FALSE(fb.AddReceivedPacket(14, 4000));
  EXPECT_FALSE(fb.AddReceivedPacket(9, 4000));
  EXPECT_EQ(5, fb.PacketStatusCount());
  EXPECT_EQ(3u, fb.ReceivedPackets().size());
  auto parsed = TfRoundTrip(fb);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(5, parsed->PacketStatusCount());
  ASSERT_EQ(3u, parsed->ReceivedPackets().size());
  EXPECT_EQ(14, parsed->ReceivedPackets()[2].sequence_number);
  // Arrival times come back as base + running sum of deltas.
  int64_t t = parsed->BaseTimeUs();
  std::vector<int64_t> arrivals;
  for (const auto& p : parsed->ReceivedPackets()) {
    t += p.delta_us();
    arrivals.push_back(t);
  }
  EXPECT_EQ((std::vector<int64_t>{1000, 2000, 3000}), arrivals);
}

TEST(TransportFeedbackTest, DeltaTooLargeIsRefused) {
  test::LogCapture log;
  TransportFeedback fb;
  fb.SetBase(1, 0);
  EXPECT_TRUE(fb.AddReceivedPacket(1, 0));
  EXPECT_FALSE(fb.AddReceivedPacket(2, 8200000));
  EXPECT_TRUE(log.Contains("Delta value too large ( >= 2^16 ticks )"));
  EXPECT_EQ(1, fb.PacketStatusCount());
}

struct ChunkCase {
  std::vector<int> symbols;  // 0 missing, 1 small, 2 large
  std::vector<uint16_t> chunks;
};

// Builds a packet from a symbol list and returns its status chunks.
std::vector<uint16_t> TfChunksOf(const std::vector<int>& symbols) {
  TransportFeedback fb;
  fb.SetBase(0, 0);
  int64_t t = 0;
  uint16_t seq = 0;
  // A leading received packet is needed; the cases start with one.
  for (int s : symbols) {
    if (s == 1) {
      t += 250;
      EXPECT_TRUE(fb.AddReceivedPacket(seq, t));
    } else if (s == 2) {
      t += 300 * 250;
      EXPECT_TRUE(fb.AddReceivedPacket(seq, t));
    }
    ++seq;
  }
  std::vector<uint8_t> octets = TfBuild(fb);
  std::vector<uint16_t> chunks;
  size_t statuses = 0;
  size_t index = 20;
  while (statuses < symbols.size()) {
    uint16_t chunk =
        static_cast<uint16_t>(octets[index] << 8 | octets[index + 1]);
    chunks.push_back(chunk);
    index += 2;
    if ((chunk & 0x8000) == 0)
      statuses += chunk & 0x1FFF;
    else if ((chunk & 0x4000) == 0)
      statuses += 14;
    else
      statuses += 7;
  }
  return chunks;
}

TEST(TransportFeedbackTest, ChunkSelection) {
  std::vector<int> hundred_equal(100, 1);
  std::vector<int> fourteen = {1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1};
  std::vector<int> seven_large = {1, 2, 0, 1, 1, 0, 1};
  std::vector<int> eight_large = {1, 2, 0, 1, 1, 0, 1, 1};
  const ChunkCase cases[] = {
      {hundred_equal, {0x2000 | 100}},
      {fourteen, {0x8000 | 0x2B3D}},
      {seven_large,
       {static_cast<uint16_t>(0xC000 | 0x1000 | 0x0800 | 0x0040 | 0x0010 |
                              0x0001)}},
      // The eighth status forces the first seven out as a two-bit vector;
      // the rest is a run of one.
      {eight_large,
       {static_cast<uint16_t>(0xC000 | 0x1000 | 0x0800 | 0x0040 | 0x0010 |
                              0x0001),
        0x2001}},
  };
  for (const ChunkCase& c : cases)
    EXPECT_EQ(c.chunks, TfChunksOf(c.symbols));
}

TEST(TransportFeedbackTest, ParseRunLongerThanCount) {
  // Status count 3 with a run-length chunk of 100 received-small statuses.
  const uint8_t packet[] = {0x8F, 205, 0, 6, 0, 0, 0,    1,    0,    0,
                            0,    2,   0, 5, 0, 3, 0xFF, 0xFF, 0xFF, 0,
                            0x20, 100, 1, 2, 3, 0, 0,    0};
  auto parsed = TransportFeedback::ParseFromBuffer(packet, sizeof(packet));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(3, parsed->PacketStatusCount());
  EXPECT_EQ(3u, parsed->ReceivedPackets().size());
  // All 24 bits set reads as minus one tick.
  EXPECT_EQ(-64000, parsed->BaseTimeUs());
  EXPECT_EQ(7u, parsed->ReceivedPackets()[2].sequence_number);
}

struct ParseFailCase {
  std::vector<uint8_t> octets;
  const char* log;
};

TEST(TransportFeedbackTest, ParseFailures) {
  const ParseFailCase cases[] = {
      {{0x8F, 205, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0},
       "Buffer too small (16 bytes) to fit a FeedbackPacket. Minimum size = "
       "18"},
      {{0x8F, 205, 0, 5, 0, 0, 0, 1, 0,    0, 0, 2,
        0,    0,   0, 0, 0, 0, 0, 0, 0x20, 1, 0, 0},
       "Empty feedback messages not allowed."},
      // Two-octet deltas announced but only one octet left.
      {{0x8F, 205, 0, 5, 0, 0, 0, 1, 0,    0, 0, 2,
        0,    0,   0, 2, 0, 0, 0, 0, 0x40, 2, 0, 0},
       nullptr},
      // Symbol 3 in a two-bit vector.
      {{0x8F, 205, 0, 5, 0, 0, 0, 1, 0,    0, 0, 2,
        0,    9,   0, 1, 0, 0, 0, 0, 0xF0, 0, 0, 0},
       "Invalid delta_size for seq_no 9"},
      // Status count larger than the chunks present.
      {{0x8F, 205, 0, 5,  0, 0, 0, 1, 0,    0,  0, 2,
        0,    0,   0, 50, 0, 0, 0, 0, 0x00, 10, 0, 0},
       "Buffer overflow while parsing packet."},
  };
  for (const ParseFailCase& c : cases) {
    test::LogCapture log;
    EXPECT_FALSE(
        TransportFeedback::ParseFromBuffer(c.octets.data(), c.octets.size()));
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.log << "\n" << log.All();
    }
  }
  // Another packet type or format gives null.
  const uint8_t nack[] = {0x81, 205, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
  EXPECT_FALSE(TransportFeedback::ParseFromBuffer(nack, sizeof(nack)));
}

TEST(TransportFeedbackTest, EmptyPacketBuildsNothing) {
  TransportFeedback fb;
  EXPECT_EQ(0u, fb.BuildBuffer().size());
}

TEST(TransportFeedbackTest, ManyPacketsRoundTrip) {
  TransportFeedback fb;
  fb.SetBase(65000, 5000000);
  int64_t t = 5000000;
  std::vector<uint16_t> sent;
  for (int i = 0; i < 1000; ++i) {
    uint16_t seq = static_cast<uint16_t>(65000 + i);  // wraps at 65536
    t += (i % 13) * 997 - 2000;
    if (i % 7 == 3)
      continue;
    ASSERT_TRUE(fb.AddReceivedPacket(seq, t));
    sent.push_back(seq);
  }
  auto parsed = TfRoundTrip(fb);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(fb.ReceivedPackets().size(), parsed->ReceivedPackets().size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i], parsed->ReceivedPackets()[i].sequence_number);
    EXPECT_EQ(fb.ReceivedPackets()[i].delta_ticks,
              parsed->ReceivedPackets()[i].delta_ticks);
  }
  EXPECT_EQ(TfBuild(fb), TfBuild(*parsed));
}

}  // namespace transport_feedback_test
}  // namespace nbr
