#include "media_engine/video_frame/nbr_video_frame.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "libyuv/convert.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "libyuv/scale_argb.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame_helper.h"
#include "media_engine/video_frame/nbr_video_frame_helper_cpu.h"
#include "media_engine/video_frame/nbr_video_frame_helper_pixel_buffer.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr int kW = 33;
constexpr int kH = 19;
constexpr int kCW = (kW + 1) / 2;
constexpr int kCH = (kH + 1) / 2;

std::vector<uint8_t> ReadTestFile(const std::string& name) {
  std::string path = std::string(VEXO_TEST_DATA_DIR) + "/media_engine/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing test data " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Copies packed rows into a frame plane.
void FillPlane(NBRVideoFrame* frame,
               int plane,
               const uint8_t* src,
               int row_bytes,
               int rows) {
  for (int r = 0; r < rows; ++r)
    memcpy(frame->plane_data(plane) + r * frame->stride(plane),
           src + r * row_bytes, row_bytes);
}

// The 33 x 19 reference picture in `format`, packed (rows without padding;
// NV12 and NV21 with their chroma rows after the luma rows). ARGB, RGBA and
// NV21 are reordered from the BGRA and NV12 files. Empty when the file is
// missing or the format has no reference.
std::vector<uint8_t> PackedPicture(int32_t format) {
  switch (format) {
    case kPixelFormatNV12:
      return ReadTestFile("testsrc2_33x19.nv12");
    case kPixelFormatNV21: {
      auto d = ReadTestFile("testsrc2_33x19.nv12");
      for (size_t i = kW * kH; i + 1 < d.size(); i += 2)
        std::swap(d[i], d[i + 1]);
      return d;
    }
    case kPixelFormatUYVY:
      return ReadTestFile("testsrc2_33x19.uyvy422");
    case kPixelFormatRGB24:
      return ReadTestFile("testsrc2_33x19.rgb24");
    case kPixelFormatBGRA:
    case kPixelFormatARGB:
    case kPixelFormatRGBA: {
      auto d = ReadTestFile("testsrc2_33x19.bgra");
      for (size_t i = 0; i + 3 < d.size(); i += 4) {
        const uint8_t b = d[i], g = d[i + 1], r = d[i + 2], a = d[i + 3];
        if (format == kPixelFormatARGB) {
          d[i] = a, d[i + 1] = r, d[i + 2] = g, d[i + 3] = b;
        } else if (format == kPixelFormatRGBA) {
          d[i] = r, d[i + 1] = g, d[i + 2] = b, d[i + 3] = a;
        }
      }
      return d;
    }
    default:
      return {};
  }
}

// Octets of one packed row of plane 0 and of the chroma plane (0: none).
int PackedRow(int32_t format) {
  switch (format) {
    case kPixelFormatNV12:
    case kPixelFormatNV21:
      return kW;
    case kPixelFormatUYVY:
      return 4 * kCW;
    case kPixelFormatRGB24:
      return 3 * kW;
    default:
      return 4 * kW;
  }
}

bool IsBiPlanar(int32_t format) {
  return format == kPixelFormatNV12 || format == kPixelFormatNV21;
}

// A CPU frame of the 33 x 19 reference picture in `format`.
std::unique_ptr<NBRVideoFrame> LoadFrame(int32_t format) {
  auto data = PackedPicture(format);
  const size_t expected = static_cast<size_t>(PackedRow(format)) * kH +
                          (IsBiPlanar(format) ? 2 * kCW * kCH : 0);
  if (data.size() != expected)
    return nullptr;
  auto frame = NBRVideoFrame::Create(kW, kH, format, kMemoryTypeCpu, nullptr);
  if (!frame)
    return nullptr;
  FillPlane(frame.get(), 0, data.data(), PackedRow(format), kH);
  if (IsBiPlanar(format))
    FillPlane(frame.get(), 1, data.data() + kW * kH, 2 * kCW, kCH);
  return frame;
}

// Plain I420 image used as the reference side of comparisons.
struct I420Image {
  I420Image(int w, int h)
      : width(w),
        height(h),
        y(w * h),
        u(((w + 1) / 2) * ((h + 1) / 2)),
        v(u.size()) {}
  int width, height;
  std::vector<uint8_t> y, u, v;
  int cw() const { return (width + 1) / 2; }
  int ch() const { return (height + 1) / 2; }
};

// Compares the visible part of an I420 frame with a reference image.
void ExpectSameI420(const I420Image& ref, const NBRVideoFrame& frame) {
  ASSERT_EQ(ref.width, frame.width());
  ASSERT_EQ(ref.height, frame.height());
  for (int r = 0; r < ref.height; ++r)
    ASSERT_EQ(0, memcmp(ref.y.data() + r * ref.width,
                        frame.plane_data(0) + r * frame.stride(0), ref.width))
        << "Y row " << r;
  for (int r = 0; r < ref.ch(); ++r) {
    ASSERT_EQ(0, memcmp(ref.u.data() + r * ref.cw(),
                        frame.plane_data(1) + r * frame.stride(1), ref.cw()))
        << "U row " << r;
    ASSERT_EQ(0, memcmp(ref.v.data() + r * ref.cw(),
                        frame.plane_data(2) + r * frame.stride(2), ref.cw()))
        << "V row " << r;
  }
}

// The reference picture converted by the libyuv routine of its layout.
I420Image ReferenceI420Of(int32_t format) {
  I420Image ref(kW, kH);
  auto d = PackedPicture(format);
  const int row = PackedRow(format);
  uint8_t* y = ref.y.data();
  uint8_t* u = ref.u.data();
  uint8_t* v = ref.v.data();
  // libyuv names packed layouts by little-endian words: octets B,G,R,A are
  // its "ARGB", A,R,G,B its "BGRA", R,G,B,A its "ABGR", R,G,B its "RAW".
  switch (format) {
    case kPixelFormatNV12:
      libyuv::NV12ToI420(d.data(), kW, d.data() + kW * kH, 2 * kCW, y, kW, u,
                         kCW, v, kCW, kW, kH);
      break;
    case kPixelFormatNV21:
      libyuv::NV21ToI420(d.data(), kW, d.data() + kW * kH, 2 * kCW, y, kW, u,
                         kCW, v, kCW, kW, kH);
      break;
    case kPixelFormatUYVY:
      libyuv::UYVYToI420(d.data(), row, y, kW, u, kCW, v, kCW, kW, kH);
      break;
    case kPixelFormatRGB24:
      libyuv::RAWToI420(d.data(), row, y, kW, u, kCW, v, kCW, kW, kH);
      break;
    case kPixelFormatBGRA:
      libyuv::ARGBToI420(d.data(), row, y, kW, u, kCW, v, kCW, kW, kH);
      break;
    case kPixelFormatARGB:
      libyuv::BGRAToI420(d.data(), row, y, kW, u, kCW, v, kCW, kW, kH);
      break;
    case kPixelFormatRGBA:
      libyuv::ABGRToI420(d.data(), row, y, kW, u, kCW, v, kCW, kW, kH);
      break;
  }
  return ref;
}

class ToI420Test : public ::testing::TestWithParam<int32_t> {};

TEST_P(ToI420Test, MatchesLibyuvExactly) {
  auto source = LoadFrame(GetParam());
  ASSERT_TRUE(source);
  source->set_route_tag(7);
  source->set_route_subtag(9);
  auto converted = source->ToI420(nullptr);
  ASSERT_TRUE(converted);
  EXPECT_EQ(kPixelFormatI420, converted->pixel_format());
  EXPECT_NE(source->first_memory(), converted->first_memory());
  EXPECT_EQ(7, converted->route_tag());
  EXPECT_EQ(9, converted->route_subtag());
  ExpectSameI420(ReferenceI420Of(GetParam()), *converted);
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         ToI420Test,
                         ::testing::Values(kPixelFormatNV12,
                                           kPixelFormatNV21,
                                           kPixelFormatUYVY,
                                           kPixelFormatRGB24,
                                           kPixelFormatBGRA,
                                           kPixelFormatARGB,
                                           kPixelFormatRGBA));

TEST(NBRVideoFrameTest, ToI420OfI420CpuFrameSharesBlock) {
  auto frame = NBRVideoFrame::CreateI420(16, 16);
  ASSERT_TRUE(frame);
  auto copy = frame->ToI420(nullptr);
  ASSERT_TRUE(copy);
  EXPECT_EQ(frame->first_memory(), copy->first_memory());
  EXPECT_EQ(frame->plane_data(0), copy->plane_data(0));
}

TEST(NBRVideoFrameTest, LayoutSizesAndStrides) {
  EXPECT_EQ(416319u,
            NBRCpuFrameHelper::MemorySize(kPixelFormatI420, 641, 361, 64));
  EXPECT_EQ(345663u,
            NBRCpuFrameHelper::MemorySize(kPixelFormatNV12, 640, 360, 0));
  EXPECT_EQ(0u, NBRCpuFrameHelper::MemorySize(8, 640, 360, 64));

  auto frame = NBRVideoFrame::Create(641, 481, kPixelFormatI420, kMemoryTypeCpu,
                                     nullptr);
  ASSERT_TRUE(frame);
  EXPECT_EQ(768, frame->stride(0));
  EXPECT_EQ(384, frame->stride(1));
  EXPECT_EQ(384, frame->stride(2));
  uint8_t* base = frame->plane_data(0);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(base) % 64);
  EXPECT_EQ(base + 768 * 481, frame->plane_data(1));
  EXPECT_EQ(frame->plane_data(1) + 384 * 241, frame->plane_data(2));

  auto nv12 = NBRVideoFrame::CreateNV12(640, 360);
  ASSERT_TRUE(nv12);
  EXPECT_EQ(640, nv12->stride(0));
  EXPECT_EQ(640, nv12->stride(1));
  EXPECT_EQ(345663u, nv12->first_memory()->as_cpu_memory()->size());
}

