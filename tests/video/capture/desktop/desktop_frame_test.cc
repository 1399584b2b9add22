#include "video/capture/desktop/desktop_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "video/capture/desktop/shared_desktop_frame.h"

namespace vexo {
namespace {

TEST(DesktopRectTest, IntersectionAndUnionTable) {
  struct Case {
    DesktopRect a, b, intersection, union_rect;
  } cases[] = {
      // Disjoint: empty intersection is always all zeros.
      {DesktopRect::MakeLTRB(0, 0, 10, 10),
       DesktopRect::MakeLTRB(20, 20, 30, 30), DesktopRect(),
       DesktopRect::MakeLTRB(0, 0, 30, 30)},
      // Touching an edge only.
      {DesktopRect::MakeLTRB(0, 0, 10, 10),
       DesktopRect::MakeLTRB(10, 0, 20, 10), DesktopRect(),
       DesktopRect::MakeLTRB(0, 0, 20, 10)},
      // Overlap.
      {DesktopRect::MakeLTRB(0, 0, 10, 10), DesktopRect::MakeLTRB(5, -5, 15, 5),
       DesktopRect::MakeLTRB(5, 0, 10, 5),
       DesktopRect::MakeLTRB(0, -5, 15, 10)},
      // Empty sides of a union do not count.
      {DesktopRect(), DesktopRect::MakeLTRB(5, 5, 6, 6), DesktopRect(),
       DesktopRect::MakeLTRB(5, 5, 6, 6)},
      {DesktopRect::MakeLTRB(5, 5, 6, 6),
       DesktopRect::MakeLTRB(100, 100, 100, 200), DesktopRect(),
       DesktopRect::MakeLTRB(5, 5, 6, 6)},
  };
  for (const Case& c : cases) {
    DesktopRect i = c.a;
    i.IntersectWith(c.b);
    EXPECT_EQ(i, c.intersection);
    DesktopRect u = c.a;
    u.UnionWith(c.b);
    EXPECT_EQ(u, c.union_rect);
  }
}

TEST(DesktopRectTest, ContainsExcludesRightAndBottomEdges) {
  const DesktopRect r = DesktopRect::MakeXYWH(10, 20, 5, 5);
  EXPECT_TRUE(r.Contains(DesktopVector(10, 20)));
  EXPECT_TRUE(r.Contains(DesktopVector(14, 24)));
  EXPECT_FALSE(r.Contains(DesktopVector(15, 20)));
  EXPECT_FALSE(r.Contains(DesktopVector(10, 25)));
  DesktopRect t = r;
  t.Translate(DesktopVector(-10, 5));
  EXPECT_EQ(t, DesktopRect::MakeLTRB(0, 25, 5, 30));
}

TEST(DesktopFrameTest, ScaleFactorAndRectTable) {
  struct Case {
    DesktopVector dpi;
    float scale;
    DesktopRect rect;
  } cases[] = {
      {DesktopVector(144, 144), 1.5f, DesktopRect::MakeLTRB(10, 20, 210, 153)},
      {DesktopVector(192, 192), 2.0f, DesktopRect::MakeLTRB(10, 20, 160, 120)},
      {DesktopVector(144, 96), 1.0f, DesktopRect::MakeLTRB(10, 20, 310, 220)},
      {DesktopVector(0, 0), 1.0f, DesktopRect::MakeLTRB(10, 20, 310, 220)},
  };
  for (const Case& c : cases) {
    HeapDesktopFrame frame(DesktopSize(300, 200));
    frame.set_top_left(DesktopVector(10, 20));
    frame.set_dpi(c.dpi);
    EXPECT_FLOAT_EQ(frame.scale_factor(), c.scale);
    EXPECT_EQ(frame.rect(), c.rect);
  }
}

TEST(DesktopFrameTest, HeapFrameIsZeroedWithTightStride) {
  HeapDesktopFrame frame(DesktopSize(3, 2));
  EXPECT_EQ(frame.stride(), 12);
  for (int i = 0; i < 24; ++i)
    EXPECT_EQ(frame.data()[i], 0);
}

TEST(DesktopFrameTest, CopyPixelsHonoursBothStrides) {
  // Source rows of 3 pixels padded to 16 octets.
  std::vector<uint8_t> src(16 * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i)
      src[y * 16 + i] = static_cast<uint8_t>(y * 100 + i);
  HeapDesktopFrame frame(DesktopSize(5, 4));
  frame.CopyPixelsFrom(src.data(), 16, DesktopRect::MakeXYWH(1, 1, 3, 2));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* px = frame.GetFrameDataAtPos(DesktopVector(x, y));
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      for (int c = 0; c < 4; ++c) {
        const uint8_t want =
            inside ? static_cast<uint8_t>((y - 1) * 100 + (x - 1) * 4 + c) : 0;
        EXPECT_EQ(px[c], want) << x << "," << y;
      }
    }
  }
  // From a frame at a source position; a zero-height rectangle copies nothing.
  HeapDesktopFrame copy(DesktopSize(2, 1));
  copy.CopyPixelsFrom(frame, DesktopVector(2, 2), DesktopRect::MakeWH(2, 1));
  EXPECT_EQ(copy.data()[0], 104);
  copy.CopyPixelsFrom(frame, DesktopVector(0, 0), DesktopRect::MakeWH(2, 0));
  EXPECT_EQ(copy.data()[0], 104);
}

class CountingFrame : public HeapDesktopFrame {
 public:
  CountingFrame(DesktopSize size, int* deleted)
      : HeapDesktopFrame(size), deleted_(deleted) {}
  ~CountingFrame() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(SharedDesktopFrameTest, LastHandleDestroysTheFrameOnce) {
  int deleted = 0;
  auto first = SharedDesktopFrame::Wrap(
      std::make_unique<CountingFrame>(DesktopSize(4, 4), &deleted));
  EXPECT_FALSE(first->IsShared());
  first->data()[0] = 7;
  auto share = first->Share();
  EXPECT_TRUE(first->IsShared());
  EXPECT_TRUE(share->ShareFrameWith(*first));
  EXPECT_EQ(share->data(), first->data());
  first.reset();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(share->data()[0], 7);
  EXPECT_FALSE(share->IsShared());
  share.reset();
  EXPECT_EQ(deleted, 1);
}

TEST(SharedDesktopFrameTest, ShareCarriesTheHandlesFrameInfo) {
  auto inner = std::make_unique<HeapDesktopFrame>(DesktopSize(2, 2));
  inner->set_dpi(DesktopVector(96, 96));
  auto handle = SharedDesktopFrame::Wrap(std::move(inner));
  EXPECT_EQ(handle->dpi(), DesktopVector(96, 96));
  handle->set_top_left(DesktopVector(30, 40));
  auto share = handle->Share();
  EXPECT_EQ(share->top_left(), DesktopVector(30, 40));
  EXPECT_EQ(share->dpi(), DesktopVector(96, 96));
  auto other = SharedDesktopFrame::Wrap(
      std::make_unique<HeapDesktopFrame>(DesktopSize(2, 2)));
  EXPECT_FALSE(other->ShareFrameWith(*handle));
  auto share2 = handle->Share();
  share.reset();
  EXPECT_TRUE(handle->IsShared());
  share2.reset();
  EXPECT_FALSE(handle->IsShared());
}

}  // namespace
}  // namespace vexo
