#include "effects/peltra_interface/src/capi/effect/peltra_core_effect.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "effects/vorpa/audio_buffer.h"
#include "effects/vorpa/effect_factory.h"
#include "tests/effects/vorpa/vorpa_log_capture.h"

namespace peltra {
namespace {

std::mutex g_effect_log_mutex;
std::vector<std::pair<std::string, int32_t>> g_effect_log_lines;

void RecordEffectLogLine(const char* line, int32_t level) {
  std::lock_guard<std::mutex> lock(g_effect_log_mutex);
  g_effect_log_lines.emplace_back(line, level);
}

std::vector<std::pair<std::string, int32_t>> TakeEffectLogLines() {
  std::lock_guard<std::mutex> lock(g_effect_log_mutex);
  return std::exchange(g_effect_log_lines, {});
}

bool CoreLogged(const std::string& text, int32_t level) {
  for (const auto& [line, line_level] : TakeEffectLogLines()) {
    if (line.find(text) != std::string::npos && line_level == level)
      return true;
  }
  return false;
}

// What the test effects saw.
struct Seen {
  std::vector<std::string> names;
  std::vector<bool> interleaved;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<uint32_t> blocks;
};

// "agc": halves every sample of the master buffer in place; with
// dropBuffer it empties the list instead.
class HalvingEffect : public Vorpa::Effect {
 public:
  HalvingEffect(Seen* seen, bool dropBuffer)
      : seen_(seen), dropBuffer_(dropBuffer) {}
  std::string getName() const override { return "agc"; }
  void setParameter(const std::string&, float) override {}
  void process(std::vector<Vorpa::NamedAudioBuffer>& buffers) override {
    for (const auto& buffer : buffers) {
      seen_->names.push_back(buffer.name());
      seen_->interleaved.push_back(buffer.isInterleaved());
    }
    Vorpa::AudioBuffer& master = *buffers[0].buffer();
    for (int32_t c = 0; c < master.getNumChannels(); ++c) {
      const Vorpa::ChannelView view = master.getChannel(c);
      for (int32_t j = 0; j < master.getNumSamples(); ++j)
        view[j] *= 0.5f;
    }
    if (dropBuffer_)
      buffers.clear();
  }
  void setValuePair(uint32_t a, uint32_t b) override {
    seen_->pairs.emplace_back(a, b);
  }
  void setDataBlock(const void*, uint32_t length) override {
    seen_->blocks.push_back(length);
  }

 private:
  Seen* seen_;
  bool dropBuffer_;
};

// "aec": master -= reference, sample by sample through the views.
class SubtractingEffect : public HalvingEffect {
 public:
  explicit SubtractingEffect(Seen* seen) : HalvingEffect(seen, false) {}
  std::string getName() const override { return "aec"; }
  void process(std::vector<Vorpa::NamedAudioBuffer>& buffers) override {
    for (const auto& buffer : buffers) {
      seen_names().push_back(buffer.name());
    }
    Vorpa::AudioBuffer& master = *buffers[0].buffer();
    Vorpa::AudioBuffer& reference = *buffers[1].buffer();
    interleaved_ = buffers[0].isInterleaved() && buffers[1].isInterleaved();
    for (int32_t c = 0; c < master.getNumChannels(); ++c) {
      const Vorpa::ChannelView m = master.getChannel(c);
      const Vorpa::ChannelView r = reference.getChannel(c);
      for (int32_t j = 0; j < master.getNumSamples(); ++j)
        m[j] -= r[j];
    }
  }
  std::vector<std::string>& seen_names() { return names_; }
  bool interleaved_ = false;
  std::vector<std::string> names_;
};

// A caller-owned planar buffer.
struct Planar {
  Planar(uint32_t channels, uint32_t frames, float base = 0.0f)
      : storage(channels, std::vector<float>(frames)),
        pointers(channels),
        buffer{channels, frames, 0, pointers.data()},
        block{kPeltraCoreBlockAudioBuffer, 1, &buffer} {
    for (uint32_t c = 0; c < channels; ++c) {
      pointers[c] = storage[c].data();
      for (uint32_t j = 0; j < frames; ++j)
        storage[c][j] = base + 100.0f * c + j;
    }
  }
  std::vector<std::vector<float>> storage;
  std::vector<float*> pointers;
  PeltraCoreAudioBuffer buffer;
  PeltraCoreBlock block;
};

class PeltraCoreEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PeltraCoreSetLogCallback(&RecordEffectLogLine);
    TakeEffectLogLines();
  }
  void TearDown() override {
    Vorpa::setEffectMakerForTesting("agc", nullptr);
    Vorpa::setEffectMakerForTesting("aec", nullptr);
    Vorpa::setEffectMakerForTesting("aec_mic_selection", nullptr);
    PeltraCoreSetLogCallback(nullptr);
  }
  void registerTestEffects(bool dropBuffer = false) {
    Vorpa::setEffectMakerForTesting(
        "agc", [this, dropBuffer](int32_t, int32_t) {
          return std::make_unique<HalvingEffect>(&seen, dropBuffer);
        });
    Vorpa::setEffectMakerForTesting("aec", [this](int32_t, int32_t) {
      auto effect = std::make_unique<SubtractingEffect>(&seen);
      aec = effect.get();
      return effect;
    });
  }
  Seen seen;
  SubtractingEffect* aec = nullptr;
  vorpa_test::VorpaLogCapture log;
};

