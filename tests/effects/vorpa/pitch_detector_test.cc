#include "effects/vorpa/pitch_detector.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/vorpa/pitch_tracker.h"
#include "tests/effects/music_dsp/music_dsp_test_files.h"

namespace Vorpa {
namespace {

using Pairs = PitchDetector::ResultList;

// Seconds of a sox-made tone as raw floats.
std::vector<float> soxTone(const music_dsp_test::ScratchFolder& folder,
                           const std::string& wave,
                           int rate,
                           float hz,
                           float seconds) {
  const std::string path =
      folder.file(wave + std::to_string(rate) + "_" +
                  std::to_string(static_cast<int>(hz)) + ".f32");
  const std::string command = "/usr/bin/sox -D -n -r " + std::to_string(rate) +
                              " -t raw -e floating-point -b 32 -c 1 '" + path +
                              "' synth " + std::to_string(seconds) + " " +
                              wave + " " + std::to_string(hz) + " vol 0.5";
  std::string output;
  if (music_dsp_test::runCommand(command, &output) != 0) {
    ADD_FAILURE() << command << ": " << output;
    return {};
  }
  return music_dsp_test::readRaw<float>(path);
}

Pairs detect(const std::vector<float>& samples, int rate, size_t block) {
  PitchDetector detector(f0DetectionSettings(rate));
  Pairs pairs;
  for (size_t i = 0; i < samples.size(); i += block) {
    const size_t n = std::min(block, samples.size() - i);
    detector.process(samples.data() + i, static_cast<int64_t>(n), &pairs);
  }
  return pairs;
}

TEST(VorpaPitchDetector, SoxTonesAreTrackedWithinAFifthOfASemitone) {
  ASSERT_TRUE(music_dsp_test::toolExists("/usr/bin/sox"))
      << "sox is missing (scripts/install_deps.sh installs it)";
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  for (const char* wave : {"sine", "sawtooth"}) {
    for (int rate : {16000, 44100, 48000}) {
      for (float hz : {110.0f, 220.0f, 440.0f}) {
        const std::vector<float> tone = soxTone(folder, wave, rate, hz, 1.0f);
        ASSERT_EQ(tone.size(), static_cast<size_t>(rate));
        const Pairs pairs = detect(tone, rate, 480);
        ASSERT_GT(pairs.size(), 10u);
        const float expected = hzToMidi(hz);
        for (size_t k = 0; k < pairs.size(); ++k) {
          if (k < 3) {
            // The decision lags three frames: nothing can be decided yet.
            EXPECT_EQ(pairs[k].second, -1.0f) << wave << rate << " " << hz;
          } else {
            EXPECT_NEAR(pairs[k].second, expected, 0.2f)
                << wave << " " << rate << " Hz, " << hz << " Hz, frame " << k;
          }
        }
      }
    }
  }
}

TEST(VorpaPitchDetector, ResultsDoNotDependOnHowTheStreamIsCut) {
  std::vector<float> samples(16000);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.4f * std::sin(2.0f * 3.14159265f * 180.0f * i / 16000.0f) +
                 noise(random);
  }
  for (int rate : {16000, 48000}) {
    const Pairs whole = detect(samples, rate, 2048);
    const Pairs pieces = detect(samples, rate, 128);
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(whole.size(), pieces.size()) << rate;
    for (size_t k = 0; k < whole.size(); ++k) {
      EXPECT_EQ(whole[k].first, pieces[k].first) << k;
      EXPECT_EQ(whole[k].second, pieces[k].second) << k;
    }
  }
}

TEST(VorpaPitchDetector, SilenceIsUnvoicedAndTimesFollowTheHop) {
  PitchDetector detector(f0DetectionSettings(16000));
  const std::vector<float> silence(2048 + 320 * 9, 0.0f);
  Pairs pairs;
  // Short of a frame: nothing yet.
  detector.process(silence.data(), 2047, &pairs);
  EXPECT_TRUE(pairs.empty());
  detector.process(silence.data() + 2047, 1, &pairs);
  ASSERT_EQ(pairs.size(), 1u);
  detector.process(silence.data() + 2048, silence.size() - 2048, &pairs);
  ASSERT_EQ(pairs.size(), 10u);
  for (size_t k = 0; k < pairs.size(); ++k) {
    EXPECT_EQ(pairs[k].second, -1.0f);
    EXPECT_FLOAT_EQ(pairs[k].first, 0.02f * k);
  }
  EXPECT_EQ(detector.strongestPitch(), -1.0f);
  // Without an output list frames are analysed but the clock stands still.
  detector.process(silence.data(), 320, nullptr);
  EXPECT_EQ(detector.frameCounter(), 10u);
}

TEST(VorpaPitchDetector, OnlyTheListedRatesAreAllowed) {
  for (int rate : {8000, 96000, 0, -1, 11025}) {
    try {
      PitchDetector detector(f0DetectionSettings(rate));
      ADD_FAILURE() << rate << " was accepted";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(),
                   "Not allowed sample rate for VODU Pitch Detector, only  "
                   "44100, 48000, 22050, 24000, 32000, 16000 are allowed");
    }
  }
  struct Case {
    int rate;
    bool decimates;
    size_t n;
    int analysisRate;
  } cases[] = {{16000, false, 2048, 16000}, {22050, false, 2048, 22050},
               {24000, false, 2048, 24000}, {32000, true, 1024, 16000},
               {44100, true, 1024, 22050},  {48000, true, 1024, 24000}};
  for (const Case& c : cases) {
    PitchDetector detector(f0DetectionSettings(c.rate));
    EXPECT_EQ(detector.decimates(), c.decimates) << c.rate;
    EXPECT_EQ(detector.analysisLength(), c.n) << c.rate;
    EXPECT_EQ(detector.analysisRate(), c.analysisRate) << c.rate;
  }
}

