#include "voice/signal/multi_channel_resampler.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

// `frames` interleaved frames; channel c of frame i is a sine of
// 300 x (c + 1) Hz at `rate`, times `signs[c]`.
std::vector<int16_t> Sines(int rate,
                           size_t frames,
                           size_t channels,
                           size_t start = 0) {
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<int16_t>(lround(
          8000.0 * sin(2 * M_PI * 300.0 * (c + 1) * (start + i) / rate)));
  }
  return s;
}

bool AllEqual(const std::vector<int16_t>& v, size_t from, int16_t value) {
  return std::all_of(v.begin() + from, v.end(),
                     [value](int16_t s) { return s == value; });
}

// Runs the core on one block into a buffer with a guard tail of 64 samples.
struct CoreRun {
  std::vector<int16_t> buffer;
  RemixResampleOutput output;
};
CoreRun RunCore(const std::vector<int16_t>& samples,
                int in_rate,
                int in_channels,
                int out_rate,
                int out_channels,
                size_t capacity,
                MultiChannelResampler* resampler,
                bool prefer_first = false) {
  CoreRun run;
  run.buffer.assign(capacity + 64, 12345);
  RemixResampleInput input;
  input.sample_rate = in_rate;
  input.channels = in_channels;
  input.frames = samples.size() / static_cast<size_t>(in_channels);
  input.samples = samples.data();
  run.output.sample_rate = out_rate;
  run.output.channels = out_channels;
  run.output.samples = run.buffer.data();
  run.output.capacity = capacity;
  RemixResample(input, &run.output, resampler, prefer_first);
  return run;
}

TEST(RemixResampleTest, StereoAt48kToMonoAt16kMixesDownFirst) {
  // R = -L: the mean is silence, the left channel alone is not.
  std::vector<int16_t> block = Sines(48000, 480, 2);
  for (size_t i = 0; i < 480; ++i)
    block[2 * i + 1] = static_cast<int16_t>(-block[2 * i]);
  MultiChannelResampler mean_resampler;
  MultiChannelResampler left_resampler;
  int16_t mean_peak = 0;
  int16_t left_peak = 0;
  for (int i = 0; i < 5; ++i) {
    CoreRun mean = RunCore(block, 48000, 2, 16000, 1, 160, &mean_resampler);
    CoreRun left =
        RunCore(block, 48000, 2, 16000, 1, 160, &left_resampler, true);
    ASSERT_EQ(160u, mean.output.frames);
    ASSERT_EQ(160u, left.output.frames);
    EXPECT_TRUE(AllEqual(mean.buffer, 160, 12345));
    for (size_t k = 0; k < 160; ++k) {
      mean_peak = std::max<int16_t>(mean_peak, std::abs(mean.buffer[k]));
      left_peak = std::max<int16_t>(left_peak, std::abs(left.buffer[k]));
    }
  }
  EXPECT_EQ(1u, mean_resampler.channels());  // one channel resampled
  EXPECT_EQ(0, mean_peak);
  EXPECT_GT(left_peak, 7500);
}

TEST(RemixResampleTest, MonoAt16kToStereoAt48kWritesBothChannels) {
  MultiChannelResampler resampler;
  for (int i = 0; i < 3; ++i) {
    CoreRun run = RunCore(Sines(16000, 160, 1, 160 * i), 16000, 1, 48000, 2,
                          960, &resampler);
    ASSERT_EQ(480u, run.output.frames);
    for (size_t k = 0; k < 480; ++k)
      ASSERT_EQ(run.buffer[2 * k], run.buffer[2 * k + 1]) << k;
    EXPECT_TRUE(AllEqual(run.buffer, 960, 12345));
  }
}

