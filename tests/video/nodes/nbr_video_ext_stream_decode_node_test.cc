#include "video/nodes/nbr_video_ext_stream_decode_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"
#include "tests/video/nodes/video_decode_test_doubles.h"
#include "video/decoder/nbr_video_decoder_factory.h"

namespace nbr {
namespace ext_stream_decode_test {

using video_decode_test::DecoderScript;
using video_decode_test::FrameSink;
using video_decode_test::MessageLog;
using video_decode_test::ScriptedSubFactory;

constexpr int32_t kPipelineId = 57;

constexpr uint32_t Word(uint8_t codec,
                        uint8_t impl,
                        uint8_t profile,
                        uint8_t engine) {
  return NBRDecoderConfigWord::Make(codec, impl, profile, engine);
}

std::unique_ptr<NBRBuffer> Unit(int64_t timestamp_ns,
                                bool key,
                                uint32_t rtp = 0) {
  const uint8_t nal = key ? 0x65 : 0x41;
  const uint8_t bytes[] = {0, 0, 0, 1, nal, 0x88, 0x84, 0x21, 0x40, 0x11};
  auto unit = NBRBuffer::Create(kEncodedVideo);
  unit->set_timestamp_ns(timestamp_ns);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->rtp_timestamp = rtp;
  info->picture_type = key ? 1 : 2;
  info->codec_type = 0;
  info->width = 64;
  info->height = 48;
  info->descriptor_value = key ? 77 : 0;
  unit->append_memory(StreamMemory::FromAnnexB(bytes, sizeof(bytes)));
  return unit;
}

class ExtStreamDecodeNodeTest : public ::testing::Test {
 protected:
  ExtStreamDecodeNodeTest()
      : context_(0),
        description_{kPipelineId, 7},
        pipeline_(nullptr, &context_, "vext", &manager_, &description_),
        sw_(std::make_shared<DecoderScript>()),
        hw_(std::make_shared<DecoderScript>()) {
    context_.add_video_send_pipeline(kPipelineId, 1, 1);
    manager_.subscribe(&log_, NBRMessageFilter(3200));
  }
  ~ExtStreamDecodeNodeTest() override {
    if (node_)
      node_->set_state(kNull);
    node_.reset();
    manager_.unsubscribe_all(&log_);
  }

  void Make(bool manual = true, bool with_sw_h264 = true, bool play = true) {
    NBRVideoExtStreamDecodeSettings settings;
    settings.pipeline_id = kPipelineId;
    node_ = std::make_unique<NBRVideoExtStreamDecodeNode>(nullptr, settings);
    node_->set_name("VeSD57");
    node_->set_decoder_factory_for_testing(
        std::make_shared<NBRVideoDecoderFactory>(
            with_sw_h264 ? std::make_unique<ScriptedSubFactory>(
                               std::vector<uint32_t>{Word(0, 1, 5, 1)}, sw_,
                               false, "FFmpeg")
                         : nullptr,
            nullptr,
            std::make_unique<ScriptedSubFactory>(
                std::vector<uint32_t>{Word(0, 2, 5, 5)}, hw_, true,
                "Hardware")));
    node_->set_clock_for_testing([this] { return now_ns_.load(); });
    node_->set_manual_decode_for_testing(manual);
    node_->set_pipeline(&pipeline_);
    NBRNode::connect(node_.get(), {}, &sink_, {}, 1);
    sink_.set_ports_active(true);
    sink_.set_state(kReady);
    sink_.set_state(kPlaying);
    node_->set_ports_active(true);
    ASSERT_EQ(0, node_->set_state(kReady));
    if (play) {
      ASSERT_EQ(0, node_->set_state(kPlaying));
    }
  }

