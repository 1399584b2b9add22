#include "base/media/nbr_aac_config.h"

#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace {

// The "config" value of the fmtp line of an SDP file that ffmpeg wrote.
std::string ConfigOfSdpFixture(const std::string& name) {
  std::ifstream file(std::string(VEXO_TEST_DATA_DIR) + "/base_media/" + name);
  std::string line;
  while (std::getline(file, line)) {
    size_t at = line.find("config=");
    if (line.rfind("a=fmtp:", 0) == 0 && at != std::string::npos) {
      std::string value = line.substr(at + 7);
      return value.substr(0, value.find_first_of("; \r"));
    }
  }
  return std::string();
}

struct FfmpegCase {
  const char* latm_file;
  const char* hbr_file;  // May be null.
  int rate;
  int channels;
};

const FfmpegCase kFfmpegCases[] = {
    {"aac_latm_48k_stereo.sdp", "aac_hbr_48k_stereo.sdp", 48000, 2},
    {"aac_latm_44k_mono.sdp", "aac_hbr_44k_mono.sdp", 44100, 1},
    {"aac_latm_16k_mono.sdp", nullptr, 16000, 1},
};

TEST(NbrAacConfigTest, ParsesLatmConfigsFfmpegWrites) {
  for (const FfmpegCase& c : kFfmpegCases) {
    SCOPED_TRACE(c.latm_file);
    const std::string config = ConfigOfSdpFixture(c.latm_file);
    ASSERT_FALSE(config.empty()) << "missing fixture " << c.latm_file;
    NbrAacConfig parsed;
    ASSERT_TRUE(NbrParseLatmConfigHex(config, &parsed));
    EXPECT_EQ(2, parsed.object_type);
    EXPECT_EQ(c.rate, parsed.sample_rate);
    EXPECT_EQ(c.channels, parsed.channels);
  }
}

TEST(NbrAacConfigTest, BuildsTheStreamMuxConfigFfmpegBuilds) {
  for (const FfmpegCase& c : kFfmpegCases) {
    SCOPED_TRACE(c.latm_file);
    const std::string expected = ConfigOfSdpFixture(c.latm_file);
    ASSERT_FALSE(expected.empty()) << "missing fixture " << c.latm_file;
    NbrAacConfig config;
    config.object_type = 2;
    config.sample_rate = c.rate;
    config.channels = c.channels;
    std::string built;
    ASSERT_TRUE(NbrMakeLatmConfigHex(&built, config));
    // ffmpeg fills the buffer-fullness field with ones (3fc0 at the end);
    // this builder writes zeros. The mux header and the AudioSpecificConfig
    // (the first four octets) agree.
    ASSERT_EQ(10u, built.size());
    EXPECT_EQ(expected.substr(0, 8), built.substr(0, 8));
    EXPECT_EQ("00", built.substr(8));
  }
}

TEST(NbrAacConfigTest, AudioSpecificConfigMatchesFfmpegAacHbr) {
  for (const FfmpegCase& c : kFfmpegCases) {
    if (!c.hbr_file)
      continue;
    SCOPED_TRACE(c.hbr_file);
    const std::string expected = ConfigOfSdpFixture(c.hbr_file);
    ASSERT_FALSE(expected.empty()) << "missing fixture " << c.hbr_file;
    uint8_t data[4] = {0};
    NbrAacConfig config{2, c.rate, c.channels};
    ASSERT_EQ(2, NbrMakeAacConfigData(config, data, sizeof(data)));
    char hex[5];
    snprintf(hex, sizeof(hex), "%02X%02X", data[0], data[1]);
    // ffmpeg appends the backward-compatible SBR signalling (56E500).
    EXPECT_EQ(expected.substr(0, 4), hex);
    uint8_t decoded[16] = {0};
    NbrBitWriter writer(decoded, sizeof(decoded));
    ASSERT_TRUE(NbrDecodeHex(expected, &writer));
    NbrBitReader reader(decoded, sizeof(decoded));
    NbrAacConfig parsed;
    ASSERT_TRUE(NbrParseAudioSpecificConfig(&reader, &parsed));
    EXPECT_EQ(2, parsed.object_type);
    EXPECT_EQ(c.rate, parsed.sample_rate);
    EXPECT_EQ(c.channels, parsed.channels);
  }
}

