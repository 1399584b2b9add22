#include "codecs/tarsi/src/tarsi_encoder.h"

#include <opus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace tarsi_encoder_test {

std::vector<int16_t> MakeInput(int channels, int samples, int fs) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 400);
  std::vector<int16_t> pcm(samples * channels);
  for (int i = 0; i < samples; i++) {
    const double t = static_cast<double>(i) / fs;
    for (int c = 0; c < channels; c++) {
      double v = 7000 * std::sin(2 * M_PI * (180 + 50 * c) * t +
                                 2 * std::sin(2 * M_PI * 4 * t)) +
                 1500 * std::sin(2 * M_PI * 2500 * t) + noise(rng);
      pcm[i * channels + c] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
  }
  return pcm;
}

// SNR of out against in once out is shifted back by delay samples.
double AlignedSnr(const std::vector<int16_t>& in,
                  const std::vector<int16_t>& out,
                  int channels,
                  int delay,
                  int skip) {
  double s = 0, e = 0;
  const int n = static_cast<int>(in.size()) / channels;
  for (int i = skip; i + delay < n; i++) {
    for (int c = 0; c < channels; c++) {
      const double a = in[i * channels + c];
      const double b = out[(i + delay) * channels + c];
      s += a * a;
      e += (a - b) * (a - b);
    }
  }
  return 10 * std::log10(s / (e + 1));
}

struct EncoderDeleter {
  void operator()(TarsiEncoder* st) const { tarsi_encoder_destroy(st); }
};
using EncoderPtr = std::unique_ptr<TarsiEncoder, EncoderDeleter>;

EncoderPtr NewEncoder(int fs, int channels, int application) {
  int err = 1;
  EncoderPtr st(tarsi_encoder_create(fs, channels, application, &err));
  EXPECT_EQ(err, TARSI_OK);
  return st;
}

struct PlainCase {
  int fs;
  int channels;
  int frame_ms10;  // frame duration in tenths of ms
  int bitrate;
  int complexity;
  int vbr;
  int mode;  // forced coding mode
};

class TarsiEncoderOracle : public ::testing::TestWithParam<PlainCase> {};

