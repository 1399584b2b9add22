#include "media_engine/context/nbr_video_codec_config.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "video/encoder_preset.h"

namespace nbr {
namespace nbr_video_codec_config_test {

TEST(VideoCodecConfigTest, CodecTypeNamesAndParser) {
  struct Case {
    int type;
    const char* name;
  } const kNames[] = {{0, "H264"},
                      {1, "VexoVC1"},
                      {2, "unknown"},
                      {5, "VexoVC1Scc"},
                      {8, "vp8"},
                      {9, "vp9"},
                      {3, "unknown"},
                      {255, "unknown"},
                      // Only the low octet counts.
                      {0x105, "VexoVC1Scc"}};
  for (const Case& c : kNames)
    EXPECT_STREQ(c.name, VideoCodecTypeName(c.type)) << c.type;

  struct Parse {
    const char* name;
    uint8_t type;
  } const kParse[] = {{"H264", 0},       {"vp8", 8},      {"VexoVC1", 1},
                      {"VexoVC1Scc", 5}, {"vp9", 2},      {"", 2},
                      {"h264", 2},       {"VexoVC1 ", 2}, {"unknown", 2}};
  for (const Parse& p : kParse)
    EXPECT_EQ(p.type, VideoCodecTypeFromName(p.name)) << p.name;
  EXPECT_EQ(2, VideoCodecTypeFromName(nullptr));
}

TEST(VideoCodecConfigTest, TextForms) {
  EXPECT_EQ("H264_software_profile_constrainedbaseline_OpenH264",
            VideoCodecConfigToString({0, 1, 1, 2}));
  EXPECT_EQ("VexoVC1_hardware_vexovc1_profile_main_VideoToolbox",
            VideoCodecConfigToString({1, 2, 11, 5}));
  EXPECT_EQ("H264_unknown_profile_constrainedbaseline_unknown",
            VideoCodecConfigToString(VideoCodecConfig()));
  // Engines 8 and 13 and profile 0 have no names.
  EXPECT_EQ("H264_hardware_profile_unknown_unknown",
            VideoCodecConfigToString({0, 2, 0, 8}));
  EXPECT_EQ("vp8_software_vp8_profile_main_unknown",
            VideoCodecConfigToString({8, 1, 80, 13}));
  EXPECT_STREQ("any", VideoCodecEngineName(14));
  EXPECT_STREQ("Vexovc1SccEnc", VideoCodecEngineName(12));
  EXPECT_STREQ("profile_contrainedhigh", VideoCodecProfileName(4));
  EXPECT_STREQ("unknown", VideoCodecImplementationName(3));
  EXPECT_STREQ("VexoVC1", VideoCodecConfigName({1, 2, 11, 5}));
}

TEST(VideoCodecConfigTest, HashKeyAndContainers) {
  EXPECT_EQ(0x01020B05u, VideoCodecConfigHash({1, 2, 11, 5}));
  EXPECT_EQ(0x00000100u, VideoCodecConfigHash(VideoCodecConfig{0, 0, 1, 0}));
  std::unordered_set<VideoCodecConfig, VideoCodecConfigHasher> set;
  set.insert({0, 1, 2, 2});
  set.insert({0, 1, 2, 2});
  set.insert({0, 1, 2, 3});
  EXPECT_EQ(2u, set.size());
  EXPECT_NE(VideoCodecConfig({0, 1, 2, 2}), VideoCodecConfig({0, 1, 2, 3}));
}

// The published 64-bit FNV-1a test vectors hold for ASCII texts.
TEST(VideoCodecConfigTest, NameHashMatchesFnv1aForAscii) {
  struct Vector {
    const char* text;
    uint64_t hash;
  } const kVectors[] = {{"", 0xcbf29ce484222325ull},
                        {"a", 0xaf63dc4c8601ec8cull},
                        {"foobar", 0x85944171f73967e8ull}};
  for (const Vector& v : kVectors)
    EXPECT_EQ(v.hash, VideoCodecConfigNameHash(v.text)) << v.text;
}

// An octet of 0x80 or above is widened with its sign, so its hash departs
// from plain FNV-1a (which XORs in the octet alone).
TEST(VideoCodecConfigTest, NameHashSignExtendsHighOctets) {
  const std::string text("\xE9");
  const uint64_t basis = 0xcbf29ce484222325ull;
  const uint64_t prime = 0x100000001b3ull;
  const uint64_t plain = (basis ^ 0xE9ull) * prime;
  const uint64_t widened = (basis ^ 0xFFFFFFFFFFFFFFE9ull) * prime;
  EXPECT_NE(plain, widened);
  EXPECT_EQ(widened, VideoCodecConfigNameHash(text));
}

TEST(VideoCodecConfigTest, NameTableLookup) {
  struct Row {
    uint64_t hash;
    VideoCodecConfig config;
  } const kRows[] = {
      {0x658AA3A79C79AFD2ull, {0, 1, 2, 2}},
      {0x9504F4B046650681ull, {0, 2, 2, 10}},
      {0xE3CF98F0714701E6ull, {1, 1, 11, 11}},
      {0xAA4BA059BB18DA2Eull, {1, 2, 3, 8}},
      {0x457280F0D3B65FB9ull, {1, 2, 11, 10}},
      {0x42A5FAF50E6D9EFBull, {8, 2, 80, 6}},
  };
  for (const Row& row : kRows) {
    VideoCodecConfig config;
    ASSERT_TRUE(VideoCodecConfigFromNameHash(row.hash, &config));
    EXPECT_EQ(row.config, config) << std::hex << row.hash;
  }
  VideoCodecConfig untouched{9, 9, 9, 9};
  EXPECT_FALSE(VideoCodecConfigFromNameHash(0x1234, &untouched));
  EXPECT_EQ(VideoCodecConfig({9, 9, 9, 9}), untouched);
}

TEST(VideoCodecConfigTest, UnknownAndEmptyNamesGiveTheDefault) {
  const VideoCodecConfig expected{0, 0, 1, 0};
  EXPECT_EQ(expected, VideoCodecConfigFromName(""));
  EXPECT_EQ(expected, VideoCodecConfigFromName("H264"));
  EXPECT_EQ(expected,
            VideoCodecConfigFromName(
                "H264_software_profile_constrainedbaseline_OpenH264"));
}

TEST(VideoCodecConfigTest, PriorityEntryPresetNames) {
  EXPECT_EQ(kEncoderPresetMedium,
            EncoderPresetFromName("kEncoderPresetMedium"));
  EXPECT_EQ(kEncoderPresetSlow, EncoderPresetFromName("kEncoderPresetSlow"));
  EXPECT_EQ(kEncoderPresetFast, EncoderPresetFromName("kEncoderPresetFast"));
  for (const char* other :
       {"medium", "slow", "kencoderpresetmedium", "KEncoderPresetSlow", ""})
    EXPECT_EQ(kEncoderPresetFast, EncoderPresetFromName(other)) << other;
}

}  // namespace nbr_video_codec_config_test
}  // namespace nbr