TEST(VorpaPitchDetector, AHopOfAFrameMovesNothingAndStillEmitsEachFrame) {
  PitchDetectorSettings settings = f0DetectionSettings(16000);
  settings.hop = settings.frameSize;
  PitchDetector detector(settings);
  std::vector<float> samples(2048 * 3);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::sin(2.0f * 3.14159265f * 200.0f * i / 16000.0f);
  Pairs pairs;
  detector.process(samples.data(), static_cast<int64_t>(samples.size()),
                   &pairs);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_FLOAT_EQ(pairs[2].first, 2.0f * 2048 / 16000);
  // A hop of 0 is read as a frame too, instead of never advancing.
  settings.hop = 0;
  PitchDetector zeroHop(settings);
  pairs.clear();
  zeroHop.process(samples.data(), static_cast<int64_t>(samples.size()), &pairs);
  EXPECT_EQ(pairs.size(), 3u);
}

TEST(VorpaPitchDetector, SecondFormTakesFrameAndFallbackApart) {
  PitchDetectorSettings settings = f0DetectionSettings(16000);
  settings.hop = 1024;
  PitchDetector detector(1024, 1, settings);
  std::vector<float> samples(1024 * 4);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::sin(2.0f * 3.14159265f * 250.0f * i / 16000.0f);
  Pairs pairs;
  detector.process(samples.data(), static_cast<int64_t>(samples.size()),
                   &pairs);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_FLOAT_EQ(pairs[1].first, 256.0f / 16000.0f);  // a quarter frame
  // With the fallback the strongest candidate stands in for the tracker's
  // early -1: the very first frame already reports the tone.
  EXPECT_NEAR(pairs[0].second, hzToMidi(250.0f), 0.2f);
  PitchDetector plain(f0DetectionSettings(16000));
  EXPECT_EQ(plain.process(samples.data(), -1), -1.0f);  // one frame, no list
  EXPECT_EQ(plain.frameCounter(), 0u);
}

