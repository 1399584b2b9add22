#include "effects/peltra_interface/src/capi/peltra_core_effect_context.h"

#include <math.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "effects/music_dsp/dsp/envelope_generator.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "gtest/gtest.h"
#include "tests/effects/vorpa/vorpa_log_capture.h"

namespace peltra {
namespace {

constexpr int kError = 6;
constexpr int kInfo = 4;

// A container around one mono gain node, with the node's parameter input as
// graph parameter input 0 when `withParameterInput`.
std::string gainGraphText(double gainDb, bool withParameterInput = true) {
  const std::string mono =
      R"({"audio_channels_layout":"Mono","is_active":true})";
  std::string ports =
      R"([{"port_index":0,"port_direction":"input","port_type":"audio",)"
      R"("internal_node_id":"gain","internal_node_port_index":0},)"
      R"({"port_index":0,"port_direction":"output","port_type":"audio",)"
      R"("internal_node_id":"gain","internal_node_port_index":0})";
  if (withParameterInput) {
    ports += R"(,{"port_index":0,"port_direction":"input",)"
             R"("port_type":"parameter_change","internal_node_id":"gain",)"
             R"("internal_node_port_index":0})";
  }
  ports += "]";
  return R"({"node_id":"unknown","node_type":"graph_container_node",)"
         R"("version":"13.0.0","nodes":[{"node_id":"gain",)"
         R"("node_type":"processor_node","version":"13.0.0",)"
         R"("processor_name":"Gain","processor_state":{"parameters":)"
         R"({"Gain dB":)" +
         std::to_string(gainDb) +
         R"(},"version":"13.0.0"},"processor_audio_buses_configuration":)"
         R"({"inputs":[)" +
         mono + R"(],"outputs":[)" + mono +
         R"(]}}],"connections":null,"ports":)" + ports + "}";
}

// Caller-owned planar audio of `channels` x `frames`.
struct Audio {
  Audio(uint32_t channels, uint32_t frames, float fill = 0.0f)
      : samples(channels, std::vector<float>(frames, fill)),
        pointers(channels),
        buffer{channels, frames, 0, nullptr},
        block{kPeltraCoreBlockAudioBuffer, 1, &buffer} {
    for (uint32_t c = 0; c < channels; ++c) {
      pointers[c] = samples[c].data();
    }
    buffer.channels = pointers.data();
  }
  std::vector<std::vector<float>> samples;
  std::vector<float*> pointers;
  PeltraCoreAudioBuffer buffer;
  PeltraCoreBlock block;
};

class EffectContextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (PeltraCoreHandle handle : handles_) {
      PeltraCoreDestroyHandle(handle);
    }
  }

  PeltraCoreHandle create(int32_t identify,
                          const void* init,
                          int32_t expected = 0) {
    PeltraCoreHandle handle = nullptr;
    EXPECT_EQ(PeltraCoreCreateHandleByIdentify(&handle, identify, init),
              expected);
    if (handle != nullptr) {
      handles_.push_back(handle);
    }
    return handle;
  }
  PeltraCoreHandle graph(const std::string& text, int32_t expected = 0) {
    PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
    return create(0, &source, expected);
  }
  int32_t prepare(PeltraCoreHandle handle, uint32_t rate, int32_t block) {
    PeltraCorePrepareSettings settings{rate, block};
    PeltraCoreProperty property{kPeltraCoreTagPrepareSettings, 100, 0,
                                &settings, sizeof(settings)};
    return PeltraCoreSetPropertyById(handle, 100, &property);
  }
  int32_t replace(PeltraCoreHandle handle, const std::string& text) {
    PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
    PeltraCoreProperty property{kPeltraCoreTagGraphSource, 1003, 0, &source,
                                sizeof(source)};
    return PeltraCoreSetPropertyById(handle, 1003, &property);
  }
  int32_t settings(PeltraCoreHandle handle, const char* text) {
    PeltraCoreProperty property{kPeltraCoreTagSettingsText, 1001, 0,
                                const_cast<char*>(text),
                                static_cast<uint32_t>(strlen(text) + 1)};
    return PeltraCoreSetPropertyById(handle, 1001, &property);
  }
  int32_t sendValue(PeltraCoreHandle handle, int32_t input, float value) {
    PeltraCoreParameterValue record{input, 0, value};
    PeltraCoreProperty property{0, 1004, 0, &record, sizeof(record)};
    return PeltraCoreSetPropertyById(handle, 1004, &property);
  }

  std::vector<PeltraCoreHandle> handles_;
};

float testSignal(int64_t i) {
  return 0.5f * sinf(0.013f * static_cast<float>(i)) +
         0.25f * sinf(0.0071f * static_cast<float>(i));
}

