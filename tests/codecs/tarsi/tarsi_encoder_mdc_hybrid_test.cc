// Two-description hybrid frames at 48 kHz: SILK in both descriptions with
// CELT above it, the rate rules that choose them, bandwidth extension in
// description 1, and multi-frame packets of 40 and 60 ms.
#include <opus.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "codecs/tarsi/src/tarsi_encoder.h"
#include "codecs/tarsi/src/tarsi_packet.h"
#include "gtest/gtest.h"
#include "tests/codecs/tarsi/tarsi_mdc_test_support.h"

namespace tarsi_encoder_mdc_hybrid_test {

// The shared encoder and decoder helpers.
using namespace tarsi_mdc_test_support;  // NOLINT(build/namespaces)

constexpr int kFs = 48000;
constexpr int kFrame = 960;

// Voiced speech with a band of noise above 8 kHz, so CELT has something
// to code.
std::vector<int16_t> WideSpeech(int samples) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 1);
  std::vector<int16_t> pcm(samples);
  double hp = 0, prev = 0;
  for (int i = 0; i < samples; i++) {
    const double t = static_cast<double>(i) / kFs;
    const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
    const double n = noise(rng);
    hp = 0.8 * (hp + n - prev);  // crude high-pass
    prev = n;
    const double v = env * (5000 * std::sin(2 * M_PI * 170 * t +
                                            1.5 * std::sin(2 * M_PI * 5 * t)) +
                            2000 * std::sin(2 * M_PI * 1300 * t) +
                            1200 * std::sin(2 * M_PI * 11000 * t) + 900 * hp);
    pcm[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
  }
  return pcm;
}

// A full-band 48 kHz mono encoder with two descriptions.
EncoderPtr HybridEncoder(int bitrate, int loss_percent = 0) {
  int err = 1;
  EncoderPtr st(tarsi_encoder_create(kFs, 1, TARSI_APPLICATION_VOIP, &err));
  EXPECT_EQ(err, TARSI_OK);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4002, bitrate), 0);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4008, TARSI_BANDWIDTH_FULLBAND), 0);
  if (loss_percent > 0) {
    EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4012, 1), 0);
    EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4014, loss_percent), 0);
  }
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20013, 1), 0);
  return st;
}

bool IsHybrid(const std::vector<uint8_t>& p) {
  return (p[0] & 0xE0) == 0x60;
}

// The md_index-1 toh octet at the start of the side packet, or null.
const uint8_t* SideToh(const std::vector<uint8_t>& p) {
  const int32_t pad =
      tarsi_packet_padding_len(p.data(), static_cast<int32_t>(p.size()));
  if (pad <= 0)
    return nullptr;
  return p.data() + p.size() - pad;
}

// libopus's request that forces the coding mode (from its private
// header), and its hybrid mode.
constexpr int kOpusSetForceMode = 11002;
constexpr int kOpusModeHybrid = 1001;

// Waveform SNR of libopus's own encoder and decoder in hybrid mode at the
// same rate and bandwidth: the yardstick for the descriptions (CELT codes
// the noise band by its energy, so no codec reaches a high SNR on this
// signal).
double LibopusSnr(const std::vector<int16_t>& in, int bitrate) {
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(kFs, 1, OPUS_APPLICATION_VOIP, &err);
  OpusDecoder* dec = opus_decoder_create(kFs, 1, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
  opus_encoder_ctl(enc, kOpusSetForceMode, kOpusModeHybrid);
  int32_t lookahead = 0;
  opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead));
  std::vector<int16_t> out(in.size());
  for (size_t pos = 0; pos + kFrame <= in.size(); pos += kFrame) {
    uint8_t packet[1500];
    const int len = opus_encode(enc, &in[pos], kFrame, packet, sizeof(packet));
    EXPECT_GT(len, 0);
    EXPECT_EQ(opus_decode(dec, packet, len, &out[pos], kFrame, 0), kFrame);
  }
  opus_encoder_destroy(enc);
  opus_decoder_destroy(dec);
  const int to = static_cast<int>(in.size()) - 3 * kFrame - lookahead;
  return Snr(in, out, lookahead, kFs / 5, to);
}

