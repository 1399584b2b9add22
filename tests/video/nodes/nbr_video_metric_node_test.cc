#include "video/nodes/nbr_video_metric_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"
#include "tests/video/nodes/video_decode_test_doubles.h"
#include "video/decoder/nbr_video_decoder_factory.h"
#include "video/nodes/nbr_video_metric_node_factory.h"

namespace nbr {
namespace metric_node_test {

using video_decode_test::DecoderScript;
using video_decode_test::ScriptedSubFactory;

constexpr int32_t kPipelineId = 31;
constexpr int32_t kLayer = 0;

constexpr uint32_t Word(uint8_t codec,
                        uint8_t impl,
                        uint8_t profile,
                        uint8_t engine) {
  return NBRDecoderConfigWord::Make(codec, impl, profile, engine);
}

std::unique_ptr<NBRBuffer> Encoded(int64_t timestamp_ms,
                                   bool key,
                                   int32_t width = 64,
                                   int32_t height = 48) {
  const uint8_t bytes[] = {
      0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41), 0x88, 0x84, 0x21};
  auto unit = NBRBuffer::Create(kEncodedVideo);
  unit->set_timestamp_ns(timestamp_ms * 1000000);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->picture_type = key ? 1 : 2;
  info->codec_type = 0;
  info->width = width;
  info->height = height;
  unit->append_memory(StreamMemory::FromAnnexB(bytes, sizeof(bytes)));
  return unit;
}

// An I420 frame whose planes hold one value each.
std::unique_ptr<NBRVideoFrame> Flat(int64_t timestamp_ms,
                                    int32_t width,
                                    int32_t height,
                                    uint8_t value) {
  auto frame = NBRVideoFrame::CreateI420(width, height);
  for (int p = 0; p < 3; ++p) {
    const int32_t rows = p == 0 ? height : (height + 1) / 2;
    for (int32_t r = 0; r < rows; ++r)
      memset(frame->plane_data(p) + r * frame->stride(p), value,
             frame->stride(p));
  }
  frame->set_timestamp_ns(timestamp_ms * 1000000);
  return frame;
}

// Decodes every unit into a picture of the unit's size and timestamp whose
// planes hold the script's value.
struct FlatScript {
  std::mutex mutex;
  uint8_t value = 100;
  std::vector<uint32_t> created;
  std::vector<int64_t> decoded;
  std::vector<int32_t> delivered_results;
};

class FlatDecoder : public NBRVideoDecoder {
 public:
  FlatDecoder(std::shared_ptr<FlatScript> script, bool hardware)
      : script_(std::move(script)), hardware_(hardware) {}
  int32_t init(const NBRVideoDecoderSettings&) override { return 0; }
  int32_t release() override { return 0; }
  int32_t decode(const NBRBuffer* unit) override {
    const NBREncodedVideoInfo* info = unit->encoded_video_info();
    uint8_t value;
    {
      std::lock_guard<std::mutex> lock(script_->mutex);
      script_->decoded.push_back(unit->timestamp_ns());
      value = script_->value;
    }
    auto picture = Flat(0, static_cast<int32_t>(info->width),
                        static_cast<int32_t>(info->height), value);
    picture->set_timestamp_ns(unit->timestamp_ns());
    const int32_t result = callback()->on_decoded_image(std::move(picture));
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->delivered_results.push_back(result);
    return 0;
  }
  NBRVideoDecoderInfo info() const override {
    NBRVideoDecoderInfo info;
    info.is_hardware = hardware_;
    info.implementation_name = hardware_ ? "Hardware" : "Flat";
    return info;
  }

 private:
  std::shared_ptr<FlatScript> script_;
  const bool hardware_;
};

class FlatSubFactory : public NBRVideoDecoderFactoryInterface {
 public:
  FlatSubFactory(std::vector<uint32_t> configs,
                 std::shared_ptr<FlatScript> script,
                 bool hardware)
      : configs_(std::move(configs)),
        script_(std::move(script)),
        hardware_(hardware) {}
  std::vector<uint32_t> supported_configs() override { return configs_; }
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->created.push_back(config);
    return std::make_unique<FlatDecoder>(script_, hardware_);
  }