// Every packet decodes in libopus and in our decoder with the encoder's
// final range; the decoded signal stays close to libopus's own coding.
TEST_P(TarsiEncoderOracle, PacketsDecodeWithSameRangeAndQuality) {
  const PlainCase p = GetParam();
  EncoderPtr st = NewEncoder(p.fs, p.channels, TARSI_APPLICATION_AUDIO);
  ASSERT_TRUE(st);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, p.bitrate), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4010, p.complexity), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4006, p.vbr), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 11002, p.mode), 0);
  const bool silk = p.mode == TARSI_MODE_SILK_ONLY;
  const bool hybrid = p.mode == TARSI_MODE_HYBRID;
  if (silk) {
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4004, TARSI_BANDWIDTH_WIDEBAND), 0);
  }
  int32_t lookahead = 0;
  ASSERT_EQ(
      tarsi_encoder_ctl(st.get(), 4027, reinterpret_cast<intptr_t>(&lookahead)),
      0);
  EXPECT_EQ(lookahead, p.fs / 400 + p.fs / 250);

  int err = 0;
  OpusDecoder* ref = opus_decoder_create(p.fs, p.channels, &err);
  ASSERT_EQ(err, OPUS_OK);
  OpusDecoder* ref2 = opus_decoder_create(p.fs, p.channels, &err);
  OpusEncoder* lib =
      opus_encoder_create(p.fs, p.channels, OPUS_APPLICATION_AUDIO, &err);
  ASSERT_EQ(err, OPUS_OK);
  opus_encoder_ctl(lib, OPUS_SET_BITRATE(p.bitrate));
  opus_encoder_ctl(lib, OPUS_SET_COMPLEXITY(p.complexity));
  opus_encoder_ctl(lib, OPUS_SET_VBR(p.vbr));
  // The same forced mode (the codec's private request number).
  opus_encoder_ctl(lib, 11002, p.mode);
  if (silk) {
    opus_encoder_ctl(lib, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
  }
  if (p.channels == 2) {
    // Stereo input is coded in stereo by both encoders.
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4022, 2), 0);
    opus_encoder_ctl(lib, OPUS_SET_FORCE_CHANNELS(2));
  }
  TarsiDecoder* own = tarsi_decoder_create(p.fs, p.channels, &err);
  ASSERT_NE(own, nullptr);

  const int frame = p.fs * p.frame_ms10 / 10000;
  const int total = p.fs;
  const std::vector<int16_t> input = MakeInput(p.channels, total, p.fs);
  std::vector<int16_t> ours(input.size(), 0), theirs(input.size(), 0);
  std::vector<int16_t> own_out(frame * p.channels);
  const int cbr_octets = p.bitrate * frame / p.fs / 8;
  int frames = 0;
  for (int pos = 0; pos + frame <= total; pos += frame, frames++) {
    uint8_t packet[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len = tarsi_encode(st.get(), input.data() + pos * p.channels,
                                     frame, packet, lengths, 1500);
    ASSERT_GT(len, 1) << "frame " << frames;
    EXPECT_EQ(lengths[0], len);
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(packet[0] & 0x80, silk || hybrid ? 0 : 0x80) << "mode in the TOC";
    if (silk) {
      EXPECT_LT(packet[0] >> 5, 3) << "SILK-only TOC";
    }
    if (hybrid) {
      EXPECT_EQ(packet[0] >> 5, 3) << "hybrid TOC";
    }
    EXPECT_EQ((packet[0] >> 2) & 1, p.channels == 2 ? 1 : 0);
    if (!p.vbr && frame <= p.fs / 50) {
      EXPECT_EQ(len, cbr_octets);
    }
    uint32_t our_range = 0;
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4031,
                                reinterpret_cast<intptr_t>(&our_range)),
              0);
    ASSERT_EQ(
        opus_decode(ref, packet, len, ours.data() + pos * p.channels, frame, 0),
        frame)
        << "frame " << frames;
    uint32_t ref_range = 1;
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
    ASSERT_EQ(ref_range, our_range) << "frame " << frames;
    ASSERT_EQ(tarsi_decode(own, packet, len, own_out.data(), frame, 0, nullptr,
                           TARSI_DECODE_CURRENT),
              frame);
    uint32_t own_range = 1;
    ASSERT_EQ(
        tarsi_decoder_ctl(own, 4031, reinterpret_cast<intptr_t>(&own_range)),
        0);
    ASSERT_EQ(own_range, our_range) << "frame " << frames;

    uint8_t lib_packet[1500];
    const int lib_len = opus_encode(lib, input.data() + pos * p.channels, frame,
                                    lib_packet, sizeof(lib_packet));
    ASSERT_GT(lib_len, 0);
    ASSERT_EQ(opus_decode(ref2, lib_packet, lib_len,
                          theirs.data() + pos * p.channels, frame, 0),
              frame);
  }
  int32_t lib_lookahead = 0;
  opus_encoder_ctl(lib, OPUS_GET_LOOKAHEAD(&lib_lookahead));
  const double our_snr =
      AlignedSnr(input, ours, p.channels, lookahead, p.fs / 10);
  const double lib_snr =
      AlignedSnr(input, theirs, p.channels, lib_lookahead, p.fs / 10);
  std::printf(
      "fs %d ch %d frame %d rate %d cx %d vbr %d: %.2f dB, libopus "
      "%.2f dB\n",
      p.fs, p.channels, frame, p.bitrate, p.complexity, p.vbr, our_snr,
      lib_snr);
  EXPECT_GT(our_snr, lib_snr - 3.0);
  opus_encoder_destroy(lib);
  opus_decoder_destroy(ref);
  opus_decoder_destroy(ref2);
  tarsi_decoder_destroy(own);
}

INSTANTIATE_TEST_SUITE_P(
    CeltOnly,
    TarsiEncoderOracle,
    ::testing::Values(PlainCase{48000, 1, 200, 32000, 10, 1, 1002},
                      PlainCase{48000, 1, 100, 24000, 5, 1, 1002},
                      PlainCase{48000, 2, 200, 64000, 9, 1, 1002},
                      PlainCase{48000, 2, 100, 96000, 10, 0, 1002},
                      PlainCase{48000, 1, 200, 16000, 0, 0, 1002},
                      PlainCase{48000, 1, 25, 64000, 5, 1, 1002},
                      PlainCase{48000, 2, 400, 48000, 7, 1, 1002},
                      PlainCase{24000, 1, 200, 32000, 10, 1, 1002},
                      PlainCase{16000, 1, 200, 24000, 10, 0, 1002}));

INSTANTIATE_TEST_SUITE_P(
    SilkOnly,
    TarsiEncoderOracle,
    ::testing::Values(PlainCase{16000, 1, 200, 20000, 10, 1, 1000},
                      PlainCase{16000, 1, 100, 16000, 5, 1, 1000},
                      PlainCase{48000, 1, 200, 24000, 9, 1, 1000},
                      PlainCase{16000, 2, 200, 32000, 10, 1, 1000},
                      PlainCase{8000, 1, 200, 12000, 2, 0, 1000},
                      PlainCase{16000, 1, 600, 20000, 8, 1, 1000},
                      PlainCase{12000, 1, 400, 14000, 6, 1, 1000},
                      PlainCase{16000, 1, 800, 20000, 8, 1, 1000},
                      PlainCase{48000, 1, 1200, 24000, 10, 0, 1000},
                      PlainCase{16000, 2, 100, 24000, 5, 1, 1000},
                      PlainCase{16000, 2, 600, 32000, 8, 0, 1000},
                      PlainCase{8000, 2, 200, 16000, 2, 1, 1000},
                      PlainCase{48000, 2, 1200, 40000, 9, 1, 1000}));

