#include "media_engine/video_jitter_buffer/nbr_net_packet_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace {

class PbFrameCollector : public OnAssembledFrameCallback {
 public:
  void OnAssembledFrame(std::unique_ptr<AssembledFrame> frame) override {
    frames.push_back(std::move(frame));
  }
  std::vector<std::unique_ptr<AssembledFrame>> frames;
};

struct PbPacketSpec {
  uint16_t seq;
  uint32_t ts;
  bool first;
  bool last;
  std::vector<uint8_t> nalu_types;  // H.264 / VexoVC1 only
};

class PacketBufferTest : public ::testing::Test {
 protected:
  void Make(size_t start, size_t max) {
    buffer_ = PacketBuffer::Create(clock_, start, max, &collector_);
  }

  VideoPacket Packet(const PbPacketSpec& s, int32_t codec = 0) {
    VideoPacket p;
    p.seq_num = s.seq;
    p.rtp_seq_num = s.seq;
    p.timestamp = s.ts;
    p.is_first_packet_in_frame = s.first;
    p.is_last_packet_in_frame = s.last;
    p.marker = s.last;
    p.codec = codec;
    p.video_header.codec = codec;
    p.frame_type = kVideoFrameDelta;
    p.payload = {static_cast<uint8_t>(s.seq & 0xff),
                 static_cast<uint8_t>(s.seq >> 8)};
    p.receive_time_ms = clock_->NowMs();
    if (codec == kVideoCodecFamilyH264 || codec == kVideoCodecFamilyVexoVC1) {
      auto list = std::make_shared<VideoNaluList>();
      for (uint8_t t : s.nalu_types) {
        VideoNaluInfo info;
        info.type = t;
        list->Append(info);
      }
      if (codec == kVideoCodecFamilyH264)
        p.video_header.h264 = list;
      else
        p.video_header.vexovc1 = list;
    }
    return p;
  }

  bool Insert(const PbPacketSpec& s, int32_t codec = 0, int32_t kind = 0) {
    VideoPacket p = Packet(s, codec);
    return buffer_->InsertPacket(&p, kind);
  }

  std::shared_ptr<test::VjbManualClock> clock_ =
      std::make_shared<test::VjbManualClock>();
  PbFrameCollector collector_;
  std::shared_ptr<PacketBuffer> buffer_;
};

TEST_F(PacketBufferTest, FrameAcrossSequenceWrapIsAssembled) {
  // 1000 is lowered to 512 slots; the ring stays continuous at the wrap.
  for (size_t start : {size_t{512}, size_t{1000}}) {
    SCOPED_TRACE(start);
    collector_.frames.clear();
    Make(start, 2048);
    EXPECT_EQ(512u, buffer_->size());
    EXPECT_TRUE(Insert({65535, 90, true, false, {}}));
    EXPECT_TRUE(Insert({1, 90, false, true, {}}));
    EXPECT_TRUE(collector_.frames.empty());
    EXPECT_TRUE(Insert({0, 90, false, false, {}}));
    ASSERT_EQ(1u, collector_.frames.size());
    const AssembledFrame& f = *collector_.frames[0];
    EXPECT_EQ(65535, f.first_seq_num());
    EXPECT_EQ(1, f.last_seq_num());
    EXPECT_EQ((std::vector<uint8_t>{0xff, 0xff, 0, 0, 1, 0}),
              std::vector<uint8_t>(f.data(), f.data() + f.size()));
    // Zero padding follows the payload.
    EXPECT_EQ(0, f.data()[f.size() + AssembledFrame::kBitstreamPadding - 1]);
  }
}

TEST_F(PacketBufferTest, DuplicateIsDroppedWithoutSecondFrame) {
  Make(512, 2048);
  EXPECT_TRUE(Insert({10, 90, true, true, {}}));
  EXPECT_FALSE(Insert({10, 90, true, true, {}}));
  EXPECT_EQ(1u, collector_.frames.size());
  EXPECT_EQ(1, buffer_->PacketsInserted());
}

