// The video jitter buffer node's receive chain: RTP packets pushed in, frames
// pulled out like a decoder, on a virtual clock; NACK lists and key-frame
// requests leave as messages.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/audio_jitter_buffer/rtp_to_ntp_estimator_holder.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_avsync_bind_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace vjb_node_frame_path_test {

constexpr uint32_t kFpPipelineId = 31;
constexpr uint8_t kFpGenericPt = 100;
constexpr uint8_t kFpUnknownPt = 101;

// A generic payload: one flags octet (bit 0 key frame, bit 1 first packet of
// the frame) and the frame's octets.
std::unique_ptr<NBRBuffer> FpPacket(uint16_t seq,
                                    uint32_t timestamp,
                                    bool key,
                                    bool first,
                                    bool last,
                                    const std::string& octets,
                                    uint32_t origin = 4,
                                    uint8_t payload_type = kFpGenericPt) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  packet.SetPayloadType(payload_type);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(timestamp);
  packet.SetSsrc(0x5678);
  packet.SetMarker(last);
  uint8_t* payload = packet.AllocatePayload(octets.size() + 1);
  payload[0] = static_cast<uint8_t>((key ? 1 : 0) | (first ? 2 : 0));
  std::memcpy(payload + 1, octets.data(), octets.size());
  packet.info()->packet_type = origin;
  return packet.Release();
}

// A generic packet carrying the long frame-marking extension: start and
// end of frame, independent (key) frame, temporal id 0, the layer id as
// simulcast index and the picture index.
std::unique_ptr<NBRBuffer> FpMarkedPacket(uint16_t seq,
                                          uint32_t timestamp,
                                          bool key,
                                          uint8_t layer_id,
                                          uint8_t picture_index,
                                          const std::string& octets) {
  RtpExtensionMap map = {{kRtpExtensionFrameMarking, 5}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1500);
  packet.SetPayloadType(kFpGenericPt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(timestamp);
  packet.SetSsrc(0x5678);
  packet.SetMarker(true);
  NBRRtpSpan marking = packet.AllocateExtension(kRtpExtensionFrameMarking, 10);
  if (marking.data) {
    std::memset(marking.data, 0, marking.size);
    marking.data[0] = static_cast<uint8_t>(0x80 | 0x40 | (key ? 0x20 : 0));
    marking.data[1] = layer_id;
    marking.data[2] = picture_index;
  }
  uint8_t* payload = packet.AllocatePayload(octets.size() + 1);
  payload[0] = static_cast<uint8_t>((key ? 1 : 0) | 2);
  std::memcpy(payload + 1, octets.data(), octets.size());
  packet.info()->packet_type = 4;
  return packet.Release();
}

// A generic packet with the frame-descriptor extension (a key frame of
// kind 4 or a delta frame of kind 2 one picture back) and, when non-zero,
// a stream event session id.
std::unique_ptr<NBRBuffer> FpDescribedPacket(uint16_t seq,
                                             uint32_t timestamp,
                                             bool key,
                                             uint16_t picture_id,
                                             const std::string& octets,
                                             uint16_t session_id = 0,
                                             bool flag_a = false) {
  RtpExtensionMap map = {{kRtpExtensionFrameDescriptor, 6},
                         {kRtpExtensionStreamEventSessionId, 7}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1500);
  packet.SetPayloadType(kFpGenericPt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(timestamp);
  packet.SetSsrc(0x5678);
  packet.SetMarker(true);
  NBRVideoFrameDescriptor descriptor;
  descriptor.start_of_frame = true;
  descriptor.descriptor_kind = key ? 4 : 2;
  descriptor.kind2_number = 1;
  descriptor.frame_number = picture_id;
  descriptor.frame_flag_a = flag_a;
  const size_t size = FrameDescriptorExtension::ValueSize(descriptor, false);
  NBRRtpSpan span =
      packet.AllocateExtension(kRtpExtensionFrameDescriptor, size);
  if (span.data)
    FrameDescriptorExtension::Write(span.data, span.size, descriptor, false);
  if (session_id != 0) {
    NBRRtpSpan id =
        packet.AllocateExtension(kRtpExtensionStreamEventSessionId, 2);
    if (id.data) {
      id.data[0] = static_cast<uint8_t>(session_id >> 8);
      id.data[1] = static_cast<uint8_t>(session_id);
    }
  }
  uint8_t* payload = packet.AllocatePayload(octets.size() + 1);
  payload[0] = static_cast<uint8_t>((key ? 1 : 0) | 2);
  std::memcpy(payload + 1, octets.data(), octets.size());
  packet.info()->packet_type = 4;
  return packet.Release();
}

class FpRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    if (message.type() == 1002)
      keyframe_kinds.push_back(message.fields().get_bool(1012).value_or(-1));
    if (message.type() == 1003) {
      const NbrMessageValue* value = message.find_value(1001);
      std::vector<uint16_t> list;
      if (value && value->GetData(nullptr)) {
        list.resize(static_cast<size_t>(value->size()) / sizeof(uint16_t));
        std::memcpy(list.data(), value->GetData(nullptr),
                    list.size() * sizeof(uint16_t));
      }
      nacks.push_back(list);
    }
    if (message.type() == 1030)
      ++continuous;
    if (message.type() == 1025) {
      ReferenceMessage reference;
      reference.newest = message.fields().get_uint16(1027).value_or(0);
      reference.retry = message.fields().get_bool(1026).value_or(-1);
      reference.recent = message.fields().get_bool(1028).value_or(-1);
      reference.value = message.fields().get_uint32(4).value_or(99);
      const NbrMessageValue* value = message.find_value(1025);
      if (value && value->GetData(nullptr)) {
        reference.ids.resize(static_cast<size_t>(value->size()) /
                             sizeof(uint16_t));
        std::memcpy(reference.ids.data(), value->GetData(nullptr),
                    reference.ids.size() * sizeof(uint16_t));
      }
      references.push_back(reference);
    }
    if (message.type() == 1017) {
      SyncPoint point;
      point.audio = message.fields().get_uint32(3).value_or(0);
      point.audio_pts = message.fields().get_int64(1015).value_or(-1);
      point.audio_length = message.fields().get_int(1016).value_or(-1);
      const NbrMessageValue* signature = message.fields().find(1017);
      if (signature && signature->AsPointer()) {
        const auto* octets =
            static_cast<const uint8_t*>(signature->AsPointer());
        point.signature.assign(octets, octets + 20);
      }
      sync_points.push_back(point);
    }
    if (message.type() == 1009)
      session_ids.push_back(message.fields().get_uint16(10).value_or(0));
    if (message.type() == 1027) {
      const NbrMessageValue* value = message.find_value(1021);
      auto holder = value ? std::dynamic_pointer_cast<RtpToNtpEstimatorHolder>(
                                value->object())
                          : nullptr;
      holders.push_back({message.fields().get_uint32(3).value_or(0),
                         holder && !holder->empty(), holder});
    }
    return 0;
  }
  struct SyncPoint {
    uint32_t audio = 0;
    int64_t audio_pts = 0;
    int32_t audio_length = 0;
    std::vector<uint8_t> signature;
  };
  std::vector<SyncPoint> sync_points;
  struct HolderMessage {
    uint32_t audio;
    bool filled;
    std::shared_ptr<RtpToNtpEstimatorHolder> holder;
  };
  struct ReferenceMessage {
    uint16_t newest = 0;
    int retry = -1;
    int recent = -1;
    uint32_t value = 0;
    std::vector<uint16_t> ids;
  };
  std::vector<ReferenceMessage> references;
  std::vector<HolderMessage> holders;
  std::vector<uint16_t> session_ids;
  std::vector<int> keyframe_kinds;
  std::vector<std::vector<uint16_t>> nacks;
  int continuous = 0;
};

