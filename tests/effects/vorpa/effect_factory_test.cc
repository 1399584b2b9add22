#include "effects/vorpa/effect_factory.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "effects/vorpa/f0_detector.h"
#include "tests/effects/vorpa/vorpa_log_capture.h"

namespace Vorpa {
namespace {

// A test effect that records its parameters.
class RecordingEffect : public Effect {
 public:
  explicit RecordingEffect(std::vector<std::string>* seen) : seen_(seen) {}
  std::string getName() const override { return "recording"; }
  void setParameter(const std::string& name, float) override {
    if (name == "refused")
      throw std::invalid_argument("refused");
    seen_->push_back(name);
  }
  void process(std::vector<NamedAudioBuffer>&) override {}
  void setValuePair(uint32_t, uint32_t) override {}
  void setDataBlock(const void*, uint32_t) override {}

 private:
  std::vector<std::string>* seen_;
};

class VorpaEffectFactoryTest : public ::testing::Test {
 protected:
  uint64_t countOf(const std::string& name) {
    auto it = effectRegistry().find(name);
    return it == effectRegistry().end() ? 0 : it->second;
  }
  vorpa_test::VorpaLogCapture log;
};

TEST_F(VorpaEffectFactoryTest, RequestsAreCountedAndFindNoFactory) {
  const uint64_t before = countOf("agc");
  EXPECT_EQ(createEffect(effectRegistry(), "agc", 48000, 1), nullptr);
  auto lines = log.take();
  EXPECT_TRUE(log.logged(
      lines, "[vorpa_business_halvane_open] effect name is agc\n", 4));
  EXPECT_TRUE(log.logged(lines, "agc has no matching effect factory", 6));
  EXPECT_EQ(countOf("agc"), before + 1);
  createEffect(effectRegistry(), "agc", 48000, 1);
  EXPECT_EQ(countOf("agc"), before + 2);
  log.take();

  const uint64_t rnnoise = countOf("rnnoise");
  EXPECT_EQ(createEffect(effectRegistry(), "rnnoise", 0, 1), nullptr);
  lines = log.take();
  EXPECT_TRUE(log.logged(lines, "invalid sample rate: 0", 6));
  EXPECT_TRUE(log.logged(
      lines, "invalid sample rate or number channel, nullptr will be returned",
      6));
  EXPECT_FALSE(log.logged(lines, "no matching effect factory", 6));
  EXPECT_EQ(countOf("rnnoise"), rnnoise + 1);

  struct Case {
    int32_t rate;
    int32_t channels;
    const char* warning;  // null: none
  } cases[] = {
      {8000, 2, nullptr},
      {7999, 2, "sample rate 7999 is too low, it may be wrong"},
      {16000, 4, "number channel is  4, it may be wrong"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(createEffect(effectRegistry(), "aec", c.rate, c.channels),
              nullptr);
    lines = log.take();
    EXPECT_TRUE(log.logged(lines, "aec has no matching effect factory", 6));
    bool warned = false;
    for (const auto& line : lines)
      warned = warned || line.first == 5;
    EXPECT_EQ(warned, c.warning != nullptr) << c.rate;
    if (c.warning != nullptr)
      EXPECT_TRUE(log.logged(lines, c.warning, 5)) << c.warning;
  }
  EXPECT_EQ(createEffect(effectRegistry(), "aec", 16000, 0), nullptr);
  EXPECT_TRUE(log.logged(log.take(), "invalid channels: 0, ", 6));
}

TEST_F(VorpaEffectFactoryTest, FormatChecks) {
  EXPECT_EQ(checkEffectFormat(44100, 0), -20);
  EXPECT_EQ(checkEffectFormat(0, 2), -10);
  EXPECT_EQ(checkEffectFormat(-5, 0), -10);
  EXPECT_EQ(checkEffectFormat(44100, 2), 0);
  EXPECT_EQ(checkEffectFormat(4000, 3), 0);
  const auto lines = log.take();
  EXPECT_TRUE(log.logged(lines, "sample rate 4000 is too low", 5));
  EXPECT_TRUE(log.logged(lines, "number channel is  3, it may be wrong", 5));
}

TEST_F(VorpaEffectFactoryTest, ExtractorsByNameAndIndex) {
  std::unique_ptr<Extractor> f0 = createExtractorByName("f0_detection", 16000);
  ASSERT_NE(f0, nullptr);
  EXPECT_NE(dynamic_cast<F0DetectorX*>(f0.get()), nullptr);
  for (const char* name : {"F0_detection", "onset_detection",
                           "volume_detection", "spectrum_display", "", "f0"}) {
    EXPECT_EQ(createExtractorByName(name, 16000), nullptr) << name;
  }
  EXPECT_NE(createExtractorByIndex(0, 48000, 1), nullptr);
  EXPECT_EQ(createExtractorByIndex(1, 48000, 1), nullptr);
  EXPECT_EQ(createExtractorByIndex(-1, 48000, 1), nullptr);
  // A rate the detector refuses gives none, and says why.
  EXPECT_EQ(createExtractorByIndex(0, 8000, 1), nullptr);
  EXPECT_TRUE(log.logged(log.take(), "Not allowed sample rate", 6));
  EXPECT_EQ(createExtractorByName("f0_detection", 96000), nullptr);
}

TEST_F(VorpaEffectFactoryTest, DummyFactoryAndTestMakers) {
  EXPECT_EQ(makeDummyFactory()->create(), nullptr);
  std::vector<std::string> seen;
  setEffectMakerForTesting("recording", [&seen](int32_t, int32_t) {
    return std::make_unique<RecordingEffect>(&seen);
  });
  // The maker stands behind the counting and the format checks.
  EXPECT_EQ(createEffect(effectRegistry(), "recording", 0, 1), nullptr);
  const uint64_t before = countOf("recording");
  auto effect = createEffectWithParameters(effectRegistry(), "recording", 48000,
                                           1, {{"a", 1}, {"b", 2}});
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(countOf("recording"), before + 1);
  EXPECT_THROW(createEffectWithParameters(effectRegistry(), "recording", 48000,
                                          1, {{"refused", 1}}),
               std::invalid_argument);
  setEffectMakerForTesting("recording", nullptr);
  EXPECT_EQ(createEffect(effectRegistry(), "recording", 48000, 1), nullptr);
}

}  // namespace
}  // namespace Vorpa
