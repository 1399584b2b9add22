// Colour space and exponential filter.
#include <memory>

#include "gtest/gtest.h"
#include "media_engine/video_frame/video_color_space.h"
#include "media_engine/video_quality/exp_filter.h"

namespace nbr {
namespace {

TEST(VideoColorSpaceTest, SettersAcceptOnlyKnownCodePoints) {
  VideoColorSpace cs;
  EXPECT_EQ(2, cs.primaries());
  EXPECT_FALSE(cs.set_primaries(3));
  EXPECT_EQ(2, cs.primaries());
  EXPECT_TRUE(cs.set_primaries(22));
  EXPECT_FALSE(cs.set_primaries(64));
  EXPECT_TRUE(cs.set_matrix(0));
  EXPECT_FALSE(cs.set_transfer(0));
  EXPECT_TRUE(cs.set_transfer(18));
  EXPECT_FALSE(cs.set_range(4));
  EXPECT_TRUE(cs.set_chroma_siting_vertical(2));
  EXPECT_FALSE(cs.set_chroma_siting_horizontal(3));
}

TEST(VideoColorSpaceTest, CodesAndPresets) {
  EXPECT_EQ(0, VideoColorSpace(1, 1, 6, 2).ToPreset());
  EXPECT_EQ(4, VideoColorSpace(1, 1, 1, 2).ToPreset());
  EXPECT_EQ(3, VideoColorSpace(1, 1, 1, 1).ToPreset());
  EXPECT_EQ(1, VideoColorSpace(6, 6, 6, 1).ToPreset());
  EXPECT_EQ(0, VideoColorSpace(6, 6, 6, 3).ToPreset());
  VideoColorSpace cs;
  cs.set_chroma_siting_horizontal(1);
  cs.FromPreset(2);
  EXPECT_EQ(6, cs.primaries());
  EXPECT_EQ(6, cs.matrix());
  EXPECT_EQ(2, cs.range());
  EXPECT_EQ(1, cs.chroma_siting_horizontal());  // Left alone.
  cs.FromPreset(5);
  EXPECT_EQ(2, cs.primaries());
  EXPECT_EQ(0, cs.range());
  auto preset = VideoColorSpace::Bt709LimitedRange();
  preset->set_range(2);
  EXPECT_EQ(3, VideoColorSpace::Bt709LimitedRange()->ToPreset());
  EXPECT_EQ(1, VideoColorSpace::Bt601LimitedRange()->ToPreset());
}

TEST(VideoColorSpaceTest, HdrBlockSharedByCopies) {
  HdrMetadata hdr;
  hdr.octets[0] = 9;
  VideoColorSpace cs(1, 1, 1, 1, 0, 0, &hdr);
  VideoColorSpace copy = cs;
  EXPECT_EQ(cs.hdr_metadata(), copy.hdr_metadata());
  EXPECT_EQ(9, copy.hdr_metadata()->octets[0]);
  copy.set_hdr_metadata(nullptr);
  EXPECT_EQ(nullptr, copy.hdr_metadata());
  EXPECT_NE(nullptr, cs.hdr_metadata());
}

TEST(ExpFilterTest, FiltersAndCaps) {
  ExpFilter filter(0.9f);
  EXPECT_FLOAT_EQ(10.0f, filter.Apply(1.0f, 10.0f));
  EXPECT_FLOAT_EQ(11.0f, filter.Apply(1.0f, 20.0f));
  ExpFilter capped(0.9f, 10.5f);
  capped.Apply(1.0f, 10.0f);
  EXPECT_FLOAT_EQ(10.5f, capped.Apply(1.0f, 20.0f));
  ExpFilter squared(0.5f);
  squared.Apply(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(0.75f, squared.Apply(2.0f, 1.0f));  // a = 0.25
  squared.Reset(0.5f);
  EXPECT_FLOAT_EQ(4.0f, squared.Apply(1.0f, 4.0f));
}

}  // namespace
}  // namespace nbr