TEST(NBRVideoFrameTest, PlaneCountAndMemoryTypeDefaults) {
  EXPECT_EQ(1, NBRVideoFrame(kPixelFormatRGB24).plane_count());
  EXPECT_EQ(2, NBRVideoFrame(kPixelFormatNV21).plane_count());
  EXPECT_EQ(3, NBRVideoFrame(kPixelFormatI420).plane_count());
  EXPECT_EQ(kMemoryTypeCpu, NBRVideoFrame(kPixelFormatI420).memory_type());
  EXPECT_FALSE(NBRVideoFrame::CreateTexture(16, 16, 5));
  auto texture = NBRVideoFrame::CreateTexture(16, 16, kPixelFormatTexture2D);
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->memories().empty());
}

// Crop-and-scale cases of the reference picture (as I420) against libyuv.
struct ScaleCase {
  int dst_w, dst_h, mode, filter;
};

// Names the case in test output, e.g. "17x11_mode1_filter3".
void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.dst_w << "x" << c.dst_h << "_mode" << c.mode << "_filter"
      << c.filter;
}

class I420ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(I420ScaleTest, MatchesLibyuv) {
  const ScaleCase c = GetParam();
  auto source = LoadFrame(kPixelFormatRGB24)->ToI420(nullptr);
  ASSERT_TRUE(source);
  auto scaled =
      source->CropAndScale(c.dst_w, c.dst_h, c.mode, nullptr, c.filter);
  ASSERT_TRUE(scaled);

