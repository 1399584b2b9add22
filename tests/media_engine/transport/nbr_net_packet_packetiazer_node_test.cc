#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/session/codec.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_packet_packetiazer_node_test {

constexpr int32_t kPzVideoPipeline = 31;
constexpr int32_t kPzAudioPipeline = 32;
constexpr uint32_t kPzSsrc = 0x11223344;

class PzTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = int64_t{5000} * 1000000;
};

// Collects the packets the packetizer pushes, batch by batch.
class PzTestSink : public NBRNode {
 public:
  int32_t on_push_batch(NBRInputPort*, NBRBufferBatch& batch) override {
    std::vector<NBRNetRtpPacket> frame;
    for (auto& buffer : batch)
      frame.emplace_back(std::move(buffer));
    batch.clear();
    frames.push_back(std::move(frame));
    return 0;
  }
  std::vector<std::vector<NBRNetRtpPacket>> frames;
};

std::unique_ptr<NBRBuffer> PzVideoFrame(size_t size,
                                        bool key,
                                        uint32_t rtp_timestamp,
                                        int32_t rotation = 0) {
  auto memory = std::make_unique<StreamMemory>(size);
  std::vector<uint8_t> octets(size);
  for (size_t i = 0; i < size; ++i)
    octets[i] = static_cast<uint8_t>(i * 13 + 1);
  memory->append(octets.data(), octets.size());
  auto frame = NBRBuffer::Create(kEncodedVideo);
  NBREncodedVideoInfo* info = frame->encoded_video_info();
  info->codec_type = 2;  // generic packetization
  info->picture_type = key ? 1 : 2;
  info->rtp_timestamp = rtp_timestamp;
  info->rotation = rotation;
  frame->set_route_tag(0x0A0B);
  frame->set_side_data(venc, uint64_t{7000} * 1000000);
  frame->append_memory(std::move(memory));
  return frame;
}

std::unique_ptr<NBRBuffer> PzAudioFrame(const std::vector<uint8_t>& octets,
                                        uint32_t rtp_timestamp) {
  auto memory = std::make_unique<StreamMemory>(octets.size());
  memory->append(octets.data(), octets.size());
  auto frame = NBRBuffer::Create(kEncodedAudio);
  frame->encoded_audio_info()->rtp_timestamp = rtp_timestamp;
  frame->encoded_audio_info()->voice_flag = 1;
  frame->encoded_audio_info()->second_flag = 42;
  frame->set_route_tag(7);
  frame->append_memory(std::move(memory));
  return frame;
}

std::vector<uint8_t> PzPayload(const NBRNetRtpPacket& packet) {
  return std::vector<uint8_t>(packet.payload(),
                              packet.payload() + packet.payload_size());
}

class PacketizerNodeFixture : public ::testing::Test {
 protected:
  PacketizerNodeFixture() : context_(0) {
    context_.add_network_pipeline(kPzVideoPipeline, true, 2);
    context_.add_video_send_pipeline(kPzVideoPipeline, 2, 1);
    context_.add_network_pipeline(kPzAudioPipeline, true, 1);
    context_.add_audio_send_pipeline(kPzAudioPipeline);
    NBRNetworkContext* video = context_.find_network_context(kPzVideoPipeline);
    video->media_kind = 2;
    video->ssrc_list = {0x999, kPzSsrc};
    video->payload_type_list = {96};
    video->rtp_timestamp_offset = 1000;
    video->extension_map = {{3, 1},  {1, 2},  {5, 3}, {7, 4},
                            {21, 5}, {58, 6}, {4, 7}};
    NBRNetworkContext* audio = context_.find_network_context(kPzAudioPipeline);
    audio->media_kind = 1;
    audio->ssrc_list = {kPzSsrc};
    audio->payload_type_list = {100};
    audio->extension_map = {{3, 1}, {2, 2}, {5, 3}, {58, 4}};
  }