// Hybrid frames: SILK codes the low band and CELT the bands above 8 kHz in
// one range-coded payload.
INSTANTIATE_TEST_SUITE_P(
    Hybrid,
    TarsiEncoderOracle,
    ::testing::Values(PlainCase{48000, 1, 200, 32000, 10, 1, 1001},
                      PlainCase{48000, 1, 100, 24000, 5, 1, 1001},
                      PlainCase{48000, 1, 200, 20000, 10, 0, 1001},
                      PlainCase{48000, 2, 200, 48000, 8, 1, 1001},
                      PlainCase{48000, 1, 400, 32000, 10, 1, 1001},
                      PlainCase{48000, 1, 600, 40000, 3, 0, 1001},
                      PlainCase{24000, 1, 200, 28000, 10, 1, 1001},
                      PlainCase{48000, 1, 200, 64000, 0, 1, 1001},
                      PlainCase{48000, 2, 100, 40000, 10, 0, 1001},
                      PlainCase{24000, 2, 400, 56000, 6, 1, 1001}));

struct HighRateCase {
  int application;
  int bitrate;
  double min_snr;  // measured on this encoder, less a margin
};

class TarsiEncoderHighRate : public ::testing::TestWithParam<HighRateCase> {};

// At high CELT rates the input's DC rejection bounds the SNR: a strong low
// tone beside a weaker high one keeps the phase the high-pass gives the low
// tone, which a delay cannot take back. The two high-pass stages must fall
// by 3 dB at their nominal 3 Hz; at twice that the SNR stayed near 29 dB
// at every rate (libopus, one stage at 3 Hz: about 36.5 dB).
TEST_P(TarsiEncoderHighRate, LowToneKeepsItsPhase) {
  const HighRateCase p = GetParam();
  EncoderPtr st = NewEncoder(48000, 1, p.application);
  ASSERT_TRUE(st);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, p.bitrate), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4006, 0), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 11002, TARSI_MODE_CELT_ONLY), 0);
  int32_t lookahead = 0;
  ASSERT_EQ(
      tarsi_encoder_ctl(st.get(), 4027, reinterpret_cast<intptr_t>(&lookahead)),
      0);
  int err = 0;
  OpusDecoder* dec = opus_decoder_create(48000, 1, &err);
  ASSERT_EQ(err, OPUS_OK);
  const int total = 48000 * 2;
  std::vector<int16_t> input(total), output(total);
  for (int i = 0; i < total; i++) {
    const double t = i / 48000.0;
    input[i] = static_cast<int16_t>(7000 * std::sin(2 * M_PI * 200 * t) +
                                    2000 * std::sin(2 * M_PI * 2500 * t));
  }
  for (int pos = 0; pos + 960 <= total; pos += 960) {
    uint8_t packet[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st.get(), input.data() + pos, 960, packet, lengths, 1500);
    ASSERT_GT(len, 1);
    ASSERT_EQ(opus_decode(dec, packet, len, output.data() + pos, 960, 0), 960);
  }
  opus_decoder_destroy(dec);
  const double snr = AlignedSnr(input, output, 1, lookahead, 48000 / 5);
  std::printf("application %d rate %d: %.2f dB\n", p.application, p.bitrate,
              snr);
  EXPECT_GT(snr, p.min_snr)
      << "application " << p.application << " rate " << p.bitrate;
}

INSTANTIATE_TEST_SUITE_P(
    CeltOnly,
    TarsiEncoderHighRate,
    ::testing::Values(
        HighRateCase{TARSI_APPLICATION_RESTRICTED_LOWDELAY, 256000, 33.5},
        HighRateCase{TARSI_APPLICATION_RESTRICTED_LOWDELAY, 128000, 31.0},
        HighRateCase{TARSI_APPLICATION_AUDIO, 256000, 32.0}));

// Frame sizes and arguments the encoder refuses.
TEST(TarsiEncoderArgs, RefusesBadFramesAndBuffers) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_AUDIO);
  const std::vector<int16_t> in(5760, 0);
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  EXPECT_EQ(tarsi_encode(st.get(), in.data(), 100, out, lengths, 1500),
            TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encode(st.get(), in.data(), 961, out, lengths, 1500),
            TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encode(st.get(), in.data(), 960, out, lengths, 0),
            TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encode(st.get(), in.data(), 4800, out, lengths, 1),
            TARSI_BUFFER_TOO_SMALL);
  int err = 0;
  EXPECT_EQ(tarsi_encoder_create(44100, 1, TARSI_APPLICATION_AUDIO, &err),
            nullptr);
  EXPECT_EQ(err, TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encoder_create(48000, 3, TARSI_APPLICATION_AUDIO, &err),
            nullptr);
  EXPECT_EQ(tarsi_encoder_create(48000, 1, 2050, &err), nullptr);
  EXPECT_EQ(tarsi_encoder_get_size(0), 0);
}

