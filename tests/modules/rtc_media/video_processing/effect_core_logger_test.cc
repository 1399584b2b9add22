#include "modules/rtc_media/video_processing/effect_core_logger.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"

namespace vexo {
namespace {

TEST(EffectCoreLoggerTest, LineCarriesModuleLocationAndText) {
  testing_support::EffectLogCapture capture;
  EffectCoreLogger::Instance().Log("eglRenderer", 4, {"egl_renderer.cc", 42},
                                   "Shader %d compile failed: \n%s\n", 7,
                                   "bad");
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, 4);
  EXPECT_EQ(lines[0].tag, "eglRenderer");
  EXPECT_EQ(lines[0].function, "Log");
  EXPECT_EQ(lines[0].text,
            " lumirae video (egl_renderer.cc:42):Shader 7 compile failed: "
            "\nbad\n");
}

TEST(EffectCoreLoggerTest, LevelsOutsideTheEngineRangeLogNothing) {
  struct LevelCase {
    int32_t level;
    bool logged;
  };
  const LevelCase cases[] = {{-2, false}, {-1, true}, {0, true},  {2, true},
                             {4, true},   {5, false}, {99, false}};
  for (const LevelCase& c : cases) {
    testing_support::EffectLogCapture capture;
    EffectCoreLogger::Instance().Log("textureHelper", c.level, {"f", 1}, "x");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << c.level;
    if (c.logged) {
      EXPECT_EQ(lines[0].severity, c.level);
    }
  }
}

TEST(EffectCoreLoggerTest, LongMessageIsCutToTheBuffer) {
  testing_support::EffectLogCapture capture;
  const std::string longer(6000, 'a');
  EffectCoreLogger::Instance().Log("m", 2, {"f", 1}, "%s", longer.c_str());
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = " lumirae video (f:1):";
  ASSERT_EQ(lines[0].text.size(),
            prefix.size() + EffectCoreLogger::kMaxMessageLength);
  EXPECT_EQ(lines[0].text.substr(prefix.size()),
            std::string(EffectCoreLogger::kMaxMessageLength, 'a'));
}

}  // namespace
}  // namespace vexo