// Hybrid frames in both descriptions: every packet is a hybrid packet
// carrying the previous frame's description 0 in its padding; libopus
// reads it as a plain packet, and our decoder decodes each frame from both
// descriptions at least as well as from either alone, close to what
// libopus's plain packets give at the same rate.
TEST(TarsiEncoderMdcHybrid, BothDescriptionsBeatEitherAlone) {
  for (const int bitrate : {32000, 48000, 64000}) {
    SCOPED_TRACE(bitrate);
    EncoderPtr st = HybridEncoder(bitrate);
    int32_t lookahead = 0;
    tarsi_encoder_ctl(st.get(), 4027, reinterpret_cast<intptr_t>(&lookahead));
    const std::vector<int16_t> in = WideSpeech(kFs * 2);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    ASSERT_EQ(packets.size(), in.size() / kFrame);
    int err = 0;
    OpusDecoder* ref = opus_decoder_create(kFs, 1, &err);
    DecoderPtr both = NewDecoder(kFs), first = NewDecoder(kFs),
               second = NewDecoder(kFs);
    std::vector<int16_t> out_both(in.size()), out_cur(in.size()),
        out_next(in.size()), pcm(kFrame);
    int hybrid = 0;
    for (size_t k = 0; k + 1 < packets.size(); k++) {
      hybrid += IsHybrid(packets[k]);
      EXPECT_TRUE(tarsi_packet_is_mdc(packets[k].data(),
                                      static_cast<int32_t>(packets[k].size())))
          << k;
      ASSERT_EQ(opus_decode(ref, packets[k].data(),
                            static_cast<int>(packets[k].size()), pcm.data(),
                            kFrame, 0),
                kFrame)
          << k;
      ASSERT_EQ(DecodeFrame(both.get(), packets, k, TARSI_DECODE_BOTH,
                            &out_both[k * kFrame], kFrame),
                kFrame);
      ASSERT_EQ(DecodeFrame(first.get(), packets, k, TARSI_DECODE_CURRENT,
                            &out_cur[k * kFrame], kFrame),
                kFrame);
      ASSERT_EQ(DecodeFrame(second.get(), packets, k, TARSI_DECODE_NEXT,
                            &out_next[k * kFrame], kFrame),
                kFrame);
    }
    opus_decoder_destroy(ref);
    // SILK needs a few frames at wide band before hybrid frames start.
    EXPECT_GT(hybrid, static_cast<int>(packets.size()) * 3 / 4);
    const int from = kFs / 5;
    const int to = static_cast<int>(packets.size() - 2) * kFrame - lookahead;
    const double snr_both = Snr(in, out_both, lookahead, from, to);
    const double snr_cur = Snr(in, out_cur, lookahead, from, to);
    const double snr_next = Snr(in, out_next, lookahead, from, to);
    const double snr_ref = LibopusSnr(in, bitrate);
    std::printf(
        "%d b/s: both %.2f dB, description 1 %.2f dB, "
        "description 0 %.2f dB, libopus plain %.2f dB\n",
        bitrate, snr_both, snr_cur, snr_next, snr_ref);
    EXPECT_GE(snr_both, snr_cur);
    EXPECT_GE(snr_both, snr_next);
    EXPECT_GT(snr_both, snr_ref - 1.0);
    EXPECT_GT(snr_cur, snr_ref - 2.0);
    EXPECT_GT(snr_next, snr_ref - 2.0);
  }
}

// The rate below which descriptions stay SILK-only at wide band: 24 kb/s
// without LBRR. Above wide band LBRR needs 32 kb/s itself, so with loss
// the frames below it are hybrid frames without LBRR.
TEST(TarsiEncoderMdcHybrid, RateChoosesHybridOrSilkOnly) {
  struct Case {
    int bitrate;
    int loss;
    bool hybrid;
  };
  const Case cases[] = {
      {16000, 0, false}, {23000, 0, false}, {24000, 0, true},
      {28000, 12, true}, {32000, 12, true}, {48000, 12, true},
  };
  const std::vector<int16_t> in = WideSpeech(kFs);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitrate << " b/s, loss " << c.loss);
    EncoderPtr st = HybridEncoder(c.bitrate, c.loss);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    ASSERT_FALSE(packets.empty());
    // Past the first frames (SILK settles at wide band first).
    const auto& last = packets.back();
    EXPECT_EQ(IsHybrid(last), c.hybrid);
    if (!c.hybrid) {
      EXPECT_EQ(tarsi_packet_get_bandwidth(last.data()),
                TARSI_BANDWIDTH_WIDEBAND);
    }
    EXPECT_TRUE(
        tarsi_packet_is_mdc(last.data(), static_cast<int32_t>(last.size())));
  }
}