  // The centred crop rectangle of the crop-to-fill modes.
  int cw = kW, chh = kH, x = 0, y = 0;
  if (c.mode == 0 || c.mode == 2) {
    cw = std::min(c.dst_w * kH / c.dst_h, kW);
    chh = std::min(c.dst_h * kW / c.dst_w, kH);
    y = (kH - chh) / 2;
    x = (kW - cw) / 4 * 2;
  }
  I420Image ref(c.dst_w, c.dst_h);
  libyuv::I420Scale(source->plane_data(0) + y * source->stride(0) + x,
                    source->stride(0),
                    source->plane_data(1) + (y / 2) * source->stride(1) + x / 2,
                    source->stride(1),
                    source->plane_data(2) + (y / 2) * source->stride(2) + x / 2,
                    source->stride(2), cw, chh, ref.y.data(), ref.width,
                    ref.u.data(), ref.cw(), ref.v.data(), ref.cw(), ref.width,
                    ref.height, static_cast<libyuv::FilterMode>(c.filter));
  ExpectSameI420(ref, *scaled);
}

INSTANTIATE_TEST_SUITE_P(OddSizes,
                         I420ScaleTest,
                         ::testing::Values(ScaleCase{17, 11, 1, 3},
                                           ScaleCase{17, 11, 1, 0},
                                           ScaleCase{20, 20, 0, 2},
                                           ScaleCase{13, 7, 2, 1},
                                           ScaleCase{65, 37, 1, 3},
                                           ScaleCase{31, 9, 0, 3}),
                         [](const auto& info) {
                           return ::testing::PrintToString(info.param);
                         });

TEST(NBRVideoFrameTest, Nv12CropAndScaleMatchesSplitScaleMerge) {
  auto source = LoadFrame(kPixelFormatNV12);
  ASSERT_TRUE(source);
  const int dw = 15, dh = 9;
  auto scaled = source->CropAndScale(dw, dh, 0, nullptr, 3);
  ASSERT_TRUE(scaled);
  // Reference: centred crop, chroma split, I420 scale, merge.
  const int cw = std::min(dw * kH / dh, kW), chh = std::min(dh * kW / dw, kH);
  const int y = (kH - chh) / 2, x = (kW - cw) / 4 * 2;
  std::vector<uint8_t> su(kCW * kCH), sv(kCW * kCH);
  libyuv::SplitUVPlane(source->plane_data(1) + (y / 2) * source->stride(1) + x,
                       source->stride(1), su.data(), kCW, sv.data(), kCW,
                       (cw + 1) / 2, (chh + 1) / 2);
  I420Image ref(dw, dh);
  libyuv::I420Scale(source->plane_data(0) + y * source->stride(0) + x,
                    source->stride(0), su.data(), kCW, sv.data(), kCW, cw, chh,
                    ref.y.data(), dw, ref.u.data(), ref.cw(), ref.v.data(),
                    ref.cw(), dw, dh, libyuv::kFilterBox);
  std::vector<uint8_t> uv(2 * ref.cw() * ref.ch());
  libyuv::MergeUVPlane(ref.u.data(), ref.cw(), ref.v.data(), ref.cw(),
                       uv.data(), 2 * ref.cw(), ref.cw(), ref.ch());
  for (int r = 0; r < dh; ++r)
    ASSERT_EQ(0, memcmp(ref.y.data() + r * dw,
                        scaled->plane_data(0) + r * scaled->stride(0), dw));
  for (int r = 0; r < ref.ch(); ++r)
    ASSERT_EQ(
        0, memcmp(uv.data() + r * 2 * ref.cw(),
                  scaled->plane_data(1) + r * scaled->stride(1), 2 * ref.cw()));
}

