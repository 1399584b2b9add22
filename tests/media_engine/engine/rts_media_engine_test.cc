#include "media_engine/engine/rts_media_engine.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

// An audio engine whose parameter 101 lists the given formats.
class FormatListEngine : public VaeEngine {
 public:
  struct Format {
    int32_t rate, channels, alloc, bitrate, duration, trans, aot, codec;
  };
  explicit FormatListEngine(std::vector<Format> formats)
      : formats_(std::move(formats)) {}
  VexoAudioOutputStream* create_output_stream(const std::string&) override {
    return nullptr;
  }
  void destroy_output_stream(VexoAudioOutputStream*) override {}
  size_t get_parameter_size(int32_t parameter) override {
    return parameter == 101 ? formats_.size() * 36 + extra_size : 0;
  }
  int32_t get_parameter(int32_t, void* data, size_t size) override {
    if (fail)
      return -1;
    uint8_t* out = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < formats_.size() && (i + 1) * 36 <= size; ++i) {
      const Format& f = formats_[i];
      const int32_t values[8] = {f.rate,     f.channels, f.alloc, f.bitrate,
                                 f.duration, f.trans,    f.aot,   f.codec};
      memcpy(out + i * 36, values, sizeof(values));
      out[i * 36 + 32] = 0;
    }
    return 0;
  }
  bool fail = false;
  size_t extra_size = 0;

 private:
  std::vector<Format> formats_;
};

FormatListEngine::Format Opus() {
  return {48000, 2, 64000, 64000, 20, 5, -1, 10001};
}
FormatListEngine::Format Aac() {
  return {44100, 2, 96000, 96000, 20, 2, 2, 10004};
}

TEST(PullModeMediaEngineTest, AudioCapabilitiesKeepMp4aLatmOnlyInPullMode) {
  FormatListEngine audio({Opus(), Aac(), {8000, 1, 0, 0, 20, 9, 0, 20000}});
  NBRMediaEngineOptions options;
  NBRMediaEngine normal(nullptr, nullptr, nullptr, nullptr, nullptr, &audio,
                        options);
  NBRRtsMediaEngine pull(nullptr, nullptr, nullptr, nullptr, nullptr, &audio,
                         options);
  std::vector<NBRAudioCodecCapability> a = normal.build_audio_codec_list();
  std::vector<NBRAudioCodecCapability> b = pull.build_audio_codec_list();
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ(10001, a[0].codec_type);
  EXPECT_EQ(10006, a[1].codec_type);  // unknown codec
  EXPECT_EQ(5, a[1].aac_trans_type);  // 9 is out of range
  ASSERT_EQ(3u, b.size());
  EXPECT_EQ(10004, b[1].codec_type);
  EXPECT_EQ(44100, b[1].sample_rate);
  EXPECT_EQ(2, b[1].aac_trans_type);
  EXPECT_EQ(2, b[1].aac_aot);
}

TEST(PullModeMediaEngineTest, AudioCapabilitiesEmptyOnFailure) {
  FormatListEngine empty({});
  EXPECT_TRUE(NBRReadAudioCodecCapabilities(&empty, true).empty());
  FormatListEngine failing({Opus()});
  failing.fail = true;
  EXPECT_TRUE(NBRReadAudioCodecCapabilities(&failing, true).empty());
  EXPECT_TRUE(NBRReadAudioCodecCapabilities(nullptr, true).empty());
  FormatListEngine partial({Opus()});
  partial.extra_size = 20;  // a trailing partial entry is not read
  EXPECT_EQ(1u, NBRReadAudioCodecCapabilities(&partial, true).size());
}

TEST(PullModeMediaEngineTest, VideoCodecsPredefinedOrFromFactory) {
  NBRMediaEngineOptions options;
  options.predefined_codecs = true;
  NBRRtsMediaEngine predefined(nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, options);
  auto factory =
      std::make_unique<test::RecordingFactory<NBRVideoEncodeNodeSettings>>();
  factory->codecs = {0x01010101};
  predefined.node_factory_registry()->set("video_encode", std::move(factory));
  test::LogCapture log;
  EXPECT_EQ((std::vector<uint32_t>{0x02050100, 0x0C0B0105}),
            predefined.build_video_codec_list());
  EXPECT_TRUE(log.Contains("use predefined codec in rts pull mode"));

  options.predefined_codecs = false;
  NBRRtsMediaEngine supported(nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, options);
  // Without a video encode factory (the binary installed the video one).
  supported.node_factory_registry()->set("video_encode", nullptr);
  EXPECT_TRUE(supported.build_video_codec_list().empty());  // no factory
  factory =
      std::make_unique<test::RecordingFactory<NBRVideoEncodeNodeSettings>>();
  factory->codecs = {0x01010101};
  supported.node_factory_registry()->set("video_encode", std::move(factory));
  EXPECT_EQ((std::vector<uint32_t>{0x01010101}),
            supported.build_video_codec_list());
  EXPECT_TRUE(log.Contains("use supported_codecs in rts pull mode"));
}

TEST(PullModeMediaEngineTest, InitTurnsStatisticsOffAndRunsOnlyReportTask) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  NBRMediaEngineOptions options;
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    {
      NBRMediaEngine normal(nullptr, nullptr, worker.get(), nullptr, nullptr,
                            nullptr, options);
      normal.Init();
      EXPECT_TRUE(normal.global_context()->collect_cpu_usage);
      // The report and monitor steps and the topology task run at once; the
      // performance task runs later on the stats thread.
      std::vector<std::string> ran = normal.ran_tasks();
      ran.erase(std::remove(ran.begin(), ran.end(), "update_performance_task"),
                ran.end());
      EXPECT_EQ((std::vector<std::string>{"update_report_task",
                                          "performance_monitor_task",
                                          "print_topology_task"}),
                ran);
    }
    {
      test::LogCapture log;
      NBRRtsMediaEngine pull(nullptr, nullptr, worker.get(), nullptr, nullptr,
                             nullptr, options);
      pull.Init();
      EXPECT_FALSE(pull.global_context()->collect_cpu_usage);
      EXPECT_TRUE(
          log.Contains("turn performance statistics off in rts pull "
                       "mode"));
      EXPECT_EQ((std::vector<std::string>{"update_report_task"}),
                pull.ran_tasks());
    }
  });
  worker->Stop();
}

}  // namespace
}  // namespace nbr