TEST(NbrAacConfigTest, LatmTextsAndErrors) {
  NbrAacConfig parsed;
  ASSERT_TRUE(NbrParseLatmConfigHex("4000232000", &parsed));
  EXPECT_EQ(2, parsed.object_type);
  EXPECT_EQ(48000, parsed.sample_rate);
  EXPECT_EQ(2, parsed.channels);
  NbrAacConfig upper;
  ASSERT_TRUE(NbrParseLatmConfigHex("400023203FC0", &upper));
  EXPECT_EQ(48000, upper.sample_rate);
  // An odd length reads as if a 0 followed: "4000232" is 40 00 23 20.
  NbrAacConfig odd;
  ASSERT_TRUE(NbrParseLatmConfigHex("4000232", &odd));
  EXPECT_EQ(2, odd.channels);
  EXPECT_FALSE(NbrParseLatmConfigHex("40002x2000", &parsed));
  // Mux version 1.
  EXPECT_FALSE(NbrParseLatmConfigHex("c000232000", &parsed));
  // Several sub-frames and programs.
  NbrAacConfig untouched{29, 1, 1};
  EXPECT_FALSE(NbrParseLatmConfigHex("4110232000", &untouched));
  EXPECT_EQ(29, untouched.object_type);
  // Input far beyond the 1024-octet buffer is cut, not overrun.
  std::string long_text = "4000232000" + std::string(5000, '0');
  ASSERT_TRUE(NbrParseLatmConfigHex(long_text, &parsed));
  EXPECT_EQ(48000, parsed.sample_rate);
}

TEST(NbrAacConfigTest, SbrAndParametricStereoRoundTrip) {
  struct Case {
    NbrAacConfig config;
    int core_rate;
  } cases[] = {
      {{5, 44100, 2}, 22050},
      {{29, 48000, 2}, 24000},
      {{2, 12345, 1}, 12345},   // Escape rate in 24 bits.
      {{40, 32000, 8}, 32000},  // Escaped object type, 8 channels.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.object_type);
    uint8_t buffer[16] = {0};
    NbrBitWriter writer(buffer, sizeof(buffer));
    ASSERT_TRUE(NbrWriteAudioSpecificConfig(&writer, c.config));
    NbrBitReader core(buffer, sizeof(buffer));
    uint32_t type = 0, rate_index = 0;
    core.ReadBits(&type, 5);
    if (type == 31)
      core.ConsumeBits(6);
    core.ReadBits(&rate_index, 4);
    const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                          22050, 16000, 12000, 11025, 8000,  7350};
    if (rate_index < 13) {
      EXPECT_EQ(c.core_rate, kRates[rate_index]);
    }
    NbrBitReader reader(buffer, sizeof(buffer));
    NbrAacConfig parsed;
    ASSERT_TRUE(NbrParseAudioSpecificConfig(&reader, &parsed));
    EXPECT_EQ(c.config.object_type, parsed.object_type);
    EXPECT_EQ(c.config.sample_rate, parsed.sample_rate);
    EXPECT_EQ(c.config.channels, parsed.channels);
  }
}

TEST(NbrAacConfigTest, FixedConfigData) {
  struct Case {
    NbrAacConfig config;
    int size;
    uint8_t octets[4];
  } cases[] = {
      {{29, 48000, 2}, 4, {0xEB, 0x09, 0x88, 0x00}},
      {{2, 44100, 1}, 2, {0x12, 0x08}},
      {{2, 48000, 2}, 2, {0x11, 0x90}},
      {{5, 44100, 2}, 4, {0x2B, 0x92, 0x08, 0x00}},
      {{29, 48000, 1}, 0, {0}},
      {{2, 32000, 2}, 0, {0}},
      {{2, 48000, 3}, 0, {0}},
      {{7, 48000, 2}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.object_type);
    uint8_t buffer[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(c.size, NbrMakeAacConfigData(c.config, buffer, sizeof(buffer)));
    for (int i = 0; i < c.size; ++i)
      EXPECT_EQ(c.octets[i], buffer[i]) << i;
  }
  EXPECT_EQ(0, NbrMakeAacConfigData({2, 48000, 2}, nullptr, 4));
  uint8_t tiny[1];
  EXPECT_EQ(0, NbrMakeAacConfigData({2, 48000, 2}, tiny, sizeof(tiny)));
}

}  // namespace
}  // namespace nbr
