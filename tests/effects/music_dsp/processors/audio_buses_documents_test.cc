#include "effects/music_dsp/processors/audio_buses_documents.h"

#include <stdexcept>
#include <string>

#include "effects/music_dsp/core/json_utilities.h"
#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

TEST(AudioBusesDocumentsTest, BusListReadsEntriesAndWritesArrays) {
  const AudioBuses buses = parseAudioBusesList(
      R"({"inputs":["Stereo"],"outputs":[["Mono","Stereo"]]})");
  const AudioBusesDescription& description = buses.getDescription();
  ASSERT_EQ(description.inputs.size(), 1u);
  EXPECT_EQ(description.inputs[0].name, "Input Bus 1");
  EXPECT_EQ(description.outputs[0].name, "Output Bus 1");
  EXPECT_EQ(description.inputs[0].type, AudioBusType::Main);
  EXPECT_EQ(buses.getActiveConfiguration().inputs[0].audioChannelsLayout,
            AudioChannelsLayout::stereo());
  EXPECT_EQ(buses.getActiveConfiguration().outputs[0].audioChannelsLayout,
            AudioChannelsLayout::mono());
  EXPECT_TRUE(buses.getActiveConfiguration().outputs[0].isActive);
  EXPECT_EQ(writeAudioBusesList(description),
            R"({"inputs":[["Stereo"]],"outputs":[["Mono","Stereo"]]})");
  EXPECT_EQ(parseAudioBusesList(R"({"inputs":["Mono","Mono"]})")
                .getDescription()
                .inputs[1]
                .name,
            "Input Bus 2");
}

TEST(AudioBusesDocumentsTest, BusListShapesTable) {
  struct Case {
    const char* text;
    int expected;  // 0 accepted, 1 type error, 2 invalid argument,
                   // 3 parse error, 4 layout out of range
    size_t inputs;
  } const cases[] = {
      {R"({"outputs":[["Mono"]]})", 0, 0},
      {R"({"inputs":null,"outputs":{}})", 0, 0},
      {R"({"inputs":"Mono","outputs":[]})", 1, 0},
      {R"({"inputs":{"a":1},"outputs":[]})", 1, 0},
      {R"({"inputs":[[]],"outputs":[]})", 2, 0},
      {R"({"inputs":[5],"outputs":[]})", 1, 0},
      {R"({"inputs":[["Mono",5]]})", 1, 0},
      {R"({"inputs":["Mono|Nope"]})", 4, 0},
      {R"({"inputs":)", 3, 0},
      {"[]", 1, 0},
      {R"({"inputs":["Mono"],"extra":1})", 0, 1},
  };
  for (const Case& c : cases) {
    int got = 0;
    size_t inputs = 0;
    try {
      inputs = parseAudioBusesList(c.text).getDescription().inputs.size();
    } catch (const nlohmann::json::type_error&) {
      got = 1;
    } catch (const std::invalid_argument&) {
      got = 2;
    } catch (const nlohmann::json::parse_error&) {
      got = 3;
    } catch (const std::out_of_range&) {
      got = 4;
    }
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(inputs, c.inputs) << c.text;
  }
}

TEST(AudioBusesDocumentsTest, FullDocumentRoundTrip) {
  const AudioBuses compressor =
      AudioBusesBuilder()
          .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
          .addInputBus("Sidechain Input", AudioBusKind::AuxMonoOrStereo)
          .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
          .createAudioBuses();
  const std::string text =
      Core::jsonToText(writeAudioBusesDocument(compressor));
  EXPECT_EQ(
      text,
      R"({"active_configuration":{"inputs":[{"audio_channels_layout":"Stereo","is_active":true},)"
      R"({"audio_channels_layout":"Stereo","is_active":false}],"outputs":[)"
      R"({"audio_channels_layout":"Stereo","is_active":true}]},"description":)"
      R"({"inputs":[{"name":"Main Input","supported_audio_channels_layouts":["Mono","Stereo"],"type":"Main"},)"
      R"({"name":"Sidechain Input","supported_audio_channels_layouts":["Mono","Stereo"],"type":"Aux"}],)"
      R"("outputs":[{"name":"Main Output","supported_audio_channels_layouts":["Mono","Stereo"],"type":"Main"}]}})");
  const AudioBuses read = parseAudioBusesDocument(text);
  EXPECT_EQ(read.getActiveConfiguration(), compressor.getActiveConfiguration());
  EXPECT_EQ(read.getDescription().inputs[1].type, AudioBusType::Aux);
  EXPECT_EQ(read.getDescription().inputs[1].name, "Sidechain Input");
}

TEST(AudioBusesDocumentsTest, FullDocumentFailures) {
  const std::string description =
      R"("description":{"inputs":[{"name":"In","supported_audio_channels_layouts":["Mono"],"type":"Unknown"}],)"
      R"("outputs":[]})";
  const AudioBuses unknown = parseAudioBusesDocument(
      "{" + description +
      R"(,"active_configuration":{"inputs":[{"audio_channels_layout":"Mono","is_active":true}],"outputs":[]}})");
  EXPECT_EQ(unknown.getDescription().inputs[0].type, AudioBusType::Main);
  EXPECT_EQ(
      writeAudioBusesDescription(unknown.getDescription())["inputs"][0]["type"],
      "Main");
  EXPECT_THROW(parseAudioBusesDocument("{" + description + "}"),
               nlohmann::json::type_error);
  // A Main bus configured inactive.
  EXPECT_THROW(
      parseAudioBusesDocument(
          "{" + description +
          R"(,"active_configuration":{"inputs":[{"audio_channels_layout":"Mono","is_active":false}],"outputs":[]}})"),
      std::invalid_argument);
  EXPECT_THROW(
      parseAudioBusesDocument(
          "{" + description +
          R"(,"active_configuration":{"inputs":[{"audio_channels_layout":"Mono","is_active":1}],"outputs":[]}})"),
      nlohmann::json::type_error);
  try {
    parseAudioBusesDocument(
        "{" + description +
        R"(,"active_configuration":{"inputs":[{"is_active":true}],"outputs":[]}})");
    FAIL();
  } catch (const nlohmann::json::out_of_range& e) {
    EXPECT_EQ(e.id, 403);
  }
  EXPECT_THROW(parseAudioBusesDocument("5"), nlohmann::json::type_error);
  const std::string deep = R"({"description":)" + std::string(300, '[') +
                           std::string(300, ']') + "}";
  EXPECT_THROW(parseAudioBusesDocument(deep), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
