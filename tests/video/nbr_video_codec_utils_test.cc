#include "video/nbr_video_codec_utils.h"

#include <stdarg.h>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"
#include "video/encoder_preset.h"

namespace nbr {
namespace nbr_video_codec_utils_test {

int LogThrough(const char* tag, int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = CodecLogCallback(tag, severity, format, args);
  va_end(args);
  return result;
}

TEST(CodecLogCallbackTest, FormatsAndDropsTrailingLineFeeds) {
  test::LogCapture logs;
  EXPECT_EQ(0, LogThrough("vc1", 4, "frame %d of %s\n\n", 7, "stream"));
  EXPECT_TRUE(logs.Contains("[vc1]: frame 7 of stream"));
  EXPECT_FALSE(logs.Contains("stream\n\n"));
  EXPECT_EQ(-1, LogThrough(nullptr, 2, "x"));
  EXPECT_TRUE(logs.Contains("tag is null"));
  EXPECT_EQ(-1, LogThrough("vc1", 2, nullptr));
  EXPECT_TRUE(logs.Contains("[vc1] format is empty"));
}

TEST(SetDecimalDigitTest, Table) {
  struct Case {
    int position;
    int digit;
    uint64_t in;
    uint64_t out;
  } cases[] = {
      {1, 3, 1205, 1235}, {2, 0, 1205, 1005}, {4, 7, 12, 70012},
      {0, 9, 0, 9},       {3, 1, 1205, 1205},
  };
  for (const Case& c : cases) {
    uint64_t value = c.in;
    SetDecimalDigit(c.position, c.digit, &value);
    EXPECT_EQ(c.out, value) << c.position << " " << c.digit << " " << c.in;
  }
}

TEST(EncoderPresetNameTest, NamesAndThreadTables) {
  EXPECT_EQ("fast", EncoderPresetName(kEncoderPresetFast));
  EXPECT_EQ("medium", EncoderPresetName(kEncoderPresetMedium));
  EXPECT_EQ("slow", EncoderPresetName(kEncoderPresetSlow));
  EXPECT_EQ("", EncoderPresetName(3));
  int32_t preset = -1;
  EXPECT_FALSE(EncoderPresetFromName("Fast", &preset));
  ASSERT_EQ(1u, H264EncoderThreadTable().size());
  EXPECT_EQ(1080, H264EncoderThreadTable()[0].height);
  ASSERT_EQ(2u, VexoVC1EncoderThreadTable().size());
  EXPECT_EQ(2560, VexoVC1EncoderThreadTable()[1].width);
  EXPECT_EQ(&H264EncoderThreadTable(), &H264EncoderThreadTable());
}

}  // namespace nbr_video_codec_utils_test
}  // namespace nbr
