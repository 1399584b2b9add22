// The processors of the eleven voice-effect presets, built from the presets'
// own processor states by the processor factory and run in document order
// on espeak-ng speech (48 kHz mono, 10 ms blocks): the output stays finite,
// and every processor's written state rebuilds to the same octets.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "audio/nbr_audio_peltra_audio_effect_impl.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/processor_factory.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nbr {

namespace Processors = Melodan::VuzezAVO::Processors;
namespace Core = Melodan::VuzezAVO::Core;

namespace {

using PresetJson = nlohmann::json;

// The processors this factory builds for real (the others may still be
// stand-ins that refuse the presets' side-chain buses).
// The echo is stereo only and refuses the presets' mono bus configuration;
// every other processor takes it.
bool takesPresetBuses(const std::string& name) {
  return name != "Echo";
}

void collectProcessorNodes(const PresetJson& node,
                           std::vector<const PresetJson*>* out) {
  if (node.value("node_type", "") == "processor_node") {
    out->push_back(&node);
    return;
  }
  if (node.contains("nodes") && node["nodes"].is_array()) {
    for (const PresetJson& child : node["nodes"])
      collectProcessorNodes(child, out);
  }
}

bool RunCommand(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

std::vector<float> Speech() {
  std::string pattern_buffer =
      vexo_test::TempRoot() + "/peltra_preset_speech_XXXXXX";
  char* pattern = pattern_buffer.data();
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr)
    return {};
  const std::string wav = std::string(folder) + "/speech.wav";
  const std::string raw = std::string(folder) + "/speech.f32";
  std::vector<float> samples;
  if (RunCommand("/usr/bin/espeak-ng -v en -s 150 -w '" + wav +
                 "' 'Testing the voice effect presets, one two three.'") &&
      RunCommand("/usr/bin/sox '" + wav + "' -r 48000 -c 1 -t f32 '" + raw +
                 "'")) {
    FILE* f = std::fopen(raw.c_str(), "rb");
    float v = 0;
    while (f != nullptr && std::fread(&v, sizeof v, 1, f) == 1)
      samples.push_back(v);
    if (f != nullptr)
      std::fclose(f);
  }
  RunCommand("rm -rf '" + std::string(folder) + "'");
  return samples;
}

TEST(PeltraPresetProcessorsTest, PresetsRunFiniteAndStatesRebuild) {
  ASSERT_EQ(access("/usr/bin/espeak-ng", X_OK), 0)
      << "espeak-ng is missing: run scripts/install_deps.sh --tests";
  ASSERT_EQ(access("/usr/bin/sox", X_OK), 0)
      << "sox is missing: run scripts/install_deps.sh --tests";
  const std::vector<float> speech = Speech();
  ASSERT_GT(speech.size(), 48000u);
  const std::vector<std::string> noPaths;
  for (const auto& [id, text] : PeltraVoiceEffect::PresetTexts()) {
    SCOPED_TRACE("preset " + std::to_string(id));
    const PresetJson top = PresetJson::parse(text);
    std::vector<const PresetJson*> nodes;
    collectProcessorNodes(top, &nodes);
    ASSERT_FALSE(nodes.empty());
    std::vector<std::shared_ptr<Processors::IProcessor>> chain;
    for (const PresetJson* node : nodes) {
      const std::string name = (*node)["processor_name"];
      SCOPED_TRACE(name);
      const std::string state = (*node)["processor_state"].dump();
      std::shared_ptr<Processors::IProcessor> processor =
          Processors::ProcessorFactory::build(
              name, Core::StateData(state.begin(), state.end()), noPaths);
      ASSERT_NE(processor, nullptr);
      // The written state is a fixed point: rebuilt, it writes itself again.
      const Core::StateData written = processor->getState();
      EXPECT_EQ(Processors::ProcessorFactory::build(name, written, noPaths)
                    ->getState(),
                written);
      if (node->contains("processor_audio_buses_configuration")) {
        const bool accepted = processor->setAudioBusesConfiguration(
            Processors::readAudioBusesConfiguration(
                (*node)["processor_audio_buses_configuration"]));
        if (takesPresetBuses(name)) {
          EXPECT_TRUE(accepted);
        }
      }
      processor->prepare(480, 48000.0);
      if (name != "ParameterChangeTransform")
        chain.push_back(processor);
    }
    // Two channels, the speech on both: the stereo-only echo leaves a mono
    // block untouched, mono processors use channel 0.
    Core::Block a(2, 480);
    Core::Block b(2, 480);
    double energy = 0.0;
    for (size_t start = 0; start + 480 <= speech.size(); start += 480) {
      for (int c = 0; c < 2; ++c) {
        float* in = a.audio.getArrayOfChannels()[c];
        for (int i = 0; i < 480; ++i)
          in[i] = speech[start + i];
      }
      Core::Block* from = &a;
      Core::Block* to = &b;
      for (const auto& processor : chain) {
        to->clear();
        processor->process(*from, *to);
        std::swap(from, to);
      }
      const float* out = from->audio.getArrayOfChannels()[0];
      for (int i = 0; i < 480; ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << start + i;
        energy += out[i] * out[i];
      }
    }
    EXPECT_GT(energy, 0.0);
  }
}

}  // namespace
}  // namespace nbr