// After a rate change, more output channels than input ones are made from
// the resampled channels: mono fills left and right, the rest is silent.
TEST(RemixResampleTest, WideningAfterARateChangeUpmixesTheResampledData) {
  struct Case {
    int in_channels;
    int out_channels;
  };
  for (const Case& c : {Case{1, 3}, Case{1, 4}, Case{2, 3}, Case{2, 4}}) {
    SCOPED_TRACE(c.in_channels * 10 + c.out_channels);
    MultiChannelResampler wide;
    MultiChannelResampler plain;
    for (int i = 0; i < 3; ++i) {
      const std::vector<int16_t> in =
          Sines(16000, 160, static_cast<size_t>(c.in_channels), 160 * i);
      CoreRun widened = RunCore(in, 16000, c.in_channels, 48000, c.out_channels,
                                480 * c.out_channels, &wide);
      CoreRun same = RunCore(in, 16000, c.in_channels, 48000, c.in_channels,
                             480 * c.in_channels, &plain);
      ASSERT_EQ(480u, widened.output.frames);
      for (size_t k = 0; k < 480; ++k) {
        const int16_t* frame = &widened.buffer[k * c.out_channels];
        const int16_t* source = &same.buffer[k * c.in_channels];
        ASSERT_EQ(source[0], frame[0]) << k;
        ASSERT_EQ(c.in_channels == 1 ? source[0] : source[1], frame[1]) << k;
        for (int ch = 2; ch < c.out_channels; ++ch)
          ASSERT_EQ(0, frame[ch]) << k;
      }
      EXPECT_TRUE(AllEqual(widened.buffer, 480 * c.out_channels, 12345));
    }
  }
}

TEST(RemixResampleTest, EqualRatesCopyOrRemixWithoutAResampler) {
  const std::vector<int16_t> stereo = {1, 3, -1, -2, 100, 200};
  CoreRun copy = RunCore(stereo, 16000, 2, 16000, 2, 6, nullptr);
  EXPECT_EQ(3u, copy.output.frames);
  EXPECT_TRUE(std::equal(stereo.begin(), stereo.end(), copy.buffer.begin()));
  CoreRun mono = RunCore(stereo, 16000, 2, 16000, 1, 3, nullptr);
  EXPECT_EQ((std::vector<int16_t>{2, -2, 150}),
            std::vector<int16_t>(mono.buffer.begin(), mono.buffer.begin() + 3));
  CoreRun quad = RunCore({5, -5}, 16000, 1, 16000, 4, 8, nullptr);
  EXPECT_EQ((std::vector<int16_t>{5, 5, 0, 0, -5, -5, 0, 0}),
            std::vector<int16_t>(quad.buffer.begin(), quad.buffer.begin() + 8));
  // A rate change without a resampler, and down-mixes other than 2 -> 1,
  // 4 -> 2 and 4 -> 1, write nothing.
  EXPECT_EQ(0u, RunCore(stereo, 16000, 2, 8000, 2, 6, nullptr).output.frames);
  CoreRun three = RunCore({1, 2, 3, 4, 5, 6}, 16000, 3, 16000, 1, 2, nullptr);
  EXPECT_EQ(0u, three.output.frames);
  EXPECT_TRUE(AllEqual(three.buffer, 0, 12345));
}