  NBRNetPacketizerNode* Create(int32_t pipeline_id,
                               uint32_t stream_index,
                               bool play = true) {
    description_.pipeline_id = pipeline_id;
    description_.pipeline_type = pipeline_id == kPzVideoPipeline ? 6 : 0;
    pipeline_ = std::make_unique<NBRPipeline>(&registry_, &context_, "pz",
                                              &manager_, &description_);
    registry_.set("packet_packetizer",
                  std::make_unique<NBRNetPacketizerNodeFactory>());
    NBRPacketPacketizerSettings settings;
    settings.stream_index = stream_index;
    settings.clock = clock_;
    node_ = static_cast<NBRNetPacketizerNode*>(
        pipeline_->create_node("pz", "packet_packetizer", &settings));
    EXPECT_NE(node_, nullptr);
    EXPECT_TRUE(NBRNode::connect(node_, {}, &sink_, {}, 0));
    node_->set_ports_active(true);
    sink_.set_ports_active(true);
    EXPECT_EQ(node_->set_state(kReady), 0);
    if (play) {
      EXPECT_EQ(node_->set_state(kPlaying), 0);
    }
    return node_;
  }

  int32_t Push(std::unique_ptr<NBRBuffer> buffer) {
    return node_->on_push(nullptr, buffer);
  }

  PzTestSink sink_;
  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_;
  std::unique_ptr<NBRPipeline> pipeline_;
  std::shared_ptr<PzTestClock> clock_ = std::make_shared<PzTestClock>();
  NBRNetPacketizerNode* node_ = nullptr;
};

TEST_F(PacketizerNodeFixture, NotPlayingDropsWith1001) {
  Create(kPzVideoPipeline, 1, false);
  EXPECT_EQ(Push(PzVideoFrame(100, true, 0)), 1001);
  EXPECT_TRUE(sink_.frames.empty());
}

TEST_F(PacketizerNodeFixture, FramesAreSplitWithConsecutiveNumbers) {
  Create(kPzVideoPipeline, 1);
  const uint16_t before = node_->sequence_number();
  EXPECT_GE(before, 1);
  EXPECT_LE(before, 32767);
  auto frame = PzVideoFrame(3000, false, 500);
  std::vector<uint8_t> octets(3000);
  for (size_t i = 0; i < octets.size(); ++i)
    octets[i] = static_cast<uint8_t>(i * 13 + 1);
  ASSERT_EQ(Push(std::move(frame)), 0);
  ASSERT_EQ(Push(PzVideoFrame(200, false, 3500)), 0);
  ASSERT_EQ(sink_.frames.size(), 2u);
  const auto& packets = sink_.frames[0];
  ASSERT_GE(packets.size(), 3u);

  // Limits follow the middle template: no FEC overhead, 1188 octets.
  const NBRPacketizerLimits& limits = node_->last_limits();
  uint16_t expected = static_cast<uint16_t>(before + 1);
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < packets.size(); ++i) {
    const NBRNetRtpPacket& packet = packets[i];
    EXPECT_EQ(packet.SequenceNumber(), expected++);
    EXPECT_EQ(packet.Ssrc(), kPzSsrc);
    EXPECT_EQ(packet.PayloadType(), 96);
    EXPECT_EQ(packet.Timestamp(), 1500u);
    EXPECT_EQ(packet.Marker(), i + 1 == packets.size());
    EXPECT_EQ(packet.info()->packet_type, 4u);
    EXPECT_EQ(packet.info()->media_kind, 2u);
    EXPECT_EQ(packet.info()->pipeline_id,
              static_cast<uint32_t>(kPzVideoPipeline));
    EXPECT_EQ(packet.buffer()->route_tag(), 0x0A0B);
    uint64_t stamp = 0;
    EXPECT_TRUE(packet.buffer()->find_side_data(nens, &stamp));
    EXPECT_EQ(static_cast<int64_t>(stamp), clock_->now_ns);
    EXPECT_TRUE(packet.HasExtension(kRtpExtensionAbsoluteSendTime));
    EXPECT_TRUE(packet.HasExtension(kRtpExtensionTransportSequenceNumber));
    uint16_t session = 0;
    NBRRtpSpan span = packet.GetExtension(kRtpExtensionStreamEventSessionId);
    ASSERT_TRUE(
        StreamEventSessionIdExtension::Parse(span.data, span.size, &session));
    EXPECT_EQ(session, 0x0A0B);
    if (i > 0 && i + 1 < packets.size()) {
      EXPECT_EQ(limits.max_payload_len,
                1188 - static_cast<int32_t>(packet.headers_size()));
    }
    const auto payload = PzPayload(packet);
    joined.insert(joined.end(), payload.begin(), payload.end());
  }
  // The generic format prefixes each payload; the frame octets follow.
  EXPECT_GE(joined.size(), octets.size());
  // The next frame continues the numbering.
  EXPECT_EQ(sink_.frames[1].front().SequenceNumber(), expected);
}