  int32_t Push(std::unique_ptr<NBRBuffer> unit) {
    return node_->on_push(nullptr, unit);
  }
  void DecodeAll() {
    while (node_->decode_next_for_testing()) {
    }
  }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }
  int KeyFrameRequests() { return log_.Count(3200); }
  NBRSubPipelineStatistics* statistics() {
    return context_.find_sub_pipeline_statistics(kPipelineId);
  }

  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::shared_ptr<DecoderScript> sw_;
  std::shared_ptr<DecoderScript> hw_;
  MessageLog log_;
  FrameSink sink_;
  std::unique_ptr<NBRVideoExtStreamDecodeNode> node_;
  std::atomic<int64_t> now_ns_{int64_t{1000} * 1000000};
};

// Pushes outside kPlaying answer 1001; a unit that is not encoded video
// 1003; a stream without layer configuration 1002.
TEST_F(ExtStreamDecodeNodeTest, PushRefusals) {
  Make(true, true, /*play=*/false);
  test::LogCapture log;
  EXPECT_EQ(1001, Push(Unit(1, true)));
  EXPECT_TRUE(log.Contains("frame pushed at wrong state: kReady"));
  ASSERT_EQ(0, node_->set_state(kPlaying));
  EXPECT_EQ(1003, Push(NBRBuffer::Create(kRawVideo)));
  context_.find_video_send_subpipeline_context(kPipelineId)
      ->stream_configs.clear();
  EXPECT_EQ(1002, Push(Unit(2, true)));
}

// The decoder is made at start; pictures carry their unit's information,
// an RTP timestamp of 0 becomes 90 x the timestamp in ms, and the unit's
// frame descriptor is filled in.
TEST_F(ExtStreamDecodeNodeTest, DecodesAndCarriesInformation) {
  Make();
  ASSERT_NE(nullptr, node_->decoder());
  EXPECT_EQ(2, NBRDecoderConfigWord::Implementation(node_->current_config()));
  EXPECT_EQ(0, Push(Unit(int64_t{40} * 1000000, true, 0)));
  EXPECT_EQ(0, Push(Unit(int64_t{73} * 1000000, false, 9000)));
  DecodeAll();
  ASSERT_EQ(2u, sink_.count());
  EXPECT_EQ(40 * 90, sink_.frames[0]->rtp_timestamp());
  EXPECT_EQ(9000, sink_.frames[1]->rtp_timestamp());
  EXPECT_EQ(1, sink_.frames[0]->frame_type());
  EXPECT_EQ(77, sink_.frames[1]->key_frame_value());
  EXPECT_EQ(2, statistics()->ext_decode.units_in.load());
  EXPECT_EQ(1, statistics()->ext_decode.key_frames_in.load());
  EXPECT_EQ(0u, node_->frame_record_count());
}

// The first frames after start are dropped until a key frame arrives; the
// key-frame request goes out at most once per 200 ms.
TEST_F(ExtStreamDecodeNodeTest, WaitsForKeyFrame) {
  Make();
  test::LogCapture log;
  Push(Unit(1000000, false));
  Push(Unit(2000000, false));
  DecodeAll();
  EXPECT_TRUE(log.Contains("need key frame, drop this one"));
  EXPECT_EQ(0u, sink_.count());
  EXPECT_EQ(1, KeyFrameRequests());
  AdvanceMs(200);
  Push(Unit(3000000, false));
  DecodeAll();
  EXPECT_EQ(2, KeyFrameRequests());
  Push(Unit(4000000, true));
  DecodeAll();
  EXPECT_EQ(1u, sink_.count());
  EXPECT_FALSE(node_->waiting_for_key_frame());
}

// The eleventh unit while the decoder is stalled empties the queue and asks
// for one key frame.
TEST_F(ExtStreamDecodeNodeTest, QueueOverflow) {
  Make();
  test::LogCapture log;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(0, Push(Unit((i + 1) * 1000000, i == 0)));
  EXPECT_EQ(10u, node_->queued_units());
  EXPECT_EQ(0, KeyFrameRequests());
  EXPECT_EQ(0, Push(Unit(11000000, false)));
  EXPECT_EQ(0u, node_->queued_units());
  EXPECT_TRUE(
      log.Contains("decode queue is full, clear buffer and request a key "
                   "frame"));
  EXPECT_EQ(1, KeyFrameRequests());
  const std::vector<NBRMessage> sent = log_.Of(3200);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kPipelineId, static_cast<int32_t>(*sent[0].fields().get_uint32(3)));
  EXPECT_EQ(1, *sent[0].fields().get_int(3200));
}

// Sixteen units in a row without a picture ask for one key frame and
// restart the count; deltas after it wait for a key frame.
TEST_F(ExtStreamDecodeNodeTest, WatchdogWithoutPictures) {
  sw_->deliver = false;
  hw_->deliver = false;
  Make();
  Push(Unit(1000000, true));
  DecodeAll();
  test::LogCapture log;
  for (int i = 1; i < 16; ++i) {
    AdvanceMs(1);
    Push(Unit((i + 1) * 1000000, false));
    DecodeAll();
  }
  EXPECT_EQ(0u, node_->frames_without_output());
  EXPECT_EQ(1, KeyFrameRequests());
  EXPECT_TRUE(
      log.Contains("consecutive frames input but no output from "
                   "decoder, so request key frame now."));
  EXPECT_TRUE(node_->waiting_for_key_frame());
  AdvanceMs(300);
  Push(Unit(20000000, false));
  DecodeAll();
  EXPECT_TRUE(log.Contains("need key frame, drop this one"));
  EXPECT_EQ(2, KeyFrameRequests());
  EXPECT_EQ(0u, node_->frames_without_output());
}

// A picture matching no record answers 2004; records more than a second
// older than a picture are dropped.
TEST_F(ExtStreamDecodeNodeTest, UnmatchedPictureAndStaleRecords) {
  sw_->deliver = false;
  hw_->deliver = false;
  Make();
  Push(Unit(int64_t{100} * 1000000, true));
  Push(Unit(int64_t{2000} * 1000000, false));
  DecodeAll();
  EXPECT_EQ(2u, node_->frame_record_count());
  auto picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(int64_t{2500} * 1000000);
  EXPECT_EQ(2004, node_->on_decoded_image(std::move(picture)));
  EXPECT_EQ(1u, node_->frame_record_count());
  picture = NBRVideoFrame::CreateI420(16, 16);
  picture->set_timestamp_ns(int64_t{2000} * 1000000 + 999);  // same µs
  EXPECT_EQ(0, node_->on_decoded_image(std::move(picture)));
  EXPECT_EQ(0u, node_->frame_record_count());
}

