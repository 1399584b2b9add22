#include "video/nodes/nbr_video_encode_node.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"
#include "tests/video/nodes/video_decode_test_doubles.h"
#include "tests/video/nodes/video_encode_test_doubles.h"

namespace nbr {
namespace video_encode_test {

using test::LogCapture;

constexpr int32_t kEncodePipelineId = 57;

class EncodeNodeTest : public ::testing::Test {
 protected:
  EncodeNodeTest()
      : context_(0),
        description_{kEncodePipelineId, 6},
        pipeline_(nullptr, &context_, "venc", &manager_, &description_) {
    context_.add_video_send_pipeline(kEncodePipelineId, 2, 2);
    send()->layer_configs.resize(2);
    for (EncodeLayerConfig& layer : send()->layer_configs) {
      layer.width = 160;
      layer.height = 120;
      layer.frame_rate = 30;
      layer.target_bitrate = 300000;
      layer.max_bitrate = 500000;
      layer.codec = VideoCodecConfigFromWord(kEncoderH264SwBaselineOpenH264);
    }
    section().camera_key_interval_ms = 0;
    script_->info.implementation_name = "OpenH264";
    for (int type : {3000, 3001})
      manager_.subscribe(&log_, NBRMessageFilter(type));
  }
  ~EncodeNodeTest() override {
    script_->Release();
    if (node_)
      node_->set_state(kNull);
    node_.reset();
    manager_.unsubscribe_all(&log_);
  }

  NBRVideoSendSubpipelineContext* send() {
    return context_.find_video_send_subpipeline_context(kEncodePipelineId);
  }
  NBRVideoEncodeConfig& section() { return context_.video_settings().encode; }
  NBRVideoEncodeLayerStatistics& stats(size_t layer = 0) {
    return *context_.find_sub_pipeline_statistics(kEncodePipelineId)
                ->encode_layers[layer];
  }
  NBRVideoEncodeLayerFeedback& feedback(size_t layer = 0) {
    return *send()->encode_feedback[layer];
  }
  // Stamps a key-frame request of stream `index` at the test clock's now.
  void StampRequest(std::vector<int64_t>* stamps, size_t index) {
    std::lock_guard<std::mutex> lock(send()->key_frame_request_mutex);
    (*stamps)[index] = now_ns_.load() / 1000000;
  }
  void SetLayer(const std::function<void(EncodeLayerConfig*)>& change,
                size_t layer = 0) {
    std::lock_guard<std::mutex> lock(send()->layer_configs_mutex);
    change(&send()->layer_configs[layer]);
  }

  void Make(bool play = true) {
    NBRVideoEncodeNodeSettings settings;
    settings.name = "VEnc57_0";
    settings.pipeline_id = kEncodePipelineId;
    node_ = std::make_unique<NBRVideoEncodeNode>(nullptr, settings);
    node_->set_encoder_factory(
        std::make_shared<ScriptedEncoderFactory>(script_));
    node_->set_clock_for_testing([this] { return now_ns_.load(); });
    node_->set_pipeline(&pipeline_);
    NBRNode::connect(node_.get(), {}, &sink_, {}, 2);
    sink_.set_state(kReady);
    sink_.set_state(kPlaying);
    ASSERT_EQ(0, node_->set_state(kReady));
    if (play) {
      ASSERT_EQ(0, node_->set_state(kPlaying));
    }
  }

  // Pushes one frame 40 ms after the previous one (below the layer's 30 fps)
  // and advances the clock by as much.
  int32_t Push(int32_t width = 160, int32_t height = 120) {
    auto frame = NBRVideoFrame::CreateI420(width, height);
    frame->set_timestamp_us(next_us_);
    // The 90 kHz timestamp the video input node stamps.
    frame->set_rtp_timestamp(next_us_ / 1000 * 90);
    next_us_ += 40000;
    now_ns_ += 40000000;
    std::unique_ptr<NBRBuffer> buffer = std::move(frame);
    return node_->on_push(nullptr, buffer);
  }
  // Pushes a frame and waits until the encoder was called once more.
  void PushEncoded() {
    const int before = script_->encode_calls();
    ASSERT_EQ(0, Push());
    WaitUntil([&] { return script_->encode_calls() > before; });
  }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }

