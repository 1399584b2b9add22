// Partial sorts: the first K entries and their positions against a full
// stable sort.
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "codecs/tarsi/silk/nlsf.h"
#include "gtest/gtest.h"

namespace silk_sort_partial_test {

struct SortCase {
  int l;
  int k;
  int range;  // small ranges give many equal values
};

class SilkSortPartialTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SilkSortPartialTest, FirstKMatchAStableSort) {
  const SortCase c = GetParam();
  std::mt19937 rng(c.l * 31 + c.k);
  std::uniform_int_distribution<int> v(-c.range, c.range);
  std::vector<int32_t> a(c.l);
  std::vector<int16_t> b(c.l);
  for (int i = 0; i < c.l; i++) {
    a[i] = v(rng) * 1000;
    b[i] = static_cast<int16_t>(v(rng));
  }
  std::vector<int> order(c.l);
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> inc = order, dec = order;
  std::stable_sort(inc.begin(), inc.end(),
                   [&](int x, int y) { return a[x] < a[y]; });
  std::stable_sort(dec.begin(), dec.end(),
                   [&](int x, int y) { return b[x] > b[y]; });
  const auto a0 = a;
  const auto b0 = b;
  std::vector<int> idx(c.k);
  tarsi_silk::sort_increasing_partial(a.data(), idx.data(), c.l, c.k);
  for (int i = 0; i < c.k; i++) {
    EXPECT_EQ(a[i], a0[inc[i]]) << i;
    EXPECT_EQ(idx[i], inc[i]) << i;
  }
  tarsi_silk::sort_decreasing_partial_int16(b.data(), idx.data(), c.l, c.k);
  for (int i = 0; i < c.k; i++) {
    EXPECT_EQ(b[i], b0[dec[i]]) << i;
    EXPECT_EQ(idx[i], dec[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SilkSortPartialTest,
                         ::testing::Values(SortCase{32, 32, 1000},
                                           SortCase{32, 4, 1000},
                                           SortCase{16, 1, 1000},
                                           SortCase{40, 8, 3},
                                           SortCase{10, 10, 2}));

TEST(SilkSortPartialDeathTest, EmptyRequestStops) {
  int32_t a[4] = {3, 2, 1, 0};
  int16_t b[4] = {3, 2, 1, 0};
  int idx[4];
  EXPECT_DEATH(tarsi_silk::sort_increasing_partial(a, idx, 4, 0), "K > 0");
  EXPECT_DEATH(tarsi_silk::sort_decreasing_partial_int16(b, idx, 3, 4),
               "L >= K");
}

}  // namespace silk_sort_partial_test