TEST_F(PeltraCoreEffectTest, CreationCodesWithoutRegisteredEffects) {
  const PeltraCoreEffectRef untouched =
      reinterpret_cast<PeltraCoreEffectRef>(0x1);
  struct Case {
    int32_t identify;
    int32_t expected;
    bool processorIsNull;
  } cases[] = {
      {302, kPeltraCoreErrorMissingOrInvalid, true},
      {300, kPeltraCoreErrorMissingOrInvalid, true},
      {304, kPeltraCoreErrorMissingOrInvalid, true},
      {305, kPeltraCoreErrorUnsupported, false},
      {299, kPeltraCoreErrorMissingOrInvalid, true},
      {306, kPeltraCoreErrorMissingOrInvalid, true},
  };
  for (const Case& c : cases) {
    PeltraCoreEffectRef out = untouched;
    TakeEffectLogLines();
    EXPECT_EQ(PeltraCoreEffectCreate(&out, c.identify, 48000, 1), c.expected)
        << c.identify;
    EXPECT_EQ(out, untouched);
    const auto lines = TakeEffectLogLines();
    bool nullLogged = false, traced = false;
    for (const auto& [line, level] : lines) {
      nullLogged =
          nullLogged ||
          (line.find("processor is null") != std::string::npos && level == 16);
      traced = traced ||
               line.find("create effect id: " + std::to_string(c.identify) +
                         ", sample_rate: 48000, num_channel: 1") !=
                   std::string::npos;
    }
    EXPECT_EQ(nullLogged, c.processorIsNull) << c.identify;
    EXPECT_TRUE(traced) << c.identify;
  }
  PeltraCoreEffectRef out = untouched;
  PeltraCoreEffectCreate(&out, 302, 48000, 1);
  EXPECT_TRUE(log.logged(log.take(), "agc has no matching effect factory", 6));

  struct MicCase {
    int32_t rate;
    uint32_t channels;
    int32_t expected;
    const char* text;
  } mics[] = {
      {22050, 1, kPeltraCoreErrorEffectSampleRate,
       "only 16k and 44.1k supported"},
      {16000, 3, kPeltraCoreErrorEffectChannels,
       "only mono or stereo channel supported"},
      {44100, 2, kPeltraCoreErrorUnsupported,
       "aec_mic_selection has no matching effect factory"},
  };
  for (const MicCase& c : mics) {
    out = untouched;
    EXPECT_EQ(
        PeltraCoreCreateAecMicSelection(&out, c.rate, c.channels, nullptr, 0),
        c.expected)
        << c.rate;
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(log.logged(log.take(), c.text, 6)) << c.text;
  }
  EXPECT_EQ(PeltraCoreEffectDestroy(nullptr), 0);
}

