#include "audio/nbr_audio_effect_node.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/nbr_audio_peltra_audio_effect_impl.h"
#include "audio/va_audio_aux_manager.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {
namespace {

using EffectJson = nlohmann::json;

// Every node carries version 13.0.0, every processor mono buses, and the
// side-chain processors a second, inactive input.
void CheckNodeTree(const EffectJson& node) {
  ASSERT_EQ(node.value("version", ""), "13.0.0") << node["node_id"];
  if (node["node_type"] == "graph_container_node") {
    for (const EffectJson& child : node["nodes"])
      CheckNodeTree(child);
    return;
  }
  ASSERT_EQ(node["node_type"], "processor_node");
  EXPECT_EQ(node["processor_state"]["version"], "13.0.0");
  const EffectJson& buses = node["processor_audio_buses_configuration"];
  for (const char* side : {"inputs", "outputs"}) {
    for (const EffectJson& bus : buses[side])
      EXPECT_EQ(bus["audio_channels_layout"], "Mono");
  }
  const std::string name = node["processor_name"];
  if (name == "Compressor" || name == "Gate") {
    ASSERT_EQ(buses["inputs"].size(), 2u) << name;
    EXPECT_FALSE(buses["inputs"][1]["is_active"].get<bool>());
  }
}

const EffectJson* Child(const EffectJson& container, const std::string& id) {
  for (const EffectJson& node : container["nodes"]) {
    if (node["node_id"] == id)
      return &node;
  }
  return nullptr;
}

struct ChainStep {
  const char* node_id;
  const char* processor;
  const char* parameter;
  double value;  // numeric parameter checked
};

void CheckChain(const EffectJson& chain, const std::vector<ChainStep>& steps) {
  ASSERT_EQ(chain["nodes"].size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    const EffectJson& node = chain["nodes"][i];
    EXPECT_EQ(node["node_id"], steps[i].node_id);
    EXPECT_EQ(node["processor_name"], steps[i].processor);
    const EffectJson& parameters = node["processor_state"]["parameters"];
    ASSERT_TRUE(parameters.contains(steps[i].parameter))
        << steps[i].node_id << " " << steps[i].parameter;
    EXPECT_NEAR(parameters[steps[i].parameter].get<double>(), steps[i].value,
                1e-4)
        << steps[i].node_id;
  }
  // A linear chain: n - 1 audio connections.
  if (steps.size() > 1) {
    EXPECT_EQ(chain["connections"].size(), steps.size() - 1);
  }
}

TEST(PeltraPresetsTest, PresetsFollowTheTablesNodeByNode) {
  const auto presets = PeltraVoiceEffect::PresetTexts();
  ASSERT_EQ(presets.size(), 11u);
  const std::map<int, std::vector<ChainStep>> shared = {
      {1,
       {{"0_vuzezavo_filter", "Filter", "Cutoff Freq", 4000},
        {"1_vuzezavo_time_domain_pitch_shifter", "TimeDomainPitchShifter",
         "Pitch Ratio", 0.74},
        {"2_vuzezavo_filter", "Filter", "Cutoff Freq", 100},
        {"3_vuzezavo_limiter", "Limiter", "Release", 500}}},
      {2,
       {{"0_vuzezavo_time_domain_pitch_shifter", "TimeDomainPitchShifter",
         "Pitch Ratio", 1.25},
        {"1_vuzezavo_limiter", "Limiter", "Release", 1}}},
      {3,
       {{"0_vuzezavo_filter", "Filter", "Gain dB", 5},
        {"1_vuzezavo_time_domain_pitch_shifter", "TimeDomainPitchShifter",
         "Pitch Ratio", 1.5},
        {"2_vuzezavo_filter", "Filter", "Cutoff Freq", 200},
        {"3_vuzezavo_limiter", "Limiter", "Ceiling dB", -0.3}}},
      {4,
       {{"0_vuzezavo_vibrato", "Vibrato", "Depth Semitone", 1.81},
        {"1_vuzezavo_limiter", "Limiter", "Release", 1}}},
      {5,
       {{"0_vuzezavo_gate", "Gate", "Threshold dB", -45},
        {"1_vuzezavo_filter", "Filter", "Resonance", 0.24},
        {"2_vuzezavo_filter", "Filter", "Gain dB", 5.36},
        {"3_vuzezavo_echo", "Echo", "Tap 1 Delay", 0.00115},
        {"4_vuzezavo_limiter", "Limiter", "Release", 500}}},
      {101,
       {{"0_vuzezavo_echo", "Echo", "Tap 1 Gain dB", -10},
        {"1_vuzezavo_reverb", "Reverb", "Wet HP Freq", 700},
        {"2_vuzezavo_limiter", "Limiter", "Release", 1}}},
      {102,
       {{"0_vuzezavo_filter", "Filter", "Cutoff Freq", 300},
        {"1_vuzezavo_filter", "Filter", "Gain dB", 7},
        {"2_vuzezavo_filter", "Filter", "Gain dB", -6},
        {"3_vuzezavo_filter", "Filter", "Cutoff Freq", 5000},
        {"4_vuzezavo_reverb", "Reverb", "Wet Mono Width", 0}}},
      {105,
       {{"0_vuzezavo_filter", "Filter", "Cutoff Freq", 250},
        {"1_vuzezavo_filter", "Filter", "Resonance", 1.3},
        {"2_vuzezavo_filter", "Filter", "Cutoff Freq", 3750},
        {"3_vuzezavo_limiter", "Limiter", "Release", 500}}},
  };
  for (const auto& entry : shared) {
    SCOPED_TRACE(entry.first);
    const EffectJson top = EffectJson::parse(presets.at(entry.first));
    CheckNodeTree(top);
    EXPECT_EQ(top["node_id"], "unknown");
    const EffectJson* track = Child(top, "0_audio_track_vodu");
    const EffectJson* master = Child(top, "1_master_track");
    ASSERT_TRUE(track && master);
    ASSERT_EQ(top["connections"].size(), 1u);
    EXPECT_EQ(top["connections"][0]["upstream_node_id"], "0_audio_track_vodu");
    const EffectJson* chain = Child(*track, "0_device_chain");
    ASSERT_TRUE(chain);
    CheckChain(*chain, entry.second);
    ASSERT_TRUE(Child(*track, "1_gain_and_pan"));
    const EffectJson* graph = Child(*master, "2_device_graph");
    ASSERT_TRUE(graph && Child(*master, "0_mixer") &&
                Child(*master, "1_device_chain"));
    const EffectJson* transform = Child(*graph, "0_parameter_change_transform");
    ASSERT_TRUE(transform);
    const EffectJson& table = (*transform)["processor_state"]["transforms"];
    EXPECT_EQ(table[0]["input_parameter_index"], -1);
    EXPECT_EQ(table[0]["transforms"][0]["output_parameter_index"], 0);
    EXPECT_NEAR(
        table[0]["transforms"][0]["transform_curve"][1][1].get<double>(),
        0.4444444444444444, 1e-12);
    const EffectJson mono = {{"inputs", {{"Mono"}}}, {"outputs", {{"Mono"}}}};
    EXPECT_EQ((*Child(*master, "0_mixer"))["processor_state"]["audio_buses"],
              mono);
    EXPECT_EQ((*graph)["connections"][0]["port_type"], "parameter_change");
  }

  const EffectJson six = EffectJson::parse(presets.at(6));
  CheckNodeTree(six);
  CheckChain(
      six, {{"pitch_shifter", "TimeDomainPitchShifter", "Pitch Ratio", 0.49004},
            {"compressor", "Compressor", "Ratio", 5.4642}});
  const EffectJson church = EffectJson::parse(presets.at(103));
  CheckNodeTree(church);
  CheckChain(church, {{"filter", "Filter", "Gain dB", -4},
                      {"reverb", "Reverb", "Wet Mix", 0.17562},
                      {"limiter", "Limiter", "Release", 500}});
  const EffectJson warm = EffectJson::parse(presets.at(104));
  CheckNodeTree(warm);
  const EffectJson* warm_track = Child(warm, "0_audio_track_warm");
  ASSERT_TRUE(warm_track);
  const EffectJson* warm_chain = Child(*warm_track, "0_device_chain");
  ASSERT_TRUE(warm_chain);
  CheckChain(*warm_chain,
             {{"0_vuzezavo_compressor", "Compressor", "Threshold dB", -17.26},
              {"1_vuzezavo_filter", "Filter", "Cutoff Freq", 42.638},
              {"2_vuzezavo_filter", "Filter", "Resonance", 1.4665},
              {"3_vuzezavo_filter", "Filter", "Gain dB", 3.0137},
              {"4_vuzezavo_chorus", "Chorus", "Wetness", 0.38356},
              {"5_vuzezavo_reverb", "Reverb", "Wet LP Freq", 9381.3},
              {"6_vuzezavo_compressor", "Compressor", "Ratio", 30.918}});
}

std::vector<int16_t> Sine(float hz, int block, int frames = 480) {
  std::vector<int16_t> out(frames);
  for (int i = 0; i < frames; ++i) {
    const int n = block * frames + i;
    out[i] = static_cast<int16_t>(8000 *
                                  std::sin(2 * 3.14159265 * hz * n / 48000.0));
  }
  return out;
}

TEST(PeltraVoiceEffectTest, TypeSwitches) {
  PeltraVoiceEffect effect;
  std::vector<int16_t> block = Sine(440, 0);
  // 0 -> 2: no graph until the first block.
  EXPECT_EQ(effect.SetType(2), -1);
  EXPECT_FALSE(effect.has_graph());
  EXPECT_EQ(effect.Process(block.data(), 480), 0);
  EXPECT_TRUE(effect.has_graph());
  // 2 -> 3 swaps in place.
  EXPECT_EQ(effect.SetType(3), 0);
  EXPECT_TRUE(effect.has_graph());
  EXPECT_EQ(effect.active_preset(), 3);
  // 3 -> 101 swaps too (the old type is below 100); 101 -> 102 rebuilds.
  EXPECT_EQ(effect.SetType(101), 0);
  EXPECT_EQ(effect.SetType(102), 0);
  EXPECT_EQ(effect.active_preset(), 102);
  EXPECT_TRUE(effect.has_graph());
  // 102 -> 7: no preset; the effect is idle and every block fails.
  EXPECT_EQ(effect.SetType(7), -1);
  EXPECT_FALSE(effect.has_graph());
  EXPECT_EQ(effect.Process(block.data(), 480), -1);
  // 7 -> 0: nothing runs; the samples stay.
  effect.SetType(0);
  const std::vector<int16_t> before = block;
  EXPECT_EQ(effect.Process(block.data(), 480), 0);
  EXPECT_EQ(block, before);
  // A block of another size rebuilds for that size.
  EXPECT_EQ(effect.SetType(4), -1);
  std::vector<int16_t> longer = Sine(440, 0, 960);
  EXPECT_EQ(effect.Process(longer.data(), 960), 0);
  EXPECT_EQ(effect.frame_size(), 960);
}

TEST(PeltraVoiceEffectTest, PitchVoteSwitchesHighVoicesOnly) {
  struct Case {
    float hz;
    int swap_block;  // -1: never
    int final_votes;
  } cases[] = {{300, 15, 4}, {150, -1, -4}};
  // The f0 extractor's first frame needs 2048 samples and it decides three
  // 20 ms frames late, so its first voiced feature arrives with block 11
  // (the handle is made with block 0), then one every other block.
  for (const Case& c : cases) {
    PeltraVoiceEffect effect;
    effect.SetType(1);
    int swapped_at = -1;
    for (int b = 0; b < 20; ++b) {
      std::vector<int16_t> block = Sine(c.hz, b);
      ASSERT_EQ(effect.Process(block.data(), 480), 0);
      if (swapped_at < 0 && effect.active_preset() == 6)
        swapped_at = b;
    }
    EXPECT_EQ(swapped_at, c.swap_block) << c.hz;
    EXPECT_EQ(effect.pitch_votes(), c.final_votes) << c.hz;
    EXPECT_EQ(effect.type(), 1);
  }
}

// Receives what the effect node pushes.
class CapturingNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    received.push_back(std::move(buffer));
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> received;
};

