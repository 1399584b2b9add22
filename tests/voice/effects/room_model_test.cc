#include "voice/effects/room_model.h"

#include <math.h>

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

struct RoomDeleter {
  void operator()(RoomModel* m) const { room_model_free(m); }
};
using RoomPtr = std::unique_ptr<RoomModel, RoomDeleter>;

RoomPtr BuiltInRoom() {
  return RoomPtr(
      room_model_create(kRoomSize, kRoomReflection, kRoomMaxOrder, 48000.0f));
}

std::vector<size_t> NonZero(const std::vector<float>& h) {
  std::vector<size_t> at;
  for (size_t i = 0; i < h.size(); ++i) {
    if (h[i] != 0.0f)
      at.push_back(i);
  }
  return at;
}

TEST(RoomModelTest, ImageListOfTheBuiltInRoom) {
  RoomPtr room = BuiltInRoom();
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(room->image_count, 72);
  // First image: q = (0, 0, 0), n = (-1, -1, 0).
  EXPECT_FLOAT_EQ(room->offsets[0].x, -12.0f);
  EXPECT_FLOAT_EQ(room->offsets[0].y, -16.0f);
  EXPECT_FLOAT_EQ(room->offsets[0].z, 0.0f);
  // b1^1 b2^1 b3^1 b4^1 / (4 pi).
  EXPECT_NEAR(room->amplitudes[0], pow(0.7, 4) / (4 * M_PI), 1e-7);
  // The direct path (q = 0, n = 0) is image 4 and has amplitude 1 / (4 pi).
  EXPECT_FLOAT_EQ(room->offsets[4].x, 0.0f);
  EXPECT_NEAR(room->amplitudes[4], 1.0 / (4 * M_PI), 1e-7);
  // Orders 2, 0, 1 give 8 x 5 x 1 x 3 images.
  const int32_t orders[3] = {2, 0, 1};
  RoomPtr other(room_model_create(kRoomSize, kRoomReflection, orders, 48000));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->image_count, 120);
  const int32_t negative[3] = {1, -1, 0};
  EXPECT_EQ(room_model_create(kRoomSize, kRoomReflection, negative, 48000),
            nullptr);
}

TEST(RoomModelTest, SourceStraightAheadGivesTheKnownReflections) {
  RoomPtr room = BuiltInRoom();
  std::vector<float> first(3000, 1.0f), second(3000, 1.0f);
  const RoomVec3 source = {3.4f, 3.7f, 1.3f};
  room_model_render_ears(room.get(), source, kRoomListener, first.data(),
                         second.data(), first.size(), 0.0f);
  for (const std::vector<float>* h : {&first, &second}) {
    const std::vector<size_t> at = NonZero(*h);
    // 53 of the 72 images land inside, each on a sample of its own.
    EXPECT_EQ(at.size(), 53u);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.front(), 283u);
    EXPECT_EQ(at.back(), 2989u);
  }
  // Straight ahead both direct paths are equally long.
  EXPECT_EQ(first[283], second[283]);
  // The direct sound: 1 / (4 pi d) with d = sqrt(2^2 + 0.115^2).
  EXPECT_NEAR(first[283], 1.0 / (4 * M_PI * sqrt(4 + 0.115 * 0.115)), 1e-6);

  // The common leading silence goes, the scale makes the larger norm 1.
  response_pair_trim_normalize(first.data(), second.data(), first.size());
  EXPECT_NE(first[0], 0.0f);
  EXPECT_NE(second[0], 0.0f);
  double e1 = 0, e2 = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    e1 += first[i] * first[i];
    e2 += second[i] * second[i];
  }
  EXPECT_NEAR(std::max(e1, e2), 1.0, 1e-5);
  EXPECT_EQ(NonZero(first).back(), 2989u - 283u);
}

TEST(RoomModelTest, RenderersEarAxisStaysOnY) {
  // A head turn of minus the source azimuth keeps the ears at y +- 0.115:
  // the first ear's path to a source on the +y side is the shorter one.
  RoomPtr room = BuiltInRoom();
  std::vector<float> first(3000), second(3000);
  const RoomVec3 source = {1.4f, 5.7f, 1.3f};  // azimuth 90
  room_model_render_ears(room.get(), source, kRoomListener, first.data(),
                         second.data(), first.size(), -90.0f);
  EXPECT_LT(NonZero(first).front(), NonZero(second).front());
  // (5.7 - 3.815) m and (5.7 - 3.585) m at 48000 / 340 samples per metre.
  EXPECT_EQ(NonZero(first).front(), 266u);
  EXPECT_EQ(NonZero(second).front(), 299u);
}

TEST(RoomModelTest, TrimKeepsTheDelayBetweenTheResponses) {
  std::vector<float> a = {0, 0, 0, 3, 0, 4}, b = {0, 0, 0, 0, 0, 5};
  response_pair_trim_normalize(a.data(), b.data(), a.size());
  EXPECT_EQ(a, (std::vector<float>{0.6f, 0, 0.8f, 0, 0, 0}));
  EXPECT_EQ(b, (std::vector<float>{0, 0, 1.0f, 0, 0, 0}));
  // Silence stays silence (no division by zero).
  std::vector<float> z1(4, 0.0f), z2(4, 0.0f);
  response_pair_trim_normalize(z1.data(), z2.data(), 4);
  EXPECT_EQ(z1, std::vector<float>(4, 0.0f));
}

TEST(RoomModelTest, SparseTapsKeepTheEarliestAboveTheThreshold) {
  SparseTapList* list = sparse_tap_list_create(100);
  ASSERT_NE(list, nullptr);
  std::vector<float> h(400, 0.0f);
  for (int i = 0; i < 150; ++i)
    h[2 * i + 7] = (i % 2 ? -1.0f : 1.0f) * (i + 1);
  sparse_taps_extract(h.data(), h.size(), list, 0.0f);
  ASSERT_EQ(list->count, 100);
  EXPECT_TRUE(sparse_tap_list_full(list));
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(list->delays[i], 2 * i + 7);
    EXPECT_EQ(list->gains[i], h[2 * i + 7]);
  }
  // A threshold keeps only larger magnitudes; a full list ignores pushes.
  sparse_taps_extract(h.data(), h.size(), list, 140.0f);
  EXPECT_EQ(list->count, 10);
  EXPECT_EQ(list->delays[0], 2 * 140 + 7);
  sparse_tap_list_clear(list);
  EXPECT_EQ(list->count, 0);
  sparse_tap_list_free(list);
  SparseTapList* none = sparse_tap_list_create(0);
  sparse_tap_list_push(none, 1, 1.0f);
  EXPECT_EQ(none->count, 0);
  sparse_tap_list_free(none);
}

}  // namespace
}  // namespace nbr
