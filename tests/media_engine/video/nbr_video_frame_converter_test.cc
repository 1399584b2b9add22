// Conversions between media-base frames and the media engine's raw frames:
// CPU planes wrapped without a copy and kept alive by the wrapper, pixel
// buffers shared both ways, timestamps, attachments and colour presets
// carried, NV12 converted to I420 for a media-base sink, and a frame without
// buffer when the conversion fails.
#include "media_engine/video/nbr_video_frame_converter.h"

#include <list>
#include <memory>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/video_frame_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {
namespace nbr_video_frame_converter_test {

using vexo::I420Buffer;
using vexo::VideoFrame;
using vexo::VideoFrameBuffer;

// A buffer of a kind the converter does not take.
class OtherKindBuffer : public VideoFrameBuffer {
 public:
  Type type() const override { return Type::kI444; }
  int width() const override { return 16; }
  int height() const override { return 16; }
  rtc::scoped_refptr<vexo::I420BufferInterface> ToI420() override {
    return nullptr;
  }
};

// I420Buffer::Create makes a RefCountedObject<I420Buffer>.
bool HasOneRef(const rtc::scoped_refptr<I420Buffer>& buffer) {
  return static_cast<const rtc::RefCountedObject<I420Buffer>*>(buffer.get())
      ->HasOneRef();
}

void FillI420(I420Buffer* buffer) {
  for (int y = 0; y < buffer->height(); ++y) {
    for (int x = 0; x < buffer->width(); ++x)
      buffer->MutableDataY()[y * buffer->StrideY() + x] =
          static_cast<uint8_t>(x + y);
  }
  for (int y = 0; y < buffer->ChromaHeight(); ++y) {
    for (int x = 0; x < buffer->ChromaWidth(); ++x) {
      buffer->MutableDataU()[y * buffer->StrideU() + x] =
          static_cast<uint8_t>(100 + x);
      buffer->MutableDataV()[y * buffer->StrideV() + x] =
          static_cast<uint8_t>(200 + y);
    }
  }
}

TEST(ConvertToNBRVideoFrameTest, I420PlanesAreWrappedAndKeptAlive) {
  rtc::scoped_refptr<I420Buffer> buffer =
      I420Buffer::Create(641, 361, 656, 336, 336);
  FillI420(buffer.get());
  std::unique_ptr<NBRVideoFrame> frame;
  {
    VideoFrame media =
        VideoFrame::Builder().set_video_frame_buffer(buffer).build();
    frame = ConvertToNBRVideoFrame(media);
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(kPixelFormatI420, frame->pixel_format());
  EXPECT_EQ(kMemoryTypeCpu, frame->memory_type());
  EXPECT_EQ(641, frame->width());
  EXPECT_EQ(361, frame->height());
  const NBRCpuMemory* cpu = frame->first_memory()->as_cpu_memory();
  ASSERT_NE(nullptr, cpu);
  // No copy: the block and the planes point into the buffer.
  EXPECT_EQ(buffer->DataY(), cpu->data());
  EXPECT_EQ(656u * 361 + 672u * 181, cpu->size());
  EXPECT_EQ(buffer->DataU(), frame->plane_data(1));
  EXPECT_EQ(buffer->DataV(), frame->plane_data(2));
  EXPECT_EQ(656, frame->stride(0));
  EXPECT_EQ(336, frame->stride(1));
  EXPECT_EQ(336, frame->stride(2));
  // The media frame is gone; the block still holds the buffer.
  EXPECT_FALSE(HasOneRef(buffer));
  // A copy of the frame shares the block: the buffer lives on.
  auto copy = std::make_unique<NBRVideoFrame>(*frame);
  frame.reset();
  EXPECT_FALSE(HasOneRef(buffer));
  copy.reset();
  EXPECT_TRUE(HasOneRef(buffer));
}

TEST(ConvertToNBRVideoFrameTest, TimesRotationPresetAndAttachmentsRoundTrip) {
  auto handle = std::make_shared<std::vector<uint8_t>>(3, 7);
  auto analysis = std::make_shared<std::vector<uint8_t>>(2, 9);
  auto metadata = std::make_shared<int>(42);
  VideoColorSpace bt709_full(1, 1, 1, VideoColorSpace::kFull);
  VideoFrame media = VideoFrame::Builder()
                         .set_video_frame_buffer(I420Buffer::Create(32, 16))
                         .set_timestamp_us(1000000)
                         .set_timestamp_rtp(123456)
                         .set_ntp_time_ms(777)
                         .set_rotation(vexo::kVideoRotation_270)
                         .set_color_space(&bt709_full)
                         .set_attachment(handle)
                         .set_attachment_list({metadata})
                         .set_list_attachment(analysis)
                         .build();
  std::unique_ptr<NBRVideoFrame> frame = ConvertToNBRVideoFrame(media);
  ASSERT_TRUE(frame);
  EXPECT_EQ(1000000000, frame->timestamp_ns());
  uint64_t vcap_ns = 0;
  ASSERT_TRUE(frame->find_side_data(vcap, &vcap_ns));
  EXPECT_EQ(1000000000u, vcap_ns);
  EXPECT_EQ(123456, frame->rtp_timestamp());
  EXPECT_EQ(777, frame->ntp_time_ms());
  EXPECT_EQ(270, frame->rotation());
  EXPECT_EQ(4, frame->video_range());
  EXPECT_EQ(handle, frame->native_handle());
  EXPECT_EQ(analysis, frame->analysis_result());
  ASSERT_EQ(1u, frame->metadata_list().size());
  EXPECT_EQ(metadata, frame->metadata_list().front());

  VideoFrame back = ConvertToMediaVideoFrame(*frame);
  EXPECT_EQ(1000000, back.timestamp_us());
  EXPECT_EQ(123456u, back.timestamp());
  EXPECT_EQ(777, back.ntp_time_ms());
  EXPECT_EQ(vexo::kVideoRotation_270, back.rotation());
  ASSERT_TRUE(back.color_space());
  EXPECT_EQ(1, back.color_space()->primaries());
  EXPECT_EQ(1, back.color_space()->transfer());
  EXPECT_EQ(1, back.color_space()->matrix());
  EXPECT_EQ(VideoColorSpace::kFull, back.color_space()->range());
  EXPECT_EQ(handle, back.attachment());
  EXPECT_EQ(analysis, back.list_attachment());
  ASSERT_EQ(1u, back.attachment_list().size());
  EXPECT_EQ(metadata, back.attachment_list().front());
  // The I420 planes travel back without a copy.
  ASSERT_TRUE(back.video_frame_buffer());
  rtc::scoped_refptr<vexo::I420BufferInterface> i420 =
      back.video_frame_buffer()->ToI420();
  EXPECT_EQ(frame->plane_data(0), i420->DataY());
  EXPECT_EQ(32, i420->width());
  EXPECT_EQ(16, i420->height());
}

TEST(ConvertToNBRVideoFrameTest, OtherBufferKindsGiveAFrameWithoutMemory) {
  VideoFrame media =
      VideoFrame::Builder()
          .set_video_frame_buffer(rtc::make_ref_counted<OtherKindBuffer>())
          .set_timestamp_us(5)
          .build();
  std::unique_ptr<NBRVideoFrame> frame = ConvertToNBRVideoFrame(media);
  ASSERT_TRUE(frame);
  EXPECT_EQ(0, frame->pixel_format());
  EXPECT_FALSE(frame->first_memory());
  EXPECT_EQ(16, frame->width());
  EXPECT_EQ(5000, frame->timestamp_ns());
}

TEST(ConvertToMediaVideoFrameTest, ColourPresetZeroLeavesNoColourSpace) {
  auto frame = NBRVideoFrame::CreateI420(8, 8);
  frame->set_video_range(0);
  EXPECT_FALSE(ConvertToMediaVideoFrame(*frame).color_space());
  frame->set_video_range(1);
  VideoFrame media = ConvertToMediaVideoFrame(*frame);
  ASSERT_TRUE(media.color_space());
  EXPECT_EQ(1, media.color_space()->ToPreset());
}

TEST(ConvertToMediaVideoFrameTest, Nv12IsConvertedToI420) {
  auto frame = NBRVideoFrame::CreateNV12(6, 4);
  ASSERT_TRUE(frame);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      frame->plane_data(0)[y * frame->stride(0) + x] =
          static_cast<uint8_t>(10 * y + x);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      frame->plane_data(1)[y * frame->stride(1) + 2 * x] =
          static_cast<uint8_t>(50 + x);
      frame->plane_data(1)[y * frame->stride(1) + 2 * x + 1] =
          static_cast<uint8_t>(150 + y);
    }
  VideoFrame media = ConvertToMediaVideoFrame(*frame);
  ASSERT_TRUE(media.video_frame_buffer());
  EXPECT_EQ(VideoFrameBuffer::Type::kI420, media.video_frame_buffer()->type());
  rtc::scoped_refptr<vexo::I420BufferInterface> i420 =
      media.video_frame_buffer()->ToI420();
  ASSERT_EQ(6, i420->width());
  ASSERT_EQ(4, i420->height());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(10 * y + x, i420->DataY()[y * i420->StrideY() + x]);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(50 + x, i420->DataU()[y * i420->StrideU() + x]);
      EXPECT_EQ(150 + y, i420->DataV()[y * i420->StrideV() + x]);
    }
}