TEST(NBRVideoFrameTest, FourOctetCropAndScaleMatchesLibyuv) {
  auto source = LoadFrame(kPixelFormatBGRA);
  ASSERT_TRUE(source);
  const int dw = 11, dh = 7;
  auto scaled = source->CropAndScale(dw, dh, 1, nullptr, 2);
  ASSERT_TRUE(scaled);
  // Non-I420 sources always take the crop-to-fill path.
  const int cw = std::min(dw * kH / dh, kW), chh = std::min(dh * kW / dw, kH);
  const int y = (kH - chh) / 2, x = (kW - cw) / 4 * 2;
  std::vector<uint8_t> ref(4 * dw * dh);
  libyuv::ARGBScale(source->plane_data(0) + y * source->stride(0) + 4 * x,
                    source->stride(0), cw, chh, ref.data(), 4 * dw, dw, dh,
                    libyuv::kFilterBilinear);
  for (int r = 0; r < dh; ++r)
    ASSERT_EQ(0, memcmp(ref.data() + r * 4 * dw,
                        scaled->plane_data(0) + r * scaled->stride(0), 4 * dw));
}

TEST(NBRVideoFrameTest, FitModeLettersBoxesIntoBlack) {
  auto source = NBRVideoFrame::CreateI420(1280, 720);
  ASSERT_TRUE(source);
  libyuv::I420Rect(source->plane_data(0), source->stride(0),
                   source->plane_data(1), source->stride(1),
                   source->plane_data(2), source->stride(2), 0, 0, 1280, 720,
                   200, 60, 90);
  auto fitted = source->CropAndScale(640, 640, 3, nullptr, 3);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(16, fitted->plane_data(0)[0]);
  EXPECT_EQ(16, fitted->plane_data(0)[139 * fitted->stride(0)]);
  EXPECT_EQ(200, fitted->plane_data(0)[140 * fitted->stride(0)]);
  EXPECT_EQ(200, fitted->plane_data(0)[499 * fitted->stride(0) + 639]);
  EXPECT_EQ(16, fitted->plane_data(0)[500 * fitted->stride(0)]);
  EXPECT_EQ(128, fitted->plane_data(1)[0]);
  EXPECT_EQ(60, fitted->plane_data(1)[70 * fitted->stride(1)]);
}

TEST(NBRVideoFrameTest, FitModeScalesLikeLibyuvIntoTheCentredRectangle) {
  auto source = LoadFrame(kPixelFormatRGB24)->ToI420(nullptr);
  ASSERT_TRUE(source);
  // 33 x 19 into 20 x 20: 20 x 11 (19 * 20 / 33), 4 luma and 2 chroma rows
  // down.
  auto fitted = source->CropAndScale(20, 20, 3, nullptr, 2);
  ASSERT_TRUE(fitted);
  I420Image ref(20, 11);
  libyuv::I420Scale(
      source->plane_data(0), source->stride(0), source->plane_data(1),
      source->stride(1), source->plane_data(2), source->stride(2), kW, kH,
      ref.y.data(), ref.width, ref.u.data(), ref.cw(), ref.v.data(), ref.cw(),
      ref.width, ref.height, libyuv::kFilterBilinear);
  for (int r = 0; r < ref.height; ++r)
    ASSERT_EQ(0, memcmp(ref.y.data() + r * ref.width,
                        fitted->plane_data(0) + (r + 4) * fitted->stride(0),
                        ref.width))
        << "Y row " << r;
  for (int r = 0; r < ref.ch(); ++r) {
    ASSERT_EQ(0, memcmp(ref.u.data() + r * ref.cw(),
                        fitted->plane_data(1) + (r + 2) * fitted->stride(1),
                        ref.cw()))
        << "U row " << r;
  }
  EXPECT_EQ(16, fitted->plane_data(0)[3 * fitted->stride(0)]);
  EXPECT_EQ(16, fitted->plane_data(0)[15 * fitted->stride(0)]);
}

TEST(NBRVideoFrameTest, FitModePillarBoxesTallSources) {
  auto source = NBRVideoFrame::CreateI420(720, 1280);
  ASSERT_TRUE(source);
  libyuv::I420Rect(source->plane_data(0), source->stride(0),
                   source->plane_data(1), source->stride(1),
                   source->plane_data(2), source->stride(2), 0, 0, 720, 1280,
                   200, 60, 90);
  // 720 x 1280 into 640 x 640 fits as 360 x 640, 140 columns in.
  auto fitted = source->CropAndScale(640, 640, 3, nullptr, 0);
  ASSERT_TRUE(fitted);
  const uint8_t* y = fitted->plane_data(0) + 320 * fitted->stride(0);
  EXPECT_EQ(16, y[139]);
  EXPECT_EQ(200, y[140]);
  EXPECT_EQ(200, y[499]);
  EXPECT_EQ(16, y[500]);
  const uint8_t* v = fitted->plane_data(2) + 160 * fitted->stride(2);
  EXPECT_EQ(128, v[69]);
  EXPECT_EQ(90, v[70]);
  EXPECT_EQ(90, v[249]);
  EXPECT_EQ(128, v[250]);
}

