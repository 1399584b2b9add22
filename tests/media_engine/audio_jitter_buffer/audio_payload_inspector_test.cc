#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"

#include <opus/opus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

// A code-3 packet with `frames` CBR frames of `frame_len` octets and the
// given padding octets (the padding length field is written for them).
std::vector<uint8_t> ApiCode3(uint8_t toc_config,
                              int frames,
                              int frame_len,
                              const std::vector<uint8_t>& padding) {
  std::vector<uint8_t> p;
  p.push_back(static_cast<uint8_t>((toc_config << 3) | 3));
  p.push_back(static_cast<uint8_t>(frames | (padding.empty() ? 0 : 0x40)));
  if (!padding.empty()) {
    size_t n = padding.size();
    while (n >= 255) {
      p.push_back(255);
      n -= 254;
    }
    p.push_back(static_cast<uint8_t>(n));
  }
  for (int i = 0; i < frames * frame_len; ++i)
    p.push_back(static_cast<uint8_t>(0x11 + i));
  p.insert(p.end(), padding.begin(), padding.end());
  return p;
}

TEST(AudioPayloadInspectorTest, ParsesLikeLibopusOverEveryModeAndCode) {
  const uint8_t kBody[] = {0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc};
  for (int config = 0; config < 32; ++config) {
    for (int stereo = 0; stereo < 2; ++stereo) {
      const uint8_t toc = static_cast<uint8_t>((config << 3) | (stereo << 2));
      std::vector<std::vector<uint8_t>> packets;
      packets.push_back({toc, 1, 2, 3});                         // code 0
      packets.push_back({static_cast<uint8_t>(toc | 1), 1, 2});  // code 1
      packets.push_back({static_cast<uint8_t>(toc | 2), 1, 9, 8, 7});
      for (int frames : {1, 2, 3, 6, 48}) {
        for (size_t pad : {size_t{0}, size_t{3}, size_t{300}}) {
          auto p = ApiCode3(static_cast<uint8_t>(config), frames, 2,
                            std::vector<uint8_t>(pad, 0));
          p[0] |= static_cast<uint8_t>(stereo << 2);
          packets.push_back(p);
        }
      }
      std::vector<uint8_t> vbr = {static_cast<uint8_t>(toc | 3), 0x83, 2, 1};
      vbr.insert(vbr.end(), std::begin(kBody), std::end(kBody));
      packets.push_back(vbr);
      for (const auto& p : packets) {
        OpusFraming ours;
        const bool ok = audio_payload_inspector::ParseOpusPacket(
            p.data(), static_cast<int64_t>(p.size()), &ours);
        unsigned char out_toc = 0;
        const unsigned char* frames[48];
        opus_int16 sizes[48];
        int offset = 0;
        const int n =
            opus_packet_parse(p.data(), static_cast<opus_int32>(p.size()),
                              &out_toc, frames, sizes, &offset);
        ASSERT_EQ(n > 0, ok) << "config " << config << " size " << p.size();
        if (!ok)
          continue;
        ASSERT_EQ(n, ours.frame_count);
        for (int i = 0; i < n; ++i)
          EXPECT_EQ(sizes[i], ours.frame_sizes[i]);
        EXPECT_EQ(frames[0] - p.data(), ours.first_frame_offset);

        // Duration against the frame-count and samples-per-frame calls.
        const int lib_frames = opus_packet_get_nb_frames(
            p.data(), static_cast<opus_int32>(p.size()));
        const int lib_spf = opus_packet_get_samples_per_frame(p.data(), 48000);
        const int lib_total = lib_frames * lib_spf;
        const int expected =
            (lib_total >= 48000 / 400 && lib_total <= 48000 * 120 / 1000)
                ? lib_total
                : 0;
        const AudioCodecShape shape{10001, 48000, 1};
        EXPECT_EQ(expected,
                  PacketDuration(shape, p.data(),
                                 static_cast<int32_t>(p.size()), false, false))
            << "config " << config;
      }
    }
  }
}

TEST(AudioPayloadInspectorTest, RandomPacketsParseLikeLibopus) {
  std::mt19937 rng(1234);
  for (int iter = 0; iter < 20000; ++iter) {
    std::vector<uint8_t> p(1 + rng() % 40);
    for (auto& b : p)
      b = static_cast<uint8_t>(rng());
    if (iter % 3 == 0)
      p[0] |= 3;
    OpusFraming ours;
    const bool ok = audio_payload_inspector::ParseOpusPacket(
        p.data(), static_cast<int64_t>(p.size()), &ours);
    unsigned char toc;
    const unsigned char* frames[48];
    opus_int16 sizes[48];
    const int n = opus_packet_parse(p.data(), static_cast<opus_int32>(p.size()),
                                    &toc, frames, sizes, nullptr);
    ASSERT_EQ(n > 0, ok) << iter;
    if (ok) {
      ASSERT_EQ(n, ours.frame_count);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(sizes[i], ours.frame_sizes[i]);
    }
  }
}

