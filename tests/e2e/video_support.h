// Video helpers of the end-to-end call tests, benchmarks and checks: I420
// pictures of ffmpeg's testsrc2, a frame number written into the luma plane
// as a row of blocks that survives lossy coding, its reading back, and the
// PSNR of a received picture against its source.
#ifndef TESTS_E2E_VIDEO_SUPPORT_H_
#define TESTS_E2E_VIDEO_SUPPORT_H_

#include <stdio.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace video_support {

// One I420 picture, planes packed without padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> u;
  std::vector<uint8_t> v;
};

// `count` pictures of ffmpeg's testsrc2 at `width`x`height` and `fps`;
// empty when ffmpeg is missing or fails.
inline std::vector<Picture> TestSource(int width,
                                       int height,
                                       int fps,
                                       int count) {
  std::vector<Picture> pictures;
  const std::string command =
      "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=" +
      std::to_string(width) + "x" + std::to_string(height) +
      ":rate=" + std::to_string(fps) + " -frames:v " + std::to_string(count) +
      " -pix_fmt yuv420p -f rawvideo - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return pictures;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 4;
  for (int i = 0; i < count; ++i) {
    Picture p;
    p.width = width;
    p.height = height;
    p.y.resize(luma);
    p.u.resize(chroma);
    p.v.resize(chroma);
    if (fread(p.y.data(), 1, luma, pipe) != luma ||
        fread(p.u.data(), 1, chroma, pipe) != chroma ||
        fread(p.v.data(), 1, chroma, pipe) != chroma)
      break;
    pictures.push_back(std::move(p));
  }
  if (pclose(pipe) != 0 || static_cast<int>(pictures.size()) != count)
    pictures.clear();
  return pictures;
}

// The frame number code: 16 blocks of 16x16 luma pixels along the top
// left of the picture, 12 bits of the number (most significant first) and
// a 4-bit check (the number's three nibbles summed, plus 5, modulo 16), so
// that a picture without a code (all dark, all bright, the source without
// a stamp) reads as none. A set bit is luma 235, a clear one 16, and the
// chroma under the code is neutral; whole macroblocks of flat colour keep
// their level through any reasonable coding.
constexpr int kCodeBlock = 16;
constexpr int kCodeBits = 16;
constexpr int kNumberBits = 12;

// The description of `p` as an I420 frame in memory, for buildVideoFrame;
// it points into `p`, which must outlive the frame's building.
inline vexortc::VideoFrameDescription I420Description(const Picture& p) {
  vexortc::VideoFrameDescription d;
  d.frame_type = vexortc::kVideoFrameTypeRawMemory;
  d.pixel_format = vexortc::kVideoPixelFormatI420;
  d.plane_data[0] = const_cast<uint8_t*>(p.y.data());
  d.plane_data[1] = const_cast<uint8_t*>(p.u.data());
  d.plane_data[2] = const_cast<uint8_t*>(p.v.data());
  d.plane_stride[0] = p.width;
  d.plane_stride[1] = p.width / 2;
  d.plane_stride[2] = p.width / 2;
  d.width = p.width;
  d.height = p.height;
  return d;
}

inline int CodeCheck(int number) {
  return ((number & 15) + ((number >> 4) & 15) + ((number >> 8) & 15) + 5) & 15;
}

// Writes `number` (taken modulo 4096) into the picture's code blocks.
inline void StampNumber(Picture* p, int number) {
  number &= (1 << kNumberBits) - 1;
  const int word = (number << 4) | CodeCheck(number);
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const bool set = (word >> (kCodeBits - 1 - bit)) & 1;
    for (int row = 0; row < kCodeBlock; ++row) {
      uint8_t* line =
          p->y.data() + static_cast<size_t>(row) * p->width + bit * kCodeBlock;
      for (int col = 0; col < kCodeBlock; ++col)
        line[col] = set ? 235 : 16;
    }
    const int half = kCodeBlock / 2;
    for (int row = 0; row < half; ++row) {
      const size_t at = static_cast<size_t>(row) * (p->width / 2) + bit * half;
      for (int col = 0; col < half; ++col) {
        p->u[at + col] = 128;
        p->v[at + col] = 128;
      }
    }
  }
}

// The number in a luma plane of `width` pixels with rows `stride` apart
// (at least 256 x 16), or -1 when the code does not check. Each block is
// read from its inner 8x8 pixels, away from edges coding may smear.
inline int ReadNumber(const uint8_t* y, int stride, int width, int height) {
  if (!y || width < kCodeBits * kCodeBlock || height < kCodeBlock)
    return -1;
  int word = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    int sum = 0;
    for (int row = 4; row < 12; ++row) {
      const uint8_t* line =
          y + static_cast<size_t>(row) * stride + bit * kCodeBlock;
      for (int col = 4; col < 12; ++col)
        sum += line[col];
    }
    word = (word << 1) | (sum / 64 >= 126 ? 1 : 0);
  }
  const int number = word >> 4;
  return (word & 15) == CodeCheck(number) ? number : -1;
}

// PSNR in dB of a luma plane (rows `stride` apart) against the source
// picture's, over the rows below the code; 99 when they are equal.
inline double LumaPsnr(const Picture& source, const uint8_t* y, int stride) {
  double squared = 0;
  size_t count = 0;
  for (int row = kCodeBlock; row < source.height; ++row) {
    const uint8_t* a =
        source.y.data() + static_cast<size_t>(row) * source.width;
    const uint8_t* b = y + static_cast<size_t>(row) * stride;
    for (int col = 0; col < source.width; ++col) {
      const double d = static_cast<double>(a[col]) - b[col];
      squared += d * d;
    }
    count += static_cast<size_t>(source.width);
  }
  if (count == 0 || squared <= 0)
    return 99;
  return 10 * std::log10(255.0 * 255.0 * count / squared);
}

}  // namespace video_support
}  // namespace e2e

#endif  // TESTS_E2E_VIDEO_SUPPORT_H_