TEST_F(PacketizerNodeFixture, FrameSequenceRangeNamesFirstAndLast) {
  context_.config().enable_frame_sequence_range = 1;
  Create(kPzVideoPipeline, 1);
  ASSERT_EQ(Push(PzVideoFrame(4000, false, 0)), 0);
  const auto& packets = sink_.frames.at(0);
  ASSERT_GE(packets.size(), 4u);
  for (const auto& packet : packets) {
    NBRRtpSpan span = packet.GetExtension(kRtpExtensionFrameSequenceRange);
    FrameSequenceRange range;
    ASSERT_TRUE(
        FrameSequenceRangeExtension::Parse(span.data, span.size, &range));
    EXPECT_EQ(range.first_sequence_number, packets.front().SequenceNumber());
    EXPECT_EQ(range.last_sequence_number, packets.back().SequenceNumber());
  }
}

TEST_F(PacketizerNodeFixture, RotationOnlyOnLastOrSinglePacket) {
  Create(kPzVideoPipeline, 1);
  ASSERT_EQ(Push(PzVideoFrame(100, true, 0)), 0);        // key, single
  ASSERT_EQ(Push(PzVideoFrame(3000, false, 0, 90)), 0);  // rotated, split
  ASSERT_EQ(Push(PzVideoFrame(100, false, 0)), 0);       // plain delta
  ASSERT_EQ(sink_.frames.size(), 3u);
  const auto& single = sink_.frames[0];
  ASSERT_EQ(single.size(), 1u);
  EXPECT_TRUE(single[0].Marker());
  EXPECT_TRUE(single[0].HasExtension(kRtpExtensionVideoRotation));
  const auto& split = sink_.frames[1];
  for (size_t i = 0; i < split.size(); ++i) {
    const bool last = i + 1 == split.size();
    ASSERT_EQ(split[i].HasExtension(kRtpExtensionVideoRotation), last) << i;
    if (last) {
      int32_t degrees = 0;
      NBRRtpSpan span = split[i].GetExtension(kRtpExtensionVideoRotation);
      ASSERT_TRUE(
          VideoOrientationExtension::Parse(span.data, span.size, &degrees));
      EXPECT_EQ(degrees, 90);
    }
  }
  EXPECT_FALSE(sink_.frames[2][0].HasExtension(kRtpExtensionVideoRotation));
}