 private:
  std::vector<uint32_t> configs_;
  std::shared_ptr<FlatScript> script_;
  const bool hardware_;
};

class MetricNodeTest : public ::testing::Test {
 protected:
  MetricNodeTest()
      : context_(0),
        description_{kPipelineId, 7},
        pipeline_(nullptr, &context_, "venc", &manager_, &description_),
        script_(std::make_shared<FlatScript>()),
        hw_script_(std::make_shared<FlatScript>()),
        threaded_script_(std::make_shared<DecoderScript>()) {
    context_.add_video_send_pipeline(kPipelineId, 1, 1);
    send_ = context_.find_video_send_subpipeline_context(kPipelineId);
    send_->metric_flag = true;
    statistics_ = context_.find_sub_pipeline_statistics(kPipelineId);
  }
  ~MetricNodeTest() override {
    if (node_)
      node_->set_state(kNull);
  }

  PsnrConfig& config() { return context_.video_settings().psnr; }

  // `threaded`: the software decoder delivers on its own thread.
  void Make(bool manual = true,
            bool with_hardware = false,
            bool threaded = false) {
    NBRVideoMetricNodeSettings settings;
    settings.name = "VMT31_0";
    settings.pipeline_id = kPipelineId;
    settings.stream_index = kLayer;
    std::unique_ptr<NBRVideoDecoderFactoryInterface> software;
    if (threaded) {
      software = std::make_unique<ScriptedSubFactory>(
          std::vector<uint32_t>{Word(0, 1, 5, 1)}, threaded_script_, false,
          "Threaded");
    } else {
      software = std::make_unique<FlatSubFactory>(
          std::vector<uint32_t>{Word(0, 1, 5, 1)}, script_, false);
    }
    settings.shared_object = std::make_shared<NBRVideoDecoderFactory>(
        std::move(software), nullptr,
        with_hardware
            ? std::make_unique<FlatSubFactory>(
                  std::vector<uint32_t>{Word(0, 2, 5, 5)}, hw_script_, true)
            : nullptr);
    node_ = std::make_unique<NBRVideoMetricNode>(nullptr, settings);
    node_->set_manual_decode_for_testing(manual);
    node_->set_pipeline(&pipeline_);
    encoded_port_ = node_->create_input_port(
        {{kPortKeyMetricInput, NbrMessageValue::FromInt32(2)}});
    source_port_ = node_->create_input_port(
        {{kPortKeyMetricInput, NbrMessageValue::FromInt32(4)}});
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }

  int32_t PushEncoded(std::unique_ptr<NBRBuffer> unit) {
    return node_->on_push(encoded_port_, unit);
  }
  int32_t PushSource(std::unique_ptr<NBRBuffer> frame) {
    return node_->on_push(source_port_, frame);
  }
  // Pushes a frame pair and decodes it at once.
  void Step(int64_t ms, bool key, uint8_t value = 100) {
    PushSource(Flat(ms, 64, 48, value));
    PushEncoded(Encoded(ms, key));
    while (node_->decode_next_for_testing()) {
    }
  }
  size_t Decoded() {
    std::lock_guard<std::mutex> lock(script_->mutex);
    return script_->decoded.size();
  }
  std::vector<int32_t> Delivered() {
    std::lock_guard<std::mutex> lock(script_->mutex);
    return script_->delivered_results;
  }

  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::shared_ptr<FlatScript> script_;
  std::shared_ptr<FlatScript> hw_script_;
  std::shared_ptr<DecoderScript> threaded_script_;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  std::unique_ptr<NBRVideoMetricNode> node_;
  NBRInputPort* encoded_port_ = nullptr;
  NBRInputPort* source_port_ = nullptr;
};

// "decNum" limits the frames decoded after each key frame: 0 decodes key
// frames only, 5 a key frame and the next five, absent all of them.
TEST_F(MetricNodeTest, DecNumLimitsFramesAfterKeyFrame) {
  struct Case {
    std::optional<int32_t> dec_num;
    size_t decoded;
  };
  const Case cases[] = {{0, 2}, {5, 12}, {std::nullopt, 16}, {-1, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dec_num.value_or(-100));
    script_->decoded.clear();
    config().decNum = c.dec_num;
    Make();
    int64_t ms = 1000;
    for (int gop = 0; gop < 2; ++gop) {
      for (int i = 0; i < 8; ++i)
        Step(ms += 33, i == 0);
    }
    EXPECT_EQ(c.decoded, Decoded());
    node_->set_state(kNull);
  }
}

