#include "audio/engine/vae_audio_sample_impl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

// The header fields and samples of a 16-bit WAV file written by the dumper.
struct WavContent {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;
};

WavContent ReadWav(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  WavContent content;
  if (bytes.size() < 44)
    return content;
  uint16_t channels;
  uint32_t rate;
  memcpy(&channels, bytes.data() + 22, 2);
  memcpy(&rate, bytes.data() + 24, 4);
  content.channels = channels;
  content.rate = static_cast<int>(rate);
  content.samples.resize((bytes.size() - 44) / 2);
  memcpy(content.samples.data(), bytes.data() + 44, content.samples.size() * 2);
  return content;
}

class AudioSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_template_buffer =
        vexo_test::TempRoot() + "/vae_sample_XXXXXX";
    char* dir_template = dir_template_buffer.data();
    ASSERT_NE(nullptr, mkdtemp(dir_template));
    dir_ = std::string(dir_template) + "/";
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  static void Enable(VexoAudioSampleImpl* sample, std::vector<int> types) {
    bool switches[VexoAudioSampleImpl::kSampleTypes] = {};
    for (int type : types)
      switches[type] = true;
    sample->set_sample_types(switches);
  }

  std::string dir_;
};

TEST_F(AudioSampleTest, FramesAreCutToTenMillisecondsAndWrittenPerText) {
  {
    VexoAudioSampleImpl sample;
    Enable(&sample, {14});
    ASSERT_EQ(0, sample.start_audio_sample(dir_));
    std::vector<int16_t> stereo(960 * 2, 1000);
    EXPECT_EQ(0, sample.on_audio_frame(14, stereo.data(), 960, 48000, 2, "3"));
    EXPECT_EQ(0, sample.stop_audio_sample());
    ASSERT_TRUE(sample.flush_tasks());
  }
  WavContent content = ReadWav(dir_ + "playback_decoder_3.wav");
  EXPECT_EQ(2, content.channels);
  EXPECT_EQ(48000, content.rate);
  EXPECT_EQ(960u, content.samples.size());  // 480 per channel
}

TEST_F(AudioSampleTest, FloatSamplesAreClampedAndTruncated) {
  {
    VexoAudioSampleImpl sample;
    Enable(&sample, {0});
    ASSERT_EQ(0, sample.start_audio_sample(dir_));
    const float samples[4] = {40000.f, -40000.f, 1.9f, -1.9f};
    EXPECT_EQ(0, sample.on_audio_frame(0, samples, 4, 8000, 1, "f"));
  }
  WavContent content = ReadWav(dir_ + "record_aec_near_in_f.wav");
  EXPECT_EQ((std::vector<int16_t>{32767, -32768, 1, -1}), content.samples);
}

TEST_F(AudioSampleTest, FrameTaskWithoutAWriterIsDropped) {
  VexoAudioSampleImpl sample;
  Enable(&sample, {3});
  ASSERT_EQ(0, sample.start_audio_sample(dir_));
  std::vector<int16_t> mono(480, 7);
  EXPECT_EQ(0, sample.on_audio_frame(7, mono.data(), 480, 48000, 1, "x"));
  ASSERT_TRUE(sample.flush_tasks());
  EXPECT_NE(0,
            system(("test -e '" + dir_ + "playback_mixer_out_x.wav'").c_str()));
}

// The audio manager's form: the engine makes its dumper, switches on
// switch i as sample type i, forwards frames while the dump runs and stops
// it on the plain stop, with the notification (0, "stop").
TEST_F(AudioSampleTest, EngineSwitchFormStartsAndStopsTheDumper) {
  struct Notes {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::string>> results;
  } notes;
  VexoAudioEngineImp::set_device_manager_factory(nullptr);
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  ASSERT_NE(nullptr, engine);
  engine->set_audio_sample_callback(
      &notes, [](void* user, int32_t code, const char* text) {
        auto* n = static_cast<Notes*>(user);
        std::lock_guard<std::mutex> lock(n->mutex);
        n->results.emplace_back(code, text);
      });
  AudioDumpConfig switches;
  switches.decoder_out_enable = true;
  EXPECT_EQ(-1, engine->start_audio_sample(nullptr, switches));
  // No point switched on: the dumper refuses.
  EXPECT_EQ(-1, engine->start_audio_sample(dir_.c_str(), AudioDumpConfig()));
  ASSERT_EQ(0, engine->start_audio_sample(dir_.c_str(), switches));
  ASSERT_NE(nullptr, engine->audio_sample());
  EXPECT_TRUE(engine->audio_sample()->is_started());
  EXPECT_EQ(-1, engine->start_audio_sample(dir_.c_str(), switches));
  std::vector<int16_t> mono(480, 9);
  EXPECT_EQ(0, engine->on_audio_frame(14, mono.data(), 480, 48000, 1, "5"));
  EXPECT_EQ(0, engine->on_audio_frame(7, mono.data(), 480, 48000, 1, "5"));
  EXPECT_EQ(0, engine->stop_audio_sample());
  ASSERT_TRUE(engine->audio_sample()->flush_tasks());
  EXPECT_FALSE(engine->audio_sample()->is_started());
  // Stopped: the plain stop answers as before (dumps not enabled).
  EXPECT_EQ(-1, engine->stop_audio_sample());
  VexoAudioEngineImp::destroy_engine(engine);
  EXPECT_EQ(std::vector<int16_t>(480, 9),
            ReadWav(dir_ + "playback_decoder_5.wav").samples);
  EXPECT_NE(0,
            system(("test -e '" + dir_ + "playback_mixer_out_5.wav'").c_str()));
  std::lock_guard<std::mutex> lock(notes.mutex);
  ASSERT_FALSE(notes.results.empty());
  EXPECT_EQ(std::make_pair(0, std::string("stop")), notes.results.back());
}

