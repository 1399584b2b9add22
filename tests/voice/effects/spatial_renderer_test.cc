#include "voice/effects/spatial_renderer.h"

#include <math.h>

#include <random>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

struct RendererDeleter {
  void operator()(SpatialRenderer* r) const { spatial_renderer_free(r); }
};
using RendererPtr = std::unique_ptr<SpatialRenderer, RendererDeleter>;

std::vector<float> RendererNoise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  std::vector<float> v(n);
  for (float& x : v)
    x = dist(gen);
  return v;
}

void Render(SpatialRenderer* r,
            const std::vector<float>& in,
            std::vector<float>* left,
            std::vector<float>* right,
            size_t block) {
  left->assign(in.size(), 0.0f);
  right->assign(in.size(), 0.0f);
  for (size_t done = 0; done < in.size(); done += block) {
    const size_t n = std::min(block, in.size() - done);
    spatial_renderer_process(r, in.data() + done, left->data() + done,
                             right->data() + done, n);
  }
}

TEST(SpatialRendererTest, AllStagesOffCopiesTheInput) {
  RendererPtr r(spatial_renderer_create(0.0f));
  ASSERT_NE(r, nullptr);
  for (auto set : {spatial_renderer_set_hrtf_enabled,
                   spatial_renderer_set_reflections_enabled,
                   spatial_renderer_set_distance_gain_enabled,
                   spatial_renderer_set_directivity_enabled})
    set(r.get(), 0);
  const std::vector<float> in =
      RendererNoise(100, 1);  // 3 blocks and a remainder
  std::vector<float> l, rr;
  Render(r.get(), in, &l, &rr, in.size());
  EXPECT_EQ(l, in);
  EXPECT_EQ(rr, in);
}

TEST(SpatialRendererTest, ImpulseShowsThePairAfterItsDelays) {
  for (float azimuth : {0.0f, 60.0f, -135.0f, 92.5f}) {
    SCOPED_TRACE(azimuth);
    RendererPtr r(spatial_renderer_create(0.0f));
    spatial_renderer_set_reflections_enabled(r.get(), 0);
    spatial_renderer_set_distance_gain_enabled(r.get(), 0);
    spatial_renderer_set_directivity_enabled(r.get(), 0);
    spatial_renderer_set_azimuth(r.get(), azimuth);
    EXPECT_EQ(spatial_renderer_get_azimuth(r.get()), azimuth);
    std::vector<float> in(160, 0.0f);
    in[0] = 1.0f;
    std::vector<float> l, rr;
    Render(r.get(), in, &l, &rr, 32);
    const HrirPair& p = *r->pair;
    for (size_t i = 0; i < in.size(); ++i) {
      const int64_t jl = static_cast<int64_t>(i) - p.left_delay;
      const int64_t jr = static_cast<int64_t>(i) - p.right_delay;
      EXPECT_FLOAT_EQ(l[i], jl >= 0 && jl < 48 ? p.left[jl] : 0.0f) << i;
      EXPECT_FLOAT_EQ(rr[i], jr >= 0 && jr < 48 ? p.right[jr] : 0.0f) << i;
    }
  }
  // The pair is trimmed and normalised: the larger ear has unit norm.
  RendererPtr r(spatial_renderer_create(90.0f));
  double el = 0, er = 0;
  for (int i = 0; i < 48; ++i) {
    el += r->pair->left[i] * r->pair->left[i];
    er += r->pair->right[i] * r->pair->right[i];
  }
  EXPECT_NEAR(er, 1.0, 1e-5);
  EXPECT_LT(el, er);
  EXPECT_EQ(r->pair->left_delay, 27u);
  EXPECT_EQ(r->pair->right_delay, 0u);
}

