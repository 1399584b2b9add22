#include "media_engine/video_jitter_buffer/nbr_net_rtp_frame_reference_finder.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

struct RffDescriptorSpec {
  uint8_t type = 0;
  uint16_t picture_id = 0;
  uint8_t temporal_id = 0;
  std::vector<uint8_t> dependencies;
  uint64_t diff = 0;
  std::vector<std::vector<uint8_t>> model;
  bool frame_marking = false;
  uint8_t max_temporal_layer = 0;
};

class RffCollector : public OnCompleteFrameCallback {
 public:
  void OnCompleteFrame(std::unique_ptr<AssembledFrame> frame) override {
    frames.push_back(std::move(frame));
  }
  std::vector<std::unique_ptr<AssembledFrame>> frames;
};

std::unique_ptr<AssembledFrame> RffGenericFrame(uint16_t first,
                                                uint16_t last,
                                                bool key,
                                                uint32_t timestamp = 0,
                                                int64_t preset_reference = 0,
                                                int32_t offset_ms = 0) {
  auto frame = std::make_unique<AssembledFrame>(nullptr, first, last);
  frame->frame_type = key ? kVideoFrameKey : kVideoFrameDelta;
  frame->timestamp = timestamp ? timestamp : 3000u * last;
  frame->references[0] = preset_reference;
  frame->frame_offset_ms = offset_ms;
  frame->header = std::make_shared<NBRVideoHeader>();
  return frame;
}

std::unique_ptr<AssembledFrame> RffDescriptorFrame(const RffDescriptorSpec& s,
                                                   bool key,
                                                   uint8_t simulcast = 0,
                                                   uint16_t seq = 0) {
  auto frame = std::make_unique<AssembledFrame>(nullptr, seq, seq);
  frame->frame_type = key ? kVideoFrameKey : kVideoFrameDelta;
  frame->timestamp = 3000u * (s.picture_id + 1u);
  auto header = std::make_shared<NBRVideoHeader>();
  header->simulcast_index = simulcast;
  auto d = std::make_shared<NBRVideoFrameDescriptor>();
  d->start_of_frame = true;
  d->frame_flag_b = true;  // simulcast index
  d->descriptor_kind = s.type;
  d->frame_number = s.picture_id;
  d->temporal_layer_id = s.temporal_id;
  d->layer_id = simulcast;
  d->kind1_list = s.dependencies;
  d->kind2_number = s.diff;
  d->kind5_lists = s.model;
  d->from_frame_marking = s.frame_marking;
  d->pattern_size = s.max_temporal_layer;
  header->frame_descriptor = d;
  frame->header = header;
  return frame;
}

RffDescriptorSpec RffKey(uint16_t id, uint8_t layers_minus_one = 0) {
  RffDescriptorSpec s;
  s.type = 4;
  s.picture_id = id;
  s.temporal_id = layers_minus_one;
  return s;
}

class ReferenceFinderTest : public ::testing::Test {
 protected:
  ReferenceFinderTest() : finder_(&out_) {}

  std::vector<int64_t> Refs(size_t i) const {
    const AssembledFrame& f = *out_.frames.at(i);
    return std::vector<int64_t>(f.references, f.references + f.num_references);
  }

  RffCollector out_;
  NBRNetRtpFrameReferenceFinder finder_;
};

TEST_F(ReferenceFinderTest, GenericDeltaAfterLossWaitsForTheMissingFrame) {
  finder_.ManageFrame(RffGenericFrame(10, 11, true));
  // 12..13 lost for now; 14..15 cannot be decoded yet.
  finder_.ManageFrame(RffGenericFrame(14, 15, false));
  ASSERT_EQ(out_.frames.size(), 1u);
  EXPECT_EQ(out_.frames[0]->picture_id, 11);
  EXPECT_EQ(out_.frames[0]->num_references, 0u);
  EXPECT_EQ(finder_.StashedFrameCount(0), 1u);

  finder_.ManageFrame(RffGenericFrame(12, 13, false));
  ASSERT_EQ(out_.frames.size(), 3u);
  EXPECT_EQ(out_.frames[1]->picture_id, 13);
  EXPECT_EQ(Refs(1), std::vector<int64_t>{11});
  EXPECT_EQ(out_.frames[2]->picture_id, 15);
  EXPECT_EQ(Refs(2), std::vector<int64_t>{13});
  EXPECT_EQ(finder_.StashedFrameCount(0), 0u);
}