// After a change of the content type, delta frames carry it in their first
// and last (or single) packets until three templates took it; key frames
// always carry it.
TEST_F(PacketizerNodeFixture, ContentTypeFollowsTheRepeatRule) {
  context_.config().enable_content_type = 1;
  context_.find_video_send_subpipeline_context(kPzVideoPipeline)->content_type =
      1;
  context_.find_video_send_subpipeline_context(kPzVideoPipeline)
      ->content_type_mode = 1;
  Create(kPzVideoPipeline, 1);
  struct Step {
    size_t size;
    bool key;
    // Expected per packet role: first, middle, last (split) or single.
    bool first;
    bool last;
  };
  const Step steps[] = {
      {3000, false, true, true},    // first delta after the change
      {3000, false, true, true},    // second delta: first and last
      {3000, false, false, false},  // later deltas: none
      {100, false, false, false},
      {3000, true, true, true},  // key frames always
      {100, true, true, true},
  };
  for (const Step& step : steps)
    ASSERT_EQ(Push(PzVideoFrame(step.size, step.key, 0)), 0);
  ASSERT_EQ(sink_.frames.size(), 6u);
  for (size_t s = 0; s < 6; ++s) {
    const auto& packets = sink_.frames[s];
    for (size_t i = 0; i < packets.size(); ++i) {
      const bool has = packets[i].HasExtension(kRtpExtensionVideoContentType);
      bool want = false;
      if (i == 0)
        want = steps[s].first;
      if (i + 1 == packets.size())
        want = want || steps[s].last;
      EXPECT_EQ(has, want) << "frame " << s << " packet " << i;
    }
  }
  // Another change: a second delta frame that fits one packet no longer
  // carries it.
  context_.find_video_send_subpipeline_context(kPzVideoPipeline)->content_type =
      0;
  ASSERT_EQ(Push(PzVideoFrame(100, false, 0)), 0);   // first delta: carried
  ASSERT_EQ(Push(PzVideoFrame(100, false, 0)), 0);   // second delta: not
  ASSERT_EQ(Push(PzVideoFrame(3000, false, 0)), 0);  // none left
  EXPECT_TRUE(sink_.frames[6][0].HasExtension(kRtpExtensionVideoContentType));
  EXPECT_FALSE(sink_.frames[7][0].HasExtension(kRtpExtensionVideoContentType));
  EXPECT_FALSE(sink_.frames[8][0].HasExtension(kRtpExtensionVideoContentType));
}

TEST_F(PacketizerNodeFixture, AudioFrameIsOnePacketWithMarkerClear) {
  context_.find_audio_send_subpipeline_context(kPzAudioPipeline)
      ->codec_list.push_back({"opus", 111, 48000, 2, {}});
  Create(kPzAudioPipeline, 0);
  const std::vector<uint8_t> octets = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(Push(PzAudioFrame(octets, 960)), 0);
  ASSERT_EQ(Push(PzAudioFrame(octets, 1920)), 0);
  ASSERT_EQ(sink_.frames.size(), 2u);
  ASSERT_EQ(sink_.frames[0].size(), 1u);
  const NBRNetRtpPacket& packet = sink_.frames[0][0];
  EXPECT_FALSE(packet.Marker());
  EXPECT_EQ(packet.PayloadType(), 111);
  EXPECT_EQ(packet.Timestamp(), 960u);
  EXPECT_EQ(PzPayload(packet), octets);
  EXPECT_EQ(packet.info()->media_kind, 1u);
  // Transport-wide numbers only when audio TCC is on.
  EXPECT_FALSE(packet.HasExtension(kRtpExtensionTransportSequenceNumber));
  bool voice = false;
  uint8_t level = 0;
  NBRRtpSpan span = packet.GetExtension(kRtpExtensionAudioLevel);
  ASSERT_TRUE(AudioLevelExtension::Parse(span.data, span.size, &voice, &level));
  EXPECT_TRUE(voice);
  EXPECT_EQ(level, 42);
  EXPECT_EQ(sink_.frames[1][0].SequenceNumber(),
            static_cast<uint16_t>(packet.SequenceNumber() + 1));
  // A frame without memory gives no packet.
  EXPECT_EQ(Push(NBRBuffer::Create(kEncodedAudio)), 1002);
}

// Records the node cannot packetize with: frames are dropped with 1002
// after one error line at start-up.
TEST_F(PacketizerNodeFixture, UnusableRecordsDropFrames) {
  struct Case {
    const char* name;
    uint32_t stream_index;
    bool clear_payload_types;
  };
  const Case cases[] = {{"index past the ssrc list", 2, false},
                        {"no video payload type", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clear_payload_types)
      context_.find_network_context(kPzVideoPipeline)
          ->payload_type_list.clear();
    test::LogCapture logs;
    Create(kPzVideoPipeline, c.stream_index);
    EXPECT_EQ(logs.Count("frames are dropped"), 1);
    EXPECT_EQ(Push(PzVideoFrame(100, true, 0)), 1002);
    EXPECT_EQ(Push(PzVideoFrame(100, false, 0)), 1002);
    EXPECT_EQ(logs.Count("frames are dropped"), 1);
    EXPECT_TRUE(sink_.frames.empty());
  }
}

