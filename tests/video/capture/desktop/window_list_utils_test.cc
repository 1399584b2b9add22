#include "video/capture/desktop/window_list_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/desktop_capturer_interface.h"

namespace vexo {
namespace {

using x11_test::TestWindow;

TestWindow::Options Named(const std::string& title,
                          const std::string& app,
                          int pid) {
  TestWindow::Options options;
  options.title = title;
  options.wm_class = app;
  options.pid = pid;
  return options;
}

std::vector<std::string> Titles(const DesktopCapturer::SourceList& list) {
  std::vector<std::string> titles;
  for (const auto& source : list)
    titles.push_back(source.title);
  return titles;
}

class WindowListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }
  xvfb_test::XvfbServer server_{1920, 1080};
};

TEST_F(WindowListTest, TitledWindowsAndApplicationEntries) {
  // Created bottom to top; the list runs front to back.
  TestWindow untitled_a(10, 10, 200, 100, 0x101010, Named("", "Alpha", 100));
  TestWindow titled_b(20, 20, 200, 100, 0x202020,
                      Named("Bravo doc", "Bravo", 200));
  TestWindow untitled_b(30, 30, 200, 100, 0x303030, Named("", "Bravo", 200));
  TestWindow titled_a(40, 40, 200, 100, 0x404040,
                      Named("Alpha doc", "Alpha", 100));
  TestWindow untitled_c(50, 50, 200, 100, 0x505050, Named("", "Charlie", 300));
  TestWindow tiny(60, 60, 10, 10, 0x606060, Named("Tiny", "Delta", 400));
  TestWindow::Options popup = Named("Popup", "Echo", 500);
  popup.override_redirect = true;
  TestWindow overlay(70, 70, 200, 100, 0x707070, popup);
  TestWindow::Options nameless = Named("", "", 600);
  TestWindow anonymous(80, 80, 200, 100, 0x808080, nameless);

  DesktopCapturer::SourceList list;
  EXPECT_FALSE(GetWindowSourceList(&list));
  // Charlie is listed under its name; Alpha's application entry came after
  // its titled window and stays; Bravo's application entry is dropped when
  // its titled window comes later; tiny, override-redirect and nameless
  // untitled windows are left out.
  const std::vector<std::string> titles = Titles(list);
  EXPECT_EQ(titles, (std::vector<std::string>{"Charlie", "Alpha doc",
                                              "Bravo doc", "Alpha"}));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].application_name, "Charlie");
  EXPECT_EQ(list[0].pid, 300);
  EXPECT_EQ(list[0].id, untitled_c.id());
  EXPECT_EQ(list[1].rect, DesktopRect::MakeXYWH(40, 40, 200, 100));
  EXPECT_FALSE(list[1].is_primary);
}

TEST_F(WindowListTest, WindowQueries) {
  TestWindow window(100, 200, 300, 150, 0x00FF00,
                    Named("Query me", "Foxtrot", 42));
  EXPECT_EQ(GetWindowTitle(window.id()), "Query me");
  EXPECT_EQ(GetWindowOwnerName(window.id()), "Foxtrot");
  EXPECT_EQ(GetWindowOwnerPid(window.id()), 42);
  EXPECT_EQ(GetWindowBounds(window.id()),
            DesktopRect::MakeXYWH(100, 200, 300, 150));
  EXPECT_TRUE(IsWindowOnScreen(window.id()));
  EXPECT_TRUE(IsWindowValid(window.id()));
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  EXPECT_FALSE(IsWindowFullScreen(config, window.id()));
  TestWindow full(0, 0, 1920, 1080, 0x0000FF, Named("Full", "Golf", 7));
  EXPECT_TRUE(IsWindowFullScreen(config, full.id()));
  EXPECT_FLOAT_EQ(GetWindowScaleFactor(window.id(), DesktopSize(600, 300)),
                  2.0f);
  EXPECT_FLOAT_EQ(GetWindowScaleFactor(window.id(), DesktopSize(500, 300)),
                  1.0f);
  EXPECT_FLOAT_EQ(GetScaleFactorAtPosition(config, DesktopVector(5, 5)), 1.0f);
  window.Unmap();
  EXPECT_FALSE(IsWindowOnScreen(window.id()));
  // A window that does not exist answers the empty values.
  EXPECT_FALSE(IsWindowValid(0x7FFFFF));
  EXPECT_EQ(GetWindowTitle(0x7FFFFF), "");
  EXPECT_EQ(GetWindowOwnerPid(0x7FFFFF), 0);
  EXPECT_TRUE(GetWindowBounds(0x7FFFFF).is_empty());
}

TEST_F(WindowListTest, GetWindowListFilters) {
  TestWindow shown(10, 10, 200, 100, 0x111111, Named("Shown", "A", 1));
  TestWindow hidden(10, 10, 200, 100, 0x222222, Named("Hidden", "B", 2));
  hidden.Unmap();
  TestWindow::Options popup = Named("Popup", "C", 3);
  popup.override_redirect = true;
  TestWindow overlay(10, 10, 200, 100, 0x333333, popup);
  std::vector<std::string> seen;
  auto collect = [&](const CGWindowRecord& record) {
    seen.push_back(GetWindowTitle(record));
    return true;
  };
  ASSERT_TRUE(GetWindowList(collect, true, true, true));
  EXPECT_EQ(seen, std::vector<std::string>{"Shown"});
  seen.clear();
  ASSERT_TRUE(GetWindowList(collect, false, false, false));
  EXPECT_EQ(seen, (std::vector<std::string>{"Popup", "Hidden", "Shown"}));
  // The walk stops when the function answers false.
  int calls = 0;
  GetWindowList([&](const CGWindowRecord&) { return ++calls < 1; }, false,
                false, false);
  EXPECT_EQ(calls, 1);
}

TEST_F(WindowListTest, WindowIconFromTheApplicationsWindow) {
  TestWindow::Options options = Named("Editor", "IconApp", getpid());
  options.icon_side = 16;
  options.icon_argb = 0xFF3366CC;
  TestWindow window(10, 10, 200, 100, 0xFFFFFF, options);
  vexortc::IVideoFrame* icon = GetWindowIcon(window.id(), 64, 64);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 64);
  EXPECT_EQ(icon->height(), 64);
  EXPECT_EQ(icon->pixelFormat(), vexortc::kVideoPixelFormatRGBA);
  const uint8_t* px = icon->planeData(0) + 32 * icon->planeStride(0) + 32 * 4;
  // Scaling a uniform colour may round it down slightly.
  EXPECT_NEAR(px[0], 0x33, 3);
  EXPECT_NEAR(px[1], 0x66, 3);
  EXPECT_NEAR(px[2], 0xCC, 3);
  EXPECT_NEAR(px[3], 0xFF, 3);
  icon->release();
  // Through the media manager's entry, and for windows without an icon or
  // an owner.
  DesktopCapturerInterface iface;
  vexortc::IVideoFrame* through = iface.GetWindowAppIcon(window.id(), 64, 128);
  ASSERT_NE(through, nullptr);
  EXPECT_EQ(through->width(), 64);
  through->release();
  TestWindow bare(10, 10, 200, 100, 0xFFFFFF,
                  Named("Bare", "NoIcon", getpid()));
  EXPECT_EQ(GetWindowIcon(bare.id(), 64, 64), nullptr);
  TestWindow orphan(10, 10, 200, 100, 0xFFFFFF, Named("Orphan", "X", 0));
  EXPECT_EQ(GetWindowIcon(orphan.id(), 64, 64), nullptr);
}

}  // namespace
}  // namespace vexo
