#include "effects/peltra_core.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace peltra {
namespace {

constexpr const char* kThroughGraph =
    R"({"node_id":"unknown","node_type":"graph_container_node",)"
    R"("version":"13.0.0","nodes":[{"node_id":"0_through",)"
    R"("node_type":"processor_node","processor_name":"Through"}],)"
    R"("connections":null,"ports":[]})";

PeltraCoreHandle MakeGraph(const char* text, int32_t* result) {
  PeltraCoreHandle handle = nullptr;
  PeltraCoreGraphSource source{text, 0, nullptr, nullptr};
  *result =
      PeltraCoreCreateHandleByIdentify(&handle, kPeltraIdentifyGraph, &source);
  return handle;
}

TEST(PeltraCoreTest, GraphTextsAreCheckedAndBadOnesRefused) {
  const char* refused[] = {
      "",
      "{",
      "[]",
      R"({"node_id":"x"})",
      R"({"node_id":"x","node_type":"processor_node"})",
      R"({"node_id":"x","node_type":"graph_container_node"})",
      R"({"node_id":"x","node_type":"mystery_node","nodes":[]})",
      R"({"node_id":"x","node_type":"graph_container_node","nodes":[{}]})",
      R"({"node_id":"x","node_type":"graph_container_node","nodes":[],)"
      R"("connections":7})",
  };
  for (const char* text : refused) {
    int32_t result = 0;
    EXPECT_EQ(MakeGraph(text, &result), nullptr) << text;
    EXPECT_NE(result, 0) << text;
  }
  int32_t result = -1;
  PeltraCoreHandle handle = MakeGraph(kThroughGraph, &result);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(result, 0);
  PeltraCoreDestroyHandle(handle);
  PeltraCoreHandle none = nullptr;
  EXPECT_NE(PeltraCoreCreateHandleByIdentify(&none, 7, "x"), 0);
  EXPECT_NE(PeltraCoreCreateHandleByIdentify(&none, 0, nullptr), 0);
}

TEST(PeltraCoreTest, PropertiesOfAGraph) {
  int32_t result = 0;
  PeltraCoreHandle handle = MakeGraph(kThroughGraph, &result);
  ASSERT_NE(handle, nullptr);
  PeltraCoreFormat format{48000, 480};
  PeltraCoreProperty property{kPeltraPropertyTypeFormat, &format, 8};
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, kPeltraPropertyFormat, &property),
            0);
  EXPECT_EQ(
      PeltraCoreSetPropertyById(nullptr, kPeltraPropertyFormat, &property),
      kPeltraErrorNoHandle);
  PeltraCoreGraphSource bad{"{", 0, nullptr, nullptr};
  PeltraCoreProperty swap{kPeltraPropertyTypeGraph, &bad, 32};
  EXPECT_NE(PeltraCoreSetPropertyById(handle, kPeltraPropertyGraph, &swap), 0);
  PeltraCoreGraphSource good{kThroughGraph, 0, nullptr, nullptr};
  swap.data = &good;
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, kPeltraPropertyGraph, &swap), 0);

  // The graph passes its input through.
  std::vector<float> in(480), out(480, 9.0f);
  for (int i = 0; i < 480; ++i)
    in[i] = std::sin(i * 0.1f) * 0.5f;
  float* in_ptr = in.data();
  float* out_ptr = out.data();
  PeltraCoreBuffer in_buffer{1, 480, 0, &in_ptr};
  PeltraCoreBuffer out_buffer{1, 480, 0, &out_ptr};
  PeltraCoreBlock in_block{kPeltraBlockBufferObject, 1, &in_buffer};
  PeltraCoreBlock out_block{kPeltraBlockBufferObject, 1, &out_buffer};
  EXPECT_EQ(PeltraCoreProcess(handle, &in_block, &out_block), 0);
  EXPECT_EQ(in, out);
  EXPECT_NE(PeltraCoreProcess(handle, &in_block, nullptr), 0);
  PeltraCoreDestroyHandle(handle);
}

float PitchOf(float hz, int blocks) {
  PeltraCoreHandle pitch = nullptr;
  PeltraCorePitchConfig config{48000, 1};
  EXPECT_EQ(PeltraCoreCreateHandleByIdentify(
                &pitch, kPeltraIdentifyPitchExtractor, &config),
            0);
  std::vector<float> block(480);
  float* ptr = block.data();
  PeltraCoreBuffer buffer{1, 480, 0, &ptr};
  PeltraCoreBlock in{kPeltraBlockBufferObject, 1, &buffer};
  int n = 0;
  for (int b = 0; b < blocks; ++b) {
    for (float& v : block)
      v = 0.5f * std::sin(2 * 3.14159265f * hz * (n++) / 48000.0f);
    EXPECT_EQ(PeltraCoreProcess(pitch, &in, nullptr), 0);
  }
  PeltraCoreProperty property{0, nullptr, 0};
  EXPECT_EQ(PeltraCoreGetPropertyById(pitch, kPeltraPropertyResults, &property),
            0);
  EXPECT_EQ(property.type, kPeltraPropertyTypeResults);
  const auto* results = static_cast<const PeltraCoreResults*>(property.data);
  EXPECT_EQ(results->count, 1);
  // The result id lies at octet 12 of a 16-octet entry.
  static_assert(sizeof(PeltraCoreResultEntry) == 16, "16-octet entries");
  int32_t id = 0;
  std::memcpy(&id, reinterpret_cast<const char*>(&results->entries[0]) + 12, 4);
  EXPECT_EQ(id, kPeltraResultPitchHz);
  const float value = *results->entries[0].holder->value;
  PeltraCorePropertyRelease(&property);
  EXPECT_EQ(property.data, nullptr);
  PeltraCoreDestroyHandle(pitch);
  return value;
}

TEST(PeltraCoreTest, PitchExtractorEstimatesSines) {
  EXPECT_NEAR(PitchOf(300, 1), 300, 3);
  // One block is too short for a 150 Hz period with enough overlap.
  EXPECT_EQ(PitchOf(150, 1), 0);
  EXPECT_NEAR(PitchOf(150, 2), 150, 2);
  EXPECT_NEAR(PitchOf(440, 4), 440, 4);
  EXPECT_EQ(PitchOf(0, 3), 0);  // silence
}

}  // namespace
}  // namespace peltra