class VideoJitterBufferFramePathTest : public ::testing::Test {
 protected:
  VideoJitterBufferFramePathTest()
      : clock_(std::make_shared<test::VjbManualClock>()),
        context_(0),
        description_{static_cast<int32_t>(kFpPipelineId), 6},
        pipeline_(&registry_, &context_, "video", &manager_, &description_) {
    for (int type : {1002, 1003, 1009, 1017, 1025, 1027, 1030})
      manager_.subscribe(&recorder_, NBRMessageFilter(type));
  }
  ~VideoJitterBufferFramePathTest() override {
    manager_.unsubscribe_all(&recorder_);
  }

  void Start(bool play = true, int32_t audio_pipeline_id = 0) {
    VideoJitterBufferParams settings;
    settings.sync_audio_pipeline_id = audio_pipeline_id;
    node_ = std::make_unique<NBRNetVideoJitterBufferNode>(
        nullptr, settings, clock_, [this](rtc::Event*, int64_t wait_ms) {
          // Virtual time: the wait passes at once, nothing arrives.
          clock_->AdvanceMs(wait_ms);
          return false;
        });
    node_->set_pipeline(&pipeline_);
    node_->AddPayloadType(kFpGenericPt, 1, {});
    ASSERT_EQ(0, node_->set_state(kReady));
    if (play) {
      ASSERT_EQ(0, node_->set_state(kPlaying));
    }
  }

  int32_t Push(std::unique_ptr<NBRBuffer> buffer) {
    return node_->on_push(nullptr, buffer);
  }

  // The payload of the next frame handed out, "" when none.
  std::string Pull(int32_t* result = nullptr, bool* key = nullptr) {
    VideoPullRequest request;
    std::unique_ptr<NBRBuffer> out;
    const int32_t r = node_->on_pull(nullptr, out, request);
    if (result)
      *result = r;
    if (!out || out->memories().empty())
      return "";
    if (key)
      *key = out->encoded_video_info()->picture_type == 1;
    const StreamMemory* memory = out->memory(0)->as_stream_memory();
    return std::string(reinterpret_cast<const char*>(memory->data()),
                       static_cast<size_t>(memory->size()));
  }

  std::shared_ptr<test::VjbManualClock> clock_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  FpRecorder recorder_;
  std::unique_ptr<NBRNetVideoJitterBufferNode> node_;
};

// The pipeline's statistics group follows the input and frame paths: new
// SSRCs (the node remembers at most 300), completed key and delta frames
// and marked frames (kind 1 or 2 with the flag of bit 6).
TEST_F(VideoJitterBufferFramePathTest, StatisticsGroupCountsSsrcsAndFrames) {
  context_.add_video_recv_pipeline(static_cast<int32_t>(kFpPipelineId), true);
  NBRVideoReceiveTrackStatistics* group =
      context_.find_video_receive_track_statistics_group(
          static_cast<int32_t>(kFpPipelineId));
  ASSERT_NE(group, nullptr);
  Start();
  Push(FpDescribedPacket(1, 9000, true, 1, "K"));
  clock_->AdvanceMs(33);
  Push(FpDescribedPacket(2, 12000, false, 2, "m", 0, /*flag_a=*/true));
  clock_->AdvanceMs(33);
  Push(FpDescribedPacket(3, 15000, false, 3, "r", 0, /*flag_a=*/false));
  EXPECT_EQ(node_->marked_frames(), 1);
  EXPECT_EQ(group->marked_frames.load(), 1);
  EXPECT_EQ(group->key_frames_completed.load(), 1);
  EXPECT_EQ(group->delta_frames_completed.load(), 2);
  EXPECT_EQ(group->ssrc_count.load(), 1);

  // Payloads of 300 more SSRCs: every new one is counted, the node keeps
  // the newest 300.
  for (uint32_t i = 0; i < 300; ++i) {
    NBRNetRtpPacket packet(FpPacket(static_cast<uint16_t>(100 + i), 90000 + i,
                                    false, true, true, "x"));
    packet.SetSsrc(0x10000 + i);
    Push(packet.Release());
  }
  EXPECT_EQ(group->ssrc_count.load(), 301);
  EXPECT_EQ(node_->KnownSsrcCount(),
            NBRNetVideoJitterBufferNode::kMaxKnownSsrcs);
}

