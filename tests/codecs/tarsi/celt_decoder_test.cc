#include "codecs/tarsi/celt/celt_decoder.h"

#include <opus.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/src/tarsi_packet.h"
#include "gtest/gtest.h"

namespace celt_decoder_test {

struct Config {
  int fs;        // decoder rate
  int channels;  // encoder and decoder channels
  int frame_ms10;
  int bitrate;
  int vbr;
};

std::vector<int16_t> TestSignal(int fs,
                                int channels,
                                int samples,
                                unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 600);
  std::vector<int16_t> pcm(samples * channels);
  for (int i = 0; i < samples; i++) {
    const double t = double(i) / fs;
    for (int c = 0; c < channels; c++) {
      // Tones with vibrato, a click train and noise: transients and steady
      // parts for both long and short blocks.
      double v = 6000 * std::sin(2 * M_PI * (220 + 30 * c) * t +
                                 3 * std::sin(2 * M_PI * 5 * t)) +
                 2500 * std::sin(2 * M_PI * 3150 * t) + noise(rng);
      if (i % (fs / 7) < 30)
        v += 12000;
      pcm[i * channels + c] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
  }
  return pcm;
}

// Decodes a CELT-only packet frame by frame as the Opus layer does.
int DecodeCeltPacket(CeltDecoder* st,
                     const uint8_t* data,
                     int len,
                     int fs,
                     int16_t* pcm,
                     int channels) {
  uint8_t toc;
  const uint8_t* frames[48];
  int16_t sizes[48];
  const int count = tarsi_packet_parse(data, len, &toc, frames, sizes, nullptr);
  if (count < 0)
    return count;
  static const int kEndBand[5] = {13, 17, 17, 19, 21};
  const int bw = tarsi_packet_get_bandwidth(data) - TARSI_BANDWIDTH_NARROWBAND;
  opus_mdc_custom_decoder_ctl(st, CELT_SET_END_BAND, kEndBand[bw]);
  opus_mdc_custom_decoder_ctl(st, CELT_SET_CHANNELS,
                              tarsi_packet_get_nb_channels(data));
  opus_mdc_custom_decoder_ctl(st, CELT_SET_START_BAND, 0);
  const int frame_size = tarsi_packet_get_samples_per_frame(data, fs);
  int total = 0;
  for (int f = 0; f < count; f++) {
    const int ret =
        celt_decode_frame(st, frames[f], sizes[f], pcm + total * channels,
                          frame_size, nullptr, 0);
    if (ret < 0)
      return ret;
    total += ret;
  }
  return total;
}

class CeltOracleTest : public ::testing::TestWithParam<Config> {};

TEST_P(CeltOracleTest, FinalRangeAndPcmMatchLibopus) {
  const Config cfg = GetParam();
  int err;
  OpusEncoder* enc = opus_encoder_create(
      48000, cfg.channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  ASSERT_EQ(err, OPUS_OK);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(cfg.bitrate));
  opus_encoder_ctl(enc, OPUS_SET_VBR(cfg.vbr));
  OpusDecoder* ref = opus_decoder_create(cfg.fs, cfg.channels, &err);
  ASSERT_EQ(err, OPUS_OK);
  CeltDecoder st;
  ASSERT_EQ(celt_decoder_setup(&st, cfg.fs, cfg.channels), 0);
  const int enc_frame = 48000 * cfg.frame_ms10 / 10000;
  const std::vector<int16_t> input = TestSignal(48000, cfg.channels, 48000, 77);
  double signal = 0, noise = 0;
  int packets = 0;
  for (int pos = 0; pos + enc_frame <= 48000; pos += enc_frame) {
    uint8_t packet[1500];
    const int len = opus_encode(enc, input.data() + pos * cfg.channels,
                                enc_frame, packet, sizeof(packet));
    ASSERT_GT(len, 0);
    std::vector<int16_t> a(5760 * 2), b(5760 * 2);
    const int na =
        DecodeCeltPacket(&st, packet, len, cfg.fs, a.data(), cfg.channels);
    const int nb = opus_decode(ref, packet, len, b.data(), 5760, 0);
    ASSERT_EQ(na, nb) << "packet " << packets;
    uint32_t ref_range = 0;
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
    uint32_t enc_range = 0;
    opus_encoder_ctl(enc, OPUS_GET_FINAL_RANGE(&enc_range));
    ASSERT_EQ(st.final_range, ref_range) << "packet " << packets;
    ASSERT_EQ(st.final_range, enc_range) << "packet " << packets;
    for (int i = 0; i < na * cfg.channels; i++) {
      signal += double(b[i]) * b[i];
      noise += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    packets++;
  }
  // Fixed-point against floating-point decoding: far above 40 dB apart.
  const double snr = 10 * std::log10(signal / (noise + 1));
  EXPECT_GT(snr, 40.0) << "SNR " << snr;
  opus_encoder_destroy(enc);
  opus_decoder_destroy(ref);
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         CeltOracleTest,
                         ::testing::Values(Config{48000, 1, 200, 64000, 1},
                                           Config{48000, 2, 200, 96000, 1},
                                           Config{48000, 1, 100, 32000, 0},
                                           Config{48000, 2, 50, 128000, 1},
                                           Config{48000, 1, 25, 48000, 1},
                                           Config{16000, 1, 200, 24000, 1},
                                           Config{8000, 2, 100, 20000, 0},
                                           Config{24000, 2, 200, 510000, 1},
                                           Config{12000, 1, 200, 12000, 1}));

}  // namespace celt_decoder_test

namespace celt_decoder_test {

class CeltDecoderEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(celt_decoder_setup(&st_, 48000, 1), 0); }
  CeltDecoder st_;
  int16_t pcm_[960 * 2] = {0};
};