TEST_F(PacketizerNodeFixture, SingleNalModeFromCodecParameters) {
  struct Case {
    const char* value;  // null: parameter absent
    int32_t mode;
  };
  const Case cases[] = {
      {nullptr, NonInterleaved}, {"1", NonInterleaved}, {"0", SingleNalUnit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    vexo::VideoCodec codec(96, "H264");
    if (c.value)
      codec.SetParam("packetization-mode", c.value);
    auto* send = context_.find_video_send_subpipeline_context(kPzVideoPipeline);
    send->codec_list = {codec};
    context_.set_channel_profile(7, 0);
    Create(kPzVideoPipeline, 1);
    EXPECT_EQ(node_->packetization_mode(), c.mode);
  }
}

}  // namespace nbr_net_packet_packetiazer_node_test
}  // namespace nbr

namespace nbr {
namespace nbr_net_packet_packetiazer_node_test {

// The payload limit leaves room for the FEC header; the even split follows
// the send context's setting, capped at 900 octets per packet.
TEST_F(PacketizerNodeFixture, LimitsFollowFecOverheadAndEvenSplit) {
  struct Case {
    int32_t fec_overhead;
    int64_t even_split;
    int32_t base;
    uint64_t split_target;
    int32_t split_min;
  };
  const Case cases[] = {
      {0, 0, 1188, 0, 1},
      {20, 0, 1136, 0, 1},
      {27, (int64_t{3} << 32) | 500, 1129, 500, 3},
      {0, (int64_t{2} << 32) | 1400, 1188, 900, 2},
  };
  Create(kPzVideoPipeline, 1);
  uint32_t timestamp = 0;
  for (const Case& c : cases) {
    context_.find_network_context(kPzVideoPipeline)
        ->fec_overhead.store(c.fec_overhead);
    context_.find_video_send_subpipeline_context(kPzVideoPipeline)
        ->even_split.store(c.even_split);
    ASSERT_EQ(Push(PzVideoFrame(3000, false, timestamp += 3000)), 0);
    const std::vector<NBRNetRtpPacket>& packets = sink_.frames.back();
    ASSERT_GE(packets.size(), 3u);
    const NBRPacketizerLimits& limits = node_->last_limits();
    EXPECT_EQ(limits.max_payload_len,
              c.base - static_cast<int32_t>(packets[1].headers_size()))
        << c.fec_overhead;
    EXPECT_EQ(limits.split_target_octets, c.split_target);
    EXPECT_EQ(limits.split_min_packets, c.split_min);
  }
}

// The extensions of the later columns of the template table.
class PacketizerExtensionsFixture : public PacketizerNodeFixture {
 protected:
  PacketizerExtensionsFixture() {
    video_ = context_.find_network_context(kPzVideoPipeline);
    video_->extension_map.insert(
        video_->extension_map.end(),
        {{14, 8}, {12, 9}, {11, 10}, {6, 11}, {9, 12}, {59, 13}, {8, 14}});
    send_ = context_.find_video_send_subpipeline_context(kPzVideoPipeline);
  }

  // Whether each packet of the last frame carries the extension.
  std::vector<bool> Carried(RtpExtensionType type) const {
    std::vector<bool> carried;
    for (const auto& packet : sink_.frames.back())
      carried.push_back(packet.HasExtension(type));
    return carried;
  }