std::unique_ptr<NBRBuffer> EffectRawAudio(int32_t rate,
                                          size_t channels,
                                          size_t spc,
                                          int16_t value) {
  auto memory = std::make_shared<NBRAudioFrameMemory>();
  NBRAudioFrame* frame = memory->frame();
  std::vector<int16_t> samples(spc * channels, value);
  EXPECT_TRUE(frame->UpdateData(samples.data(), samples.size() * 2,
                                NBRAudioFrame::kInt16, rate, channels));
  auto buffer = std::make_unique<NBRBuffer>(kRawAudio);
  buffer->append_shared_memory(memory);
  return buffer;
}

class EffectNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NBRNode::connect(&node_, {}, &sink_, {}, 0));
    for (NBRNode* n :
         {static_cast<NBRNode*>(&node_), static_cast<NBRNode*>(&sink_)}) {
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
    node_.set_effect_type_reader([this](NBRPipeline*) { return type_; });
  }
  int32_t Push(std::unique_ptr<NBRBuffer> buffer) {
    return node_.on_push(
        node_.input_ports().empty() ? nullptr : node_.input_ports()[0].get(),
        buffer);
  }
  NBRAudioFrame* Received(size_t i) {
    return NBRAudioFrameMemory::FrameOf(sink_.received[i]->memory(0));
  }

  NBRAudioEffectNode node_;
  CapturingNode sink_;
  int32_t type_ = 0;
};

