#include "effects/music_dsp/processors/processor_factory.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using Paths = std::vector<std::string>;

std::string invalidArgumentOf(const std::function<void()>& build) {
  try {
    build();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no invalid_argument";
}

TEST(ProcessorFactoryTest, EveryTableNameBuildsItsNamedProcessor) {
  const std::vector<std::string> names = {"Chorus",
                                          "Compressor",
                                          "Echo",
                                          "Equaliser",
                                          "Filter",
                                          "Gain",
                                          "GainAndPan",
                                          "Gate",
                                          "Limiter",
                                          "Mixer",
                                          "ParameterChangeTransform",
                                          "Reverb",
                                          "Through",
                                          "TimeDomainPitchShifter",
                                          "NonInteractive::FilterbankVocoder",
                                          "Vibrato"};
  for (const std::string& name : names) {
    const auto processor = ProcessorFactory::defaultConstruct(name, Paths{});
    ASSERT_NE(processor, nullptr) << name;
    EXPECT_EQ(processor->getName(), name);
  }
  EXPECT_EQ(ProcessorFactory::defaultConstruct("GainAndPan", Paths{})
                ->getParameters()
                .size(),
            2u);
}

TEST(ProcessorFactoryTest, StandInPassesTheMainBusThrough) {
  const auto through = ProcessorFactory::defaultConstruct("Through", Paths{});
  EXPECT_EQ(through->getParameters().size(), 0u);
  const Core::StateData state = through->getState();
  EXPECT_EQ(std::string(state.begin(), state.end()),
            "{\"parameters\":{},\"version\":\"13.0.0\"}");
  Core::Block input(1, 8);
  Core::Block output(2, 8);
  input.audio.getArrayOfChannels()[0][3] = 0.5f;
  through->prepare(8, 48000.0);
  through->process(input, output);
  EXPECT_EQ(output.audio.getSample(0, 3), 0.5f);
  EXPECT_EQ(output.audio.getSample(1, 3), 0.5f);
}

TEST(ProcessorFactoryTest, NameAndSettingsErrors) {
  struct Case {
    const char* name;
    const char* settings;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"chorus", "",
       "ProcessorFactory::build: no processor exists with name `chorus`"},
      {"Sampler", "{}",
       "ProcessorFactory::build: no processor exists with name `Sampler`"},
      {"Gain", "{\"parameters\": 3}",
       "Invalid processor build settings: 'parameters' field expected to be "
       "structured."},
      {"Mixer", "",
       "Build for Mixer processor requires \"audio_buses\" settings.: required "
       "key `audio_buses` not found in {}"},
      {"Mixer", "{\"audio_buses\": {\"inputs\": []}}",
       "Build settings is invalid: Audio buses JSON must contain \"inputs\" "
       "and "
       "\"outputs\" keys, whose values must both be lists of bus "
       "descriptions."},
      {"Gain", "{\"parameters\": {\"Gain dB\": \"loud\"}}",
       "Unable to set parameter with name \"Gain dB\" to value loud"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(invalidArgumentOf([&] {
                ProcessorFactory::build(std::string(c.name),
                                        std::string(c.settings), Paths{});
              }),
              c.message)
        << c.name << " " << c.settings;
  }
  EXPECT_THROW(ProcessorFactory::build(std::string("Vst3Plugin"),
                                       std::string("{x"), Paths{}),
               nlohmann::json::parse_error);
  EXPECT_EQ(ProcessorFactory::build(std::string("Vst3Plugin"),
                                    std::string("{}"), Paths{}),
            nullptr);
}

TEST(ProcessorFactoryTest, SettingsAndStateBuilds) {
  const auto gain = ProcessorFactory::build(
      std::string("Gain"), std::string("{\"parameters\": {\"unknown\": 1}}"),
      Paths{});
  EXPECT_FLOAT_EQ(gain->getParameters().at(0).getPlainValue(), 0.0f);
  const auto pan = ProcessorFactory::build(
      std::string("GainAndPan"),
      std::string("{\"parameters\": {\"Pan\": -0.5, \"Gain dB\": -3}}"),
      Paths{});
  EXPECT_FLOAT_EQ(pan->getParameters().at(1).getPlainValue(), -0.5f);

  const std::string stored =
      "{\"parameters\":{\"Gain dB\":-6.0,\"Pan\":0.5},"
      "\"version\":\"13.0.0\"}";
  const auto restored = ProcessorFactory::build(
      std::string("GainAndPan"), Core::StateData(stored.begin(), stored.end()),
      Paths{});
  EXPECT_FLOAT_EQ(restored->getParameters().at(1).getPlainValue(), 0.5f);
  const std::string bad = "[]";
  EXPECT_EQ(invalidArgumentOf([&] {
              ProcessorFactory::build(std::string("Gain"),
                                      Core::StateData(bad.begin(), bad.end()),
                                      Paths{});
            }),
            "ProcessorFactory::build: Invalid state argument detected for "
            "processor: \"Gain\"");
}

TEST(ProcessorFactoryTest, SignalProcessorsAreBuiltWithTheirParameters) {
  const struct {
    const char* name;
    size_t parameters;
    const char* firstParameter;
  } cases[] = {
      {"Chorus", 7, "Bypass"},
      {"Compressor", 10, "Bypass"},
      {"Echo", 21, "Dry Bypass"},
      {"Equaliser", 41, "Filter 1 Bypass"},
      {"Filter", 5, "Filter Mode"},
      {"Gate", 8, "Threshold dB"},
      {"NonInteractive::FilterbankVocoder", 0, ""},
  };
  for (const auto& c : cases) {
    const auto processor = ProcessorFactory::build(std::string(c.name),
                                                   std::string("{}"), Paths{});
    ASSERT_NE(processor, nullptr) << c.name;
    EXPECT_EQ(processor->getName(), c.name);
    ASSERT_EQ(processor->getParameters().size(), c.parameters) << c.name;
    if (c.parameters > 0) {
      EXPECT_EQ(processor->getParameters().at(0).getName(), c.firstParameter);
    }
  }
  // Settings by name reach the built processor.
  const auto filter = ProcessorFactory::build(
      std::string("Filter"),
      std::string("{\"parameters\": {\"Filter Mode\": \"Bell\"}}"), Paths{});
  EXPECT_EQ(filter->getParameters().at(0).getIntValue(), 4);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
