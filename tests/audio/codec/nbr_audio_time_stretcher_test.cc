#include "audio/codec/nbr_audio_time_stretcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace nbr_audio_time_stretcher_test {

struct Block {
  Block(int rate, int channels, std::vector<int16_t> samples)
      : storage(std::move(samples)) {
    audio.sample_rate = rate;
    audio.channels = channels;
    audio.capacity = static_cast<int>(storage.size());
    audio.length = audio.capacity;
    audio.samples = storage.data();
  }
  std::vector<int16_t> storage;
  DecodedAudio audio;
};

struct Output {
  explicit Output(int capacity = 8000) : storage(capacity, 0x1234) {
    audio.capacity = capacity;
    audio.samples = storage.data();
  }
  std::vector<int16_t> storage;
  DecodedAudio audio;
};

int MaxStep(const std::vector<int16_t>& v, int n) {
  int m = 0;
  for (int i = 1; i < n; ++i) {
    m = std::max(m, std::abs(v[i] - v[i - 1]));
  }
  return m;
}

TEST(AudioTimeStretcherTest, NormalModePassesBlocksUnchanged) {
  NBRAudioTimeStretcher stretcher;
  auto pcm = codec_test::VoicedSignal(48000, 1, 960 * 3);
  for (int b = 0; b < 3; ++b) {
    Block in(48000, 1,
             std::vector<int16_t>(pcm.begin() + b * 960,
                                  pcm.begin() + (b + 1) * 960));
    Output out;
    ASSERT_EQ(stretcher.Process(&in.audio, 1, &out.audio), 0);
    ASSERT_EQ(out.audio.length, 960);
    EXPECT_TRUE(
        std::equal(in.storage.begin(), in.storage.end(), out.storage.begin()));
    EXPECT_EQ(stretcher.last_change(), 0);
  }
  EXPECT_EQ(stretcher.total_input(), 2880u);
  EXPECT_EQ(stretcher.core()->correlation_stride(), 6);
  EXPECT_EQ(stretcher.core()->search_step(), 4);
}

TEST(AudioTimeStretcherTest, ShortInputIsAppendedUnchangedEvenWhenLengthening) {
  NBRAudioTimeStretcher stretcher;
  auto pcm = codec_test::VoicedSignal(16000, 1, 160);
  Block in(16000, 1, pcm);
  Output out;
  out.audio.length = 10;
  ASSERT_EQ(stretcher.Process(&in.audio, 3, &out.audio), 0);
  EXPECT_EQ(out.audio.length, 170);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.storage.begin() + 10));
  EXPECT_EQ(out.storage[9], 0x1234);
}

TEST(AudioTimeStretcherTest, SilentBlockIsShortenedWithoutSearch) {
  NBRAudioTimeStretcher stretcher;
  Block first(16000, 1, std::vector<int16_t>(320, 0));
  Output out;
  // The first block fills the history and passes.
  ASSERT_EQ(stretcher.Process(&first.audio, 2, &out.audio), 0);
  EXPECT_EQ(out.audio.length, 320);
  Block silent(16000, 1, std::vector<int16_t>(320, 0));
  Output shorter;
  ASSERT_EQ(stretcher.Process(&silent.audio, 2, &shorter.audio), 0);
  // The limit (160) lies at the end of the range (one 10 ms frame must
  // still fit): the block loses the range end minus one sample.
  EXPECT_EQ(shorter.audio.length, 320 - 159);
  EXPECT_EQ(stretcher.last_change(), -159);
  EXPECT_EQ(stretcher.last_removed(), 159u);
  EXPECT_EQ(stretcher.total_removed(), 159u);
}

TEST(AudioTimeStretcherTest, ComfortNoiseInputIsTreatedAsSilence) {
  NBRAudioTimeStretcher stretcher;
  Block noise(16000, 1, std::vector<int16_t>(320, 1000));
  noise.audio.is_cng = true;
  Output out;
  ASSERT_EQ(stretcher.Process(&noise.audio, 1, &out.audio), 0);
  for (int i = 0; i < 320; ++i) {
    ASSERT_EQ(out.storage[i], 0);
  }
  EXPECT_FALSE(out.audio.is_cng);
}