// With too few octets for a frame the packet is a TOC octet the decoder
// conceals; in CBR it is padded to the whole budget.
TEST(TarsiEncoderArgs, TooFewOctetsGiveConcealedFrame) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_AUDIO);
  const std::vector<int16_t> in = MakeInput(1, 960, 48000);
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  EXPECT_EQ(tarsi_encode(st.get(), in.data(), 960, out, lengths, 2), 1);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4006, 0), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, 1000), 0);
  const int len = tarsi_encode(st.get(), in.data(), 960, out, lengths, 2);
  EXPECT_EQ(len, 2);
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  std::vector<int16_t> pcm(960);
  EXPECT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
  opus_decoder_destroy(ref);
}

// A multi-frame call whose buffer holds no slot for its sub-frames fails and
// leaves the caller's forced mode, bandwidth and channels as they were; a
// later call codes as before.
TEST(TarsiEncoderArgs, FailedMultiframeKeepsTheForcedSettings) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_AUDIO);
  const std::vector<int16_t> in = MakeInput(1, 3 * 960, 48000);
  uint8_t data[1500];
  uint8_t side[1500];
  int32_t lengths[TARSI_ENC_LENGTHS] = {0};
  ASSERT_GT(tarsi_encode(st.get(), in.data(), 960, data, lengths, 1500), 0);
  const int32_t mode = st->user_forced_mode;
  const int32_t bandwidth = st->user_bandwidth;
  const int32_t channels = st->force_channels;
  // The call pins the packet's own mode, so a lost restore would show.
  ASSERT_NE(st->mode, mode);
  EXPECT_EQ(tarsi_encode_multiframe(st.get(), in.data(), 3, 960, data, 2, 0, 16,
                                    0, lengths, side),
            TARSI_INTERNAL_ERROR);
  EXPECT_EQ(st->user_forced_mode, mode);
  EXPECT_EQ(st->user_bandwidth, bandwidth);
  EXPECT_EQ(st->force_channels, channels);
  EXPECT_GT(tarsi_encode_multiframe(st.get(), in.data(), 3, 960, data, 1500, 0,
                                    16, 0, lengths, side),
            0);
  EXPECT_EQ(st->user_forced_mode, mode);
}

// With DTX, after a loud frame the 11th quiet frame and every later one
// is a TOC-only packet (the 12th at stream start); one loud sample restarts
// the count.
TEST(TarsiEncoderDtx, QuietFramesBecomeTocOnly) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_AUDIO);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4016, 1), 0);
  std::vector<int16_t> quiet(960, 0);
  for (int i = 0; i < 960; i++)
    quiet[i] = static_cast<int16_t>((i % 21) - 10);
  std::vector<int16_t> loud = quiet;
  loud[500] = 11;
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  auto len_of = [&](const std::vector<int16_t>& in) {
    return tarsi_encode(st.get(), in.data(), 960, out, lengths, 1500);
  };
  for (int i = 1; i <= 11; i++)
    EXPECT_GT(len_of(quiet), 1) << "start frame " << i;
  EXPECT_EQ(len_of(quiet), 1);
  uint32_t range = 1;
  tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&range));
  EXPECT_EQ(range, 0u);
  EXPECT_EQ(len_of(quiet), 1);
  EXPECT_GT(len_of(loud), 1);
  for (int i = 1; i <= 10; i++)
    EXPECT_GT(len_of(quiet), 1) << "frame " << i;
  EXPECT_EQ(len_of(quiet), 1);
}

// A reset restarts the stream: the same input gives the same packets.
TEST(TarsiEncoderReset, ResetRepeatsTheStream) {
  EncoderPtr st = NewEncoder(48000, 2, TARSI_APPLICATION_AUDIO);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, 48000), 0);
  const std::vector<int16_t> in = MakeInput(2, 960 * 5, 48000);
  std::vector<std::vector<uint8_t>> first;
  for (int pass = 0; pass < 2; pass++) {
    for (int f = 0; f < 5; f++) {
      uint8_t out[1500];
      int32_t lengths[TARSI_ENC_LENGTHS];
      const int len = tarsi_encode(st.get(), in.data() + f * 960 * 2, 960, out,
                                   lengths, 1500);
      ASSERT_GT(len, 1);
      if (pass == 0)
        first.emplace_back(out, out + len);
      else
        EXPECT_EQ(std::vector<uint8_t>(out, out + len), first[f]);
    }
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4028, 0), 0);
  }
}