TEST_F(ReferenceFinderTest, GenericPaddingClosesTheGap) {
  finder_.ManageFrame(RffGenericFrame(100, 100, true));
  finder_.ManageFrame(RffGenericFrame(103, 103, false));
  EXPECT_EQ(out_.frames.size(), 1u);
  finder_.PaddingReceived(102, 0);  // not yet consecutive
  EXPECT_EQ(out_.frames.size(), 1u);
  finder_.PaddingReceived(101, 0);
  ASSERT_EQ(out_.frames.size(), 2u);
  EXPECT_EQ(out_.frames[1]->picture_id, 103);
  EXPECT_EQ(Refs(1), std::vector<int64_t>{100});
}

TEST_F(ReferenceFinderTest,
       GenericFrameBeforeAnyKeyFrameIsStashedAndOlderIsDropped) {
  finder_.ManageFrame(RffGenericFrame(50, 50, false));
  EXPECT_EQ(finder_.StashedFrameCount(0), 1u);
  EXPECT_TRUE(out_.frames.empty());

  test::LogCapture log;
  finder_.ManageFrame(RffGenericFrame(60, 61, true));
  // The stashed frame precedes every GoP: dropped on the retry.
  EXPECT_EQ(finder_.StashedFrameCount(0), 0u);
  ASSERT_EQ(out_.frames.size(), 1u);
  finder_.ManageFrame(RffGenericFrame(40, 41, false));
  EXPECT_EQ(out_.frames.size(), 1u);
  EXPECT_TRUE(log.Contains(
      "Generic frame with packet range [40, 41] has no GoP, dropping frame."));
}

TEST_F(ReferenceFinderTest, GenericPictureIdsUnwrapAcrossTheSequenceWrap) {
  finder_.ManageFrame(RffGenericFrame(65533, 65534, true));
  finder_.ManageFrame(RffGenericFrame(65535, 1, false));
  finder_.ManageFrame(RffGenericFrame(2, 2, false));
  ASSERT_EQ(out_.frames.size(), 3u);
  EXPECT_EQ(out_.frames[1]->picture_id, out_.frames[0]->picture_id + 3);
  EXPECT_EQ(Refs(1), std::vector<int64_t>{out_.frames[0]->picture_id});
  EXPECT_EQ(out_.frames[2]->picture_id, out_.frames[1]->picture_id + 1);
  EXPECT_EQ(Refs(2), std::vector<int64_t>{out_.frames[1]->picture_id});
}

TEST_F(ReferenceFinderTest, ClearedFramesAreDropped) {
  finder_.ManageFrame(RffGenericFrame(10, 10, true));
  finder_.ClearTo(20, 0, 0);
  finder_.ManageFrame(RffGenericFrame(15, 15, false));
  EXPECT_EQ(out_.frames.size(), 1u);
  EXPECT_EQ(finder_.StashedFrameCount(0), 0u);
  // With a cleared timestamp, the timestamp decides.
  finder_.ClearTo(20, 90000, 0);
  finder_.ManageFrame(RffGenericFrame(30, 30, true, 80000));
  EXPECT_EQ(out_.frames.size(), 1u);
  finder_.ManageFrame(RffGenericFrame(31, 31, true, 100000));
  EXPECT_EQ(out_.frames.size(), 2u);
}

TEST_F(ReferenceFinderTest, StashQueueHoldsAtMost101Frames) {
  for (uint16_t i = 0; i < 101; ++i)
    finder_.ManageFrame(RffGenericFrame(1000 + i, 1000 + i, false));
  EXPECT_EQ(finder_.StashedFrameCount(0), 101u);
  finder_.ManageFrame(RffGenericFrame(2000, 2000, false));
  EXPECT_EQ(finder_.StashedFrameCount(0), 101u);
}

TEST_F(ReferenceFinderTest, SimulcastSwitchHappensOnlyOnAKeyFrame) {
  test::LogCapture log;
  finder_.ManageFrame(RffDescriptorFrame(RffKey(7), true, 1));
  EXPECT_EQ(finder_.current_simulcast_index(), 1);
  EXPECT_FALSE(log.Contains("a switch between streams detected"));
  ASSERT_EQ(out_.frames.size(), 1u);
  EXPECT_EQ(out_.frames[0]->picture_id, 7);

  RffDescriptorSpec delta;
  delta.type = 2;
  delta.picture_id = 8;
  delta.diff = 1;
  finder_.ManageFrame(RffDescriptorFrame(delta, false, 1));
  finder_.ManageFrame(RffDescriptorFrame(delta, false, 0));  // other stream
  finder_.ManageFrame(RffDescriptorFrame(delta, false, 2));
  EXPECT_TRUE(log.Contains("no I frame received, stashing frame"));
  EXPECT_EQ(finder_.StashedFrameCount(0), 1u);
  EXPECT_EQ(finder_.StashedFrameCount(2), 1u);
  EXPECT_EQ(out_.frames.size(), 2u);
  EXPECT_EQ(finder_.ModelCount(), 1u);

  finder_.ManageFrame(RffDescriptorFrame(RffKey(100), true, 2));
  EXPECT_TRUE(log.Contains("a switch between streams detected: 1 => 2"));
  EXPECT_EQ(finder_.current_simulcast_index(), 2);
  EXPECT_EQ(finder_.StashedFrameCount(0), 0u);
  // The new key frame continues the picture ids; its stashed delta frame
  // is then retried under the new stream.
  ASSERT_GE(out_.frames.size(), 3u);
  EXPECT_EQ(out_.frames[2]->picture_id, 9);
  EXPECT_EQ(finder_.ModelCount(), 1u);  // only the new key frame's
}

