#include "codecs/tarsi/celt/celt_encoder.h"

#include <opus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/celt_decoder.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entdec.h"
#include "gtest/gtest.h"

namespace celt_encoder_test {

std::vector<int16_t> Signal(int channels, int samples, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 500);
  std::vector<int16_t> pcm(samples * channels);
  for (int i = 0; i < samples; i++) {
    const double t = i / 48000.0;
    for (int c = 0; c < channels; c++) {
      // Tones with vibrato, a high tone, noise and a click train.
      double v = 6000 * std::sin(2 * M_PI * (220 + 40 * c) * t +
                                 3 * std::sin(2 * M_PI * 5 * t)) +
                 2000 * std::sin(2 * M_PI * 3150 * t) + noise(rng);
      if (i % 6857 < 30)
        v += 10000;
      pcm[i * channels + c] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
  }
  return pcm;
}

// SNR of out against in, at the best delay up to max_delay samples.
double BestSnr(const std::vector<int16_t>& in,
               const std::vector<int16_t>& out,
               int channels,
               int max_delay) {
  double best = -100;
  const int n = static_cast<int>(in.size()) / channels;
  for (int d = 0; d <= max_delay; d++) {
    double s = 0, e = 0;
    for (int i = 2000; i + d < n; i++) {
      for (int c = 0; c < channels; c++) {
        const double a = in[i * channels + c];
        const double b = out[(i + d) * channels + c];
        s += a * a;
        e += (a - b) * (a - b);
      }
    }
    best = std::max(best, 10 * std::log10(s / (e + 1)));
  }
  return best;
}

CeltEncoder* NewEncoder(std::vector<uint8_t>* block, int channels) {
  block->assign(celt_encoder_state_size(channels), 0xA5);
  CeltEncoder* st = reinterpret_cast<CeltEncoder*>(block->data());
  EXPECT_EQ(celt_encoder_setup(st, 48000, channels, 0), 0);
  celt_encoder_control(st, 10016, 0);
  return st;
}

struct OracleCase {
  int channels;
  int frame;  // samples at 48 kHz
  int bitrate;
  int complexity;
  int vbr;  // 0 constant, 1 variable, 2 constrained variable
};

class CeltEncoderOracle : public ::testing::TestWithParam<OracleCase> {};

// Every frame, wrapped in a CELT-only TOC octet, decodes in libopus with
// our final range, and in our own decoder likewise; the decoded signal is
// close to libopus's own encoding at the same settings.
TEST_P(CeltEncoderOracle, LibopusDecodesWithSameRangeAndQuality) {
  const OracleCase p = GetParam();
  std::vector<uint8_t> block;
  CeltEncoder* st = NewEncoder(&block, p.channels);
  ASSERT_EQ(celt_encoder_control(st, 4010, p.complexity), 0);
  if (p.vbr) {
    ASSERT_EQ(celt_encoder_control(st, 4002, p.bitrate), 0);
    ASSERT_EQ(celt_encoder_control(st, 4006, 1), 0);
    ASSERT_EQ(celt_encoder_control(st, 4020, p.vbr == 2), 0);
  }
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(48000, p.channels, &err);
  ASSERT_EQ(err, OPUS_OK);
  OpusDecoder* ref2 = opus_decoder_create(48000, p.channels, &err);
  OpusEncoder* lib = opus_encoder_create(
      48000, p.channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
  ASSERT_EQ(err, OPUS_OK);
  opus_encoder_ctl(lib, OPUS_SET_BITRATE(p.bitrate));
  opus_encoder_ctl(lib, OPUS_SET_VBR(p.vbr != 0));
  opus_encoder_ctl(lib, OPUS_SET_VBR_CONSTRAINT(p.vbr == 2));
  opus_encoder_ctl(lib, OPUS_SET_COMPLEXITY(p.complexity));
  std::vector<uint8_t> dec_block(celt_decoder_state_size(p.channels));
  CeltDecoder* dec = reinterpret_cast<CeltDecoder*>(dec_block.data());
  ASSERT_EQ(celt_decoder_setup(dec, 48000, p.channels), 0);
  opus_mdc_custom_decoder_ctl(dec, CELT_SET_SIGNALLING, 0);
  opus_mdc_custom_decoder_ctl(dec, CELT_SET_END_BAND, 21);

  const int total = 48000;
  const std::vector<int16_t> input = Signal(p.channels, total, 5);
  std::vector<int16_t> ours(input.size(), 0);
  std::vector<int16_t> theirs(input.size(), 0);
  const int octets = p.bitrate * p.frame / 48000 / 8;
  static const int kConfig[4] = {28, 29, 30, 31};
  const int lm = p.frame == 120   ? 0
                 : p.frame == 240 ? 1
                 : p.frame == 480 ? 2
                                  : 3;
  const uint8_t toc =
      static_cast<uint8_t>(kConfig[lm] << 3 | (p.channels == 2) << 2);
  int frames = 0;
  int64_t total_octets = 0;
  for (int pos = 0; pos + p.frame <= total; pos += p.frame, frames++) {
    uint8_t packet[1276];
    packet[0] = toc;
    // With VBR the encoder gets the largest frame and chooses its size.
    const int len =
        celt_encode_frame(st, input.data() + pos * p.channels, p.frame,
                          packet + 1, p.vbr ? 1275 : octets, nullptr);
    if (p.vbr) {
      ASSERT_GE(len, 2) << "frame " << frames;
      ASSERT_LE(len, 1275 >> (3 - lm)) << "frame " << frames;
    } else {
      ASSERT_EQ(len, octets) << "frame " << frames;
    }
    total_octets += len;
    uint32_t our_range = 0;
    ASSERT_EQ(celt_encoder_control(st, 4031, &our_range), 0);
    const int n = opus_decode(ref, packet, len + 1,
                              ours.data() + pos * p.channels, p.frame, 0);
    ASSERT_EQ(n, p.frame);
    uint32_t ref_range = 0;
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
    ASSERT_EQ(ref_range, our_range) << "frame " << frames;
    std::vector<int16_t> own(p.frame * p.channels);
    ASSERT_EQ(celt_decode_frame(dec, packet + 1, len, own.data(), p.frame,
                                nullptr, 0),
              p.frame);
    ASSERT_EQ(dec->final_range, our_range) << "frame " << frames;

    uint8_t lib_packet[1500];
    const int lib_len = opus_encode(lib, input.data() + pos * p.channels,
                                    p.frame, lib_packet, sizeof(lib_packet));
    ASSERT_GT(lib_len, 0);
    ASSERT_EQ(opus_decode(ref2, lib_packet, lib_len,
                          theirs.data() + pos * p.channels, p.frame, 0),
              p.frame);
  }
  if (p.vbr) {
    // The rate control lands near the asked bit rate over the second.
    const double rate = 8.0 * total_octets * 48000 / (frames * p.frame);
    EXPECT_NEAR(rate, p.bitrate, p.bitrate * (p.vbr == 2 ? 0.1 : 0.25));
  }
  const double our_snr = BestSnr(input, ours, p.channels, 600);
  const double lib_snr = BestSnr(input, theirs, p.channels, 600);
  RecordProperty("our_snr", std::to_string(our_snr));
  RecordProperty("libopus_snr", std::to_string(lib_snr));
  std::printf(
      "channels %d frame %d rate %d complexity %d vbr %d: SNR %.2f dB, "
      "libopus %.2f dB\n",
      p.channels, p.frame, p.bitrate, p.complexity, p.vbr, our_snr, lib_snr);
  EXPECT_GT(our_snr, lib_snr - 3.0);
  opus_decoder_destroy(ref);
  opus_decoder_destroy(ref2);
  opus_encoder_destroy(lib);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         CeltEncoderOracle,
                         ::testing::Values(OracleCase{1, 960, 32000, 10, 0},
                                           OracleCase{1, 960, 64000, 5, 0},
                                           OracleCase{1, 480, 48000, 0, 0},
                                           OracleCase{1, 240, 96000, 8, 0},
                                           OracleCase{1, 120, 128000, 10, 0},
                                           OracleCase{2, 960, 64000, 10, 0},
                                           OracleCase{2, 960, 128000, 5, 0},
                                           OracleCase{2, 480, 96000, 9, 0},
                                           OracleCase{2, 120, 160000, 3, 0},
                                           OracleCase{1, 960, 32000, 10, 2},
                                           OracleCase{1, 960, 24000, 4, 1},
                                           OracleCase{1, 480, 64000, 7, 2},
                                           OracleCase{1, 240, 48000, 1, 1},
                                           OracleCase{1, 120, 96000, 10, 2},
                                           OracleCase{2, 960, 64000, 10, 2},
                                           OracleCase{2, 960, 96000, 6, 1},
                                           OracleCase{2, 480, 128000, 8, 2},
                                           OracleCase{2, 240, 80000, 2, 1}));

// The skip request absorbs one frame: it returns 0, advances the
// pre-emphasis memory only, and the next frame encodes normally and
// exactly as an encoder that saw only the pre-emphasis of the skipped one.
TEST(CeltEncoderSkip, SkippedFrameReturnsZeroOnce) {
  std::vector<uint8_t> block;
  CeltEncoder* st = NewEncoder(&block, 1);
  const std::vector<int16_t> input = Signal(1, 960 * 3, 9);
  uint8_t out[200];
  ASSERT_EQ(celt_encode_frame(st, input.data(), 960, out, 100, nullptr), 100);
  const std::vector<int32_t> overlap_before(st->input_overlap,
                                            st->input_overlap + 120);
  const int32_t preemph_before = st->preemph_memory[0];
  ASSERT_EQ(celt_encoder_control(st, 10040), 0);
  ASSERT_EQ(celt_encoder_control(st, 10040), 0);
  EXPECT_EQ(celt_encode_frame(st, input.data() + 960, 960, out, 100, nullptr),
            0);
  EXPECT_NE(st->preemph_memory[0], preemph_before);
  EXPECT_TRUE(std::equal(overlap_before.begin(), overlap_before.end(),
                         st->input_overlap));
  EXPECT_EQ(st->skip_next_frame, 0);
  EXPECT_EQ(celt_encode_frame(st, input.data() + 1920, 960, out, 100, nullptr),
            100);
}

// Hybrid frame (upper bands after other symbols): with the mirror asked
// for, the main frame's octets are those produced without it, and the
// mirror slot holds 10 octets that decode as the same frame layout.
// The same holds at a variable rate.
class CeltEncoderMirror : public ::testing::TestWithParam<int> {};

TEST_P(CeltEncoderMirror, MainFrameUnchangedAndSlotFilled) {
  std::vector<uint8_t> block_a, block_b;
  CeltEncoder* a = NewEncoder(&block_a, 1);
  CeltEncoder* b = NewEncoder(&block_b, 1);
  for (CeltEncoder* st : {a, b}) {
    celt_encoder_control(st, 10010, 17);
    celt_encoder_control(st, 10012, 21);
    if (GetParam()) {
      celt_encoder_control(st, 4002, 32000);
      celt_encoder_control(st, 4006, 1);
    }
  }
  const std::vector<int16_t> input = Signal(1, 960 * 6, 3);
  int filled = 0;
  for (int f = 0; f < 6; f++) {
    SilkLayerInfo info_a{1, 100, 0};
    SilkLayerInfo info_b{1, 100, 1};
    celt_encoder_control(a, 10028, &info_a);
    celt_encoder_control(b, 10028, &info_b);
    uint8_t buf_a[120] = {0};
    uint8_t buf_b[120] = {0};
    RangeEncoder ea, eb;
    range_enc_init(&ea, buf_a, sizeof(buf_a));
    range_enc_init(&eb, buf_b, sizeof(buf_b));
    // Stand-in for the lower band written first into the same coder.
    for (int k = 0; k < 30; k++) {
      range_enc_uint(&ea, static_cast<uint32_t>(k * 7 % 50), 50);
      range_enc_uint(&eb, static_cast<uint32_t>(k * 7 % 50), 50);
    }
    const int la = celt_encode_frame(a, input.data() + f * 960, 960, nullptr,
                                     sizeof(buf_a), &ea);
    const int lb = celt_encode_frame(b, input.data() + f * 960, 960, nullptr,
                                     sizeof(buf_b), &eb);
    ASSERT_EQ(la, lb);
    ASSERT_EQ(0, std::memcmp(buf_a, buf_b, sizeof(buf_a))) << "frame " << f;
    EXPECT_EQ(a->final_range, b->final_range);
    int32_t len_a = -1, len_b = -1;
    ASSERT_EQ(celt_encoder_control(a, 10036, &len_a), 0);
    ASSERT_EQ(celt_encoder_control(b, 10036, &len_b), 0);
    EXPECT_EQ(len_a, 0);
    if (len_b == CELT_FEC_OCTETS) {
      filled++;
      const uint8_t* payload = nullptr;
      ASSERT_EQ(celt_encoder_control(b, 10038, &payload), 0);
      ASSERT_NE(payload, nullptr);
    } else {
      EXPECT_EQ(len_b, 0);
      // An overflowing mirror switches itself off until asked again.
      EXPECT_EQ(b->lbrr_flag, 0);
    }
  }
  EXPECT_GT(filled, 0);
}

INSTANTIATE_TEST_SUITE_P(ConstantAndVariableRate,
                         CeltEncoderMirror,
                         ::testing::Values(0, 1));

// A frame encoded with signalling still on is a caller fault that ends the
// process with the assertion message.
TEST(CeltEncoderDeathTest, SignallingLeftOnEndsTheProcess) {
  std::vector<uint8_t> block(celt_encoder_state_size(1));
  CeltEncoder* st = reinterpret_cast<CeltEncoder*>(block.data());
  ASSERT_EQ(celt_encoder_setup(st, 48000, 1, 0), 0);
  const std::vector<int16_t> input(960, 100);
  uint8_t out[100];
  EXPECT_DEATH(celt_encode_frame(st, input.data(), 960, out, 100, nullptr),
               "assertion failed: st->signalling==0");
}

TEST(CeltEncoderArgs, BadArgumentsChangeNothing) {
  std::vector<uint8_t> block;
  CeltEncoder* st = NewEncoder(&block, 1);
  const std::vector<uint8_t> before = block;
  const std::vector<int16_t> input(960, 0);
  uint8_t out[10];
  EXPECT_EQ(celt_encode_frame(st, input.data(), 960, out, 1, nullptr), -1);
  EXPECT_EQ(celt_encode_frame(st, nullptr, 960, out, 10, nullptr), -1);
  EXPECT_EQ(celt_encode_frame(st, input.data(), 100, out, 10, nullptr), -1);
  EXPECT_EQ(block, before);
}

TEST(CeltEncoderSetup, SizesErrorsAndDefaults) {
  EXPECT_EQ(celt_encoder_state_size(2) - celt_encoder_state_size(1), 4744);
  std::vector<uint8_t> block(celt_encoder_state_size(2), 0x5A);
  CeltEncoder* st = reinterpret_cast<CeltEncoder*>(block.data());
  const std::vector<uint8_t> untouched = block;
  EXPECT_EQ(celt_encoder_setup(st, 48000, 3, 0), -1);
  EXPECT_EQ(celt_encoder_setup(st, 48000, -1, 0), -1);
  EXPECT_EQ(block, untouched);
  EXPECT_EQ(celt_encoder_setup(nullptr, 48000, 1, 0), -7);
  ASSERT_EQ(celt_encoder_setup(st, 16000, 2, 0), 0);
  EXPECT_EQ(st->upsample, 3);
  EXPECT_EQ(st->sample_rate, 16000);
  EXPECT_EQ(st->complexity, 5);
  EXPECT_EQ(st->bitrate, -1);
  EXPECT_EQ(st->delayed_intra, 1);
  EXPECT_EQ(st->spread_choice, 2);
  EXPECT_EQ(st->tonality_average, 256);
  const std::vector<uint8_t> once = block;
  ASSERT_EQ(celt_encoder_setup(st, 16000, 2, 0), 0);
  EXPECT_EQ(block, once);
}

TEST(CeltEncoderControl, RequestTable) {
  std::vector<uint8_t> block;
  CeltEncoder* st = NewEncoder(&block, 2);
  const struct {
    int request;
    int value;
    int result;
  } kCases[] = {
      {4002, 500, -1}, {4002, 501, 0},  {4002, -1, 0},   {4010, 11, -1},
      {4010, -1, -1},  {4010, 10, 0},   {4014, 101, -1}, {4014, 100, 0},
      {4036, 7, -1},   {4036, 25, -1},  {4036, 16, 0},   {4046, 2, -1},
      {10002, 3, -1},  {10002, -1, -1}, {10008, 3, -1},  {10008, 0, -1},
      {10010, 21, -1}, {10010, -1, -1}, {10010, 17, 0},  {10012, 0, -1},
      {10012, 22, -1}, {10012, 21, 0},  {10032, 17, -1}, {10032, 16, 0},
      {10034, -1, -1}, {10046, 2, -1},  {10050, 2, -1},  {10050, 1, 0},
      {12345, 0, -5},  {10030, 1, -5},  {10048, 0, -5},  {10056, 0, -5},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(celt_encoder_control(st, c.request, c.value), c.result)
        << c.request << " " << c.value;
  }
  ASSERT_EQ(celt_encoder_control(st, 4002, 600000), 0);
  EXPECT_EQ(st->bitrate, 520000);
  ASSERT_EQ(celt_encoder_control(st, 10002, 1), 0);
  EXPECT_EQ(st->prefilter_disabled, 1);
  EXPECT_EQ(st->intra_forced, 0);
  ASSERT_EQ(celt_encoder_control(st, 10002, 2), 0);
  EXPECT_EQ(st->prefilter_disabled, 0);
  EXPECT_EQ(st->intra_forced, 0);
  ASSERT_EQ(celt_encoder_control(st, 10002, 0), 0);
  EXPECT_EQ(st->intra_forced, 1);
  EXPECT_EQ(celt_encoder_control(st, 4031, nullptr), -1);
  EXPECT_EQ(celt_encoder_control(st, 10036, nullptr), -1);
  // Reset clears the frame state and the slots but keeps the settings.
  SilkLayerInfo info{2, 80, 1};
  ASSERT_EQ(celt_encoder_control(st, 10028, &info), 0);
  EXPECT_EQ(st->lbrr_flag, 1);
  // Null records change nothing and succeed.
  EXPECT_EQ(celt_encoder_control(st, 10028, nullptr), 0);
  EXPECT_EQ(st->silk_signal_type, 2);
  EXPECT_EQ(st->silk_offset, 80);
  EXPECT_EQ(celt_encoder_control(st, 10022, nullptr), 0);
  ASSERT_EQ(celt_encoder_control(st, 4028), 0);
  EXPECT_EQ(st->lbrr_flag, 0);
  EXPECT_EQ(st->enable_mdc, 0);
  EXPECT_EQ(st->fec_write_slot, 0);
  EXPECT_EQ(st->bitrate, 520000);
  int32_t len = -1;
  ASSERT_EQ(celt_encoder_control(st, 10036, &len), 0);
  EXPECT_EQ(len, 0);
  const uint8_t* side = nullptr;
  ASSERT_EQ(celt_encoder_control(st, 10044, &side), 0);
  EXPECT_EQ(*side, 0);
}

// Input at a lower rate is upsampled into the 48 kHz frame: every frame
// still decodes in libopus and in our decoder with the encoder's final
// range.
TEST(CeltEncoderUpsampled, LowerInputRatesDecodeWithSameRange) {
  const struct {
    int32_t rate;
    int frame;  // samples at the input rate
  } kCases[] = {{8000, 160}, {12000, 120}, {16000, 320}, {24000, 240}};
  for (const auto& c : kCases) {
    std::vector<uint8_t> block(celt_encoder_state_size(1));
    CeltEncoder* st = reinterpret_cast<CeltEncoder*>(block.data());
    ASSERT_EQ(celt_encoder_setup(st, c.rate, 1, 0), 0);
    celt_encoder_control(st, 10016, 0);
    celt_encoder_control(st, 4010, 9);
    celt_encoder_control(st, 4002, 40000);
    celt_encoder_control(st, 4006, 1);
    int err = 0;
    OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
    ASSERT_EQ(err, OPUS_OK);
    const int n48 = c.frame * (48000 / c.rate);
    const int lm = n48 == 120 ? 0 : n48 == 240 ? 1 : n48 == 480 ? 2 : 3;
    const std::vector<int16_t> input = Signal(1, c.frame * 12, 7);
    for (int f = 0; f < 12; f++) {
      uint8_t packet[1276];
      packet[0] = static_cast<uint8_t>((28 + lm) << 3);
      const int len = celt_encode_frame(st, input.data() + f * c.frame, c.frame,
                                        packet + 1, 1275, nullptr);
      ASSERT_GT(len, 1) << c.rate;
      std::vector<int16_t> out(n48);
      ASSERT_EQ(opus_decode(ref, packet, len + 1, out.data(), n48, 0), n48);
      uint32_t ref_range = 0, our_range = 0;
      opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&ref_range));
      celt_encoder_control(st, 4031, &our_range);
      ASSERT_EQ(ref_range, our_range) << c.rate << " frame " << f;
    }
    opus_decoder_destroy(ref);
  }
}

