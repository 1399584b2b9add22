#include "audio/node/audio_frame_combiner.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <random>
#include <vector>

#include "voice/base/sample_conversions.h"

namespace nbr {
namespace {

// A 16-bit frame of `n` samples per channel filled with `value`.
NBRAudioFrame ConstantFrame(int32_t rate,
                            size_t n,
                            size_t channels,
                            int16_t value) {
  NBRAudioFrame frame;
  std::vector<int16_t> s(n * channels, value);
  EXPECT_TRUE(frame.UpdateData(s.data(), s.size() * 2, 0, rate, channels));
  return frame;
}

// `out` holds a recognisable marker that an untouched call leaves in place.
NBRAudioFrame MarkedOutput() {
  NBRAudioFrame out = ConstantFrame(16000, 160, 1, 1234);
  out.set_timestamp(777);
  return out;
}

void ExpectUntouched(const NBRAudioFrame& out) {
  EXPECT_EQ(out.sample_rate_hz(), 16000);
  EXPECT_EQ(out.samples_per_channel(), 160u);
  EXPECT_EQ(out.num_channels(), 1u);
  EXPECT_EQ(out.timestamp(), 777u);
  EXPECT_EQ(out.data()[0], 1234);
  EXPECT_EQ(out.data()[159], 1234);
}

TEST(AudioFrameCombinerTest, UnsuitableListsLeaveOutputUntouched) {
  struct Case {
    const char* name;
    int32_t first_rate;
    size_t first_n;
    int32_t second_rate;
    size_t second_n;
    size_t channels;
  };
  const Case cases[] = {
      {"rates differ", 48000, 480, 32000, 480, 1},
      {"lengths differ", 48000, 480, 48000, 470, 1},
      {"first frame above 48 kHz", 96000, 960, 96000, 960, 1},
      {"not 10 ms", 48000, 960, 48000, 960, 1},
      {"more than two channels asked", 48000, 480, 48000, 480, 3},
      {"no channels asked", 48000, 480, 48000, 480, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFrameCombiner combiner(false);
    NBRAudioFrame a = ConstantFrame(c.first_rate, c.first_n, 1, 100);
    NBRAudioFrame b = ConstantFrame(c.second_rate, c.second_n, 1, 200);
    NBRAudioFrame out = MarkedOutput();
    std::vector<NBRAudioFrame*> frames = {&a, &b};
    combiner.CombineFrames(frames, c.channels, &out);
    ExpectUntouched(out);
    NBRAudioFrame fout = MarkedOutput();
    combiner.CombineToFloat(frames, c.channels, &fout, true);
    ExpectUntouched(fout);
  }
}

TEST(AudioFrameCombinerTest, MissingArgumentsLeaveOutputUntouched) {
  AudioFrameCombiner combiner(true);
  NBRAudioFrame a = ConstantFrame(48000, 480, 1, 100);
  NBRAudioFrame out = MarkedOutput();
  combiner.CombineFrames({}, 1, &out);
  ExpectUntouched(out);
  combiner.CombineFrames({nullptr, &a}, 1, &out);
  ExpectUntouched(out);
  combiner.CombineFrames({&a}, 1, nullptr);  // must not crash
  combiner.CombineToFloat({&a, &a}, 1, &out, false);
  ExpectUntouched(out);
}

TEST(AudioFrameCombinerTest, SumsAt44100AndRemixesMonoToStereo) {
  AudioFrameCombiner combiner(false);
  NBRAudioFrame mono = ConstantFrame(44100, 441, 1, 1000);
  NBRAudioFrame stereo;
  std::vector<int16_t> s(441 * 2);
  for (size_t i = 0; i < 441; ++i) {
    s[2 * i] = 10;
    s[2 * i + 1] = -20;
  }
  ASSERT_TRUE(stereo.UpdateData(s.data(), s.size() * 2, 0, 44100, 2));
  NBRAudioFrame out;
  std::vector<float> gains = {5.0f};
  combiner.CombineFrames({&mono, &stereo}, 2, &out, &gains);
  ASSERT_EQ(out.sample_rate_hz(), 44100);
  ASSERT_EQ(out.samples_per_channel(), 441u);
  ASSERT_EQ(out.num_channels(), 2u);
  for (size_t i = 0; i < 441; ++i) {
    ASSERT_EQ(out.data()[2 * i], 1010) << i;
    ASSERT_EQ(out.data()[2 * i + 1], 980) << i;
  }
  // Without the limiter the gain curve becomes n zeros.
  EXPECT_EQ(gains, std::vector<float>(441, 0.0f));
  // The mono input itself was remixed in place.
  EXPECT_EQ(mono.num_channels(), 2u);
}

TEST(AudioFrameCombinerTest, SingleStereoFrameToMonoCopiesMetadata) {
  AudioFrameCombiner combiner(false);
  NBRAudioFrame in;
  std::vector<int16_t> s(480 * 2);
  for (size_t i = 0; i < 480; ++i) {
    s[2 * i] = 300;
    s[2 * i + 1] = 101;
  }
  ASSERT_TRUE(in.UpdateData(s.data(), s.size() * 2, 0, 48000, 2));
  in.set_timestamp(4242);
  in.set_vad_activity(NBRAudioFrame::kVadActive);
  in.set_speech_type(NBRAudioFrame::kPlc);
  in.set_frame_time(99);
  in.set_source_time_ms(55);
  NBRAudioFrame out;
  combiner.CombineFrames({&in}, 1, &out);
  EXPECT_EQ(out.num_channels(), 1u);
  EXPECT_EQ(out.samples_per_channel(), 480u);
  EXPECT_EQ(out.timestamp(), 4242u);
  EXPECT_EQ(out.vad_activity(), NBRAudioFrame::kVadActive);
  EXPECT_EQ(out.speech_type(), NBRAudioFrame::kPlc);
  EXPECT_EQ(out.frame_time(), 99);
  EXPECT_EQ(out.source_time_ms(), 55);
  EXPECT_EQ(out.data()[0], 200);
  EXPECT_EQ(out.data()[479], 200);
}

TEST(AudioFrameCombinerTest, RoundsAndSaturates) {
  struct Case {
    int16_t a;
    int16_t b;
    int16_t expected;
  };
  const Case cases[] = {
      {30000, 30000, 32767},    {-30000, -30000, -32768}, {16383, 16383, 32766},
      {-16384, -16384, -32768}, {-16383, -16384, -32767}, {5, -7, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    AudioFrameCombiner combiner(false);
    NBRAudioFrame a = ConstantFrame(16000, 160, 1, c.a);
    NBRAudioFrame b = ConstantFrame(16000, 160, 1, c.b);
    NBRAudioFrame out;
    combiner.CombineFrames({&a, &b}, 1, &out);
    ASSERT_EQ(out.samples_per_channel(), 160u);
    EXPECT_EQ(out.data()[0], c.expected);
    EXPECT_EQ(out.data()[159], c.expected);
  }
}

TEST(AudioFrameCombinerTest, LimiterRunsAtFrameRateAndFillsGainCurve) {
  AudioFrameCombiner combiner(true);
  EXPECT_EQ(combiner.limiter().sample_rate(), 48000u);
  NBRAudioFrame a = ConstantFrame(16000, 160, 1, 100);
  NBRAudioFrame b = ConstantFrame(16000, 160, 1, 200);
  NBRAudioFrame out;
  std::vector<float> gains;
  combiner.CombineFrames({&a, &b}, 1, &out, &gains);
  EXPECT_EQ(combiner.limiter().sample_rate(), 16000u);
  EXPECT_EQ(gains.size(), 160u);
  EXPECT_EQ(out.data()[10], 300);
}

// Two loud inputs sum past full scale: the limiter brings the sum back with
// a gain below 1 instead of letting the rounding clip it.
TEST(AudioFrameCombinerTest, LimiterScalesALoudSumInsteadOfClipping) {
  AudioFrameCombiner combiner(true);
  auto sine = [](double amplitude, size_t start) {
    std::vector<int16_t> s(480);
    for (size_t i = 0; i < 480; ++i)
      s[i] = static_cast<int16_t>(amplitude *
                                  sin(2 * M_PI * 500.0 * (start + i) / 48000));
    NBRAudioFrame frame;
    EXPECT_TRUE(frame.UpdateData(s.data(), 960, 0, 48000, 1));
    return frame;
  };
  size_t pinned = 0;
  std::vector<float> gains;
  for (int block = 0; block < 10; ++block) {
    NBRAudioFrame a = sine(25000, 480 * block);
    NBRAudioFrame b = sine(25000, 480 * block);
    NBRAudioFrame out;
    combiner.CombineFrames({&a, &b}, 1, &out, &gains);
    ASSERT_EQ(out.samples_per_channel(), 480u);
    if (block == 0)
      continue;
    for (size_t i = 0; i < 480; ++i)
      pinned += std::abs(out.data()[i]) >= 32767 ? 1 : 0;
  }
  ASSERT_EQ(gains.size(), 480u);
  EXPECT_NEAR(gains[240], 32768.0f / 50000.0f, 0.01f);
  EXPECT_LT(pinned, 9 * 480 / 10);  // clipping would pin about half
}

TEST(AudioFrameCombinerTest, CombineToFloatKeepsUnroundedSumAndMetadata) {
  AudioFrameCombiner combiner(false);
  NBRAudioFrame a = ConstantFrame(48000, 480, 1, 30000);
  a.set_timestamp(9);
  a.set_vad_activity(NBRAudioFrame::kVadPassive);
  a.set_speech_type(NBRAudioFrame::kCng);
  a.set_frame_time(123);
  NBRAudioFrame out;
  combiner.CombineToFloat({&a}, 2, &out, true);
  ASSERT_EQ(out.format(), NBRAudioFrame::kFloat32);
  ASSERT_EQ(out.num_channels(), 2u);
  ASSERT_EQ(out.samples_per_channel(), 480u);
  EXPECT_EQ(out.timestamp(), 9u);
  EXPECT_EQ(out.vad_activity(), NBRAudioFrame::kVadPassive);
  EXPECT_EQ(out.speech_type(), NBRAudioFrame::kCng);
  EXPECT_EQ(out.frame_time(), 123);
  const float* f = reinterpret_cast<const float*>(out.raw_data());
  EXPECT_FLOAT_EQ(f[0], 30000.0f);
  EXPECT_FLOAT_EQ(f[959], 30000.0f);

  NBRAudioFrame b = ConstantFrame(48000, 480, 2, 30000);
  NBRAudioFrame sum;
  combiner.CombineToFloat({&a, &b}, 2, &sum, true);
  f = reinterpret_cast<const float*>(sum.raw_data());
  EXPECT_FLOAT_EQ(f[0], 60000.0f);  // no saturation in float output
}

TEST(AudioFrameCombinerTest, ShortStoreIsNotReadPastItsEnd) {
  AudioFrameCombiner combiner(false);
  NBRAudioFrame a = ConstantFrame(48000, 480, 1, 7);
  NBRAudioFrame liar(16, NBRAudioFrame::kInt16);  // claims more than it has
  liar.set_sample_rate_hz(48000);
  liar.set_num_channels(1);
  liar.set_samples_per_channel(480);
  NBRAudioFrame out;
  combiner.CombineFrames({&a, &liar}, 1, &out);
  ASSERT_EQ(out.samples_per_channel(), 480u);
  EXPECT_EQ(out.data()[479], 7);
}

TEST(AudioFrameCombinerTest, FrameEnergy) {
  EXPECT_EQ(AudioFrameCombiner::FrameEnergy(ConstantFrame(48000, 480, 1, 4096)),
            8053063680ull);
  // The largest frame does not wrap.
  EXPECT_EQ(
      AudioFrameCombiner::FrameEnergy(ConstantFrame(48000, 480, 2, -32768)),
      960ull * 32768 * 32768);
  NBRAudioFrame muted = ConstantFrame(48000, 480, 1, 4096);
  muted.Mute();
  EXPECT_EQ(AudioFrameCombiner::FrameEnergy(muted), 0u);
  EXPECT_EQ(AudioFrameCombiner::FrameEnergy(NBRAudioFrame()), 0u);
  NBRAudioFrame floats(480 * 4, NBRAudioFrame::kFloat32);
  floats.set_samples_per_channel(480);
  floats.set_num_channels(1);
  EXPECT_EQ(AudioFrameCombiner::FrameEnergy(floats), 0u);
}

// Random streams, mono and stereo at the rates the mixer sees (so every
// tail of the vector steps), loud enough to saturate: without the limiter
// the mix is, sample for sample, the float sum of the inputs in stream
// order, saturated and rounded as one sample at a time would be.
TEST(AudioFrameCombinerTest, MixEqualsTheSampleBySampleSumOnRandomStreams) {
  std::mt19937 rng(118);
  std::uniform_int_distribution<int> value(-32768, 32767);
  const int32_t kRates[] = {8000, 16000, 44100, 48000};
  for (size_t channels = 1; channels <= 2; ++channels) {
    for (int32_t rate : kRates) {
      const size_t n = static_cast<size_t>(rate / 100);
      std::vector<std::vector<int16_t>> input(5);
      std::vector<std::unique_ptr<NBRAudioFrame>> frames;
      std::vector<NBRAudioFrame*> list;
      for (std::vector<int16_t>& samples : input) {
        samples.resize(n * channels);
        for (int16_t& v : samples)
          v = static_cast<int16_t>(value(rng));
        frames.push_back(std::make_unique<NBRAudioFrame>());
        ASSERT_TRUE(frames.back()->UpdateData(
            samples.data(), samples.size() * 2, 0, rate, channels));
        list.push_back(frames.back().get());
      }
      AudioFrameCombiner combiner(false);
      NBRAudioFrame out;
      combiner.CombineFrames(list, channels, &out, nullptr);
      ASSERT_EQ(out.samples_per_channel(), n);
      ASSERT_EQ(out.num_channels(), channels);
      for (size_t i = 0; i < n * channels; ++i) {
        float sum = 0.0f;
        for (const std::vector<int16_t>& samples : input)
          sum += static_cast<float>(samples[i]);
        ASSERT_EQ(out.data()[i], nimbra::FloatS16ToS16Sample(sum))
            << channels << " channels, " << rate << " Hz, sample " << i;
      }
    }
  }
}

// The rounding and saturation of the written samples at their edges, NaN
// and infinities included, mono and stereo, in every lane position.
TEST(AudioFrameCombinerTest, WrittenSamplesRoundAndSaturateLikeTheScalarForm) {
  const float kEdges[] = {0.0f,       -0.0f,     0.49f,     0.5f,
                          -0.5f,      -0.51f,    1.5f,      -1.5f,
                          32766.49f,  32766.5f,  32767.0f,  40000.0f,
                          -32767.49f, -32767.5f, -32768.0f, -40000.0f,
                          NAN,        INFINITY,  -INFINITY, 12345.678f};
  const size_t count = sizeof(kEdges) / sizeof(kEdges[0]);
  for (size_t channels = 1; channels <= 2; ++channels) {
    for (size_t shift = 0; shift < count; ++shift) {
      std::vector<float> rows[2];
      for (size_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < count; ++i)
          rows[c].push_back(kEdges[(i + shift + 7 * c) % count]);
      }
      const float* area[2] = {rows[0].data(),
                              channels == 2 ? rows[1].data() : nullptr};
      std::vector<int16_t> out(count * channels);
      audio_frame_combiner_internal::WriteS16(area, channels, count,
                                              out.data());
      for (size_t i = 0; i < count; ++i) {
        for (size_t c = 0; c < channels; ++c) {
          EXPECT_EQ(out[i * channels + c],
                    nimbra::FloatS16ToS16Sample(rows[c][i]))
              << rows[c][i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace nbr