TEST_F(CeltDecoderEdgeTest, SetupAndRequests) {
  CeltDecoder other;
  EXPECT_EQ(celt_decoder_setup(&other, 48000, 3), TARSI_BAD_ARG);
  EXPECT_EQ(celt_decoder_setup(&other, 48000, -1), TARSI_BAD_ARG);
  EXPECT_EQ(celt_decoder_setup(nullptr, 48000, 1), TARSI_ALLOC_FAIL);
  EXPECT_EQ(celt_decoder_setup(&other, 16000, 2), 0);
  EXPECT_EQ(other.downsample, 3);
  EXPECT_EQ(other.phase_inversion_disabled, 0);
  EXPECT_EQ(st_.phase_inversion_disabled, 1);
  EXPECT_EQ(st_.background_init_pending, 1);
  EXPECT_EQ(st_.silk_signal_type, -1);
  EXPECT_EQ(st_.prev_band_log_energy[5], -28672);
  struct Case {
    int request;
    intptr_t value;
    int result;
  };
  const Case cases[] = {
      {CELT_SET_START_BAND, 17, 0},
      {CELT_SET_START_BAND, 21, -1},
      {CELT_SET_START_BAND, -1, -1},
      {CELT_SET_END_BAND, 21, 0},
      {CELT_SET_END_BAND, 0, -1},
      {CELT_SET_END_BAND, 22, -1},
      {CELT_SET_CHANNELS, 2, 0},
      {CELT_SET_CHANNELS, 3, -1},
      {CELT_SET_ENABLE_MDC, 1, 0},
      {CELT_SET_ENABLE_MDC, 2, -1},
      {CELT_SET_SUB_BWE_FLAG, 1, 0},
      {CELT_SET_SUB_BWE_FLAG, -1, -1},
      {CELT_SET_SILENCE_FLAG_ABSENT, 1, 0},
      {CELT_SET_SILENCE_FLAG_ABSENT, 5, -1},
      {CELT_SET_BWE_DATA, 0, -1},
      {CELT_SET_SILK_INFO, 0, 0},
      {CELT_GET_FINAL_RANGE, 0, -1},
      {99999, 0, -5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opus_mdc_custom_decoder_ctl(&st_, c.request, c.value), c.result)
        << c.request << " " << c.value;
  }
  const uint8_t octet = 0x1D;
  EXPECT_EQ(opus_mdc_custom_decoder_ctl(&st_, CELT_SET_BWE_DATA,
                                        reinterpret_cast<intptr_t>(&octet)),
            0);
  EXPECT_EQ(st_.celt_bwe_data, 0x1D);
  const SILKDecInfo info{2};
  EXPECT_EQ(opus_mdc_custom_decoder_ctl(&st_, CELT_SET_SILK_INFO,
                                        reinterpret_cast<intptr_t>(&info)),
            0);
  EXPECT_EQ(st_.silk_signal_type, 2);
  const OpusMdcCustomMode* mode = nullptr;
  EXPECT_EQ(opus_mdc_custom_decoder_ctl(&st_, CELT_GET_MODE,
                                        reinterpret_cast<intptr_t>(&mode)),
            0);
  EXPECT_EQ(mode, opus_mdc_custom_mode_create(48000, 960, nullptr));
  // Reset clears the per-frame requests and restores the initial values.
  EXPECT_EQ(opus_mdc_custom_decoder_ctl(&st_, CELT_RESET_STATE, 0), 0);
  EXPECT_EQ(st_.enable_mdc, 0);
  EXPECT_EQ(st_.sub_bwe_flag, 0);
  EXPECT_EQ(st_.silence_flag_absent, 0);
  EXPECT_EQ(st_.silk_signal_type, -1);
  EXPECT_EQ(st_.start, 17);  // set before the reset, kept
}