// Delta frames before the first key frame are not decoded.
TEST_F(MetricNodeTest, GateOpensAtKeyFrame) {
  Make();
  Step(100, false);
  Step(133, false);
  EXPECT_EQ(0u, Decoded());
  EXPECT_FALSE(node_->gate_open());
  Step(166, true);
  EXPECT_TRUE(node_->gate_open());
  EXPECT_EQ(1u, Decoded());
}

// With "freq" 3 the first matched picture gives a PSNR, then every third;
// identical pictures give the 99.9 dB cap in every plane.
TEST_F(MetricNodeTest, FreqSamplesEveryThirdPicture) {
  config().freq = 3;
  Make();
  for (int i = 0; i < 7; ++i)
    Step(1000 + i * 33, i == 0);
  const std::vector<int32_t> expected = {0, 2008, 2008, 0, 2008, 2008, 0};
  EXPECT_EQ(expected, Delivered());
  auto& samples = *statistics_->psnr[kLayer];
  EXPECT_EQ(999, samples.key[0].Average(60000));
  EXPECT_EQ(999, samples.other[1].Average(60000));
  EXPECT_EQ(999, samples.other[2].Average(60000));
}

// The PSNR of a picture against a different source lands in the samples
// in tenths of a decibel: 10 log10(255^2 / 20^2) = 22.1 dB.
TEST_F(MetricNodeTest, PsnrOfDifferentPictures) {
  Make();
  script_->value = 100;
  Step(500, true, 120);
  ASSERT_EQ(std::vector<int32_t>{0}, Delivered());
  EXPECT_EQ(221, statistics_->psnr[kLayer]->key[0].Average(60000));
  EXPECT_EQ(221, statistics_->psnr[kLayer]->key[2].Average(60000));
}

// A source of another size is scaled to the decoded size ("align_ref"
// false) or the decoded picture to the source size (true); both give a
// PSNR.
TEST_F(MetricNodeTest, SizeMismatchIsScaled) {
  for (bool align_ref : {false, true}) {
    SCOPED_TRACE(align_ref);
    script_->delivered_results.clear();
    config().align_ref = align_ref;
    Make();
    EXPECT_EQ(align_ref, node_->align_ref());
    PushEncoded(Encoded(700, true, 320, 180));
    PushSource(Flat(700, 640, 360, 0));
    while (node_->decode_next_for_testing()) {
    }
    EXPECT_EQ(std::vector<int32_t>{0}, Delivered());
    node_->set_state(kNull);
  }
}

// A picture without pending information answers 2004 and leaves the
// queues alone; one outside kPlaying answers 2007.
TEST_F(MetricNodeTest, UnmatchedPicture) {
  Make();
  PushSource(Flat(40, 64, 48, 1));
  EXPECT_EQ(2004, node_->on_decoded_image(Flat(41, 64, 48, 1)));
  EXPECT_EQ(1u, node_->source_queue_size());
  node_->set_state(kPaused);
  EXPECT_EQ(2007, node_->on_decoded_image(Flat(40, 64, 48, 1)));
}

// A third encoded frame while two wait is refused and closes the gate
// until the next key frame.
TEST_F(MetricNodeTest, FullEncodedQueueClosesTheGate) {
  Make();
  PushEncoded(Encoded(1, true));
  PushEncoded(Encoded(2, false));
  EXPECT_EQ(2u, node_->encoded_queue_size());
  EXPECT_EQ(0, PushEncoded(Encoded(3, false)));
  EXPECT_FALSE(node_->gate_open());
  while (node_->decode_next_for_testing()) {
  }
  PushEncoded(Encoded(4, false));
  EXPECT_EQ(0u, node_->encoded_queue_size());
  PushEncoded(Encoded(5, true));
  EXPECT_EQ(1u, node_->encoded_queue_size());
}