// The level chosen for this processor gives the same packets and final
// ranges as the generic forms (level 0), mono and stereo, CBR and VBR.
TEST(CeltEncoderLevels, ProcessorLevelEncodesLikeTheGenericForms) {
  struct Case {
    int channels;
    int vbr;
  };
  const Case kCases[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
  for (const Case& c : kCases) {
    std::vector<uint8_t> generic_block(celt_encoder_state_size(c.channels));
    std::vector<uint8_t> chosen_block(celt_encoder_state_size(c.channels));
    CeltEncoder* generic = reinterpret_cast<CeltEncoder*>(generic_block.data());
    CeltEncoder* chosen = reinterpret_cast<CeltEncoder*>(chosen_block.data());
    ASSERT_EQ(celt_encoder_setup(generic, 48000, c.channels, 0), 0);
    ASSERT_EQ(
        celt_encoder_setup(chosen, 48000, c.channels, select_processor_level()),
        0);
    for (CeltEncoder* st : {generic, chosen}) {
      celt_encoder_control(st, 10016, 0);                // no signalling
      ASSERT_EQ(celt_encoder_control(st, 4010, 10), 0);  // complexity
      if (c.vbr) {
        ASSERT_EQ(celt_encoder_control(st, 4002, 64000), 0);  // bitrate
        ASSERT_EQ(celt_encoder_control(st, 4006, 1), 0);      // VBR
      }
    }
    const std::vector<int16_t> input = Signal(c.channels, 48000, 9);
    for (int pos = 0; pos + 960 <= 48000; pos += 960) {
      uint8_t a[1275];
      uint8_t b[1275];
      const int max = c.vbr ? 1275 : 160;
      const int16_t* pcm = input.data() + pos * c.channels;
      const int len_a = celt_encode_frame(generic, pcm, 960, a, max, nullptr);
      const int len_b = celt_encode_frame(chosen, pcm, 960, b, max, nullptr);
      ASSERT_EQ(len_a, len_b) << "frame at " << pos;
      ASSERT_GT(len_a, 0);
      ASSERT_EQ(0, std::memcmp(a, b, len_a)) << "frame at " << pos;
      uint32_t range_a = 0;
      uint32_t range_b = 0;
      celt_encoder_control(generic, 4031, &range_a);
      celt_encoder_control(chosen, 4031, &range_b);
      ASSERT_EQ(range_a, range_b) << "frame at " << pos;
    }
  }
}

}  // namespace celt_encoder_test
