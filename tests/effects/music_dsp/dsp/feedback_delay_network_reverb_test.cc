#include "effects/music_dsp/dsp/feedback_delay_network_reverb.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

std::unique_ptr<FeedbackDelayNetworkReverb> preparedReverb(double rate) {
  auto reverb = std::make_unique<FeedbackDelayNetworkReverb>();
  reverb->prepare(rate);
  return reverb;
}

TEST(FeedbackDelayNetworkConfigurationTest, DefaultMatrixIsOrthogonal) {
  const auto& configuration = defaultFeedbackDelayNetworkConfiguration();
  for (int i = 0; i < kFeedbackDelayNetworkLines; ++i) {
    for (int j = 0; j < kFeedbackDelayNetworkLines; ++j) {
      double rows = 0.0, columns = 0.0;
      for (int k = 0; k < kFeedbackDelayNetworkLines; ++k) {
        rows += configuration.feedbackMatrix[i][k] *
                configuration.feedbackMatrix[j][k];
        columns += configuration.feedbackMatrix[k][i] *
                   configuration.feedbackMatrix[k][j];
      }
      EXPECT_NEAR(rows, i == j ? 1.0 : 0.0, 2e-5) << i << " " << j;
      EXPECT_NEAR(columns, i == j ? 1.0 : 0.0, 2e-5) << i << " " << j;
    }
  }
  EXPECT_EQ(configuration.delayLengths[0], 2027);
  EXPECT_EQ(configuration.delayLengths[11], 4013);
  EXPECT_EQ(configuration.inputGainsLeft[2], 1.0f);
  EXPECT_EQ(configuration.inputGainsRight[2], 0.0f);
  EXPECT_EQ(configuration.outputGainsRight[3], 1.0f);
}

TEST(FeedbackDelayNetworkReverbTest, MixZeroIsExact) {
  auto reverb = preparedReverb(48000.0);
  reverb->setMix(0.0f);
  for (int n = 0; n < 10000; ++n) {
    const float x = std::sin(0.01f * n) * (n % 3 == 0 ? 1.0f : -0.3f);
    const auto y = reverb->processStereo(x, 0.5f * x);
    ASSERT_EQ(y.first, x);
    ASSERT_EQ(y.second, 0.5f * x);
    ASSERT_EQ(reverb->processMono(x), x);
  }
}

TEST(FeedbackDelayNetworkReverbTest, FirstWetOutputAtTwentyTwentySeven) {
  for (bool stereo : {true, false}) {
    auto reverb = preparedReverb(48000.0);
    reverb->setMix(1.0f);
    for (int n = 0; n < 2100; ++n) {
      const float x = n == 0 ? 1.0f : 0.0f;
      float left, right;
      if (stereo) {
        const auto y = reverb->processStereo(x, 0.0f);
        left = y.first;
        right = y.second;
      } else {
        left = right = reverb->processMono(x);
      }
      if (n < 2027) {
        ASSERT_EQ(left, 0.0f) << n;
        ASSERT_EQ(right, 0.0f) << n;
      } else if (n == 2027) {
        EXPECT_NE(left, 0.0f);
        EXPECT_NE(right, 0.0f);
      }
    }
  }
  // Only the even lines took the left impulse, and line 0 (the shortest)
  // delivers it first.
  auto reverb = preparedReverb(48000.0);
  reverb->processStereo(1.0f, 0.0f);
  for (int n = 1; n < 2027; ++n)
    reverb->processStereo(0.0f, 0.0f);
  const auto& previous = reverb->previousOutputs();
  EXPECT_NE(previous[0], 0.0f);
  for (int i = 1; i < kFeedbackDelayNetworkLines; ++i)
    EXPECT_EQ(previous[i], 0.0f) << i;
}

// With the loop frozen the orthogonal matrix neither adds nor removes
// energy: the samples held in the lines plus the previous outputs keep
// their sum of squares. The lines' contents are the next outputs, so the
// held energy at step n is the sum of each line's next `length` outputs.
TEST(FeedbackDelayNetworkReverbTest, FreezeKeepsTheEnergy) {
  auto reverb = preparedReverb(48000.0);
  reverb->setModulationDepth(0.0f);
  for (int n = 0; n < 3000; ++n)
    reverb->processStereo(std::sin(0.37f * n), std::cos(0.21f * n));
  reverb->setFrozen(true);
  const auto& lengths = defaultFeedbackDelayNetworkConfiguration().delayLengths;
  const int steps = 3 * 4013;
  std::vector<std::array<float, kFeedbackDelayNetworkLines>> outputs;
  for (int n = 0; n < steps; ++n) {
    reverb->processStereo(0.0f, 0.0f);
    outputs.push_back(reverb->previousOutputs());
  }
  auto heldEnergy = [&](int n) {
    double energy = 0.0;
    for (int i = 0; i < kFeedbackDelayNetworkLines; ++i) {
      for (int t = n; t < n + lengths[i]; ++t)
        energy += static_cast<double>(outputs[t][i]) * outputs[t][i];
    }
    return energy;
  };
  const double reference = heldEnergy(0);
  ASSERT_GT(reference, 1.0);
  for (int n = 1; n < steps - 4013; n += 97)
    ASSERT_NEAR(heldEnergy(n) / reference, 1.0, 1e-4) << n;
}

