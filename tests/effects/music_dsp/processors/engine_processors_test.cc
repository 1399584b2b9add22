// What the four engine processors (limiter, reverb, pitch shifter, vibrato)
// share: the channel adaptation of their main buses, a non-finite input
// sample entering the engine as silence, an input bus without channels
// giving silence, and the bypass copy.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/processors/processor_factory.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::addChange;
using processor_test::allFinite;
using processor_test::render;
using processor_test::setMainLayouts;
using processor_test::setPlain;
using processor_test::testSignal;

const char* const kEngineProcessors[] = {"Limiter", "Reverb",
                                         "TimeDomainPitchShifter", "Vibrato"};

std::shared_ptr<IProcessor> prepared(const std::string& name,
                                     int32_t in,
                                     int32_t out) {
  auto processor =
      ProcessorFactory::defaultConstruct(name, std::vector<std::string>{});
  if (name == "TimeDomainPitchShifter") {
    // The stereo path runs only when the input is not summed to mono.
    setPlain(*processor, "Mono Input", 0.0f);
    setPlain(*processor, "Pitch Ratio", 1.5f);
  }
  EXPECT_TRUE(setMainLayouts(*processor, in, out)) << name;
  processor->prepare(480, 48000.0);
  return processor;
}

float signal(int32_t c, int64_t n) {
  return testSignal(c, n);
}

TEST(EngineProcessorsTest, ChannelAdaptationOfTheMainBuses) {
  constexpr int32_t kFrames = 480;
  constexpr int32_t kBlocks = 12;
  for (const char* name : kEngineProcessors) {
    SCOPED_TRACE(name);
    // Stereo in and out: two channels of their own.
    auto stereo = prepared(name, 2, 2);
    const auto lr = render(*stereo, 2, 2, kFrames, kBlocks, signal);
    // Stereo in, mono out: the mean of the two processed channels.
    auto down = prepared(name, 2, 1);
    const auto mean = render(*down, 2, 1, kFrames, kBlocks, signal);
    // Mono in, mono out, and mono in, stereo out: both channels carry it.
    auto mono = prepared(name, 1, 1);
    const auto single = render(*mono, 1, 1, kFrames, kBlocks, signal);
    auto up = prepared(name, 1, 2);
    const auto both = render(*up, 1, 2, kFrames, kBlocks, signal);
    double energy = 0.0;
    for (size_t i = 0; i < lr[0].size(); ++i) {
      ASSERT_FLOAT_EQ(mean[0][i], (lr[0][i] + lr[1][i]) * 0.5f) << i;
      ASSERT_EQ(both[0][i], single[0][i]) << i;
      ASSERT_EQ(both[1][i], single[0][i]) << i;
      energy += std::fabs(lr[0][i] - lr[1][i]);
    }
    // The two stereo channels went through separate paths.
    EXPECT_GT(energy, 1.0);
  }
}

TEST(EngineProcessorsTest, NonFiniteInputSamplesEnterTheEngineAsSilence) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (const char* name : kEngineProcessors) {
    for (int32_t channels : {1, 2}) {
      for (float value : bad) {
        SCOPED_TRACE(std::string(name) + " channels " +
                     std::to_string(channels) + " " + std::to_string(value));
        auto processor = prepared(name, channels, channels);
        auto reference = prepared(name, channels, channels);
        // One bad sample in the first block; the reference gets 0 there.
        const auto poisoned =
            render(*processor, channels, channels, 480, 20,
                   [value](int32_t c, int64_t n) {
                     return n == 100 && c == 0 ? value : testSignal(c, n);
                   });
        const auto clean = render(
            *reference, channels, channels, 480, 20, [](int32_t c, int64_t n) {
              return n == 100 && c == 0 ? 0.0f : testSignal(c, n);
            });
        ASSERT_TRUE(allFinite(poisoned));
        EXPECT_EQ(poisoned, clean);
      }
    }
  }
}

