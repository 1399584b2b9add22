#include "media_engine/context/nbr_payload_type_allocator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace nbr_payload_type_allocator_test {

struct CodecLine {
  int id;
  std::string name;
  int apt;  // -1 when the codec has no "apt".
};

template <typename CodecT>
std::vector<CodecLine> Lines(const std::vector<CodecT>& codecs) {
  std::vector<CodecLine> lines;
  for (const CodecT& codec : codecs) {
    int apt = -1;
    codec.GetParam("apt", &apt);
    lines.push_back({codec.id, codec.name, apt});
  }
  return lines;
}

void ExpectLines(const std::vector<CodecLine>& expected,
                 const std::vector<CodecLine>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(expected[i].id, got[i].id) << i;
    EXPECT_EQ(expected[i].name, got[i].name) << i;
    EXPECT_EQ(expected[i].apt, got[i].apt) << i;
  }
}

// RFC 3551 Table 4: the static audio payload types.
TEST(NbrPayloadTypeAllocatorTest, StaticAudioPayloadTypes) {
  const struct {
    const char* name;
    int clock_rate;
    int channels;
    int payload_type;
  } kRfc3551[] = {
      {"PCMU", 8000, 1, 0},   {"GSM", 8000, 1, 3},    {"G723", 8000, 1, 4},
      {"DVI4", 8000, 1, 5},   {"DVI4", 16000, 1, 6},  {"LPC", 8000, 1, 7},
      {"PCMA", 8000, 1, 8},   {"G722", 8000, 1, 9},   {"L16", 44100, 2, 10},
      {"L16", 44100, 1, 11},  {"QCELP", 8000, 1, 12}, {"CN", 8000, 1, 13},
      {"MPA", 90000, 1, 14},  {"G728", 8000, 1, 15},  {"DVI4", 11025, 1, 16},
      {"DVI4", 22050, 1, 17}, {"G729", 8000, 1, 18}};
  NBRAudioPayloadTypeAllocator allocator;
  for (const auto& row : kRfc3551) {
    EXPECT_EQ(
        std::optional<int32_t>(row.payload_type),
        allocator.find_payload_type({row.name, row.clock_rate, row.channels}))
        << row.name;
  }
  EXPECT_EQ(std::optional<int32_t>(111),
            allocator.find_payload_type({"OPUS", 48000, 2}));
  EXPECT_FALSE(allocator.find_payload_type({"opus", 48000, 1}));
}

TEST(NbrPayloadTypeAllocatorTest, AudioCodecList) {
  NBRAudioPayloadTypeAllocator allocator;
  std::vector<vexo::AudioCodec> codecs;
  build_audio_codec_list(
      {{10001, 48000, 2, 0, 2, 3}, {10002, 8000, 1, 0, 2, 3}}, &codecs,
      &allocator);
  ExpectLines({{111, "opus", -1},
               {114, "rtx", 111},
               {8, "PCMA", -1},
               {121, "kvfec", -1},
               {122, "red", -1},
               {115, "rtx", 122}},
              Lines(codecs));
  std::string value;
  ASSERT_TRUE(codecs[0].GetParam("minptime", &value));
  EXPECT_EQ("10", value);
  ASSERT_TRUE(codecs[0].GetParam("useinbandfec", &value));
  EXPECT_EQ("1", value);
  EXPECT_TRUE(codecs[2].HasFeedbackParam("transport-cc"));
  EXPECT_TRUE(codecs[2].HasFeedbackParam("rrtr"));
  EXPECT_TRUE(codecs[2].HasFeedbackParam("nack"));

  // G7221 gets the next free payload type and keeps it.
  const NBRRoomAudioCodec g7221{10005, 16000, 1, 24000, 2, 3};
  const int32_t first = allocator.get_payload_type(g7221);
  EXPECT_EQ(116, first);
  EXPECT_EQ(first, allocator.get_payload_type(g7221));
  auto codec = build_audio_codec(&allocator, g7221);
  ASSERT_TRUE(codec);
  ASSERT_TRUE(codec->GetParam("bitrate", &value));
  EXPECT_EQ("24000", value);
}

TEST(NbrPayloadTypeAllocatorTest, LatmCodecParameters) {
  NBRAudioPayloadTypeAllocator allocator;
  auto out_of_band = build_audio_codec(&allocator, {10004, 48000, 2, 0, 2, 4});
  ASSERT_TRUE(out_of_band);
  std::string value;
  ASSERT_TRUE(out_of_band->GetParam("cpresent", &value));
  EXPECT_EQ("0", value);
  ASSERT_TRUE(out_of_band->GetParam("config", &value));
  EXPECT_FALSE(value.empty());
  auto in_band = build_audio_codec(&allocator, {10004, 44100, 1, 0, 5, 3});
  ASSERT_TRUE(in_band);
  ASSERT_TRUE(in_band->GetParam("cpresent", &value));
  EXPECT_EQ("1", value);
  ASSERT_TRUE(in_band->GetParam("object", &value));
  EXPECT_EQ("5", value);
}

