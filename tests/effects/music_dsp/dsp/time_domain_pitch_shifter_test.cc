#include "effects/music_dsp/dsp/time_domain_pitch_shifter.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

constexpr double kShifterPi = 3.14159265358979323846;

TimeDomainPitchShifter processorEngine(float ratio, int32_t type = Lagrange4) {
  return TimeDomainPitchShifter(1024, 256, type, Moderate, ratio, 2.0f);
}

TEST(PitchShiftQualityTest, NamesBothWays) {
  const char* names[] = {"Fastest", "Moderate", "HighQuality",
                         "UltraHighQuality"};
  for (int32_t q = 0; q < 4; ++q) {
    EXPECT_EQ(pitchShiftQualityName(q), names[q]);
    EXPECT_EQ(pitchShiftQualityFromName(names[q]), q);
  }
  EXPECT_EQ(pitchShiftQualityName(4), "Unknown");
  EXPECT_EQ(pitchShiftQualityName(-1), "Unknown");
  EXPECT_EQ(pitchShiftQualityFromName("fastest"), Moderate);
  EXPECT_EQ(pitchShiftQualityFromName(""), Moderate);
}

TEST(PitchMarkDetectorTest, MarksRisingCrossingsOfTheSmoothedInput) {
  PitchMarkDetector silent(16);
  for (int n = 0; n < 5000; ++n)
    ASSERT_FALSE(silent.process(0.0f));
  // A 100-sample period: about one mark per period once the window is full.
  PitchMarkDetector detector(64);
  int marks = 0;
  for (int n = 0; n < 20000; ++n) {
    if (detector.process(
            static_cast<float>(std::sin(2 * kShifterPi * n / 100))))
      ++marks;
  }
  EXPECT_NEAR(marks, 200, 3);
  EXPECT_THROW(PitchMarkDetector(-1), std::length_error);
  EXPECT_THROW(PitchMarkDetector(1 << 30), std::length_error);
}

TEST(TimeDomainPitchShifterTest, FrameLengthsAndLatency) {
  const struct {
    float ratio;
    int32_t length;
    float u;
  } cases[] = {{1.0f, 512, 1.0f},
               {2.0f, 256, 0.5f},
               {0.25f, 2048, 4.0f},
               {1.5f, 341, 341.0f / 512.0f}};
  for (const auto& c : cases) {
    TimeDomainPitchShifter engine = processorEngine(c.ratio);
    EXPECT_EQ(engine.outputFrameLength(), c.length) << c.ratio;
    EXPECT_FLOAT_EQ(engine.resamplingRatio(), c.u);
  }
  EXPECT_EQ(processorEngine(1.0f).latency(), 2050);
  EXPECT_EQ(processorEngine(1.0f, Sinc32).latency(), 2064);
}

TEST(TimeDomainPitchShifterTest, RefusesUnsupportedFrameLengths) {
  for (int32_t n : {0, -2, 1023, 1, 16386, 1 << 20}) {
    EXPECT_THROW(TimeDomainPitchShifter(n, 8, Linear, Moderate, 1.0f, 2.0f),
                 std::invalid_argument)
        << n;
  }
  EXPECT_THROW(TimeDomainPitchShifter(1024, -1, Linear, Moderate, 1.0f, 2.0f),
               std::length_error);
  EXPECT_THROW(
      TimeDomainPitchShifter(1024, 1 << 30, Linear, Moderate, 1.0f, 2.0f),
      std::length_error);
}

TEST(TimeDomainPitchShifterTest, RatioIsClampedToSupportedFrameLengths) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float ratio;
    int32_t length;
  } cases[] = {{1e-9f, 8192}, {0.0f, 8192}, {-3.0f, 8192},   {-inf, 8192},
               {1e9f, 2},     {inf, 2},     {0.0625f, 8192}, {256.0f, 2}};
  for (const auto& c : cases) {
    TimeDomainPitchShifter engine = processorEngine(1.0f);
    engine.setPitchRatio(c.ratio);
    // Applied at the next frame start.
    EXPECT_EQ(engine.outputFrameLength(), 512);
    for (int n = 0; n < 512 + 1; ++n)
      engine.processSample(0.0f);
    EXPECT_EQ(engine.outputFrameLength(), c.length) << c.ratio;
    for (int n = 0; n < 3 * 8192; ++n)
      ASSERT_TRUE(std::isfinite(engine.processSample(std::sin(0.1f * n))));
  }
  TimeDomainPitchShifter engine = processorEngine(2.0f);
  engine.setPitchRatio(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(engine.pitchRatio(), 2.0f);
  TimeDomainPitchShifter fromNaN(1024, 256, Linear, Moderate,
                                 std::numeric_limits<float>::quiet_NaN(), 2.0f);
  EXPECT_EQ(fromNaN.outputFrameLength(), 512);
  TimeDomainPitchShifter shortHistory(1024, 256, Linear, Moderate, 1.0f, 0.1f);
  EXPECT_EQ(shortHistory.historyLength(), 1024);
  TimeDomainPitchShifter nanHistory(1024, 256, Linear, Moderate, 1.0f,
                                    std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nanHistory.historyLength(), 2048);
}

TEST(TimeDomainPitchShifterTest, SilenceGivesNoMarksAndOffsetZero) {
  TimeDomainPitchShifter engine = processorEngine(1.5f);
  for (int n = 0; n < 20000; ++n) {
    ASSERT_EQ(engine.processSample(0.0f), 0.0f);
    ASSERT_EQ(engine.lastFrameOffset(), 0);
  }
}