  std::atomic<int64_t> now_ns_{int64_t{500} * 1000000000};
  int64_t next_us_ = 1000000;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  video_decode_test::MessageLog log_;
  UnitSink sink_;
  std::shared_ptr<EncoderScript> script_ = std::make_shared<EncoderScript>();
  std::unique_ptr<NBRVideoEncodeNode> node_;
};

TEST_F(EncodeNodeTest, FramesBecomeUnitsWithDescriptorAndRouteMessages) {
  Make();
  for (int i = 0; i < 3; ++i)
    PushEncoded();
  sink_.WaitFor(3);
  std::vector<std::unique_ptr<NBRBuffer>> units = sink_.Take();
  ASSERT_EQ(3u, units.size());
  EXPECT_EQ(1, units[0]->encoded_video_info()->picture_type);
  for (size_t i = 0; i < units.size(); ++i) {
    const NBREncodedVideoInfo* info = units[i]->encoded_video_info();
    EXPECT_EQ(int64_t{1000000 + 40000 * static_cast<int64_t>(i)} * 1000,
              units[i]->timestamp_ns());
    EXPECT_EQ(static_cast<int64_t>(i), info->frame_descriptor.frame_number);
    // Each image keeps its source frame's RTP timestamp.
    EXPECT_EQ(static_cast<uint32_t>((1000 + 40 * i) * 90), info->rtp_timestamp);
    // One layer, no simulcast: the ids are left unset.
    EXPECT_EQ(255, info->frame_descriptor.temporal_layer_id);
    uint64_t mark = 0;
    EXPECT_TRUE(units[i]->find_side_data(NBRSideDataKey("vENC"), &mark));
    EXPECT_TRUE(units[i]->find_side_data(venc, &mark));
  }
  EXPECT_EQ(1, log_.Count(3001));
  EXPECT_EQ(1, log_.Count(3000));
  EXPECT_EQ(1, stats().key_frames.load());
  EXPECT_EQ(2, stats().delta_frames.load());
  EXPECT_EQ("OpenH264,medium", node_->implementation_text());
  EncodeFrameResult result;
  int results = 0;
  while (send()->encode_results[0].Pop(&result))
    ++results;
  // A ring of capacity 5 keeps up to 4.
  EXPECT_EQ(3, results);
  EXPECT_EQ(160, result.width);
}

TEST_F(EncodeNodeTest, PushOutsidePlayingIsRefused) {
  Make(/*play=*/false);
  LogCapture logs;
  EXPECT_EQ(NBRVideoEncodeNode::kWrongState, Push());
  EXPECT_TRUE(logs.Contains("frame pushed at wrong state: kReady"));
}

TEST_F(EncodeNodeTest, QueueKeepsOnlyTheNewestFrame) {
  script_->hold = true;
  Make();
  LogCapture logs;
  ASSERT_EQ(0, Push());
  // The thread holds the first frame inside Encode.
  WaitUntil([&] { return node_->encode_record_count() == 1; });
  ASSERT_EQ(0, Push());
  ASSERT_EQ(0, Push());
  EXPECT_EQ(1, stats().queue_drops.load());
  EXPECT_TRUE(logs.Contains("encode queue is full, dropping older frame"));
  script_->Release();
  sink_.WaitFor(2);
  std::lock_guard<std::mutex> lock(script_->mutex);
  ASSERT_EQ(2u, script_->frame_timestamps_us.size());
  EXPECT_EQ(1000000, script_->frame_timestamps_us[0]);
  EXPECT_EQ(1080000, script_->frame_timestamps_us[1]);
}

TEST_F(EncodeNodeTest, RatesReachTheEncoderWithAFloorOf1000) {
  // An x264 layer gets the pass-through adjuster (OpenH264 camera layers
  // report the measured input rate instead).
  script_->info.implementation_name = "x264";
  SetLayer([](EncodeLayerConfig* l) { l->target_bitrate = 500; });
  Make();
  PushEncoded();
  {
    std::lock_guard<std::mutex> lock(script_->mutex);
    EXPECT_EQ(500, script_->last_settings.target_bitrate_bps);
    ASSERT_EQ(1u, script_->rates.size());
    EXPECT_EQ(std::make_pair(1000, 30), script_->rates[0]);
  }
  SetLayer([](EncodeLayerConfig* l) {
    l->target_bitrate = 800000;
    l->frame_rate = 24;
  });
  PushEncoded();
  {
    std::lock_guard<std::mutex> lock(script_->mutex);
    ASSERT_EQ(2u, script_->rates.size());
    EXPECT_EQ(std::make_pair(800000, 24), script_->rates[1]);
  }
  // A target of 0 keeps the rates.
  SetLayer([](EncodeLayerConfig* l) { l->target_bitrate = 0; });
  PushEncoded();
  std::lock_guard<std::mutex> lock(script_->mutex);
  EXPECT_EQ(2u, script_->rates.size());
  EXPECT_EQ(1, script_->init_calls);
}

TEST_F(EncodeNodeTest, TwoTemporalLayersTakeIdsFromTheReferenceFlag) {
  script_->info.max_temporal_layers = 2;
  script_->alternate_reference = true;
  SetLayer([](EncodeLayerConfig* l) { l->temporal_layers = 2; });
  Make();
  for (int i = 0; i < 5; ++i)
    PushEncoded();
  sink_.WaitFor(5);
  std::vector<std::unique_ptr<NBRBuffer>> units = sink_.Take();
  // The first info read made no temporal layers; the reset check then
  // re-created the encoder with two.
  std::vector<int> ids;
  for (const auto& unit : units)
    ids.push_back(
        unit->encoded_video_info()->frame_descriptor.temporal_layer_id);
  {
    std::lock_guard<std::mutex> lock(script_->mutex);
    EXPECT_EQ(2, script_->last_settings.temporal_layers);
  }
  // Key frame: temporal layer count - 1; then reference (0) and
  // non-reference (1) delta frames.
  EXPECT_EQ(1, ids[0]);
  for (size_t i = 1; i < ids.size(); ++i) {
    const auto* info = units[i]->encoded_video_info();
    const bool reference =
        (units[i]->memory(0)->as_stream_memory()->data()[4] & 0x60) != 0;
    if (info->picture_type == 2) {
      EXPECT_EQ(reference ? 0 : 1, ids[i]) << i;
    }
  }
}

TEST_F(EncodeNodeTest, EleventhFrameWithoutOutputIsAnError) {
  script_->produce = false;
  Make();
  LogCapture logs;
  for (int i = 0; i < 10; ++i)
    PushEncoded();
  ASSERT_EQ(0, Push());
  WaitUntil([&] { return stats().encoder_errors.load() == 1; });
  EXPECT_EQ(10, script_->encode_calls());
  EXPECT_TRUE(logs.Contains(
      "consecutive frames input but no output from encoder, so report encode "
      "error now."));
  PushEncoded();
  EXPECT_EQ(11, script_->encode_calls());
  EXPECT_EQ(NBRVideoEncodeNode::kMaxEncodeRecords,
            node_->encode_record_count());
}

TEST_F(EncodeNodeTest, QpBoundsOutOfOrderFailTheReset) {
  SetLayer([](EncodeLayerConfig* l) {
    l->min_qp = 30;
    l->max_qp = 20;
  });
  LogCapture logs;
  Make();
  // The reset at thread start fails and clears the queue; the frame pushed
  // after it makes the thread try again.
  WaitUntil([&] { return logs.Count("param err,qp_min:30 qp_max:20") >= 1; });
  ASSERT_EQ(0, Push());
  WaitUntil([&] { return logs.Count("param err,qp_min:30 qp_max:20") >= 2; });
  EXPECT_EQ(0, script_->encode_calls());
  EXPECT_TRUE(logs.Contains("reset encoder failed with code: 2001"));
}

TEST_F(EncodeNodeTest, KeyFrameRequestsReachTheEncoder) {
  Make();
  PushEncoded();
  PushEncoded();
  feedback().key_frame_request.store(true);
  PushEncoded();
  AdvanceMs(2000);
  // A FIR as the RTCP receive node stamps it into the stream context.
  StampRequest(&send()->fir_request_times_ms, 0);
  PushEncoded();
  PushEncoded();
  // A PLI for the other layer's stream leaves this layer alone; one for
  // this layer's stream gives a key frame.
  AdvanceMs(2000);
  StampRequest(&send()->pli_request_times_ms, 1);
  PushEncoded();
  StampRequest(&send()->pli_request_times_ms, 0);
  PushEncoded();
  std::lock_guard<std::mutex> lock(script_->mutex);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1, 0, 0, 1}), script_->frame_types);
  EXPECT_FALSE(feedback().key_frame_request.load());
  std::lock_guard<std::mutex> stamps(send()->key_frame_request_mutex);
  EXPECT_EQ(0, send()->fir_request_times_ms[0]);
  EXPECT_EQ(0, send()->pli_request_times_ms[0]);
  EXPECT_NE(0, send()->pli_request_times_ms[1]);
}