// With the frame delay estimator on, its target becomes the timing's
// (fixed-target mode) and its figures reach the network statistics; the
// group keeps the timing values, the packet buffers' counts and the
// current stall threshold. Off, the timing keeps its own target.
TEST_F(VideoJitterBufferFramePathTest, FrameDelayEstimatorDrivesTheTiming) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    context_.add_video_recv_pipeline(static_cast<int32_t>(kFpPipelineId), true);
    NBRGlobalConfig& config = context_.config();
    config.video_frame_delay.enable_frame_delay_estimator = on ? 1 : 0;
    config.video_frame_delay.target_delay_min_ms = 321;
    config.video_stall_threshold = 777;
    NBRVideoReceiveTrackStatistics* group =
        context_.find_video_receive_track_statistics_group(
            static_cast<int32_t>(kFpPipelineId));
    NBRNetworkStatistics* network =
        context_.find_network_statistics(kFpPipelineId);
    ASSERT_TRUE(group && network);
    Start();
    // Two-packet frames every 40 ms; each frame's second packet comes
    // 15 ms after its first.
    for (uint16_t i = 0; i < 12; ++i) {
      const uint32_t timestamp = 9000 + 3600u * i;
      const std::string octets(1, static_cast<char>('a' + i));
      Push(FpPacket(static_cast<uint16_t>(2 * i), timestamp, i == 0, true,
                    false, octets));
      clock_->AdvanceMs(15);
      Push(FpPacket(static_cast<uint16_t>(2 * i + 1), timestamp, i == 0, false,
                    true, octets));
      EXPECT_EQ(Pull(), octets + octets);
      clock_->AdvanceMs(25);
    }
    EXPECT_EQ(group->packet_buffer_keyframes.load() +
                  group->packet_buffer_deltaframes.load(),
              12);
    EXPECT_EQ(network->packet_buffer_assembly.assembled.load(), 12);
    EXPECT_EQ(context_.current_stall_threshold_ms.load(), 777);
    if (on) {
      EXPECT_GE(group->timings.target_delay.load(), 321);
      EXPECT_GT(network->frame_delay_estimator.inter_frame_estimate.load() +
                    network->frame_delay_estimator.assembly_estimate.load(),
                0);
    } else {
      EXPECT_LT(group->timings.target_delay.load(), 321);
      EXPECT_EQ(network->frame_delay_estimator.assembly_estimate.load(), 0);
    }
    node_.reset();
    context_.remove_network_statistics(static_cast<int32_t>(kFpPipelineId));
  }
}

TEST_F(VideoJitterBufferFramePathTest, FramesComeOutWholeAndInOrder) {
  Start();
  EXPECT_EQ(0, Push(FpPacket(1000, 9000, true, true, false, "key-")));
  EXPECT_EQ(0, Push(FpPacket(1001, 9000, true, false, true, "frame")));
  clock_->AdvanceMs(33);
  EXPECT_EQ(0, Push(FpPacket(1002, 12000, false, true, true, "delta")));
  bool key = false;
  EXPECT_EQ("key-frame", Pull(nullptr, &key));
  EXPECT_TRUE(key);
  EXPECT_FALSE(node_->waiting_for_keyframe());
  EXPECT_EQ("delta", Pull(nullptr, &key));
  EXPECT_FALSE(key);
  EXPECT_EQ(1, node_->key_frames_completed());
  EXPECT_EQ(1, node_->delta_frames_completed());
  EXPECT_TRUE(recorder_.keyframe_kinds.empty());
  EXPECT_GE(recorder_.continuous, 1);
}

TEST_F(VideoJitterBufferFramePathTest,
       LostPacketIsNackedAndTheResentOneRepairsTheFrame) {
  Start();
  Push(FpPacket(10, 9000, true, true, true, "K"));
  EXPECT_EQ("K", Pull());
  clock_->AdvanceMs(33);
  // 11 is lost; 12 ends the next frame.
  Push(FpPacket(12, 12000, false, false, true, "b"));
  Push(FpPacket(13, 15000, false, true, true, "C"));
  EXPECT_EQ(1u, node_->NackListSize());
  // The periodic tick sends the pending list once the packet is old enough,
  // on the next packet after the tick message.
  clock_->AdvanceMs(40);
  manager_.dispatch(NBRMessage(1018));
  EXPECT_TRUE(recorder_.nacks.empty());
  Push(FpPacket(14, 18000, false, true, true, "D"));
  ASSERT_FALSE(recorder_.nacks.empty());
  EXPECT_EQ(std::vector<uint16_t>{11}, recorder_.nacks.back());

  // The retransmission completes the frame and both frames come out.
  Push(FpPacket(11, 12000, false, true, false, "a", 6));
  EXPECT_EQ(0u, node_->NackListSize());
  EXPECT_EQ("ab", Pull());
  EXPECT_EQ("C", Pull());
  EXPECT_EQ("D", Pull());
  EXPECT_TRUE(recorder_.keyframe_kinds.empty());
}

TEST_F(VideoJitterBufferFramePathTest, FirstFrameNotAKeyFrameAsksForOne) {
  test::LogCapture log;
  Start();
  Push(FpPacket(500, 3000, false, true, true, "d"));
  ASSERT_EQ(1u, recorder_.keyframe_kinds.size());
  EXPECT_EQ(1, recorder_.keyframe_kinds[0]);
  EXPECT_TRUE(log.Contains("first frame not I, request fir"));
  // A second delta frame asks nothing more by itself.
  Push(FpPacket(501, 6000, false, true, true, "e"));
  EXPECT_EQ(1u, recorder_.keyframe_kinds.size());
}

TEST_F(VideoJitterBufferFramePathTest,
       SilenceOfThirtySecondsResetsTheChainOnce) {
  Start();
  Push(FpPacket(1, 9000, true, true, true, "K"));
  EXPECT_EQ("K", Pull());
  Push(FpPacket(3, 15000, false, true, true, "x"));  // 2 missing
  EXPECT_EQ(1u, node_->NackListSize());
  const size_t before = recorder_.keyframe_kinds.size();
  test::LogCapture log;
  clock_->AdvanceMs(NBRNetVideoJitterBufferNode::kResetGapMs + 1);
  Push(FpPacket(40000, 900000, true, true, true, "K2"));
  EXPECT_TRUE(log.Contains("ms recvive new packet. reset"));
  ASSERT_EQ(before + 1, recorder_.keyframe_kinds.size());
  EXPECT_EQ(0, recorder_.keyframe_kinds.back());
  EXPECT_EQ(0u, node_->NackListSize());
  EXPECT_EQ("K2", Pull());
  // The next packet comes soon: no second reset.
  clock_->AdvanceMs(33);
  Push(FpPacket(40001, 903000, false, true, true, "d"));
  EXPECT_EQ(1, log.Count("recvive new packet. reset"));
}

TEST_F(VideoJitterBufferFramePathTest,
       PacketsOfUnknownPayloadTypesAreDroppedQuietly) {
  Start();
  test::LogCapture log(rtc::LS_INFO);
  Push(FpPacket(1, 9000, true, true, true, "K", 4, kFpUnknownPt));
  EXPECT_EQ(0, node_->PacketBufferCount());
  EXPECT_EQ("", log.All());
  Push(FpPacket(2, 12000, true, true, true, "K"));
  EXPECT_EQ(1, node_->PacketBufferCount());
}

TEST_F(VideoJitterBufferFramePathTest, NotPlayingRefusesPushAndPull) {
  Start(false);
  EXPECT_EQ(kTransferNotCarried,
            Push(FpPacket(1, 9000, true, true, true, "K")));
  int32_t result = 0;
  EXPECT_EQ("", Pull(&result));
  EXPECT_EQ(kTransferNotCarried, result);
}