// Requests check their ranges and read back what was set.
TEST(TarsiEncoderCtl, RequestsCheckRanges) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_VOIP);
  struct Row {
    int request;
    intptr_t value;
    int result;
  };
  const Row rows[] = {
      {4010, 11, TARSI_BAD_ARG},
      {4010, 0, 0},
      {4014, 101, TARSI_BAD_ARG},
      {4014, 20, 0},
      {4006, 2, TARSI_BAD_ARG},
      {4008, 1100, TARSI_BAD_ARG},
      {4008, TARSI_BANDWIDTH_WIDEBAND, 0},
      {4022, 2, TARSI_BAD_ARG},
      {4040, 4999, TARSI_BAD_ARG},
      {4036, 7, TARSI_BAD_ARG},
      {11002, 1001, 0},
      {11002, 999, TARSI_BAD_ARG},
      {11002, 1002, 0},
      {4031, 0, TARSI_BAD_ARG},
      {99999, 0, TARSI_UNIMPLEMENTED},
  };
  for (const Row& r : rows)
    EXPECT_EQ(tarsi_encoder_ctl(st.get(), r.request, r.value), r.result)
        << r.request << " " << r.value;
  int32_t v = -1;
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4011, reinterpret_cast<intptr_t>(&v)),
            0);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4015, reinterpret_cast<intptr_t>(&v)),
            0);
  EXPECT_EQ(v, 20);
  // A forced wide band shows in the TOC octet.
  const std::vector<int16_t> in = MakeInput(1, 960, 48000);
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  ASSERT_GT(tarsi_encode(st.get(), in.data(), 960, out, lengths, 1500), 1);
  EXPECT_EQ(opus_packet_get_bandwidth(out), OPUS_BANDWIDTH_WIDEBAND);
}

// Application side data rides in the padding: libopus decodes the packet
// with the same final range and the padding holds the data; a side packet
// that does not fit the caller's buffer is dropped and the plain packet
// goes out.
TEST(TarsiEncoderSideData, SideDataInPaddingLibopusIgnores) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_AUDIO);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, 32000), 0);
  TarsiExtData rec = {};
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20029, 0), TARSI_BAD_ARG);
  rec.present = 1;
  rec.type = 999;
  rec.length = 3;
  EXPECT_EQ(
      tarsi_encoder_ctl(st.get(), 20029, reinterpret_cast<intptr_t>(&rec)),
      TARSI_BAD_ARG);
  rec.type = TARSI_EXT_DATA_TYPE;
  rec.length = 0;
  EXPECT_EQ(
      tarsi_encoder_ctl(st.get(), 20029, reinterpret_cast<intptr_t>(&rec)), 0);
  EXPECT_EQ(rec.present, 0);
  rec.present = 1;
  rec.length = 40;
  for (int i = 0; i < 40; i++)
    rec.data[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_EQ(
      tarsi_encoder_ctl(st.get(), 20029, reinterpret_cast<intptr_t>(&rec)), 0);
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  const std::vector<int16_t> in = MakeInput(1, 960 * 3, 48000);
  std::vector<int16_t> pcm(960);
  for (int f = 0; f < 2; f++) {
    uint8_t out[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st.get(), in.data() + f * 960, 960, out, lengths, 1500);
    ASSERT_GT(len, 42);
    EXPECT_EQ(lengths[0], len);
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(out[0] & 3, 3) << "code-3 packet with padding";
    const int32_t pad = tarsi_packet_padding_len(out, len);
    ASSERT_EQ(pad, 42);
    EXPECT_EQ(out[len - 42], 2) << "toh octet announcing side data";
    EXPECT_EQ(out[len - 41], 40);
    EXPECT_EQ(out[len - 1], 0xA0 + 39);
    uint32_t our_range = 0, ref_range = 1;
    tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&our_range));
    ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
    EXPECT_EQ(ref_range, our_range);
  }
  // A buffer too small for the padded packet: the plain packet alone.
  uint8_t small[70];
  int32_t lengths[TARSI_ENC_LENGTHS];
  const int32_t len = tarsi_encode(st.get(), in.data() + 1920, 960, small,
                                   lengths, sizeof(small));
  ASSERT_GT(len, 1);
  EXPECT_LE(len, 70);
  EXPECT_EQ(tarsi_packet_padding_len(small, len), 0);
  EXPECT_EQ(opus_decode(ref, small, len, pcm.data(), 960, 0), 960);
  opus_decoder_destroy(ref);
}

