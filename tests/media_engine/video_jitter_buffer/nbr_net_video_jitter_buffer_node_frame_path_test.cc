// The video jitter buffer node's receive chain: RTP packets pushed in, frames
// pulled out like a decoder, on a virtual clock; NACK lists and key-frame
// requests leave as messages.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/stream_memory.h"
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
    return 0;
  }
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
    for (int type : {1002, 1003, 1030})
      manager_.subscribe(&recorder_, NBRMessageFilter(type));
  }
  ~VideoJitterBufferFramePathTest() override {
    manager_.unsubscribe_all(&recorder_);
  }

  void Start(bool play = true) {
    NBRNetVideoJitterBufferSettings settings;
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
    const NBRCpuMemory* memory = out->memory(0)->as_cpu_memory();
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
  // The periodic tick sends the pending list once the packet is old enough.
  clock_->AdvanceMs(40);
  node_->OnPeriodicTick();
  ASSERT_FALSE(recorder_.nacks.empty());
  EXPECT_EQ(std::vector<uint16_t>{11}, recorder_.nacks.back());

  // The retransmission completes the frame and both frames come out.
  Push(FpPacket(11, 12000, false, true, false, "a", 6));
  EXPECT_EQ(0u, node_->NackListSize());
  EXPECT_EQ("ab", Pull());
  EXPECT_EQ("C", Pull());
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

}  // namespace vjb_node_frame_path_test
}  // namespace nbr