// Voiced speech-like blocks change length by a pitch-like shift and stay
// smooth at the joins.
TEST(AudioTimeStretcherTest, StretchesVoicedSignalBothWays) {
  struct Case {
    int rate;
    int channels;
    int mode;
  };
  for (const Case c : {Case{16000, 1, 3}, Case{16000, 1, 2}, Case{48000, 2, 3},
                       Case{44100, 2, 2}}) {
    NBRAudioTimeStretcher stretcher;
    const int block = c.rate / 50 * c.channels;
    auto pcm = codec_test::VoicedSignal(c.rate, c.channels, c.rate / 50 * 6);
    const int signal_step = MaxStep(pcm, static_cast<int>(pcm.size()));
    int changed = 0;
    for (int b = 0; b < 6; ++b) {
      Block in(c.rate, c.channels,
               std::vector<int16_t>(pcm.begin() + b * block,
                                    pcm.begin() + (b + 1) * block));
      Output out(block * 2);
      ASSERT_EQ(stretcher.Process(&in.audio, c.mode, &out.audio), 0);
      const int len = out.audio.length;
      if (c.mode == 3) {
        EXPECT_GE(len, block);
        EXPECT_LE(len, block * 3 / 2);
      } else {
        EXPECT_LE(len, block);
        EXPECT_GE(len, block / 2);
      }
      EXPECT_EQ(len % c.channels, 0);
      changed += len != block;
      std::vector<int16_t> mono(len / c.channels);
      for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = out.storage[i * c.channels];
      }
      EXPECT_LE(MaxStep(mono, static_cast<int>(mono.size())), signal_step * 2)
          << c.rate << " mode " << c.mode << " block " << b;
    }
    EXPECT_GE(changed, 3) << c.rate << " mode " << c.mode;
    if (c.mode == 3) {
      EXPECT_GT(stretcher.total_added(), 0u);
      EXPECT_EQ(stretcher.total_removed(), 0u);
    } else {
      EXPECT_GT(stretcher.total_removed(), 0u);
      EXPECT_EQ(stretcher.total_added(), 0u);
    }
  }
}

TEST(AudioTimeStretcherTest, FormatsAndErrors) {
  NBRAudioTimeStretcher stretcher;
  EXPECT_EQ(stretcher.Configure(44100, 2), 0);
  EXPECT_EQ(stretcher.core()->correlation_stride(), 1);
  EXPECT_EQ(stretcher.core()->search_step(), 1);
  EXPECT_EQ(stretcher.Configure(22050, 1), -1);
  EXPECT_EQ(stretcher.Configure(48000, 3), -1);

  NBRAudioTimeStretcher fresh;
  Block six(48000, 6, std::vector<int16_t>(960 * 6, 0));
  Output out;
  EXPECT_EQ(fresh.Process(&six.audio, 1, &out.audio), -1);
  EXPECT_EQ(fresh.Process(nullptr, 1, &out.audio), -1);
  Block empty(48000, 1, std::vector<int16_t>(1, 0));
  empty.audio.length = 0;
  EXPECT_EQ(fresh.Process(&empty.audio, 1, &out.audio), 0);

  // The output is capped at its capacity.
  auto pcm = codec_test::VoicedSignal(16000, 1, 640);
  Block in(16000, 1, pcm);
  std::vector<int16_t> storage(1000, 0x1234);
  DecodedAudio small;
  small.samples = storage.data();
  small.capacity = 500;
  EXPECT_EQ(fresh.Process(&in.audio, 1, &small), 0);
  EXPECT_EQ(small.length, 500);
  EXPECT_EQ(storage[500], 0x1234);
}

}  // namespace nbr_audio_time_stretcher_test
}  // namespace nbr
