#include "media_engine/video/video_frame_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "libyuv/convert.h"
#include "libyuv/scale.h"

namespace vexo {
namespace {

TEST(I420BufferTest, Layout) {
  auto b = I420Buffer::Create(5, 3);
  EXPECT_EQ(5, b->StrideY());
  EXPECT_EQ(3, b->StrideU());
  EXPECT_EQ(3, b->StrideV());
  EXPECT_EQ(27u, b->allocation_size());
  EXPECT_EQ(15, b->DataU() - b->DataY());
  EXPECT_EQ(21, b->DataV() - b->DataY());
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b->DataY()) % 64);
  b->SetBlack();
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(0, b->DataY()[i]);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(128, b->DataU()[i]);
    EXPECT_EQ(128, b->DataV()[i]);
  }
  EXPECT_EQ(b.get(), b->ToI420().get());
}

TEST(I420BufferTest, CropOffsetsRoundDownToEven) {
  auto src = I420Buffer::Create(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      src->MutableDataY()[y * 8 + x] = static_cast<uint8_t>(y * 8 + x);
  for (int i = 0; i < 16; ++i) {
    src->MutableDataU()[i] = static_cast<uint8_t>(100 + i);
    src->MutableDataV()[i] = static_cast<uint8_t>(200 + i);
  }
  auto dst = I420Buffer::Create(2, 2);
  dst->CropAndScaleFrom(*src, 3, 5, 2, 2);
  // Y from column 2, row 4; chroma from column 1, row 2.
  EXPECT_EQ(4 * 8 + 2, dst->DataY()[0]);
  EXPECT_EQ(100 + 2 * 4 + 1, dst->DataU()[0]);
  EXPECT_EQ(200 + 2 * 4 + 1, dst->DataV()[0]);
}

TEST(VideoFrameTest, BuilderDefaults) {
  VideoFrame frame = VideoFrame::Builder()
                         .set_video_frame_buffer(I420Buffer::Create(4, 2))
                         .build();
  EXPECT_EQ(0, frame.id());
  EXPECT_EQ(0, frame.timestamp_us());
  EXPECT_EQ(0u, frame.timestamp());
  EXPECT_EQ(kVideoRotation_0, frame.rotation());
  EXPECT_FALSE(frame.color_space());
  EXPECT_EQ(4, frame.width());
  VideoFrame empty = VideoFrame::Builder().build();
  EXPECT_EQ(0, empty.width());
  EXPECT_EQ(0, empty.height());
}

// Frames of ffmpeg's testsrc2 pattern, as yuv420p and nv12.
std::string FfmpegFrame(const char* pix_fmt, int w, int h) {
  const std::string cmd =
      "ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
      std::to_string(h) + ":rate=1 -frames:v 1 -pix_fmt " + pix_fmt +
      " -f rawvideo - 2>/dev/null";
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe)
    return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
    out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST(I420BufferTest, AgainstLibyuvOnTestsrc2) {
  const int w = 640, h = 360;
  const std::string i420 = FfmpegFrame("yuv420p", w, h);
  const std::string nv12 = FfmpegFrame("nv12", w, h);
  if (i420.empty())
    GTEST_FAIL() << "ffmpeg is missing (scripts/install_deps.sh)";
  ASSERT_EQ(static_cast<size_t>(w * h * 3 / 2), i420.size());
  ASSERT_EQ(i420.size(), nv12.size());
  const uint8_t* y = reinterpret_cast<const uint8_t*>(i420.data());
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + (w / 2) * (h / 2);
  auto src = I420Buffer::Copy(w, h, y, w, u, w / 2, v, w / 2);

  // Four quarter turns give the frame back; 90 swaps the size.
  auto r90 = I420Buffer::Rotate(*src, kVideoRotation_90);
  EXPECT_EQ(360, r90->width());
  EXPECT_EQ(640, r90->height());
  EXPECT_EQ(640, I420Buffer::Rotate(*src, kVideoRotation_180)->width());
  auto back = I420Buffer::Rotate(
      *I420Buffer::Rotate(*I420Buffer::Rotate(*r90, kVideoRotation_90),
                          kVideoRotation_90),
      kVideoRotation_90);
  EXPECT_EQ(0, memcmp(back->DataY(), src->DataY(), w * h));

  // Crop and scale equals libyuv's box scaling of the cropped planes.
  auto scaled = I420Buffer::Create(320, 180);
  scaled->CropAndScaleFrom(*src, 80, 0, 480, 360);
  std::vector<uint8_t> ref(320 * 180 * 3 / 2);
  libyuv::I420Scale(y + 80, w, u + 40, w / 2, v + 40, w / 2, 480, 360,
                    ref.data(), 320, ref.data() + 320 * 180, 160,
                    ref.data() + 320 * 180 + 160 * 90, 160, 320, 180,
                    libyuv::kFilterBox);
  EXPECT_EQ(0, memcmp(ref.data(), scaled->DataY(), 320 * 180));
  EXPECT_EQ(0, memcmp(ref.data() + 320 * 180, scaled->DataU(), 160 * 90));

  // NV12 of the same picture scales to the same I420 pixels.
  const uint8_t* ny = reinterpret_cast<const uint8_t*>(nv12.data());
  const uint8_t* nuv = ny + w * h;
  auto from_nv12 = I420Buffer::Create(320, 180);
  NV12Scaler scaler;
  scaler.NV12ToI420Scale(ny, w, nuv, w, w, h, from_nv12->MutableDataY(), 320,
                         from_nv12->MutableDataU(), 160,
                         from_nv12->MutableDataV(), 160, 320, 180);
  auto from_i420 = I420Buffer::Create(320, 180);
  from_i420->ScaleFrom(*src);
  EXPECT_EQ(0, memcmp(from_nv12->DataY(), from_i420->DataY(), 320 * 180));
  EXPECT_EQ(0, memcmp(from_nv12->DataV(), from_i420->DataV(), 160 * 90));

  // NV12 to NV12: the interleaved result carries the same U and V.
  std::vector<uint8_t> scratch;
  std::vector<uint8_t> dst(320 * 180 * 3 / 2);
  NV12Scale(&scratch, ny, w, nuv, w, w, h, dst.data(), 320,
            dst.data() + 320 * 180, 320, 320, 180);
  EXPECT_EQ(0, memcmp(dst.data(), from_i420->DataY(), 320 * 180));
  EXPECT_EQ(from_i420->DataU()[0], dst[320 * 180]);
  EXPECT_EQ(from_i420->DataV()[0], dst[320 * 180 + 1]);
  // Equal sizes copy.
  std::vector<uint8_t> same(nv12.size());
  NV12Scale(&scratch, ny, w, nuv, w, w, h, same.data(), w, same.data() + w * h,
            w, w, h);
  EXPECT_EQ(0, memcmp(same.data(), nv12.data(), nv12.size()));
}

}  // namespace
}  // namespace vexo