// Error 2009 forces a reset at the next key frame; delta frames before it
// fail with 2001.
TEST_F(MetricNodeTest, ReplaceDecoderWaitsForKeyFrame) {
  Make();
  Step(10, true);
  ASSERT_NE(nullptr, node_->decoder());
  node_->on_decode_error(2009);
  EXPECT_TRUE(node_->reset_needed());
  test::LogCapture log;
  Step(43, false);
  Step(76, false);
  EXPECT_TRUE(log.Contains("reset decoder failed with code 2001"));
  EXPECT_EQ(1u, Decoded());
  Step(109, true);
  EXPECT_FALSE(node_->reset_needed());
  EXPECT_EQ(2u, Decoded());
  node_->on_decode_error(2010);  // other codes are ignored
  EXPECT_FALSE(node_->reset_needed());
}

// A frame whose smaller side reaches "min_hwdec_resolution" asks for a
// hardware decoder; without the hardware permission and with software
// H.264 present the software one is taken.
TEST_F(MetricNodeTest, MinHwdecResolutionChoosesHardware) {
  config().min_hwdec_resolution = 720;
  context_.video_recv_settings().decode.h264_hw_permission = true;
  Make(true, /*with_hardware=*/true);
  PushEncoded(Encoded(10, true, 1280, 720));
  node_->decode_next_for_testing();
  EXPECT_EQ(2, NBRDecoderConfigWord::Implementation(node_->decoder_config()));
  ASSERT_EQ(1u, hw_script_->created.size());

  context_.video_recv_settings().decode.h264_hw_permission = false;
  node_->set_state(kNull);
  hw_script_->created.clear();
  Make(true, true);
  PushEncoded(Encoded(20, true, 1280, 720));
  node_->decode_next_for_testing();
  EXPECT_EQ(1, NBRDecoderConfigWord::Implementation(node_->decoder_config()));
  EXPECT_TRUE(hw_script_->created.empty());
}

// A cleared metric flag or an excluded layer ends the metric at the next
// frame; a node that is not started refuses with 1002.
TEST_F(MetricNodeTest, MetricEndStopsTheNode) {
  Make();
  EXPECT_TRUE(node_->started());
  send_->metric_flag = false;
  EXPECT_EQ(0, PushEncoded(Encoded(1, true)));
  EXPECT_FALSE(node_->started());
  send_->metric_flag = true;
  EXPECT_EQ(1002, PushEncoded(Encoded(2, true)));
  node_->set_state(kNull);
  send_->excluded_layers = 1u << kLayer;
  Make();
  EXPECT_FALSE(node_->started());
}

// The factory makes metric nodes by name.
TEST(MetricNodeFactoryTest, CreatesNamedNode) {
  NBRVideoMetricNodeFactory factory;
  NBRVideoMetricNodeSettings settings;
  settings.name = "VMT5_1";
  test::LogCapture log;
  std::unique_ptr<NBRNode> node = factory.create(&settings);
  ASSERT_NE(nullptr, node);
  EXPECT_EQ("VMT5_1", node->name());
  EXPECT_TRUE(log.Contains("metric node created with name: VMT5_1"));
}

// The three threads: source and encoded frames pushed from two upstream
// threads, decoding on "video_metric_thread" with pictures delivered from
// the decoder's own thread, and the end of the metric reached from both
// upstream threads at once (stop runs once).
TEST_F(MetricNodeTest, ThreeThreads) {
  threaded_script_->own_thread = true;
  Make(/*manual=*/false, /*with_hardware=*/false, /*threaded=*/true);
  std::atomic<bool> go{false};
  auto pusher = [&](bool encoded) {
    while (!go.load()) {
    }
    for (int i = 0; i < 300; ++i) {
      const int64_t ms = 1000 + i * 33;
      if (encoded)
        PushEncoded(Encoded(ms, i % 30 == 0));
      else
        PushSource(Flat(ms, 64, 48, 50));
      if (i == 250)
        send_->metric_flag = false;
    }
  };
  std::thread encoded_thread(pusher, true);
  std::thread source_thread(pusher, false);
  go = true;
  encoded_thread.join();
  source_thread.join();
  EXPECT_FALSE(node_->started());
}

}  // namespace metric_node_test
}  // namespace nbr
