#include "media_engine/video/platform_frame_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "media_engine/video/rtc_cv_pixel_buffer.h"

namespace vexo {
namespace {

std::vector<uint8_t> Ramp(size_t size, uint8_t start) {
  std::vector<uint8_t> octets(size);
  for (size_t i = 0; i < size; ++i)
    octets[i] = static_cast<uint8_t>(start + i * 7);
  return octets;
}

TEST(RTCI420BufferTest, OddWidthCopiesChromaRowsOfHalfTheWidthRoundedUp) {
  const int w = 5;
  const int h = 3;
  const std::vector<uint8_t> y = Ramp(w * h, 1);
  const std::vector<uint8_t> u = Ramp(3 * 2, 100);
  const std::vector<uint8_t> v = Ramp(3 * 2, 200);
  std::shared_ptr<RTCI420Buffer> buffer =
      RTCI420Buffer::initWithWidth(w, h, y.data(), u.data(), v.data());
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->chromaWidth(), 3);
  EXPECT_EQ(buffer->chromaHeight(), 2);
  for (int row = 0; row < h; ++row) {
    EXPECT_EQ(std::memcmp(buffer->dataY() + row * buffer->strideY(),
                          y.data() + row * w, w),
              0);
  }
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(std::memcmp(buffer->dataU() + row * buffer->strideU(),
                          u.data() + row * 3, 3),
              0);
    EXPECT_EQ(std::memcmp(buffer->dataV() + row * buffer->strideV(),
                          v.data() + row * 3, 3),
              0);
  }
  EXPECT_EQ(buffer->toI420(), buffer);
  auto strided = RTCMutableI420Buffer::initWithWidth(5, 3, 8, 4, 4);
  ASSERT_NE(strided, nullptr);
  EXPECT_EQ(strided->strideY(), 8);
  strided->mutableDataU()[0] = 9;
  EXPECT_EQ(strided->nativeI420Buffer()->DataU()[0], 9);
}

TEST(RTCI420BufferTest, NilInitsAnswerNull) {
  const uint8_t plane[8] = {0};
  EXPECT_EQ(RTCI420Buffer::initWithWidth(0, 2), nullptr);
  EXPECT_EQ(RTCI420Buffer::initWithWidth(2, -1), nullptr);
  EXPECT_EQ(RTCI420Buffer::initWithWidth(4, 2, 2, 2, 2), nullptr);
  EXPECT_EQ(RTCI420Buffer::initWithWidth(2, 2, plane, nullptr, plane), nullptr);
  EXPECT_EQ(RTCI420Buffer::initWithFrameBuffer(nullptr), nullptr);
  EXPECT_EQ(RTCMutableI420Buffer::initWithWidth(0, 0), nullptr);
  EXPECT_EQ(DAREvuroFrame::initWithBuffer(nullptr, 0, 1), nullptr);
  int pixels = 0;
  EXPECT_EQ(DAREvuroFrame::initWithPixelBuffer(&pixels, 90, 1), nullptr);
  EXPECT_EQ(DAREvuroFrame::initWithPixelBuffer(&pixels, 4, 4, 4, 4, 0, 0, 0, 1),
            nullptr);
}

TEST(DAREvuroFrameTest, NewI420FrameSharesAnI420BufferAndCarriesItsData) {
  std::shared_ptr<RTCI420Buffer> buffer = RTCI420Buffer::initWithWidth(4, 2);
  auto data = std::make_shared<std::vector<uint8_t>>(3, 1);
  std::shared_ptr<DAREvuroFrame> frame =
      DAREvuroFrame::initWithBuffer(buffer, 90, 12345, data, 3);
  ASSERT_NE(frame, nullptr);
  frame->setFlip(true);
  frame->setTimeStamp(77);
  std::shared_ptr<DAREvuroFrame> i420 = frame->newI420VideoFrame();
  ASSERT_NE(i420, nullptr);
  EXPECT_EQ(i420->buffer(), buffer);
  EXPECT_EQ(i420->rotation(), 90);
  EXPECT_EQ(i420->timeStampNs(), 12345);
  EXPECT_EQ(i420->extendedData(), data);
  EXPECT_EQ(i420->extendedDataLen(), 3);
  EXPECT_FALSE(i420->flip());
  EXPECT_EQ(i420->timeStamp(), 0);
  EXPECT_EQ(i420->width(), 4);
  std::shared_ptr<DAREvuroFrame> plain =
      DAREvuroFrame::initWithBuffer(buffer, 0, 1);
  EXPECT_EQ(plain->extendedData(), nullptr);
}

class RecordingDelegate : public DAREvuroCapturerDelegate {
 public:
  void capturerDidCaptureVideoFrame(
      DAREvuroCapturer*,
      const std::shared_ptr<DAREvuroFrame>&) override {}
};

TEST(DAREvuroCapturerTest, HoldsItsDelegateWeakly) {
  auto delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<DAREvuroCapturer> capturer =
      DAREvuroCapturer::initWithDelegate(delegate);
  EXPECT_EQ(capturer->delegate(), delegate);
  delegate.reset();
  EXPECT_EQ(capturer->delegate(), nullptr);
}

TEST(PlatformFrameBufferTest, WrapsObjectsBothWays) {
  std::shared_ptr<RTCI420Buffer> object = RTCI420Buffer::initWithWidth(6, 4);
  object->toI420();
  rtc::scoped_refptr<VideoFrameBuffer> native =
      rtc::make_ref_counted<PlatformFrameBuffer>(object);
  EXPECT_EQ(native->type(), VideoFrameBuffer::Type::kNative);
  EXPECT_EQ(native->width(), 6);
  EXPECT_EQ(native->height(), 4);
  EXPECT_FALSE(native->flip());
  rtc::scoped_refptr<I420BufferInterface> i420 = native->ToI420();
  ASSERT_TRUE(i420);
  EXPECT_EQ(i420->DataY(), object->dataY());
  EXPECT_EQ(i420->StrideU(), object->strideU());
  EXPECT_EQ(i420->ChromaWidth(), 3);
  // Back to the platform: the wrapped object itself.
  EXPECT_EQ(ToPlatformFrameBuffer(native), object);
  // Another kind: a new object over the buffer's I420 form.
  rtc::scoped_refptr<I420Buffer> plain = I420Buffer::Create(2, 2);
  std::shared_ptr<DAREvuroFrameBuffer> wrapped = ToPlatformFrameBuffer(plain);
  auto* as_i420 = dynamic_cast<RTCI420Buffer*>(wrapped.get());
  ASSERT_NE(as_i420, nullptr);
  EXPECT_EQ(as_i420->nativeI420Buffer().get(), plain.get());
  EXPECT_EQ(ToPlatformFrameBuffer(nullptr), nullptr);
}

}  // namespace
}  // namespace vexo