  NBRNetworkContext* video_ = nullptr;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
};

// Mode 0 sends no content type; the override value replaces the context's.
TEST_F(PacketizerExtensionsFixture, ContentTypeNeedsModeOneAndTakesOverride) {
  context_.config().enable_content_type = 1;
  send_->content_type = 1;
  Create(kPzVideoPipeline, 1);
  ASSERT_EQ(Push(PzVideoFrame(100, true, 0)), 0);
  EXPECT_FALSE(
      sink_.frames.back()[0].HasExtension(kRtpExtensionVideoContentType));
  send_->content_type_mode = 1;
  send_->content_type_override = true;
  send_->content_type_override_value = 0;
  ASSERT_EQ(Push(PzVideoFrame(100, true, 0)), 0);
  NBRRtpSpan span =
      sink_.frames.back()[0].GetExtension(kRtpExtensionVideoContentType);
  uint8_t value = 9;
  ASSERT_TRUE(VideoContentTypeExtension::Parse(span.data, span.size, &value));
  EXPECT_EQ(value, 0);
}

TEST_F(PacketizerExtensionsFixture, MidAndRidTextsFromTheNetworkContext) {
  video_->mid = "v0";
  video_->rsid = "hi";
  Create(kPzVideoPipeline, 1);
  ASSERT_EQ(Push(PzVideoFrame(3000, false, 0)), 0);
  for (const auto& packet : sink_.frames.back()) {
    std::string mid, rid;
    NBRRtpSpan span = packet.GetExtension(kRtpExtensionMid);
    ASSERT_TRUE(StreamIdExtension::Parse(span.data, span.size, &mid));
    span = packet.GetExtension(kRtpExtensionRtpStreamId);
    ASSERT_TRUE(StreamIdExtension::Parse(span.data, span.size, &rid));
    EXPECT_EQ(mid, "v0");
    EXPECT_EQ(rid, "hi");
  }
  // An empty text writes nothing.
  video_->rsid.clear();
  Create(kPzVideoPipeline, 1);
  ASSERT_EQ(Push(PzVideoFrame(100, false, 0)), 0);
  EXPECT_TRUE(sink_.frames.back()[0].HasExtension(kRtpExtensionMid));
  EXPECT_FALSE(sink_.frames.back()[0].HasExtension(kRtpExtensionRtpStreamId));
}

TEST_F(PacketizerExtensionsFixture, PlayoutDelayLimitsAreChecked) {
  struct Case {
    int32_t minimum;
    int32_t maximum;
    int32_t profile;
    uint8_t delay_switch;
    bool written;
    bool logged;
  };
  const Case cases[] = {
      {0, 40940, 0, 0, true, false}, {0, 40950, 0, 0, false, true},
      {50, 10, 0, 0, false, true},   {-1, 100, 0, 0, false, false},
      {20, 100, 3, 0, false, false}, {20, 100, 3, 1, true, false},
      {100, 100, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.minimum << " " << c.maximum << " " << c.profile);
    send_->playout_delay_min_ms = c.minimum;
    send_->playout_delay_max_ms = c.maximum;
    context_.set_channel_profile(c.profile, 0);
    context_.config().playout_delay_enable = c.delay_switch;
    test::LogCapture logs;
    Create(kPzVideoPipeline, 1);
    ASSERT_EQ(Push(PzVideoFrame(3000, false, 0)), 0);
    EXPECT_EQ(
        logs.Contains("illegal delay limits max: " + std::to_string(c.maximum) +
                      ", min: " + std::to_string(c.minimum)),
        c.logged);
    for (const auto& packet : sink_.frames.back()) {
      NBRRtpSpan span = packet.GetExtension(kRtpExtensionPlayoutDelay);
      ASSERT_EQ(!span.empty(), c.written);
      if (c.written) {
        PlayoutDelay delay;
        ASSERT_TRUE(PlayoutDelayExtension::Parse(span.data, span.size, &delay));
        EXPECT_EQ(delay.min_ms, c.minimum);
        EXPECT_EQ(delay.max_ms, c.maximum);
      }
    }
  }
}

// The composition time goes on the first packet (or the single one); the
// middle and last packets carry it only for key frames or in profile 5.
TEST_F(PacketizerExtensionsFixture, CompositionTimeByPacketRole) {
  struct Case {
    bool key;
    int32_t profile;
    std::vector<bool> carried;  // first, middle, last of three packets
  };
  const Case cases[] = {{false, 0, {true, false, false}},
                        {true, 0, {true, true, true}},
                        {false, 5, {true, true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.profile);
    context_.set_channel_profile(c.profile, 0);
    Create(kPzVideoPipeline, 1);
    auto frame = PzVideoFrame(2600, c.key, 0);
    frame->encoded_video_info()->composition_time = 0x123456;
    ASSERT_EQ(Push(std::move(frame)), 0);
    ASSERT_EQ(sink_.frames.back().size(), 3u);
    EXPECT_EQ(Carried(kRtpExtensionCompositionTime), c.carried);
    NBRRtpSpan span =
        sink_.frames.back()[0].GetExtension(kRtpExtensionCompositionTime);
    uint32_t value = 0;
    ASSERT_TRUE(CompositionTimeExtension::Parse(span.data, span.size, &value));
    EXPECT_EQ(value, 0x123456u);
  }
  // No composition time: none at all.
  ASSERT_EQ(Push(PzVideoFrame(2600, true, 0)), 0);
  EXPECT_EQ(Carried(kRtpExtensionCompositionTime),
            (std::vector<bool>{false, false, false}));
}

// Frames without composition time leave the wall-clock mapping unstarted;
// the first frame with one pins frame time to the steady clock, and later
// frames (with or without composition time) map through that first pair
// even when the clock has moved on.
TEST_F(PacketizerNodeFixture, WallClockMappingPinnedByFirstCompositionTime) {
  Create(kPzVideoPipeline, 1);
  struct Step {
    int64_t frame_ms;
    uint32_t composition_time;
    int64_t clock_ms;
    bool started;
    int64_t mapping_ms;
  };
  const Step steps[] = {
      {100, 0, 5000, false, 0},    {200, 7, 6000, true, 6000},
      {260, 0, 9000, true, 6060},  {300, 9, 9500, true, 6100},
      {150, 11, 9600, true, 5950},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.frame_ms);
    clock_->now_ns = step.clock_ms * 1000000;
    auto frame = PzVideoFrame(300, false, 0);
    frame->set_timestamp_ns(step.frame_ms * 1000000);
    frame->encoded_video_info()->composition_time = step.composition_time;
    ASSERT_EQ(Push(std::move(frame)), 0);
    EXPECT_EQ(node_->sync_started(), step.started);
    EXPECT_EQ(node_->wall_clock_mapping_ms(), step.mapping_ms);
    // The stream's entry (index 1) of the network context carries the
    // mapping for the sender reports, flagged once the mapping started.
    const NBRNetworkContext* network =
        context_.find_network_context(kPzVideoPipeline);
    EXPECT_EQ(network->use_recorded_capture, step.started);
    ASSERT_EQ(network->capture_ntp_times_ms.size(), 2u);
    EXPECT_EQ(network->capture_ntp_times_ms[1], step.mapping_ms);
    // Start-up sized every per-stream list; the RTP timestamp (offset 1000)
    // went into this stream's entry.
    ASSERT_EQ(network->last_rtp_timestamps.size(), 2u);
    EXPECT_NE(network->last_rtp_timestamps[1], 0u);
  }
  // A state change does not restart the mapping.
  ASSERT_EQ(node_->set_state(kPaused), 0);
  ASSERT_EQ(node_->set_state(kPlaying), 0);
  clock_->now_ns = int64_t{20000} * 1000000;
  auto frame = PzVideoFrame(300, false, 0);
  frame->set_timestamp_ns(int64_t{400} * 1000000);
  frame->encoded_video_info()->composition_time = 5;
  ASSERT_EQ(Push(std::move(frame)), 0);
  EXPECT_EQ(node_->wall_clock_mapping_ms(), 6200);
  EXPECT_EQ(
      context_.find_network_context(kPzVideoPipeline)->capture_ntp_times_ms[1],
      6200);
}

// The descriptor goes on every packet of a layered frame once the switch is
// on, and on every later frame once written; it marks the frame's start,
// carries each packet's sequence number and raises the importance of
// frames the descriptor flags.
TEST_F(PacketizerExtensionsFixture, FrameDescriptorOnLayeredFrames) {
  context_.config().nimbra_frame_descriptor_enable = 1;
  context_.config().nimbra_frame_descriptor_with_sequence_number = 1;
  Create(kPzVideoPipeline, 1);
  ASSERT_EQ(Push(PzVideoFrame(2600, false, 0)), 0);  // no layers: none
  EXPECT_EQ(Carried(kRtpExtensionFrameDescriptor),
            (std::vector<bool>{false, false, false}));
  auto frame = PzVideoFrame(2600, false, 0);
  NBRVideoFrameDescriptor& record =
      frame->encoded_video_info()->frame_descriptor;
  record.temporal_layer_id = 1;
  record.layer_id = 0;
  record.descriptor_kind = 2;
  record.kind2_number = 5;
  record.frame_flag_c = true;
  record.frame_number = 77;
  ASSERT_EQ(Push(std::move(frame)), 0);
  const auto& packets = sink_.frames.back();
  ASSERT_EQ(packets.size(), 3u);
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i);
    NBRRtpSpan span = packets[i].GetExtension(kRtpExtensionFrameDescriptor);
    NBRVideoFrameDescriptor value;
    ASSERT_TRUE(FrameDescriptorExtension::Parse(span.data, span.size, &value));
    EXPECT_EQ(value.start_of_frame, i == 0);
    EXPECT_EQ(value.temporal_layer_id, 1);
    ASSERT_TRUE(value.has_sequence_number);
    EXPECT_EQ(value.sequence_number, packets[i].SequenceNumber());
    if (i == 0) {
      EXPECT_EQ(value.kind2_number, 5u);
      EXPECT_EQ(value.frame_number, 77);
    }
    EXPECT_EQ(packets[i].info()->frame_importance, 2);
  }
  // Written once: a frame without layers carries it from now on.
  ASSERT_EQ(Push(PzVideoFrame(100, false, 0)), 0);
  EXPECT_EQ(Carried(kRtpExtensionFrameDescriptor), std::vector<bool>{true});
  EXPECT_EQ(sink_.frames.back()[0].info()->frame_importance, 1);
}