TEST_F(CeltDecoderEdgeTest, BadSizesAndLostFrames) {
  const uint8_t frame[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(celt_decode_frame(&st_, frame, 10, pcm_, 100, nullptr, 0),
            TARSI_BAD_ARG);
  EXPECT_EQ(celt_decode_frame(&st_, frame, 1276, pcm_, 960, nullptr, 0),
            TARSI_BAD_ARG);
  EXPECT_EQ(celt_decode_frame(&st_, frame, -1, pcm_, 960, nullptr, 0),
            TARSI_BAD_ARG);
  EXPECT_EQ(celt_decode_frame(&st_, frame, 10, nullptr, 960, nullptr, 0),
            TARSI_BAD_ARG);
  EXPECT_EQ(celt_decode_frame(&st_, frame, 10, pcm_, 480, nullptr, 0), 480);
  // A one-octet frame and a null frame are lost: concealed, full size.
  EXPECT_EQ(celt_decode_frame(&st_, frame, 1, pcm_, 480, nullptr, 0), 480);
  EXPECT_EQ(st_.lost_frames, 1);
  EXPECT_EQ(celt_decode_frame(&st_, nullptr, 0, pcm_, 480, nullptr, 0), 480);
  EXPECT_EQ(st_.lost_frames, 2);
  EXPECT_EQ(celt_decode_frame(&st_, frame, 10, pcm_, 480, nullptr, 0), 480);
  EXPECT_EQ(st_.lost_frames, 0);
  EXPECT_EQ(st_.skip_pitch_plc, 1);
}

TEST_F(CeltDecoderEdgeTest, SilenceFlagAbsentReadsNoSilenceBit) {
  // An all-0xFF frame decodes as silence when the flag is read (the first
  // bit, of probability 2^-15, reads 1 at the bottom of the range).
  uint8_t zeros[20];
  memset(zeros, 0xFF, sizeof(zeros));
  CeltDecoder with_flag = st_;
  ASSERT_EQ(celt_decode_frame(&with_flag, zeros, 20, pcm_, 960, nullptr, 0),
            960);
  EXPECT_EQ(with_flag.band_log_energy[0], -28672);
  opus_mdc_custom_decoder_ctl(&st_, CELT_SET_SILENCE_FLAG_ABSENT, 1);
  ASSERT_EQ(celt_decode_frame(&st_, zeros, 20, pcm_, 960, nullptr, 0), 960);
  EXPECT_NE(st_.band_log_energy[0], -28672);
}

TEST_F(CeltDecoderEdgeTest, FirstNonTransientFrameInitialisesBackground) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  // A steady tone: after its onset the frames are not transient.
  std::vector<int16_t> in(960);
  bool checked = false;
  for (int n = 0; n < 6 && !checked; n++) {
    for (int i = 0; i < 960; i++)
      in[i] = static_cast<int16_t>(8000 * std::sin((n * 960 + i) * 0.05));
    uint8_t packet[1500];
    const int len = opus_encode(enc, in.data(), 960, packet, sizeof(packet));
    ASSERT_GT(len, 1);
    ASSERT_EQ(
        celt_decode_frame(&st_, packet + 1, len - 1, pcm_, 960, nullptr, 0),
        960);
    if (st_.last_transient) {
      EXPECT_EQ(st_.background_init_pending, 1);
      continue;
    }
    EXPECT_EQ(st_.background_init_pending, 0);
    // Half the energies, then the CELT-only rise of at most M = 8.
    for (int i = 0; i < 21; i++) {
      const int e = st_.band_log_energy[i];
      EXPECT_EQ(st_.background_log_energy[i], std::min((e >> 1) + 8, e)) << i;
    }
    checked = true;
  }
  EXPECT_TRUE(checked);
  opus_encoder_destroy(enc);
}