TEST(EngineProcessorsTest, BypassCopiesNonFiniteSamplesUnchanged) {
  for (const char* name : kEngineProcessors) {
    SCOPED_TRACE(name);
    auto processor = prepared(name, 1, 2);
    setPlain(*processor, "Bypass", 1.0f);
    const auto out = render(*processor, 1, 2, 64, 1, [](int32_t, int64_t n) {
      return n == 5 ? std::numeric_limits<float>::infinity()
                    : static_cast<float>(n);
    });
    EXPECT_EQ(out[0][5], std::numeric_limits<float>::infinity());
    EXPECT_EQ(out[1][7], 7.0f);
    EXPECT_EQ(out[0][63], 63.0f);
  }
}

TEST(EngineProcessorsTest, InputBusWithoutChannelsGivesSilence) {
  for (const char* name : kEngineProcessors) {
    SCOPED_TRACE(name);
    auto processor =
        ProcessorFactory::defaultConstruct(name, std::vector<std::string>{});
    processor->prepare(480, 48000.0);
    // A block without channels (an unconnected input) feeds silence.
    Core::Block input(0, 480);
    Core::Block output(2, 480);
    for (int b = 0; b < 10; ++b) {
      processor_test::fill(output, 0, [](int32_t, int64_t) { return 9.0f; });
      processor->process(input, output);
      for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < 480; ++i) {
          ASSERT_EQ(output.audio.getSample(c, i), 0.0f) << b << " " << i;
        }
      }
    }
    // An output block without channels gets nothing written.
    Core::Block silent(2, 480);
    Core::Block none(0, 480);
    processor->process(silent, none);
    EXPECT_EQ(none.audio.getNumChannels(), 0);
  }
}

TEST(EngineProcessorsTest, StateRebuildsToTheSameOctets) {
  for (const char* name : kEngineProcessors) {
    SCOPED_TRACE(name);
    auto processor =
        ProcessorFactory::defaultConstruct(name, std::vector<std::string>{});
    for (Parameter& parameter : processor->getParameters()) {
      parameter.setNormalisedValue(0.37f);
    }
    // Plain values are written at float precision and read back to the
    // same normalised values, so the state writes itself again.
    const Core::StateData state = processor->getState();
    auto rebuilt =
        ProcessorFactory::build(name, state, std::vector<std::string>{});
    EXPECT_EQ(processor_test::stateText(rebuilt->getState()),
              processor_test::stateText(state));
    // A state that is not an object with "parameters" is refused and
    // changes nothing.
    const Core::StateData before = rebuilt->getState();
    EXPECT_FALSE(rebuilt->setState(processor_test::stateOctets("[1]")));
    EXPECT_FALSE(rebuilt->setState(processor_test::stateOctets("{\"param")));
    EXPECT_EQ(rebuilt->getState(), before);
  }
}

TEST(EngineProcessorsTest, RefusedStateChangesNoParameter) {
  const struct {
    const char* name;
    const char* unreadable;  // a float parameter after "Bypass"
  } cases[] = {{"Limiter", "Release"},
               {"Reverb", "Wet HP Res"},
               {"TimeDomainPitchShifter", "Pitch Ratio"},
               {"Vibrato", "Wetness"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto processor =
        ProcessorFactory::defaultConstruct(c.name, std::vector<std::string>{});
    const Core::StateData before = processor->getState();
    EXPECT_FALSE(processor->setState(processor_test::stateOctets(
        std::string("{\"parameters\":{\"Bypass\":true,\"") + c.unreadable +
        "\":\"loud\"},\"version\":\"13.0.0\"}")));
    EXPECT_EQ(processor->getState(), before);
    EXPECT_FALSE(findParameterByName(*processor, "Bypass")->getBoolValue());
  }
}

TEST(EngineProcessorsTest, ParameterChangesTakeEffectAtTheNextBlock) {
  for (const char* name : kEngineProcessors) {
    SCOPED_TRACE(name);
    auto processor = prepared(name, 1, 1);
    Core::Block input(1, 32);
    Core::Block output(1, 32);
    addChange(*processor, input, "Bypass", 1.0f);
    processor_test::fill(
        input, 0, [](int32_t, int64_t n) { return static_cast<float>(n); });
    processor->process(input, output);
    EXPECT_TRUE(findParameterByName(*processor, "Bypass")->getBoolValue());
    EXPECT_EQ(output.audio.getSample(0, 31), 31.0f);
  }
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