TEST(VorpaPitchDetector, FftAutocorrelationEqualsTheDirectSum) {
  for (size_t n : {size_t{1024}, size_t{2048}, size_t{100}}) {
    std::vector<float> x(n);
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float& v : x)
      v = value(random);
    FftCorrelator correlator(n);
    std::vector<float> r(n);
    correlator.autocorrelate(x.data(), r.data());
    for (size_t tau = 0; tau < n; ++tau) {
      double direct = 0.0;
      for (size_t j = 0; j + tau < n; ++j)
        direct += static_cast<double>(x[j]) * x[j + tau];
      EXPECT_NEAR(r[tau], direct, 2e-4 * n) << n << " lag " << tau;
    }
  }
}

TEST(VorpaPitchDetector, DifferenceFunctionIsTheMeanSquaredDifference) {
  const size_t n = 256;
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = std::sin(0.3f * i) + 0.25f * std::cos(1.7f * i);
  DifferenceFunction difference(n);
  const float* d = difference.compute(x.data());
  for (size_t tau = 0; tau < n; ++tau) {
    double sum = 0.0;
    for (size_t j = 0; j + tau < n; ++j)
      sum += (x[j] - x[j + tau]) * (x[j] - x[j + tau]);
    EXPECT_NEAR(d[tau], sum / (n - tau), 1e-3) << tau;
  }
}

TEST(VorpaPitchDetector, ContinuedFractionIsTheBetaOneTenDistribution) {
  for (float t : {1e-6f, 0.001f, 0.05f, 0.1f, 0.15f, 0.154f, 0.2f, 0.35f, 0.5f,
                  0.75f, 0.9f, 0.999f}) {
    const double expected = 1.0 - std::pow(1.0 - t, 10.0);
    EXPECT_NEAR(regularizedIncompleteBeta(1.0f, 10.0f, t), expected, 1e-6) << t;
  }
  EXPECT_FLOAT_EQ(regularizedIncompleteBeta(1.0f, 10.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(regularizedIncompleteBeta(1.0f, 10.0f, 1.0f), 1.0f);
  EXPECT_TRUE(std::isnan(regularizedIncompleteBeta(1.0f, 10.0f, -0.1f)));
  EXPECT_TRUE(std::isnan(regularizedIncompleteBeta(1.0f, 10.0f, 1.5f)));
  // A symmetric case: I_0.5(2, 2) = 0.5.
  EXPECT_NEAR(regularizedIncompleteBeta(2.0f, 2.0f, 0.5f), 0.5f, 1e-6);
}

TEST(VorpaPitchDetector, Helpers) {
  EXPECT_FLOAT_EQ(hzToMidi(440.0f), 69.0f);
  EXPECT_NEAR(hzToMidi(220.0f), 57.0f, 1e-4);
  EXPECT_NEAR(midiToHz(57.0f), 220.0f, 1e-3);
  EXPECT_EQ(pitchClassOf(60.4f), 0);
  EXPECT_EQ(pitchClassOf(70.6f), 11);
  EXPECT_NEAR(pitchCloseness(60.0f, 61.05f, 2.1f), 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(pitchCloseness(60.0f, 63.0f, 2.1f), 0.0f);
  EXPECT_FLOAT_EQ(int16SampleToFloat(32767), 1.0f);
  EXPECT_FLOAT_EQ(hannWindowValue(512, 1024), 1.0f);
  const auto vertex = parabolaVertex(9, 4, 10, 1, 11, 2);
  EXPECT_FLOAT_EQ(vertex.first, 10.25f);
  EXPECT_FLOAT_EQ(vertex.second, 0.875f);
  const float p[] = {0.5f, 0.5f, 0.0f};
  const float q[] = {0.25f, 0.5f, 0.25f};
  EXPECT_NEAR(pitchDivergence(p, q, 3), 0.5f * std::log(2.0f), 1e-6);
}

}  // namespace
}  // namespace Vorpa
