#include "video/capture/desktop/desktop_configuration_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/display_services.h"

namespace vexo {
namespace {

class DesktopConfigurationTest : public ::testing::Test {
 protected:
  void TearDown() override { SetPlatformScreensForTesting(nullptr); }
  void UseScreens(std::vector<PlatformScreen> screens) {
    SetPlatformScreensForTesting([this] { return screens_; });
    screens_ = std::move(screens);
  }
  std::vector<PlatformScreen> screens_;
};

PlatformScreen Screen(uint32_t number,
                      double x,
                      double y,
                      double w,
                      double h,
                      double scale) {
  PlatformScreen screen;
  screen.number = number;
  screen.x = x;
  screen.y = y;
  screen.width = w;
  screen.height = h;
  screen.backing_scale_factor = scale;
  return screen;
}

TEST_F(DesktopConfigurationTest, SecondaryAboveAHighDensityPrimary) {
  UseScreens(
      {Screen(1, 0, 0, 1440, 900, 2.0), Screen(2, 0, 900, 1920, 1080, 1.0)});
  const DesktopConfiguration top =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  ASSERT_EQ(top.displays.size(), 2u);
  EXPECT_EQ(top.displays[0].bounds, DesktopRect::MakeLTRB(0, 0, 1440, 900));
  EXPECT_EQ(top.displays[0].pixel_bounds,
            DesktopRect::MakeLTRB(0, 0, 2880, 1800));
  EXPECT_EQ(top.displays[1].bounds, DesktopRect::MakeLTRB(0, -1080, 1920, 0));
  EXPECT_EQ(top.displays[1].pixel_bounds,
            DesktopRect::MakeLTRB(0, -1080, 1920, 0));
  EXPECT_FLOAT_EQ(top.dip_to_pixel_scale, 2.0f);
  // The secondary's scale differs: it stays out of the unions.
  EXPECT_EQ(top.bounds, DesktopRect::MakeLTRB(0, 0, 1440, 900));
  EXPECT_EQ(top.pixel_bounds, DesktopRect::MakeLTRB(0, 0, 2880, 1800));

  const DesktopConfiguration bottom =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::BottomLeftOrigin);
  EXPECT_EQ(bottom.displays[1].bounds,
            DesktopRect::MakeLTRB(0, 900, 1920, 1980));
  EXPECT_FALSE(bottom.Equals(top));
  EXPECT_TRUE(top.Equals(
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin)));
}

TEST_F(DesktopConfigurationTest, SameScaleDisplaysAreUnited) {
  UseScreens(
      {Screen(1, 0, 0, 1920, 1080, 1.0), Screen(2, 1920, 0, 1280, 1024, 1.0)});
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  EXPECT_EQ(config.displays[1].bounds,
            DesktopRect::MakeLTRB(1920, 56, 3200, 1080));
  EXPECT_EQ(config.bounds, DesktopRect::MakeLTRB(0, 0, 3200, 1080));
}

TEST_F(DesktopConfigurationTest, FractionalFramesAndMissingBackingScale) {
  PlatformScreen screen = Screen(7, 0.5, 0.5, 10.2, 10.2, 1.0);
  screen.backing_scale_factor = std::nullopt;
  screen.builtin = true;
  UseScreens({screen});
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  ASSERT_EQ(config.displays.size(), 1u);
  EXPECT_EQ(config.displays[0].bounds, DesktopRect::MakeLTRB(0, 0, 11, 11));
  EXPECT_EQ(config.displays[0].pixel_bounds,
            DesktopRect::MakeLTRB(0, 0, 11, 11));
  EXPECT_TRUE(config.displays[0].is_builtin);
  EXPECT_NE(config.FindDisplayConfigurationById(7), nullptr);
  EXPECT_EQ(config.FindDisplayConfigurationById(8), nullptr);

  UseScreens({});
  const DesktopConfiguration empty =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  EXPECT_TRUE(empty.displays.empty());
  EXPECT_TRUE(empty.bounds.is_empty());
  EXPECT_FLOAT_EQ(empty.dip_to_pixel_scale, 1.0f);
}

TEST_F(DesktopConfigurationTest, MonitorRefreshesAfterTheLastEndOfABurst) {
  UseScreens({Screen(1, 0, 0, 1920, 1080, 1.0)});
  auto* monitor = new DesktopConfigurationMonitor();
  monitor->AddRef();
  EXPECT_EQ(monitor->desktop_configuration().bounds,
            DesktopRect::MakeWH(1920, 1080));
  UseScreens({Screen(1, 0, 0, 2560, 1440, 1.0)});
  PostDisplayReconfigurationForTesting(10, kDisplayBeginConfigurationFlag);
  PostDisplayReconfigurationForTesting(11, kDisplayBeginConfigurationFlag);
  PostDisplayReconfigurationForTesting(10, 0);
  EXPECT_EQ(monitor->desktop_configuration().bounds,
            DesktopRect::MakeWH(1920, 1080));
  PostDisplayReconfigurationForTesting(11, 0);
  EXPECT_EQ(monitor->desktop_configuration().bounds,
            DesktopRect::MakeWH(2560, 1440));
  // An end without a begin refreshes too.
  UseScreens({Screen(1, 0, 0, 800, 600, 1.0)});
  PostDisplayReconfigurationForTesting(12, 0);
  EXPECT_EQ(monitor->desktop_configuration().bounds,
            DesktopRect::MakeWH(800, 600));
  EXPECT_FALSE(monitor->Release());
  // Unregistered: a notice after the last release reaches nothing.
  PostDisplayReconfigurationForTesting(12, 0);
}

TEST(DesktopConfigurationX11Test, XvfbScreenIsThePrimaryDisplay) {
  xvfb_test::XvfbServer server(1920, 1080);
  ASSERT_TRUE(server.ok()) << server.error();
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  ASSERT_EQ(config.displays.size(), 1u);
  EXPECT_EQ(config.displays[0].bounds, DesktopRect::MakeWH(1920, 1080));
  EXPECT_EQ(config.displays[0].pixel_bounds, DesktopRect::MakeWH(1920, 1080));
  EXPECT_FLOAT_EQ(config.dip_to_pixel_scale, 1.0f);
  EXPECT_EQ(config.bounds, DesktopRect::MakeWH(1920, 1080));
}

}  // namespace
}  // namespace vexo