TEST_F(EffectNodeTest, NoEffectTypesPassTheBlockUnchanged) {
  for (int32_t type : {0, 100}) {
    type_ = type;
    ASSERT_EQ(Push(EffectRawAudio(44100, 2, 441, 123)), 0);
  }
  ASSERT_EQ(sink_.received.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    NBRAudioFrame* frame = Received(i);
    EXPECT_EQ(frame->sample_rate_hz(), 44100);
    EXPECT_EQ(frame->num_channels(), 2u);
    EXPECT_EQ(frame->samples_per_channel(), 441u);
    EXPECT_EQ(frame->data()[881], 123);
  }
}

TEST_F(EffectNodeTest, ActiveTypesLeaveAs48kMono) {
  type_ = 2;
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Push(EffectRawAudio(44100, 2, 441, 1000)), 0);
  // An unknown type still converts, unprocessed.
  type_ = 106;
  ASSERT_EQ(Push(EffectRawAudio(44100, 2, 441, 1000)), 0);
  ASSERT_EQ(sink_.received.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    NBRAudioFrame* frame = Received(i);
    EXPECT_EQ(frame->sample_rate_hz(), 48000);
    EXPECT_EQ(frame->num_channels(), 1u);
    EXPECT_NEAR(static_cast<double>(frame->samples_per_channel()), 480, 1);
  }
}

TEST_F(EffectNodeTest, BadBuffersAreRefused) {
  EXPECT_EQ(Push(nullptr), 1003);
  EXPECT_EQ(Push(std::make_unique<NBRBuffer>(kRawVideo)), 1003);
  EXPECT_EQ(Push(std::make_unique<NBRBuffer>(kRawAudio)), 1003);
  EXPECT_TRUE(sink_.received.empty());
}

TEST_F(EffectNodeTest, BlocksAboveTheScratchGrowIt) {
  type_ = 3;
  // 40 ms of 48 kHz stereo: 3840 samples.
  ASSERT_EQ(Push(EffectRawAudio(48000, 2, 1920, 500)), 0);
  EXPECT_GE(node_.scratch_capacity(), 3840u);
  ASSERT_EQ(sink_.received.size(), 1u);
  EXPECT_EQ(Received(0)->samples_per_channel(), 1920u);
}

}  // namespace
}  // namespace nbr
