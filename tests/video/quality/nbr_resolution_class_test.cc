#include "video/quality/nbr_resolution_class.h"

#include <math.h>

#include <limits>

#include "gtest/gtest.h"

namespace nbr {
namespace {

struct ClassCase {
  int32_t width;
  int32_t height;
  int32_t expected_class;
};

TEST(ResolutionClassTest, ClassBoundsFollowThePixelCount) {
  const ClassCase cases[] = {
      {3840, 2160, 0},
      {1920, 1080, 0},
      {1919, 1080, 1},
      {1280, 720, 1},
      {1279, 720, 2},
      {1120, 630, 2},
      {960, 540, 3},
      {959, 540, 4},
      {800, 450, 4},
      {640, 360, 5},
      {639, 360, 6},
      {480, 270, 6},
      {320, 180, 7},
      {256, 144, 8},
      {255, 144, 9},
      {160, 90, 9},
      {159, 90, 10},
      {0, 0, 10},
      {1, 1, 10},
      {-1, 10, -1},
      // 65536 x 32768 wraps to a negative 32-bit product.
      {65536, 32768, -1},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(ResolutionClassOf(c.width, c.height), c.expected_class)
        << c.width << "x" << c.height;
  }
}

TEST(ResolutionClassTest, ColumnLookupsReturnBitsPerSecond) {
  EXPECT_EQ(ClassTargetBitrateBps(1280, 720), 1200000);
  EXPECT_EQ(ClassMinBitrateBps(640, 360), 160000);
  EXPECT_EQ(ClassMaxBitrateBps(640, 360), 600000);
  EXPECT_EQ(ClassTargetBitrateBps(640, 360), 500000);
  EXPECT_EQ(ClassThirdBitrateBps(1920, 1080), 1500000);
  EXPECT_EQ(ClassMaxLayers(1920, 1080), 3u);
  EXPECT_EQ(ClassMaxLayers(640, 360), 2u);
  EXPECT_EQ(ClassMaxLayers(320, 180), 1u);
  // No class: the most modest row rather than a read outside the table.
  EXPECT_EQ(ClassMaxLayers(-1, 10), 1u);
  EXPECT_EQ(ClassMaxBitrateBps(-1, 10), 100000);
  EXPECT_EQ(ClassMinBitrateBps(-1, 10), 15000);
}

TEST(ResolutionClassTest, ScreenShareLayers) {
  std::vector<LayerBitrateSpec> two = BuildScreenShareLayers(2, 640, 360);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].width, 640);
  EXPECT_EQ(two[0].height, 360);
  EXPECT_EQ(two[0].min_bitrate, 30000);
  EXPECT_EQ(two[0].max_bitrate, 1000000);
  EXPECT_EQ(two[0].target_bitrate, 200000);
  EXPECT_EQ(two[0].max_framerate, 5);
  EXPECT_EQ(two[1].max_framerate, 30);
  EXPECT_EQ(two[1].min_bitrate, 600000);
  EXPECT_EQ(two[1].target_bitrate, 600000);
  EXPECT_EQ(two[1].max_bitrate, 600000);

  std::vector<LayerBitrateSpec> large = BuildScreenShareLayers(2, 1920, 1080);
  EXPECT_EQ(large[1].target_bitrate, 1250000);
  EXPECT_EQ(large[1].max_bitrate, 1250000);
  // 1120 x 630 lies inside the clamp.
  EXPECT_EQ(BuildScreenShareLayers(2, 1120, 630)[1].max_bitrate, 1000000);

  std::vector<LayerBitrateSpec> one = BuildScreenShareLayers(1, 1280, 720);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].max_framerate, 5);

  std::vector<LayerBitrateSpec> three = BuildScreenShareLayers(3, 1280, 720);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1].max_bitrate, 0);
  EXPECT_EQ(three[2].width, 0);

  EXPECT_TRUE(BuildScreenShareLayers(0, 1280, 720).empty());
  EXPECT_TRUE(BuildScreenShareLayers(-2, 1280, 720).empty());
}

