#include "effects/music_dsp/processors/audio_buses.h"

#include <stdexcept>
#include <string>

#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

const AudioChannelsLayout kMono = AudioChannelsLayout::mono();
const AudioChannelsLayout kStereo = AudioChannelsLayout::stereo();

AudioBuses compressorBuses() {
  return AudioBusesBuilder()
      .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
      .addInputBus("Sidechain Input", AudioBusKind::AuxMonoOrStereo)
      .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
      .createAudioBuses();
}

AudioBusesConfiguration configuration(
    std::vector<AudioBusConfiguration> inputs,
    std::vector<AudioBusConfiguration> outputs) {
  return AudioBusesConfiguration{std::move(inputs), std::move(outputs)};
}

TEST(AudioBusesTest, Presets) {
  const AudioBuses any(AudioBusesPreset::InOutMonoOrStereo);
  ASSERT_EQ(any.getDescription().inputs.size(), 1u);
  EXPECT_EQ(any.getDescription().inputs[0].name, "Main Input");
  EXPECT_EQ(any.getDescription().outputs[0].name, "Main Output");
  EXPECT_EQ(any.getDescription().inputs[0].supportedAudioChannelsLayouts,
            (std::vector<AudioChannelsLayout>{kMono, kStereo}));
  EXPECT_EQ(any.getActiveConfiguration(),
            configuration({{kStereo, true}}, {{kStereo, true}}));
  const AudioBuses stereo(AudioBusesPreset::InOutStereo);
  EXPECT_EQ(stereo.getDescription().outputs[0].supportedAudioChannelsLayouts,
            (std::vector<AudioChannelsLayout>{kStereo}));
  try {
    AudioBuses(static_cast<AudioBusesPreset>(2));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unrecognised AudioBusesPreset");
  }
}

TEST(AudioBusesTest, ValidityTable) {
  struct Case {
    const char* what;
    AudioBusesConfiguration configuration;
    bool accepted;
  } const cases[] = {
      {"both mono", configuration({{kMono, true}}, {{kMono, true}}), true},
      {"main input inactive", configuration({{kMono, false}}, {{kMono, true}}),
       false},
      {"5.1 input",
       configuration({{AudioChannelsLayout::surround51(), true}},
                     {{kMono, true}}),
       false},
      {"two inputs",
       configuration({{kMono, true}, {kMono, true}}, {{kMono, true}}), false},
      {"no outputs", configuration({{kMono, true}}, {}), false},
  };
  for (const Case& c : cases) {
    AudioBuses buses(AudioBusesPreset::InOutMonoOrStereo);
    EXPECT_EQ(buses.isConfigurationValid(c.configuration), c.accepted)
        << c.what;
    EXPECT_EQ(buses.setActiveConfiguration(c.configuration), c.accepted)
        << c.what;
    if (!c.accepted) {
      EXPECT_EQ(buses.getActiveConfiguration(),
                configuration({{kStereo, true}}, {{kStereo, true}}))
          << c.what;
    }
  }
}

TEST(AudioBusesTest, MonoConfigurationDocumentOnStereoOnlyBusesIsRefused) {
  AudioBuses buses(AudioBusesPreset::InOutStereo);
  const AudioBusesConfiguration mono =
      readAudioBusesConfiguration(nlohmann::json::parse(
          R"({"inputs":[{"audio_channels_layout":"Mono","is_active":true}],
          "outputs":[{"audio_channels_layout":"Stereo","is_active":true}]})"));
  EXPECT_FALSE(buses.setActiveConfiguration(mono));
  EXPECT_EQ(buses.getActiveConfiguration().inputs[0].audioChannelsLayout,
            kStereo);
}

TEST(AudioBusesTest, InactiveSidechainStillCountsChannels) {
  AudioBuses buses = compressorBuses();
  EXPECT_EQ(
      buses.getActiveConfiguration(),
      configuration({{kStereo, true}, {kStereo, false}}, {{kStereo, true}}));
  ASSERT_TRUE(buses.setActiveConfiguration(
      configuration({{kMono, true}, {kMono, false}}, {{kMono, true}})));
  EXPECT_EQ(getNumBuses(buses, 0), 2);
  EXPECT_EQ(getNumBuses(buses, 1), 1);
  EXPECT_EQ(getTotalNumInputChannels(buses), 2);
  EXPECT_EQ(getTotalNumOutputChannels(buses), 1);
  EXPECT_EQ(getNumInputBusChannels(buses, 1), 1);
  Core::Block block(2, 32);
  block.context.numSamples = 16;
  const Core::AudioBufferView sidechain = getBusView(buses, block, 0, 1);
  EXPECT_EQ(sidechain.numChannels, 1);
  EXPECT_EQ(sidechain.numSamples, 16);
  EXPECT_EQ(sidechain.channels[0], block.audio.getArrayOfChannels()[1]);

  setBusNumChannels(buses, 0, 1, 2);
  EXPECT_EQ(getTotalNumInputChannels(buses), 3);
  setBusNumChannels(buses, 0, 0, 6);  // refused by the buses: nothing changes
  EXPECT_EQ(getNumInputBusChannels(buses, 0), 1);
  setBusNumChannels(buses, 0, 5, 1);
  setBusNumChannels(buses, 1, -1, 1);
  EXPECT_THROW(setBusNumChannels(buses, 0, 0, 9), std::runtime_error);
  EXPECT_EQ(getNumInputBusChannels(buses, 0), 1);
}

TEST(AudioBusesTest, CopyMainBusAdaptsInputToOutput) {
  AudioBuses buses(AudioBusesPreset::InOutMonoOrStereo);
  ASSERT_TRUE(buses.setActiveConfiguration(
      configuration({{kStereo, true}}, {{kMono, true}})));
  Core::Block input(2, 4);
  Core::Block output(1, 4);
  std::fill(input.audio.getArrayOfChannels()[0],
            input.audio.getArrayOfChannels()[0] + 4, 1.0f);
  std::fill(input.audio.getArrayOfChannels()[1],
            input.audio.getArrayOfChannels()[1] + 4, 3.0f);
  copyMainBus(buses, input, output);
  EXPECT_EQ(output.audio.getSample(0, 3), 2.0f);
}

TEST(AudioBusesTest, BuilderAndDescriptionsRefuseBusesWithoutLayouts) {
  const std::string message =
      "Failed to construct AudioBuses: AudioBusesConfiguration is not valid "
      "for AudioBusesDescription.";
  try {
    AudioBusesBuilder()
        .addInputBus("odd", static_cast<AudioBusKind>(9))
        .createAudioBuses();
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(e.what(), message);
  }
  AudioBusesDescription description;
  description.inputs.push_back({{}, "empty", AudioBusType::Aux});
  EXPECT_THROW(AudioBuses{description}, std::invalid_argument);
  AudioBusesDescription aux;
  aux.inputs.push_back({{kMono}, "aux", AudioBusType::Aux});
  const AudioBuses defaults(aux);
  EXPECT_TRUE(defaults.getActiveConfiguration().inputs[0].isActive);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