TEST(FeedbackDelayNetworkReverbTest, LineGainsFollowTheDecayTimes) {
  auto reverb = preparedReverb(48000.0);
  for (int i = 0; i < kFeedbackDelayNetworkLines; ++i) {
    const double seconds =
        defaultFeedbackDelayNetworkConfiguration().delayLengths[i] / 48000.0;
    EXPECT_NEAR(20 * std::log10(reverb->lineGain(i)), -60.0 * seconds / 3.0,
                1e-4);
    EXPECT_NEAR(20 * std::log10(reverb->lineGain(i) * reverb->shelfGain(i)),
                -60.0 * seconds / 0.5, 1e-3);
  }
  reverb->setDamping(0.5f);
  EXPECT_FLOAT_EQ(reverb->dampingFrequency(), 3000.0f);
  reverb->setDamping(0.0f);
  EXPECT_FLOAT_EQ(reverb->dampingFrequency(), 12000.0f);
}

TEST(FeedbackDelayNetworkReverbTest, SetterClamps) {
  auto reverb = preparedReverb(48000.0);
  const struct {
    float request, ms;
  } depths[] = {{6.0f, 10.0f}, {-1.0f, 0.0f}, {2.5f, 5.0f}};
  for (const auto& d : depths) {
    reverb->setModulationDepth(d.request);
    EXPECT_EQ(reverb->modulationDepthMs(), d.ms) << d.request;
  }
  // The swing reaches twice the depth; the modulated delays hold it at
  // every rate (1024 samples would cut it off above 51.2 kHz).
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    auto fast = preparedReverb(rate);
    EXPECT_GE(fast->modulatedDelayCapacity(), 20.0 * rate / 1000.0 + 1.0)
        << rate;
  }
  EXPECT_EQ(preparedReverb(48000.0)->modulatedDelayCapacity(), 1024);
  reverb->setLowPassFrequency(5.0f);
  EXPECT_EQ(reverb->lowPassFrequency(), 20.0f);
  reverb->setLowPassFrequency(30000.0f);
  EXPECT_EQ(reverb->lowPassFrequency(), 20000.0f);
  reverb->setHighPassFrequency(1.0f);
  EXPECT_EQ(reverb->highPassFrequency(), 20.0f);
}

TEST(FeedbackDelayNetworkReverbTest, WidthZeroMakesTheWetPairMono) {
  for (float width : {1.0f, 0.0f}) {
    auto reverb = preparedReverb(48000.0);
    reverb->setMix(1.0f);
    reverb->setWidth(width);
    double difference = 0.0;
    for (int n = 0; n < 8000; ++n) {
      const auto y = reverb->processStereo(n == 0 ? 1.0f : 0.0f, 0.0f);
      difference += std::fabs(y.first - y.second);
    }
    if (width == 0.0f)
      EXPECT_EQ(difference, 0.0);
    else
      EXPECT_GT(difference, 0.1);
  }
}

// The wet filters at 20 kHz used to sit above half of 16, 22.05 and 32 kHz
// and diverge; they are kept below 0.49 of the rate.
TEST(FeedbackDelayNetworkReverbTest, WetFiltersStayFiniteAtLowRates) {
  for (double rate :
       {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0}) {
    auto reverb = preparedReverb(rate);
    reverb->setMix(1.0f);
    reverb->setLowPassBypassed(0);
    reverb->setHighPassBypassed(0);
    reverb->setLowPassFrequency(20000.0f);
    reverb->setHighPassFrequency(20000.0f);
    reverb->setLowPassQ(0.707f);
    reverb->setHighPassQ(4.0f);
    reverb->setModulationDepth(5.0f);
    reverb->setModulationRate(2.0f);
    double energy = 0.0;
    for (int n = 0; n < 20000; ++n) {
      const auto y = reverb->processStereo(std::sin(0.1f * n), 0.0f);
      ASSERT_TRUE(std::isfinite(y.first) && std::isfinite(y.second))
          << rate << " " << n;
      energy += y.first * y.first;
    }
    EXPECT_LT(energy, 1e7) << rate;
  }
}

TEST(FeedbackDelayNetworkReverbTest, BadSettingsNeverLeaveANaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float low, high, damping, q, depth, rate;
  } cases[] = {
      {nan, nan, nan, nan, nan, nan},
      {0.0f, inf, -5.0f, 0.0f, inf, -inf},
      {-3.0f, -3.0f, inf, -1.0f, -inf, 1e30f},
      {inf, 0.0f, 0.0f, inf, 1e30f, 0.0f},
      {1e-9f, 1e9f, 1e9f, 1e-9f, 3.0f, 1e9f},
  };
  for (const auto& c : cases) {
    auto reverb = preparedReverb(48000.0);
    reverb->setMix(1.0f);
    reverb->setLowPassBypassed(0);
    reverb->setHighPassBypassed(0);
    reverb->setDecayTime(c.low);
    reverb->setHighFrequencyDecayTime(c.high);
    reverb->setDampingFrequency(c.damping);
    reverb->setLowPassQ(c.q);
    reverb->setHighPassQ(c.q);
    reverb->setModulationDepth(c.depth);
    reverb->setModulationRate(c.rate);
    reverb->setWetLevel(c.q);
    reverb->setWidth(c.q);
    reverb->setMix(c.q);
    for (int n = 0; n < 12000; ++n) {
      const auto y = reverb->processStereo(n < 100 ? 1.0f : 0.0f, 0.0f);
      ASSERT_TRUE(std::isfinite(y.first) && std::isfinite(y.second)) << n;
    }
  }
}

TEST(FeedbackDelayNetworkReverbTest, ResetSilencesTheTail) {
  auto reverb = preparedReverb(48000.0);
  reverb->setMix(1.0f);
  for (int n = 0; n < 5000; ++n)
    reverb->processStereo(1.0f, 1.0f);
  reverb->reset();
  for (int n = 0; n < 5000; ++n) {
    const auto y = reverb->processStereo(0.0f, 0.0f);
    ASSERT_EQ(y.first, 0.0f);
    ASSERT_EQ(y.second, 0.0f);
  }
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
