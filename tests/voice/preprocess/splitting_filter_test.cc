#include "voice/preprocess/splitting_filter.h"

#include <math.h>

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace {

using nimbra::IntFloatChannelBuffer;

void FillSine(IntFloatChannelBuffer* buffer, double hz, double rate, int n0) {
  float* const* ch = buffer->fbuf()->Channels();
  for (size_t c = 0; c < buffer->num_channels(); ++c) {
    for (size_t k = 0; k < buffer->num_frames(); ++k)
      ch[c][k] =
          static_cast<float>(10000.0 * sin(2 * M_PI * hz * (n0 + k) / rate));
  }
}

double BandEnergy(const IntFloatChannelBuffer& bands,
                  size_t channel,
                  size_t band) {
  const float* s = bands.fbuf_const()->BandsOfChannelConst(channel)[band];
  double e = 0.0;
  for (size_t k = 0; k < bands.num_frames_per_band(); ++k)
    e += static_cast<double>(s[k]) * s[k];
  return e;
}

struct BandCase {
  size_t bands;
  double rate;
  double hz;
  size_t loud_band;
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) {
  return os << c.bands << " bands, " << c.hz << " Hz";
}

class SplittingFilterBandTest : public ::testing::TestWithParam<BandCase> {};

// A tone lands in the band that holds its frequency, on every channel, and
// split then merge gives back a frame of about the same energy.
TEST_P(SplittingFilterBandTest, ToneLandsInItsBand) {
  const BandCase& c = GetParam();
  const size_t frames = 160 * c.bands;
  SplittingFilter filter(2, c.bands, frames);
  IntFloatChannelBuffer full(frames, 2);
  IntFloatChannelBuffer split(frames, 2, c.bands);
  IntFloatChannelBuffer merged(frames, 2);
  double in_energy = 0.0, out_energy = 0.0;
  for (int f = 0; f < 10; ++f) {
    FillSine(&full, c.hz, c.rate, f * static_cast<int>(frames));
    filter.Analysis(&full, &split);
    filter.Synthesis(&split, &merged);
    if (f < 5)
      continue;  // past the filters' delay
    for (size_t ch = 0; ch < 2; ++ch) {
      const double loud = BandEnergy(split, ch, c.loud_band);
      for (size_t b = 0; b < c.bands; ++b) {
        if (b != c.loud_band) {
          EXPECT_LT(BandEnergy(split, ch, b), loud / 100) << "band " << b;
        }
      }
      const float* in = full.fbuf_const()->ChannelsConst()[ch];
      const float* out = merged.fbuf_const()->ChannelsConst()[ch];
      for (size_t k = 0; k < frames; ++k) {
        in_energy += static_cast<double>(in[k]) * in[k];
        out_energy += static_cast<double>(out[k]) * out[k];
      }
    }
  }
  EXPECT_NEAR(out_energy / in_energy, 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Tones,
                         SplittingFilterBandTest,
                         ::testing::Values(BandCase{2, 32000, 1000, 0},
                                           BandCase{2, 32000, 12000, 1},
                                           BandCase{3, 48000, 1000, 0},
                                           BandCase{3, 48000, 12000, 1},
                                           BandCase{3, 48000, 20000, 2}));

TEST(SplittingFilterTest, SilenceStaysSilent) {
  for (size_t bands : {2u, 3u}) {
    const size_t frames = 160 * bands;
    SplittingFilter filter(1, bands, frames);
    IntFloatChannelBuffer full(frames, 1);
    IntFloatChannelBuffer split(frames, 1, bands);
    filter.Analysis(&full, &split);
    for (size_t b = 0; b < bands; ++b)
      EXPECT_EQ(BandEnergy(split, 0, b), 0.0) << bands << " bands";
    filter.Synthesis(&split, &full);
    const float* out = full.fbuf_const()->ChannelsConst()[0];
    for (size_t k = 0; k < frames; ++k)
      ASSERT_EQ(out[k], 0.0f);
  }
}

// A refused band count (1 or 4) leaves a filter that touches nothing, and a
// band buffer of neither 2 nor 3 bands is left alone by a good filter.
TEST(SplittingFilterTest, OtherBandCountsDoNothing) {
  for (size_t bands : {1u, 4u}) {
    SplittingFilter filter(1, bands, 640);
    IntFloatChannelBuffer full(640, 1);
    FillSine(&full, 1000, 64000, 0);
    IntFloatChannelBuffer split(640, 1, 4);
    filter.Analysis(&full, &split);
    EXPECT_EQ(BandEnergy(split, 0, 0), 0.0);
  }
  SplittingFilter filter(1, 3, 480);
  IntFloatChannelBuffer full(480, 1);
  FillSine(&full, 1000, 48000, 0);
  IntFloatChannelBuffer four(480, 1, 4);
  filter.Analysis(&full, &four);
  EXPECT_EQ(BandEnergy(four, 0, 0), 0.0);
  filter.Synthesis(&four, &full);
  EXPECT_NE(full.fbuf_const()->ChannelsConst()[0][10], 0.0f);
}

// More channels in the buffers than the filter was made for: the extra
// channels are left alone, nothing is read past the filter's states.
TEST(SplittingFilterTest, ExtraChannelsAreLeftAlone) {
  for (size_t bands : {2u, 3u}) {
    const size_t frames = 160 * bands;
    SplittingFilter filter(1, bands, frames);
    IntFloatChannelBuffer full(frames, 2);
    FillSine(&full, 1000, 16000.0 * bands, 0);
    IntFloatChannelBuffer split(frames, 2, bands);
    filter.Analysis(&full, &split);
    EXPECT_GT(BandEnergy(split, 0, 0), 0.0);
    EXPECT_EQ(BandEnergy(split, 1, 0), 0.0);
  }
}

}  // namespace
}  // namespace nbr