TEST(TimeDomainPitchShifterTest, RatioOneKeepsThePeriod) {
  TimeDomainPitchShifter engine(1024, 256, Linear, Moderate, 1.0f, 2.0f);
  std::vector<float> input(12000), output(12000);
  for (size_t n = 0; n < input.size(); ++n) {
    input[n] = static_cast<float>(std::sin(2 * kShifterPi * n / 300.0));
    output[n] = engine.processSample(input[n]);
  }
  // With u = 1 the frames are whole-sample reads: the output keeps the
  // input's period of 300 samples.
  int crossings = 0;
  for (size_t n = 6001; n < output.size(); ++n) {
    if (output[n - 1] < 0.0f && output[n] >= 0.0f)
      ++crossings;
  }
  EXPECT_NEAR(crossings, 20, 1);
}

TEST(TimeDomainPitchShifterTest, RatioTwoConsumesAndPlaysTwoHundredFiftySix) {
  TimeDomainPitchShifter engine = processorEngine(2.0f);
  EXPECT_FLOAT_EQ(engine.resamplingRatio(), 0.5f);
  int frames = 0;
  for (int n = 0; n < 256 * 20; ++n) {
    engine.processSample(std::sin(0.05f * n));
    if (engine.outputIndex() == 0)
      ++frames;
  }
  EXPECT_EQ(frames, 20);
}

TEST(TimeDomainPitchShifterTest, RatioChangePlaysTheOldFrameStretched) {
  TimeDomainPitchShifter engine = processorEngine(1.0f, Linear);
  int n = 0;
  // Run to just before a frame start with a filled output frame.
  for (; n < 4 * 512; ++n)
    engine.processSample(static_cast<float>(std::sin(0.031 * n)));
  ASSERT_EQ(engine.outputIndex(), 0);
  const std::vector<float> frame(engine.outputFrame(),
                                 engine.outputFrame() + 512);
  engine.setPitchRatio(2.0f);
  for (int k = 0; k < 256; ++k, ++n) {
    const float y =
        engine.processSample(static_cast<float>(std::sin(0.031 * n)));
    const double t = k * 511.0 / 255.0;
    const int i0 = static_cast<int>(t);
    const int i1 = std::min(i0 + 1, 511);
    const float expected =
        frame[i0] + (frame[i1] - frame[i0]) * static_cast<float>(t - i0);
    ASSERT_NEAR(y, expected, 1e-6f) << k;
  }
  EXPECT_EQ(engine.outputIndex(), 0);
  EXPECT_EQ(engine.outputFrameLength(), 256);
  EXPECT_EQ(engine.playingFrameLength(), 512);
  // The next frame is computed at the new length and played unstretched.
  const float next0 = engine.outputFrame()[0];
  EXPECT_EQ(engine.processSample(0.0f), next0);
  EXPECT_EQ(engine.playingFrameLength(), 256);
}

TEST(TimeDomainPitchShifterTest, FastestAndModerateAgreeOnOneMark) {
  // A single pulse gives at most one marked candidate per search.
  std::vector<float> input(30000, 0.0f);
  for (int n = 5000; n < 5100; ++n)
    input[n] =
        static_cast<float>(std::sin(2 * kShifterPi * (n - 5000) / 100.0));
  TimeDomainPitchShifter fastest(1024, 256, Lagrange4, Fastest, 1.3f, 2.0f);
  TimeDomainPitchShifter moderate(1024, 256, Lagrange4, Moderate, 1.3f, 2.0f);
  for (float x : input) {
    ASSERT_EQ(fastest.processSample(x), moderate.processSample(x));
    ASSERT_EQ(fastest.lastFrameOffset(), moderate.lastFrameOffset());
  }
}

TEST(TimeDomainPitchShifterTest, EveryQualityAndKernelStaysFinite) {
  for (int32_t quality : {0, 1, 2, 3, 7}) {
    for (int32_t type : {0, 1, 2, 3, 4, 5, 9}) {
      TimeDomainPitchShifter engine(1024, 256, type, quality, 1.5f, 2.0f);
      double energy = 0.0;
      for (int n = 0; n < 12000; ++n) {
        const float y = engine.processSample(
            static_cast<float>(std::sin(2 * kShifterPi * 220.0 * n / 48000.0)));
        ASSERT_TRUE(std::isfinite(y));
        energy += y * y;
      }
      if (type <= 5)
        EXPECT_GT(energy, 100.0) << quality << " " << type;
      else
        EXPECT_EQ(energy, 0.0);  // unknown kernels read zeros
    }
  }
}

TEST(TimeDomainPitchShifterTest, ResetReturnsToSilence) {
  TimeDomainPitchShifter engine = processorEngine(0.75f);
  for (int n = 0; n < 10000; ++n)
    engine.processSample(std::sin(0.07f * n));
  engine.reset();
  EXPECT_EQ(engine.pitchRatio(), 0.75f);
  // A reset engine plays exactly what a new one plays.
  TimeDomainPitchShifter fresh = processorEngine(0.75f);
  for (int n = 0; n < 10000; ++n) {
    const float x = std::sin(0.013f * n);
    ASSERT_EQ(engine.processSample(x), fresh.processSample(x)) << n;
  }
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
