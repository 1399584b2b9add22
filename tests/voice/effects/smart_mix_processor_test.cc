#include "voice/effects/smart_mix_processor.h"

#include <ebur128.h>
#include <math.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

constexpr int32_t kRate = 48000;
constexpr size_t kMixBlock = 480;

NBRAudioFrame MixFrame(size_t channels, const std::vector<int16_t>& pcm) {
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.UpdateData(pcm.data(), pcm.size() * 2,
                               NBRAudioFrame::kInt16, kRate, channels));
  return frame;
}

// An output frame as the input mix node prepares it.
NBRAudioFrame OutputFrame(size_t channels, size_t frames) {
  NBRAudioFrame out;
  out.set_sample_rate_hz(kRate);
  out.set_num_channels(channels);
  out.set_samples_per_channel(frames);
  return out;
}

std::vector<int16_t> MixNoise(size_t n, unsigned seed, float rms) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, rms);
  std::vector<int16_t> v(n);
  for (int16_t& x : v)
    x = static_cast<int16_t>(
        std::max(-32768.0f, std::min(32767.0f, dist(gen))));
  return v;
}

// The mixer as the processor configures it, for comparison.
SmartMixer* ReferenceMixer(bool loudnorm) {
  SmartMixer* m = SmartMixerCreate(kRate);
  SmartMixerSetParam(m, 6, loudnorm ? 0.0f : 1.0f);
  const int numbers[5] = {8, 11, 9, 10, 2};
  const float values[5] = {-15.0f, 1.5f, 0.1f, 0.5f, 15.0f};
  for (int i = 0; i < 5; ++i)
    SmartMixerSetParam(m, numbers[i], values[i]);
  return m;
}

struct MixerDeleter {
  void operator()(SmartMixer* m) const { SmartMixerFree(m); }
};

TEST(SmartMixProcessorTest, CreationAppliesTheParametersAndTheFlag) {
  std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(kRate));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->core(), nullptr);
  const int numbers[5] = {8, 11, 9, 10, 2};
  const float defaults[5] = {-15.0f, 1.5f, 0.1f, 0.5f, 15.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(p->Params()[i], defaults[i]);
    EXPECT_NEAR(SmartMixerGetParam(p->core(), numbers[i]), defaults[i], 1e-3)
        << numbers[i];
  }
  // The flag starts off and so does the mixer's normalisation.
  EXPECT_FALSE(p->loudnorm_enabled());
  EXPECT_EQ(SmartMixerGetParam(p->core(), 6), 1.0f);
  p->SetParams(-10.0f, 2.0f, 0.2f, 1.0f, 12.0f);
  EXPECT_FLOAT_EQ(SmartMixerGetParam(p->core(), 8), -10.0f);
  EXPECT_FLOAT_EQ(SmartMixerGetParam(p->core(), 11), 2.0f);
  EXPECT_NEAR(SmartMixerGetParam(p->core(), 9), 0.2f, 1e-3);
  EXPECT_NEAR(SmartMixerGetParam(p->core(), 10), 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(SmartMixerGetParam(p->core(), 2), 12.0f);
  EXPECT_FLOAT_EQ(p->Params()[4], 12.0f);
}

TEST(SmartMixProcessorTest, LoudnessFlagActsOnChangesOnly) {
  std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(kRate));
  SmartMixer* core = const_cast<SmartMixer*>(p->core());
  p->SetLoudnormEnabled(false);
  EXPECT_EQ(SmartMixerGetParam(core, 6), 1.0f);
  p->SetLoudnormEnabled(true);
  EXPECT_EQ(SmartMixerGetParam(core, 6), 0.0f);
  // A second true is no change: the mixer is left alone.
  SmartMixerSetParam(core, 6, 1.0f);
  p->SetLoudnormEnabled(true);
  EXPECT_EQ(SmartMixerGetParam(core, 6), 1.0f);
  p->SetLoudnormEnabled(false);
  p->SetLoudnormEnabled(true);
  EXPECT_EQ(SmartMixerGetParam(core, 6), 0.0f);
}

