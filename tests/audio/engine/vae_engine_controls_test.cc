// The engine's screen capture (through the screen input pipeline and its
// external device), filters, loopback calls and device-state records.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_audio_screen_input_pipeline.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/node/nbr_audio_device_node.h"
#include "tests/audio/engine/vae_sox_tone.h"

namespace vexo {
namespace {

class ControlsApiLog : public IVexoAudioEventHandler {
 public:
  void on_api_call_error(const char* name,
                         int32_t error,
                         const char* parameters) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(name) + " " + std::to_string(error) + " " +
                     parameters);
    cv_.notify_all();
  }
  bool WaitFor(const std::string& head, const std::string& fragment) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& line : lines_) {
        if (line.compare(0, head.size(), head) == 0 &&
            line.find(fragment) != std::string::npos)
          return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class VaeEngineControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = VexoAudioEngineImp::create_engine();
    ASSERT_NE(nullptr, engine_);
    engine_->add_event_handler(&log_);
    ASSERT_TRUE(engine_->sync_worker());
  }
  void TearDown() override {
    engine_->remove_event_handler(&log_);
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  ControlsApiLog log_;
  VexoAudioEngineImp* engine_ = nullptr;
};

TEST_F(VaeEngineControlsTest, ExternalScreenAudioReachesTheScreenNode) {
  std::vector<int16_t> tone = SoxTone(48000, 2, 0.02, 440);
  ASSERT_EQ(1920u, tone.size());
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(tone.data());
  buffer.length = tone.size() * sizeof(int16_t);
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 2;
  buffer.format.codec_type = 10000;
  // Before screen capture runs nothing takes the buffer.
  EXPECT_EQ(-1, engine_->push_external_screen_buffer(&buffer));

  ASSERT_EQ(0, engine_->enable_screen_capture(true, true));
  EXPECT_TRUE(engine_->screen_capture_active());
  VaeAudioScreenInputPipeline* screen =
      engine_->pipeline_manager()->screen_input_pipeline();
  EXPECT_EQ(VaeAudioScreenInputPipeline::kExternalDevice,
            screen->source_index());
  EXPECT_FALSE(
      engine_->audio_context()->capture_device_state.screen_on_platform_device);

  const uint64_t before = engine_->audio_context()->screen_audio_stats.frames;
  EXPECT_EQ(0, engine_->push_external_screen_buffer(&buffer));
  // 20 ms pushed: two 10 ms blocks reached the screen input node.
  EXPECT_EQ(before + 2, engine_->audio_context()->screen_audio_stats.frames);

  // The format checks come before the pipeline.
  buffer.format.codec_type = 10001;
  EXPECT_EQ(-2, engine_->push_external_screen_buffer(&buffer));
  buffer.format.codec_type = 10000;
  buffer.format.sample_rate = 22050;
  EXPECT_EQ(-2, engine_->push_external_screen_buffer(&buffer));
  buffer.format.sample_rate = 48000;

  // The external source needs no playout; restarting leaves it alone.
  engine_->restart_screen_capture();
  EXPECT_TRUE(screen->device(1)->IsCapturing());

  ASSERT_EQ(0, engine_->enable_screen_capture(false, true));
  EXPECT_FALSE(engine_->screen_capture_active());
  EXPECT_FALSE(screen->device(1)->IsCapturing());
  EXPECT_EQ(-1, engine_->push_external_screen_buffer(&buffer));
}

TEST_F(VaeEngineControlsTest,
       PlatformScreenDeviceFailureLeavesCaptureInactive) {
  // There is no platform screen-audio device here: the start fails.
  EXPECT_EQ(-1, engine_->enable_screen_capture(true, false));
  EXPECT_FALSE(engine_->screen_capture_active());
  EXPECT_EQ(-2, engine_->set_screen_device_id(nullptr));
}

TEST_F(VaeEngineControlsTest, NullFilterIsReported) {
  engine_->register_audio_filter(1, nullptr);
  EXPECT_TRUE(
      log_.WaitFor("[va_engine] register_audio_filter -2", "invalid filter"));
  engine_->unregister_audio_filter(3, nullptr);
  EXPECT_TRUE(
      log_.WaitFor("[va_engine] unregister_audio_filter -2", "invalid filter"));
}

// Loopback audio reaches the input pipeline's loopback device node, which
// keeps its order keys increasing: an older key is refused (1) and stores
// nothing; removal answers whether the key was there.
TEST_F(VaeEngineControlsTest, LoopbackAudioReachesTheLoopbackNode) {
  nbr::NBRAudioLoopbackInputDeviceNode* node =
      engine_->pipeline_manager()->loopback_node();
  ASSERT_NE(nullptr, node);
  std::vector<int16_t> pcm(480, 1000);
  VaeAudioFrame frame;
  frame.data = pcm.data();
  frame.size = static_cast<int32_t>(pcm.size() * 2);
  frame.sample_rate = 48000;
  frame.channels = 1;
  EXPECT_EQ(0, engine_->push_loopback_audio(7, frame, 7));
  EXPECT_EQ(480u, node->buffered_samples(7));
  EXPECT_EQ(1, engine_->push_loopback_audio(7, frame, 3));
  EXPECT_EQ(480u, node->buffered_samples(7));
  VaeAudioFrame empty;
  EXPECT_EQ(0, engine_->push_loopback_audio(7, empty, 8));
  EXPECT_EQ(480u, node->buffered_samples(7));
  EXPECT_EQ(0, engine_->remove_loopback_source(7));
  EXPECT_EQ(1, engine_->remove_loopback_source(7));
}