TEST_F(EncodeNodeTest, EncoderCreationFailureRecoversOnConfigurationChange) {
  script_->refuse_create = true;
  LogCapture logs;
  Make();
  ASSERT_EQ(0, Push());
  WaitUntil([&] { return node_->encoder_failed(); });
  EXPECT_TRUE(logs.Contains("failed to create encoder"));
  EXPECT_EQ(0, script_->encode_calls());
  {
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->refuse_create = false;
  }
  SetLayer([](EncodeLayerConfig* l) {
    l->codec = VideoCodecConfigFromWord(kEncoderH264SwBaselineX264);
  });
  PushEncoded();
  EXPECT_FALSE(node_->encoder_failed());
  EXPECT_EQ(kEncoderH264SwBaselineX264, node_->codec_config());
}

TEST_F(EncodeNodeTest, HardwareFallbackStopsEncodingUntilAReset) {
  script_->info.hardware = 1;
  script_->info.implementation_name = "VideoToolbox";
  Make();
  PushEncoded();
  node_->on_encode_error(kVideoEncoderFallbackToSoftware);
  EXPECT_TRUE(node_->encoder_failed());
  EXPECT_EQ(1, stats().encoder_errors.load());
  // Frame A is taken and dropped; once B was taken, A is done with.
  const int64_t dropped_us = next_us_;
  ASSERT_EQ(0, Push());
  WaitUntil([&] { return node_->queued_frames() == 0; });
  ASSERT_EQ(0, Push());
  WaitUntil([&] { return node_->queued_frames() == 0; });
  script_->info.hardware = 0;
  SetLayer([](EncodeLayerConfig* l) {
    l->width = 176;
    l->height = 144;
  });
  PushEncoded();
  EXPECT_FALSE(node_->encoder_failed());
  std::lock_guard<std::mutex> lock(script_->mutex);
  for (int64_t us : script_->frame_timestamps_us)
    EXPECT_NE(dropped_us, us);
  EXPECT_EQ(2, script_->init_calls);
}

