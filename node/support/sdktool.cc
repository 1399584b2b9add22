#include "node/support/sdktool.h"

#include <png.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace {

// Where each colour lies within a pixel's four octets.
struct SdkToolPixelLayout {
  int red;
  int green;
  int blue;
  int alpha;
};

constexpr SdkToolPixelLayout kSdkToolBgra = {2, 1, 0, 3};
constexpr SdkToolPixelLayout kSdkToolRgba = {0, 1, 2, 3};

// Undoes premultiplied alpha the way the platform's PNG writer does: each
// colour scaled by 255 / alpha with rounding, capped at 255; a fully
// transparent pixel keeps no colour.
uint8_t SdkToolUnpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 0)
    return 0;
  if (alpha == 255)
    return colour;
  unsigned value = (colour * 255u + alpha / 2u) / alpha;
  return static_cast<uint8_t>(value > 255u ? 255u : value);
}

void SdkToolAppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void SdkToolFlushPng(png_structp) {}

std::string SdkToolBase64(const std::vector<uint8_t>& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  if (i < data.size()) {
    uint32_t group = data[i] << 16;
    if (i + 1 < data.size())
      group |= data[i + 1] << 8;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += i + 1 < data.size() ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::string SdkToolToPng(const uint8_t* data,
                         uint32_t size,
                         int32_t width,
                         int32_t height,
                         const SdkToolPixelLayout& layout) {
  if (data == nullptr || width <= 0 || height <= 0)
    return std::string();
  uint64_t row_octets = static_cast<uint64_t>(width) * 4u;
  if (static_cast<uint64_t>(size) < row_octets * static_cast<uint64_t>(height))
    return std::string();
  // Callers hand the whole plane, stride * height octets.
  uint64_t stride = size / static_cast<uint64_t>(height);

  std::vector<uint8_t> straight(row_octets * height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = data + stride * y;
    uint8_t* out = straight.data() + row_octets * y;
    for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
      uint8_t alpha = in[layout.alpha];
      out[0] = SdkToolUnpremultiply(in[layout.red], alpha);
      out[1] = SdkToolUnpremultiply(in[layout.green], alpha);
      out[2] = SdkToolUnpremultiply(in[layout.blue], alpha);
      out[3] = alpha;
    }
  }

  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr)
    return std::string();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::string();
  }
  std::vector<uint8_t> encoded;
  std::vector<png_bytep> rows(height);
  for (int32_t y = 0; y < height; ++y)
    rows[y] = straight.data() + row_octets * y;
  // libpng reports its failures by a long jump back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &encoded, SdkToolAppendPng, SdkToolFlushPng);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return SdkToolBase64(encoded);
}

}  // namespace

std::string getDocPath() {
  std::string home;
  const char* env = getenv("HOME");
  if (env != nullptr && env[0] != '\0') {
    home = env;
  } else {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) ==
            0 &&
        found != nullptr && found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  return home + "/.vexortc/zolvan/electron";
}

std::string argb2Image(const uint8_t* data,
                       uint32_t size,
                       int32_t width,
                       int32_t height) {
  return SdkToolToPng(data, size, width, height, kSdkToolBgra);
}

std::string rgba2Image(const uint8_t* data,
                       uint32_t size,
                       int32_t width,
                       int32_t height) {
  return SdkToolToPng(data, size, width, height, kSdkToolRgba);
}