TEST_F(VideoJitterBufferFramePathTest, NoDecodableFrameAsksForAKeyFrame) {
  Start();
  Push(FpPacket(1, 9000, true, true, true, "K"));
  EXPECT_EQ("K", Pull());
  // A frame whose first packet never comes: nothing decodable.
  clock_->AdvanceMs(30);
  Push(FpPacket(3, 15000, false, false, true, "tail"));
  test::LogCapture log;
  int32_t result = -1;
  EXPECT_EQ("", Pull(&result));
  EXPECT_EQ(0, result);
  EXPECT_TRUE(log.Contains("requesting keyframe"));
  ASSERT_FALSE(recorder_.keyframe_kinds.empty());
  EXPECT_EQ(0, recorder_.keyframe_kinds.back());
  EXPECT_TRUE(node_->waiting_for_keyframe());
}

TEST_F(VideoJitterBufferFramePathTest, PayloadTypeRegistrationKeepsTheFirst) {
  Start();
  node_->AddPayloadType(kFpGenericPt, 3, {{"a", "b"}});
  auto types = node_->payload_types();
  EXPECT_EQ(1, types[kFpGenericPt].codec_type);
  EXPECT_TRUE(types[kFpGenericPt].parameters.empty());
}

TEST_F(VideoJitterBufferFramePathTest,
       KeyFrameOfAnotherSimulcastIndexSwitches) {
  Start();
  test::LogCapture log;
  Push(FpMarkedPacket(10, 9000, true, 0, 1, "K0"));
  Push(FpMarkedPacket(11, 12000, false, 0, 2, "d0"));
  EXPECT_EQ("K0", Pull());
  EXPECT_EQ("d0", Pull());
  EXPECT_TRUE(log.Contains("a switch between streams occurred: 255 => 0"));
  // Index 2: its delta frame waits for a key frame of its own.
  Push(FpMarkedPacket(500, 15000, false, 2, 40, "d2"));
  EXPECT_EQ(2, node_->PacketBufferCount());
  Push(FpMarkedPacket(501, 18000, true, 2, 41, "K2"));
  EXPECT_TRUE(log.Contains("a switch between streams occurred: 0 => 2"));
  // Index 0 goes on sending: its delta frames no longer come out.
  Push(FpMarkedPacket(12, 18000, false, 0, 3, "d0b"));
  Push(FpMarkedPacket(502, 21000, false, 2, 42, "d2b"));
  EXPECT_EQ("K2", Pull());
  EXPECT_EQ("d2b", Pull());
  EXPECT_EQ("", Pull());
}

TEST_F(VideoJitterBufferFramePathTest,
       StreamIndexesOutsideZeroToThreeAreDropped) {
  Start();
  for (uint8_t layer : {4, 255}) {
    test::LogCapture log;
    Push(FpMarkedPacket(20, 9000, true, layer, 1, "K"));
    EXPECT_TRUE(log.Contains("dropping packet 20 of stream index"));
    EXPECT_EQ(0, node_->PacketBufferCount());
  }
  Push(FpMarkedPacket(21, 12000, true, 3, 2, "K3"));
  EXPECT_EQ(1, node_->PacketBufferCount());
  EXPECT_EQ("K3", Pull());
}

TEST_F(VideoJitterBufferFramePathTest, IdleReferenceFinderIsReplaced) {
  Start();
  Push(FpPacket(1, 9000, true, true, true, "K"));
  EXPECT_EQ("K", Pull());
  clock_->AdvanceMs(NBRNetVideoJitterBufferNode::kFinderIdleMs + 1000);
  test::LogCapture log;
  Push(FpPacket(2, 12000 + 90 * 11000, true, true, true, "K2"));
  EXPECT_TRUE(log.Contains("Not call reference finder too long"));
  EXPECT_FALSE(log.Contains("recvive new packet. reset"));
  EXPECT_EQ("K2", Pull());
}

TEST_F(VideoJitterBufferFramePathTest, PeekTellsHowLongUntilTheNextFrame) {
  Start();
  Push(FpPacket(1, 9000, true, true, true, "K"));
  VideoPullRequest request;
  request.peek = true;
  request.peek_now = true;
  std::unique_ptr<NBRBuffer> out;
  const int32_t first = node_->on_pull(nullptr, out, request);
  if (first == 1003) {
    // Not due yet: nothing was taken, and the wait says when.
    EXPECT_FALSE(out);
    EXPECT_GT(request.wait_ms, 1);
    clock_->AdvanceMs(request.wait_ms);
    request.wait_ms = 0;
    EXPECT_EQ(0, node_->on_pull(nullptr, out, request));
  } else {
    EXPECT_EQ(0, first);
  }
  ASSERT_TRUE(out);
  EXPECT_EQ(1, out->encoded_video_info()->picture_type);
  // Nothing left: the peek answers with the longest wait and takes nothing.
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(1003, node_->on_pull(nullptr, none, request));
  EXPECT_FALSE(none);
  EXPECT_GT(request.wait_ms, 1);
}

// In the low-latency profile with the sender-report monitor, the bound
// audio jitter buffer gets the video stream's estimator holder once; when
// the binding moves or the node goes, the audio side that had it gets an
// empty holder, so it never keeps asking a stream it no longer follows.
TEST_F(VideoJitterBufferFramePathTest, EstimatorHolderFollowsTheAudioBinding) {
  constexpr uint32_t kAudio = 5;
  constexpr uint32_t kOtherAudio = 6;
  context_.add_video_recv_pipeline(kFpPipelineId, false);
  context_.add_audio_recv_pipeline(kAudio);
  context_.add_audio_recv_pipeline(kOtherAudio);
  context_.set_channel_profile(4, 1);
  context_.config().enable_sr_sync_monitor = 1;
  Start(true, kAudio);
  Push(FpPacket(1, 9000, true, true, true, "K"));
  Push(FpPacket(2, 12000, false, true, true, "d"));
  ASSERT_EQ(1u, recorder_.holders.size());
  EXPECT_EQ(kAudio, recorder_.holders[0].audio);
  EXPECT_TRUE(recorder_.holders[0].filled);

  // The withdrawal leaves on the packet thread, before the next holder.
  manager_.dispatch(NBRAvsyncBindMessage(kOtherAudio, kFpPipelineId, true));
  Push(FpPacket(3, 15000, false, true, true, "e"));
  ASSERT_EQ(3u, recorder_.holders.size());
  EXPECT_EQ(kAudio, recorder_.holders[1].audio);
  EXPECT_FALSE(recorder_.holders[1].filled);
  EXPECT_EQ(kOtherAudio, recorder_.holders[2].audio);
  EXPECT_TRUE(recorder_.holders[2].filled);

  node_.reset();
  ASSERT_EQ(4u, recorder_.holders.size());
  EXPECT_EQ(kOtherAudio, recorder_.holders[3].audio);
  EXPECT_FALSE(recorder_.holders[3].filled);
}