TEST_F(EncodeNodeTest, EncodeFailureMarksTheEncoderFailed) {
  script_->encode_result = kVideoEncoderFallbackToSoftware;
  LogCapture logs;
  Make();
  PushEncoded();
  WaitUntil([&] { return node_->encoder_failed(); });
  EXPECT_TRUE(logs.Contains("init encoder failed with code: 2009"));
}

TEST_F(EncodeNodeTest, ReEnabledLayerAsksForAKeyFrameOnlyAfterFiveSeconds) {
  Make();
  PushEncoded();
  PushEncoded();
  struct Case {
    int64_t off_ms;
    int32_t expected_type;
  };
  for (const Case& c : {Case{3000, 0}, Case{6000, 1}}) {
    const int64_t drops = stats().layer_off_drops.load();
    SetLayer([](EncodeLayerConfig* l) { l->active = 0; });
    ASSERT_EQ(0, Push());
    WaitUntil([&] { return stats().layer_off_drops.load() > drops; });
    AdvanceMs(c.off_ms);
    SetLayer([](EncodeLayerConfig* l) { l->active = 1; });
    PushEncoded();
    std::lock_guard<std::mutex> lock(script_->mutex);
    EXPECT_EQ(c.expected_type, script_->frame_types.back()) << c.off_ms;
  }
}