// Renders `blocks` blocks of 480 from sample `start` on; all outputs.
std::vector<float> renderBlocks(PeltraCoreHandle handle,
                                int64_t start,
                                int blocks) {
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    Audio in(1, 480), result(1, 480);
    for (int i = 0; i < 480; ++i) {
      in.samples[0][i] = testSignal(start + b * 480 + i);
    }
    EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &result.block), 0);
    out.insert(out.end(), result.samples[0].begin(), result.samples[0].end());
  }
  return out;
}

Melodan::VuzezAVO::DSP::EnvelopeGenerator fade(float attackMs) {
  Melodan::VuzezAVO::DSP::EnvelopeGenerator::Settings s;
  s.attackMs = attackMs;
  s.releaseMs = 100.0f;
  s.attackCurve = 0.31536f;
  s.decayCurve = 0.75f;
  s.releaseCurve = 0.75f;
  Melodan::VuzezAVO::DSP::EnvelopeGenerator envelope(s);
  envelope.setSampleRate(48000.0);
  return envelope;
}

TEST_F(EffectContextTest, ReplacementCrossFadesOverOneHundredMilliseconds) {
  const std::string a = gainGraphText(-6.0);
  const std::string b = gainGraphText(-12.0);
  constexpr int kBefore = 3;
  constexpr int kAfter = 12;
  PeltraCoreHandle swapped = graph(a);
  PeltraCoreHandle aloneA = graph(a);
  PeltraCoreHandle aloneB = graph(b);
  for (PeltraCoreHandle h : {swapped, aloneA, aloneB}) {
    ASSERT_EQ(prepare(h, 48000, 480), 0);
  }
  renderBlocks(swapped, 0, kBefore);
  const std::vector<float> a0 = renderBlocks(aloneA, 0, kBefore);
  ASSERT_EQ(replace(swapped, b), 0);
  const std::vector<float> mixed = renderBlocks(swapped, kBefore * 480, kAfter);
  const std::vector<float> outA = renderBlocks(aloneA, kBefore * 480, kAfter);
  const std::vector<float> outB = renderBlocks(aloneB, kBefore * 480, kAfter);

  // The outgoing graph's envelope was open for the first blocks and closes
  // at the swap; the incoming one opens at the swap with a 100 ms attack.
  auto envelopeA = fade(0.0f);
  for (int i = 0; i < kBefore * 480; ++i) {
    envelopeA.getNextValue(1.0f);
  }
  auto envelopeB = fade(100.0f);
  for (size_t i = 0; i < mixed.size(); ++i) {
    const float expected = outA[i] * envelopeA.getNextValue(0.0f) +
                           outB[i] * envelopeB.getNextValue(1.0f);
    ASSERT_NEAR(mixed[i], expected, 1e-6f) << i;
  }
  // The fade ran its course: the new graph alone, at its full level.
  EXPECT_NEAR(mixed.back(), outB.back(), 1e-7f);
  EXPECT_GT(fabsf(mixed[2400] - outB[2400]), 1e-3f);
}

TEST_F(EffectContextTest, CreationRoutinesAndTheirLogLines) {
  vorpa_test::VorpaLogCapture log;
  // Valid text without paths; processing before preparation is refused.
  PeltraCoreHandle handle = graph(gainGraphText(0.0));
  ASSERT_NE(handle, nullptr);
  Audio in(1, 480), out(1, 480);
  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &out.block),
            kPeltraCoreErrorNotPrepared);
  EXPECT_TRUE(log.logged(log.take(), "need prepare before process...", kError));

  const std::string notJson = "this is { not json";
  EXPECT_EQ(graph(notJson, kPeltraCoreErrorGraphText), nullptr);
  const auto lines = log.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().first, kInfo);
  EXPECT_NE(lines.back().second.find("cannot create context from string, "
                                     "error: "),
            std::string::npos);
  const std::string tail = ",\n string " + notJson + "\n";
  EXPECT_EQ(
      lines.back().second.substr(lines.back().second.size() - tail.size()),
      tail);

  PeltraCoreGraphSource missing{"/nonexistent/folder/graph.json", 0, nullptr};
  EXPECT_EQ(create(1, &missing, kPeltraCoreErrorGraphFile), nullptr);
  EXPECT_TRUE(log.logged(log.take(), "invalid input path", kError));

  const std::string path = ::testing::TempDir() + "effect_context_graph_" +
                           std::to_string(getpid()) + ".json";
  std::ofstream(path) << gainGraphText(-6.0);
  PeltraCoreGraphSource file{path.c_str(), 0, nullptr};
  EXPECT_NE(create(1, &file), nullptr);
  unlink(path.c_str());

  EXPECT_NE(create(100, "Gain"), nullptr);
  EXPECT_EQ(create(100, "Distortion", kPeltraCoreErrorProcessorCreation),
            nullptr);
  EXPECT_TRUE(log.logged(log.take(),
                         "[PELTRA]: create processor failed, name Distortion",
                         kError));

  // Negative path counts, and graphs that build but cannot be rendered.
  PeltraCoreGraphSource negative{"{}", -1, nullptr};
  EXPECT_EQ(create(0, &negative, kPeltraCoreErrorMissingOrInvalid), nullptr);
  const std::string noOutput =
      R"({"node_id":"x","node_type":"graph_container_node",)"
      R"("version":"13.0.0","nodes":[],"connections":null,"ports":[]})";
  EXPECT_EQ(graph(noOutput, kPeltraCoreErrorGraphText), nullptr);
  ASSERT_EQ(prepare(handle, 48000, 480), 0);
  EXPECT_EQ(replace(handle, noOutput), kPeltraCoreErrorGraphText);
  EXPECT_EQ(replace(handle, notJson), kPeltraCoreErrorGraphText);
}