TEST(SpatialRendererTest, ConvolutionCarriesHistoryAcrossBlocks) {
  // Any block size gives the same output as one long block.
  RendererPtr a(spatial_renderer_create(40.0f));
  RendererPtr b(spatial_renderer_create(40.0f));
  const std::vector<float> in = RendererNoise(960, 2);
  std::vector<float> la, ra, lb, rb;
  Render(a.get(), in, &la, &ra, 960);
  Render(b.get(), in, &lb, &rb, 7);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(la[i], lb[i], 1e-2f) << i;
    ASSERT_NEAR(ra[i], rb[i], 1e-2f) << i;
  }
}

TEST(SpatialRendererTest, RoomTapsOfTheRenderer) {
  RendererPtr r(spatial_renderer_create(0.0f));
  for (int ear = 0; ear < 2; ++ear) {
    EXPECT_EQ(r->taps[ear]->count, 53);
    EXPECT_EQ(r->taps[ear]->delays[0], 0);
    EXPECT_EQ(r->taps[ear]->delays[52], 2989 - 283);
  }
  // Reflections alone: the impulse gives every tap at its delay.
  spatial_renderer_set_hrtf_enabled(r.get(), 0);
  spatial_renderer_set_distance_gain_enabled(r.get(), 0);
  spatial_renderer_set_directivity_enabled(r.get(), 0);
  std::vector<float> in(3200, 0.0f);
  in[5] = 1.0f;
  std::vector<float> l, rr;
  Render(r.get(), in, &l, &rr, 480);
  const SparseTapList& t0 = *r->taps[0];
  std::vector<float> expected(in.size(), 0.0f);
  for (int i = 0; i < t0.count; ++i)
    expected[5 + t0.delays[i]] = t0.gains[i];
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_FLOAT_EQ(l[i], expected[i]) << i;
}

TEST(SpatialRendererTest, TapLineOntoScalesTheDirectSoundAndAddsLaterTaps) {
  TapDelayLine* line = tap_delay_line_create(3000, 2);
  SparseTapList* t = sparse_tap_list_create(4);
  sparse_tap_list_push(t, 2, 0.5f);  // the direct sound's gain
  sparse_tap_list_push(t, 1500, 0.25f);
  std::vector<float> in(3000, 0.0f);
  in[0] = 4.0f;
  std::vector<float> out0(in.size(), 1.0f), out1(in.size(), 2.0f);
  // 3000 samples in one call go through the ring in pieces of 1024.
  tap_delay_line_render_onto(line, t, t, in.data(), out0.data(), out1.data(),
                             in.size());
  EXPECT_EQ(out0[0], 0.5f + 0.0f);
  EXPECT_EQ(out0[1500], 0.5f + 1.0f);
  EXPECT_EQ(out1[1500], 1.0f + 1.0f);
  EXPECT_EQ(out0[1501], 0.5f);
  sparse_tap_list_free(t);
  tap_delay_line_free(line);
}

