#include "effects/music_dsp/processors/processor_factory.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/music_dsp/processors/audio_buses.h"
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

TEST(ProcessorFactoryTest, DefaultConstructionArguments) {
  const struct {
    const char* name;
    size_t parameters;
    int32_t latencyAt48k;
  } table[] = {
      {"Limiter", 6, 0},
      {"Mixer", 0, 0},
      {"ParameterChangeTransform", 0, 0},
      {"Reverb", 14, 0},
      {"Through", 0, 0},
      // Frame 1024, pitch-mark half-width 256, length factor 2.
      {"TimeDomainPitchShifter", 5, 2050},
      {"Vibrato", 4, 960},
  };
  for (const auto& row : table) {
    const auto processor =
        ProcessorFactory::defaultConstruct(row.name, Paths{});
    ASSERT_NE(processor, nullptr) << row.name;
    EXPECT_EQ(processor->getParameters().size(), row.parameters) << row.name;
    processor->prepare(480, 48000.0);
    EXPECT_EQ(processor->getLatencySamples(), row.latencyAt48k) << row.name;
  }
  const auto shifter =
      ProcessorFactory::defaultConstruct("TimeDomainPitchShifter", Paths{});
  EXPECT_TRUE(findParameterByName(*shifter, "Mono Input")->getBoolValue());
}

TEST(ProcessorFactoryTest, MixerAndTransformSettingsBuilds) {
  const auto mixer = ProcessorFactory::build(
      std::string("Mixer"),
      std::string("{\"audio_buses\": {\"inputs\": [\"Mono\", [\"Stereo\"]], "
                  "\"outputs\": [\"Stereo\"]}, \"parameters\": {\"x\": 1}}"),
      Paths{});
  EXPECT_EQ(getNumBuses(mixer->getAudioBuses(), 0), 2);
  const Core::StateData mixerState = mixer->getState();
  EXPECT_EQ(std::string(mixerState.begin(), mixerState.end()),
            "{\"audio_buses\":{\"inputs\":[[\"Mono\"],[\"Stereo\"]],"
            "\"outputs\":[[\"Stereo\"]]},\"parameters\":{},"
            "\"version\":\"13.0.0\"}");
  EXPECT_EQ(invalidArgumentOf([] {
              ProcessorFactory::build(
                  std::string("Mixer"),
                  std::string("{\"audio_buses\": {\"inputs\": [], "
                              "\"outputs\": []}}"),
                  Paths{});
            }),
            "MixerProcessor audio buses must contain a single output bus.");

  const auto transform = ProcessorFactory::build(
      std::string("ParameterChangeTransform"),
      std::string("{\"transforms\": [{\"input_parameter_index\": -1, "
                  "\"transforms\": [{\"output_parameter_index\": 0, "
                  "\"transform_curve\": [[0.0, 0.0], [1.0, 0.5]]}]}]}"),
      Paths{});
  const Core::StateData transformState = transform->getState();
  EXPECT_EQ(std::string(transformState.begin(), transformState.end()),
            "{\"transforms\":[{\"input_parameter_index\":-1,\"transforms\":"
            "[{\"output_parameter_index\":0,\"transform_curve\":[[0.0,0.0],"
            "[1.0,0.5]]}]}],\"version\":\"13.0.0\"}");
  // Settings the processor refuses, or without a table, fail the build.
  for (const char* settings :
       {"", "{}", "null", "[1]", "{\"transforms\": 7}",
        "{\"transforms\": [{\"input_parameter_index\": 1}]}",
        "{\"transforms\": [{\"input_parameter_index\": 1, \"transforms\": "
        "[{\"output_parameter_index\": 2, \"transform_curve\": []}]}]}"}) {
    EXPECT_EQ(invalidArgumentOf([&] {
                ProcessorFactory::build(std::string("ParameterChangeTransform"),
                                        std::string(settings), Paths{});
              }),
              "Build settings is invalid: ParameterChangeTransform needs a "
              "readable \"transforms\" list.")
        << settings;
  }
  // Settings of the other processors set their parameters by name.
  const auto limiter = ProcessorFactory::build(
      std::string("Limiter"),
      std::string("{\"parameters\": {\"Ceiling dB\": -6, \"Lookahead\": 10}}"),
      Paths{});
  EXPECT_FLOAT_EQ(findParameterByName(*limiter, "Ceiling dB")->getPlainValue(),
                  -6.0f);
  EXPECT_EQ(limiter->getLatencySamples(), 441);
}