// A hardware (VideoToolbox) layer off for longer than the re-enable interval
// gets a new encoder when it comes back; within the interval it keeps it.
TEST_F(EncodeNodeTest, VideoToolboxLayerIsRecreatedAfterTheReenableInterval) {
  script_->info.hardware = 1;
  script_->info.implementation_name = "VideoToolbox";
  section().reenable_interval_ms = 100;
  Make();
  PushEncoded();
  struct Case {
    int64_t off_ms;
    int init_calls;
  };
  for (const Case& c : {Case{50, 1}, Case{500, 2}}) {
    const int64_t drops = stats().layer_off_drops.load();
    SetLayer([](EncodeLayerConfig* l) { l->active = 0; });
    ASSERT_EQ(0, Push());
    WaitUntil([&] { return stats().layer_off_drops.load() > drops; });
    // Push() itself moves the clock by 40 ms.
    AdvanceMs(c.off_ms - 40);
    SetLayer([](EncodeLayerConfig* l) { l->active = 1; });
    PushEncoded();
    std::lock_guard<std::mutex> lock(script_->mutex);
    EXPECT_EQ(c.init_calls, script_->init_calls) << c.off_ms;
  }
}

TEST_F(EncodeNodeTest, UnitWithFragmentsOutsideThePayloadIsDropped) {
  script_->shape = [](NBRBuffer* unit) {
    StreamMemory* m = unit->memory(0)->as_stream_memory();
    StreamFragment outside;
    outside.offset = m->size() + 4;
    outside.length = 2;
    m->fragments().assign(1, outside);
  };
  LogCapture logs;
  Make();
  PushEncoded();
  WaitUntil([&] { return stats().scale_or_encoder_drops.load() == 1; });
  EXPECT_EQ(0u, sink_.count());
  EXPECT_TRUE(logs.Contains("kNBRCodecErrorFrameDropped"));
}