// Bandwidth extension rides in description 1 of a mono encoder up to
// 84 kb/s at full band without LBRR; above, the side packet says none.
TEST(TarsiEncoderMdcHybrid, BandwidthExtensionUpToItsRate) {
  const std::vector<int16_t> in = WideSpeech(kFs);
  for (const int bitrate : {64000, 84000, 90000}) {
    SCOPED_TRACE(bitrate);
    EncoderPtr st = HybridEncoder(bitrate);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    int with_bwe = 0, hybrid = 0;
    for (const auto& p : packets) {
      const uint8_t* toh = SideToh(p);
      ASSERT_NE(toh, nullptr);
      if (!IsHybrid(p))
        continue;
      hybrid++;
      with_bwe += tarsi_toh_has_bwe(toh) != 0;
    }
    ASSERT_GT(hybrid, 0);
    if (bitrate <= 84000)
      EXPECT_GT(with_bwe, hybrid / 2);
    else
      EXPECT_EQ(with_bwe, 0);
  }
}

// 40 and 60 ms hybrid frames go out as multi-frame packets of 20 ms
// sub-frames in both descriptions; libopus reads the primary packet and
// our decoder decodes every packet from both descriptions and from the
// delayed one.
TEST(TarsiEncoderMdcHybrid, MultiFramePackets) {
  for (const int frames : {2, 3}) {
    SCOPED_TRACE(frames);
    const int frame = frames * kFrame;
    EncoderPtr st = HybridEncoder(48000);
    const std::vector<int16_t> in = WideSpeech(kFs * 2);
    const auto packets = EncodeAll(st.get(), in, frame);
    ASSERT_EQ(packets.size(), in.size() / frame);
    int err = 0;
    OpusDecoder* ref = opus_decoder_create(kFs, 1, &err);
    DecoderPtr both = NewDecoder(kFs), next = NewDecoder(kFs);
    std::vector<int16_t> pcm(frame);
    int multi = 0;
    for (size_t k = 0; k + 1 < packets.size(); k++) {
      const auto& p = packets[k];
      const int32_t len = static_cast<int32_t>(p.size());
      EXPECT_TRUE(tarsi_packet_is_mdc(p.data(), len)) << k;
      if (IsHybrid(p)) {
        multi++;
        EXPECT_EQ(tarsi_packet_get_nb_frames(p.data(), len), frames) << k;
      }
      ASSERT_EQ(opus_decode(ref, p.data(), static_cast<int>(len), pcm.data(),
                            frame, 0),
                frame)
          << k;
      ASSERT_EQ(DecodeFrame(both.get(), packets, k, TARSI_DECODE_BOTH,
                            pcm.data(), frame),
                frame)
          << k;
      ASSERT_EQ(DecodeFrame(next.get(), packets, k, TARSI_DECODE_NEXT,
                            pcm.data(), frame),
                frame)
          << k;
    }
    EXPECT_GT(multi, static_cast<int>(packets.size()) / 2);
    opus_decoder_destroy(ref);
  }
}

// A multi-frame encode with descriptions leaves the FEC offset request
// cleared and still answers primary plus side length.
TEST(TarsiEncoderMdcHybrid, MultiFrameEncodeDirectly) {
  EncoderPtr st = HybridEncoder(48000);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20018, 4), 0);
  const std::vector<int16_t> in = WideSpeech(3 * kFrame);
  uint8_t data[1500];
  uint8_t side[1500];
  int32_t lengths[TARSI_ENC_LENGTHS] = {0};
  // Settle the encoder's mode on hybrid first.
  for (int i = 0; i < 5; i++)
    ASSERT_GT(tarsi_encode(st.get(), in.data(), kFrame, data, lengths, 1500),
              0);
  EXPECT_EQ(tarsi_encode_multiframe_mdc(st.get(), in.data(), 3, kFrame, data,
                                        1500, 0, 16, 0, nullptr, side),
            TARSI_INTERNAL_ERROR);
  const int32_t ret = tarsi_encode_multiframe_mdc(
      st.get(), in.data(), 3, kFrame, data, 1500, 0, 16, 0, lengths, side);
  ASSERT_GT(ret, 0);
  EXPECT_EQ(ret, lengths[0] + lengths[1]);
  EXPECT_EQ(tarsi_packet_get_nb_frames(data, lengths[0]), 3);
  int32_t request = 0;
  ASSERT_EQ(
      tarsi_encoder_ctl(st.get(), 20019, reinterpret_cast<intptr_t>(&request)),
      0);
  EXPECT_EQ(request, -1);
}

}  // namespace tarsi_encoder_mdc_hybrid_test