TEST(SmartMixProcessorTest, OutputsCarryTheMixersStereoMixOrItsLeftChannel) {
  for (size_t out_channels : {size_t{2}, size_t{1}}) {
    SCOPED_TRACE(out_channels);
    std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(kRate));
    p->SetLoudnormEnabled(true);
    std::unique_ptr<SmartMixer, MixerDeleter> ref(ReferenceMixer(true));
    std::vector<int16_t> expected(2 * kMixBlock);
    for (int tick = 0; tick < 30; ++tick) {
      const std::vector<int16_t> voice = MixNoise(kMixBlock, 10 + tick, 3000);
      const std::vector<int16_t> music =
          MixNoise(2 * kMixBlock, 50 + tick, 2000);
      NBRAudioFrame a = MixFrame(1, voice), b = MixFrame(2, music);
      NBRAudioFrame out = OutputFrame(out_channels, kMixBlock);
      p->Process({&a, &b}, {7, 0}, &out);
      SmartMixerAddSource(ref.get(), {7, voice.data(), 0});
      SmartMixerAddSource(ref.get(), {0, music.data(), 1});
      SmartMixerMix(ref.get(), expected.data(), kMixBlock);
      ASSERT_EQ(out.samples_per_channel(), kMixBlock);
      ASSERT_EQ(out.num_channels(), out_channels);
      const int16_t* d = out.data();
      for (size_t i = 0; i < kMixBlock; ++i) {
        if (out_channels == 2) {
          ASSERT_EQ(d[2 * i], expected[2 * i]) << tick << " " << i;
          ASSERT_EQ(d[2 * i + 1], expected[2 * i + 1]) << tick << " " << i;
        } else {
          ASSERT_EQ(d[i], expected[2 * i]) << tick << " " << i;
        }
      }
    }
  }
}

TEST(SmartMixProcessorTest, InputOfAnotherLengthJoinsAsSilence) {
  std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(kRate));
  std::unique_ptr<SmartMixer, MixerDeleter> ref(ReferenceMixer(false));
  const std::vector<int16_t> voice = MixNoise(kMixBlock, 1, 3000);
  NBRAudioFrame a = MixFrame(1, voice);
  NBRAudioFrame short_one = MixFrame(1, MixNoise(160, 2, 3000));
  NBRAudioFrame four = MixFrame(4, MixNoise(4 * kMixBlock, 3, 3000));
  NBRAudioFrame out = OutputFrame(2, kMixBlock);
  p->Process({&a, &short_one, nullptr, &four}, {3, 4, 5, 6}, &out);
  SmartMixerAddSource(ref.get(), {3, voice.data(), 0});
  SmartMixerAddSource(ref.get(), {4, nullptr, 0});
  SmartMixerAddSource(ref.get(), {6, nullptr, 0});
  std::vector<int16_t> expected(2 * kMixBlock);
  SmartMixerMix(ref.get(), expected.data(), kMixBlock);
  EXPECT_EQ(std::vector<int16_t>(out.data(), out.data() + 2 * kMixBlock),
            expected);
}

TEST(SmartMixProcessorTest, OutputsItCannotMixAreMuted) {
  struct Case {
    const char* name;
    int32_t rate;  // 0: the mixer cannot be created
    size_t channels;
    size_t frames;
    const char* line;
  };
  const Case cases[] = {
      {"mono above 1024", kRate, 1, 1025, "more than 1024"},
      {"stereo above 1024", kRate, 2, 1920, "more than 1024"},
      {"no mixer", 0, 2, kMixBlock, "no smart mixer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceLogCapture log;
    std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(c.rate));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->core() == nullptr, c.rate == 0);
    p->SetLoudnormEnabled(true);  // stored without a mixer
    EXPECT_TRUE(p->loudnorm_enabled());
    log.Clear();
    for (int tick = 0; tick < 3; ++tick) {
      NBRAudioFrame in =
          MixFrame(c.channels, MixNoise(c.frames * c.channels, tick, 5000));
      NBRAudioFrame out =
          MixFrame(c.channels, MixNoise(c.frames * c.channels, 9, 5000));
      p->Process({&in}, {1}, &out);
      ASSERT_EQ(out.samples_per_channel(), c.frames);
      for (size_t i = 0; i < c.frames * c.channels; ++i)
        ASSERT_EQ(out.data()[i], 0) << i;
    }
    EXPECT_EQ(log.Count(nimbra::kVoiceLogError, c.line), 1u);
  }
}