TEST(NBRVideoFrameTest, I420ToNv12MatchesLibyuv) {
  auto source = LoadFrame(kPixelFormatRGB24)->ToI420(nullptr);
  ASSERT_TRUE(source);
  auto nv12 = NBRVideoFrame::CreateNV12(kW, kH);
  ASSERT_TRUE(nv12);
  ASSERT_EQ(0, NBRCpuFrameHelper::Instance()->Convert(nv12.get(), *source));
  std::vector<uint8_t> y(kW * kH), uv(2 * kCW * kCH);
  libyuv::I420ToNV12(source->plane_data(0), source->stride(0),
                     source->plane_data(1), source->stride(1),
                     source->plane_data(2), source->stride(2), y.data(), kW,
                     uv.data(), 2 * kCW, kW, kH);
  for (int r = 0; r < kH; ++r)
    ASSERT_EQ(0, memcmp(y.data() + r * kW,
                        nv12->plane_data(0) + r * nv12->stride(0), kW));
  for (int r = 0; r < kCH; ++r)
    ASSERT_EQ(0, memcmp(uv.data() + r * 2 * kCW,
                        nv12->plane_data(1) + r * nv12->stride(1), 2 * kCW));
  // NV12 into NV12 shares the block.
  auto shared = NBRVideoFrame(kPixelFormatNV12);
  ASSERT_EQ(0, NBRCpuFrameHelper::Instance()->Convert(&shared, *nv12));
  EXPECT_EQ(nv12->first_memory(), shared.first_memory());
  EXPECT_EQ(nv12->plane_data(1), shared.plane_data(1));
}

TEST(NBRVideoFrameTest, SizesWhoseStridesOverflowAreRefused) {
  // 4 x 2^29 octets per row does not fit a 32-bit stride.
  const int32_t wide = 1 << 29;
  EXPECT_EQ(0u, NBRCpuFrameHelper::MemorySize(kPixelFormatARGB, wide, 2, 64));
  test::LogCapture log;
  EXPECT_FALSE(NBRVideoFrame::Create(wide, 2, kPixelFormatARGB, kMemoryTypeCpu,
                                     nullptr));
  EXPECT_TRUE(log.Contains("unsupported frame size"));
  // The same width is fine for a one-octet luma row.
  EXPECT_NE(0u,
            NBRCpuFrameHelper::MemorySize(kPixelFormatNV12, wide / 64, 2, 64));
}

TEST(NBRVideoFrameTest, LayoutClearsPlanesTheFormatDoesNotHave) {
  auto source = NBRVideoFrame::CreateI420(16, 16);
  ASSERT_TRUE(source);
  // A shallow copy carries the source's plane pointers; giving it memory of
  // a layout with fewer planes must not leave any of them behind.
  auto argb = source->ShallowCopy();
  argb->set_pixel_format(kPixelFormatARGB);
  ASSERT_EQ(
      0, NBRVideoFrame::allocate_memory(argb.get(), kMemoryTypeCpu, nullptr));
  EXPECT_NE(source->plane_data(0), argb->plane_data(0));
  EXPECT_EQ(nullptr, argb->plane_data(1));
  EXPECT_EQ(nullptr, argb->plane_data(2));
  EXPECT_EQ(0, argb->stride(1));
  auto reserved = source->ShallowCopy();
  reserved->set_pixel_format(8);
  ASSERT_EQ(0, NBRVideoFrame::allocate_memory(reserved.get(), kMemoryTypeCpu,
                                              nullptr));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(nullptr, reserved->plane_data(i)) << i;
}

TEST(NBRVideoFrameTest, CropAndScaleRefusals) {
  auto source = NBRVideoFrame::CreateI420(64, 48);
  ASSERT_TRUE(source);
  {
    test::LogCapture log;
    EXPECT_FALSE(source->CropAndScale(0, 10, 0, nullptr, 0));
    EXPECT_FALSE(log.Contains("failed"));
  }
  test::LogCapture log;
  EXPECT_FALSE(source->CropAndScale(32, 24, 0, nullptr, 9));
  EXPECT_TRUE(log.Contains("failed to crop and scale: 3"));

  NBRVideoFrame no_planes(kPixelFormatI420);
  no_planes.set_width(32);
  no_planes.set_height(24);
  EXPECT_EQ(1, NBRCpuFrameHelper::Instance()->CropAndScale(&no_planes, *source,
                                                           0, 0));
}

TEST(NBRVideoFrameTest, SwscaleFiltersProduceTheAskedSize) {
  auto source = LoadFrame(kPixelFormatRGB24)->ToI420(nullptr);
  ASSERT_TRUE(source);
  for (int filter = 4; filter <= 8; ++filter) {
    auto scaled = source->CropAndScale(20, 12, 1, nullptr, filter);
    ASSERT_TRUE(scaled) << filter;
    EXPECT_EQ(20, scaled->width());
    EXPECT_EQ(12, scaled->height());
  }
}