TEST_F(ReferenceFinderTest, TemporalLayerModelMatchesOnlyTheRightLayer) {
  // Three temporal layers: distances 4, 2, 1 for temporal ids 0, 1, 2.
  finder_.ManageFrame(RffDescriptorFrame(RffKey(20, 2), true));
  struct Case {
    uint16_t picture_id;
    uint8_t temporal_id;
    bool handed_off;
    int64_t reference;
  } cases[] = {
      {22, 1, true, 20}, {22, 2, false, 0}, {21, 2, true, 20},
      {24, 0, true, 20}, {24, 1, false, 0}, {23, 0, false, 0},
      {26, 1, true, 24}, {25, 2, true, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture_id * 10 + c.temporal_id);
    const size_t before = out_.frames.size();
    RffDescriptorSpec s;
    s.type = 0;
    s.picture_id = c.picture_id;
    s.temporal_id = c.temporal_id;
    finder_.ManageFrame(RffDescriptorFrame(s, false));
    if (c.handed_off) {
      ASSERT_EQ(out_.frames.size(), before + 1);
      EXPECT_EQ(out_.frames.back()->picture_id, c.picture_id);
      EXPECT_EQ(Refs(before), std::vector<int64_t>{c.reference});
    } else {
      EXPECT_EQ(out_.frames.size(), before);
    }
  }
}

TEST_F(ReferenceFinderTest, ExplicitModelAndDependencyLists) {
  RffDescriptorSpec key;
  key.type = 5;
  key.picture_id = 40;
  key.model = {{1}, {1, 2}};
  finder_.ManageFrame(RffDescriptorFrame(key, true));
  RffDescriptorSpec d;
  d.type = 0;
  d.picture_id = 41;  // list 0
  finder_.ManageFrame(RffDescriptorFrame(d, false));
  d.picture_id = 42;  // list 1
  finder_.ManageFrame(RffDescriptorFrame(d, false));
  ASSERT_EQ(out_.frames.size(), 3u);
  EXPECT_EQ(Refs(1), std::vector<int64_t>{40});
  EXPECT_EQ(Refs(2), (std::vector<int64_t>{41, 40}));

  // An explicit list: five references pass, six drop the frame.
  RffDescriptorSpec list;
  list.type = 1;
  list.picture_id = 50;
  list.dependencies = {1, 2, 3, 4, 5};
  finder_.ManageFrame(RffDescriptorFrame(list, false));
  ASSERT_EQ(out_.frames.size(), 4u);
  EXPECT_EQ(Refs(3), (std::vector<int64_t>{49, 48, 47, 46, 45}));
  test::LogCapture log;
  list.picture_id = 51;
  list.dependencies = {1, 2, 3, 4, 5, 6};
  finder_.ManageFrame(RffDescriptorFrame(list, false));
  EXPECT_EQ(out_.frames.size(), 4u);
  EXPECT_EQ(finder_.StashedFrameCount(0), 0u);
  EXPECT_TRUE(log.Contains("too many dependencies"));

  // An empty model reuses the nearest earlier non-empty one.
  RffDescriptorSpec empty;
  empty.type = 5;
  empty.picture_id = 60;
  finder_.ManageFrame(RffDescriptorFrame(empty, true));
  EXPECT_TRUE(log.Contains("using the model previously specified by 40"));
  d.picture_id = 62;
  finder_.ManageFrame(RffDescriptorFrame(d, false));
  EXPECT_EQ(Refs(out_.frames.size() - 1), (std::vector<int64_t>{61, 60}));
}