// Frame marking counts packets per temporal layer set: layer 0 packets
// advance all three counters, layer 1 two, layer 2 one; the counters start
// at the sequence number of their first packet.
TEST_F(PacketizerExtensionsFixture, FrameMarkingCountersFollowLayers) {
  context_.config().frame_marking_extension_enable = 1;
  Create(kPzVideoPipeline, 1);
  const uint16_t start = static_cast<uint16_t>(node_->sequence_number() + 1);
  struct Step {
    uint8_t temporal_layer;
    uint16_t counters[3];  // offsets from start; 0xFFFF: the template's 0
  };
  const Step steps[] = {{0, {1, 1, 1}},
                        {1, {0xFFFF, 2, 2}},
                        {2, {0xFFFF, 0xFFFF, 3}},
                        {0, {2, 3, 4}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.temporal_layer));
    auto frame = PzVideoFrame(100, step.temporal_layer == 0, 0);
    frame->encoded_video_info()->frame_descriptor.temporal_layer_id =
        step.temporal_layer;
    frame->encoded_video_info()->frame_descriptor.layer_id = 0;
    ASSERT_EQ(Push(std::move(frame)), 0);
    const NBRNetRtpPacket& packet = sink_.frames.back().at(0);
    NBRRtpSpan span = packet.GetExtension(kRtpExtensionFrameMarking);
    ASSERT_EQ(span.size, FrameMarkingExtension::kLongSize);
    NBRVideoFrameDescriptor value;
    ASSERT_TRUE(FrameMarkingExtension::Parse(span.data, span.size, &value));
    EXPECT_TRUE(value.start_of_frame);
    EXPECT_TRUE(value.end_of_frame);
    for (int k = 0; k < 3; ++k) {
      const uint16_t want =
          step.counters[k] == 0xFFFF
              ? 0
              : static_cast<uint16_t>(start + step.counters[k]);
      EXPECT_EQ(value.marking_counters[k], want) << k;
    }
  }
  // A fourth temporal layer is logged once per packet and counts nowhere.
  test::LogCapture logs;
  auto frame = PzVideoFrame(2600, false, 0);
  frame->encoded_video_info()->frame_descriptor.temporal_layer_id = 3;
  frame->encoded_video_info()->frame_descriptor.layer_id = 0;
  ASSERT_EQ(Push(std::move(frame)), 0);
  EXPECT_EQ(logs.Count("Only support max temporal layer < 3"), 3);
  ASSERT_EQ(Push(PzVideoFrame(100, false, 0)), 0);
}

}  // namespace nbr_net_packet_packetiazer_node_test
}  // namespace nbr