TEST(NBRVideoFrameTest, AnalysisResultFollowsAspectRatio) {
  auto source = NBRVideoFrame::CreateI420(1280, 720);
  ASSERT_TRUE(source);
  source->set_analysis_result(std::make_shared<std::vector<uint8_t>>(4, 1));
  EXPECT_TRUE(source->CropAndScale(640, 360, 0, nullptr, 0)->analysis_result());
  EXPECT_FALSE(
      source->CropAndScale(640, 640, 0, nullptr, 0)->analysis_result());
  EXPECT_TRUE(source->CropAndScale(640, 640, 1, nullptr, 0)->analysis_result());
}

TEST(NBRVideoFrameTest, CropInPlaceMovesPlanes) {
  auto frame = NBRVideoFrame::CreateI420(640, 480);
  ASSERT_TRUE(frame);
  uint8_t* y = frame->plane_data(0);
  uint8_t* u = frame->plane_data(1);
  uint8_t* v = frame->plane_data(2);
  EXPECT_FALSE(frame->crop_in_place(600, 0, 100, 50));
  EXPECT_FALSE(frame->crop_in_place(-1, 0, 10, 10));
  ASSERT_TRUE(frame->crop_in_place(3, 5, 100, 50));
  EXPECT_EQ(y + 4 * frame->stride(0) + 2, frame->plane_data(0));
  EXPECT_EQ(u + 2 * frame->stride(1) + 1, frame->plane_data(1));
  EXPECT_EQ(v + 2 * frame->stride(2) + 1, frame->plane_data(2));
  EXPECT_EQ(100, frame->width());
  EXPECT_EQ(50, frame->height());

  NBRVideoFrame no_memory(kPixelFormatI420);
  no_memory.set_width(64);
  no_memory.set_height(64);
  EXPECT_FALSE(no_memory.crop_in_place(2, 2, 8, 8));
  EXPECT_EQ(nullptr, no_memory.plane_data(0));
  EXPECT_EQ(64, no_memory.width());
}

TEST(NBRVideoFrameTest, DeepCopyOwnsItsPixelsShallowCopySharesThem) {
  auto source = LoadFrame(kPixelFormatNV12);
  ASSERT_TRUE(source);
  source->set_timestamp_us(1234);
  source->set_property(0, NbrMessageValue::FromUint32(5));
  auto shallow = source->ShallowCopy();
  EXPECT_EQ(source->first_memory(), shallow->first_memory());
  EXPECT_EQ(1234, shallow->timestamp_us());
  ASSERT_NE(nullptr, shallow->find_property(0));
  EXPECT_EQ(5u, shallow->find_property(0)->AsUint32());

  auto deep = source->DeepCopy(nullptr);
  ASSERT_TRUE(deep);
  EXPECT_NE(source->first_memory(), deep->first_memory());
  for (int r = 0; r < kH; ++r)
    ASSERT_EQ(0, memcmp(source->plane_data(0) + r * source->stride(0),
                        deep->plane_data(0) + r * deep->stride(0), kW));
  // Odd width: the chroma row holds 17 pairs, 34 octets.
  for (int r = 0; r < kCH; ++r)
    ASSERT_EQ(0, memcmp(source->plane_data(1) + r * source->stride(1),
                        deep->plane_data(1) + r * deep->stride(1), 2 * kCW));
}

TEST(NBRVideoFrameTest, SetBlackPaintsCpuFrames) {
  auto i420 = NBRVideoFrame::CreateI420(5, 3);
  ASSERT_TRUE(i420);
  i420->set_black();
  EXPECT_EQ(16, i420->plane_data(0)[4]);
  EXPECT_EQ(128, i420->plane_data(1)[2]);
  EXPECT_EQ(128, i420->plane_data(2)[0]);
  auto nv12 = NBRVideoFrame::CreateNV12(5, 3);
  ASSERT_TRUE(nv12);
  nv12->set_black();
  EXPECT_EQ(16, nv12->plane_data(0)[2 * nv12->stride(0)]);
  EXPECT_EQ(128, nv12->plane_data(1)[nv12->stride(1) + 5]);

  // A bottom-up view (negative strides) is left alone rather than painted
  // over a size computed from a negative stride.
  auto view = nv12->ShallowCopy();
  view->set_plane_data(0, nv12->plane_data(0) + 2 * nv12->stride(0));
  view->set_stride(0, -nv12->stride(0));
  view->set_plane_data(1, nv12->plane_data(1) + nv12->stride(1));
  view->set_stride(1, -nv12->stride(1));
  view->set_black();
  view->clear_planes();
  EXPECT_EQ(16, nv12->plane_data(0)[0]);
  EXPECT_EQ(128, nv12->plane_data(1)[0]);
}

