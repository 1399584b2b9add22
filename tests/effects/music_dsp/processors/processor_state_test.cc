#include <stdexcept>
#include <string>
#include <vector>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/processors/gain_processors.h"
#include "effects/music_dsp/processors/processor.h"
#include "effects/music_dsp/processors/processor_state_transforms.h"
#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using StateMode = Parameter::ScalingMode;

Core::StateData octets(const std::string& text) {
  return Core::StateData(text.begin(), text.end());
}

std::string text(const Core::StateData& data) {
  return std::string(data.begin(), data.end());
}

Parameters gainAndBypass() {
  Parameters list;
  list.addFloatParameter("gain", StateMode::Linear, 0.0f, 1.0f, 1.0f, 1.0f);
  list.addBoolParameter("bypass", false);
  return list;
}

// A processor that only records its parameters and the calls it gets.
class RecordingProcessor : public IProcessor {
 public:
  RecordingProcessor() : buses_(AudioBusesPreset::InOutMonoOrStereo) {
    parameters_.addFloatParameter("gain", StateMode::Linear, 0.0f, 1.0f, 1.0f,
                                  1.0f);
    parameters_.addBoolParameter("bypass", false);
    parameters_.addIntParameter("steps", 0, 10, 0);
  }
  void prepare(int32_t maximumBlockSize, double sampleRate) override {
    calls.push_back("prepare " + std::to_string(maximumBlockSize) + " " +
                    std::to_string(static_cast<int>(sampleRate)));
  }
  void reset() override {}
  void process(Core::Block& input, Core::Block& /*output*/) override {
    calls.push_back("process " + std::to_string(input.context.numSamples));
    parameters_.applyParameterChanges(input.parameterChanges);
  }
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(const AudioBusesConfiguration&) override {
    return false;
  }
  std::string getName() const override { return "Recording"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override {
    return getBaseState(parameters_);
  }
  bool setState(const Core::StateData& state) override {
    return setParametersFromState(state, parameters_);
  }

  std::vector<std::string> calls;

 private:
  AudioBuses buses_;
  Parameters parameters_;
};

TEST(ProcessorStateTest, WritesCompactSortedDocument) {
  Parameters list = gainAndBypass();
  list.at(0).setPlainValue(0.5f);
  EXPECT_EQ(text(getBaseState(list)),
            "{\"parameters\":{\"bypass\":false,\"gain\":0.5},\"version\":"
            "\"13.0.0\"}");
  EXPECT_EQ(text(getBaseState(Parameters())),
            "{\"parameters\":{},\"version\":\"13.0.0\"}");
}

TEST(ProcessorStateTest, ReadsDocumentsOfEveryVersion) {
  struct Case {
    const char* state;
    float gain;
  };
  const std::vector<Case> cases = {
      {"{\"parameters\":{\"gain\":\"0.25\"}}", 0.25f},
      {"{\"parameters\":{\"gain\":0.25}}", 0.25f},
      {"{\"parameters\":[{\"name\":\"gain\",\"plain_value\":\"0.5\"}],"
       "\"version\":\"11.0.0\"}",
       0.5f},
      {"{\"parameters\":[{\"name\":\"gain\",\"plain_value\":7}]}", 1.0f},
      {"{\"parameters\":{\"gain\":\"0.75\"},\"version\":\"12.1.0\"}", 0.75f},
      {"{\"parameters\":{\"gain\":0.125},\"version\":\"13.0.0\"}", 0.125f},
      {"{\"parameters\":{\"other\":0.3}}", 1.0f},
      {"{\"parameters\":{\"gain\":[0.3]}}", 1.0f},
  };
  for (const Case& c : cases) {
    Parameters list = gainAndBypass();
    Core::StateData state = octets(c.state);
    EXPECT_TRUE(setBaseState(state, list)) << c.state;
    EXPECT_FLOAT_EQ(list.at(0).getPlainValue(), c.gain) << c.state;
    EXPECT_NE(text(state).find("\"version\":\"13.0.0\""), std::string::npos);
  }
}

TEST(ProcessorStateTest, RefusesBadDocumentsLeavingValues) {
  const std::vector<const char*> bad = {
      "not json",
      "",
      "[]",
      "{\"version\":\"13.0.0\"}",
      "{\"parameters\":{\"gain\":null}}",
      "{\"parameters\":{\"gain\":\"abc\"}}",
      "{\"parameters\":{\"gain\":\"nan\"},\"version\":\"12.0.0\"}",
      "{\"parameters\":[{\"name\":\"volume\",\"plain_value\":1}]}",
      "{\"parameters\":[{\"name\":\"gain\",\"plain_value\":\"nan\"}]}",
      "{\"parameters\":[{\"name\":\"gain\"}]}",
      "{\"parameters\":[{\"plain_value\":0.5}]}",
      "{\"parameters\":[3]}",
      "{\"parameters\":{},\"version\":7}",
  };
  for (const char* document : bad) {
    Parameters list = gainAndBypass();
    list.at(0).setPlainValue(0.6f);
    Core::StateData state = octets(document);
    EXPECT_FALSE(setBaseState(state, list)) << document;
    EXPECT_FLOAT_EQ(list.at(0).getPlainValue(), 0.6f) << document;
  }
}

TEST(ProcessorStateTest, TypedConversionOfTexts) {
  nlohmann::json document = nlohmann::json::parse(
      "{\"parameters\":{\"a\":\"1\",\"b\":\"1.0\",\"c\":\"1.5\",\"d\":\"TRUE\","
      "\"e\":\"Bell\"}}");
  StateTransforms::updateParametersFormatToV13()(document);
  EXPECT_EQ(
      document.dump(),
      "{\"parameters\":{\"a\":1,\"b\":1,\"c\":1.5,\"d\":true,\"e\":\"Bell\"}}");
}

TEST(ProcessorStateTest, V12StepFloorsChoicesAndClamps) {
  Parameters list;
  list.addChoiceParameter("Type", 3, 0, nullptr, nullptr);
  list.addFloatParameter("f", StateMode::Linear, 0.0f, 1.0f, 0.0f, 1.0f);
  nlohmann::json document = nlohmann::json::parse(
      "{\"parameters\":[{\"name\":\"Type\",\"plain_value\":2.7},"
      "{\"name\":\"f\",\"plain_value\":\"3\"}]}");
  StateTransforms::updateParametersFormatToV12(list)(document);
  EXPECT_EQ(document.dump(),
            "{\"parameters\":{\"Type\":\"2\",\"f\":\"1.000000\"}}");
  EXPECT_FLOAT_EQ(list.at(0).getNormalisedValue(), 0.0f);
}

TEST(ProcessorStateTest, RememberOldDefault) {
  nlohmann::json held = nlohmann::json::parse("{\"parameters\":{\"n\":5}}");
  StateTransforms::rememberOldDefaultParameter("n", "3")(held);
  EXPECT_EQ(held.dump(), "{\"parameters\":{\"n\":5}}");
  nlohmann::json empty = nlohmann::json::parse("{\"parameters\":{}}");
  StateTransforms::rememberOldDefaultParameter("n", "3")(empty);
  EXPECT_EQ(empty.dump(), "{\"parameters\":{\"n\":\"3\"}}");
}

TEST(ProcessorStateTest, SettingsAreDeliveredAsOneBlock) {
  RecordingProcessor processor;
  applyParameterSettings(processor,
                         "{\"gain\":0.25,\"bypass\":\"True\",\"steps\":3.7,"
                         "\"unknown\":1}");
  EXPECT_EQ(processor.calls,
            (std::vector<std::string>{"prepare 1 44100", "process 1",
                                      "prepare 1 44100"}));
  Parameters& list = processor.getParameters();
  EXPECT_FLOAT_EQ(list.at(0).getPlainValue(), 0.25f);
  EXPECT_FALSE(list.at(1).getBoolValue());
  EXPECT_EQ(list.at(2).getIntValue(), 3);

  applyParameterSettings(processor, "{\"bypass\":true,\"gain\":[1]}");
  EXPECT_TRUE(list.at(1).getBoolValue());
  EXPECT_FLOAT_EQ(list.at(0).getPlainValue(), 0.25f);
}

TEST(ProcessorStateTest, SettingsErrorsDeliverNothing) {
  RecordingProcessor processor;
  try {
    applyParameterSettings(processor, "{\"gain\":\"loud\"}");
    ADD_FAILURE() << "a value that does not convert must raise";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "Unable to set parameter with name \"gain\" to value loud");
  }
  EXPECT_THROW(applyParameterSettings(processor, "{\"gain\":\"nan\"}"),
               std::invalid_argument);
  EXPECT_THROW(applyParameterSettings(processor, "{gain"),
               nlohmann::json::parse_error);
  EXPECT_TRUE(processor.calls.empty());
  EXPECT_FLOAT_EQ(processor.getParameters().at(0).getPlainValue(), 1.0f);
}

TEST(ProcessorStateTest, NameLookups) {
  RecordingProcessor processor;
  EXPECT_EQ(getParameterIndexByName(processor, "steps"), 2);
  EXPECT_EQ(getParameterIndexByName(processor, "Steps"), -1);
  EXPECT_EQ(findParameterByName(processor, "nothing"), nullptr);
}

TEST(ProcessorStateTest, StateRoundTripBetweenInstances) {
  GainAndPanProcessor first(false, -12.5f, 0.25f);
  GainAndPanProcessor second(false, 0.0f, 0.0f);
  const Core::StateData state = first.getState();
  const Core::StateData copy = state;
  EXPECT_TRUE(second.setState(state));
  EXPECT_EQ(state, copy);
  EXPECT_FLOAT_EQ(second.getParameters().at(0).getNormalisedValue(),
                  first.getParameters().at(0).getNormalisedValue());
  EXPECT_FLOAT_EQ(second.getParameters().at(1).getPlainValue(), 0.25f);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
