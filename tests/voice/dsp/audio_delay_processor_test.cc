#include "voice/dsp/audio_delay_processor.h"

#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {
namespace {

// Interleaved ramps: channel c of frame k holds (k + 1) * (c ? -1 : 1).
std::vector<int16_t> NodeDelayRamp(int first, int frames, int channels) {
  std::vector<int16_t> v(static_cast<size_t>(frames * channels));
  for (int k = 0; k < frames; ++k) {
    for (int c = 0; c < channels; ++c) {
      const int value = ((first + k) % 30000) + 1;
      v[static_cast<size_t>(k * channels + c)] =
          static_cast<int16_t>(c ? -value : value);
    }
  }
  return v;
}

// Runs `blocks` blocks of `frames` and returns the concatenated output.
std::vector<int16_t> NodeDelayRun(AudioDelayProcessor* delay,
                                  int rate,
                                  int channels,
                                  int frames,
                                  int blocks) {
  std::vector<int16_t> out;
  for (int b = 0; b < blocks; ++b) {
    std::vector<int16_t> x = NodeDelayRamp(b * frames, frames, channels);
    delay->process_interleaved(x.data(), channels, rate, frames);
    out.insert(out.end(), x.begin(), x.end());
  }
  return out;
}

TEST(AudioDelayProcessorTest, DelaysBy30MsAtBothRates) {
  struct Case {
    int rate;
    int expected_delay;
  } cases[] = {{48000, 1440}, {44100, 1323}};
  for (const Case& c : cases) {
    AudioDelayProcessor delay;
    delay.set_delay_ms(30);
    EXPECT_EQ(delay.delay_ms(), 30);
    const int frames = c.rate / 100;
    const std::vector<int16_t> out = NodeDelayRun(&delay, c.rate, 2, frames, 6);
    const std::vector<int16_t> in = NodeDelayRamp(0, frames * 6, 2);
    for (int k = 0; k < c.expected_delay; ++k) {
      ASSERT_EQ(out[2 * k], 0) << c.rate << " " << k;
      ASSERT_EQ(out[2 * k + 1], 0) << c.rate << " " << k;
    }
    for (size_t k = static_cast<size_t>(c.expected_delay); k < in.size() / 2;
         ++k) {
      ASSERT_EQ(out[2 * k], in[2 * (k - c.expected_delay)]) << c.rate;
      ASSERT_EQ(out[2 * k + 1], in[2 * (k - c.expected_delay) + 1]) << c.rate;
    }
  }
}

TEST(AudioDelayProcessorTest, ZeroDelayPassesThroughUnchanged) {
  AudioDelayProcessor delay;
  std::vector<int16_t> x = {1, -2, 32767, -32768};
  delay.process_interleaved(x.data(), 1, 48000, 4);
  EXPECT_EQ(x, (std::vector<int16_t>{1, -2, 32767, -32768}));
}

TEST(AudioDelayProcessorTest, LongDelayGrowsTheLineAndRestartsFromSilence) {
  AudioDelayProcessor delay;
  delay.set_delay_ms(10);
  NodeDelayRun(&delay, 48000, 1, 480, 4);
  EXPECT_EQ(delay.max_delay(), 48000);
  delay.set_delay_ms(2000);
  const std::vector<int16_t> out = NodeDelayRun(&delay, 48000, 1, 4800, 21);
  EXPECT_EQ(delay.max_delay(), 96000);
  // The rebuilt line holds silence for the first 96000 samples; the older
  // history is gone.
  for (size_t i = 0; i < 96000; ++i) {
    ASSERT_EQ(out[i], 0) << i;
  }
  EXPECT_EQ(out[96000], 1);
  EXPECT_EQ(out[96001], 2);
}

TEST(AudioDelayProcessorTest, ChannelChangeRebuildsAndBuffersGrow) {
  AudioDelayProcessor delay;
  delay.set_delay_ms(1);  // 48 samples
  NodeDelayRun(&delay, 48000, 1, 480, 2);
  // Two channels and 2048 frames (beyond the 1024 of creation).
  std::vector<int16_t> x = NodeDelayRamp(0, 2048, 2);
  const std::vector<int16_t> in = x;
  delay.process_interleaved(x.data(), 2, 48000, 2048);
  for (int k = 0; k < 48; ++k) {
    ASSERT_EQ(x[2 * k], 0);
  }
  for (size_t k = 48; k < 2048; ++k) {
    ASSERT_EQ(x[2 * k], in[2 * (k - 48)]);
    ASSERT_EQ(x[2 * k + 1], in[2 * (k - 48) + 1]);
  }
}

TEST(AudioDelayProcessorTest, BadDelaysAreRefusedOrTakenAsZero) {
  voice_log_test::VoiceLogCapture log;
  AudioDelayProcessor delay;
  delay.set_delay_ms(30);
  // Beyond the 10 s limit: refused, the 30 ms stay (no int32 overflow of
  // 48000 x 50000).
  delay.set_delay_ms(50000);
  EXPECT_EQ(delay.delay_ms(), 30);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "above the limit"), 1u);
  delay.set_delay_ms(-5);
  EXPECT_EQ(delay.delay_ms(), 0);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "negative delay"), 1u);
  // A raised limit accepts 60 s, computed in 64 bits: 2880000 samples.
  delay.set_delay_limit_ms(60000);
  delay.set_delay_ms(60000);
  EXPECT_EQ(delay.delay_ms(), 60000);
  std::vector<int16_t> x(480, 7);
  delay.process_interleaved(x.data(), 1, 48000, 480);
  EXPECT_EQ(delay.max_delay(), 2880000);
  EXPECT_EQ(x[0], 0);
}