TEST(AudioPayloadInspectorTest, DurationTable) {
  const uint8_t code0_20ms[] = {(1 << 3) | 0, 0x40, 0x01};  // SILK NB 20 ms
  auto seven_frames = ApiCode3(1, 7, 2, {});                // 140 ms
  struct Case {
    AudioCodecShape codec;
    const uint8_t* data;
    int32_t length;
    int32_t expected;
  };
  const Case cases[] = {
      {{10001, 48000, 1}, code0_20ms, 3, 960},
      {{10001, 48000, 1},
       seven_frames.data(),
       static_cast<int32_t>(seven_frames.size()),
       0},
      {{10001, 48000, 3}, code0_20ms, 3, 0},  // Bad channel count.
      {{10000, 16000, 2}, code0_20ms, 3, 0},  // 3 / 4
      {{10000, 16000, 1}, nullptr, 640, 320},
      {{10002, 8000, 1}, nullptr, 160, 160},
      {{10004, 44100, 2}, nullptr, 10, 1024},
      {{10005, 16000, 1}, nullptr, 10, 320},
      {{10005, 32000, 1}, nullptr, 10, 640},
      {{10005, 48000, 1}, nullptr, 10, 0},
      {{9999, 48000, 1}, code0_20ms, 3, 0},
      {{10001, 48000, 1}, nullptr, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected,
              PacketDuration(c.codec, c.data, c.length, false, false))
        << c.codec.codec_id << " " << c.length;
  }
}

TEST(AudioPayloadInspectorTest, LbrrBitOfTheFirstFrame) {
  const uint8_t fec[] = {(1 << 3) | 0, 0x40, 0x00};
  const uint8_t no_fec[] = {(1 << 3) | 0, 0x80, 0x00};
  const uint8_t celt[] = {0x80 | (1 << 3), 0xff, 0xff};
  const uint8_t tiny[] = {(1 << 3) | 0, 0x40};
  EXPECT_TRUE(OpusHasLbrr(fec, sizeof(fec)));
  EXPECT_FALSE(OpusHasLbrr(no_fec, sizeof(no_fec)));
  EXPECT_FALSE(OpusHasLbrr(celt, sizeof(celt)));
  EXPECT_FALSE(OpusHasLbrr(tiny, sizeof(tiny)));  // First frame of 1 octet.
  EXPECT_FALSE(OpusHasLbrr(nullptr, 3));
  // 40 ms: two SILK frames, the LBRR flag is bit 0x80 >> 2.
  const uint8_t forty[] = {(2 << 3) | 0, 0x20, 0x00};
  EXPECT_TRUE(OpusHasLbrr(forty, sizeof(forty)));
  EXPECT_EQ(1, FecFrameCount(10001, fec, sizeof(fec), false));
  EXPECT_EQ(-1, FecFrameCount(10000, fec, sizeof(fec), false));
  EXPECT_EQ(1, FecFrameCount(10001, fec, sizeof(fec), true));
  EXPECT_EQ(0, FecFrameCount(10001, no_fec, sizeof(no_fec), true));
}

TEST(AudioPayloadInspectorTest, ExtensionInThePadding) {
  // Type 20: FEC with 4 frames, no SILK bits consulted.
  auto p = ApiCode3(1, 1, 2, {20, 0, 0});
  const int32_t n = static_cast<int32_t>(p.size());
  EXPECT_TRUE(HasInbandFec(10001, p.data(), n, true));
  EXPECT_EQ(4, FecFrameCount(10001, p.data(), n, true));
  EXPECT_EQ(2, ExtractCount(10001, 2, p.data(), n, false, true));
  EXPECT_EQ(1, ExtractCount(10001, 1, p.data(), n, false, true));
  EXPECT_EQ(1, ExtractCount(10001, 2, p.data(), n, true, true));
  EXPECT_EQ(1, ExtractCount(10001, 2, p.data(), n, false, false));
  // Type 12: pos = 1 + frame count; beyond the padding there is no flag.
  auto beyond = ApiCode3(1, 3, 2, {12, 1});
  EXPECT_FALSE(HasPreviousFrameCopy(10001, beyond.data(),
                                    static_cast<int32_t>(beyond.size()), true));
  auto copy = ApiCode3(1, 1, 2, {13, 0, 0, 1});  // pos = 0 + 2 + 1 = 3
  EXPECT_TRUE(HasPreviousFrameCopy(10001, copy.data(),
                                   static_cast<int32_t>(copy.size()), true));
  EXPECT_FALSE(HasPreviousFrameCopy(10001, copy.data(),
                                    static_cast<int32_t>(copy.size()), false));
  auto type8 = ApiCode3(1, 1, 2, {8, 1});  // pos 1
  EXPECT_TRUE(HasPreviousFrameCopy(10001, type8.data(),
                                   static_cast<int32_t>(type8.size()), true));
}

