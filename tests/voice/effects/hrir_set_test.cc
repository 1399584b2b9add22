#include "voice/effects/hrir_set.h"

#include <math.h>

#include <memory>

#include "gtest/gtest.h"

namespace nbr {
namespace {

struct SetDeleter {
  void operator()(HrirSet* s) const { hrir_set_free(s); }
};
struct PairDeleter {
  void operator()(HrirPair* p) const { hrir_pair_free(p); }
};
using SetPtr = std::unique_ptr<HrirSet, SetDeleter>;
using PairPtr = std::unique_ptr<HrirPair, PairDeleter>;

// The delays of the renderer's table, per entry (left, right).
constexpr uint32_t kDelays[37][2] = {
    {9, 9},  {10, 8}, {11, 8},  {12, 7},  {13, 6}, {14, 5}, {15, 4}, {16, 4},
    {17, 3}, {18, 2}, {19, 2},  {21, 1},  {22, 1}, {23, 1}, {24, 1}, {26, 0},
    {27, 0}, {27, 0}, {27, 0},  {28, 0},  {26, 1}, {25, 1}, {24, 1}, {23, 2},
    {23, 2}, {22, 3}, {21, 3},  {20, 4},  {19, 5}, {19, 5}, {18, 6}, {17, 7},
    {16, 8}, {15, 9}, {14, 10}, {13, 11}, {12, 12}};

double Norm(const float* v, int64_t n) {
  double e = 0.0;
  for (int64_t i = 0; i < n; ++i)
    e += static_cast<double>(v[i]) * v[i];
  return sqrt(e);
}

class HrirSetTest : public ::testing::Test {
 protected:
  HrirSetTest() : set_(hrir_set_create()), pair_(hrir_pair_create(48)) {}
  const HrirEntry& Entry(int azimuth) const {
    return set_->entries[azimuth / 5];
  }
  SetPtr set_;
  PairPtr pair_;
};

TEST_F(HrirSetTest, TableHoldsTheDelaysAndUnscaledTaps) {
  ASSERT_NE(set_, nullptr);
  EXPECT_EQ(set_->entry_count, 37);
  EXPECT_EQ(hrir_set_taps(set_.get()), 48);
  EXPECT_EQ(hrir_set_sample_rate(set_.get()), 48000.0f);
  for (int e = 0; e < 37; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(set_->azimuths[e], 5.0f * e);
    EXPECT_EQ(set_->entries[e].left_delay, kDelays[e][0]);
    EXPECT_EQ(set_->entries[e].right_delay, kDelays[e][1]);
    // int16 units converted without scaling.
    EXPECT_EQ(set_->entries[e].left[3], kHrirSetTable[e * 98 + 3]);
    EXPECT_EQ(set_->entries[e].right[7], kHrirSetTable[e * 98 + 48 + 7]);
  }
  int largest = 0;
  for (size_t i = 0; i < kHrirSetTableSize; ++i) {
    if (i % 98 < 96)
      largest = std::max(largest, abs(kHrirSetTable[i]));
  }
  EXPECT_EQ(largest, 30700);
}

TEST_F(HrirSetTest, TheEarTowardsTheSourceDominates) {
  // Positive azimuths lie to the right; straight ahead and behind the ears
  // are nearly equal.
  for (int az = 30; az <= 150; az += 5) {
    SCOPED_TRACE(az);
    EXPECT_GT(Norm(Entry(az).right, 48), 1.5 * Norm(Entry(az).left, 48));
  }
  for (int az : {0, 180}) {
    const double l = Norm(Entry(az).left, 48), r = Norm(Entry(az).right, 48);
    EXPECT_NEAR(l / r, 1.0, 0.1) << az;
  }
}

TEST_F(HrirSetTest, LookupCopiesInterpolatesAndMirrors) {
  // Exact entry.
  EXPECT_EQ(hrir_set_lookup(set_.get(), pair_.get(), 95.0f), 95.0f);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(pair_->left[i], Entry(95).left[i]);
    EXPECT_EQ(pair_->right[i], Entry(95).right[i]);
  }
  EXPECT_EQ(pair_->left_delay, 28u);
  EXPECT_EQ(pair_->right_delay, 0u);

  // Halfway: equal weights scaled to unit length, delays truncated.
  EXPECT_EQ(hrir_set_lookup(set_.get(), pair_.get(), 92.5f), 92.5f);
  const double w = sqrt(0.5);
  for (int i = 0; i < 48; ++i) {
    EXPECT_NEAR(pair_->left[i], w * (Entry(90).left[i] + Entry(95).left[i]),
                0.05);
    EXPECT_NEAR(pair_->right[i], w * (Entry(90).right[i] + Entry(95).right[i]),
                0.05);
  }
  EXPECT_EQ(pair_->left_delay, 27u);
  EXPECT_EQ(pair_->right_delay, 0u);

  // A source on the left: the ears exchanged.
  EXPECT_EQ(hrir_set_lookup(set_.get(), pair_.get(), -90.0f), -90.0f);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(pair_->left[i], Entry(90).right[i]);
    EXPECT_EQ(pair_->right[i], Entry(90).left[i]);
  }
  EXPECT_EQ(pair_->left_delay, 0u);
  EXPECT_EQ(pair_->right_delay, 27u);
}

TEST_F(HrirSetTest, AzimuthsAreNormalised) {
  struct Case {
    float in;
    float out;
  };
  const Case cases[] = {{450.0f, 90.0f},   {180.0f, -180.0f}, {-180.0f, 180.0f},
                        {-450.0f, -90.0f}, {720.0f, 0.0f},    {359.0f, -1.0f},
                        {-190.0f, 170.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(hrir_set_lookup(set_.get(), pair_.get(), c.in), c.out)
        << c.in;
  }
  hrir_set_lookup(set_.get(), pair_.get(), 450.0f);
  for (int i = 0; i < 48; ++i)
    EXPECT_EQ(pair_->right[i], Entry(90).right[i]);
  // 180 becomes -180: entry 180 with the ears exchanged.
  hrir_set_lookup(set_.get(), pair_.get(), 180.0f);
  EXPECT_EQ(pair_->left[5], Entry(180).right[5]);
  EXPECT_EQ(pair_->right[5], Entry(180).left[5]);
}

TEST_F(HrirSetTest, BadIndexesAndAzimuthsLeaveThePair) {
  hrir_set_get_entry(set_.get(), 18, pair_.get());
  EXPECT_EQ(pair_->left[0], Entry(90).left[0]);
  for (int64_t index : {int64_t{-1}, int64_t{37}, int64_t{1} << 40})
    hrir_set_get_entry(set_.get(), index, pair_.get());
  EXPECT_EQ(pair_->left[0], Entry(90).left[0]);
  EXPECT_EQ(pair_->left_delay, 27u);
  for (float bad : {NAN, INFINITY, -INFINITY})
    EXPECT_EQ(hrir_set_lookup(set_.get(), pair_.get(), bad), 0.0f);
  EXPECT_EQ(pair_->left[0], Entry(90).left[0]);
  // A pair too short for the set is not written past its end.
  PairPtr small(hrir_pair_create(8));
  hrir_set_lookup(set_.get(), small.get(), 10.0f);
  hrir_set_get_entry(set_.get(), 2, small.get());
  EXPECT_EQ(small->left[0], 0.0f);
}

}  // namespace
}  // namespace nbr