TEST_F(PeltraCoreEffectTest, PropertiesReachTheEffect) {
  registerTestEffects();
  PeltraCoreEffectRef effect = nullptr;
  ASSERT_EQ(PeltraCoreEffectCreate(&effect, 302, 48000, 1), 0);
  EXPECT_TRUE(CoreLogged("create agc successfully", 4));
  uint32_t pair[2] = {3, 9};
  PeltraCoreProperty property{0, 800, 0, pair, sizeof(pair)};
  EXPECT_EQ(PeltraCoreEffectSetProperty(effect, &property), 0);
  ASSERT_EQ(seen.pairs.size(), 1u);
  EXPECT_EQ(seen.pairs[0], std::make_pair(3u, 9u));
  property.data = nullptr;  // nothing to read the pair from
  EXPECT_EQ(PeltraCoreEffectSetProperty(effect, &property),
            kPeltraCoreErrorMissingOrInvalid);
  property.data = pair;
  property.dataLength = 4;
  EXPECT_EQ(PeltraCoreEffectSetProperty(effect, &property),
            kPeltraCoreErrorMissingOrInvalid);
  property.id = 801;
  TakeEffectLogLines();
  EXPECT_EQ(PeltraCoreEffectSetProperty(effect, &property),
            kPeltraCoreErrorUnsupported);
  EXPECT_TRUE(CoreLogged("can't support this id 801", 16));
  property.id = 700;
  property.data = nullptr;
  EXPECT_EQ(PeltraCoreEffectSetProperty(effect, &property),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("id: 700, type: 0, date len: 4", 4));
  property.data = pair;
  EXPECT_EQ(PeltraCoreEffectSetProperty(effect, &property), 0);
  EXPECT_EQ(seen.blocks, (std::vector<uint32_t>{4}));
  EXPECT_EQ(PeltraCoreEffectSetProperty(nullptr, &property),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("handle is null", 16));
  EXPECT_EQ(PeltraCoreEffectDestroy(effect), 0);
  EXPECT_TRUE(CoreLogged("destruct peltra core effect", 4));

  // The microphone selection hands its data block to the new effect.
  Vorpa::setEffectMakerForTesting(
      "aec_mic_selection", [this](int32_t, int32_t) {
        return std::make_unique<HalvingEffect>(&seen, false);
      });
  uint8_t model[12] = {};
  ASSERT_EQ(
      PeltraCoreCreateAecMicSelection(&effect, 16000, 2, model, sizeof(model)),
      0);
  EXPECT_EQ(effect->identify, 301);
  EXPECT_EQ(seen.blocks, (std::vector<uint32_t>{4, 12}));
  EXPECT_EQ(PeltraCoreEffectDestroy(effect), 0);
}

TEST_F(PeltraCoreEffectTest, PlanarFormProcessesInPlace) {
  registerTestEffects();
  PeltraCoreEffectRef effect = nullptr;
  ASSERT_EQ(PeltraCoreEffectCreate(&effect, 302, 48000, 2), 0);
  Planar in(2, 480);
  PeltraCoreBlock out{0, 0, nullptr};
  ASSERT_EQ(PeltraCoreEffectProcess(effect, &in.block, &out), 0);
  EXPECT_EQ(in.storage[1][10], 0.5f * 110.0f);  // changed in place
  ASSERT_EQ(out.dataType, kPeltraCoreBlockAudioBuffer);
  EXPECT_EQ(out.count, 1);
  const auto* result = static_cast<const PeltraCoreAudioBuffer*>(out.data);
  ASSERT_EQ(result->numberChannels, 2u);
  ASSERT_EQ(result->numberSamples, 480u);
  for (uint32_t c = 0; c < 2; ++c) {
    for (uint32_t j = 0; j < 480; ++j)
      ASSERT_EQ(result->channels[c][j], in.storage[c][j]);
  }
  EXPECT_EQ(PeltraCoreBlockRelease(&out), 0);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"master"}));
  EXPECT_EQ(seen.interleaved, (std::vector<bool>{false}));

  // The real-time form fills the caller's buffer, if it is large enough.
  Planar target(2, 480, -1.0f);
  PeltraCoreBlock outBlock{0, 0, &target.buffer};
  ASSERT_EQ(PeltraCoreEffectRealtimeProcess(effect, &in.block, &outBlock), 0);
  EXPECT_EQ(target.storage[1][10], 0.25f * 110.0f);
  EXPECT_EQ(outBlock.dataType, kPeltraCoreBlockAudioBuffer);
  EXPECT_EQ(outBlock.count, 1);
  for (auto shape : {std::make_pair(1u, 480u), std::make_pair(2u, 479u)}) {
    Planar small(shape.first, shape.second);
    PeltraCoreBlock smallBlock{kPeltraCoreBlockAudioBuffer, 1, &small.buffer};
    TakeEffectLogLines();
    EXPECT_EQ(PeltraCoreEffectRealtimeProcess(effect, &in.block, &smallBlock),
              kPeltraCoreErrorMissingOrInvalid);
    EXPECT_TRUE(CoreLogged("outAudioBuffer is insufficient", 16));
  }
  PeltraCoreBlock noOut{kPeltraCoreBlockAudioBuffer, 1, nullptr};
  EXPECT_EQ(PeltraCoreEffectRealtimeProcess(effect, &in.block, &noOut),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("outAudioBuffer is null", 16));

  // Refused inputs: no data, another data type, more than 32 channels.
  PeltraCoreBlock noData{kPeltraCoreBlockAudioBuffer, 1, nullptr};
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &noData, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("input buffer invalid", 16));
  PeltraCoreBlock wrongType = in.block;
  wrongType.dataType = kPeltraCoreBlockAecInput;
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &wrongType, &out),
            kPeltraCoreErrorMissingOrInvalid);
  Planar wide(33, 16);
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &wide.block, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(wide.storage[32][1], 3201.0f);  // untouched
  EXPECT_EQ(PeltraCoreEffectProcess(effect, nullptr, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("handle or inBlock or outBlock is null", 16));
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(PeltraCoreEffectDestroy(effect), 0);
}

