#include "voice/base/audio_level_meter.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "voice/common/voice_audio_buffer.h"

namespace nbr {
namespace {

std::vector<int16_t> Block(int16_t value, size_t n = 480) {
  return std::vector<int16_t>(n, value);
}

// Peaks 100, 0, 0, ... publish 100 on the 11th update; the running peak is
// then 25 and the next publication, 11 silent updates later, is 25.
TEST(AudioLevelMeterTest, PeakPublishedOnTheEleventhUpdateThenDecays) {
  AudioLevelMeter meter;
  const std::vector<int16_t> loud = Block(-100), quiet = Block(0);
  meter.ComputeLevelFromSamples(loud.data(), loud.size(), false, 0.01);
  for (int i = 0; i < 9; ++i)
    meter.ComputeLevelFromSamples(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 0);  // ten updates: nothing published
  EXPECT_EQ(meter.TotalEnergy(), 0.0);   // energy follows the published peak
  meter.ComputeLevelFromSamples(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 100);
  const double ratio = 100 / 32767.0;
  EXPECT_DOUBLE_EQ(meter.TotalEnergy(), ratio * ratio * 0.01);
  for (int i = 0; i < 10; ++i)
    meter.ComputeLevelFromSamples(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 100);
  meter.ComputeLevelFromSamples(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 25);
  EXPECT_NEAR(meter.TotalDuration(), 0.22, 1e-12);
  EXPECT_NEAR(
      meter.TotalEnergy(),
      ratio * ratio * 0.01 * 11 + (25 / 32767.0) * (25 / 32767.0) * 0.01,
      1e-15);
}

// A muted frame is a peak update of 0 and still adds energy from the
// published peak; frames without int16 samples are ignored.
TEST(AudioLevelMeterTest, MutedFramesCountAndEmptyFramesDoNot) {
  AudioLevelMeter meter;
  const std::vector<int16_t> full = Block(-32768);
  NBRAudioFrame frame;
  ASSERT_TRUE(frame.UpdateData(full.data(), full.size() * 2,
                               NBRAudioFrame::kInt16, 48000, 1));
  for (int i = 0; i < 11; ++i)
    meter.ComputeLevel(frame, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 32767);  // -32768 saturates
  frame.Mute();
  meter.ComputeLevel(frame, 0.01);
  EXPECT_NEAR(meter.TotalEnergy(), 0.02, 1e-12);
  EXPECT_NEAR(meter.TotalDuration(), 0.12, 1e-12);

  NBRAudioFrame empty;
  meter.ComputeLevel(empty, 0.01);
  NBRAudioFrame floats(NBRAudioFrame::kFloat32);
  meter.ComputeLevel(floats, 0.01);
  meter.ComputeLevelFromSamples(nullptr, 480, false, 0.01);
  meter.ComputeLevelFromSamples(full.data(), 0, false, 0.01);
  EXPECT_NEAR(meter.TotalDuration(), 0.12, 1e-12);
}

struct BufferPeakCase {
  float full_peak;
  float low_peak;
  int16_t want_full;
  int16_t want_low;
};

// The float peak of channel 0 truncates toward zero; 32766 and above count
// as full scale. The low band is band 0 of the split store.
TEST(AudioLevelMeterTest, BufferPeaksFullBandAndLowBand) {
  const BufferPeakCase cases[] = {{1000.9f, -200.7f, 1000, 200},
                                  {-32765.9f, 32766.0f, 32765, 32767},
                                  {40000.0f, 0.0f, 32767, 0}};
  for (const BufferPeakCase& c : cases) {
    VoiceAudioBuffer buffer(480, 2, 480, 2, 480);
    buffer.FullBandF()[0][400] = c.full_peak;
    buffer.FullBandF()[1][401] = 30000.0f;  // channel 1 is not looked at
    buffer.SplitStoreF()->BandsOfChannel(0)[0][10] = c.low_peak;
    buffer.SplitStoreF()->BandsOfChannel(0)[1][10] = 31000.0f;
    AudioLevelMeter full, low;
    for (int i = 0; i < 11; ++i) {
      full.ComputeLevelFullBand(buffer, 0.01);
      low.ComputeLevelLowBand(buffer, 0.01);
    }
    EXPECT_EQ(full.LevelFullRange(), c.want_full) << c.full_peak;
    EXPECT_EQ(low.LevelFullRange(), c.want_low) << c.low_peak;
  }
  // Not split: the low band is the start of the full band.
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  buffer.FullBandF()[0][150] = 777.0f;
  AudioLevelMeter low;
  for (int i = 0; i < 11; ++i)
    low.ComputeLevelLowBand(buffer, 0.01);
  EXPECT_EQ(low.LevelFullRange(), 777);
}

// 99 updates leave 127; the 100th publishes: full scale 0, a half-scale
// square 6, silence 127 (log10 of 1e-20 gives 200, limited).
TEST(AudioLevelMeterTest, RmsLevelPublishedOnTheHundredthUpdate) {
  struct Case {
    int16_t amplitude;
    double level;
  };
  const Case cases[] = {{32767, 0}, {16384, 6}, {1000, 30}, {0, 127}};
  for (const Case& c : cases) {
    AudioLevelMeter meter;
    std::vector<int16_t> square(480);
    for (size_t k = 0; k < square.size(); ++k)
      square[k] = static_cast<int16_t>(k % 2 ? c.amplitude : -c.amplitude);
    for (int i = 0; i < 99; ++i)
      EXPECT_EQ(meter.UpdateRmsLevel(square.data(), square.size()), 0);
    EXPECT_EQ(meter.RmsLevelDb(), 127.0);
    meter.UpdateRmsLevel(square.data(), square.size());
    EXPECT_EQ(meter.RmsLevelDb(), c.level) << c.amplitude;
    EXPECT_EQ(meter.SecondRmsLevelDb(), c.level);
    // The next period starts empty: 100 silent updates publish 127.
    const std::vector<int16_t> quiet = Block(0);
    for (int i = 0; i < 100; ++i)
      meter.UpdateRmsLevel(quiet.data(), quiet.size());
    EXPECT_EQ(meter.RmsLevelDb(), 127.0);
  }
}

TEST(AudioLevelMeterTest, ResetAndClear) {
  AudioLevelMeter meter;
  const std::vector<int16_t> loud = Block(16384);
  for (int i = 0; i < 150; ++i) {
    meter.UpdateRmsLevel(loud.data(), loud.size());
    meter.ComputeLevelFromSamples(loud.data(), loud.size(), false, 0.01);
  }
  EXPECT_EQ(meter.RmsLevelDb(), 6.0);
  meter.ResetRmsLevel();  // drops the 50 gathered updates too
  EXPECT_EQ(meter.RmsLevelDb(), 127.0);
  for (int i = 0; i < 99; ++i)
    meter.UpdateRmsLevel(loud.data(), loud.size());
  EXPECT_EQ(meter.RmsLevelDb(), 127.0);
  meter.UpdateRmsLevel(loud.data(), loud.size());
  EXPECT_EQ(meter.RmsLevelDb(), 6.0);
  meter.SetRmsLevelDb(42.0);
  EXPECT_EQ(meter.RmsLevelDb(), 42.0);

  const double energy = meter.TotalEnergy();
  EXPECT_GT(energy, 0.0);
  meter.Clear();  // totals stay
  EXPECT_EQ(meter.LevelFullRange(), 0);
  EXPECT_EQ(meter.RmsLevelDb(), 127.0);
  EXPECT_EQ(meter.TotalEnergy(), energy);
  EXPECT_NEAR(meter.TotalDuration(), 1.5, 1e-9);
}

// Packed spectrum: DC and Nyquist once, the pairs twice; published with
// +90.3 and the first level 4 below the second.
TEST(AudioLevelMeterTest, SpectrumRmsLevel) {
  AudioLevelMeter meter;
  const int b = 8;
  const float spectrum[b] = {100, 50, 10, 10, 10, 10, 10, 10};
  // e = 100^2 + 50^2 + 2 x 6 x 10^2 = 13700; 100 updates of 0.01 e.
  const double v = -10.0 * log10(13700.0 / (2.0 * b) + 1e-20) + 90.3;
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(meter.UpdateSpectrumRmsLevel(spectrum, 2, b), 0);
  EXPECT_EQ(meter.SecondRmsLevelDb(), static_cast<int>(v));
  EXPECT_EQ(meter.RmsLevelDb(), static_cast<int>(v) - 4);
  // a or b of 0 does nothing.
  for (int i = 0; i < 100; ++i) {
    meter.UpdateSpectrumRmsLevel(spectrum, 0, b);
    meter.UpdateSpectrumRmsLevel(spectrum, 2, 0);
  }
  EXPECT_EQ(meter.RmsLevelDb(), static_cast<int>(v) - 4);
}

TEST(AudioPowerMeterTest, SampleAndSpectrumForms) {
  AudioPowerMeter meter;
  const std::vector<int16_t> half = Block(16384);
  meter.UpdateFromInt16(half.data(), half.size());
  EXPECT_DOUBLE_EQ(meter.SmoothedMeanSquare(), 0.3 * 16384.0 * 16384.0);
  const std::vector<float> halff(480, 16384.0f);
  for (int i = 0; i < 98; ++i)
    meter.UpdateFromFloat(halff.data(), halff.size());
  EXPECT_EQ(meter.Level(), 127.0);
  meter.UpdateFromInt16(half.data(), half.size());
  EXPECT_EQ(meter.Level(), 6.0);
  EXPECT_EQ(meter.SecondLevel(), 6.0);
  EXPECT_NEAR(meter.SmoothedMeanSquare(), 16384.0 * 16384.0, 1.0);

  AudioPowerMeter spectra;
  const float packed[8] = {100, 50, 10, 10, 10, 10, 10, 10};
  spectra.UpdateFromPackedSpectrum(packed, 2, 8);
  EXPECT_DOUBLE_EQ(spectra.SmoothedMeanSquare(), 13700.0 / 8 / 2);
  // Interleaved: pairs 0 and b / 2 once, the three between twice.
  const float interleaved[10] = {100, 0, 10, 10, 10, 10, 10, 10, 50, 0};
  for (int i = 0; i < 100; ++i)
    spectra.UpdateFromInterleavedSpectrum(interleaved, 2, 8);
  EXPECT_DOUBLE_EQ(spectra.SmoothedMeanSquare(), 13700.0 / 8 / 2);
  const double v = -10.0 * log10(13700.0 / 16.0 + 1e-20) + 90.3;
  EXPECT_EQ(spectra.SecondLevel(), static_cast<int>(v));
  EXPECT_EQ(spectra.Level(), static_cast<int>(v) - 4);
}

// Readers on another thread while the owner updates: every read is a whole
// publication (run under ThreadSanitizer once).
TEST(AudioLevelMeterTest, ReadersWhileUpdated) {
  AudioLevelMeter meter;
  const std::vector<int16_t> s = Block(1000);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2200; ++i) {
      meter.ComputeLevelFromSamples(s.data(), s.size(), false, 0.01);
      meter.UpdateRmsLevel(s.data(), s.size());
      if (i == 1000)
        meter.ResetRmsLevel();
    }
    done = true;
  });
  while (!done) {
    const int16_t peak = meter.LevelFullRange();
    EXPECT_TRUE(peak == 0 || peak == 1000);
    const double rms = meter.RmsLevelDb();
    EXPECT_TRUE(rms == 127.0 || rms == 30.0) << rms;
    meter.TotalEnergy();
  }
  writer.join();
  EXPECT_NEAR(meter.TotalDuration(), 22.0, 1e-6);
  EXPECT_EQ(meter.LevelFullRange(), 1000);
  EXPECT_EQ(meter.RmsLevelDb(), 30.0);
}