// An H.264 frame: a sync-information SEI (JSON "recent_frame_info" with
// the given pts and a signature of `signature_octets` octets) before an IDR
// slice.
std::string FpSyncSeiFrame(int64_t video_pts,
                           int64_t audio_pts,
                           int signature_octets = 20) {
  static const char kDigits[] = "0123456789abcdef";
  std::string signature;
  for (int i = 0; i < signature_octets; ++i) {
    signature += kDigits[(i >> 4) & 0xF];
    signature += kDigits[i & 0xF];
  }
  const std::string json =
      R"({"recent_frame_info":{"video_pts":)" + std::to_string(video_pts) +
      R"(,"audio_pts":)" + std::to_string(audio_pts) +
      R"(,"audio_len":1024,"audio_sig":")" + signature + R"("}})";
  std::string frame("\x00\x00\x00\x01\x06\x05", 6);
  frame += static_cast<char>(json.size());
  frame += json;
  frame += '\x80';
  frame += std::string("\x00\x00\x00\x01\x65\x88\x84", 7);
  return frame;
}

// In the low-latency profile with the sync monitor, a key frame's
// sync-information SEI announces a sync point to the bound audio pipeline
// (message 1017) and raises the newest sender video pts; delta frames and
// signatures of another length announce nothing.
TEST_F(VideoJitterBufferFramePathTest, KeyFrameSyncSeiAnnouncesASyncPoint) {
  constexpr uint32_t kAudio = 5;
  context_.add_video_recv_pipeline(kFpPipelineId, false);
  context_.add_audio_recv_pipeline(kAudio);
  context_.set_channel_profile(4, 1);
  context_.config().enable_sync_monitor = 1;
  Start(true, kAudio);
  Push(FpPacket(1, 9000, true, true, true, FpSyncSeiFrame(5000, 4000)));
  ASSERT_EQ(1u, recorder_.sync_points.size());
  EXPECT_EQ(kAudio, recorder_.sync_points[0].audio);
  EXPECT_EQ(4000, recorder_.sync_points[0].audio_pts);
  EXPECT_EQ(1024, recorder_.sync_points[0].audio_length);
  ASSERT_EQ(20u, recorder_.sync_points[0].signature.size());
  EXPECT_EQ(0x13, recorder_.sync_points[0].signature.back());
  EXPECT_EQ(node_->max_sender_video_pts(), 5000);

  clock_->AdvanceMs(33);
  Push(FpPacket(2, 12000, false, true, true, FpSyncSeiFrame(9000, 1)));
  EXPECT_EQ(1u, recorder_.sync_points.size());
  clock_->AdvanceMs(33);
  Push(FpPacket(3, 15000, true, true, true, FpSyncSeiFrame(4000, 2, 19)));
  EXPECT_EQ(1u, recorder_.sync_points.size());
  // An older sender pts is announced but keeps the newest.
  clock_->AdvanceMs(33);
  Push(FpPacket(4, 18000, true, true, true, FpSyncSeiFrame(4500, 3)));
  ASSERT_EQ(2u, recorder_.sync_points.size());
  EXPECT_EQ(3, recorder_.sync_points[1].audio_pts);
  EXPECT_EQ(node_->max_sender_video_pts(), 5000);
}

TEST_F(VideoJitterBufferFramePathTest,
       RouteChangeResetsOnlyWhatTheStreamNeeds) {
  struct Case {
    bool descriptors;
    const char* log;
    bool key_request;
  } cases[] = {
      {false, "on route change and no frame descriptor full reset", true},
      {true, "on route change and has frame descriptor only reset nack module",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptors);
    recorder_.keyframe_kinds.clear();
    context_.set_p2p_connected(false);
    Start();
    auto packet = [&c](uint16_t seq, uint32_t ts, bool key, uint16_t id) {
      return c.descriptors ? FpDescribedPacket(seq, ts, key, id, "f")
                           : FpPacket(seq, ts, key, true, true, "f");
    };
    Push(packet(1, 9000, true, 1));
    Push(packet(3, 15000, false, 3));  // 2 missing
    EXPECT_EQ(1u, node_->NackListSize());
    test::LogCapture log;
    context_.set_p2p_connected(true);
    manager_.dispatch(NBRMessage(1016));
    EXPECT_TRUE(log.Contains("connection state change from mcu to p2p"));
    Push(packet(4, 18000, false, 4));
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_EQ(0u, node_->NackListSize());
    EXPECT_EQ(c.key_request, !recorder_.keyframe_kinds.empty());
    // Only once.
    Push(packet(5, 21000, false, 5));
    EXPECT_EQ(1, log.Count("on route change"));
    node_.reset();
  }
}

TEST_F(VideoJitterBufferFramePathTest, NewerStreamSessionIdsAreAnnounced) {
  Start();
  Push(FpDescribedPacket(1, 9000, true, 1, "a", 65535));
  Push(FpDescribedPacket(2, 12000, false, 2, "b", 1));      // wraps: newer
  Push(FpDescribedPacket(3, 15000, false, 3, "c", 65534));  // older
  Push(FpDescribedPacket(4, 18000, false, 4, "d", 1));      // the same
  EXPECT_EQ((std::vector<uint16_t>{65535, 1}), recorder_.session_ids);
}

