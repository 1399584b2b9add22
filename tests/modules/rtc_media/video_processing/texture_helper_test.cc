#include "modules/rtc_media/video_processing/texture_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "modules/rtc_media/video_processing/effect_gl.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

using TextureHelperTest = testing_support::GlContextTest;

TEST_F(TextureHelperTest, WriteThenReadGivesThePixelsBack) {
  EffectTextureFactory factory;
  EXPECT_NE(factory.frame_buffer(), 0u);
  struct FormatCase {
    uint32_t format;
    int32_t bytes;
  };
  const FormatCase cases[] = {
      {GL_RGBA, 4}, {GL_RGB, 3}, {0x8227 /* GL_RG */, 2}, {GL_RED, 1}};
  for (const FormatCase& c : cases) {
    // Odd sizes: rows that are not a multiple of four octets.
    EffectTexture* texture = factory.Create(7, 5, c.format, GL_LINEAR);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetTextureId(), 0u);
    EXPECT_EQ(texture->GetByteSize(), 7 * 5 * c.bytes);
    EXPECT_EQ(texture->GetPlatformBuffer(), nullptr);
    EXPECT_EQ(texture->GetUserValue(), 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(texture->GetByteSize()));
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(texture->WritePixels(pixels.data()), 0);
    std::vector<uint8_t> back(pixels.size() + 16, 0xEE);
    EXPECT_EQ(texture->ReadPixels(back.data()), 0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back.begin()))
        << c.format;
    // Nothing written past the texture's bytes.
    EXPECT_EQ(back[pixels.size()], 0xEE);
    factory.Release(&texture);
    EXPECT_EQ(texture, nullptr);
  }
  EffectTexture* none = nullptr;
  factory.Release(&none);  // null: nothing
}

TEST(EffectTextureGuardTest, BytesPerPixelDefaultsToRgba) {
  testing_support::EffectLogCapture log;
  EXPECT_EQ(BytesPerPixel(GL_RED), 1);
  EXPECT_EQ(BytesPerPixel(0x1234), 4);
  EXPECT_EQ(log.Count("bad color format! default to RGBA"), 1);
}

TEST_F(TextureHelperTest, AcquireTimesOutOrTakesASignal) {
  EffectTextureFactory factory;
  EffectTexture* texture = factory.Create(4, 4, GL_RGBA, GL_NEAREST);
  ASSERT_TRUE(texture->Acquire(0));  // count 1 -> 0
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(texture->Acquire(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(50));
  std::thread signaller([texture] { texture->Signal(); });
  EXPECT_TRUE(texture->Acquire(60000));
  signaller.join();
  // Release waits for the guard: give it back from another thread.
  std::thread giver([texture] { texture->Signal(); });
  factory.Release(&texture);
  giver.join();
  EXPECT_EQ(texture, nullptr);
}

TEST(EffectTextureTimingTest, NowMsFollowsTheSteadyClock) {
  int64_t first = 0;
  int64_t second = 0;
  NowMs(&first);
  NowMs(&second);
  EXPECT_GE(second, first);
  NowMs(nullptr);
  LogPerf(first, "EFFPERF", "render total time:");
}

}  // namespace
}  // namespace vexo