TEST(NBRVideoFrameTest, CpuConvertRefusesUnknownFormats) {
  NBRVideoFrame dst(kPixelFormatI420);
  auto src =
      NBRVideoFrame::Create(8, 8, kPixelFormatRGB24, kMemoryTypeCpu, nullptr);
  ASSERT_TRUE(src);
  src->set_pixel_format(8);
  EXPECT_EQ(3, NBRCpuFrameHelper::Instance()->Convert(&dst, *src));
  NBRVideoFrame rgba_dst(kPixelFormatRGBA);
  EXPECT_EQ(3, NBRCpuFrameHelper::Instance()->Convert(&rgba_dst, *src));
}

TEST(NBRVideoFrameTest, FramesFromPoolReuseBlocks) {
  NBRFramePool pool(1, 2, kMemoryTypeCpu, kPixelFormatI420, 64, 48, 0, nullptr);
  auto a =
      NBRVideoFrame::Create(64, 48, kPixelFormatI420, kMemoryTypeCpu, &pool);
  auto b =
      NBRVideoFrame::Create(64, 48, kPixelFormatI420, kMemoryTypeCpu, &pool);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_FALSE(
      NBRVideoFrame::Create(64, 48, kPixelFormatI420, kMemoryTypeCpu, &pool));
  auto copy = a->ShallowCopy();  // Keeps a's block busy.
  NBRMemory* block = a->first_memory().get();
  a.reset();
  EXPECT_FALSE(
      NBRVideoFrame::Create(64, 48, kPixelFormatI420, kMemoryTypeCpu, &pool));
  copy.reset();
  auto c =
      NBRVideoFrame::Create(64, 48, kPixelFormatI420, kMemoryTypeCpu, &pool);
  ASSERT_TRUE(c);
  EXPECT_EQ(block, c->first_memory().get());
  EXPECT_EQ(2u, pool.created_count());
}

TEST(NBRVideoFrameTest, PoolBlockTooSmallIsRefused) {
  NBRFramePool pool(1, 1, kMemoryTypeCpu, kPixelFormatI420, 16, 16, 0, nullptr);
  EXPECT_FALSE(
      NBRVideoFrame::Create(64, 48, kPixelFormatI420, kMemoryTypeCpu, &pool));
}

// ------------------------------------------------------------ pixel buffers

std::unique_ptr<NBRVideoFrame> PixelBufferNv12FromTestData() {
  auto frame = NBRVideoFrame::Create(kW, kH, kPixelFormatNV12,
                                     kMemoryTypePixelBuffer, nullptr);
  if (!frame)
    return nullptr;
  CVPixelBufferRef pb =
      frame->first_memory()->as_pixel_buffer_memory()->pixel_buffer();
  if (!pb)
    return nullptr;
  auto d = ReadTestFile("testsrc2_33x19.nv12");
  CVPixelBufferLockBaseAddress(pb, 0);
  auto* y = static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(pb, 0));
  auto* uv = static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(pb, 1));
  for (int r = 0; r < kH; ++r)
    memcpy(y + r * CVPixelBufferGetBytesPerRowOfPlane(pb, 0), d.data() + r * kW,
           kW);
  for (int r = 0; r < kCH; ++r)
    memcpy(uv + r * CVPixelBufferGetBytesPerRowOfPlane(pb, 1),
           d.data() + kW * kH + r * 2 * kCW, 2 * kCW);
  CVPixelBufferUnlockBaseAddress(pb, 0);
  return frame;
}

TEST(NBRPixelBufferFrameTest, ToI420MatchesLibyuvAndUnlocks) {
  auto frame = PixelBufferNv12FromTestData();
  ASSERT_TRUE(frame);
  EXPECT_EQ(kMemoryTypePixelBuffer, frame->memory_type());
  auto converted = frame->ToI420(nullptr);
  ASSERT_TRUE(converted);
  EXPECT_EQ(kMemoryTypeCpu, converted->memory_type());
  ExpectSameI420(ReferenceI420Of(kPixelFormatNV12), *converted);
  EXPECT_EQ(
      0, CVPixelBufferGetLockCount(
             frame->first_memory()->as_pixel_buffer_memory()->pixel_buffer()));
}

TEST(NBRPixelBufferFrameTest, CropAndScaleMatchesCpuPath) {
  auto frame = PixelBufferNv12FromTestData();
  ASSERT_TRUE(frame);
  auto cpu = LoadFrame(kPixelFormatNV12);
  ASSERT_TRUE(cpu);
  auto pb_scaled = frame->CropAndScale(16, 10, 0, nullptr, 3);
  auto cpu_scaled = cpu->CropAndScale(16, 10, 0, nullptr, 3);
  ASSERT_TRUE(pb_scaled);
  ASSERT_TRUE(cpu_scaled);
  EXPECT_EQ(kMemoryTypePixelBuffer, pb_scaled->memory_type());
  auto a = pb_scaled->ToI420(nullptr);
  auto b = cpu_scaled->ToI420(nullptr);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  for (int r = 0; r < 10; ++r)
    ASSERT_EQ(0, memcmp(a->plane_data(0) + r * a->stride(0),
                        b->plane_data(0) + r * b->stride(0), 16));
}

