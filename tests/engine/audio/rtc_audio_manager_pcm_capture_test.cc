#include "engine/audio/rtc_audio_manager_pcm_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/vexo_audio_engine_component.h"
#include "engine/audio/rtc_audio_manager.h"

namespace vexo {
namespace {

class ScriptedInputStream : public VexoAudioInputStream {
 public:
  int32_t set_value(int32_t key, const VaeValue& value) override {
    values[key] = value;
    return 0;
  }
  void set_mute(bool) override {}
  void update_stream_format(const VaeAudioFormat&) override {}
  void set_stream_format(const VaeAudioFormat& f) override { format = f; }
  int32_t start_stream() override {
    calls.push_back("start");
    return 0;
  }
  int32_t stop_stream() override {
    calls.push_back("stop");
    return 0;
  }
  void set_input_stream_sink(VexoAudioInputStreamSink* s) override {
    calls.push_back(s ? "sink" : "no sink");
    sink = s;
  }
  // A capture buffer of `octets` as the engine's capture thread hands it.
  int32_t Deliver(size_t octets) {
    VaeAudioBuffer buffer;
    buffer.length = octets;
    return sink ? sink->on_push_audio_buffer(this, buffer) : -100;
  }

  std::map<int32_t, VaeValue> values;
  VaeAudioFormat format;
  std::vector<std::string> calls;
  VexoAudioInputStreamSink* sink = nullptr;
};

class CountingSink : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    octets += buffer.length;
    return 7;
  }
  size_t octets = 0;
};

class PcmCaptureTapTest : public ::testing::Test {
 protected:
  PcmCaptureTapTest()
      : tap_(PcmCaptureStreams{
                 [this](const char* name) -> VexoAudioInputStream* {
                   names_.push_back(name);
                   stream_ = std::make_unique<ScriptedInputStream>();
                   return stream_.get();
                 },
                 [this](VexoAudioInputStream* s) {
                   EXPECT_EQ(s, stream_.get());
                   ++destroyed_;
                 }},
             [this] { return now_us_; }) {}

  PcmCaptureConfig Config(int mode) {
    PcmCaptureConfig config;
    config.mode = mode;
    config.sample_rate = 16000;
    config.channels = 2;
    config.stream_name = "tap";
    return config;
  }

  int64_t now_us_ = 5;
  std::vector<std::string> names_;
  std::unique_ptr<ScriptedInputStream> stream_;
  int destroyed_ = 0;
  CountingSink sink_;
  PcmCaptureTap tap_;
};

TEST_F(PcmCaptureTapTest, ModeSelectsTheMixAndFormat) {
  struct Case {
    int mode;
    int far_end;  // -1 not written, else 0/1
    int microphone;
  };
  const Case cases[] = {{0, 1, 1}, {1, 0, -1}, {2, 1, 0}, {7, -1, -1}};
  for (const Case& c : cases) {
    tap_.Configure(&sink_, "tap");
    ASSERT_EQ(tap_.Start(Config(c.mode)), 0);
    ASSERT_TRUE(stream_);
    auto read = [this](int32_t key) {
      auto it = stream_->values.find(key);
      return it == stream_->values.end() ? -1 : (it->second.AsBool() ? 1 : 0);
    };
    EXPECT_EQ(read(10002), c.far_end) << c.mode;
    EXPECT_EQ(read(10003), c.microphone) << c.mode;
    EXPECT_EQ(read(10012), 0);
    EXPECT_EQ(stream_->format.sample_rate, 16000);
    EXPECT_EQ(stream_->format.channel_num, 2);
    EXPECT_EQ(stream_->format.bitrate_bps, 64000);
    EXPECT_EQ(stream_->format.alloc_bitrate_bps, 0);
    EXPECT_EQ(stream_->format.codec_type, 10000);
    EXPECT_EQ(stream_->calls, (std::vector<std::string>{"sink", "start"}));
    tap_.Stop();
    tap_.Clear();
  }
  EXPECT_EQ(destroyed_, 4);
  EXPECT_EQ(names_, std::vector<std::string>(4, "tap"));
}

