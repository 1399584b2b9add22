// The raw video frame checks: each refusal with its code, in the order the
// checks run, and the I420 requirement.
#include "media_engine/nbr_video_frame_checks.h"

#include <memory>

#include "gtest/gtest.h"
#include "media_engine/nbr_video_frame.h"

namespace nbr {
namespace {

TEST(VideoFrameChecksTest, UsableFramesPass) {
  auto i420 = NBRVideoFrame::CreateI420(64, 48);
  ASSERT_TRUE(i420);
  EXPECT_EQ(check_input_video_frame("t", i420.get(), true), 0);
  auto nv12 = NBRVideoFrame::CreateNV12(64, 48);
  ASSERT_TRUE(nv12);
  EXPECT_EQ(check_input_video_frame("t", nv12.get(), false), 0);
  // NV12 in CPU memory is not I420.
  EXPECT_EQ(check_input_video_frame("t", nv12.get(), true), 2001);
}

TEST(VideoFrameChecksTest, RefusalsAndTheirCodes) {
  EXPECT_EQ(check_input_video_frame("t", nullptr, false), 2006);

  auto other_kind = NBRVideoFrame::CreateI420(16, 16);
  other_kind->set_kind(2);
  EXPECT_EQ(check_input_video_frame("t", other_kind.get(), false), 2001);

  NBRVideoFrame no_memory(kPixelFormatI420);
  no_memory.set_width(16);
  no_memory.set_height(16);
  EXPECT_EQ(check_input_video_frame("t", &no_memory, false), 2006);

  auto zero_size = NBRVideoFrame::CreateI420(16, 16);
  zero_size->set_height(0);
  EXPECT_EQ(check_input_video_frame("t", zero_size.get(), false), 2001);

  auto no_plane = NBRVideoFrame::CreateI420(16, 16);
  no_plane->set_plane_data(2, nullptr);
  EXPECT_EQ(check_input_video_frame("t", no_plane.get(), false), 2006);

  auto no_stride = NBRVideoFrame::CreateI420(16, 16);
  no_stride->set_stride(1, 0);
  EXPECT_EQ(check_input_video_frame("t", no_stride.get(), false), 2001);
}

}  // namespace
}  // namespace nbr