TEST(RemixResampleTest, RefusedArgumentsWriteNothing) {
  MultiChannelResampler resampler;
  const std::vector<int16_t> block = Sines(48000, 480, 1);
  struct Case {
    const char* what;
    int in_rate;
    int in_channels;
    int out_rate;
    int out_channels;
    size_t capacity;
  };
  const Case cases[] = {
      {"capacity one short", 48000, 1, 16000, 1, 159},
      {"capacity one short, widened", 48000, 1, 16000, 2, 319},
      {"input rate above 192 kHz", 192001, 1, 48000, 1, 960},
      {"output rate 0", 48000, 1, 0, 1, 960},
      {"five output channels", 48000, 1, 48000, 5, 4000},
      {"not a 10 ms chunk", 44100, 1, 48000, 1, 960},
      {"rate too low for a chunk", 48000, 1, 3000, 1, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreRun run = RunCore(block, c.in_rate, c.in_channels, c.out_rate,
                          c.out_channels, c.capacity, &resampler);
    EXPECT_EQ(0u, run.output.frames);
    EXPECT_TRUE(AllEqual(run.buffer, 0, 12345));
  }
}

// 10 ms at 22050 Hz is 220 frames, which the resampler turns into 480 at
// 48 kHz, three more than the estimate 48000 x 220 / 22050 = 478: widened
// to stereo they would not fit a capacity of 957.
TEST(RemixResampleTest, WideningRechecksTheCapacityAfterResampling) {
  MultiChannelResampler resampler;
  const std::vector<int16_t> block = Sines(22050, 220, 1);
  CoreRun short_run = RunCore(block, 22050, 1, 48000, 2, 957, &resampler);
  EXPECT_EQ(0u, short_run.output.frames);
  EXPECT_TRUE(AllEqual(short_run.buffer, 957, 12345));
  CoreRun fits = RunCore(block, 22050, 1, 48000, 2, 960, &resampler);
  EXPECT_EQ(480u, fits.output.frames);
}

// The capacity check in 64 bits: 192000 x 5593 x 4 wraps in 32 bits to a
// product that fits a capacity of 8, and the up-mix would then write 22372
// samples into it.
TEST(RemixResampleTest, WrappingSizeProductIsRefused) {
  const std::vector<int16_t> long_input(5593, 1);
  CoreRun run = RunCore(long_input, 192000, 1, 192000, 4, 8, nullptr);
  EXPECT_EQ(0u, run.output.frames);
  EXPECT_TRUE(AllEqual(run.buffer, 0, 12345));
  // The frame entry refuses it before touching the target.
  NBRAudioFrame target;
  ASSERT_TRUE(target.set_sample_rate_hz(192000));
  ASSERT_TRUE(target.set_num_channels(4));
  target.set_samples_per_channel(123);
  MultiChannelResampler resampler;
  EXPECT_FALSE(RemixResampleData(long_input.data(), 5593, 1, 192000, &resampler,
                                 &target));
  EXPECT_EQ(123u, target.samples_per_channel());
  EXPECT_EQ(0u, target.capacity());
}

// The down-mix ahead of resampling works in a 7680-sample area; a longer
// input is refused instead of written past it.
TEST(RemixResampleTest, DownmixWorkAreaTakesAtMost7680Samples) {
  MultiChannelResampler resampler;
  const std::vector<int16_t> fits = Sines(192000, 1920, 4);
  CoreRun ok = RunCore(fits, 192000, 4, 96000, 2, 1920, &resampler);
  EXPECT_EQ(960u, ok.output.frames);
  struct Case {
    size_t frames;
    int in_channels;
    int out_channels;
  };
  // 1921 x 4 is one frame above; 8000 x 2 would down-mix 8000 samples into
  // the area.
  for (const Case& c : {Case{1921, 4, 2}, Case{8000, 2, 1}}) {
    SCOPED_TRACE(c.frames);
    const std::vector<int16_t> above =
        Sines(192000, c.frames, static_cast<size_t>(c.in_channels));
    CoreRun refused = RunCore(above, 192000, c.in_channels, 96000,
                              c.out_channels, 8000, &resampler);
    EXPECT_EQ(0u, refused.output.frames);
    EXPECT_TRUE(AllEqual(refused.buffer, 0, 12345));
  }
}

TEST(RemixResampleFrameTest, TargetOf7680SamplesIsAcceptedAnd7681IsNot) {
  MultiChannelResampler resampler;
  // 10 ms of 4 channels at 192 kHz from 48 kHz mono.
  NBRAudioFrame source;
  const std::vector<int16_t> block = Sines(48000, 480, 1);
  ASSERT_TRUE(
      source.UpdateData(block.data(), 960, NBRAudioFrame::kInt16, 48000, 1));
  NBRAudioFrame target;
  ASSERT_TRUE(target.set_sample_rate_hz(192000));
  ASSERT_TRUE(target.set_num_channels(4));
  EXPECT_TRUE(RemixResampleFrame(source, &resampler, &target));
  EXPECT_EQ(1920u, target.samples_per_channel());
  // 7681 samples at equal rates: the target is left as it was.
  const std::vector<int16_t> mono(7681, 3);
  NBRAudioFrame big;
  ASSERT_TRUE(
      big.UpdateData(mono.data(), 7681 * 2, NBRAudioFrame::kInt16, 192000, 1));
  NBRAudioFrame same_rate;
  ASSERT_TRUE(same_rate.set_sample_rate_hz(192000));
  ASSERT_TRUE(same_rate.set_num_channels(1));
  same_rate.set_timestamp(77);
  EXPECT_FALSE(RemixResampleFrame(big, &resampler, &same_rate));
  EXPECT_EQ(0u, same_rate.samples_per_channel());
  EXPECT_EQ(0u, same_rate.capacity());
  EXPECT_EQ(77u, same_rate.timestamp());
  // 7680 of them are copied.
  ASSERT_TRUE(
      big.UpdateData(mono.data(), 7680 * 2, NBRAudioFrame::kInt16, 192000, 1));
  EXPECT_TRUE(RemixResampleFrame(big, &resampler, &same_rate));
  EXPECT_EQ(7680u, same_rate.samples_per_channel());
  EXPECT_EQ(3, same_rate.data()[7679]);
}

TEST(RemixResampleFrameTest, CopiesMetadataAndRefusesOtherFormats) {
  MultiChannelResampler resampler;
  NBRAudioFrame source;
  const std::vector<int16_t> block = Sines(44100, 441, 2);
  ASSERT_TRUE(source.UpdateData(block.data(), block.size() * 2,
                                NBRAudioFrame::kInt16, 44100, 2));
  source.set_timestamp(321);
  source.set_vad_activity(NBRAudioFrame::kVadPassive);
  source.set_speech_type(NBRAudioFrame::kPlc);
  source.set_frame_time(-1);
  source.set_source_time_ms(99);
  NBRAudioFrame target;
  ASSERT_TRUE(target.set_sample_rate_hz(48000));
  ASSERT_TRUE(target.set_num_channels(1));
  target.set_frame_time(55);
  ASSERT_TRUE(RemixResampleFrame(source, &resampler, &target));
  EXPECT_EQ(480u, target.samples_per_channel());
  EXPECT_EQ(321u, target.timestamp());
  EXPECT_EQ(NBRAudioFrame::kVadPassive, target.vad_activity());
  EXPECT_EQ(NBRAudioFrame::kPlc, target.speech_type());
  EXPECT_EQ(55, target.frame_time());  // a negative time is not copied
  EXPECT_EQ(99, target.source_time_ms());

  NBRAudioFrame float_target;
  float_target.set_format(NBRAudioFrame::kFloat32);
  ASSERT_TRUE(float_target.set_sample_rate_hz(48000));
  ASSERT_TRUE(float_target.set_num_channels(1));
  EXPECT_FALSE(RemixResampleFrame(source, &resampler, &float_target));
  EXPECT_EQ(0u, float_target.timestamp());
  EXPECT_FALSE(RemixResampleFrame(source, &resampler, nullptr));
  // A chunk that is not 10 ms: nothing converted, samples per channel 0.
  NBRAudioFrame odd;
  ASSERT_TRUE(
      odd.UpdateData(block.data(), 440 * 4, NBRAudioFrame::kInt16, 44100, 2));
  EXPECT_FALSE(RemixResampleFrame(odd, &resampler, &target));
  EXPECT_EQ(0u, target.samples_per_channel());
}

TEST(MultiChannelResamplerTest, ConfigurationAndChunkRules) {
  MultiChannelResampler resampler;
  // Before any configuration the rates are equal: a copy.
  const int16_t in[3] = {1, 2, 3};
  int16_t out[3] = {0, 0, 0};
  EXPECT_EQ(3u, resampler.Resample(in, 3, out, 3));
  EXPECT_EQ(3, out[2]);
  EXPECT_EQ(0u, resampler.Resample(in, 3, out, 2));  // would not fit
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(0, 48000, 1));
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(48000, 16000, 0));
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(1000, 16000, 1));
  EXPECT_EQ(0, resampler.input_rate());
  ASSERT_EQ(0, resampler.InitializeIfNeeded(32000, 48000, 2));
  EXPECT_EQ(0, resampler.InitializeIfNeeded(32000, 48000, 2));
  const std::vector<int16_t> block = Sines(32000, 320, 2);
  std::vector<int16_t> dst(960, 9);
  EXPECT_EQ(960u, resampler.Resample(block.data(), 640, dst.data(), 960));
  std::vector<int16_t> marked(960, 9);
  EXPECT_EQ(0u, resampler.Resample(block.data(), 638, marked.data(), 960));
  EXPECT_EQ(0u, resampler.Resample(block.data(), 640, marked.data(), 958));
  EXPECT_TRUE(AllEqual(marked, 0, 9));
}

