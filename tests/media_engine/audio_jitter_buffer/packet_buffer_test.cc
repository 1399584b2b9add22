#include "media_engine/audio_jitter_buffer/packet_buffer.h"

#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

AudioPacket PbPacket(uint32_t ts,
                     uint16_t seq,
                     int32_t level = 0,
                     int32_t sublevel = 0,
                     size_t size = 100,
                     uint8_t pt = 111) {
  AudioPacket p;
  p.timestamp = ts;
  p.sequence_number = seq;
  p.payload_type = pt;
  p.payload.assign(size, static_cast<uint8_t>(seq));
  p.priority.level = level;
  p.priority.sublevel = sublevel;
  return p;
}

class PacketBufferTest : public ::testing::Test {
 protected:
  std::vector<uint32_t> Timestamps() {
    std::vector<uint32_t> out;
    while (auto p = buffer_.PopFirst())
      out.push_back(p->timestamp);
    return out;
  }

  test::AjbFakeClock clock_;
  PlayoutTickTimer timer_{&clock_, 10, false};
  NetEqStats stats_;
  AudioPacketBuffer buffer_{150, timer_, false, 0};
};

TEST_F(PacketBufferTest, KeepsPlayoutOrderAcrossWrap) {
  EXPECT_EQ(PacketBufferResult::Ok,
            buffer_.InsertPacket(PbPacket(1000, 1), &stats_));
  buffer_.InsertPacket(PbPacket(3000, 3), &stats_);
  buffer_.InsertPacket(PbPacket(2000, 2), &stats_);
  EXPECT_EQ((std::vector<uint32_t>{1000, 2000, 3000}), Timestamps());

  buffer_.InsertPacket(PbPacket(256, 11), &stats_);
  buffer_.InsertPacket(PbPacket(4294967040u, 10), &stats_);
  EXPECT_EQ((std::vector<uint32_t>{4294967040u, 256}), Timestamps());
}

TEST_F(PacketBufferTest, RejectsEmptyPayload) {
  AudioPacket p = PbPacket(1, 1, 0, 0, 0);
  EXPECT_EQ(PacketBufferResult::BadPacket,
            buffer_.InsertPacket(std::move(p), &stats_));
  EXPECT_TRUE(buffer_.IsEmpty());
}

TEST_F(PacketBufferTest, SameKeyKeepsTheBetterPriority) {
  struct Case {
    int32_t first_level, first_sub, second_level, second_sub;
    int32_t kept_level, kept_sub;
    bool primary_discard;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, true},   // Equal: the second is dropped.
      {0, 1, 0, 1, 0, 1, true},   // Equal sublevels: level 0 is primary.
      {1, 0, 1, 0, 1, 0, false},  // Equal secondaries.
      {0, 1, 0, 0, 0, 0, true},   // Better newcomer replaces the stored one.
      {1, 0, 0, 0, 0, 0, false},  // Stored secondary replaced.
  };
  for (const Case& c : cases) {
    NetEqStats stats;
    AudioPacketBuffer buffer(150, timer_, false, 0);
    buffer.InsertPacket(PbPacket(960, 5, c.first_level, c.first_sub), &stats);
    buffer.InsertPacket(PbPacket(960, 5, c.second_level, c.second_sub), &stats);
    ASSERT_EQ(1u, buffer.PacketCount());
    EXPECT_EQ(c.kept_level, buffer.PeekFirst()->priority.level);
    EXPECT_EQ(c.kept_sub, buffer.PeekFirst()->priority.sublevel);
    NetEqNetworkStats ns;
    stats.GetNetworkStats(1, &ns);
    EXPECT_EQ(c.primary_discard, ns.primary_discarded_rate > 0);
    EXPECT_EQ(!c.primary_discard, ns.secondary_discarded_rate > 0);
  }
}

TEST_F(PacketBufferTest, FecCopyYieldsToThePrimaryFrame) {
  // A stored in-band FEC copy (level 2) goes when the frame itself arrives.
  buffer_.InsertPacket(PbPacket(960, 5, 2), &stats_);
  EXPECT_EQ(PacketBufferResult::Ok,
            buffer_.InsertPacket(PbPacket(960, 5), &stats_));
  ASSERT_EQ(1u, buffer_.PacketCount());
  EXPECT_EQ(0, buffer_.PeekFirst()->priority.level);
  // A late FEC copy of a frame that is already there is dropped.
  buffer_.InsertPacket(PbPacket(960, 6, 2), &stats_);
  EXPECT_EQ(1u, buffer_.PacketCount());
}

