#include "stats/traces/callback_records.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(RecordingInfoMessageValueTest, CarriesPathCodecAndSize) {
  struct Case {
    int32_t codec;
    vexortc::VideoCodecType expected;
  };
  for (const Case& c : {Case{1, vexortc::kVideoCodecTypeH264},
                        Case{2, vexortc::kVideoCodecTypeByteVC1},
                        Case{0, vexortc::kVideoCodecTypeUnknown},
                        Case{7, vexortc::kVideoCodecTypeUnknown}}) {
    std::shared_ptr<BusParam> value =
        MakeRecordingInfoMessageValue("/tmp/r/a.mp4", c.codec, 640, 360);
    ASSERT_TRUE(value && value->text);
    EXPECT_EQ(*value->text, "unknow_conversion");
    std::shared_ptr<RecordingInfoRecord> record =
        value->ValueAs<RecordingInfoRecord>();
    vexortc::RecordingInfo info = record->Public();
    EXPECT_STREQ(info.file_path, "/tmp/r/a.mp4");
    EXPECT_EQ(info.video_codec_type, c.expected) << c.codec;
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
  }
}

}  // namespace
}  // namespace vexo
