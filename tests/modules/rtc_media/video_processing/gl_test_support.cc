#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vexo {
namespace testing_support {
namespace {

// Before main, so before any EGL display opens.
const bool kShaderCacheOff =
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

std::string TempPath(const std::string& name) {
  static int serial = 0;
  return ::testing::TempDir() + "effect_frames_" + std::to_string(::getpid()) +
         "_" + std::to_string(serial++) + "_" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

bool RunScript(const std::string& arguments) {
  const std::string command =
      std::string("bash " VEXO_TEST_DATA_DIR "/video/effect_frames.sh ") +
      arguments;
  return std::system(command.c_str()) == 0;
}

}  // namespace

std::vector<uint8_t> MakeTestFrame(int32_t width,
                                   int32_t height,
                                   const char* pix_fmt) {
  const std::string out = TempPath(std::string(pix_fmt) + ".raw");
  if (!RunScript("frame " + std::to_string(width) + " " +
                 std::to_string(height) + " " + pix_fmt + " " + out)) {
    ADD_FAILURE() << "ffmpeg could not make a testsrc2 frame (" << pix_fmt
                  << "); is the Debian package ffmpeg installed?";
    return {};
  }
  std::vector<uint8_t> frame = ReadAll(out);
  std::remove(out.c_str());
  return frame;
}

std::string MakeTestPng(int32_t width, int32_t height, double alpha) {
  const std::string out = TempPath("stamp.png");
  if (!RunScript("png " + std::to_string(width) + " " + std::to_string(height) +
                 " " + std::to_string(alpha) + " " + out)) {
    ADD_FAILURE() << "ffmpeg could not make a PNG; is the Debian package "
                     "ffmpeg installed?";
    return std::string();
  }
  return out;
}

std::vector<uint8_t> FfmpegOverlay(const std::vector<uint8_t>& frame,
                                   int32_t width,
                                   int32_t height,
                                   const std::string& png,
                                   int32_t x,
                                   int32_t y) {
  const std::string in = TempPath("under.yuv");
  const std::string out = TempPath("overlaid.yuv");
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(frame.data()),
               static_cast<std::streamsize>(frame.size()));
  }
  const bool ran =
      RunScript("overlay " + std::to_string(width) + " " +
                std::to_string(height) + " " + in + " " + png + " " +
                std::to_string(x) + " " + std::to_string(y) + " " + out);
  std::remove(in.c_str());
  if (!ran) {
    ADD_FAILURE() << "ffmpeg could not overlay the PNG";
    return {};
  }
  std::vector<uint8_t> result = ReadAll(out);
  std::remove(out.c_str());
  return result;
}

std::vector<uint8_t> SwscaleRgba(const std::vector<uint8_t>& frame,
                                 int32_t width,
                                 int32_t height,
                                 const char* pix_fmt,
                                 const char* matrix,
                                 const char* range) {
  const std::string in = TempPath(std::string(pix_fmt) + ".in");
  const std::string out = TempPath("out.rgba");
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(frame.data()),
               static_cast<std::streamsize>(frame.size()));
  }
  const bool ran = RunScript("rgba " + std::to_string(width) + " " +
                             std::to_string(height) + " " + pix_fmt + " " +
                             matrix + " " + range + " " + in + " " + out);
  std::remove(in.c_str());
  if (!ran) {
    ADD_FAILURE() << "ffmpeg could not convert the frame to RGBA";
    return {};
  }
  std::vector<uint8_t> rgba = ReadAll(out);
  std::remove(out.c_str());
  return rgba;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t size) {
  double sum = 0;
  for (size_t i = 0; i < size; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (size == 0 || sum == 0)
    return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(size) / sum);
}

double PsnrRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty())
    return 0;
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3)
      continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++count;
  }
  if (sum == 0)
    return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / sum);
}

bool MesaShaderCacheDisabled() {
  const char* value = std::getenv("MESA_SHADER_CACHE_DISABLE");
  return kShaderCacheOff && value && std::strcmp(value, "true") == 0;
}

void GlContextTest::SetUp() {
  ASSERT_TRUE(MesaShaderCacheDisabled());
  EglContextHelper::Create(&helper_);
  ASSERT_TRUE(InitEGLContext(&helper_)) << kNoEglContext;
  ASSERT_TRUE(EglContextHelper::MakeCurrent(&helper_)) << kNoEglContext;
}

void GlContextTest::TearDown() {
  if (helper_) {
    EglContextHelper::ClearCurrent(&helper_);
    EglContextHelper::Destroy(&helper_);
  }
}

}  // namespace testing_support
}  // namespace vexo