// The audio allocator wraps once to 35 and never hands out more than 127.
TEST(NbrPayloadTypeAllocatorTest, AudioAllocatorWrapsAndStops) {
  NBRAudioPayloadTypeAllocator allocator;
  std::vector<int32_t> got;
  for (int i = 0; i < 9; ++i)
    got.push_back(allocator.allocate_payload_type());
  EXPECT_EQ((std::vector<int32_t>{114, 115, 116, 117, 118, 119, 120, 124, 125}),
            got);
  EXPECT_EQ(35, allocator.allocate_payload_type());
  int32_t last = 35;
  int32_t value = 0;
  while ((value = allocator.allocate_payload_type()) >= 0) {
    EXPECT_GT(value, last);
    EXPECT_LE(value, 127);
    last = value;
  }
  EXPECT_EQ(127, last);
  EXPECT_EQ(-1, allocator.allocate_payload_type());
  // A codec left without a payload type is dropped.
  std::vector<vexo::AudioCodec> codecs;
  build_audio_codec_list(
      {{10005, 32000, 1, 0, 2, 3}, {10001, 48000, 2, 0, 2, 3}}, &codecs,
      &allocator);
  ExpectLines({{111, "opus", -1}, {121, "kvfec", -1}, {122, "red", -1}},
              Lines(codecs));
}

TEST(NbrPayloadTypeAllocatorTest, VideoCodecList) {
  NBRVideoPayloadTypeAllocator allocator;
  std::vector<vexo::VideoCodec> codecs;
  build_video_codec_list({{0, 0, 1, 0}}, &codecs, &allocator, false, false);
  ExpectLines({{96, "H264", -1},
               {97, "rtx", 96},
               {98, "VexoVC1", -1},
               {99, "rtx", 98},
               {101, "red", -1},
               {102, "rtx", 101},
               {103, "kvfec", -1}},
              Lines(codecs));
  std::string value;
  ASSERT_TRUE(codecs[0].GetParam("profile-level-id", &value));
  EXPECT_EQ("42e01f", value);
  ASSERT_TRUE(codecs[0].GetParam("level-asymmetry-allowed", &value));
  EXPECT_EQ("1", value);
  // A named H.264 codec defaults to mode 1; only the mode-0 flag changes it.
  ASSERT_TRUE(codecs[0].GetParam("packetization-mode", &value));
  EXPECT_EQ("1", value);
  EXPECT_TRUE(codecs[0].HasFeedbackParam("ccm", "fir"));
  EXPECT_TRUE(codecs[0].HasFeedbackParam("nack", "pli"));
  EXPECT_TRUE(codecs[0].HasFeedbackParam("rrtr"));
  EXPECT_FALSE(codecs[5].HasFeedbackParam("rrtr"));
}

TEST(NbrPayloadTypeAllocatorTest, VideoCodecListEngineModeSeven) {
  NBRVideoPayloadTypeAllocator allocator;
  std::vector<vexo::VideoCodec> codecs;
  build_video_codec_list(
      {{0, 0, 2, 0}, {5, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 3, 0}, {0, 0, 4, 0}},
      &codecs, &allocator, true, true);
  std::vector<std::string> profiles;
  for (size_t i = 0; i < codecs.size(); ++i) {
    const vexo::VideoCodec& codec = codecs[i];
    if (codec.name == "H264") {
      EXPECT_EQ(96, codec.id);
      EXPECT_EQ(97, codecs[i + 1].id);
      std::string plid;
      codec.GetParam("profile-level-id", &plid);
      profiles.push_back(plid);
    }
    EXPECT_NE("VexoVC1Scc", codec.name);
  }
  EXPECT_EQ((std::vector<std::string>{"428032", "428032", "42e01f", "42e01f",
                                      "4d0032", "4d0032", "640c32", "640c32"}),
            profiles);
}

TEST(NbrPayloadTypeAllocatorTest, VideoAllocatorNeverPasses127) {
  NBRVideoPayloadTypeAllocator allocator;
  std::vector<NBRVideoCodecEntry> entries;
  for (uint8_t type = 10; type < 60; ++type)
    entries.push_back({type, 0, 0, 0});
  std::vector<vexo::VideoCodec> codecs;
  build_video_codec_list(entries, &codecs, &allocator, false, false);
  for (const vexo::VideoCodec& codec : codecs) {
    EXPECT_GE(codec.id, 0);
    EXPECT_LE(codec.id, 127);
  }
  ASSERT_FALSE(codecs.empty());
  EXPECT_EQ("kvfec", codecs.back().name);
}

TEST(NbrPayloadTypeAllocatorTest, ConfiguredVexoVc1AppearsTwice) {
  NBRVideoPayloadTypeAllocator allocator;
  std::vector<vexo::VideoCodec> codecs;
  build_video_codec_list({{1, 0, 0, 0}}, &codecs, &allocator, false, false);
  ExpectLines({{98, "VexoVC1", -1},
               {99, "rtx", 98},
               {98, "VexoVC1", -1},
               {99, "rtx", 98},
               {101, "red", -1},
               {102, "rtx", 101},
               {103, "kvfec", -1}},
              Lines(codecs));
}

TEST(NbrPayloadTypeAllocatorTest, AudioCodecNames) {
  EXPECT_EQ("MP4A-LATM", audio_codec_name_from_id(10004));
  EXPECT_EQ("Unknown", audio_codec_name_from_id(10006));
  EXPECT_EQ(10003, audio_codec_id_from_name("PCMU"));
  EXPECT_EQ(0, audio_codec_id_from_name("pcmu"));
}

}  // namespace nbr_payload_type_allocator_test
}  // namespace nbr