// Every refused layout or chunk is one failed-check report at error level
// that names the condition and, for comparisons, both sides.
TEST(MultiChannelResamplerTest, RefusalsAreReportedAsFailedChecks) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* report;
  };
  const std::vector<int16_t> stereo = Sines(32000, 320, 2);
  const Case cases[] = {
      {"down-mix from three channels",
       [] {
         RunCore(std::vector<int16_t>(480 * 3, 1), 48000, 3, 48000, 1, 480,
                 nullptr);
       },
       "Check failed: input.num_channels == 2 || input.num_channels == 4\n# "
       "num_channels: 3"},
      {"down-mix to three channels",
       [] {
         RunCore(std::vector<int16_t>(480 * 4, 1), 48000, 4, 48000, 3, 1440,
                 nullptr);
       },
       "Check failed: output.num_channels == 1 || output.num_channels == 2"
       "\n# output.num_channels: 3"},
      {"down-mix above the work area",
       [] {
         MultiChannelResampler resampler;
         RunCore(std::vector<int16_t>(3850 * 2, 1), 192000, 2, 96000, 1, 8000,
                 &resampler);
       },
       "Check failed: downmix_samples <= kRemixResampleMaxSamples (7700 vs. "
       "7680)\n# "},
      {"equal-rate copy past the capacity",
       [] {
         MultiChannelResampler resampler;
         const int16_t in[3] = {1, 2, 3};
         int16_t out[2] = {0, 0};
         resampler.Resample(in, 3, out, 2);
       },
       "Check failed: source_length <= destination_capacity (3 vs. 2)"},
      {"chunk one frame short",
       [&stereo] {
         MultiChannelResampler resampler;
         resampler.InitializeIfNeeded(32000, 48000, 2);
         std::vector<int16_t> out(960);
         resampler.Resample(stereo.data(), 638, out.data(), 960);
       },
       "Check failed: frames == chunk_frames (319 vs. 320)"},
      {"room for one frame less than a chunk",
       [&stereo] {
         MultiChannelResampler resampler;
         resampler.InitializeIfNeeded(32000, 48000, 2);
         std::vector<int16_t> out(960);
         resampler.Resample(stereo.data(), 640, out.data(), 958);
       },
       "Check failed: capacity >= chunk_capacity (479 vs. 480)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    voice_log_test::VoiceLogCapture log;
    c.run();
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(1u, log.Count(nimbra::kVoiceLogError, c.report))
        << log.lines()[0].text;
    EXPECT_EQ(0u, log.lines()[0].text.find(voice_log_test::kFatalLogPrefix));
  }
}

}  // namespace
}  // namespace nbr
