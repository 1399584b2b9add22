#include "codecs/tarsi/src/tarsi_decoder.h"

#include <opus.h>

#include <cmath>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace tarsi_decoder_test {

using Packet = std::vector<uint8_t>;

std::vector<Packet> CeltPackets(int channels,
                                int frame,
                                int count,
                                int bitrate) {
  int err;
  OpusEncoder* enc = opus_encoder_create(
      48000, channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  std::vector<int16_t> pcm(frame * channels);
  std::vector<Packet> out;
  for (int n = 0; n < count; n++) {
    for (int i = 0; i < frame; i++)
      for (int c = 0; c < channels; c++)
        pcm[i * channels + c] = static_cast<int16_t>(
            6000 * std::sin((n * frame + i) * (0.03 + 0.01 * c)) +
            900 * std::sin((n * frame + i) * 0.9));
    Packet p(1500);
    const int len = opus_encode(enc, pcm.data(), frame, p.data(), p.size());
    p.resize(len);
    out.push_back(p);
  }
  opus_encoder_destroy(enc);
  return out;
}

TEST(TarsiDecoderTest, CreationChecksRateAndChannels) {
  int err = 0;
  EXPECT_EQ(tarsi_decoder_create(44100, 1, &err), nullptr);
  EXPECT_EQ(err, TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_decoder_create(48000, 3, &err), nullptr);
  EXPECT_EQ(err, TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_decoder_get_size(3), 0);
  EXPECT_GT(tarsi_decoder_get_size(2), 0);
  TarsiDecoder* dec = tarsi_decoder_create(16000, 2, nullptr);
  ASSERT_NE(dec, nullptr);
  int32_t v = -1;
  EXPECT_EQ(tarsi_decoder_ctl(dec, 4029, reinterpret_cast<intptr_t>(&v)), 0);
  EXPECT_EQ(v, 16000);
  EXPECT_EQ(tarsi_decoder_ctl(dec, 20006, reinterpret_cast<intptr_t>(&v)), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(tarsi_decoder_ctl(dec, 4034, 40000), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_decoder_ctl(dec, 4029, 0), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_decoder_ctl(dec, 12345, 0), TARSI_UNIMPLEMENTED);
  EXPECT_EQ(tarsi_decoder_ctl(dec, 20022, 2), TARSI_BAD_ARG);
  tarsi_decoder_destroy(dec);
}

struct RangeCase {
  int fs;
  int channels;
  int frame;  // at 48 kHz
  int group;  // frames per packet (repacketized)
};

class TarsiDecoderRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TarsiDecoderRangeTest, FinalRangeMatchesLibopus) {
  const RangeCase c = GetParam();
  std::vector<Packet> frames = CeltPackets(c.channels, c.frame, 24, 64000);
  int err;
  OpusDecoder* ref = opus_decoder_create(c.fs, c.channels, &err);
  TarsiDecoder* dec = tarsi_decoder_create(c.fs, c.channels, &err);
  ASSERT_NE(dec, nullptr);
  std::vector<int16_t> a(5760 * 2), b(5760 * 2);
  for (size_t n = 0; n + c.group <= frames.size(); n += c.group) {
    Packet packet(1500 * 3);
    OpusRepacketizer* rp = opus_repacketizer_create();
    for (int g = 0; g < c.group; g++)
      opus_repacketizer_cat(rp, frames[n + g].data(), frames[n + g].size());
    const int len = opus_repacketizer_out(rp, packet.data(), packet.size());
    opus_repacketizer_destroy(rp);
    ASSERT_GT(len, 0);
    const int32_t lengths[6] = {len, 0, 0, 0, 0, 0};
    const int na = tarsi_decode(dec, packet.data(), len, a.data(), 5760, 0,
                                lengths, TARSI_DECODE_CURRENT);
    const int nb = opus_decode(ref, packet.data(), len, b.data(), 5760, 0);
    ASSERT_EQ(na, nb);
    uint32_t ra = 0, rb = 0;
    tarsi_decoder_ctl(dec, 4031, reinterpret_cast<intptr_t>(&ra));
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&rb));
    ASSERT_EQ(ra, rb) << "packet " << n;
    int32_t duration = 0;
    tarsi_decoder_ctl(dec, 4039, reinterpret_cast<intptr_t>(&duration));
    EXPECT_EQ(duration, na);
  }
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         TarsiDecoderRangeTest,
                         ::testing::Values(RangeCase{48000, 1, 960, 1},
                                           RangeCase{48000, 2, 480, 3},
                                           RangeCase{16000, 1, 240, 2},
                                           RangeCase{8000, 2, 960, 6},
                                           RangeCase{24000, 1, 120, 4},
                                           RangeCase{12000, 2, 960, 2}));

