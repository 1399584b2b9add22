#include "media_engine/video_frame/nbr_image_loader.h"

#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "libyuv/scale.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

std::vector<uint8_t> ReadImageFile(const std::string& name) {
  std::ifstream in(std::string(VEXO_TEST_DATA_DIR) + "/media_engine/" + name,
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

struct LoadedImage {
  int32_t result = -1;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

LoadedImage LoadImage(const NBRImageLoaderOptions& options,
                      const std::vector<uint8_t>& data) {
  NBRImageLoader loader(options);
  LoadedImage image;
  uint8_t* buffer = nullptr;
  int32_t size = 0;
  image.result =
      loader.decode(data.data(), static_cast<int32_t>(data.size()),
                    &image.width, &image.height, &buffer, &size, 16, 128, 128);
  if (buffer) {
    image.pixels.assign(buffer, buffer + size);
    delete[] buffer;
  }
  return image;
}

double PsnrOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

TEST(ImageLoaderTest, CropPathMatchesLibyuvCropOfTheSameFrame) {
  const std::vector<uint8_t> png = ReadImageFile("testsrc2_400x300.png");
  ASSERT_FALSE(png.empty());
  NBRImageLoaderOptions whole;  // target 0: the decoded size
  LoadedImage full = LoadImage(whole, png);
  ASSERT_EQ(0, full.result);
  ASSERT_EQ(400, full.width);
  ASSERT_EQ(300, full.height);
  ASSERT_EQ(400u * 300 * 3 / 2, full.pixels.size());

  NBRImageLoaderOptions crop;
  crop.target_width = 200;
  crop.target_height = 200;
  crop.crop = 1;
  LoadedImage cropped = LoadImage(crop, png);
  ASSERT_EQ(0, cropped.result);
  EXPECT_EQ(200, cropped.width);
  EXPECT_EQ(200, cropped.height);
  ASSERT_EQ(200u * 200 * 3 / 2, cropped.pixels.size());

  // The centred 300 x 300 square of the same I420 frame, scaled by libyuv.
  const uint8_t* y = full.pixels.data();
  const uint8_t* u = y + 400 * 300;
  const uint8_t* v = u + 200 * 150;
  std::vector<uint8_t> expected(200 * 200 * 3 / 2);
  libyuv::I420Scale(y + 50, 400, u + 25, 200, v + 25, 200, 300, 300,
                    expected.data(), 200, expected.data() + 40000, 100,
                    expected.data() + 50000, 100, 200, 200, libyuv::kFilterBox);
  EXPECT_EQ(expected, cropped.pixels);
}

TEST(ImageLoaderTest, OddSourceTakesScalePathCloseToFfmpeg) {
  test::LogCapture log;
  NBRImageLoaderOptions options;
  options.target_width = 200;
  options.target_height = 200;
  options.crop = 1;
  LoadedImage image = LoadImage(options, ReadImageFile("testsrc2_401x300.png"));
  ASSERT_EQ(0, image.result);
  EXPECT_TRUE(log.Contains("origin resolution 401 * 300, pixfmt "));
  const std::vector<uint8_t> reference =
      ReadImageFile("testsrc2_401x300_to_200x200_bicubic.yuv");
  ASSERT_EQ(reference.size(), image.pixels.size());
  const std::vector<uint8_t> ref_y(reference.begin(),
                                   reference.begin() + 40000);
  const std::vector<uint8_t> got_y(image.pixels.begin(),
                                   image.pixels.begin() + 40000);
  EXPECT_GT(PsnrOf(ref_y, got_y), 35.0);
  EXPECT_GT(PsnrOf(reference, image.pixels), 30.0);
}

TEST(ImageLoaderTest, FormatsAndOutputs) {
  struct Case {
    const char* file;
    int32_t image_format;
    int32_t output_format;
    int32_t w, h;
    size_t size;
  } cases[] = {
      {"testsrc2_400x300.jpg", 1, 0, 400, 300, 400 * 300 * 3 / 2},
      {"testsrc2_100x100.gif", 7, 0, 100, 100, 100 * 100 * 3 / 2},
      {"testsrc2_100x100.png", 0, 1, 100, 100, 100 * 100 * 4},
  };
  for (const Case& c : cases) {
    NBRImageLoaderOptions options;
    options.image_format = c.image_format;
    options.output_format = c.output_format;
    LoadedImage image = LoadImage(options, ReadImageFile(c.file));
    ASSERT_EQ(0, image.result) << c.file;
    EXPECT_EQ(c.w, image.width) << c.file;
    EXPECT_EQ(c.h, image.height) << c.file;
    EXPECT_EQ(c.size, image.pixels.size()) << c.file;
  }
  NBRImageLoaderOptions rgba;
  rgba.output_format = 1;
  LoadedImage image = LoadImage(rgba, ReadImageFile("testsrc2_100x100.png"));
  ASSERT_EQ(100u * 100 * 4, image.pixels.size());
  EXPECT_EQ(255, image.pixels[3]);  // opaque
}

TEST(ImageLoaderTest, OddTargetGivesStandardI420) {
  NBRImageLoaderOptions options;
  options.target_width = 101;
  options.target_height = 75;
  options.circle = 1;
  LoadedImage image = LoadImage(options, ReadImageFile("testsrc2_400x300.png"));
  ASSERT_EQ(0, image.result);
  EXPECT_EQ(101, image.width);
  EXPECT_EQ(75, image.height);
  EXPECT_EQ(static_cast<size_t>(101 * 75 + 2 * 51 * 38), image.pixels.size());
  // The last chroma row is masked too (whole planes).
  const size_t v_last = image.pixels.size() - 1;
  EXPECT_EQ(128, image.pixels[v_last]);
}

TEST(ImageLoaderTest, CircleKeepsCornersAtFillValues) {
  NBRImageLoaderOptions options;
  options.circle = 1;
  LoadedImage image = LoadImage(options, ReadImageFile("testsrc2_100x100.png"));
  ASSERT_EQ(0, image.result);
  const uint8_t* y = image.pixels.data();
  const uint8_t* u = y + 10000;
  const uint8_t* v = u + 2500;
  for (int corner : {0, 99, 99 * 100, 99 * 100 + 99})
    EXPECT_EQ(16, y[corner]) << corner;
  for (int corner : {0, 49, 49 * 50, 49 * 50 + 49}) {
    EXPECT_EQ(128, u[corner]) << corner;
    EXPECT_EQ(128, v[corner]) << corner;
  }
  // The centre is the picture.
  NBRImageLoaderOptions plain;
  LoadedImage unmasked =
      LoadImage(plain, ReadImageFile("testsrc2_100x100.png"));
  EXPECT_EQ(unmasked.pixels[50 * 100 + 50], y[50 * 100 + 50]);
}

TEST(ImageLoaderTest, CircleMaskFormula) {
  std::vector<uint8_t> buffer(8 * 8 * 3 / 2, 200);
  NBRApplyCircleMask(buffer.data(), 8, 8, 1, 2, 3);
  // r = 4: (0,0) is outside, (4,4) and (4,0) are on or inside.
  EXPECT_EQ(1, buffer[0]);
  EXPECT_EQ(200, buffer[4 * 8 + 4]);
  EXPECT_EQ(200, buffer[4]);
  EXPECT_EQ(1, buffer[7 * 8 + 7]);
  // Chroma: rc = 2 on a 4 x 4 grid.
  EXPECT_EQ(2, buffer[64]);
  EXPECT_EQ(200, buffer[64 + 2 * 4 + 2]);
  EXPECT_EQ(3, buffer[80]);
}

TEST(ImageLoaderTest, Base64Input) {
  const std::vector<uint8_t> png = ReadImageFile("testsrc2_100x100.png");
  std::string text = rtc::Base64::Encode(
      std::string(reinterpret_cast<const char*>(png.data()), png.size()));
  NBRImageLoaderOptions options;
  options.data_kind = 0;
  LoadedImage image =
      LoadImage(options, std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(0, image.result);
  EXPECT_EQ(100, image.width);
  const std::string nothing = "!!!!";
  EXPECT_EQ(-1, LoadImage(options,
                          std::vector<uint8_t>(nothing.begin(), nothing.end()))
                    .result);
}

TEST(ImageLoaderTest, Failures) {
  test::LogCapture log;
  NBRImageLoaderOptions options;
  const std::vector<uint8_t> garbage(64, 0x42);
  EXPECT_EQ(-1, LoadImage(options, garbage).result);
  options.data_kind = 5;
  EXPECT_EQ(-1,
            LoadImage(options, ReadImageFile("testsrc2_100x100.png")).result);
  EXPECT_TRUE(log.Contains("decode_with_data with invalid data type: 5"));
  // A truncated file.
  std::vector<uint8_t> png = ReadImageFile("testsrc2_400x300.png");
  png.resize(png.size() / 3);
  options.data_kind = 1;
  EXPECT_EQ(-1, LoadImage(options, png).result);

  NBRImageLoader loader(options);
  EXPECT_EQ(0, loader.status());
  loader.release();
  EXPECT_EQ(-1, loader.status());
  int32_t w, h, size;
  uint8_t* buffer = nullptr;
  EXPECT_EQ(-1, loader.decode(garbage.data(), 64, &w, &h, &buffer, &size, 16,
                              128, 128));
  EXPECT_TRUE(log.Contains("init decoder error!"));
  EXPECT_EQ(nullptr, buffer);
}

}  // namespace
}  // namespace nbr
