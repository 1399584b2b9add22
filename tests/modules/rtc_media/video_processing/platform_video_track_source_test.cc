#include "modules/rtc_media/video_processing/platform_video_track_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media_engine/video/rtc_cv_pixel_buffer.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace vexo {
namespace {

class FrameLog : public VideoSinkInterface {
 public:
  void OnFrame(const VideoFrame& frame) override { frames.push_back(frame); }
  std::vector<VideoFrame> frames;
};

class PlatformVideoTrackSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = std::make_unique<PlatformVideoTrackSource>(
        adapter_, [this] { return now_us_; });
  }
  void Listen(bool rotation_applied) {
    VideoSinkWants wants;
    wants.rotation_applied = rotation_applied;
    source_->AddOrUpdateSink(&sink_, wants);
  }
  void TearDown() override { source_->RemoveSink(&sink_); }

  int64_t now_us_ = 5000000;
  std::shared_ptr<RTCObjCVideoSourceAdapter> adapter_ =
      std::make_shared<RTCObjCVideoSourceAdapter>();
  std::unique_ptr<PlatformVideoTrackSource> source_;
  FrameLog sink_;
};

TEST_F(PlatformVideoTrackSourceTest, AFrameOfTheAdaptedSizePassesThrough) {
  Listen(false);
  EXPECT_EQ(adapter_->objCVideoTrackSource, source_.get());
  EXPECT_EQ(source_->state(), TrackSourceState::kLive);
  EXPECT_FALSE(source_->remote());
  EXPECT_FALSE(source_->is_screencast());
  EXPECT_FALSE(source_->needs_denoising().has_value());
  std::shared_ptr<RTCI420Buffer> buffer = RTCI420Buffer::initWithWidth(64, 36);
  auto frame = DAREvuroFrame::initWithBuffer(buffer, 90, 5000000000LL);
  frame->setFlip(true);
  std::shared_ptr<DAREvuroCapturer> capturer =
      DAREvuroCapturer::initWithDelegate(adapter_);
  capturer->delegate()->capturerDidCaptureVideoFrame(capturer.get(), frame);
  ASSERT_EQ(sink_.frames.size(), 1u);
  const VideoFrame& out = sink_.frames[0];
  EXPECT_EQ(out.rotation(), kVideoRotation_90);
  auto* native =
      dynamic_cast<PlatformFrameBuffer*>(out.video_frame_buffer().get());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->object(), buffer);
  EXPECT_TRUE(native->flip());
  EXPECT_EQ(out.timestamp_us(), 5000000);
}

TEST_F(PlatformVideoTrackSourceTest, AScaledPixelBufferKeepsOneBuffer) {
  Listen(false);
  nbr::CVPixelBufferRef pixels = nullptr;
  nbr::CVPixelBufferCreate(nullptr, 660, 480,
                           nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                           nullptr, &pixels);
  // The capturer's own crop: 640 x 480 at 10, 0.
  auto object =
      RTCCVPixelBuffer::initWithPixelBuffer(pixels, 640, 480, 640, 480, 10, 0);
  nbr::CVPixelBufferRelease(pixels);
  source_->OnOutputFormatRequest(320, 180, 30);
  source_->OnCapturedFrame(DAREvuroFrame::initWithBuffer(object, 0, 1000));
  ASSERT_EQ(sink_.frames.size(), 1u);
  auto* native = dynamic_cast<PlatformFrameBuffer*>(
      sink_.frames[0].video_frame_buffer().get());
  ASSERT_NE(native, nullptr);
  auto* scaled = dynamic_cast<RTCCVPixelBuffer*>(native->object().get());
  ASSERT_NE(scaled, nullptr);
  EXPECT_NE(scaled, object.get());
  EXPECT_EQ(scaled->pixelBuffer(), object->pixelBuffer());
  EXPECT_LT(scaled->width(), 640);
  // The adapter's centred crop of 640 x 480 to 16:9, offset by the
  // capturer's 10.
  const int crop_y = (480 - scaled->cropHeight()) / 2;
  EXPECT_EQ(scaled->cropX(), 10 + (640 - scaled->cropWidth()) / 2);
  EXPECT_EQ(scaled->cropY(), crop_y & ~1);
  EXPECT_EQ(scaled->cropWidth() * 9, scaled->cropHeight() * 16);
}

TEST_F(PlatformVideoTrackSourceTest, RotationIsAppliedWhenTheSinksWantIt) {
  Listen(true);
  std::shared_ptr<RTCI420Buffer> buffer = RTCI420Buffer::initWithWidth(64, 36);
  source_->OnCapturedFrame(DAREvuroFrame::initWithBuffer(buffer, 90, 1000));
  ASSERT_EQ(sink_.frames.size(), 1u);
  const VideoFrame& out = sink_.frames[0];
  EXPECT_EQ(out.rotation(), kVideoRotation_0);
  EXPECT_EQ(out.video_frame_buffer()->type(), VideoFrameBuffer::Type::kI420);
  EXPECT_EQ(out.width(), 36);
  EXPECT_EQ(out.height(), 64);
}

TEST_F(PlatformVideoTrackSourceTest, AFrameTheAdapterRefusesReachesNoSink) {
  Listen(false);
  source_->OnOutputFormatRequest(64, 36, 1);
  std::shared_ptr<RTCI420Buffer> buffer = RTCI420Buffer::initWithWidth(64, 36);
  source_->OnCapturedFrame(DAREvuroFrame::initWithBuffer(buffer, 0, 0));
  // 10 ms later at one frame a second: dropped.
  source_->OnCapturedFrame(
      DAREvuroFrame::initWithBuffer(buffer, 0, 10000000LL));
  EXPECT_EQ(sink_.frames.size(), 1u);
  // An I420 frame scaled down is cropped and scaled into a new buffer.
  source_->OnOutputFormatRequest(32, 18, 0);
  source_->OnCapturedFrame(
      DAREvuroFrame::initWithBuffer(buffer, 0, 3000000000LL));
  ASSERT_EQ(sink_.frames.size(), 2u);
  EXPECT_EQ(sink_.frames[1].width(), 32);
  EXPECT_EQ(sink_.frames[1].video_frame_buffer()->type(),
            VideoFrameBuffer::Type::kI420);
}

TEST(PlatformVideoTrackSourceAloneTest, AlignsOutputSizesToFour) {
  PlatformVideoTrackSource source;
  FrameLog sink;
  source.AddOrUpdateSink(&sink, VideoSinkWants());
  source.OnOutputFormatRequest(30, 30, 30);
  std::shared_ptr<RTCI420Buffer> buffer = RTCI420Buffer::initWithWidth(62, 62);
  source.OnCapturedFrame(DAREvuroFrame::initWithBuffer(buffer, 0, 1000));
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_EQ(sink.frames[0].width() % 4, 0);
  source.RemoveSink(&sink);
}

}  // namespace
}  // namespace vexo