TEST(NBRPixelBufferFrameTest, CopyAndBlackAndRefusals) {
  auto frame = PixelBufferNv12FromTestData();
  ASSERT_TRUE(frame);
  auto copy = frame->DeepCopy(nullptr);
  ASSERT_TRUE(copy);
  EXPECT_NE(frame->first_memory(), copy->first_memory());
  auto a = frame->ToI420(nullptr);
  auto b = copy->ToI420(nullptr);
  ExpectSameI420(ReferenceI420Of(kPixelFormatNV12), *b);

  copy->set_black();
  auto black = copy->ToI420(nullptr);
  ASSERT_TRUE(black);
  EXPECT_EQ(0, black->plane_data(0)[0]);  // Pixel buffers use luma 0.
  EXPECT_EQ(128, black->plane_data(1)[0]);

  NBRVideoFrame nv12_dst(kPixelFormatNV12);
  EXPECT_EQ(3,
            NBRPixelBufferFrameHelper::Instance()->Convert(&nv12_dst, *frame));
  EXPECT_EQ(
      3, NBRPixelBufferFrameHelper::Instance()->ConvertFrom(*frame, &nv12_dst));
}

TEST(NBRPixelBufferFrameTest, CreationErrors) {
  {
    test::LogCapture log;
    NBRCVPixelBufferMemory block(0, 480, kPixelFormatNV12, 0);
    EXPECT_EQ(nullptr, block.pixel_buffer());
    EXPECT_TRUE(log.Contains("unsupported resolution[0 * 480]"));
  }
  {
    test::LogCapture log;
    NBRCVPixelBufferMemory block(16, 16, kPixelFormatRGB24, 0);
    EXPECT_EQ(nullptr, block.pixel_buffer());
    EXPECT_TRUE(log.Contains("unsupported pixel format!"));
  }
  NBRCVPixelBufferMemory full(16, 16, kPixelFormatI420, 4);
  EXPECT_EQ(kCVPixelFormatType_420YpCbCr8PlanarFullRange,
            CVPixelBufferGetPixelFormatType(full.pixel_buffer()));
  EXPECT_EQ(kPixelFormatI420, full.pixel_format());
  NBRCVPixelBufferMemory limited(16, 16, kPixelFormatI420, 1);
  EXPECT_EQ(kCVPixelFormatType_420YpCbCr8Planar,
            CVPixelBufferGetPixelFormatType(limited.pixel_buffer()));
}

TEST(NBRPixelBufferFrameTest, MemoryRetainsAndReleases) {
  CVPixelBufferRef pb = nullptr;
  ASSERT_EQ(kCVReturnSuccess,
            CVPixelBufferCreate(nullptr, 8, 8, kCVPixelFormatType_32BGRA,
                                nullptr, &pb));
  {
    NBRCVPixelBufferMemory block(pb);
    EXPECT_EQ(2, CVPixelBufferGetRetainCount(pb));
    EXPECT_EQ(kPixelFormatBGRA, block.pixel_format());
  }
  EXPECT_EQ(1, CVPixelBufferGetRetainCount(pb));
  CVPixelBufferRelease(pb);
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

// Packed reference frames wrapped in pixel buffers with padded rows.
class PixelBufferConvertTest
    : public ::testing::TestWithParam<std::pair<int32_t, OSType>> {};

TEST_P(PixelBufferConvertTest, ToI420MatchesLibyuv) {
  const int32_t format = GetParam().first;
  const OSType type = GetParam().second;
  const int row = PackedRow(format);
  auto data = PackedPicture(format);
  ASSERT_EQ(static_cast<size_t>(row * kH), data.size());
  CVPixelBufferRef pb = nullptr;
  ASSERT_EQ(kCVReturnSuccess,
            CVPixelBufferCreate(nullptr, kW, kH, type, nullptr, &pb));
  ASSERT_GT(CVPixelBufferGetBytesPerRow(pb), static_cast<size_t>(row));
  CVPixelBufferLockBaseAddress(pb, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(pb));
  for (int r = 0; r < kH; ++r)
    memcpy(base + r * CVPixelBufferGetBytesPerRow(pb), data.data() + r * row,
           row);
  CVPixelBufferUnlockBaseAddress(pb, 0);

  NBRVideoFrame frame(format);
  frame.set_width(kW);
  frame.set_height(kH);
  frame.set_memory(std::make_shared<NBRCVPixelBufferMemory>(pb));
  CVPixelBufferRelease(pb);
  auto converted = frame.ToI420(nullptr);
  ASSERT_TRUE(converted);
  ExpectSameI420(ReferenceI420Of(format), *converted);
}

INSTANTIATE_TEST_SUITE_P(
    Types,
    PixelBufferConvertTest,
    ::testing::Values(
        std::make_pair(kPixelFormatUYVY, kCVPixelFormatType_422YpCbCr8),
        std::make_pair(kPixelFormatBGRA, kCVPixelFormatType_32BGRA),
        std::make_pair(kPixelFormatARGB, kCVPixelFormatType_32ARGB)),
    [](const auto& info) {
      return "format" + std::to_string(info.param.first);
    });

}  // namespace
}  // namespace nbr