TEST_F(PacketBufferTest, OldPacketBeforeAndAfterClearTo) {
  Make(512, 2048);
  EXPECT_TRUE(Insert({100, 900, true, false, {}}));
  // Before any ClearTo an older packet moves the first back and is stored.
  EXPECT_TRUE(Insert({98, 800, true, false, {}}));
  EXPECT_EQ(2u, buffer_->UsedSlotCount());
  buffer_->ClearTo(100);
  EXPECT_EQ(0u, buffer_->UsedSlotCount());
  EXPECT_FALSE(Insert({99, 800, false, true, {}}));
  EXPECT_TRUE(Insert({101, 1000, true, true, {}}));
  // A ClearTo behind the first after a previous ClearTo does nothing.
  buffer_->ClearTo(50);
  EXPECT_EQ(1u, collector_.frames.size());
  PacketBufferStats stats;
  buffer_->GetStats(&stats);
  EXPECT_EQ(2, stats.incomplete_frames_dropped);  // timestamps 800 and 900
}

TEST_F(PacketBufferTest, RingGrowsOnCollisionAndClearsAtMaxSize) {
  test::LogCapture logs;
  Make(512, 2048);
  EXPECT_TRUE(Insert({0, 90, true, false, {}}));
  EXPECT_TRUE(Insert({512, 180, true, false, {}}));
  EXPECT_EQ(1024u, buffer_->size());
  EXPECT_TRUE(Insert({1024, 270, true, false, {}}));
  EXPECT_EQ(2048u, buffer_->size());
  EXPECT_EQ(3u, buffer_->UsedSlotCount());
  // Both packets of the first collision are still there and assemble.
  EXPECT_TRUE(Insert({1, 90, false, true, {}}));
  EXPECT_TRUE(Insert({513, 180, false, true, {}}));
  ASSERT_EQ(2u, collector_.frames.size());
  collector_.frames.clear();

  // 3072 lands on the slot of 1024, still held: at max size the buffer is
  // cleared and the new packet stored.
  EXPECT_TRUE(Insert({3072, 360, true, false, {}}));
  EXPECT_TRUE(logs.Contains("PacketBuffer is already at max size (2048)"));
  EXPECT_EQ(1u, buffer_->UsedSlotCount());
  EXPECT_TRUE(Insert({3073, 360, false, true, {}}));
  EXPECT_EQ(1u, collector_.frames.size());
}

TEST_F(PacketBufferTest, MaxSizeTakesPowersOfTwo) {
  const struct {
    size_t requested, stored;
  } cases[] = {{1000, 2048}, {2048, 2048},  {3000, 2048},
               {4096, 4096}, {40000, 2048}, {32768, 32768}};
  for (const auto& c : cases) {
    Make(512, 2048);
    buffer_->SetMaxSize(c.requested);
    EXPECT_EQ(c.stored, buffer_->max_size()) << c.requested;
  }
  Make(500, 3000);
  EXPECT_EQ(256u, buffer_->size());
  EXPECT_EQ(2048u, buffer_->max_size());
}

struct KeyFrameCase {
  int32_t codec;
  std::vector<uint8_t> first_nalus;
  std::vector<uint8_t> second_nalus;
  int32_t want_type;
  const char* warning;  // null: none
};

TEST_F(PacketBufferTest, KeyFrameNeedsIdrAndEveryParameterSet) {
  const KeyFrameCase cases[] = {
      {kVideoCodecFamilyH264, {7, 8}, {5}, kVideoFrameKey, nullptr},
      {kVideoCodecFamilyH264,
       {7},
       {5},
       kVideoFrameDelta,
       "(VPS: 1, SPS: 1, PPS: 0)"},
      {kVideoCodecFamilyH264,
       {8},
       {5},
       kVideoFrameDelta,
       "(VPS: 1, SPS: 0, PPS: 1)"},
      {kVideoCodecFamilyH264, {7, 8}, {1}, kVideoFrameDelta, nullptr},
      {kVideoCodecFamilyVexoVC1, {32, 33, 34}, {19}, kVideoFrameKey, nullptr},
      {kVideoCodecFamilyVexoVC1,
       {33, 34},
       {21},
       kVideoFrameDelta,
       "(VPS: 0, SPS: 1, PPS: 1)"},
      {kVideoCodecFamilyVexoVC1, {32, 33, 34}, {22}, kVideoFrameDelta, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codec << " " << c.want_type);
    test::LogCapture logs;
    collector_.frames.clear();
    Make(512, 2048);
    VideoPacket first = Packet({10, 900, true, false, c.first_nalus}, c.codec);
    first.width = 640;
    first.height = 360;
    VideoPacket second =
        Packet({11, 900, false, true, c.second_nalus}, c.codec);
    second.width = 320;
    ASSERT_TRUE(buffer_->InsertPacket(&first, 0));
    ASSERT_TRUE(buffer_->InsertPacket(&second, 0));
    ASSERT_EQ(1u, collector_.frames.size());
    const AssembledFrame& f = *collector_.frames[0];
    EXPECT_EQ(c.want_type, f.frame_type);
    EXPECT_EQ(c.codec, f.codec_specific_type);
    if (c.want_type == kVideoFrameKey) {
      EXPECT_EQ(640, f.sps_width);
      EXPECT_EQ(360, f.sps_height);
    }
    if (c.warning) {
      EXPECT_TRUE(logs.Contains(c.warning)) << logs.All();
      EXPECT_TRUE(logs.Contains("Treating as delta frame"));
    } else {
      EXPECT_FALSE(logs.Contains("Received H.2645-IDR frame"));
    }
  }
}