TEST(AudioDelayProcessorTest, FramesItCannotTakeAreLeftAlone) {
  voice_log_test::VoiceLogCapture log;
  AudioDelayProcessor delay;
  delay.set_delay_ms(30);
  delay.process_interleaved(nullptr, 1, 48000, 480);
  std::vector<int16_t> x(8, 5);
  delay.process_interleaved(x.data(), 0, 48000, 8);
  delay.process_interleaved(x.data(), 1, 0, 8);
  delay.process_interleaved(x.data(), 1, 48000, -1);
  EXPECT_EQ(x, std::vector<int16_t>(8, 5));
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "frame refused"), 1u);

  // A frame whose layout outgrew its store.
  NBRAudioFrame frame;
  frame.set_sample_rate_hz(48000);
  frame.set_num_channels(2);
  frame.Reserve(100 * 2 * 2);
  frame.set_samples_per_channel(480);
  delay.process_frame(&frame);
  delay.process_frame(nullptr);
}

TEST(AudioDelayProcessorTest, ProcessFrameDelaysTheFrame) {
  AudioDelayProcessor delay;
  delay.set_delay_ms(1);
  NBRAudioFrame frame;
  frame.set_sample_rate_hz(16000);
  frame.set_num_channels(1);
  frame.Reserve(160 * 2);
  frame.set_samples_per_channel(160);
  int16_t* data = frame.mutable_data();
  for (int i = 0; i < 160; ++i) {
    data[i] = static_cast<int16_t>(i + 1);
  }
  delay.process_frame(&frame);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(frame.data()[i], 0);
  }
  EXPECT_EQ(frame.data()[16], 1);
  EXPECT_EQ(frame.data()[159], 144);
}

TEST(AudioDelayProcessorTest, DelaySetWhileFramesAreProcessed) {
  AudioDelayProcessor delay;
  std::atomic<bool> done{false};
  std::thread config([&] {
    for (int i = 0; i < 500; ++i) {
      delay.set_delay_ms(i % 3 == 0 ? 0 : 30 + i % 40);
    }
    done = true;
  });
  int block = 0;
  while (!done.load() || block < 20) {
    std::vector<int16_t> x = NodeDelayRamp(block * 480, 480, block % 7 ? 2 : 1);
    delay.process_interleaved(x.data(), block % 7 ? 2 : 1, 48000, 480);
    EXPECT_LE(delay.delay_ms(), 69);
    ++block;
  }
  config.join();
}

}  // namespace
}  // namespace nbr