namespace tarsi_encoder_mdc_hybrid_test {

// Constant rate with hybrid descriptions: CELT runs at the rate left to
// it in each description instead of filling the description's whole slot,
// so packets stay near the constant size; both descriptions still decode.
TEST(TarsiEncoderMdcHybrid, ConstantRateKeepsPacketsNearTheRate) {
  for (const int bitrate : {32000, 48000, 64000}) {
    SCOPED_TRACE(bitrate);
    EncoderPtr st = HybridEncoder(bitrate);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4006, 0), 0);
    const int cbr_bytes = bitrate / 400;
    const std::vector<int16_t> in = WideSpeech(kFs);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    ASSERT_EQ(packets.size(), in.size() / kFrame);
    size_t total = 0, longest = 0;
    int hybrid = 0;
    for (const auto& p : packets) {
      total += p.size();
      longest = std::max(longest, p.size());
      hybrid += IsHybrid(p);
    }
    std::printf("%d b/s constant: mean %.1f octets, longest %zu, rate %d\n",
                bitrate, static_cast<double>(total) / packets.size(), longest,
                cbr_bytes);
    EXPECT_GT(hybrid, static_cast<int>(packets.size()) / 2);
    EXPECT_LE(longest, static_cast<size_t>(2 * cbr_bytes));
    DecoderPtr both = NewDecoder(kFs);
    std::vector<int16_t> pcm(kFrame);
    for (size_t k = 0; k + 1 < packets.size(); k++) {
      ASSERT_EQ(DecodeFrame(both.get(), packets, k, TARSI_DECODE_BOTH,
                            pcm.data(), kFrame),
                kFrame)
          << k;
    }
  }
}

}  // namespace tarsi_encoder_mdc_hybrid_test

namespace tarsi_encoder_mdc_hybrid_test {

// The CELT share of a hybrid description by rate class decides what SILK
// gets: total less (CELT octets x 8 + 64, + 64 more with an FEC copy) per
// 20 ms, and two thirds of that with the copy. At exactly 48 kb/s the
// class is 2 without LBRR and 3 with it.
TEST(TarsiEncoderMdcHybrid, SilkRateByCeltClass) {
  struct Case {
    int bitrate;
    int loss;
    int32_t silk_rate;
  };
  const Case cases[] = {
      // 97 octets x 8 x 50 = 38800, class 1: 15 octets.
      {39999, 0, 38800 - (15 * 8 + 64) * 50},
      // 98 octets: 39200, class 2: 25 octets.
      {40000, 0, 39200 - (25 * 8 + 64) * 50},
      // 118 octets: 47200, class 2 without LBRR.
      {48000, 0, 47200 - (25 * 8 + 64) * 50},
      // Class 3 with LBRR: 25 octets, 64 bits for the copy, two thirds.
      {48000, 12, (47200 - (25 * 8 + 128) * 50) * 2 / 3},
      // Above 48 kb/s class 3 without LBRR: 35 octets.
      {48001, 0, 47200 - (35 * 8 + 64) * 50},
  };
  const std::vector<int16_t> in = WideSpeech(kFs / 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitrate << " b/s, loss " << c.loss);
    EncoderPtr st = HybridEncoder(c.bitrate, c.loss);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    ASSERT_FALSE(packets.empty());
    ASSERT_TRUE(IsHybrid(packets.back()));
    EXPECT_EQ(st->silk_mode.control.targetBitRate, c.silk_rate);
  }
}

}  // namespace tarsi_encoder_mdc_hybrid_test