// Without a forced mode, speech settings at low rates give SILK frames
// (hybrid above wide band) and high rates CELT-only frames. The frame that
// meets a switch to CELT stays in the SILK mode and carries a 5 ms CELT
// bridge; a switch back puts the bridge in the first SILK frame. Every
// packet across the switches decodes in libopus and in our decoder with
// our final range, which covers the bridge.
TEST(TarsiEncoderModes, AutomaticModeFollowsRate) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_VOIP);
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  TarsiDecoder* own = tarsi_decoder_create(48000, 1, &err);
  ASSERT_NE(own, nullptr);
  const int rates[6] = {12000, 96000, 32000, 128000, 16000, 40000};
  const std::vector<int16_t> in = MakeInput(1, 960 * 12 * 6, 48000);
  std::vector<int16_t> pcm(960);
  int hybrid_frames = 0;
  for (int k = 0; k < 6; k++) {
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, rates[k]), 0);
    for (int f = 0; f < 12; f++) {
      uint8_t out[1500];
      int32_t lengths[TARSI_ENC_LENGTHS];
      const int32_t len = tarsi_encode(st.get(), in.data() + (k * 12 + f) * 960,
                                       960, out, lengths, 1500);
      ASSERT_GT(len, 1);
      const bool celt = (out[0] & 0x80) != 0;
      const bool hybrid = !celt && (out[0] >> 5) == 3;
      hybrid_frames += hybrid;
      if (rates[k] >= 96000) {
        // The first frame at the CELT rate is the bridge frame.
        EXPECT_EQ(celt, f > 0) << "rate " << rates[k] << " frame " << f;
      } else {
        EXPECT_FALSE(celt) << "rate " << rates[k] << " frame " << f;
      }
      uint32_t our_range = 0, ref_range = 1, own_range = 2;
      tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&our_range));
      ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
      opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
      ASSERT_EQ(ref_range, our_range) << "rate " << rates[k] << " " << f;
      ASSERT_EQ(tarsi_decode(own, out, len, pcm.data(), 960, 0, nullptr,
                             TARSI_DECODE_CURRENT),
                960);
      tarsi_decoder_ctl(own, 4031, reinterpret_cast<intptr_t>(&own_range));
      ASSERT_EQ(own_range, our_range) << "rate " << rates[k] << " " << f;
    }
  }
  EXPECT_GT(hybrid_frames, 0);
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(own);
}

// The restricted low-delay application has no delay buffer for SILK's
// look-ahead: every frame is CELT-only at every rate, as libopus codes it,
// also at rates where the other applications choose SILK or hybrid.
TEST(TarsiEncoderModes, RestrictedLowDelayIsAlwaysCeltOnly) {
  struct Case {
    int bitrate;
    int vbr;
  };
  const Case cases[] = {{8000, 0}, {12000, 1}, {16000, 0}, {24000, 0}};
  const std::vector<int16_t> in = MakeInput(1, 960 * 20, 48000);
  for (const Case& c : cases) {
    EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_RESTRICTED_LOWDELAY);
    ASSERT_TRUE(st);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, c.bitrate), 0);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4006, c.vbr), 0);
    int err = 0;
    OpusEncoder* lib = opus_encoder_create(
        48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
    ASSERT_EQ(err, OPUS_OK);
    opus_encoder_ctl(lib, OPUS_SET_BITRATE(c.bitrate));
    opus_encoder_ctl(lib, OPUS_SET_VBR(c.vbr));
    OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
    ASSERT_EQ(err, OPUS_OK);
    std::vector<int16_t> pcm(960);
    for (int f = 0; f < 20; f++) {
      uint8_t out[1500];
      int32_t lengths[TARSI_ENC_LENGTHS];
      const int32_t len = tarsi_encode(st.get(), in.data() + f * 960, 960, out,
                                       lengths, sizeof(out));
      ASSERT_GT(len, 1);
      EXPECT_NE(out[0] & 0x80, 0)
          << "rate " << c.bitrate << " vbr " << c.vbr << " frame " << f;
      uint8_t lib_out[1500];
      const int lib_len =
          opus_encode(lib, in.data() + f * 960, 960, lib_out, sizeof(lib_out));
      ASSERT_GT(lib_len, 1);
      EXPECT_NE(lib_out[0] & 0x80, 0) << "libopus, rate " << c.bitrate;
      uint32_t our_range = 0, ref_range = 1;
      tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&our_range));
      ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
      opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
      EXPECT_EQ(ref_range, our_range) << "rate " << c.bitrate << " " << f;
    }
    opus_encoder_destroy(lib);
    opus_decoder_destroy(ref);
  }
}

struct FecCase {
  int fs;
  int channels;
  int bitrate;
  int mode;
};

// Decodes packets whole, and again with every fifth frame from the tenth
// on lost: once recovered from the next packet's LBRR copy (decode_fec 1)
// and once concealed. Gives the SNR of both over the lost frames, against
// the whole decode.
void LossSnr(const std::vector<std::vector<uint8_t>>& packets,
             int fs,
             int channels,
             double* fec_snr,
             double* plc_snr) {
  int err = 0;
  OpusDecoder* whole = opus_decoder_create(fs, channels, &err);
  OpusDecoder* fec = opus_decoder_create(fs, channels, &err);
  OpusDecoder* plc = opus_decoder_create(fs, channels, &err);
  const int frame = fs / 50;
  std::vector<int16_t> w(frame * channels), of(frame * channels),
      op(frame * channels);
  double fec_err = 0, plc_err = 0, sig = 0;
  const int n = static_cast<int>(packets.size());
  for (int f = 0; f < n; f++) {
    const int len = static_cast<int>(packets[f].size());
    ASSERT_EQ(opus_decode(whole, packets[f].data(), len, w.data(), frame, 0),
              frame);
    const bool lost = f >= 10 && f % 5 == 0 && f + 1 < n;
    if (lost) {
      ASSERT_EQ(opus_decode(fec, packets[f + 1].data(),
                            static_cast<int>(packets[f + 1].size()), of.data(),
                            frame, 1),
                frame);
      ASSERT_EQ(opus_decode(plc, nullptr, 0, op.data(), frame, 0), frame);
      for (int i = 0; i < frame * channels; i++) {
        sig += static_cast<double>(w[i]) * w[i];
        fec_err += static_cast<double>(of[i] - w[i]) * (of[i] - w[i]);
        plc_err += static_cast<double>(op[i] - w[i]) * (op[i] - w[i]);
      }
    } else {
      ASSERT_EQ(opus_decode(fec, packets[f].data(), len, of.data(), frame, 0),
                frame);
      ASSERT_EQ(opus_decode(plc, packets[f].data(), len, op.data(), frame, 0),
                frame);
    }
  }
  *fec_snr = 10 * std::log10(sig / (fec_err + 1));
  *plc_snr = 10 * std::log10(sig / (plc_err + 1));
  opus_decoder_destroy(whole);
  opus_decoder_destroy(fec);
  opus_decoder_destroy(plc);
}