// The peak scan on random blocks of every length up to 70 (so every tail
// of the vector steps), extreme values and, for floats, NaN included, gives
// what a one-sample-at-a-time scan gives.
TEST(AudioLevelMeterTest, PeakScanMatchesASampleBySampleScanOnRandomInput) {
  std::mt19937 rng(118);
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, 9);
  for (size_t n = 1; n <= 70; ++n) {
    for (int rep = 0; rep < 10; ++rep) {
      std::vector<int16_t> samples(n);
      int32_t want = 0;
      for (int16_t& v : samples) {
        const int p = pick(rng);
        v = static_cast<int16_t>(p == 0 ? -32768 : p == 1 ? 32767 : value(rng));
        want = std::max(want, std::abs(static_cast<int32_t>(v)));
      }
      AudioLevelMeter meter;
      for (int i = 0; i < 11; ++i)
        meter.ComputeLevelFromSamples(samples.data(), n, false, 0.01);
      EXPECT_EQ(meter.LevelFullRange(), std::min(want, 32767)) << n;

      VoiceAudioBuffer buffer(n, 1, n, 1, n);
      float peak = 0.0f;
      for (size_t i = 0; i < n; ++i) {
        const int p = pick(rng);
        const float v = p == 0   ? NAN
                        : p == 1 ? -40000.0f
                                 : static_cast<float>(value(rng)) * 0.999f;
        buffer.FullBandF()[0][i] = v;
        peak = std::max(peak, fabsf(v));
      }
      const int16_t want_float =
          !(peak < 32766.0f) ? 32767 : static_cast<int16_t>(peak);
      AudioLevelMeter full;
      for (int i = 0; i < 11; ++i)
        full.ComputeLevelFullBand(buffer, 0.01);
      EXPECT_EQ(full.LevelFullRange(), want_float) << n;
    }
  }
}

}  // namespace
}  // namespace nbr