TEST(SmartMixProcessorTest, ConfigurationAndMixingOnTwoThreads) {
  std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(kRate));
  std::thread control([&] {
    for (int i = 0; i < 200; ++i) {
      p->SetLoudnormEnabled(i % 2 == 0);
      p->SetParams(-15.0f + i % 5, 1.5f, 0.1f, 0.5f, 15.0f);
    }
  });
  const std::vector<int16_t> voice = MixNoise(kMixBlock, 5, 3000);
  for (int tick = 0; tick < 200; ++tick) {
    NBRAudioFrame a = MixFrame(1, voice);
    NBRAudioFrame out = OutputFrame(2, kMixBlock);
    p->Process({&a}, {1}, &out);
    ASSERT_EQ(out.samples_per_channel(), kMixBlock);
  }
  control.join();
}

double Loudness(const std::vector<int16_t>& stereo, size_t from) {
  ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I);
  ebur128_add_frames_short(st, stereo.data() + 2 * from,
                           stereo.size() / 2 - from);
  double lufs = 0;
  ebur128_loudness_global(st, &lufs);
  ebur128_destroy(&st);
  return lufs;
}

// Mono noise scaled to `lufs` (measured on both channels, as it leaves the
// mixer).
std::vector<int16_t> NoiseAt(double lufs, size_t n, unsigned seed) {
  std::vector<int16_t> v = MixNoise(n, seed, 3000);
  std::vector<int16_t> stereo(2 * n);
  for (size_t i = 0; i < n; ++i)
    stereo[2 * i] = stereo[2 * i + 1] = v[i];
  const double gain = pow(10.0, (lufs - Loudness(stereo, 0)) / 20.0);
  for (int16_t& x : v)
    x = static_cast<int16_t>(lrint(x * gain));
  return v;
}

TEST(SmartMixProcessorTest, SourcesAreLevelledTowardsTheTarget) {
  constexpr size_t kSeconds = 20;
  constexpr size_t kN = kSeconds * kRate;
  const std::vector<int16_t> quiet = NoiseAt(-30.0, kN, 21);
  const std::vector<int16_t> loud = NoiseAt(-10.0, kN, 22);
  struct Case {
    const char* name;
    bool loudnorm;
    bool with_quiet;
    bool with_loud;
    double low, high;  // loudness of the last 8 s, LUFS
  };
  const Case cases[] = {
      {"quiet alone", true, true, false, -17.5, -15.5},
      {"loud alone", true, false, true, -17.5, -15.5},
      {"both", true, true, true, -14.5, -12.5},
      {"quiet, normalisation off", false, true, false, -30.3, -29.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SmartMixProcessor> p(SmartMixProcessor::Create(kRate));
    std::vector<int16_t> mixed(2 * kN);
    for (size_t t = 0; t + kMixBlock <= kN; t += kMixBlock) {
      p->SetLoudnormEnabled(c.loudnorm);
      NBRAudioFrame q =
          MixFrame(1, std::vector<int16_t>(quiet.begin() + t,
                                           quiet.begin() + t + kMixBlock));
      NBRAudioFrame l = MixFrame(
          1,
          std::vector<int16_t>(loud.begin() + t, loud.begin() + t + kMixBlock));
      std::vector<NBRAudioFrame*> in;
      std::vector<int32_t> ids;
      if (c.with_quiet) {
        in.push_back(&q);
        ids.push_back(1);
      }
      if (c.with_loud) {
        in.push_back(&l);
        ids.push_back(2);
      }
      NBRAudioFrame out = OutputFrame(2, kMixBlock);
      p->Process(in, ids, &out);
      std::copy(out.data(), out.data() + 2 * kMixBlock, mixed.begin() + 2 * t);
    }
    const double lufs = Loudness(mixed, 12 * kRate);
    printf("%s: %.2f LUFS\n", c.name, lufs);
    EXPECT_GT(lufs, c.low);
    EXPECT_LT(lufs, c.high);
  }
}

}  // namespace
}  // namespace nbr