TEST(ResolutionClassTest, TotalAndRaiseTopLayer) {
  std::vector<LayerBitrateSpec> layers = BuildScreenShareLayers(1, 640, 360);
  EXPECT_EQ(TotalLayerBitrate(layers), 1200000);
  EXPECT_EQ(TotalLayerBitrate({}), 0);

  RaiseTopLayerMaximum(1100000, &layers);
  EXPECT_EQ(layers[0].max_bitrate, 1000000);
  RaiseTopLayerMaximum(1200000, &layers);  // 1200000 - 200000 is not above.
  EXPECT_EQ(layers[0].max_bitrate, 1000000);
  RaiseTopLayerMaximum(1500000, &layers);
  EXPECT_EQ(layers[0].max_bitrate, 1300000);

  // Every target counts, the last layer's maximum is added once.
  std::vector<LayerBitrateSpec> two = BuildScreenShareLayers(2, 640, 360);
  EXPECT_EQ(TotalLayerBitrate(two), 200000 + 600000 + 600000);
  RaiseTopLayerMaximum(2000000, &two);
  EXPECT_EQ(two[1].max_bitrate, 2000000 - 800000);
  EXPECT_EQ(two[0].max_bitrate, 1000000);

  std::vector<LayerBitrateSpec> empty;
  RaiseTopLayerMaximum(5000000, &empty);
  EXPECT_TRUE(empty.empty());

  // Totals saturate instead of wrapping.
  std::vector<LayerBitrateSpec> huge(3);
  for (LayerBitrateSpec& layer : huge) {
    layer.target_bitrate = std::numeric_limits<int32_t>::max();
    layer.max_bitrate = std::numeric_limits<int32_t>::max();
  }
  EXPECT_EQ(TotalLayerBitrate(huge), std::numeric_limits<int32_t>::max());
}

PixelBudgetRequest SoftwareRequest(uint8_t engine,
                                   int32_t preset,
                                   float a,
                                   int32_t b) {
  PixelBudgetRequest request;
  request.a = a;
  request.b = b;
  request.choice.config =
      MakeVideoCodecConfig(0, kVideoCodecImplSoftware, 2, engine);
  request.choice.preset = preset;
  return request;
}

// The bitrate whose quality value is `q` at a = 1, c = 1.
int32_t BitrateForQ(double q) {
  const double k = exp(-0.422) * 545.53;
  return static_cast<int32_t>(q * (k / 5.0 + k));
}

TEST(EncodePixelBudgetEstimatorTest, RequestDefaultsAndReset) {
  PixelBudgetRequest request;
  EXPECT_EQ(request.a, 0.0f);
  EXPECT_EQ(request.b, -1);
  EXPECT_EQ(request.c, 1.0f);
  EXPECT_EQ(request.choice.preset, kEncoderPresetFast);
  EXPECT_EQ(request.choice.config, MakeVideoCodecConfig(0, 0, 1, 0));
  request.a = 3.0f;
  request.b = 5;
  request.c = 2.0f;
  request.choice.config.engine = kVideoEngineX264;
  request.choice.preset = kEncoderPresetMedium;
  request.Reset();
  EXPECT_EQ(request.a, 0.0f);
  EXPECT_EQ(request.b, -1);
  EXPECT_EQ(request.c, 1.0f);
  EXPECT_EQ(request.choice.config.engine, 0);
  EXPECT_EQ(request.choice.preset, kEncoderPresetMedium);
}