// Fragment lists the VUI rewriter refuses are lost output frames (the
// packetizer trusts fragments): an empty fragment, one running past the
// payload's end. Each is counted and reported, and the next good unit goes
// out again.
TEST_F(EncodeNodeTest, RefusedFragmentListsAreLostFrames) {
  struct Case {
    const char* name;
    std::function<void(StreamMemory*)> damage;
  };
  const Case cases[] = {
      {"empty fragment",
       [](StreamMemory* m) { m->fragments().front().length = 0; }},
      {"past the end",
       [](StreamMemory* m) { m->fragments().back().length = m->size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> damage{true};
    script_->shape = [&](NBRBuffer* unit) {
      if (damage.load())
        c.damage(unit->memory(0)->as_stream_memory());
    };
    LogCapture logs;
    Make();
    PushEncoded();
    WaitUntil([&] { return stats().scale_or_encoder_drops.load() == 1; });
    EXPECT_EQ(0u, sink_.count());
    EXPECT_TRUE(logs.Contains("kNBRCodecErrorFrameDropped"));
    damage = false;
    PushEncoded();
    WaitUntil([&] { return sink_.count() == 1; });
    EXPECT_EQ(1u, stats().scale_or_encoder_drops.load());
    node_->set_state(kNull);
    node_.reset();
    sink_.Take();
    script_->shape = nullptr;
    stats().scale_or_encoder_drops = 0;
  }
}

// A parameter set the rewriter cannot parse stays as the encoder wrote it
// and the unit still goes out, with "rewrite VUI failed!".
TEST_F(EncodeNodeTest, UnparsableSpsStillGoesOut) {
  script_->shape = [](NBRBuffer* unit) {
    // A key unit led by a truncated SPS (type 7, no body).
    const uint8_t bytes[] = {0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x65, 0x88, 0x84};
    unit->memories().clear();
    unit->append_memory(StreamMemory::FromAnnexB(bytes, sizeof(bytes)));
  };
  LogCapture logs;
  Make();
  PushEncoded();
  WaitUntil([&] { return sink_.count() == 1; });
  EXPECT_TRUE(logs.Contains("rewrite VUI failed!"));
  EXPECT_EQ(0u, stats().scale_or_encoder_drops.load());
  std::vector<std::unique_ptr<NBRBuffer>> units = sink_.Take();
  ASSERT_EQ(1u, units.size());
  const StreamMemory* m = units[0]->memory(0)->as_stream_memory();
  ASSERT_NE(nullptr, m);
  ASSERT_GE(m->size(), 5u);
  EXPECT_EQ(0x67, m->data()[4]) << "the encoder's SPS stays in place";
}

TEST_F(EncodeNodeTest, CallbacksFromTheEncoderThreadAgainstConfiguration) {
  script_->async = true;
  Make();
  std::atomic<bool> done{false};
  std::thread changer([&] {
    int i = 0;
    while (!done.load()) {
      SetLayer([&](EncodeLayerConfig* l) {
        l->target_bitrate = 200000 + (i % 5) * 10000;
        l->frame_rate = 30 + (i % 3);
      });
      feedback().key_frame_request.store((i % 7) == 0);
      ++i;
      std::this_thread::yield();
    }
  });
  // Each frame's unit is awaited: a callback thread left far behind would
  // otherwise count as an encoder without output (11 frames in flight).
  for (int i = 0; i < 40; ++i) {
    PushEncoded();
    sink_.WaitFor(static_cast<size_t>(i) + 1);
  }
  done.store(true);
  changer.join();
  sink_.WaitFor(40);
  EXPECT_EQ(40u, sink_.count());
}

// With the multi-slice feature on, low latency waits for the far end's
// switch (message 3013): its arrival re-creates the encoder in low latency.
TEST_F(EncodeNodeTest, MultiSliceSwitchRecreatesTheEncoderInLowLatency) {
  section().multi_slice_feature.store(true);
  section().low_latency = true;
  Make();
  PushEncoded();
  {
    std::lock_guard<std::mutex> lock(script_->mutex);
    EXPECT_EQ(0, script_->last_settings.low_latency);
  }
  NBRMessage unparsable(3013);
  node_->on_message(unparsable);
  NBRMessage off(3013);
  off.fields().set(1030, NbrMessageValue::FromBool(false));
  node_->on_message(off);
  PushEncoded();
  {
    std::lock_guard<std::mutex> lock(script_->mutex);
    EXPECT_EQ(1, script_->init_calls);
  }
  NBRMessage on(3013);
  on.fields().set(1030, NbrMessageValue::FromBool(true));
  node_->on_message(on);
  PushEncoded();
  std::lock_guard<std::mutex> lock(script_->mutex);
  EXPECT_EQ(2, script_->init_calls);
  EXPECT_EQ(1, script_->last_settings.low_latency);
}

// The user SEI of a frame and the digest of every N-th frame go out as SEI
// NAL units after the frame's own units.
TEST_F(EncodeNodeTest, AttachmentAndDigestTravelAsSei) {
  section().hash_interval = 2;
  Make();
  for (int i = 0; i < 3; ++i) {
    auto frame = NBRVideoFrame::CreateI420(160, 120);
    frame->set_timestamp_us(next_us_);
    next_us_ += 40000;
    if (i == 1) {
      frame->set_native_handle(
          std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 8}));
    }
    std::unique_ptr<NBRBuffer> buffer = std::move(frame);
    const int before = script_->encode_calls();
    ASSERT_EQ(0, node_->on_push(nullptr, buffer));
    WaitUntil([&] { return script_->encode_calls() > before; });
  }
  sink_.WaitFor(3);
  std::vector<std::unique_ptr<NBRBuffer>> units = sink_.Take();
  std::vector<size_t> sei_counts;
  for (const auto& unit : units) {
    const StreamMemory* m = unit->memory(0)->as_stream_memory();
    size_t sei = 0;
    for (const StreamFragment& f : m->fragments())
      sei += (m->data()[f.offset] & 0x1F) == 6 ? 1 : 0;
    sei_counts.push_back(sei);
  }
  // Frame 0: digest; frame 1: user SEI only; frame 2: digest.
  EXPECT_EQ((std::vector<size_t>{1, 1, 1}), sei_counts);
  EXPECT_GT(stats().sei_bit_rate.Total(), 0u);
  EXPECT_EQ(2u, stats().hash_rate.Total());
}

TEST(EncodeSkipGateTest, Hysteresis) {
  EncodeSkipGate gate(10, 5);
  const struct {
    int64_t value;
    bool skip;
    int32_t state;
  } steps[] = {{10, false, 1}, {11, true, 0}, {7, true, 0},
               {5, true, 0},   {4, false, 1}, {8, false, 1}};
  for (const auto& s : steps) {
    EXPECT_EQ(s.skip, gate.Skip(s.value)) << s.value;
    EXPECT_EQ(s.state, gate.state()) << s.value;
  }
}

}  // namespace video_encode_test
}  // namespace nbr