class TarsiEncoderFec : public ::testing::TestWithParam<FecCase> {};

// With in-band FEC and a loss rate set, every packet carries the previous
// frame at low rate (both channels in stereo): every packet decodes in
// libopus with our final range, and lost frames recovered from the next
// packet come back better than concealment and about as well as from
// libopus's own packets.
TEST_P(TarsiEncoderFec, LostFramesComeBackFromTheNextPacket) {
  const FecCase p = GetParam();
  EncoderPtr st = NewEncoder(p.fs, p.channels, TARSI_APPLICATION_VOIP);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, p.bitrate), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4012, 1), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4014, 20), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 11002, p.mode), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4022, p.channels), 0);
  int err = 0;
  OpusEncoder* lib =
      opus_encoder_create(p.fs, p.channels, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(lib, OPUS_SET_BITRATE(p.bitrate));
  opus_encoder_ctl(lib, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(lib, OPUS_SET_PACKET_LOSS_PERC(20));
  opus_encoder_ctl(lib, 11002, p.mode);
  opus_encoder_ctl(lib, OPUS_SET_FORCE_CHANNELS(p.channels));
  OpusDecoder* ref = opus_decoder_create(p.fs, p.channels, &err);
  const int frame = p.fs / 50;
  const int frames = 50;
  const std::vector<int16_t> input =
      MakeInput(p.channels, frame * frames, p.fs);
  std::vector<int16_t> pcm(frame * p.channels);
  std::vector<std::vector<uint8_t>> ours, theirs;
  for (int f = 0; f < frames; f++) {
    uint8_t packet[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st.get(), input.data() + f * frame * p.channels, frame,
                     packet, lengths, sizeof(packet));
    ASSERT_GT(len, 1);
    EXPECT_EQ(packet[0] & 0x80, 0) << "a SILK-carrying frame";
    uint32_t our_range = 0, ref_range = 1;
    tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&our_range));
    ASSERT_EQ(opus_decode(ref, packet, len, pcm.data(), frame, 0), frame);
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
    ASSERT_EQ(ref_range, our_range) << "frame " << f;
    ours.emplace_back(packet, packet + len);
    const int lib_len = opus_encode(lib, input.data() + f * frame * p.channels,
                                    frame, packet, sizeof(packet));
    ASSERT_GT(lib_len, 1);
    theirs.emplace_back(packet, packet + lib_len);
  }
  double fec_snr = 0, plc_snr = 0, lib_fec_snr = 0, lib_plc_snr = 0;
  LossSnr(ours, p.fs, p.channels, &fec_snr, &plc_snr);
  LossSnr(theirs, p.fs, p.channels, &lib_fec_snr, &lib_plc_snr);
  std::printf(
      "fs %d ch %d: lost frames from LBRR %.2f dB (libopus %.2f dB), "
      "concealed %.2f dB\n",
      p.fs, p.channels, fec_snr, lib_fec_snr, plc_snr);
  EXPECT_GT(fec_snr, plc_snr + 1.0);
  EXPECT_GT(fec_snr, lib_fec_snr - 2.0);
  opus_encoder_destroy(lib);
  opus_decoder_destroy(ref);
}

INSTANTIATE_TEST_SUITE_P(
    Modes,
    TarsiEncoderFec,
    ::testing::Values(FecCase{16000, 1, 24000, TARSI_MODE_SILK_ONLY},
                      FecCase{16000, 2, 32000, TARSI_MODE_SILK_ONLY},
                      FecCase{48000, 1, 40000, TARSI_MODE_HYBRID},
                      FecCase{48000, 2, 56000, TARSI_MODE_HYBRID}));