// A generic one-packet frame with the video content type extension.
std::unique_ptr<NBRBuffer> FpContentPacket(uint16_t seq,
                                           uint32_t timestamp,
                                           bool key,
                                           uint8_t content_type) {
  RtpExtensionMap map = {{kRtpExtensionVideoContentType, 8}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1500);
  packet.SetPayloadType(kFpGenericPt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(timestamp);
  packet.SetSsrc(0x5678);
  packet.SetMarker(true);
  NBRRtpSpan span = packet.AllocateExtension(kRtpExtensionVideoContentType, 1);
  if (span.data)
    span.data[0] = content_type;
  uint8_t* payload = packet.AllocatePayload(2);
  payload[0] = static_cast<uint8_t>((key ? 1 : 0) | 2);
  payload[1] = 'x';
  packet.info()->packet_type = 4;
  return packet.Release();
}

TEST_F(VideoJitterBufferFramePathTest,
       ContentTypeOfNewerFramesSwitchesTheValues) {
  context_.add_video_recv_pipeline(kFpPipelineId, false);
  NBRVideoRecvSubpipelineContext* receive =
      context_.find_video_recv_subpipeline_context(kFpPipelineId);
  ASSERT_NE(nullptr, receive);
  Start();
  test::LogCapture log;
  Push(FpContentPacket(1, 9000, true, 1));
  EXPECT_TRUE(log.Contains("changing to content type: 1"));
  EXPECT_TRUE(node_->config().screen_content);
  // The receive context carries the flag to the decode side.
  EXPECT_TRUE(receive->screen_content.load());
  Push(FpContentPacket(2, 12000, false, 0));
  EXPECT_TRUE(log.Contains("changing to content type: 0"));
  EXPECT_FALSE(node_->config().screen_content);
  EXPECT_FALSE(receive->screen_content.load());
  // Values other than camera and screen change nothing.
  Push(FpContentPacket(3, 15000, false, 5));
  EXPECT_FALSE(node_->config().screen_content);
  EXPECT_EQ(2, log.Count("changing to content type"));
}

// Packets, pulls and periodic ticks on three threads: every frame handed out
// is whole and frames come out in order (run under ThreadSanitizer).
TEST_F(VideoJitterBufferFramePathTest, PushPullAndTicksOnThreeThreads) {
  Start();
  constexpr int kFrames = 300;
  std::atomic<bool> done{false};
  std::thread pusher([this, &done] {
    for (int f = 0; f < kFrames; ++f) {
      const uint16_t seq = static_cast<uint16_t>(100 + 2 * f);
      const uint32_t ts = 9000u + 3000u * static_cast<uint32_t>(f);
      const bool key = f % 50 == 0;
      const std::string body = "frame" + std::to_string(f);
      Push(FpPacket(seq, ts, key, true, false, body.substr(0, 3)));
      Push(FpPacket(static_cast<uint16_t>(seq + 1), ts, key, false, true,
                    body.substr(3)));
    }
    done = true;
  });
  std::thread ticker([this, &done] {
    while (!done)
      node_->OnPeriodicTick();
  });
  std::vector<std::string> out;
  for (int guard = 0; guard < 100000 && out.size() < kFrames; ++guard) {
    const std::string frame = Pull();
    if (!frame.empty())
      out.push_back(frame);
    else if (done)
      break;
  }
  pusher.join();
  ticker.join();
  for (std::string frame = Pull(); !frame.empty(); frame = Pull())
    out.push_back(frame);
  ASSERT_FALSE(out.empty());
  int previous = -1;
  for (const std::string& frame : out) {
    ASSERT_EQ(0u, frame.rfind("frame", 0)) << frame;
    const int index = std::stoi(frame.substr(5));
    EXPECT_GT(index, previous);
    previous = index;
  }
}

// Long-term-reference feedback crosses the threads: reports leave from the
// packet thread (inside the frame buffer) and from the tick, while the
// decoder pulls (run under ThreadSanitizer).
class FpCountingHandler : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (message.type() == 1025)
      ++references;
    return 0;
  }
  std::mutex mutex;
  int references = 0;
};

TEST_F(VideoJitterBufferFramePathTest, ReferenceFeedbackOnThreeThreads) {
  manager_.unsubscribe_all(&recorder_);
  FpCountingHandler counter;
  manager_.subscribe(&counter, NBRMessageFilter(1025));
  context_.config().enable_ltr = 1;
  Start();
  constexpr int kFrames = 200;
  std::atomic<bool> done{false};
  std::thread pusher([this, &done] {
    for (int f = 0; f < kFrames; ++f) {
      const bool key = f % 50 == 0;
      // Every tenth delta marks a recovery; the others carry bit 6.
      Push(FpDescribedPacket(static_cast<uint16_t>(100 + f),
                             9000u + 3000u * static_cast<uint32_t>(f), key,
                             static_cast<uint16_t>(1 + f), "f", 0,
                             f % 10 != 5));
      clock_->AdvanceMs(33);
    }
    done = true;
  });
  std::thread ticker([this, &done] {
    while (!done)
      node_->OnPeriodicTick();
  });
  int pulled = 0;
  for (int guard = 0; guard < 100000 && pulled < kFrames; ++guard) {
    if (!Pull().empty())
      ++pulled;
    else if (done)
      break;
  }
  pusher.join();
  ticker.join();
  for (int guard = 0; guard < 1000 && !Pull().empty(); ++guard)
    ++pulled;
  manager_.unsubscribe_all(&counter);
  EXPECT_GT(pulled, 0);
  std::lock_guard<std::mutex> lock(counter.mutex);
  EXPECT_GT(counter.references, 0);
}

// The pipeline's network statistics record feeds the NACK timing: its
// round-trip time and interarrival jitter set the resend interval (100 ms
// and 0 without them, which the module caps at 80 ms).
TEST_F(VideoJitterBufferFramePathTest,
       NetworkStatisticsSetTheNackResendInterval) {
  struct Case {
    bool with_statistics;
    uint32_t rtt_ms;
    uint32_t jitter_q4;
    int64_t interval_ms;
  };
  const Case cases[] = {
      {false, 0, 0, 80},        // no record: 100 ms, capped at 80
      {true, 30, 0, 30},        // the RTT
      {true, 0, 0, 80},         // no RTT yet: 100 ms, capped
      {true, 25, 16 * 45, 45},  // the jitter when it is larger
      {true, 20, 0, 20},        // a first RTT of 20 ms is taken too
  };
  for (const Case& c : cases) {
    context_.remove_network_statistics(static_cast<int32_t>(kFpPipelineId));
    if (c.with_statistics) {
      context_.add_network_statistics(static_cast<int32_t>(kFpPipelineId),
                                      false, true);
      NBRNetworkStatistics* stats =
          context_.find_network_statistics(kFpPipelineId);
      ASSERT_NE(nullptr, stats);
      stats->rtt_ms = c.rtt_ms;
      stats->jitter_q4 = c.jitter_q4;
    }
    recorder_.nacks.clear();
    Start();
    Push(FpPacket(10, 9000, true, true, true, "K"));
    EXPECT_EQ("K", Pull());
    Push(FpPacket(12, 12000, false, true, true, "b"));  // 11 lost
    std::vector<int64_t> sent_at;
    const int64_t start = clock_->NowMs();
    for (int ms = 1; ms <= 200; ++ms) {
      clock_->AdvanceMs(1);
      manager_.dispatch(NBRMessage(1018));
      const size_t before = recorder_.nacks.size();
      Push(FpPacket(12, 12000, false, true, true, "b"));  // runs the tick
      if (recorder_.nacks.size() > before)
        sent_at.push_back(clock_->NowMs() - start);
    }
    ASSERT_GE(sent_at.size(), 2u) << c.interval_ms;
    EXPECT_EQ(20, sent_at[0]) << c.interval_ms;  // the minimum age
    EXPECT_EQ(c.interval_ms, sent_at[1] - sent_at[0]);
    node_->set_state(kNull);
    node_.reset();
  }
}