TEST_F(PacketBufferTest, FullBufferDropsOnlyTheOldest) {
  AudioPacketBuffer buffer(3, timer_, false, 0);
  for (uint16_t i = 0; i < 3; ++i)
    buffer.InsertPacket(PbPacket(960u * i, i), &stats_);
  EXPECT_EQ(PacketBufferResult::OldestDropped,
            buffer.InsertPacket(PbPacket(2880, 3), &stats_));
  EXPECT_EQ(3u, buffer.PacketCount());
  uint32_t first = 0;
  buffer.FirstTimestamp(&first);
  EXPECT_EQ(960u, first);
  EXPECT_EQ(1u, stats_.GetOperationsStats().light_flushes);
}

TEST_F(PacketBufferTest, FullBufferKeepsThePrimaryFrameOfAList) {
  // An FEC copy of frame 3 then frame 4 itself arrive in one list while the
  // buffer is full: both are inserted, each dropping the oldest packet.
  AudioPacketBuffer buffer(3, timer_, false, 0);
  for (uint16_t i = 0; i < 3; ++i)
    buffer.InsertPacket(PbPacket(960u * i, i), &stats_);
  AudioPacketBuffer::PacketList list;
  list.push_back(PbPacket(2880, 3, 2));
  list.push_back(PbPacket(3840, 4));
  std::optional<uint8_t> pt;
  EXPECT_EQ(PacketBufferResult::OldestDropped,
            buffer.InsertPackets(&list, &pt, nullptr, &stats_));
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(3u, buffer.PacketCount());
  std::vector<uint16_t> seqs;
  while (auto p = buffer.PopFirst())
    seqs.push_back(p->sequence_number);
  EXPECT_EQ((std::vector<uint16_t>{2, 3, 4}), seqs);
}

TEST_F(PacketBufferTest, BadPacketInAListStopsAndFreesTheRest) {
  AudioPacketBuffer::PacketList list;
  list.push_back(PbPacket(0, 0));
  list.push_back(PbPacket(960, 1));
  list.push_back(PbPacket(1920, 2, 0, 0, 0));  // Empty payload.
  list.push_back(PbPacket(2880, 3));
  std::optional<uint8_t> pt;
  EXPECT_EQ(PacketBufferResult::BadPacket,
            buffer_.InsertPackets(&list, &pt, nullptr, &stats_));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(2u, buffer_.PacketCount());
}

TEST_F(PacketBufferTest, EmptyListAndAllDuplicatesReportDuplicate) {
  AudioPacketBuffer::PacketList list;
  EXPECT_EQ(PacketBufferResult::Duplicate,
            buffer_.InsertPackets(&list, nullptr, nullptr, &stats_));
}

TEST_F(PacketBufferTest, DuplicateCheckRemembers200Keys) {
  AudioPacketBuffer buffer(500, timer_, true, 0);
  buffer.InsertPacket(PbPacket(0, 0), &stats_);
  buffer.PopFirst();
  EXPECT_EQ(PacketBufferResult::Duplicate,
            buffer.InsertPacket(PbPacket(0, 0), &stats_));
  for (uint16_t i = 1; i <= 200; ++i)
    buffer.InsertPacket(PbPacket(960u * i, i), &stats_);
  EXPECT_EQ(PacketBufferResult::Ok,
            buffer.InsertPacket(PbPacket(0, 0), &stats_));
}

TEST_F(PacketBufferTest, DropOlderThanWithAndWithoutHorizon) {
  for (uint32_t ts : {4000u, 5000u, 6000u})
    buffer_.InsertPacket(PbPacket(ts, static_cast<uint16_t>(ts / 1000)),
                         &stats_);
  buffer_.DropOlderThan(5000, 0, &stats_);
  EXPECT_EQ(5000u, buffer_.last_drop_limit());
  EXPECT_EQ((std::vector<uint32_t>{5000, 6000}), Timestamps());

  for (uint32_t ts : {4000u, 4100u, 5000u})
    buffer_.InsertPacket(PbPacket(ts, static_cast<uint16_t>(ts / 100)),
                         &stats_);
  buffer_.DropOlderThan(5000, 960, &stats_);
  EXPECT_EQ((std::vector<uint32_t>{4000, 5000}), Timestamps());
}