TEST_F(PeltraCoreEffectTest, AnEffectThatDropsItsBufferGivesNoOutput) {
  registerTestEffects(true);
  PeltraCoreEffectRef effect = nullptr;
  ASSERT_EQ(PeltraCoreEffectCreate(&effect, 302, 16000, 1), 0);
  Planar in(1, 160);
  PeltraCoreBlock out{0, 0, nullptr};
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &in.block, &out),
            kPeltraCoreErrorNoOutputBuffer);
  EXPECT_TRUE(CoreLogged("process out put invalid ", 16));
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(PeltraCoreEffectDestroy(effect), 0);
}

TEST_F(PeltraCoreEffectTest, EchoCancellationRunsInterleaved) {
  registerTestEffects();
  PeltraCoreEffectRef effect = nullptr;
  ASSERT_EQ(PeltraCoreEffectCreate(&effect, 300, 48000, 2), 0);
  Planar microphone(2, 480, 5.0f);
  Planar reference(2, 480, 1.0f);
  PeltraCoreAecInput input{&reference.buffer, &microphone.buffer};
  PeltraCoreBlock in{kPeltraCoreBlockAecInput, 1, &input};
  PeltraCoreBlock out{0, 0, nullptr};
  ASSERT_EQ(PeltraCoreEffectProcess(effect, &in, &out), 0);
  ASSERT_NE(aec, nullptr);
  EXPECT_TRUE(aec->interleaved_);
  EXPECT_EQ(aec->names_, (std::vector<std::string>{"master", "reference"}));
  const auto* result = static_cast<const PeltraCoreAudioBuffer*>(out.data);
  ASSERT_EQ(result->numberChannels, 2u);
  ASSERT_EQ(result->numberSamples, 480u);
  for (uint32_t c = 0; c < 2; ++c) {
    for (uint32_t j = 0; j < 480; ++j)
      ASSERT_EQ(result->channels[c][j], 4.0f) << c << " " << j;
  }
  EXPECT_EQ(microphone.storage[1][3], 5.0f + 103.0f);  // the caller's stays
  EXPECT_EQ(PeltraCoreBlockRelease(&out), 0);

  Planar target(2, 480, 9.0f);
  PeltraCoreBlock outBlock{0, 0, &target.buffer};
  ASSERT_EQ(PeltraCoreEffectRealtimeProcess(effect, &in, &outBlock), 0);
  EXPECT_EQ(target.storage[1][479], 4.0f);
  Planar small(2, 256);
  PeltraCoreBlock smallBlock{kPeltraCoreBlockAudioBuffer, 1, &small.buffer};
  EXPECT_EQ(PeltraCoreEffectRealtimeProcess(effect, &in, &smallBlock),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("outAudioBuffer is insufficient", 16));

  // Mismatched shapes: 480 microphone samples against 512 reference ones.
  Planar longer(2, 512);
  PeltraCoreAecInput mismatched{&longer.buffer, &microphone.buffer};
  PeltraCoreBlock bad{kPeltraCoreBlockAecInput, 1, &mismatched};
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &bad, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("aec input ref different with mic", 16));
  EXPECT_EQ(PeltraCoreEffectRealtimeProcess(effect, &bad, &outBlock),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(log.logged(log.take(), "aec input ref different with mic", 6));
  Planar mono(1, 480);
  PeltraCoreAecInput channels{&mono.buffer, &microphone.buffer};
  bad.data = &channels;
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &bad, &out),
            kPeltraCoreErrorMissingOrInvalid);

  EXPECT_EQ(PeltraCoreEffectProcess(effect, &microphone.block, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("input data type wrong with [50]", 16));
  PeltraCoreBlock empty{kPeltraCoreBlockAecInput, 1, nullptr};
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &empty, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(CoreLogged("aceInput is null", 16));
  PeltraCoreAecInput half{nullptr, &microphone.buffer};
  empty.data = &half;
  EXPECT_EQ(PeltraCoreEffectProcess(effect, &empty, &out),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(PeltraCoreEffectDestroy(effect), 0);
}

}  // namespace
}  // namespace peltra