TEST(ProcessorFactoryTest, JsonLibraryErrorsPassThroughWithTheirIds) {
  const struct {
    const char* name;
    const char* settings;
    int id;
  } cases[] = {
      // Settings that are an array: reading "parameters" is a type error.
      {"Reverb", "[1, 2]", 305},
      {"Limiter", "{\"parameters\": {", 101},
      {"Mixer", "{\"audio_buses\": ", 101},
      {"ParameterChangeTransform", "{\"transforms\": [}", 101},
      {"Vst3Plugin", "{x", 101},
  };
  for (const auto& c : cases) {
    try {
      ProcessorFactory::build(std::string(c.name), std::string(c.settings),
                              Paths{});
      ADD_FAILURE() << c.name << " built from " << c.settings;
    } catch (const nlohmann::json::exception& e) {
      EXPECT_EQ(e.id, c.id) << c.name << " " << e.what();
    }
  }
}

TEST(ProcessorFactoryTest, StateBuildsOfTheProcessors) {
  const struct {
    const char* name;
    const char* state;
  } accepted[] = {
      {"Limiter", "{\"parameters\":{\"Release\":1.0},\"version\":\"13.0.0\"}"},
      {"Mixer", "{\"num_input_channels\":4,\"num_output_channels\":2}"},
      {"Through",
       "{\"audio_buses\":{\"inputs\":[\"Mono\"],\"outputs\":"
       "[\"Mono\"]},\"version\":\"13.0.0\"}"},
      {"ParameterChangeTransform",
       "{\"transforms\":{},\"version\":\"13.0.0\"}"},
      {"Reverb",
       "{\"parameters\":{\"Wet Mono Width\":1},\"version\":\"13.0.0\"}"},
      {"TimeDomainPitchShifter",
       "{\"parameters\":{\"Mode\":\"HighQuality\"},\"version\":\"13.0.0\"}"},
      {"Vibrato", "{\"parameters\":{},\"version\":\"13.0.0\"}"},
  };
  for (const auto& c : accepted) {
    const std::string stored = c.state;
    const auto processor = ProcessorFactory::build(
        std::string(c.name), Core::StateData(stored.begin(), stored.end()),
        Paths{});
    const Core::StateData written = processor->getState();
    const auto again =
        ProcessorFactory::build(std::string(c.name), written, Paths{});
    EXPECT_EQ(again->getState(), written) << c.name;
  }
  const struct {
    const char* name;
    const char* state;
  } refused[] = {
      {"Mixer",
       "{\"num_input_channels\":2000000000,\"num_output_channels\":1}"},
      {"Through",
       "{\"audio_buses\":{\"inputs\":[\"Mono\"],\"outputs\":[]},"
       "\"version\":\"13.0.0\"}"},
      {"ParameterChangeTransform", "[1]"},
      {"Vibrato", "{\"version\":\"13.0.0\"}"},
  };
  for (const auto& c : refused) {
    const std::string stored = c.state;
    EXPECT_EQ(invalidArgumentOf([&] {
                ProcessorFactory::build(
                    std::string(c.name),
                    Core::StateData(stored.begin(), stored.end()), Paths{});
              }),
              std::string("ProcessorFactory::build: Invalid state argument "
                          "detected for processor: \"") +
                  c.name + "\"")
        << c.name;
  }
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
