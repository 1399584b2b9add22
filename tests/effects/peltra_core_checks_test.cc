#include "effects/peltra_interface/src/capi/peltra_core_checks.h"

#include "gtest/gtest.h"

namespace peltra {
namespace {

TEST(PeltraCoreChecksTest, BlockIsValidForItsTypeOnly) {
  float samples[4] = {};
  const struct {
    int32_t data_type;
    int32_t count;
    bool has_data;
    int32_t asked_type;
    bool valid;
  } kCases[] = {
      {50, 1, true, 50, true},   {350, 1, true, 350, true},
      {50, 2, true, 50, true},   {50, -1, true, 50, true},
      {50, 0, true, 50, false},  {50, 1, false, 50, false},
      {350, 1, true, 50, false}, {50, 1, true, 350, false},
  };
  for (const auto& c : kCases) {
    PeltraCoreBlock block{c.data_type, c.count, c.has_data ? samples : nullptr};
    EXPECT_EQ(PeltraCoreBlockValidFor(&block, c.asked_type), c.valid)
        << c.data_type << " " << c.count << " " << c.has_data << " "
        << c.asked_type;
  }
  EXPECT_FALSE(PeltraCoreBlockValidFor(nullptr, 50));
}

TEST(PeltraCoreChecksTest, BufferNeedsChannelsSamplesAndItsPointerArray) {
  float left[2] = {};
  float* channels[1] = {left};
  const struct {
    uint32_t channels;
    uint32_t samples;
    bool has_pointers;
    bool valid;
  } kCases[] = {
      {1, 2, true, true},  {0, 2, true, false},  {1, 0, true, false},
      {0, 0, true, false}, {1, 2, false, false},
  };
  for (const auto& c : kCases) {
    PeltraCoreAudioBuffer buffer{c.channels, c.samples, 0,
                                 c.has_pointers ? channels : nullptr};
    EXPECT_EQ(PeltraCoreBufferValid(&buffer), c.valid)
        << c.channels << " " << c.samples << " " << c.has_pointers;
  }
  EXPECT_FALSE(PeltraCoreBufferValid(nullptr));
}

TEST(PeltraCoreChecksTest, SameFormatComparesBothValues) {
  const int32_t a[2] = {16000, 1};
  const int32_t same[2] = {16000, 1};
  const int32_t other_second[2] = {16000, 2};
  const int32_t other_first[2] = {48000, 1};
  const int32_t swapped[2] = {1, 16000};
  EXPECT_TRUE(PeltraCoreSameFormat(a, same));
  EXPECT_TRUE(PeltraCoreSameFormat(a, a));
  EXPECT_FALSE(PeltraCoreSameFormat(a, other_second));
  EXPECT_FALSE(PeltraCoreSameFormat(a, other_first));
  EXPECT_FALSE(PeltraCoreSameFormat(a, swapped));
  EXPECT_FALSE(PeltraCoreSameFormat(a, nullptr));
  EXPECT_FALSE(PeltraCoreSameFormat(nullptr, a));
}

TEST(PeltraCoreChecksTest, IsNullIgnoresTheMessage) {
  int value = 0;
  EXPECT_TRUE(PeltraCoreIsNull(nullptr, nullptr));
  EXPECT_TRUE(PeltraCoreIsNull(nullptr, "handle is null"));
  EXPECT_FALSE(PeltraCoreIsNull(&value, nullptr));
  EXPECT_FALSE(PeltraCoreIsNull(&value, "handle is null"));
}

TEST(PeltraCoreChecksTest, PropertyNeedsDataLengthAndNonNegativeTags) {
  int32_t data[2] = {};
  const struct {
    int32_t type;
    int32_t id;
    bool has_data;
    uint32_t length;
    bool valid;
  } kCases[] = {
      {100, 100, true, 8, true},   {0, 0, true, 1, true},
      {100, 100, false, 8, false}, {100, 100, true, 0, false},
      {-1, 100, true, 8, false},   {100, -1, true, 8, false},
      {-1, -1, true, 8, false},
  };
  for (const auto& c : kCases) {
    PeltraCoreProperty property{c.type, c.id, 0, c.has_data ? data : nullptr,
                                c.length};
    EXPECT_EQ(PeltraCorePropertyValid(&property), c.valid)
        << c.type << " " << c.id << " " << c.has_data << " " << c.length;
  }
  EXPECT_FALSE(PeltraCorePropertyValid(nullptr));
}

// Run under AddressSanitizer, a wrong or missing free shows as a report.
TEST(PeltraCoreChecksTest, BufferReleaseFreesEveryPartItWasGiven) {
  auto* buffer = new PeltraCoreAudioBuffer{3, 4, 0, new float*[3]};
  buffer->channels[0] = new float[4]();
  buffer->channels[1] = nullptr;  // a missing channel is skipped
  buffer->channels[2] = new float[4]();
  EXPECT_EQ(PeltraCoreBufferRelease(buffer), 0);

  auto* without_pointers = new PeltraCoreAudioBuffer{2, 4, 0, nullptr};
  EXPECT_EQ(PeltraCoreBufferRelease(without_pointers), 0);
  EXPECT_EQ(PeltraCoreBufferRelease(nullptr), 0);

  // The block release frees a buffer object the same way.
  auto* owned = new PeltraCoreAudioBuffer{1, 2, 0, new float*[1]};
  owned->channels[0] = new float[2]();
  PeltraCoreBlock block{kPeltraCoreBlockAudioBuffer, 1, owned};
  EXPECT_EQ(PeltraCoreBlockRelease(&block), 0);
  EXPECT_EQ(block.data, nullptr);
}

TEST(PeltraCoreChecksTest, ErrorCodeAndTheEmptyRoutine) {
  EXPECT_EQ(PeltraCoreErrorCodeFor(false), 100001);
  EXPECT_EQ(PeltraCoreErrorCodeFor(true), 100002);
  EXPECT_EQ(PeltraCoreNothingToDo(), 0);
}

// The real-time entry refuses, through the block check, anything but two
// valid buffer-object blocks.
TEST(PeltraCoreChecksTest, RealtimeProcessUsesTheBlockCheck) {
  float samples[2] = {};
  float* channels[1] = {samples};
  PeltraCoreAudioBuffer buffer{1, 2, 0, channels};
  PeltraCoreBlock good{kPeltraCoreBlockAudioBuffer, 1, &buffer};
  PeltraCoreBlock empty{kPeltraCoreBlockAudioBuffer, 0, &buffer};
  PeltraCoreBlock wrong_type{kPeltraCoreBlockAecInput, 1, &buffer};
  auto* handle = reinterpret_cast<PeltraCoreHandle>(&buffer);  // never read
  EXPECT_EQ(PeltraCoreProcessRealtime(handle, &good, &good), 0);
  EXPECT_EQ(PeltraCoreProcessRealtime(handle, &empty, &good), 100001);
  EXPECT_EQ(PeltraCoreProcessRealtime(handle, &good, &wrong_type), 100001);
  EXPECT_EQ(PeltraCoreProcessRealtime(nullptr, &good, &good), 100001);
}

}  // namespace
}  // namespace peltra
