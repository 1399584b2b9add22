#include "audio/codec/g711.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace g711_test {

TEST(G711ConversionTest, EncodesKnownSamples) {
  struct Case {
    int16_t sample;
    uint8_t alaw;
    uint8_t ulaw;
  };
  const Case cases[] = {
      {0, 0xD5, 0xFF},     {1, 0xD5, 0xFF},      {-1, 0x55, 0x7F},
      {8, 0xD5, 0xFE},     {100, 0xD3, 0xF2},    {-100, 0x53, 0x73},
      {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00}, {32636, 0xAA, 0x80},
      {32635, 0xAA, 0x80}, {-32637, 0x2A, 0x00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(G711ALawFromLinear(c.sample), c.alaw) << c.sample;
    EXPECT_EQ(G711MuLawFromLinear(c.sample), c.ulaw) << c.sample;
  }
}

TEST(G711ConversionTest, DecodesKnownCodeWords) {
  struct Case {
    uint8_t code;
    int16_t sample;
  };
  const Case alaw[] = {{0xD5, 8}, {0x55, -8}, {0xAA, 32256}, {0x2A, -32256}};
  for (const Case& c : alaw) {
    EXPECT_EQ(G711ALawToLinear(c.code), c.sample) << int(c.code);
  }
  const Case ulaw[] = {{0xFF, 0}, {0x7F, 0}, {0x80, 32124}, {0x00, -32124}};
  for (const Case& c : ulaw) {
    EXPECT_EQ(G711MuLawToLinear(c.code), c.sample) << int(c.code);
  }
}

TEST(G711ConversionTest, EveryCodeWordSurvivesARoundTrip) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t c = static_cast<uint8_t>(code);
    EXPECT_EQ(G711ALawFromLinear(G711ALawToLinear(c)), c) << code;
    // mu-law's negative zero comes back as positive zero.
    EXPECT_EQ(G711MuLawFromLinear(G711MuLawToLinear(c)),
              code == 0x7F ? 0xFF : c)
        << code;
  }
}

// Every input maps to the code word whose decoded value is nearest from
// below in magnitude: the decoded value of the code lies in the same
// quantisation step as the sample.
TEST(G711ConversionTest, AllInputsLandInTheirQuantisationStep) {
  for (int x = -32768; x <= 32767; ++x) {
    const int16_t s = static_cast<int16_t>(x);
    const int a = G711ALawToLinear(G711ALawFromLinear(s));
    const int u = G711MuLawToLinear(G711MuLawFromLinear(s));
    // One's complement: negative samples behave like -x - 1.
    const int mag = x >= 0 ? x : -x - 1;
    const int amag = a >= 0 ? a : -a;
    ASSERT_EQ(a >= 0, x >= 0) << x;
    // A-law steps are 16 wide below 512 and double per segment above.
    const int astep = mag < 512 ? 16 : 1 << (31 - __builtin_clz(mag) - 4);
    ASSERT_LE(std::abs(amag - mag), astep) << x;
    const int umag = u >= 0 ? u : -u;
    if (mag < 32636) {
      const int v = mag + 132;
      const int ustep = 1 << (31 - __builtin_clz(v) - 4);
      ASSERT_LE(std::abs(umag - mag), ustep) << x;
    } else {
      ASSERT_EQ(umag, 32124) << x;
    }
  }
}

TEST(G711ConversionTest, ArraysAndCounts) {
  const int16_t in[3] = {0, -1, 32767};
  uint8_t codes[3] = {0};
  EXPECT_EQ(G711EncodeALaw(in, 3, codes), 3u);
  EXPECT_EQ(codes[2], 0xAA);
  int16_t back[3] = {0};
  int16_t speech_type = 0;
  EXPECT_EQ(G711DecodeALaw(codes, 3, back, &speech_type), 3u);
  EXPECT_EQ(speech_type, 1);
  EXPECT_EQ(back[1], -8);
  // A count of zero writes nothing and still reports speech.
  uint8_t untouched = 0x42;
  EXPECT_EQ(G711EncodeMuLaw(in, 0, &untouched), 0u);
  EXPECT_EQ(untouched, 0x42);
  speech_type = 0;
  int16_t sample = 7;
  EXPECT_EQ(G711DecodeMuLaw(codes, 0, &sample, &speech_type), 0u);
  EXPECT_EQ(sample, 7);
  EXPECT_EQ(speech_type, 1);
}

TEST(G711ConversionTest, VersionCopiesBounded) {
  char buf[8];
  memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(G711Version(buf, 3), 0);
  EXPECT_EQ(memcmp(buf, "2.0", 3), 0);
  EXPECT_EQ(buf[3], 'x');  // no terminator
  memset(buf, 'x', sizeof(buf));
  G711Version(buf, 8);
  EXPECT_STREQ(buf, "2.0.0");
  EXPECT_EQ(buf[7], 0);  // padded with zeros
}

// Our decoding of all 256 code words equals ffmpeg's.
TEST(G711ConversionTest, DecodingMatchesFfmpeg) {
  ASSERT_TRUE(codec_test::ToolAvailable("ffmpeg"))
      << "ffmpeg is needed for this oracle (Debian package ffmpeg)";
  std::vector<uint8_t> codes(256);
  for (int i = 0; i < 256; ++i) {
    codes[i] = static_cast<uint8_t>(i);
  }
  const std::string in = codec_test::TempPath("g711_codes.raw");
  ASSERT_TRUE(codec_test::WriteFile(in, codes.data(), codes.size()));
  struct Law {
    const char* format;
    int16_t (*decode)(uint8_t);
  };
  for (const Law law :
       {Law{"alaw", G711ALawToLinear}, Law{"mulaw", G711MuLawToLinear}}) {
    const std::string out =
        codec_test::TempPath(std::string("g711_") + law.format + ".s16");
    const std::string cmd =
        std::string("ffmpeg -nostdin -loglevel error -y -f ") + law.format +
        " -ar 8000 -ac 1 -i '" + in + "' -f s16le -acodec pcm_s16le '" + out +
        "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> pcm = codec_test::ReadFile(out);
    ASSERT_EQ(pcm.size(), 512u);
    for (int i = 0; i < 256; ++i) {
      const int16_t expected =
          static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
      EXPECT_EQ(law.decode(static_cast<uint8_t>(i)), expected)
          << law.format << " code " << i;
    }
    unlink(out.c_str());
  }
  unlink(in.c_str());
}

}  // namespace g711_test
}  // namespace nbr
