#include "codecs/tarsi/celt/celt_decoder.h"

#include <opus.h>

#include <cmath>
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