TEST_F(CeltDecoderEdgeTest, MultipleDescriptionModeDecodesOneChannel) {
  CeltDecoder stereo;
  ASSERT_EQ(celt_decoder_setup(&stereo, 48000, 2), 0);
  opus_mdc_custom_decoder_ctl(&stereo, CELT_SET_CHANNELS, 2);
  opus_mdc_custom_decoder_ctl(&stereo, CELT_SET_ENABLE_MDC, 1);
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  const std::vector<int16_t> in = TestSignal(48000, 1, 960, 4);
  uint8_t packet[1500];
  const int len = opus_encode(enc, in.data(), 960, packet, sizeof(packet));
  std::vector<int16_t> out(960 * 2, 12345);
  ASSERT_EQ(celt_decode_frame(&stereo, packet + 1, len - 1, out.data(), 960,
                              nullptr, 0),
            960);
  // One interleaved channel: the whole first 960 samples are written.
  int untouched = 0;
  for (int i = 0; i < 960; i++)
    untouched += out[i] == 12345;
  EXPECT_LT(untouched, 5);
  EXPECT_EQ(out[960], 12345);
  opus_encoder_destroy(enc);
}

TEST(CeltDecoderDamageTest, TruncatedFlippedAndRandomFramesNeverCrash) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(96000));
  const std::vector<int16_t> in = TestSignal(48000, 2, 960 * 20, 5);
  CeltDecoder st;
  ASSERT_EQ(celt_decoder_setup(&st, 48000, 2), 0);
  opus_mdc_custom_decoder_ctl(&st, CELT_SET_CHANNELS, 2);
  std::mt19937 rng(9);
  std::vector<int16_t> pcm(960 * 2);
  for (int n = 0; n < 20; n++) {
    uint8_t packet[1500];
    const int len =
        opus_encode(enc, in.data() + n * 960 * 2, 960, packet, sizeof(packet));
    ASSERT_GT(len, 2);
    for (int m = 0; m < 20; m++) {
      std::vector<uint8_t> frame(packet + 1, packet + len);
      if (m % 3 == 0)
        frame.resize(rng() % frame.size());
      if (m % 3 == 1)
        frame[rng() % frame.size()] ^= 1 << (rng() % 8);
      if (m % 3 == 2)
        for (auto& b : frame)
          b = static_cast<uint8_t>(rng());
      const int ret =
          celt_decode_frame(&st, frame.empty() ? nullptr : frame.data(),
                            frame.size(), pcm.data(), 960, nullptr, 0);
      EXPECT_TRUE(ret == 960 || ret == TARSI_INTERNAL_ERROR) << ret;
    }
  }
  opus_encoder_destroy(enc);
}

// Hybrid multiple-description frames with the bandwidth extension on: the
// SILK output already in pcm is analysed, the empty lines of the upper
// bands are filled, and the result is reproducible and differs from the
// same frames decoded without the extension. Random side octets and
// damaged frames decode without fault.
class CeltBandwidthExtensionTest : public ::testing::Test {
 protected:
  static void Configure(CeltDecoder* st, int sub_bwe, int end_band) {
    ASSERT_EQ(celt_decoder_setup(st, 48000, 1), 0);
    opus_mdc_custom_decoder_ctl(st, CELT_SET_ENABLE_MDC, 1);
    opus_mdc_custom_decoder_ctl(st, CELT_SET_START_BAND, 17);
    opus_mdc_custom_decoder_ctl(st, CELT_SET_END_BAND, end_band);
    opus_mdc_custom_decoder_ctl(st, CELT_SET_SUB_BWE_FLAG, sub_bwe);
  }

