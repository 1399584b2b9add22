#include "effects/peltra_interface/src/capi/extractor.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "tests/effects/vorpa/vorpa_log_capture.h"

namespace peltra {
namespace {

// A caller-owned planar block of sine samples.
struct SineBlock {
  SineBlock(uint32_t channels, uint32_t frames)
      : storage(channels, std::vector<float>(frames, 0.0f)),
        pointers(channels),
        buffer{channels, frames, 0, pointers.data()},
        block{kPeltraCoreBlockAudioBuffer, 1, &buffer} {
    for (uint32_t c = 0; c < channels; ++c)
      pointers[c] = storage[c].data();
  }
  void fill(float hz, int rate, int64_t* clock) {
    for (size_t i = 0; i < storage[0].size(); ++i) {
      const float v =
          0.5f * std::sin(2.0f * 3.14159265f * hz * (*clock)++ / rate);
      for (auto& channel : storage)
        channel[i] = v;
    }
  }
  std::vector<std::vector<float>> storage;
  std::vector<float*> pointers;
  PeltraCoreAudioBuffer buffer;
  PeltraCoreBlock block;
};

PeltraCoreExtractorRef makeExtractor(int32_t identify, int32_t rate) {
  void* field = reinterpret_cast<void*>(0x1);
  const int32_t created = createExtractor(&field, identify, rate, 1);
  EXPECT_EQ(created == 0, field != nullptr);
  return static_cast<PeltraCoreExtractorRef>(field);
}

float timeOf(const PeltraCoreFeatureFrame& frame) {
  float seconds;
  std::memcpy(&seconds, &frame.time0, sizeof(float));
  return seconds;
}

class PeltraExtractorTest : public ::testing::Test {
 protected:
  vorpa_test::VorpaLogCapture log;
};

TEST_F(PeltraExtractorTest, CreationCodes) {
  struct Case {
    int32_t identify;
    int32_t rate;
    int32_t expected;
  } cases[] = {
      {200, 44100, 0},
      {200, 16000, 0},
      {200, 48000, 0},
      {207, 48000, kPeltraCoreErrorExtractorCreation},
      {201, 48000, kPeltraCoreErrorExtractorCreation},
      // The detector's logic error for a rate it does not allow.
      {200, 8000, kPeltraCoreErrorExtractorCreation},
      {200, 96000, kPeltraCoreErrorExtractorCreation},
      {200, 0, kPeltraCoreErrorExtractorCreation},
  };
  for (const Case& c : cases) {
    PeltraCoreHandle handle = reinterpret_cast<PeltraCoreHandle>(0x1);
    PeltraCoreExtractorSettings settings{c.rate, 1};
    EXPECT_EQ(PeltraCoreCreateHandleByIdentify(&handle, c.identify, &settings),
              c.expected)
        << c.identify << " " << c.rate;
    EXPECT_EQ(handle == nullptr, c.expected != 0) << c.identify;
    EXPECT_EQ(PeltraCoreDestroyHandle(handle), 0);
  }
  EXPECT_EQ(destroyExtractor(nullptr), kPeltraCoreErrorExtractorMissing);
}

TEST_F(PeltraExtractorTest, ProcessRefusesBadBlocks) {
  PeltraCoreExtractorRef extractor = makeExtractor(200, 48000);
  ASSERT_NE(extractor, nullptr);
  SineBlock good(1, 480);
  EXPECT_EQ(processExtractor(nullptr, &good.block),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(log.logged(log.take(), "[Extractor]: handle is nullptr", 6));

  PeltraCoreBlock wrongType = good.block;
  wrongType.dataType = kPeltraCoreBlockAecInput;
  PeltraCoreBlock noData = good.block;
  noData.data = nullptr;
  for (const PeltraCoreBlock* block :
       {&wrongType, &noData, static_cast<PeltraCoreBlock*>(nullptr)}) {
    EXPECT_EQ(processExtractor(extractor, block),
              kPeltraCoreErrorMissingOrInvalid);
    EXPECT_TRUE(log.logged(log.take(), "[Extractor]: invalid input block", 6));
  }

  SineBlock empty(1, 0);
  SineBlock noChannels(0, 480);
  SineBlock wide(33, 64);  // a planar view holds 32 channel pointers
  for (SineBlock* block : {&empty, &noChannels, &wide}) {
    EXPECT_EQ(processExtractor(extractor, &block->block),
              kPeltraCoreErrorMissingOrInvalid);
    EXPECT_TRUE(
        log.logged(log.take(), "[Extractor]: invalid input audio buffer", 6));
  }
  SineBlock widest(32, 64);
  EXPECT_EQ(processExtractor(extractor, &widest.block), 0);
  EXPECT_EQ(destroyExtractor(extractor), 0);
}

TEST_F(PeltraExtractorTest, FeaturesCarryTheF0PerAnalysisFrame) {
  PeltraCoreExtractorRef extractor = makeExtractor(200, 16000);
  ASSERT_NE(extractor, nullptr);
  PeltraCoreFeatureSet set{0, nullptr};
  EXPECT_EQ(getExtractorFeatures(extractor, &set), 0);
  EXPECT_EQ(set.featureCount, 0);
  EXPECT_EQ(set.features, nullptr);
  EXPECT_EQ(getExtractorFeatures(extractor, nullptr),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(getExtractorFeatures(nullptr, &set),
            kPeltraCoreErrorMissingOrInvalid);

  // 2048 + 9 * 320 samples: ten frames.
  SineBlock block(1, 320);
  int64_t clock = 0;
  for (int b = 0; b < 16; ++b) {
    block.fill(200.0f, 16000, &clock);
    ASSERT_EQ(processExtractor(extractor, &block.block), 0);
  }
  // Extra features stay empty with results waiting.
  ASSERT_EQ(getExtractorExtraFeatures(extractor, &set), 0);
  EXPECT_EQ(set.featureCount, 0);
  ASSERT_EQ(getExtractorFeatures(extractor, &set), 0);
  ASSERT_EQ(set.featureCount, 1);
  const PeltraCoreFeature& feature = set.features[0];
  EXPECT_EQ(feature.featureId, 403);
  ASSERT_EQ(feature.frameCount, 10);
  for (int32_t k = 0; k < feature.frameCount; ++k) {
    const PeltraCoreFeatureFrame& frame = feature.frames[k];
    ASSERT_EQ(frame.valueCount, 1);
    EXPECT_FLOAT_EQ(timeOf(frame), 0.02f * k);
    EXPECT_EQ(frame.time1, 0u);
    if (k < 3)
      EXPECT_EQ(frame.values[0], -1.0f) << k;
    else
      EXPECT_NEAR(frame.values[0], 200.0f, 2.5f) << k;
  }
  EXPECT_EQ(releaseFeatureSet(&set), 0);
  EXPECT_EQ(set.features, nullptr);
  EXPECT_EQ(set.featureCount, 0);
  EXPECT_EQ(releaseFeatureSet(&set), 0);
  // Drained: the next query has no feature; extra features never have one.
  EXPECT_EQ(getExtractorFeatures(extractor, &set), 0);
  EXPECT_EQ(set.featureCount, 0);
  EXPECT_EQ(getExtractorExtraFeatures(extractor, &set), 0);
  EXPECT_EQ(set.featureCount, 0);
  EXPECT_EQ(destroyExtractor(extractor), 0);
}

TEST_F(PeltraExtractorTest, ParametersAreSetAndRefusalsReported) {
  PeltraCoreExtractorRef extractor = makeExtractor(200, 16000);
  ASSERT_NE(extractor, nullptr);
  PeltraCoreExtractorParameter parameter{"f0_min", 0, 80.0f};
  PeltraCoreProperty property{kPeltraCoreTagExtractorParameter, 600, 0,
                              &parameter, sizeof(parameter)};
  struct Case {
    const char* name;
    int32_t type;
    int32_t id;
    float value;
    bool withData;
    int32_t expected;
  } cases[] = {
      {"f0_min", 251, 600, 80.0f, true, 0},
      {"f0_min", 251, 601, 5.0f, true, 0},  // accepted, changes nothing
      {"f0_min", 250, 600, 80.0f, true, kPeltraCoreErrorMissingOrInvalid},
      {"f0_min", 251, 600, 2000.5f, true, kPeltraCoreErrorSettingRefused},
      {"f0_max", 251, 600, -1.0f, true, kPeltraCoreErrorSettingRefused},
      {"f0_max", 251, 600, NAN, true, kPeltraCoreErrorSettingRefused},
      {"f0_max", 251, 600, 2000.0f, true, 0},
      {"unknown", 251, 600, 1.0f, true, 0},  // stored nowhere
      {"f0_min", 251, 600, 80.0f, false, kPeltraCoreErrorMissingOrInvalid},
      {nullptr, 251, 600, 80.0f, true, kPeltraCoreErrorMissingOrInvalid},
  };
  for (const Case& c : cases) {
    parameter = PeltraCoreExtractorParameter{c.name, 0, c.value};
    property.type = c.type;
    property.id = c.id;
    property.data = c.withData ? &parameter : nullptr;
    EXPECT_EQ(setExtractorParameter(extractor, &property), c.expected)
        << (c.name ? c.name : "null") << " " << c.id << " " << c.value;
  }
  EXPECT_EQ(setExtractorParameter(extractor, nullptr),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(setExtractorParameter(nullptr, &property),
            kPeltraCoreErrorMissingOrInvalid);
  property.type = 250;
  log.take();
  setExtractorParameter(extractor, &property);
  EXPECT_TRUE(log.logged(log.take(), "[Extractor]: data type invalid", 6));
  EXPECT_EQ(extractor->extractor->getParameterText("f0_min"), "80.000000");
  EXPECT_EQ(extractor->extractor->getParameterText("f0_max"), "2000.000000");

  // Through the handle: a parameter rebuilds the tracker, so the frame
  // clock restarts at 0.
  PeltraCoreHandle handle = nullptr;
  PeltraCoreExtractorSettings settings{16000, 1};
  ASSERT_EQ(PeltraCoreCreateHandleByIdentify(&handle, 200, &settings), 0);
  SineBlock block(1, 2048 + 320);
  int64_t clock = 0;
  block.fill(200.0f, 16000, &clock);
  ASSERT_EQ(PeltraCoreProcess(handle, &block.block, nullptr), 0);
  parameter = PeltraCoreExtractorParameter{"f0_min", 0, 100.0f};
  property = PeltraCoreProperty{kPeltraCoreTagExtractorParameter, 600, 0,
                                &parameter, sizeof(parameter)};
  ASSERT_EQ(PeltraCoreSetPropertyById(handle, 600, &property), 0);
  ASSERT_EQ(PeltraCoreProcess(handle, &block.block, nullptr), 0);
  PeltraCoreProperty features{0, 400, 0, nullptr, 0};
  ASSERT_EQ(PeltraCoreGetPropertyById(handle, 400, &features), 0);
  const auto* set = static_cast<const PeltraCoreFeatureSet*>(features.data);
  ASSERT_EQ(set->featureCount, 1);
  ASSERT_EQ(set->features[0].frameCount, 4);  // 2 before, 2 after
  EXPECT_FLOAT_EQ(timeOf(set->features[0].frames[1]), 0.02f);
  EXPECT_FLOAT_EQ(timeOf(set->features[0].frames[2]), 0.0f);
  EXPECT_EQ(PeltraCorePropertyRelease(&features), 0);
  EXPECT_EQ(PeltraCoreDestroyHandle(handle), 0);
  EXPECT_EQ(destroyExtractor(extractor), 0);
}

TEST_F(PeltraExtractorTest, RawOctetsProperty) {
  PeltraCoreExtractorRef extractor = makeExtractor(200, 48000);
  ASSERT_NE(extractor, nullptr);
  uint8_t octets[4] = {1, 2, 3, 4};
  PeltraCoreProperty property{3, 700, 0, octets, sizeof(octets)};
  EXPECT_EQ(PeltraCoreExtractorSetProperty(extractor, &property), 0);
  property.data = nullptr;
  EXPECT_EQ(PeltraCoreExtractorSetProperty(extractor, &property),
            kPeltraCoreErrorMissingOrInvalid);
  property.id = 701;
  EXPECT_EQ(PeltraCoreExtractorSetProperty(extractor, &property),
            kPeltraCoreErrorUnsupported);
  EXPECT_EQ(PeltraCoreExtractorSetProperty(nullptr, &property),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(destroyExtractor(extractor), 0);
}

TEST_F(PeltraExtractorTest, FeatureIdsOfKinds) {
  const int32_t expected[] = {-1,  405, 403, 401, -1,  404, 503, -1,  -1,
                              501, 502, 407, 506, 406, 504, 402, 505, -1};
  for (int32_t kind = 0; kind <= 17; ++kind)
    EXPECT_EQ(featureIdOfKind(kind), expected[kind]) << kind;
  EXPECT_EQ(featureIdOfKind(-5), -1);

  Vorpa::FeatureSet features;
  features[17].push_back(Vorpa::FeatureEvent::at(1.5f, {1.0f, 2.0f}));
  features[17].push_back(Vorpa::FeatureEvent::at(2.5f, {}));
  PeltraCoreFeatureSet set{0, nullptr};
  featureSetFromExtractor(&set, features);
  ASSERT_EQ(set.featureCount, 1);
  EXPECT_EQ(set.features[0].featureId, -1);
  ASSERT_EQ(set.features[0].frameCount, 2);
  EXPECT_EQ(set.features[0].frames[0].valueCount, 2);
  EXPECT_EQ(set.features[0].frames[0].values[1], 2.0f);
  EXPECT_FLOAT_EQ(timeOf(set.features[0].frames[1]), 2.5f);
  EXPECT_EQ(set.features[0].frames[1].values, nullptr);
  releaseFeature(&set.features[0]);
  EXPECT_EQ(set.features[0].frames, nullptr);
  EXPECT_EQ(set.features[0].frameCount, 0);
  EXPECT_EQ(releaseFeatureSet(&set), 0);
}

}  // namespace
}  // namespace peltra