struct Created {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> writers;
  std::vector<std::pair<int32_t, std::string>> results;
};

TEST_F(AudioSampleTest, PathsTagsAndResults) {
  Created created;
  VexoAudioSampleImpl sample(
      [&created](const std::string& directory, const std::string& tag) {
        std::lock_guard<std::mutex> lock(created.mutex);
        created.writers.emplace_back(directory, tag);
        return std::shared_ptr<AudioWaveFilesWriterComposite>();
      });
  sample.set_result_callback(&created,
                             [](void* context, int32_t code, const char* text) {
                               auto* c = static_cast<Created*>(context);
                               std::lock_guard<std::mutex> lock(c->mutex);
                               c->results.emplace_back(code, text);
                             });
  EXPECT_EQ(-1, sample.start_audio_sample("/data/x/dump.wav"));  // no type
  Enable(&sample, {0, 3});
  ASSERT_EQ(0, sample.start_audio_sample("/data/x/dump.wav"));
  EXPECT_EQ(-1, sample.start_audio_sample("/data/x/dump.wav"));
  EXPECT_EQ(0, sample.stop_audio_sample());
  EXPECT_EQ(-1, sample.stop_audio_sample());
  ASSERT_EQ(0, sample.start_audio_sample(""));
  ASSERT_TRUE(sample.flush_tasks());
  std::lock_guard<std::mutex> lock(created.mutex);
  // With a .wav path every type keeps its own file under that name.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"/data/x/", "dump_record_aec_near_in"},
                {"/data/x/", "dump_record_aec_out"},
                {"/tmp/", "record_aec_near_in"},
                {"/tmp/", "record_aec_out"}}),
            created.writers);
  EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{-1, "start"},
                                                          {-1, "start"},
                                                          {0, "start"},
                                                          {0, "stop"},
                                                          {-1, "start"},
                                                          {-1, "start"},
                                                          {0, "start"}}),
            created.results);
}

TEST_F(AudioSampleTest, RefusedFrames) {
  VexoAudioSampleImpl sample;
  Enable(&sample, {1});
  std::vector<int16_t> samples(16000 * 2, 0);
  EXPECT_EQ(-1, sample.on_audio_frame(1, samples.data(), 480, 48000, 1, ""));
  ASSERT_EQ(0, sample.start_audio_sample(dir_));
  EXPECT_EQ(-1, sample.on_audio_frame(1, samples.data(), 480, 48000, 3, ""));
  // 10 ms at 800 kHz stereo is more than a frame holds.
  EXPECT_EQ(-1, sample.on_audio_frame(1, samples.data(), 16000, 800000, 2, ""));
  EXPECT_EQ(-1, sample.on_audio_frame(1, static_cast<const int16_t*>(nullptr),
                                      480, 48000, 1, ""));
  EXPECT_EQ(0, sample.on_audio_frame(1, samples.data(), 480, 48000, 1, ""));
}

TEST_F(AudioSampleTest, DumpStopsAtItsLimits) {
  std::atomic<int64_t> now{1000};
  VexoAudioSampleImpl sample(VexoAudioSampleImpl::WriterFactory(),
                             [&now] { return now.load(); });
  VexoAudioSampleImpl::Limits limits;
  limits.max_octets = 1920;  // two 10 ms mono frames at 48 kHz
  limits.max_duration_ms = 60000;
  sample.set_limits(limits);
  Enable(&sample, {4});
  std::vector<int16_t> mono(480, 3);
  ASSERT_EQ(0, sample.start_audio_sample(dir_));
  EXPECT_EQ(0, sample.on_audio_frame(4, mono.data(), 480, 48000, 1, "a"));
  EXPECT_EQ(0, sample.on_audio_frame(4, mono.data(), 480, 48000, 1, "a"));
  EXPECT_EQ(-1, sample.on_audio_frame(4, mono.data(), 480, 48000, 1, "a"));
  EXPECT_FALSE(sample.is_started());

  ASSERT_EQ(0, sample.start_audio_sample(dir_));
  EXPECT_EQ(0, sample.on_audio_frame(4, mono.data(), 480, 48000, 1, "b"));
  now = 1000 + 60001;
  EXPECT_EQ(-1, sample.on_audio_frame(4, mono.data(), 480, 48000, 1, "b"));
  EXPECT_FALSE(sample.is_started());
  ASSERT_TRUE(sample.flush_tasks());
  EXPECT_EQ(960u, ReadWav(dir_ + "record_agc_out_a.wav").samples.size());
  EXPECT_EQ(480u, ReadWav(dir_ + "record_agc_out_b.wav").samples.size());
}

TEST(StreamBoolToStringTest, Digits) {
  EXPECT_EQ("1", StreamBoolToString(true));
  EXPECT_EQ("0", StreamBoolToString(false));
}

}  // namespace
}  // namespace vexo