TEST(TarsiDecoderTest, ModesWithoutUsableSidePacketsDecodePlain) {
  std::vector<Packet> frames = CeltPackets(1, 960, 2, 32000);
  TarsiDecoder* dec = tarsi_decoder_create(48000, 1, nullptr);
  std::vector<int16_t> pcm(960);
  // Mode 10004: packet 2 has no side packet, so packet 1 decodes alone.
  Packet both = frames[0];
  both.insert(both.end(), frames[1].begin(), frames[1].end());
  const int32_t lengths[6] = {static_cast<int32_t>(frames[0].size()),
                              static_cast<int32_t>(frames[1].size())};
  EXPECT_EQ(tarsi_decode(dec, both.data(), both.size(), pcm.data(), 960, 0,
                         lengths, TARSI_DECODE_BOTH),
            960);
  int32_t mdc = -1;
  tarsi_decoder_ctl(dec, 20002, reinterpret_cast<intptr_t>(&mdc));
  EXPECT_EQ(mdc, 0);
  // Mode 10002 on a packet without a delayed description conceals.
  EXPECT_EQ(tarsi_decode(dec, frames[1].data(), frames[1].size(), pcm.data(),
                         960, 0, nullptr, TARSI_DECODE_NEXT),
            960);
  tarsi_decoder_ctl(dec, 20002, reinterpret_cast<intptr_t>(&mdc));
  EXPECT_EQ(mdc, 0);
  // Concealment modes and lost packets keep the frame size.
  EXPECT_EQ(tarsi_decode(dec, nullptr, 0, pcm.data(), 960, 0, nullptr,
                         TARSI_DECODE_PLC),
            960);
  EXPECT_EQ(tarsi_decode(dec, frames[0].data(), frames[0].size(), pcm.data(),
                         960, 0, nullptr, 777),
            960);
  // FEC of a CELT packet conceals.
  EXPECT_EQ(tarsi_decode(dec, frames[0].data(), frames[0].size(), pcm.data(),
                         960, 1, nullptr, TARSI_DECODE_FEC),
            960);
  EXPECT_EQ(tarsi_decode(dec, nullptr, 0, pcm.data(), 0, 0, nullptr,
                         TARSI_DECODE_PLC),
            TARSI_BAD_ARG);
  tarsi_decoder_destroy(dec);
}

TEST(TarsiDecoderTest, LengthErrorsAreResultsNotCrashes) {
  std::vector<Packet> frames = CeltPackets(1, 960, 1, 32000);
  TarsiDecoder* dec = tarsi_decoder_create(48000, 1, nullptr);
  std::vector<int16_t> pcm(960);
  const Packet& p = frames[0];
  // A lengths record beyond the data.
  const int32_t too_long[6] = {static_cast<int32_t>(p.size()) + 1, 0};
  EXPECT_EQ(tarsi_decode(dec, p.data(), p.size(), pcm.data(), 960, 0, too_long,
                         TARSI_DECODE_CURRENT),
            TARSI_BAD_ARG);
  const int32_t both_long[6] = {static_cast<int32_t>(p.size()), 5};
  EXPECT_EQ(tarsi_decode(dec, p.data(), p.size(), pcm.data(), 960, 0, both_long,
                         TARSI_DECODE_BOTH),
            TARSI_BAD_ARG);
  // Room for less than the packet holds.
  EXPECT_EQ(tarsi_decode(dec, p.data(), p.size(), pcm.data(), 480, 0, nullptr,
                         TARSI_DECODE_CURRENT),
            TARSI_BUFFER_TOO_SMALL);
  // A multiple-description side packet whose delayed description runs past
  // its end: concealed.
  Packet mdc = {0x4B, 0x41, 4, 0x11, 0x22, 0x33, 8, 200, 1, 2};
  EXPECT_EQ(tarsi_decode(dec, mdc.data(), mdc.size(), pcm.data(), 960, 0,
                         nullptr, TARSI_DECODE_NEXT),
            960);
  // A short SILK frame decodes (reading zeros past its end).
  Packet silk = {0x48, 0x11, 0x22, 0x33};
  EXPECT_EQ(tarsi_decode(dec, silk.data(), silk.size(), pcm.data(), 960, 0,
                         nullptr, TARSI_DECODE_CURRENT),
            960);
  // A multiple-description packet with one description decodes it alone.
  Packet two = {0x4B, 0x41, 2, 0x55, 4, 0};  // toh 4, no delayed length
  EXPECT_EQ(tarsi_decode(dec, two.data(), two.size(), pcm.data(), 960, 0,
                         nullptr, TARSI_DECODE_CURRENT),
            960);
  tarsi_decoder_destroy(dec);
}

TEST(TarsiDecoderTest, DamagedPacketsInEveryModeNeverCrash) {
  std::vector<Packet> frames = CeltPackets(2, 480, 10, 96000);
  TarsiDecoder* dec = tarsi_decoder_create(48000, 2, nullptr);
  std::vector<int16_t> pcm(5760 * 2);
  std::mt19937 rng(17);
  for (int n = 0; n < 400; n++) {
    Packet p = frames[n % frames.size()];
    switch (n % 4) {
      case 0:
        p.resize(rng() % p.size());
        break;
      case 1:
        p[rng() % p.size()] ^= 1 << (rng() % 8);
        break;
      case 2:
        for (auto& b : p)
          b = static_cast<uint8_t>(rng());
        break;
      case 3:
        p.resize(p.size() + rng() % 300, static_cast<uint8_t>(rng()));
        break;
    }
    const int32_t half = static_cast<int32_t>(p.size() / 2);
    const int32_t lengths[6] = {half, static_cast<int32_t>(p.size()) - half};
    const int mode = TARSI_DECODE_PLC + n % 5;
    const int ret = tarsi_decode(dec, p.empty() ? nullptr : p.data(), p.size(),
                                 pcm.data(), 5760, n % 7 == 0, lengths, mode);
    EXPECT_GE(ret, -5);
  }
  tarsi_decoder_destroy(dec);
}

}  // namespace tarsi_decoder_test