TEST_F(PacketBufferTest, DeltaFrameAfterGapIsHeldBackUntilGapFills) {
  Make(512, 2048);
  const int32_t h264 = kVideoCodecFamilyH264;
  ASSERT_TRUE(Insert({1, 100, true, true, {7, 8, 5}}, h264));
  ASSERT_EQ(1u, collector_.frames.size());
  ASSERT_TRUE(Insert({3, 300, true, true, {1}}, h264));  // 2 missing
  EXPECT_EQ(1u, collector_.frames.size());
  ASSERT_TRUE(Insert({2, 200, true, true, {1}}, h264));
  ASSERT_EQ(3u, collector_.frames.size());
  EXPECT_EQ(200u, collector_.frames[1]->timestamp);
  EXPECT_EQ(300u, collector_.frames[2]->timestamp);
}

TEST_F(PacketBufferTest, DescriptorOrFrameRangeLetsDeltaFrameSkipGap) {
  const int32_t h264 = kVideoCodecFamilyH264;
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    collector_.frames.clear();
    Make(512, 2048);
    ASSERT_TRUE(Insert({1, 100, true, true, {7, 8, 5}}, h264));
    VideoPacket p = Packet({3, 300, true, true, {1}}, h264);
    if (variant == 0) {
      p.video_header.frame_descriptor =
          std::make_shared<NBRVideoFrameDescriptor>();
      p.video_header.frame_descriptor->start_of_frame = true;
      p.video_header.frame_descriptor->from_frame_marking = true;
    } else if (variant == 1) {
      p.video_header.frame_first_seq = 3;
      p.video_header.frame_last_seq = 3;
    } else {
      p.video_header.frame_first_seq = 2;  // claims a packet we lack
    }
    ASSERT_TRUE(buffer_->InsertPacket(&p, 0));
    EXPECT_EQ(variant == 2 ? 1u : 2u, collector_.frames.size());
  }
}

TEST_F(PacketBufferTest, GenericFrameNeedsItsFirstPacketFlag) {
  Make(512, 2048);
  EXPECT_TRUE(Insert({5, 500, false, false, {}}));
  EXPECT_TRUE(Insert({6, 500, false, true, {}}));
  EXPECT_TRUE(collector_.frames.empty());
  EXPECT_TRUE(Insert({7, 600, true, true, {}}));
  EXPECT_EQ(1u, collector_.frames.size());
}

TEST_F(PacketBufferTest, FramesReturnTheirSlotsAndOutliveTheBuffer) {
  Make(512, 2048);
  ASSERT_TRUE(Insert({20, 900, true, true, {}}));
  ASSERT_EQ(1u, collector_.frames.size());
  EXPECT_EQ(1u, buffer_->UsedSlotCount());
  collector_.frames.clear();
  EXPECT_EQ(0u, buffer_->UsedSlotCount());

  // A frame kept across a Clear does not free the slot's new packet.
  ASSERT_TRUE(Insert({21, 1000, true, true, {}}));
  std::unique_ptr<AssembledFrame> held = std::move(collector_.frames[0]);
  collector_.frames.clear();
  buffer_->Clear();
  ASSERT_TRUE(Insert({21, 2000, true, false, {}}));
  held.reset();
  EXPECT_EQ(1u, buffer_->UsedSlotCount());

  // The owner drops the buffer while a frame still holds it.
  ASSERT_TRUE(Insert({22, 2000, false, true, {}}));
  ASSERT_EQ(1u, collector_.frames.size());
  std::weak_ptr<PacketBuffer> weak = buffer_;
  buffer_.reset();
  EXPECT_FALSE(weak.expired());
  collector_.frames.clear();
  EXPECT_TRUE(weak.expired());
}