TEST_F(EffectContextTest, BlocksAreCheckedBeforeRendering) {
  vorpa_test::VorpaLogCapture log;
  PeltraCoreHandle handle = graph(gainGraphText(0.0));
  EXPECT_EQ(prepare(handle, 48000, 0), kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(prepare(handle, 48000, -5), kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(prepare(handle, 0, 480), kPeltraCoreErrorMissingOrInvalid);
  ASSERT_EQ(prepare(handle, 48000, 480), 0);

  struct Case {
    const char* name;
    uint32_t inChannels, inFrames, outChannels, outFrames;
    int32_t expected;
  };
  const Case cases[] = {
      {"mono through", 1, 480, 1, 480, 0},
      {"shorter block", 1, 100, 1, 480, 0},
      {"output too short", 1, 480, 1, 479, kPeltraCoreErrorMissingOrInvalid},
      {"longer than prepared", 1, 481, 1, 481,
       kPeltraCoreErrorMissingOrInvalid},
      {"wider than graph input 0", 2, 480, 2, 480,
       kPeltraCoreErrorMissingOrInvalid},
      {"stereo output of a mono graph", 1, 480, 2, 480, 0},
  };
  for (const Case& c : cases) {
    Audio in(c.inChannels, c.inFrames, 0.25f);
    Audio out(c.outChannels, c.outFrames, 9.0f);
    EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &out.block), c.expected)
        << c.name;
    if (c.expected != 0) {
      continue;
    }
    // Only in's samples of the common channels are written.
    EXPECT_EQ(out.samples[0][c.inFrames - 1], 0.25f) << c.name;
    if (c.outFrames > c.inFrames) {
      EXPECT_EQ(out.samples[0][c.inFrames], 9.0f) << c.name;
    }
    if (c.outChannels > 1) {
      EXPECT_EQ(out.samples[1][0], 9.0f) << c.name;
    }
  }
  EXPECT_TRUE(
      log.logged(log.take(), "no enough space to hold output\n", kError));

  Audio in(1, 480), out(1, 480);
  PeltraCoreBlock wrongType{kPeltraCoreBlockAecInput, 1, &in.buffer};
  EXPECT_EQ(PeltraCoreProcess(handle, &wrongType, &out.block),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(log.logged(log.take(), "invalid input block", kError));
  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &wrongType),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(log.logged(log.take(), "invalid output block", kError));
}

TEST_F(EffectContextTest, ProcessorSettingsAndParameterValues) {
  PeltraCoreHandle gain = create(101, nullptr);
  ASSERT_EQ(prepare(gain, 48000, 480), 0);
  EXPECT_EQ(settings(gain, R"({"parameters": {"Gain dB": -6}})"), 0);
  Audio in(1, 480, 0.5f), out(1, 480);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(PeltraCoreProcess(gain, &in.block, &out.block), 0);
  }
  EXPECT_NEAR(out.samples[0][479], 0.5f * 0.501187f, 1e-4f);

  const char* refused[] = {
      R"({"Gain dB": -6})",
      R"({"parameters": null})",
      R"({"parameters": {"Gain dB": "loud"}})",
      "not json",
      "",
  };
  for (const char* text : refused) {
    EXPECT_EQ(settings(gain, text), kPeltraCoreErrorSettingRefused) << text;
  }
  PeltraCoreProperty noData{kPeltraCoreTagSettingsText, 1001, 0, nullptr, 0};
  EXPECT_EQ(PeltraCoreSetPropertyById(gain, 1001, &noData),
            kPeltraCoreErrorMissingOrInvalid);
  PeltraCoreProperty otherType{7, 1001, 0, &noData, 4};
  EXPECT_EQ(PeltraCoreSetPropertyById(gain, 1001, &otherType),
            kPeltraCoreErrorMissingOrInvalid);

  // A graph context has no processor of its own.
  PeltraCoreHandle graphContext = graph(gainGraphText(0.0));
  EXPECT_EQ(settings(graphContext, R"({"parameters": {"Gain dB": -6}})"),
            kPeltraCoreErrorUnsupported);

  // Parameter values: the graph's parameter input 0 exists, input 1 not.
  EXPECT_EQ(sendValue(graphContext, 1, 0.5f), kPeltraCoreErrorSettingRefused);
  EXPECT_EQ(sendValue(graphContext, -1, 0.5f), kPeltraCoreErrorSettingRefused);
  EXPECT_EQ(sendValue(graphContext, 0, 0.5f), 0);
  PeltraCoreProperty noValue{0, 1004, 0, nullptr, 0};
  EXPECT_EQ(PeltraCoreSetPropertyById(graphContext, 1004, &noValue),
            kPeltraCoreErrorMissingOrInvalid);
}