  // Decodes `frames` CELT frames over a SILK-like signal; returns the
  // concatenated output.
  static std::vector<int16_t> Run(int sub_bwe,
                                  int end_band,
                                  uint8_t octet,
                                  const std::vector<std::vector<uint8_t>>& in) {
    CeltDecoder st;
    Configure(&st, sub_bwe, end_band);
    const std::vector<int16_t> silk = TestSignal(48000, 1, 960 * in.size(), 21);
    std::vector<int16_t> out;
    for (size_t f = 0; f < in.size(); f++) {
      uint8_t data = octet;
      opus_mdc_custom_decoder_ctl(&st, CELT_SET_BWE_DATA,
                                  reinterpret_cast<intptr_t>(&data));
      std::vector<int16_t> pcm(silk.begin() + f * 960,
                               silk.begin() + (f + 1) * 960);
      const int ret = celt_decode_frame(&st, in[f].data(), in[f].size(),
                                        pcm.data(), 960, nullptr, 1);
      EXPECT_TRUE(ret == 960 || ret == TARSI_INTERNAL_ERROR) << ret;
      out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
  }

  static std::vector<std::vector<uint8_t>> Frames(int count, int bitrate) {
    int err;
    OpusEncoder* enc = opus_encoder_create(
        48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
    const std::vector<int16_t> in = TestSignal(48000, 1, 960 * count, 13);
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < count; n++) {
      uint8_t packet[1500];
      const int len =
          opus_encode(enc, in.data() + n * 960, 960, packet, sizeof(packet));
      frames.emplace_back(packet + 1, packet + len);
    }
    opus_encoder_destroy(enc);
    return frames;
  }
};

TEST_F(CeltBandwidthExtensionTest, FillsReproduciblyAndDiffersFromPlainHybrid) {
  const auto frames = Frames(12, 16000);
  for (const int end_band : {19, 21}) {
    const std::vector<int16_t> plain = Run(0, end_band, 0x5A, frames);
    const std::vector<int16_t> extended = Run(1, end_band, 0x5A, frames);
    const std::vector<int16_t> again = Run(1, end_band, 0x5A, frames);
    EXPECT_EQ(extended, again) << end_band;
    EXPECT_NE(extended, plain) << end_band;
  }
}

TEST_F(CeltBandwidthExtensionTest, RandomOctetsAndDamagedFramesDecode) {
  auto frames = Frames(8, 24000);
  std::mt19937 rng(17);
  for (auto& f : frames) {
    if (rng() % 2)
      f.resize(2 + rng() % (f.size() - 1));
    f[rng() % f.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
  }
  for (int octet = 0; octet < 256; octet += 7) {
    for (const int end_band : {19, 21})
      Run(1, end_band, static_cast<uint8_t>(octet), frames);
  }
}

// A lost hybrid frame decays the upper bands as usual; while the SILK
// layer reports speech they are also held at or below one common bound,
// the mean log energy of the SILK output's 4-8 kHz bands.
TEST_F(CeltBandwidthExtensionTest, HybridLossBoundsUpperBandsWhileSilkSpeaks) {
  const auto frames = Frames(6, 64000);
  int16_t after[2][CELT_MAX_BANDS];
  for (const int type : {0, 2}) {
    CeltDecoder st;
    Configure(&st, 0, 21);
    SILKDecInfo info = {type};
    opus_mdc_custom_decoder_ctl(&st, CELT_SET_SILK_INFO,
                                reinterpret_cast<intptr_t>(&info));
    // A faint SILK signal under loud CELT frames.
    std::vector<int16_t> silk = TestSignal(48000, 1, 960 * 6, 21);
    for (auto& v : silk)
      v = static_cast<int16_t>(v / 256);
    for (int f = 0; f < 6; f++) {
      std::vector<int16_t> pcm(silk.begin() + f * 960,
                               silk.begin() + (f + 1) * 960);
      ASSERT_EQ(celt_decode_frame(&st, frames[f].data(), frames[f].size(),
                                  pcm.data(), 960, nullptr, 1),
                960);
    }
    std::vector<int16_t> quiet(960, 3);
    ASSERT_EQ(celt_decode_frame(&st, nullptr, 0, quiet.data(), 960, nullptr, 1),
              960);
    for (int i = 17; i < 21; i++)
      after[type == 2][i] = st.band_log_energy[i];
  }
  int bounded = 0;
  int bound = 0;
  for (int i = 17; i < 21; i++) {
    EXPECT_LE(after[1][i], after[0][i]) << i;
    if (after[1][i] < after[0][i]) {
      if (bounded++ == 0)
        bound = after[1][i];
      EXPECT_EQ(after[1][i], bound) << i;
    }
  }
  EXPECT_GT(bounded, 0);
}

}  // namespace celt_decoder_test