// Hybrid frames with DTX: once SILK finds the low-level noise inactive it
// sends nothing and the frame is its TOC octet alone (CELT still runs, so
// the frames after it decode with our final range again).
TEST(TarsiEncoderDtx, HybridFramesWithoutSilkPayloadAreTocOnly) {
  EncoderPtr st = NewEncoder(48000, 1, TARSI_APPLICATION_VOIP);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, 32000), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 11002, TARSI_MODE_HYBRID), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4016, 1), 0);
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> hiss(-40, 40);
  const std::vector<int16_t> loud = MakeInput(1, 960 * 10, 48000);
  std::vector<int16_t> pcm(960), frame(960);
  int toc_only = 0, coded_after = 0;
  for (int f = 0; f < 70; f++) {
    const bool quiet = f >= 10 && f < 60;
    for (int i = 0; i < 960; i++)
      frame[i] =
          quiet ? static_cast<int16_t>(hiss(rng)) : loud[(f % 10) * 960 + i];
    uint8_t out[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st.get(), frame.data(), 960, out, lengths, 1500);
    ASSERT_GE(len, 1);
    EXPECT_EQ(out[0] >> 5, 3) << "hybrid TOC, frame " << f;
    int32_t in_dtx = -1;
    ASSERT_EQ(
        tarsi_encoder_ctl(st.get(), 4049, reinterpret_cast<intptr_t>(&in_dtx)),
        0);
    if (!quiet) {
      EXPECT_EQ(in_dtx, 0) << "frame " << f;
    }
    if (len == 1) {
      EXPECT_EQ(in_dtx, 1) << "frame " << f;
      EXPECT_TRUE(quiet) << f;
      toc_only++;
      uint32_t range = 1;
      tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&range));
      EXPECT_EQ(range, 0u);
      ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
      continue;
    }
    coded_after += toc_only > 0 && !quiet;
    uint32_t ours = 0, theirs = 1;
    tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&ours));
    ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&theirs));
    ASSERT_EQ(ours, theirs) << "frame " << f;
  }
  EXPECT_GT(toc_only, 0);
  EXPECT_GT(coded_after, 0);
  opus_decoder_destroy(ref);
}

// Settings drawn at random over the whole space (rates, channels,
// applications, bit rates, complexities, frame sizes, forced modes and
// bandwidths, VBR and CBR, FEC with loss, DTX), changed between calls:
// every packet longer than one octet decodes in libopus with our final
// range.
TEST(TarsiEncoderRandomSettings, EveryPacketDecodesWithOurFinalRange) {
  std::mt19937 rng(2026);
  const int rates[5] = {8000, 12000, 16000, 24000, 48000};
  const int apps[3] = {TARSI_APPLICATION_VOIP, TARSI_APPLICATION_AUDIO,
                       TARSI_APPLICATION_RESTRICTED_LOWDELAY};
  const int modes[4] = {TARSI_AUTO, TARSI_MODE_SILK_ONLY, TARSI_MODE_HYBRID,
                        TARSI_MODE_CELT_ONLY};
  const int durations10[9] = {25, 50, 100, 200, 400, 600, 800, 1000, 1200};
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  for (int round = 0; round < 24; round++) {
    const int fs = rates[pick(5)];
    const int channels = 1 + pick(2);
    EncoderPtr st = NewEncoder(fs, channels, apps[pick(3)]);
    int err = 0;
    OpusDecoder* ref = opus_decoder_create(fs, channels, &err);
    const std::vector<int16_t> input = MakeInput(channels, fs * 3, fs);
    int pos = 0;
    for (int call = 0; call < 12; call++) {
      tarsi_encoder_ctl(st.get(), 4002, 6000 + pick(120000));
      tarsi_encoder_ctl(st.get(), 4010, pick(11));
      tarsi_encoder_ctl(st.get(), 4006, pick(2));
      tarsi_encoder_ctl(st.get(), 11002, modes[pick(4)]);
      tarsi_encoder_ctl(
          st.get(), 4008,
          pick(3) == 0 ? TARSI_AUTO : TARSI_BANDWIDTH_NARROWBAND + pick(5));
      tarsi_encoder_ctl(st.get(), 4012, pick(2));
      tarsi_encoder_ctl(st.get(), 4014, pick(30));
      tarsi_encoder_ctl(st.get(), 4016, pick(4) == 0);
      const int frame = fs * durations10[pick(9)] / 10000;
      if (pos + frame > fs * 3)
        pos = 0;
      uint8_t out[1500];
      int32_t lengths[TARSI_ENC_LENGTHS];
      const int32_t len =
          tarsi_encode(st.get(), input.data() + pos * channels, frame, out,
                       lengths, pick(4) == 0 ? 40 + pick(200) : 1500);
      pos += frame;
      ASSERT_GE(len, 1) << "round " << round << " call " << call;
      std::vector<int16_t> pcm(frame * channels);
      ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), frame, 0), frame)
          << "round " << round << " call " << call;
      if (len > 1) {
        uint32_t ours = 0, theirs = 1;
        tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&ours));
        opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&theirs));
        ASSERT_EQ(ours, theirs) << "round " << round << " call " << call;
      }
    }
    opus_decoder_destroy(ref);
  }
}

}  // namespace tarsi_encoder_test