TEST(ConvertToMediaVideoFrameTest, FramesWithoutUsablePixelsGetNoBuffer) {
  // A format the I420 conversion does not take fails its check.
  auto texture = NBRVideoFrame::CreateTexture(16, 16, kPixelFormatTexture2D);
  ASSERT_TRUE(texture);
  texture->set_timestamp_ns(3000);
  VideoFrame media = ConvertToMediaVideoFrame(*texture);
  EXPECT_FALSE(media.video_frame_buffer());
  EXPECT_EQ(3, media.timestamp_us());

  // An I420 frame without planes is not wrapped.
  NBRVideoFrame empty(kPixelFormatI420);
  empty.set_width(16);
  empty.set_height(16);
  EXPECT_FALSE(ConvertToMediaVideoFrame(empty).video_frame_buffer());
  EXPECT_FALSE(MakeI420BufferAdapter(empty));
}

TEST(PixelBufferConversionTest, PixelBuffersAreSharedBothWays) {
  auto frame = NBRVideoFrame::Create(8, 4, kPixelFormatNV12,
                                     kMemoryTypePixelBuffer, nullptr);
  ASSERT_TRUE(frame);
  const NBRCVPixelBufferMemory* memory =
      frame->first_memory()->as_pixel_buffer_memory();
  ASSERT_NE(nullptr, memory);
  CVPixelBufferRef pixels = memory->pixel_buffer();
  ASSERT_NE(nullptr, pixels);
  ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(pixels, 0));
  auto* y =
      static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(pixels, 0));
  auto* uv =
      static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(pixels, 1));
  const size_t y_stride = CVPixelBufferGetBytesPerRowOfPlane(pixels, 0);
  const size_t uv_stride = CVPixelBufferGetBytesPerRowOfPlane(pixels, 1);
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 8; ++c)
      y[r * y_stride + c] = static_cast<uint8_t>(r * 8 + c);
  for (size_t r = 0; r < 2; ++r)
    for (size_t c = 0; c < 4; ++c) {
      uv[r * uv_stride + 2 * c] = 60;
      uv[r * uv_stride + 2 * c + 1] = 70;
    }
  CVPixelBufferUnlockBaseAddress(pixels, 0);
  const int retained = CVPixelBufferGetRetainCount(pixels);

  VideoFrame media = ConvertToMediaVideoFrame(*frame);
  ASSERT_TRUE(media.video_frame_buffer());
  EXPECT_EQ(VideoFrameBuffer::Type::kNative,
            media.video_frame_buffer()->type());
  EXPECT_EQ(8, media.width());
  EXPECT_EQ(4, media.height());
  EXPECT_EQ(retained + 1, CVPixelBufferGetRetainCount(pixels));

  // The native buffer's I420 form holds the pixels.
  rtc::scoped_refptr<vexo::I420BufferInterface> i420 =
      media.video_frame_buffer()->ToI420();
  ASSERT_TRUE(i420);
  EXPECT_EQ(8 * 3 + 5, i420->DataY()[3 * i420->StrideY() + 5]);
  EXPECT_EQ(60, i420->DataU()[0]);
  EXPECT_EQ(70, i420->DataV()[i420->StrideV() + 3]);

  // Back into the engine: the same pixel buffer, its format mapped.
  std::unique_ptr<NBRVideoFrame> again = ConvertToNBRVideoFrame(media);
  ASSERT_TRUE(again);
  EXPECT_EQ(kMemoryTypePixelBuffer, again->memory_type());
  EXPECT_EQ(kPixelFormatNV12, again->pixel_format());
  EXPECT_EQ(pixels,
            again->first_memory()->as_pixel_buffer_memory()->pixel_buffer());

  // Every holder releases its retain.
  again.reset();
  i420 = nullptr;
  media = ConvertToMediaVideoFrame(*NBRVideoFrame::CreateI420(2, 2));
  EXPECT_EQ(retained, CVPixelBufferGetRetainCount(pixels));
}

TEST(PixelBufferConversionTest, MakersRefuseMissingPixelBuffers) {
  EXPECT_FALSE(MakePixelBufferMemory(nullptr));
  EXPECT_FALSE(MakePixelBufferMemory(I420Buffer::Create(2, 2)));
  NBRCVPixelBufferMemory empty(nullptr);
  EXPECT_FALSE(MakeNativeFrameBuffer(empty));
}

}  // namespace nbr_video_frame_converter_test
}  // namespace nbr
