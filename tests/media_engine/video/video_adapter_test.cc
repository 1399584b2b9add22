#include "media_engine/video/video_adapter.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

struct Out {
  bool kept;
  int cw, ch, w, h;
};

Out Adapt(VideoAdapter* a, int w, int h, int64_t ts = 0) {
  Out o{};
  o.kept = a->AdaptFrame(w, h, ts, &o.cw, &o.ch, &o.w, &o.h);
  return o;
}

TEST(VideoAdapterTest, ScaleSteps) {
  struct Case {
    int target, max, alignment;
    int out_w, out_h;
  } cases[] = {
      {2147483647, 2147483647, 1, 1280, 720},
      {230400, 230400, 1, 640, 360},
      {500000, 2147483647, 1, 960, 540},
      {500000, 2147483647, 16, 960, 528},
  };
  for (const auto& c : cases) {
    VideoAdapter a(c.alignment);
    a.SetResolutionRequest(c.target, c.max, 2147483647);
    Out o = Adapt(&a, 1280, 720);
    ASSERT_TRUE(o.kept);
    EXPECT_EQ(c.out_w, o.w) << c.target;
    EXPECT_EQ(c.out_h, o.h) << c.target;
  }
}

TEST(VideoAdapterTest, AspectCrop) {
  VideoAdapter a;
  a.SetOutputFormat(VideoOutputFormat{640, 480, 0});
  a.SetResolutionRequest(std::nullopt, 2147483647, 2147483647);
  Out o = Adapt(&a, 1280, 720);
  ASSERT_TRUE(o.kept);
  EXPECT_EQ(960, o.cw);
  EXPECT_EQ(720, o.ch);
  // 960x720 = 691200 over 640x480 = 307200: 1/2 fits under the limit.
  EXPECT_EQ(480, o.w);
  EXPECT_EQ(360, o.h);
}

TEST(VideoAdapterTest, FrameRateSteps) {
  VideoAdapter a;
  a.SetOutputFormat(VideoOutputFormat{0, 0, 66666666});  // 15 fps
  std::vector<bool> kept;
  for (int i = 0; i < 8; ++i)
    kept.push_back(Adapt(&a, 640, 360, i * 33333333LL).kept);
  // Formats without a size drop everything: max pixels 0.
  EXPECT_EQ(std::vector<bool>(8, false), kept);

  VideoAdapter b;
  b.SetOutputFormat(VideoOutputFormat{1280, 720, 66666666});
  kept.clear();
  for (int i = 0; i < 8; ++i)
    kept.push_back(Adapt(&b, 1280, 720, i * 33333333LL).kept);
  EXPECT_EQ(
      (std::vector<bool>{true, true, false, true, false, true, false, true}),
      kept);
  EXPECT_EQ(3, b.TakeRateDropCount());
  EXPECT_EQ(0, b.TakeRateDropCount());
  // A jump of two intervals or more resets the cap and keeps the frame.
  EXPECT_TRUE(Adapt(&b, 1280, 720, 10LL * 1000000000).kept);

  VideoAdapter slow;
  slow.SetOutputFormat(VideoOutputFormat{1280, 720, 2000000000});
  EXPECT_FALSE(Adapt(&slow, 1280, 720, 0).kept);
  EXPECT_FALSE(Adapt(&slow, 1280, 720, 5000000000LL).kept);

  VideoAdapter zero;
  zero.SetResolutionRequest(std::nullopt, 0, 30);
  EXPECT_FALSE(Adapt(&zero, 1280, 720, 0).kept);
  EXPECT_EQ(0, zero.TakeRateDropCount());
}

}  // namespace
}  // namespace vexo