TEST_F(VideoJitterBufferFramePathTest, SilenceStopsTheNackTimerUntilAPacket) {
  context_.add_network_statistics(static_cast<int32_t>(kFpPipelineId), false,
                                  true);
  NBRNetworkStatistics* stats = context_.find_network_statistics(kFpPipelineId);
  ASSERT_NE(nullptr, stats);
  context_.config().stop_nack_timer_ms = 3000;
  Start();
  EXPECT_TRUE(stats->nack_running);
  Push(FpPacket(10, 9000, true, true, true, "K"));
  EXPECT_EQ("K", Pull());
  Push(FpPacket(12, 12000, false, true, true, "b"));  // 11 lost

  test::LogCapture log(rtc::LS_INFO);
  clock_->AdvanceMs(3001);
  EXPECT_EQ("", Pull());
  EXPECT_TRUE(log.Contains("stream no longer active, stop nack timer"));
  EXPECT_FALSE(stats->nack_running);
  // Ticks send nothing while the timer is stopped.
  const size_t before = recorder_.nacks.size();
  manager_.dispatch(NBRMessage(1018));
  Pull();
  EXPECT_EQ(before, recorder_.nacks.size());
  // The next packet restarts it.
  Push(FpPacket(13, 15000, false, true, true, "c"));
  EXPECT_TRUE(log.Contains("receive packet with no nack count running"));
  EXPECT_TRUE(stats->nack_running);
}

TEST_F(VideoJitterBufferFramePathTest, FixedPliScheduleAsksForKeyFrames) {
  context_.config().pli_schedule_time_ms = 1000;
  Start();
  test::LogCapture log(rtc::LS_INFO);
  Push(FpPacket(1, 9000, true, true, true, "K"));
  EXPECT_EQ("K", Pull());
  uint16_t seq = 2;
  uint32_t ts = 9000;
  int64_t first_request_after = -1;
  const int64_t key_ms = clock_->NowMs();
  for (int i = 0; i < 12 && first_request_after < 0; ++i) {
    clock_->AdvanceMs(100);
    ts += 9000;
    Push(FpPacket(seq++, ts, false, true, true, "d"));
    const size_t before = recorder_.keyframe_kinds.size();
    Pull();
    if (recorder_.keyframe_kinds.size() > before) {
      first_request_after = clock_->NowMs() - key_ms;
      EXPECT_EQ(1, recorder_.keyframe_kinds.back());
    }
  }
  EXPECT_GE(first_request_after, 1000);
  EXPECT_LT(first_request_after, 1100 + 100);
  EXPECT_TRUE(log.Contains("Trigger fix pli schedule 1000 ms"));
  EXPECT_TRUE(node_->waiting_for_keyframe());
}

TEST_F(VideoJitterBufferFramePathTest, AccumulatedFramesAskForAKeyFrameOnce) {
  context_.config().frame_buffer_accumulation_time_limit = 1500;  // -> 2000
  Start();
  ASSERT_EQ(2000, node_->config().frame_buffer_accumulation_time_limit);
  // Nothing is pulled for 2.1 s: the stored frames span their arrivals.
  Push(FpPacket(1, 9000, true, true, true, "K"));
  uint16_t seq = 2;
  uint32_t ts = 9000;
  for (int i = 0; i < 21; ++i) {
    clock_->AdvanceMs(100);
    ts += 9000;
    Push(FpPacket(seq++, ts, false, true, true, "d"));
  }
  EXPECT_EQ(2100, node_->frame_buffer()->BufferedSpanMs());
  const size_t before = recorder_.keyframe_kinds.size();
  EXPECT_EQ("K", Pull());
  ASSERT_EQ(before + 1, recorder_.keyframe_kinds.size());
  EXPECT_EQ(0, recorder_.keyframe_kinds.back());
  // Within the limit no second request follows.
  Pull();
  EXPECT_EQ(before + 1, recorder_.keyframe_kinds.size());
}

TEST_F(VideoJitterBufferFramePathTest, NoAccumulationRequestWhenTheLimitIsOff) {
  context_.config().frame_buffer_accumulation_time_limit = 0;
  Start();
  Push(FpPacket(1, 9000, true, true, true, "K"));
  uint16_t seq = 2;
  uint32_t ts = 9000;
  for (int i = 0; i < 30; ++i) {
    clock_->AdvanceMs(100);
    ts += 9000;
    Push(FpPacket(seq++, ts, false, true, true, "d"));
  }
  EXPECT_EQ(0, node_->frame_buffer()->BufferedSpanMs());
  EXPECT_EQ("K", Pull());
  EXPECT_TRUE(recorder_.keyframe_kinds.empty());
}

// Long-term references: a delta frame of descriptor kind 2 marks a
// recovery; the node reports the continuous frames with message 1025 and
// repeats the report on the periodic tick.
TEST_F(VideoJitterBufferFramePathTest, ReferenceFeedbackLeavesAsMessages) {
  context_.config().enable_ltr = 1;
  Start();
  ASSERT_TRUE(node_->config().enable_ltr);
  Push(FpDescribedPacket(100, 9000, true, 1, "K"));
  EXPECT_EQ("K", Pull());
  EXPECT_TRUE(recorder_.references.empty());
  clock_->AdvanceMs(33);
  Push(FpDescribedPacket(101, 12000, false, 2, "d"));
  EXPECT_TRUE(node_->frame_buffer()->InReferenceRecoveryWindow());
  EXPECT_EQ(1, node_->frame_buffer()->reference_feedbacks_sent());
  ASSERT_EQ(1u, recorder_.references.size());
  const FpRecorder::ReferenceMessage first = recorder_.references[0];
  EXPECT_EQ(101, first.newest);
  EXPECT_EQ(0, first.retry);
  EXPECT_EQ(std::vector<uint16_t>{2}, first.ids);
  EXPECT_EQ(0u, first.value);
  EXPECT_TRUE(node_->frame_buffer()->InReferenceRecoveryWindow());
  EXPECT_EQ("d", Pull());

  // The repeat goes out on a tick once its interval passed: 1.5 x the
  // expected frame interval, 1000 ms while the frame rate is unknown.
  clock_->AdvanceMs(1400);
  manager_.dispatch(NBRMessage(1018));
  Push(FpDescribedPacket(101, 12000, false, 2, "d"));
  EXPECT_EQ(1u, recorder_.references.size());
  clock_->AdvanceMs(100);
  manager_.dispatch(NBRMessage(1018));
  Push(FpDescribedPacket(101, 12000, false, 2, "d"));
  ASSERT_EQ(2u, recorder_.references.size());
  EXPECT_EQ(1, recorder_.references[1].retry);
  EXPECT_EQ(first.ids, recorder_.references[1].ids);
}