TEST_F(PcmCaptureTapTest, StartNeedsSinkFormatAndNoStream) {
  tap_.Configure(nullptr, "tap");
  tap_.Start(Config(0));
  PcmCaptureConfig no_rate = Config(0);
  no_rate.sample_rate = 0;
  tap_.Configure(&sink_, "tap");
  tap_.Start(no_rate);
  EXPECT_TRUE(names_.empty());
  tap_.Start(Config(0));
  tap_.Start(Config(0));
  EXPECT_EQ(names_.size(), 1u);
}

TEST_F(PcmCaptureTapTest, PassesBuffersAndMeasuresPerSecond) {
  tap_.Configure(&sink_, "tap");
  tap_.Start(Config(0));
  ScriptedInputStream* stream = stream_.get();
  EXPECT_EQ(stream->Deliver(640), 7);  // opens the window
  now_us_ += 500000;
  stream->Deliver(640);
  now_us_ += 499999;
  stream->Deliver(640);
  PcmCaptureStats stats;
  tap_.FillStats(&stats);
  EXPECT_EQ(stats.expected_data_rate, 64000);
  EXPECT_EQ(stats.measured_data_rate, 0);
  now_us_ += 1;  // one full second since the window opened
  stream->Deliver(100);
  tap_.FillStats(&stats);
  EXPECT_EQ(stats.measured_data_rate, 1920);
  EXPECT_EQ(sink_.octets, 2020u);

  tap_.Stop();
  EXPECT_EQ(stream->calls,
            (std::vector<std::string>{"sink", "start", "no sink", "stop"}));
  EXPECT_EQ(destroyed_, 1);
}

// The manager's tap over a private audio engine of the engine (slot 13).
TEST(RtcAudioManagerPcmCaptureTest, TapOverTheEngineAudioEngine) {
  EngineContextRef context;
  CreateAudioEngineComponent(context, true, false);
  {
    RtcAudioManager manager(context);
    CountingSink sink;
    PcmCaptureConfig config;
    config.sample_rate = 48000;
    config.channels = 1;
    config.stream_name = "pcm_tap";
    PcmCaptureStats stats;
    stats.expected_data_rate = -5;
    manager.GetPcmCaptureStats(&stats);
    EXPECT_EQ(stats.expected_data_rate, -5);  // no tap yet

    EXPECT_EQ(manager.StartPcmCapture(config, &sink), 0);
    manager.GetPcmCaptureStats(&stats);
    // Only a created stream sets the expected rate.
    EXPECT_EQ(stats.expected_data_rate, 96000);
    config.sample_rate = 16000;
    EXPECT_EQ(manager.StartPcmCapture(config, &sink), 0);
    EXPECT_EQ(manager.UpdatePcmCapture(config), 0);
    manager.GetPcmCaptureStats(&stats);
    EXPECT_EQ(stats.expected_data_rate, 96000);

    EXPECT_EQ(manager.StopPcmCapture(), 0);
    stats.expected_data_rate = -5;
    manager.GetPcmCaptureStats(&stats);
    EXPECT_EQ(stats.expected_data_rate, -5);
  }
  DestroyAudioEngineComponent(context);
  EngineContextRegistry::Destroy(context.engine_id());
}

TEST(RtcAudioManagerPcmCaptureTest, NoAudioEngineNoStream) {
  EngineContextRef context;
  {
    RtcAudioManager manager(context);
    CountingSink sink;
    PcmCaptureConfig config;
    config.sample_rate = 48000;
    config.channels = 2;
    EXPECT_EQ(manager.StartPcmCapture(config, &sink), 0);
    PcmCaptureStats stats;
    manager.GetPcmCaptureStats(&stats);
    EXPECT_EQ(stats.expected_data_rate, 0);
  }
  EngineContextRegistry::Destroy(context.engine_id());
}

}  // namespace
}  // namespace vexo