TEST_F(EffectContextTest, SettingsLeaveTheProcessorPreparedForTheStream) {
  // Two gain contexts take the same automation; one also had its settings
  // set, which used to leave the gain's smoothing at 44.1 kHz.
  PeltraCoreHandle withSettings = create(101, nullptr);
  PeltraCoreHandle plain = create(101, nullptr);
  for (PeltraCoreHandle h : {withSettings, plain}) {
    ASSERT_EQ(prepare(h, 48000, 480), 0);
  }
  ASSERT_EQ(settings(withSettings, R"({"parameters": {"Gain dB": 0}})"), 0);
  renderBlocks(withSettings, 0, 2);
  renderBlocks(plain, 0, 2);
  for (PeltraCoreHandle h : {withSettings, plain}) {
    ASSERT_EQ(sendValue(h, 0, 0.2f), 0);
  }
  const std::vector<float> a = renderBlocks(withSettings, 960, 4);
  const std::vector<float> b = renderBlocks(plain, 960, 4);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
  }
}

std::vector<uint8_t> parameterRecord(const char* name,
                                     float defaultValue,
                                     float min,
                                     float max,
                                     float power,
                                     int32_t mode) {
  std::vector<uint8_t> record(kPeltraCoreParameterRecordSize, 0);
  strncpy(reinterpret_cast<char*>(record.data() + 4), name, 127);
  memcpy(record.data() + 132, &defaultValue, 4);
  memcpy(record.data() + 136, &min, 4);
  memcpy(record.data() + 140, &max, 4);
  memcpy(record.data() + 144, &power, 4);
  memcpy(record.data() + 152, &mode, 4);
  return record;
}

TEST_F(EffectContextTest, ParameterRecordsSetTheProcessorState) {
  PeltraCoreHandle gain = create(101, nullptr);
  ASSERT_EQ(prepare(gain, 48000, 480), 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    int32_t expected;
  };
  const Case cases[] = {
      {"scaling power 0", parameterRecord("Gain dB", -6, -70, 35, 0.0f, 2),
       kPeltraCoreErrorSettingRefused},
      {"log range across 0", parameterRecord("Gain dB", -6, -70, 35, 1, 1),
       kPeltraCoreErrorSettingRefused},
      {"unknown mode", parameterRecord("Gain dB", -6, -70, 35, 1, 9),
       kPeltraCoreErrorSettingRefused},
      {"gain record", parameterRecord("Gain dB", -6, -70, 35, 0.5f, 2), 0},
  };
  for (const Case& c : cases) {
    PeltraCoreProperty property{kPeltraCoreTagParameterRecords, 1001, 0,
                                const_cast<uint8_t*>(c.record.data()),
                                static_cast<uint32_t>(c.record.size())};
    EXPECT_EQ(PeltraCoreSetPropertyById(gain, 1001, &property), c.expected)
        << c.name;
  }
  Audio in(1, 480, 0.5f), out(1, 480);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(PeltraCoreProcess(gain, &in.block, &out.block), 0);
  }
  EXPECT_NEAR(out.samples[0][479], 0.5f * 0.501187f, 1e-4f);
}

TEST_F(EffectContextTest, SeventeenReplacementsBetweenBlocksKeepTheGraph) {
  PeltraCoreHandle handle = graph(gainGraphText(0.0));
  ASSERT_EQ(prepare(handle, 48000, 480), 0);
  renderBlocks(handle, 0, 1);
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(replace(handle, gainGraphText(-1.0 - i)), 0) << i;
  }
  EXPECT_EQ(replace(handle, gainGraphText(-40.0)),
            kPeltraCoreErrorSettingRefused);
  // The context goes on with the last accepted graph and takes new ones.
  const std::vector<float> out = renderBlocks(handle, 480, 12);
  EXPECT_NEAR(out.back(), testSignal(480 + 12 * 480 - 1) * powf(10, -0.8f),
              1e-5f);
  EXPECT_EQ(replace(handle, gainGraphText(-40.0)), 0);
}

}  // namespace
}  // namespace peltra