class FailingCopyBuffer : public PacketBuffer {
 public:
  FailingCopyBuffer(std::shared_ptr<NbrClock> clock,
                    OnAssembledFrameCallback* callback)
      : PacketBuffer(std::move(clock), 512, 2048, callback) {}
  bool GetBitstream(const AssembledFrame&, uint8_t*) override { return false; }
};

// A frame whose bitstream cannot be copied is never handed out: it is
// destroyed (slots returned) and counted as incomplete.
TEST_F(PacketBufferTest, FailedBitstreamCopyDropsTheFrame) {
  test::LogCapture logs;
  auto failing = std::make_shared<FailingCopyBuffer>(clock_, &collector_);
  VideoPacket a = Packet({7, 700, true, false, {}});
  VideoPacket b = Packet({8, 700, false, true, {}});
  ASSERT_TRUE(failing->InsertPacket(&a, 0));
  ASSERT_TRUE(failing->InsertPacket(&b, 0));
  EXPECT_TRUE(collector_.frames.empty());
  EXPECT_EQ(0u, failing->UsedSlotCount());
  PacketBufferStats stats;
  failing->GetStats(&stats);
  EXPECT_EQ(1, stats.incomplete_frames_dropped);
  EXPECT_EQ(0, stats.frames_assembled);
  EXPECT_TRUE(logs.Contains("bitstream could not be copied"));
}

TEST_F(PacketBufferTest, StreamHealth) {
  Make(512, 2048);
  const int64_t now = clock_->NowMs();
  ASSERT_TRUE(Insert({1, 100, true, true, {}}));
  EXPECT_TRUE(buffer_->IsStreamHealthy(now, 1000, 3, 1));
  // Two timestamps pending (frames not yet assembled).
  ASSERT_TRUE(Insert({2, 200, true, false, {}}));
  ASSERT_TRUE(Insert({4, 300, true, false, {}}));
  EXPECT_FALSE(buffer_->IsStreamHealthy(now, 1000, 3, 1));
  Make(512, 2048);
  ASSERT_TRUE(Insert({1, 100, true, true, {}}));
  ASSERT_TRUE(Insert({6, 600, true, false, {}}));  // 2..5 missing
  EXPECT_FALSE(buffer_->IsStreamHealthy(now, 1000, 3, 1));
  // A complete frame at 5 clears the older gaps; one timestamp (600) stays
  // pending.
  ASSERT_TRUE(Insert({5, 500, true, true, {}}));
  EXPECT_TRUE(buffer_->IsStreamHealthy(now, 1000, 3, 1));
  clock_->AdvanceMs(1001);
  EXPECT_FALSE(buffer_->IsStreamHealthy(clock_->NowMs(), 1000, 3, 1));
}

TEST_F(PacketBufferTest, RecoveryKindsAreCountedPerFrame) {
  Make(512, 2048);
  const struct {
    int32_t kind_a, kind_b;
  } frames[] = {{6, 6}, {5, 0}, {5, 6}, {0, 0}, {3, 6}};
  uint16_t seq = 100;
  uint32_t ts = 0;
  for (const auto& f : frames) {
    ts += 3000;
    ASSERT_TRUE(Insert({seq, ts, true, false, {}}, 0, f.kind_a));
    ASSERT_TRUE(Insert({static_cast<uint16_t>(seq + 1), ts, false, true, {}}, 0,
                       f.kind_b));
    seq += 2;
  }
  PacketBufferStats stats;
  buffer_->GetStats(&stats);
  EXPECT_EQ(5, stats.frames_assembled);
  EXPECT_EQ(2, stats.frames_with_kind6_only);
  EXPECT_EQ(1, stats.frames_with_kind5_only);
  EXPECT_EQ(1, stats.frames_with_both_kinds);
}

}  // namespace
}  // namespace nbr
