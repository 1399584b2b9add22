#include "video/capture/desktop/full_screen_window_detector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vexo {
namespace {

// Answers the id of the first listed window titled "Slide Show".
class SlideShowHandler : public FullScreenApplicationHandler {
 public:
  SlideShowHandler(int64_t id, int* asked)
      : FullScreenApplicationHandler(id), asked_(asked) {}
  int64_t FindFullScreenWindow(const DesktopCapturer::SourceList& list,
                               int64_t) const override {
    ++*asked_;
    for (const auto& source : list) {
      if (source.title == "Slide Show")
        return source.id;
    }
    return 0;
  }

 private:
  int* asked_;
};

struct DetectorFixture {
  DetectorFixture(bool make_handlers) {
    detector = new FullScreenWindowDetector(
        [this, make_handlers](
            int64_t id) -> std::unique_ptr<FullScreenApplicationHandler> {
          factory_calls.push_back(id);
          if (!make_handlers)
            return nullptr;
          return std::make_unique<SlideShowHandler>(id, &asked);
        });
    detector->AddRef();
    detector->SetClockForTesting([this] { return now; });
  }
  ~DetectorFixture() { detector->Release(); }
  void Update(int64_t id) {
    detector->UpdateWindowListIfNeeded(
        id, [this](DesktopCapturer::SourceList* list) {
          ++listings;
          DesktopCapturer::Source show;
          show.id = 99;
          show.title = "Slide Show";
          list->push_back(show);
          return true;
        });
  }
  FullScreenWindowDetector* detector;
  std::vector<int64_t> factory_calls;
  int listings = 0;
  int asked = 0;
  int64_t now = 10000;
};

TEST(FullScreenWindowDetectorTest, ListsAtMostEvery500Ms) {
  DetectorFixture f(true);
  f.Update(7);  // First call for 7: nothing.
  EXPECT_TRUE(f.factory_calls.empty());
  EXPECT_EQ(f.detector->FindFullScreenWindow(7), 0);
  f.Update(7);
  EXPECT_EQ(f.factory_calls, std::vector<int64_t>{7});
  EXPECT_EQ(f.listings, 1);
  EXPECT_EQ(f.detector->FindFullScreenWindow(7), 99);
  f.now += 100;
  f.Update(7);
  EXPECT_EQ(f.listings, 1);
  f.now += 401;
  f.Update(7);
  EXPECT_EQ(f.listings, 2);
  // Another window's id does not reach the handler.
  const int asked = f.asked;
  EXPECT_EQ(f.detector->FindFullScreenWindow(8), 0);
  EXPECT_EQ(f.asked, asked);
}

TEST(FullScreenWindowDetectorTest, EachChangeOfIdDoesNothing) {
  DetectorFixture f(true);
  f.Update(7);
  f.Update(8);
  f.Update(7);
  EXPECT_TRUE(f.factory_calls.empty());
  EXPECT_EQ(f.listings, 0);
}

TEST(FullScreenWindowDetectorTest, NoHandlerIsRemembered) {
  DetectorFixture f(false);
  f.Update(9);
  f.Update(9);
  EXPECT_EQ(f.factory_calls, std::vector<int64_t>{9});
  f.Update(9);
  f.Update(9);
  EXPECT_EQ(f.factory_calls, std::vector<int64_t>{9});
  EXPECT_EQ(f.listings, 0);
}

}  // namespace
}  // namespace vexo