TEST_F(VaeEngineControlsTest, DeviceStateRecords) {
  struct LayerCase {
    int32_t layer;
    const char* name;
  } cases[] = {{-1, "unknown"}, {16, "unknown"}, {15, nullptr}};
  VaeAudioDeviceState& state = engine_->audio_context()->playout_device_state;
  for (const LayerCase& c : cases) {
    state.audio_layer = c.layer;
    const VexoAudioDeviceStateInfo info = engine_->get_playout_device_info();
    EXPECT_STREQ(c.name ? c.name : vae_audio_layer_name(c.layer),
                 info.audio_layer)
        << c.layer;
  }
  VaeAudioDeviceState& capture = engine_->audio_context()->capture_device_state;
  capture.peak_level = 1234.5;
  capture.level_value_a = 7;
  capture.device_name = "Built-in Microphone";
  capture.screen_on_platform_device = true;
  const VexoAudioDeviceStateInfo info = engine_->get_capture_device_info();
  EXPECT_EQ(1234.5, info.peak_level);
  EXPECT_EQ(7, info.level_value_a);
  EXPECT_STREQ("Built-in Microphone", info.device_name);
  EXPECT_TRUE(info.screen_on_platform_device);
  EXPECT_FALSE(info.running);
}

// With the real device manager: audio pushed through the external
// recording device runs the capture side, and the capture record says so
// (there is no platform device here, so a stream alone starts nothing).
// The level queries the media engine's volume report makes: the capture
// and playout levels the device nodes meter, and each output stream's
// decoded level; other keys fail.
TEST_F(VaeEngineControlsTest, StreamsAnswerTheLevelQueries) {
  VexoAudioInputStreamImpl* input = engine_->create_input_stream("mic");
  VexoAudioOutputStreamImpl* output = engine_->create_output_stream("peer");
  VexoAudioOutputStreamImpl* quiet = engine_->create_output_stream("quiet");
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  ASSERT_NE(quiet, nullptr);
  VaeAudioContext* context = engine_->audio_context();
  context->capture_device_state.level_value_a = 12000;
  context->playout_device_state.level_value_a = 700;
  {
    std::lock_guard<std::mutex> lock(context->output_levels_mutex);
    context->output_stream_levels[output->id()] = 3000;
  }
  const struct {
    bool input;
    VexoAudioOutputStreamImpl* stream;
    int32_t key;
    int32_t result;
    int32_t value;
  } kCases[] = {
      {true, nullptr, 10010, 0, 12000}, {true, nullptr, 10013, 0, 12000},
      {true, nullptr, 10011, -1, -5},   {false, output, 30002, 0, 3000},
      {false, quiet, 30002, 0, 0},      {false, output, 30000, 0, 700},
      {false, output, 30001, -1, -5},
  };
  for (const auto& c : kCases) {
    int32_t value = -5;
    const int32_t result = c.input ? input->get_value(c.key, &value)
                                   : c.stream->get_value(c.key, &value);
    EXPECT_EQ(result, c.result) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  EXPECT_EQ(input->get_value(10010, nullptr), -1);
  engine_->destroy_output_stream(quiet);
  engine_->destroy_output_stream(output);
  engine_->destroy_input_stream(input);
}

TEST_F(VaeEngineControlsTest, CaptureRecordFollowsTheDeviceManager) {
  EXPECT_FALSE(engine_->get_capture_device_info().running);
  ASSERT_EQ(0, engine_->set_external_audio_device(1, true));
  std::vector<int16_t> tone = SoxTone(48000, 1, 0.01, 440);
  ASSERT_EQ(480u, tone.size());
  VaeAudioBuffer frame;
  frame.payload = reinterpret_cast<uint8_t*>(tone.data());
  frame.length = tone.size() * sizeof(int16_t);
  frame.format.sample_rate = 48000;
  frame.format.channel_num = 1;
  frame.format.codec_type = 10000;
  // The external recording device takes PCM once started; without a send
  // stream the engine itself does not start it. The device switch runs on
  // the device thread after the worker's task, and the device layer may
  // reopen the device once more: start it until a push is taken (bounded).
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int32_t pushed = -1;
  while (pushed != 0 && std::chrono::steady_clock::now() < deadline) {
    engine_->sync_worker();
    engine_->get_devices_num(1);
    engine_->device_manager()->start_device(1);
    pushed = engine_->push_external_record_frame(&frame);
  }
  ASSERT_EQ(0, pushed);
  EXPECT_TRUE(engine_->get_capture_device_info().running);
  EXPECT_FALSE(engine_->get_playout_device_info().running);
}

}  // namespace
}  // namespace vexo
