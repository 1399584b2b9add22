// The encoder key of quality control: its matching rules (unset
// implementation or engine never match, engine 14 matches any set engine)
// and its two text forms.
#include "video/nbr_video_encoder_key.h"

#include "gtest/gtest.h"

namespace nbr {
namespace nbr_video_encoder_key_test {

VideoEncoderKey Key(uint8_t codec,
                    uint8_t implementation,
                    uint8_t profile,
                    uint8_t engine,
                    int32_t preset) {
  VideoEncoderKey key;
  key.config.codec_type = codec;
  key.config.implementation = implementation;
  key.config.profile = profile;
  key.config.engine = engine;
  key.preset = preset;
  return key;
}

TEST(VideoEncoderKeyTest, MatchingTable) {
  const VideoEncoderKey base = Key(0, 1, 2, 3, 1);
  struct Case {
    VideoEncoderKey other;
    bool equal;
  } cases[] = {
      {Key(0, 1, 2, 3, 1), true},
      {Key(0, 1, 2, 14, 1), true},  // wildcard engine
      {Key(0, 1, 2, 2, 1), false},  // another engine
      {Key(0, 1, 2, 0, 1), false},  // unset engine
      {Key(1, 1, 2, 3, 1), false},  // codec
      {Key(0, 2, 2, 3, 1), false},  // implementation
      {Key(0, 1, 5, 3, 1), false},  // profile
      {Key(0, 1, 2, 3, 0), false},  // preset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.ToString());
    EXPECT_EQ(c.equal, base == c.other);
    EXPECT_EQ(c.equal, c.other == base);
    EXPECT_NE(c.equal, base != c.other);
  }
  // A wildcard matches any set engine, also another wildcard.
  EXPECT_TRUE(Key(0, 1, 2, 14, 0) == Key(0, 1, 2, 5, 0));
  EXPECT_TRUE(Key(0, 1, 2, 14, 0) == Key(0, 1, 2, 14, 0));
  EXPECT_FALSE(Key(0, 1, 2, 14, 0) == Key(0, 1, 2, 0, 0));
  // Keys with an unset implementation are never equal, not even to
  // themselves.
  const VideoEncoderKey unset = Key(0, 0, 2, 3, 0);
  EXPECT_FALSE(unset == unset);
  EXPECT_TRUE(unset != unset);
}

TEST(VideoEncoderKeyTest, TextForms) {
  EXPECT_EQ("<H264_software_profile_constrainedbaseline_OpenH264,1>",
            Key(0, 1, 1, 2, 1).ToString());
  EXPECT_EQ("<VexoVC1_hardware_vexovc1_profile_main_VideoToolbox,2>",
            Key(1, 2, 11, 5, 2).ToString());
  struct Case {
    int32_t preset;
    const char* suffix;
  } cases[] = {{0, "fast"}, {1, "medium"}, {2, "unknown"}, {-1, "unknown"}};
  for (const Case& c : cases) {
    EXPECT_EQ(std::string("H264_software_profile_baseline_x264_") + c.suffix,
              Key(0, 1, 2, 3, c.preset).ToNameString());
  }
}

}  // namespace nbr_video_encoder_key_test
}  // namespace nbr