TEST(SpatialRendererTest, DirectivityAndDistanceGains) {
  EXPECT_FLOAT_EQ(directivity_gain(1, 90.0f, 0.45f), 0.55f);
  for (float angle : {0.0f, 45.0f, 180.0f, -720.0f})
    EXPECT_EQ(directivity_gain(0, angle, 0.45f), 1.0f);
  EXPECT_FLOAT_EQ(directivity_gain(1, 180.0f, 0.1f), 0.8f);
  EXPECT_FLOAT_EQ(directivity_gain(1, 180.0f, 0.45f), 0.1f);
  EXPECT_NEAR(directivity_gain(2, 180.0f, 0.45f), 0.01f, 1e-7);
  EXPECT_FLOAT_EQ(distance_gain(0.05f), 10.0f);
  EXPECT_FLOAT_EQ(distance_gain(4.0f), 0.25f);

  DirectivityFilter* f = directivity_filter_create(48000.0f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(directivity_filter_get_param(f, 1), 1500.0f);
  directivity_filter_set_param(f, 4, 2.9f);
  EXPECT_EQ(directivity_filter_get_param(f, 4), 2.0f);
  directivity_filter_set_param(f, 9, 1.0f);
  EXPECT_EQ(directivity_filter_get_param(f, 9), 0.0f);
  directivity_filter_set_param(f, 4, 1.0f);
  // At 0 degrees both gains are 1: the bands add up to an all-pass, so the
  // signal's energy stays.
  const std::vector<float> in = RendererNoise(4800, 3);
  std::vector<float> out(in.size());
  directivity_filter_process(f, in.data(), out.data(), in.size());
  double ei = 0, eo = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    ei += in[i] * in[i];
    eo += out[i] * out[i];
  }
  EXPECT_NEAR(eo / ei, 1.0, 0.02);
  // At 180 degrees: low band x 0.8, high band x 0.1.
  directivity_filter_set_param(f, 0, 180.0f);
  directivity_filter_reset(f);
  std::vector<float> low_tone(4800), high_tone(4800);
  for (size_t i = 0; i < low_tone.size(); ++i) {
    low_tone[i] = 1000.0f * sinf(2 * M_PI * 100.0 * i / 48000.0);
    high_tone[i] = 1000.0f * sinf(2 * M_PI * 12000.0 * i / 48000.0);
  }
  auto peak_after = [&](std::vector<float> x) {
    directivity_filter_reset(f);
    directivity_filter_process(f, x.data(), x.data(), x.size());
    float peak = 0;
    for (size_t i = 2400; i < x.size(); ++i)
      peak = std::max(peak, fabsf(x[i]));
    return peak;
  };
  EXPECT_NEAR(peak_after(low_tone), 800.0f, 40.0f);
  EXPECT_NEAR(peak_after(high_tone), 100.0f, 15.0f);
  directivity_filter_free(f);
}

TEST(SpatialRendererTest, SharedTablesLiveWhileARendererDoes) {
  EXPECT_EQ(spatial_renderer_shared_uses(), 0);
  SpatialRenderer* a = spatial_renderer_create(0.0f);
  SpatialRenderer* b = spatial_renderer_create(30.0f);
  EXPECT_EQ(spatial_renderer_shared_uses(), 2);
  EXPECT_EQ(a->hrir_set, b->hrir_set);
  spatial_renderer_free(a);
  EXPECT_EQ(spatial_renderer_shared_uses(), 1);
  spatial_renderer_free(b);
  EXPECT_EQ(spatial_renderer_shared_uses(), 0);
}

TEST(SpatialRendererTest, RenderersComeAndGoOnSeveralThreads) {
  // One spatializer per remote stream: creation and release may overlap.
  auto churn = [] {
    for (int i = 0; i < 40; ++i) {
      SpatialRenderer* r = spatial_renderer_create(0.0f);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->taps[0]->count, 53);
      spatial_renderer_set_azimuth(r, static_cast<float>(i));
      spatial_renderer_free(r);
    }
  };
  std::thread a(churn), b(churn), c(churn);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(spatial_renderer_shared_uses(), 0);
}

TEST(SpatialRendererTest, NonFiniteSettingsAreIgnored) {
  RendererPtr r(spatial_renderer_create(NAN));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(spatial_renderer_get_azimuth(r.get()), 0.0f);
  spatial_renderer_set_azimuth(r.get(), 30.0f);
  spatial_renderer_set_azimuth(r.get(), INFINITY);
  spatial_renderer_set_distance(r.get(), NAN);
  spatial_renderer_set_directivity_angle(r.get(), NAN);
  EXPECT_EQ(spatial_renderer_get_azimuth(r.get()), 30.0f);
  EXPECT_EQ(spatial_renderer_get_distance(r.get()), 1.0f);
  EXPECT_EQ(spatial_renderer_get_directivity_angle(r.get()), 0.0f);
  const std::vector<float> in = RendererNoise(480, 4);
  std::vector<float> l, rr;
  Render(r.get(), in, &l, &rr, 480);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_TRUE(isfinite(l[i]) && isfinite(rr[i]));
}

}  // namespace
}  // namespace nbr