TEST(AudioPayloadInspectorTest, MalformedPaddingsReadNothing) {
  struct Case {
    std::vector<uint8_t> packet;
  };
  const Case cases[] = {
      // Padding length octets all 255 up to the end.
      {{(1 << 3) | 3, 0x41, 255, 255, 255}},
      {{(1 << 3) | 3, 0x41, 255}},
      // Padding longer than the packet.
      {{(1 << 3) | 3, 0x41, 200, 1, 2, 3}},
      // One octet of padding with a type that needs padding[1].
      {{(1 << 3) | 3, 0x41, 1, 0x11, 0x22, 13}},
      // Only the header.
      {{(1 << 3) | 3, 0x41}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.packet.size());
    const AudioPayloadExtension ext =
        audio_payload_inspector::ReadExtension(c.packet.data(), n);
    EXPECT_FALSE(ext.has_previous_copy);
    EXPECT_FALSE(HasPreviousFrameCopy(10001, c.packet.data(), n, true));
    HasInbandFec(10001, c.packet.data(), n, true);
    FecFrameCount(10001, c.packet.data(), n, true);
    ExtractCount(10001, 2, c.packet.data(), n, false, true);
    PacketDuration({10001, 48000, 2}, c.packet.data(), n, true, true);
  }
  // P = 1 with type 13: valid extension, the copy flag is absent.
  const std::vector<uint8_t> one = {(1 << 3) | 3, 0x41, 1, 0x11, 0x22, 13};
  const AudioPayloadExtension ext = audio_payload_inspector::ReadExtension(
      one.data(), static_cast<int32_t>(one.size()));
  EXPECT_TRUE(ext.valid);
  EXPECT_FALSE(ext.has_previous_copy);
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

// Speech from espeak-ng (22050 Hz, 16-bit mono WAV) resampled to 16 kHz.
std::vector<opus_int16> ApiSpeech16k() {
  const std::string path =
      ::testing::TempDir() + std::to_string(getpid()) + "_ajb_speech.wav";
  const std::string cmd =
      "espeak-ng -w '" + path +
      "' 'The quick brown fox jumps over the lazy dog. Audio packets arrive "
      "late, early and out of order, and the buffer has to cope.' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0)
    return {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return {};
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  std::remove(path.c_str());
  if (bytes.size() < 44)
    return {};
  std::vector<int16_t> in((bytes.size() - 44) / 2);
  std::memcpy(in.data(), bytes.data() + 44, in.size() * 2);
  std::vector<opus_int16> out;
  for (double pos = 0; pos + 1 < in.size(); pos += 22050.0 / 16000.0) {
    const size_t i = static_cast<size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    out.push_back(
        static_cast<opus_int16>(in[i] * (1 - frac) + in[i + 1] * frac));
  }
  return out;
}

int ApiLbrrPackets(const std::vector<opus_int16>& speech,
                   bool fec,
                   int bitrate) {
  int error = 0;
  OpusEncoder* enc =
      opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
  EXPECT_EQ(OPUS_OK, error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
  opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(fec ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(fec ? 20 : 0));
  int with_lbrr = 0;
  uint8_t packet[1500];
  for (size_t off = 0; off + 320 <= speech.size(); off += 320) {
    const int len =
        opus_encode(enc, speech.data() + off, 320, packet, sizeof(packet));
    EXPECT_GT(len, 0);
    if (len > 0 && OpusHasLbrr(packet, len)) {
      ++with_lbrr;
      EXPECT_TRUE(HasInbandFec(10001, packet, len, false));
      EXPECT_EQ(320,
                PacketDuration({10001, 16000, 1}, packet, len, true, false));
    }
  }
  opus_encoder_destroy(enc);
  return with_lbrr;
}

TEST(AudioPayloadInspectorTest, EncodedSpeechShowsLbrrOnlyWithInbandFec) {
  const std::vector<opus_int16> speech = ApiSpeech16k();
  ASSERT_GT(speech.size(), 16000u)
      << "espeak-ng is missing: install the Debian package 'espeak-ng' "
         "(bash scripts/install_deps.sh)";
  EXPECT_EQ(0, ApiLbrrPackets(speech, false, 16000));
  EXPECT_EQ(0, ApiLbrrPackets(speech, false, 24000));
  // libopus 1.3.1 turns LBRR on at 20 % expected loss only above about
  // 16.8 kb/s in wideband (its FEC rate threshold), so 16 kb/s carries none.
  EXPECT_EQ(0, ApiLbrrPackets(speech, true, 16000));
  EXPECT_GT(ApiLbrrPackets(speech, true, 20000), 10);
}

}  // namespace
}  // namespace nbr