// Decoder choice: hardware first when permitted; without permission the
// software decoder; with neither permission nor software H.264, hardware
// with the forcing log line.
TEST_F(ExtStreamDecodeNodeTest, DecoderChoice) {
  struct Case {
    bool permission;
    bool sw_h264;
    uint8_t implementation;
    bool forced;
  };
  const Case cases[] = {
      {true, true, 2, false}, {false, true, 1, false}, {false, false, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.permission << c.sw_h264);
    context_.video_recv_settings().ext_stream.h264_hw_permission = c.permission;
    test::LogCapture log;
    Make(true, c.sw_h264);
    EXPECT_EQ(c.implementation,
              NBRDecoderConfigWord::Implementation(node_->current_config()));
    EXPECT_EQ(c.forced,
              log.Contains("apple sw dec is not supported, force enable hw "
                           "dec"));
    node_->set_state(kNull);
  }
}

// Error 2009 sets reset needed; the next key frame re-makes the decoder in
// software first.
TEST_F(ExtStreamDecodeNodeTest, ReplaceDecoderAtNextKeyFrame) {
  Make();
  Push(Unit(1000000, true));
  DecodeAll();
  ASSERT_EQ(2, NBRDecoderConfigWord::Implementation(node_->current_config()));
  node_->on_decode_error(2009);
  EXPECT_TRUE(node_->reset_needed());
  EXPECT_EQ(1, statistics()->ext_decode.error_codes[8].load());
  AdvanceMs(300);
  Push(Unit(2000000, false));
  DecodeAll();
  EXPECT_TRUE(node_->reset_needed());
  Push(Unit(3000000, true));
  DecodeAll();
  EXPECT_FALSE(node_->reset_needed());
  EXPECT_EQ(1, NBRDecoderConfigWord::Implementation(node_->current_config()));
  EXPECT_EQ(2u, sink_.count());
}

// A key frame the current decoder fails on (2004 sets reset needed) is
// decoded again by the re-made software decoder, and its picture still
// finds its frame record and reaches the sink with its information.
TEST_F(ExtStreamDecodeNodeTest,
       KeyFrameDecodedAgainAfterTheResetKeepsItsRecord) {
  hw_->decode_result = 2004;
  Make();
  ASSERT_EQ(2, NBRDecoderConfigWord::Implementation(node_->current_config()));
  Push(Unit(1000000, true, 9000));
  DecodeAll();
  EXPECT_FALSE(node_->reset_needed());
  EXPECT_EQ(1, NBRDecoderConfigWord::Implementation(node_->current_config()));
  ASSERT_EQ(std::vector<int32_t>{0}, sw_->delivered_results);
  ASSERT_EQ(1u, sink_.count());
  EXPECT_EQ(9000, sink_.frames[0]->rtp_timestamp());
}

// Error counters stop at 9.
TEST_F(ExtStreamDecodeNodeTest, ErrorCountersSaturate) {
  Make();
  for (int i = 0; i < 12; ++i)
    node_->on_decode_error(2010);
  EXPECT_EQ(9, statistics()->ext_decode.error_codes[9].load());
}

// Message 6 gives the publish event session id.
TEST_F(ExtStreamDecodeNodeTest, PublishEventSessionId) {
  Make();
  NBRMessage message(6, nullptr);
  message.fields().set(3, NbrMessageValue::FromUint32(kPipelineId));
  message.fields().set(10, NbrMessageValue::FromUint32(4242));
  manager_.dispatch(message);
  EXPECT_EQ(4242, node_->publish_event_session_id());
}

// The node's own thread against a decoder that delivers on its own thread,
// with units pushed from the test's thread. Every unit is a key frame, so a
// watchdog request (pictures lag behind the decode calls) drops none.
TEST_F(ExtStreamDecodeNodeTest, ThreadedDecoding) {
  sw_->own_thread = true;
  hw_->own_thread = true;
  Make(/*manual=*/false);
  constexpr int kUnits = 60;
  for (int i = 0; i < kUnits; ++i) {
    // At most eight units in flight: fewer than the seventeen frame records,
    // so that a picture that lags behind cannot lose its record.
    if (i >= 8)
      sink_.WaitFor(static_cast<size_t>(i - 8));
    std::unique_ptr<NBRBuffer> unit = Unit((i + 1) * 1000000, true);
    EXPECT_EQ(0, node_->on_push(nullptr, unit));
  }
  sink_.WaitFor(kUnits);
  node_->set_state(kNull);
  EXPECT_EQ(static_cast<size_t>(kUnits), sink_.count());
}

}  // namespace ext_stream_decode_test
}  // namespace nbr