TEST(EncodePixelBudgetEstimatorTest, NoAnswerForUnusableRequests) {
  EncodePixelBudgetEstimator estimator;
  const int32_t b = BitrateForQ(1.5);
  // Defaults (a = 0, b = -1), a non-positive a or b.
  EXPECT_EQ(estimator.MaxEncodePixels(PixelBudgetRequest()), -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineOpenH264, kEncoderPresetMedium, 1.0f, -1)),
            -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineOpenH264, kEncoderPresetMedium, 1.0f, 0)),
            -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineOpenH264, kEncoderPresetMedium, 0.0f, b)),
            -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineOpenH264, kEncoderPresetMedium, -2.0f, b)),
            -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineOpenH264, kEncoderPresetMedium, NAN, b)),
            -1);
  // A hardware encoder, OpenH264 at fast, x264 at medium: no curve.
  PixelBudgetRequest hardware =
      SoftwareRequest(kVideoEngineVideoToolbox, kEncoderPresetMedium, 1.0f, b);
  hardware.choice.config.implementation = kVideoCodecImplHardware;
  EXPECT_EQ(estimator.MaxEncodePixels(hardware), -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineOpenH264, kEncoderPresetFast, 1.0f, b)),
            -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineX264, kEncoderPresetMedium, 1.0f, b)),
            -1);
}

TEST(EncodePixelBudgetEstimatorTest, CurveEndsAndInterpolation) {
  EncodePixelBudgetEstimator estimator;
  // Above the best factor: no answer. Below every factor: the last point.
  EXPECT_EQ(
      estimator.MaxEncodePixels(SoftwareRequest(
          kVideoEngineOpenH264, kEncoderPresetMedium, 1.0f, BitrateForQ(3.0))),
      -1);
  EXPECT_EQ(
      estimator.MaxEncodePixels(SoftwareRequest(
          kVideoEngineOpenH264, kEncoderPresetMedium, 1.0f, BitrateForQ(0.1))),
      28800);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineX264, kEncoderPresetFast, 1.0f, BitrateForQ(1.3))),
            -1);
  EXPECT_EQ(estimator.MaxEncodePixels(SoftwareRequest(
                kVideoEngineX264, kEncoderPresetFast, 1.0f, BitrateForQ(0.09))),
            28800);

  struct Case {
    uint8_t engine;
    int32_t preset;
    double q;
    // The points the answer lies between: (P0, F0) above, (P1, F1) below.
    double p0, f0, p1, f1;
  };
  const Case cases[] = {
      {kVideoEngineOpenH264, kEncoderPresetMedium, 1.5, 518400, 2.0009832,
       230400, 1.0},
      {kVideoEngineOpenH264, kEncoderPresetMedium, 2.5, 921600, 2.817109,
       518400, 2.0009832},
      {kVideoEngineOpenH264, kEncoderPresetMedium, 0.2, 57600, 0.23303834,
       28800, 0.11996067},
      {kVideoEngineX264, kEncoderPresetFast, 0.5, 518400, 0.80039334, 230400,
       0.41101277},
      {kVideoEngineX264, kEncoderPresetFast, 1.0, 921600, 1.2281219, 518400,
       0.80039334},
  };
  for (const Case& c : cases) {
    const int32_t b = BitrateForQ(c.q);
    const double k = exp(-0.422) * 545.53;
    const double q = b / (k / 5.0 + k);
    const double expected = c.p1 + (q - c.f1) * (c.p0 - c.p1) / (c.f0 - c.f1);
    const int32_t answer =
        estimator.MaxEncodePixels(SoftwareRequest(c.engine, c.preset, 1.0f, b));
    EXPECT_NEAR(answer, expected, 2.0) << "q " << c.q;
    EXPECT_GT(answer, c.p1);
    EXPECT_LE(answer, c.p0);
  }

  // c scales the bits a pixel needs: a larger c gives fewer pixels.
  PixelBudgetRequest lean = SoftwareRequest(
      kVideoEngineOpenH264, kEncoderPresetMedium, 1.0f, BitrateForQ(1.5));
  PixelBudgetRequest rich = lean;
  rich.c = 3.0f;
  EXPECT_LT(estimator.MaxEncodePixels(rich), estimator.MaxEncodePixels(lean));
  // A larger a lowers k, so the same bitrate carries more pixels.
  PixelBudgetRequest higher_a = lean;
  higher_a.a = 1.5f;
  EXPECT_GT(estimator.MaxEncodePixels(higher_a),
            estimator.MaxEncodePixels(lean));
}

}  // namespace
}  // namespace nbr
