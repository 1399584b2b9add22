#include "voice/signal/sparse_fir_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "voice/base/voice_log.h"

namespace nimbra {
namespace {

// The filter's definition: coefficient j at delay offset + j x sparsity,
// over the whole signal.
std::vector<float> Reference(const std::vector<float>& taps,
                             size_t sparsity,
                             size_t offset,
                             const std::vector<float>& x) {
  std::vector<float> y(x.size(), 0.0f);
  for (size_t i = 0; i < x.size(); ++i) {
    float sum = 0.0f;
    for (size_t j = 0; j < taps.size(); ++j) {
      const size_t delay = offset + j * sparsity;
      if (i >= delay)
        sum += taps[j] * x[i - delay];
    }
    y[i] = sum;
  }
  return y;
}

TEST(SparseFIRFilterTest, MatchesTheDefinitionAcrossBlockSizes) {
  struct Case {
    size_t taps;
    size_t sparsity;
    size_t offset;
  };
  const Case cases[] = {{1, 1, 0}, {4, 1, 0}, {3, 3, 1},
                        {4, 3, 2}, {2, 5, 7}, {1, 1, 9}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(200);
  for (float& v : x)
    v = dist(rng);
  for (const Case& c : cases) {
    std::vector<float> taps(c.taps);
    for (float& v : taps)
      v = dist(rng);
    const std::vector<float> expected =
        Reference(taps, c.sparsity, c.offset, x);
    for (size_t block : {1u, 2u, 3u, 7u, 64u, 200u}) {
      SCOPED_TRACE(testing::Message()
                   << "taps " << c.taps << " sparsity " << c.sparsity
                   << " offset " << c.offset << " block " << block);
      SparseFIRFilter filter(taps.data(), taps.size(), c.sparsity, c.offset);
      std::vector<float> y(x.size());
      for (size_t start = 0; start < x.size(); start += block) {
        const size_t n = std::min(block, x.size() - start);
        filter.Filter(&x[start], n, &y[start]);
      }
      for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ(y[i], expected[i]) << i;
    }
  }
}

TEST(SparseFIRFilterTest, OneTapIsAPureDelayAcrossBlocks) {
  const float tap = 1.0f;
  SparseFIRFilter filter(&tap, 1, 1, 5);
  float in[3] = {1.0f, 0.0f, 0.0f};
  float out[3];
  std::vector<float> all;
  for (int block = 0; block < 3; ++block) {
    filter.Filter(in, 3, out);
    all.insert(all.end(), out, out + 3);
    in[0] = 0.0f;
  }
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i], i == 5 ? 1.0f : 0.0f) << i;
}

TEST(SparseFIRFilterTest, BadConstructionFiltersToSilence) {
  const VoiceLogHandler saved = *GetVoiceLogHandler();
  *GetVoiceLogHandler() = nullptr;
  const float taps[2] = {1.0f, 1.0f};
  SparseFIRFilter no_taps(taps, 0, 1, 0);
  SparseFIRFilter no_sparsity(taps, 2, 0, 0);
  const float in[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float out[4] = {9.0f, 9.0f, 9.0f, 9.0f};
  no_taps.Filter(in, 4, out);
  EXPECT_EQ(out[3], 0.0f);
  out[3] = 9.0f;
  no_sparsity.Filter(in, 4, out);
  EXPECT_EQ(out[3], 0.0f);
  *GetVoiceLogHandler() = saved;
}

}  // namespace
}  // namespace nimbra
