#include "video/quality/nbr_layer_bitrate_allocator.h"

#include <numeric>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"
#include "video/quality/nbr_video_bitrate_allocator_vc.h"

namespace nbr {
namespace nbr_layer_bitrate_allocator_test {

using Alloc = std::vector<int32_t>;

LayerBitrateConfig Layer(int64_t width,
                         int32_t min_bps,
                         int32_t target_bps,
                         int32_t max_bps,
                         int32_t index) {
  LayerBitrateConfig c;
  c.width = width;
  c.height = width * 9 / 16;
  c.min_bps = min_bps;
  c.target_bps = target_bps;
  c.max_bps = max_bps;
  c.fps = 30;
  c.index = index;
  return c;
}

// Three layers, smallest first: minimums 100000, 300000, 800000.
std::vector<LayerBitrateConfig> ThreeLayers() {
  return {Layer(320, 100000, 200000, 300000, 2),
          Layer(640, 300000, 500000, 800000, 1),
          Layer(1280, 800000, 1200000, 1500000, 0)};
}

BitrateAllocationConfig AfterStartup(bool min_first, int32_t mode = 0) {
  BitrateAllocationConfig c;
  c.min_first = min_first;
  c.allocation_mode = mode;
  c.startup_time_ms = 0;
  return c;
}

LayerAllocationInput Input(uint32_t bits, int32_t target, int64_t now = 1000) {
  LayerAllocationInput in;
  in.layer_bits = bits;
  in.target_bps = target;
  in.now_ms = now;
  return in;
}

TEST(VcAllocatorTest, MinFirstBudgetBelowMinimums) {
  test::LogCapture logs;
  NBRVideoBitrateAllocatorVC allocator(ThreeLayers(), AfterStartup(true));
  EXPECT_EQ(allocator.Allocate(Input(0b111, 350000)),
            (Alloc{100000, 250000, 0}));
  EXPECT_TRUE(logs.Contains("bitrate only allocated for min bitrate!"));
}

TEST(VcAllocatorTest, FullAllocationPasses) {
  struct Case {
    const char* name;
    bool min_first;
    int32_t mode;
    uint32_t bits;
    int32_t target;
    Alloc expected;
  } cases[] = {
      // Minimums, then targets, then maximums in rising-minimum order.
      {"min-first targets", true, 0, 0b111, 2000000, {300000, 500000, 1200000}},
      {"min-first tops up", true, 0, 0b111, 3000000, {300000, 800000, 1500000}},
      {"min-first skips unselected",
       true,
       0,
       0b101,
       1000000,
       {200000, 0, 800000}},
      // Maximums straight away, in allocation order.
      {"max fill", false, 0, 0b111, 1000000, {300000, 700000, 0}},
      // Mode 2 serves the largest minimum first.
      {"max fill mode 2", false, 2, 0b111, 1000000, {0, 0, 1000000}},
      // The budget is at least the first selected layer's minimum.
      {"budget raised", false, 0, 0b100, 1000, {0, 0, 800000}},
  };
  for (const Case& c : cases) {
    NBRVideoBitrateAllocatorVC allocator(ThreeLayers(),
                                         AfterStartup(c.min_first, c.mode));
    EXPECT_EQ(allocator.Allocate(Input(c.bits, c.target)), c.expected)
        << c.name;
  }
}

TEST(VcAllocatorTest, PixelSharePassSplitsByArea) {
  std::vector<LayerBitrateConfig> layers = {
      Layer(320, 100000, 200000, 300000, 1),
      Layer(640, 200000, 400000, 800000, 0)};
  layers[0].height = 180;
  layers[1].height = 360;
  NBRVideoBitrateAllocatorVC by_area(layers, AfterStartup(true, 3));
  // After the minimums 700000 is left: a fifth and four fifths of it.
  EXPECT_EQ(by_area.Allocate(Input(0b11, 1000000)), (Alloc{240000, 760000}));
  NBRVideoBitrateAllocatorVC by_target(layers, AfterStartup(true, 0));
  EXPECT_EQ(by_target.Allocate(Input(0b11, 1000000)), (Alloc{300000, 700000}));
  // Clamped at a maximum, the remainder goes to the last layer touched.
  layers[1].max_bps = 500000;
  NBRVideoBitrateAllocatorVC clamped(layers, AfterStartup(true, 3));
  Alloc a = clamped.Allocate(Input(0b11, 1000000));
  EXPECT_EQ(a[1], 500000);
  EXPECT_EQ(a[0], 300000);
}

TEST(VcAllocatorTest, OrderByMinimumIsStable) {
  std::vector<LayerBitrateConfig> layers = {
      Layer(320, 200000, 0, 300000, 0), Layer(640, 100000, 0, 800000, 1),
      Layer(960, 200000, 0, 900000, 2), Layer(1280, 50000, 0, 900000, 3)};
  EXPECT_EQ(NBRVideoBitrateAllocatorVC(layers, AfterStartup(false, 0))
                .allocation_order(),
            (std::vector<int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(NBRVideoBitrateAllocatorVC(layers, AfterStartup(false, 2))
                .allocation_order(),
            (std::vector<int32_t>{0, 2, 1, 3}));
}

TEST(VcAllocatorTest, NothingSelectedGivesZeros) {
  NBRVideoBitrateAllocatorVC allocator(ThreeLayers(), AfterStartup(true));
  EXPECT_EQ(allocator.Allocate(Input(0, 5000000)), (Alloc{0, 0, 0}));
  // Bits above the layer count select nothing either.
  EXPECT_EQ(allocator.Allocate(Input(0b1000, 5000000)), (Alloc{0, 0, 0}));
  NBRVideoBitrateAllocatorVC empty({}, AfterStartup(true));
  EXPECT_TRUE(empty.Allocate(Input(0b1, 5000000)).empty());
}

BitrateAllocationConfig InStartup() {
  BitrateAllocationConfig c;
  c.startup_time_ms = 10000;
  return c;
}

TEST(VcAllocatorTest, StartupWidestLayerNeedsMoreThan99999) {
  struct Case {
    int32_t widest_max;
    Alloc expected;
  } cases[] = {
      // The widest layer would end at 99999: it gets 0 and its bitrate goes
      // to the narrower one.
      {99999, {300000, 0}},
      {100000, {250000, 100000}},
  };
  for (const Case& c : cases) {
    std::vector<LayerBitrateConfig> layers = {
        Layer(320, 50000, 0, 300000, 1), Layer(640, 50000, 0, c.widest_max, 0)};
    NBRVideoBitrateAllocatorVC allocator(layers, InStartup());
    EXPECT_EQ(allocator.Allocate(Input(0b11, 350000)), c.expected)
        << c.widest_max;
  }
}

TEST(VcAllocatorTest, StartupSingleSelectedLayerGetsAtLeast100000) {
  std::vector<LayerBitrateConfig> layers = {Layer(320, 50000, 0, 80000, 1),
                                            Layer(640, 50000, 0, 500000, 0)};
  NBRVideoBitrateAllocatorVC allocator(layers, InStartup());
  EXPECT_EQ(allocator.Allocate(Input(0b01, 300000)), (Alloc{100000, 0}));
  // Even when the budget is smaller.
  EXPECT_EQ(allocator.Allocate(Input(0b01, 60000)), (Alloc{100000, 0}));
}

TEST(VcAllocatorTest, StartupEndsWithTimeOrBudget) {
  NBRVideoBitrateAllocatorVC allocator(ThreeLayers(), [] {
    BitrateAllocationConfig c = InStartup();
    c.min_first = true;
    return c;
  }());
  // Start-up: minimums by width, then the widest is topped up first.
  EXPECT_EQ(allocator.Allocate(Input(0b011, 600000, 1000)),
            (Alloc{100000, 500000, 0}));
  // The budget reaches the threshold: the min-first fill.
  EXPECT_EQ(allocator.Allocate(Input(0b011, 800000, 2000)),
            (Alloc{300000, 500000, 0}));
  // Start-up time over.
  EXPECT_EQ(allocator.Allocate(Input(0b011, 600000, 11000)),
            (Alloc{200000, 400000, 0}));
}

TEST(VcAllocatorTest, SingleLayerCaps) {
  struct Case {
    bool caps_for_camera;
    int32_t content_type;
    std::vector<int32_t> caps;
    int32_t expected;
  } cases[] = {
      {true, 0, {0}, 900000},    // A cap of 0 keeps the full target.
      {true, 0, {500}, 500000},  // Lowered to the cap.
      {true, 0, {1000}, 900000},
      {false, 0, {500}, 900000},  // Caps off for camera.
      {true, 1, {500}, 900000},   // Screen content uses its own switch.
      {true, 0, {}, 900000},
  };
  for (const Case& c : cases) {
    BitrateAllocationConfig config;
    config.caps_for_camera = c.caps_for_camera;
    NBRVideoBitrateAllocatorVC allocator({Layer(640, 100000, 0, 2000000, 0)},
                                         config);
    LayerAllocationInput in = Input(0b1, 900000);
    in.content_type = c.content_type;
    in.bitrate_caps_kbps = c.caps;
    EXPECT_EQ(allocator.Allocate(in), (Alloc{c.expected}));
  }
  BitrateAllocationConfig config;
  NBRVideoBitrateAllocatorVC allocator({Layer(640, 100000, 0, 2000000, 0)},
                                       config);
  EXPECT_EQ(allocator.Allocate(Input(0, 900000)), (Alloc{0}));
}

TEST(VcAllocatorTest, MultiLayerCapsLowerMaximumsAndAreUndone) {
  BitrateAllocationConfig config = AfterStartup(false);
  config.caps_for_camera = true;
  NBRVideoBitrateAllocatorVC allocator(ThreeLayers(), config);
  LayerAllocationInput in = Input(0b111, 3000000);
  // Caps by layer index: index 0 (largest) 1000 kbps, index 1 below its
  // minimum, index 2 none.
  in.bitrate_caps_kbps = {1000, 200, 0};
  EXPECT_EQ(allocator.Allocate(in), (Alloc{300000, 300000, 1000000}));
  // Without caps the pristine maximums come back.
  in.bitrate_caps_kbps = {};
  EXPECT_EQ(allocator.Allocate(in), (Alloc{300000, 800000, 1500000}));
}

TEST(VcAllocatorTest, ReorderByShareServesPreferredLevelFirst) {
  BitrateAllocationConfig config = AfterStartup(false);
  config.reorder_by_share = true;
  NBRVideoBitrateAllocatorVC allocator(ThreeLayers(), config);
  LayerAllocationInput in = Input(0b111, 1000000);
  // Most receivers want level 1 (the middle layer, index 1).
  in.demand_counts = {1, 8, 1};
  in.share_threshold = 0.5f;
  EXPECT_EQ(allocator.Allocate(in), (Alloc{200000, 800000, 0}));
  EXPECT_EQ(allocator.allocation_order(), (std::vector<int32_t>{1, 0, 2}));
}

TEST(VcAllocatorTest, ReorderWithRisingIndicesAllocatesEachLayerOnce) {
  // Index 0 is the smallest layer here; a reorder that listed a layer twice
  // would hand it bitrate twice.
  std::vector<LayerBitrateConfig> layers = {Layer(320, 100000, 0, 300000, 0),
                                            Layer(640, 300000, 0, 800000, 1),
                                            Layer(1280, 800000, 0, 1500000, 2)};
  BitrateAllocationConfig config = AfterStartup(true);
  config.reorder_by_share = true;
  NBRVideoBitrateAllocatorVC allocator(layers, config);
  for (std::vector<int32_t> counts :
       {std::vector<int32_t>{9, 1, 0}, {0, 9, 1}, {0, 0, 9}, {}}) {
    LayerAllocationInput in = Input(0b111, 5000000);
    in.demand_counts = counts;
    in.share_threshold = 0.5f;
    Alloc a = allocator.Allocate(in);
    EXPECT_EQ(a, (Alloc{300000, 800000, 1500000}))
        << ::testing::PrintToString(counts);
  }
}

TEST(SimpleAllocatorTest, ProportionalToMaximums) {
  struct Case {
    uint32_t bits;
    int32_t target;
    Alloc expected;
  } cases[] = {
      // 300000 : 800000 : 1500000 of 2600000.
      {0b111, 2600000, {300000, 800000, 1500000}},
      // Shares below the minimum are raised; the first takes the leftover.
      {0b111, 1300000, {100000, 400000, 800000}},
      {0b110, 1150000, {0, 350000, 800000}},
      {0, 1000000, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    NBRVideoBitrateAllocatorSimple allocator(ThreeLayers());
    EXPECT_EQ(allocator.Allocate(Input(c.bits, c.target)), c.expected)
        << c.target;
  }
}

TEST(AllocatorFactoryTest, ModeOneIsVc) {
  auto vc = CreateLayerBitrateAllocator(1, ThreeLayers(), AfterStartup(true));
  EXPECT_NE(dynamic_cast<NBRVideoBitrateAllocatorVC*>(vc.get()), nullptr);
  auto simple = CreateLayerBitrateAllocator(0, ThreeLayers(), {});
  EXPECT_NE(dynamic_cast<NBRVideoBitrateAllocatorSimple*>(simple.get()),
            nullptr);
}

}  // namespace nbr_layer_bitrate_allocator_test
}  // namespace nbr