// Without the simulcast flag the layer index is the spatial layer, also for
// the key frame that starts the stream: its delta references it by that key.
TEST_F(ReferenceFinderTest, SpatialLayerOfTheFirstKeyFrameIsItsLayerIndex) {
  struct Case {
    bool simulcast;
    uint8_t layer_index;
    uint8_t spatial_layer;
  };
  for (const Case& c :
       {Case{false, 2, 2}, Case{false, 0, 0}, Case{true, 2, 0}}) {
    RffCollector out;
    NBRNetRtpFrameReferenceFinder finder(&out);
    auto key = RffDescriptorFrame(RffKey(10), true);
    RffDescriptorSpec delta;
    delta.type = 2;
    delta.diff = 1;
    delta.picture_id = 11;
    auto next = RffDescriptorFrame(delta, false);
    for (AssembledFrame* f : {key.get(), next.get()}) {
      auto header = std::make_shared<NBRVideoHeader>(*f->header);
      auto d =
          std::make_shared<NBRVideoFrameDescriptor>(*header->frame_descriptor);
      d->frame_flag_b = c.simulcast;
      d->layer_id = c.layer_index;
      header->frame_descriptor = d;
      f->header = header;
    }
    finder.ManageFrame(std::move(key));
    finder.ManageFrame(std::move(next));
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(c.spatial_layer, out.frames[0]->spatial_layer) << c.simulcast;
    EXPECT_EQ(c.spatial_layer, out.frames[1]->spatial_layer) << c.simulcast;
    EXPECT_EQ(out.frames[1]->references[0], out.frames[0]->picture_id);
  }
}

TEST_F(ReferenceFinderTest, DescriptorPictureIdsUnwrap) {
  finder_.ManageFrame(RffDescriptorFrame(RffKey(4095), true));
  RffDescriptorSpec d;
  d.type = 2;
  d.diff = 1;
  d.picture_id = 0;
  finder_.ManageFrame(RffDescriptorFrame(d, false));
  ASSERT_EQ(out_.frames.size(), 2u);
  EXPECT_EQ(out_.frames[1]->picture_id, 4096);
  EXPECT_EQ(Refs(1), std::vector<int64_t>{4095});

  // Frame marking ids with code 0 wrap at 256; code 5 is invalid.
  RffDescriptorSpec m = RffKey(255);
  m.frame_marking = true;
  NBRNetRtpFrameReferenceFinder other(&out_);
  other.ManageFrame(RffDescriptorFrame(m, true));
  m.type = 2;
  m.picture_id = 1;
  other.ManageFrame(RffDescriptorFrame(m, false));
  ASSERT_EQ(out_.frames.size(), 4u);
  EXPECT_EQ(out_.frames[3]->picture_id, 257);
  m.picture_id = 2;
  m.max_temporal_layer = 5;
  other.ManageFrame(RffDescriptorFrame(m, false));
  EXPECT_EQ(out_.frames.size(), 4u);
}

TEST_F(ReferenceFinderTest, InvalidSimulcastIndexIsRejectedBeforeIndexing) {
  for (uint8_t index : {4, 255}) {
    finder_.ManageFrame(RffDescriptorFrame(RffKey(1), true, index));
    finder_.ManageFrame(RffGenericFrame(5, 5, false));
  }
  EXPECT_EQ(finder_.current_simulcast_index(), -1);
  EXPECT_TRUE(out_.frames.empty());
}

TEST_F(ReferenceFinderTest, DeclaredReferenceModeFollowsTheNamedFrame) {
  finder_.SetDeclaredReferenceMode(true);
  finder_.ManageFrame(RffGenericFrame(10, 11, true, 9000, 0, 0));
  ASSERT_EQ(out_.frames.size(), 1u);
  EXPECT_EQ(out_.frames[0]->num_references, 0u);
  // A frame that continues the key frame's chain and declares it as its
  // reference (key = 9000 + 90 * 0).
  finder_.ManageFrame(RffGenericFrame(12, 12, false, 12000, 9000));
  ASSERT_EQ(out_.frames.size(), 2u);
  EXPECT_EQ(Refs(1), std::vector<int64_t>{11});
  // After a gap (13 missing), a frame declaring the key frame as its
  // reference is decodable at once.
  finder_.ManageFrame(RffGenericFrame(14, 14, false, 18000, 9000));
  ASSERT_EQ(out_.frames.size(), 3u);
  EXPECT_EQ(Refs(2), std::vector<int64_t>{11});
  // One that names an unknown frame waits.
  finder_.ManageFrame(RffGenericFrame(20, 20, false, 24000, 4242));
  EXPECT_EQ(out_.frames.size(), 3u);
  EXPECT_EQ(finder_.StashedFrameCount(0), 1u);
}

}  // namespace
}  // namespace nbr