TEST_F(PacketBufferTest, FirstTimestampAtOrAfterIsPlainUnsigned) {
  uint32_t out = 0;
  EXPECT_EQ(PacketBufferResult::Empty,
            buffer_.FirstTimestampAtOrAfter(0, &out));
  buffer_.InsertPacket(PbPacket(4294967280u, 1), &stats_);
  EXPECT_EQ(PacketBufferResult::NoOutput,
            buffer_.FirstTimestampAtOrAfter(16, nullptr));
  EXPECT_EQ(PacketBufferResult::Ok, buffer_.FirstTimestampAtOrAfter(16, &out));
  EXPECT_EQ(4294967280u, out);
  buffer_.Flush(true);
  buffer_.InsertPacket(PbPacket(16, 2), &stats_);
  EXPECT_EQ(PacketBufferResult::NoSuchPacket,
            buffer_.FirstTimestampAtOrAfter(4294967280u, &out));
}

TEST_F(PacketBufferTest, SpanCountsDtxWaiting) {
  buffer_.InsertPacket(PbPacket(0, 0), &stats_);
  buffer_.InsertPacket(PbPacket(1920, 1), &stats_);
  EXPECT_EQ(2880u, buffer_.SpanSamples(960, 48000));
  buffer_.Flush(true);
  buffer_.InsertPacket(PbPacket(0, 0), &stats_);
  buffer_.InsertPacket(PbPacket(1920, 1, 0, 0, 1), &stats_);
  EXPECT_TRUE(buffer_.HasDtxPacket());
  timer_.Increment(10);  // 100 ms.
  EXPECT_EQ(6720u, buffer_.SpanSamples(960, 48000));
  EXPECT_EQ(7u + (4800 - 960), buffer_.DtxWaitExcess(960, 48000, 7));
}

TEST_F(PacketBufferTest, SpanBoundDropsOldest) {
  AudioPacketBuffer buffer(150, timer_, false, 100);
  for (uint16_t i = 0; i < 6; ++i) {
    EXPECT_EQ(PacketBufferResult::Ok,
              buffer.InsertPacket(PbPacket(960u * i, i), &stats_));
  }
  EXPECT_EQ(120u, buffer.SpanMs());
  EXPECT_EQ(PacketBufferResult::OldestDropped,
            buffer.InsertPacket(PbPacket(960u * 6, 6), &stats_));
  EXPECT_EQ(6u, buffer.PacketCount());
}

TEST_F(PacketBufferTest, LateStreakCountsPacketsBehindTheDropLimit) {
  buffer_.late_threshold_samples = 960;
  buffer_.DropOlderThan(10000, 0, &stats_);
  buffer_.InsertPacket(PbPacket(5000, 1), &stats_);
  buffer_.InsertPacket(PbPacket(6000, 2), &stats_);
  EXPECT_EQ(2, buffer_.LateStreak());
  buffer_.InsertPacket(PbPacket(9500, 3), &stats_);
  EXPECT_EQ(0, buffer_.LateStreak());
}

TEST_F(PacketBufferTest, FindByPayloadTail) {
  AudioPacket p = PbPacket(960, 1, 0, 0, 30);
  for (size_t i = 0; i < p.payload.size(); ++i)
    p.payload[i] = static_cast<uint8_t>(i);
  buffer_.InsertPacket(std::move(p), &stats_);
  std::vector<uint8_t> tail;
  for (int i = 10; i < 30; ++i)
    tail.push_back(static_cast<uint8_t>(i));
  uint32_t ts = 0;
  EXPECT_TRUE(buffer_.FindByPayloadTail(tail.data(), 30, &ts));
  EXPECT_EQ(960u, ts);
  EXPECT_FALSE(buffer_.FindByPayloadTail(tail.data(), 29, &ts));
  EXPECT_FALSE(buffer_.FindByPayloadTail(tail.data(), 30, nullptr));
}

}  // namespace
}  // namespace nbr
