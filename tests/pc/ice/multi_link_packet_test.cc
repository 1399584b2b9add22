#include "pc/ice/multi_link_packet.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace multi_link_packet_test {

std::vector<uint8_t> Packet(uint16_t seq, size_t payload = 4) {
  std::vector<uint8_t> p = {kMultiLinkMarker, static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq & 0xFF), 0};
  p.resize(kMultiLinkHeaderSize + payload, 0x5A);
  return p;
}

using Result = MultiLinkReceiveWindow::Result;

TEST(MultiLinkPacketWriterTest, FramesWithIncreasingSequenceNumbers) {
  MultiLinkPacketWriter writer;
  const std::string payload = "abc";
  const uint8_t* framed = writer.Frame(payload.data(), payload.size());
  ASSERT_EQ(7u, writer.framed_size());
  EXPECT_EQ(kMultiLinkMarker, framed[0]);
  EXPECT_EQ(0, framed[1]);
  EXPECT_EQ(1, framed[2]);
  EXPECT_EQ(0, framed[3]);
  EXPECT_EQ(payload, std::string(reinterpret_cast<const char*>(framed + 4), 3));
  framed = writer.Frame(payload.data(), payload.size());
  EXPECT_EQ(2, framed[2]);
  EXPECT_EQ(kMultiLinkSendBufferSize, writer.buffer_capacity());
}

TEST(MultiLinkPacketWriterTest, LongPacketGrowsTheBufferAndKeepsTheFormat) {
  MultiLinkPacketWriter writer;
  std::vector<uint8_t> small(100, 1);
  writer.Frame(small.data(), small.size());
  std::vector<uint8_t> big(3000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i * 7);
  const uint8_t* framed = writer.Frame(big.data(), big.size());
  ASSERT_EQ(3004u, writer.framed_size());
  EXPECT_GE(writer.buffer_capacity(), 3004u);
  EXPECT_EQ(kMultiLinkMarker, framed[0]);
  EXPECT_EQ(2, framed[2]);
  EXPECT_EQ(0, framed[3]);
  EXPECT_EQ(big, std::vector<uint8_t>(framed + 4, framed + 3004));
  // The receive side takes it back whole.
  MultiLinkReceiveWindow window;
  EXPECT_EQ(Result::kFirst, window.Receive(framed, writer.framed_size()));
}

TEST(MultiLinkPacketWriterTest, SequenceWrapsAfter65535) {
  MultiLinkPacketWriter writer;
  const uint8_t byte = 0;
  for (int i = 0; i < 65535; ++i)
    writer.Frame(&byte, 1);
  EXPECT_EQ(65535, writer.last_sequence_number());
  const uint8_t* framed = writer.Frame(&byte, 1);
  EXPECT_EQ(0, framed[1]);
  EXPECT_EQ(0, framed[2]);
}

TEST(MultiLinkReceiveWindowTest, SequencesOfPackets) {
  struct Step {
    uint16_t seq;
    size_t len;
    Result expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"too short", {{1, 3, Result::kInvalid}, {1, 4, Result::kFirst}}},
      {"duplicate dropped",
       {{10, 8, Result::kFirst},
        {10, 8, Result::kDuplicate},
        {11, 8, Result::kLatest},
        {11, 8, Result::kDuplicate}}},
      {"older packet delivered once",
       {{100, 8, Result::kFirst},
        {105, 8, Result::kLatest},
        {103, 8, Result::kNormal},
        {103, 8, Result::kDuplicate},
        {100, 8, Result::kDuplicate}}},
      {"wrap around zero",
       {{65534, 8, Result::kFirst},
        {65535, 8, Result::kLatest},
        {0, 8, Result::kLatest},
        {1, 8, Result::kLatest},
        {65535, 8, Result::kDuplicate},
        {0, 8, Result::kDuplicate}}},
      {"32767 ahead advances, 32768 ahead counts as older",
       {{0, 8, Result::kFirst},
        {32767, 8, Result::kLatest},
        {32767, 8, Result::kDuplicate},
        // From 32767, 65535 is 32768 ahead: treated as older, bit clear.
        {65535, 8, Result::kNormal},
        {65535, 8, Result::kDuplicate}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MultiLinkReceiveWindow window;
    for (const Step& step : test.steps) {
      std::vector<uint8_t> p = Packet(step.seq);
      EXPECT_EQ(step.expected, window.Receive(p.data(), step.len))
          << "seq " << step.seq;
    }
  }
}

TEST(MultiLinkReceiveWindowTest, AdvancingClearsTheOldHalfSoNumbersComeBack) {
  MultiLinkReceiveWindow window;
  std::vector<uint8_t> p = Packet(5);
  ASSERT_EQ(Result::kFirst, window.Receive(p.data(), p.size()));
  EXPECT_EQ(5, window.latest());
  EXPECT_EQ(static_cast<uint16_t>(5 - 32768), window.left_edge());
  // Walk forward in big steps until 5 is behind the left edge again; its bit
  // is cleared on the way, so it counts as new the next time round.
  for (uint32_t seq = 5 + 30000; seq <= 5 + 65535; seq += 30000) {
    p = Packet(static_cast<uint16_t>(seq));
    EXPECT_EQ(Result::kLatest, window.Receive(p.data(), p.size()));
  }
  p = Packet(static_cast<uint16_t>(5 + 32768 + 30000));
  window.Receive(p.data(), p.size());
  p = Packet(5);
  EXPECT_NE(Result::kDuplicate, window.Receive(p.data(), p.size()));
  EXPECT_EQ(Result::kDuplicate, window.Receive(p.data(), p.size()));
}

}  // namespace multi_link_packet_test
}  // namespace vexo