// Screen-cast P2P (both engine flags set): the share waits take the P2P
// values and the packet buffers may grow to at least 8192 slots; a P2P
// change reaches the configuration on the next packet.
TEST_F(VideoJitterBufferFramePathTest, ScreenCastP2pSettingsFollowTheRoute) {
  context_.config().p2p_share_max_wait_for_pframe_ms = 700;
  context_.config().p2p_share_max_wait_for_iframe_ms = 600;
  context_.config().share_max_wait_for_pframe_ms = 2000;
  context_.set_screen_cast_p2p(true);
  Start();
  EXPECT_EQ(2000, node_->config().share_max_wait_for_pframe_ms);
  EXPECT_EQ(2048, node_->config().packet_buffer_max_size);

  context_.set_p2p_connected(true);
  test::LogCapture log(rtc::LS_INFO);
  manager_.dispatch(NBRMessage(1016));
  EXPECT_TRUE(log.Contains("connection state change from mcu to p2p"));
  Push(FpPacket(1, 9000, true, true, true, "K"));
  EXPECT_EQ(700, node_->config().share_max_wait_for_pframe_ms);
  EXPECT_EQ(600, node_->config().share_max_wait_for_iframe_ms);
  EXPECT_EQ(8192, node_->config().packet_buffer_max_size);
}

TEST_F(VideoJitterBufferFramePathTest, ScreenCastP2pNeedsBothFlags) {
  context_.config().p2p_share_max_wait_for_pframe_ms = 700;
  context_.set_p2p_connected(true);
  Start();
  EXPECT_NE(700, node_->config().share_max_wait_for_pframe_ms);
  EXPECT_EQ(2048, node_->config().packet_buffer_max_size);
}

// Long-term-reference recovery switches the jitter estimator to the second
// profile while it runs, checked at most once a second.
TEST_F(VideoJitterBufferFramePathTest, RecoveryUsesTheSecondJitterProfile) {
  context_.config().enable_ltr = 1;
  Start();
  Push(FpDescribedPacket(100, 9000, true, 1, "K"));
  EXPECT_EQ("K", Pull());
  EXPECT_EQ(0, node_->active_jitter_profile());
  clock_->AdvanceMs(1000);
  Push(FpDescribedPacket(101, 12000, false, 2, "d"));  // marker
  ASSERT_TRUE(node_->frame_buffer()->InReferenceRecoveryWindow());
  clock_->AdvanceMs(1000);
  Push(FpDescribedPacket(102, 15000, false, 3, "e"));
  EXPECT_EQ(1, node_->active_jitter_profile());
  // A frame with the flag of bit 6 is no marker: the window closes.
  clock_->AdvanceMs(3000);
  Push(FpDescribedPacket(103, 18000, false, 4, "f", 0, true));
  EXPECT_EQ(0, node_->active_jitter_profile());
}

// A one-packet generic frame with the composition-time extension.
std::unique_ptr<NBRBuffer> FpComposedPacket(uint16_t seq,
                                            uint32_t timestamp,
                                            bool key,
                                            uint32_t composition_ms,
                                            const std::string& octets) {
  RtpExtensionMap map = {{kRtpExtensionCompositionTime, 4}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1500);
  packet.SetPayloadType(kFpGenericPt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(timestamp);
  packet.SetSsrc(0x5678);
  packet.SetMarker(true);
  NBRRtpSpan ext = packet.AllocateExtension(
      kRtpExtensionCompositionTime, CompositionTimeExtension::kValueSize);
  if (ext.data)
    CompositionTimeExtension::Write(ext.data, ext.size, composition_ms);
  uint8_t* payload = packet.AllocatePayload(octets.size() + 1);
  payload[0] = static_cast<uint8_t>((key ? 1 : 0) | 2);
  std::memcpy(payload + 1, octets.data(), octets.size());
  packet.info()->packet_type = 4;
  return packet.Release();
}

// The unit handed out carries the frame's receive time (the arrival of its
// last packet, steady clock in ns) and its render time as the stream time.
TEST_F(VideoJitterBufferFramePathTest, OutputCarriesReceiveAndStreamTime) {
  Start();
  const int64_t arrival_ms = clock_->NowNs() / 1000000;
  Push(FpPacket(1000, 9000, true, true, true, "K"));
  clock_->AdvanceMs(5);
  VideoPullRequest request;
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, node_->on_pull(nullptr, out, request));
  ASSERT_TRUE(out && out->encoded_video_info());
  const NBREncodedVideoInfo* info = out->encoded_video_info();
  EXPECT_EQ(arrival_ms * 1000000, info->receive_time_ns);
  EXPECT_EQ(info->render_time_ms, info->stream_time);
  EXPECT_FALSE(info->refresh_flag);
}

// Frames with a composition-time offset leave in decoding order: their RTP
// timestamp is reduced by the offset, which travels with the frame.
TEST_F(VideoJitterBufferFramePathTest, CompositionOffsetGivesTheDecodeTime) {
  Start();
  Push(FpComposedPacket(1, 90000, true, 40, "K"));
  VideoPullRequest request;
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, node_->on_pull(nullptr, out, request));
  ASSERT_TRUE(out && out->encoded_video_info());
  EXPECT_EQ(90000u - 40u * 90u, out->encoded_video_info()->rtp_timestamp);
  EXPECT_EQ(40u, out->encoded_video_info()->composition_time);
  clock_->AdvanceMs(33);
  Push(FpComposedPacket(2, 93000, false, 0, "d"));
  out.reset();
  ASSERT_EQ(0, node_->on_pull(nullptr, out, request));
  ASSERT_TRUE(out && out->encoded_video_info());
  EXPECT_EQ(93000u, out->encoded_video_info()->rtp_timestamp);
  EXPECT_EQ(0u, out->encoded_video_info()->composition_time);
}

}  // namespace vjb_node_frame_path_test
}  // namespace nbr
