#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/bwe_encoder.h"
#include "codecs/tarsi/celt/bwe_params.h"
#include "codecs/tarsi/celt/celt_decoder.h"
#include "codecs/tarsi/celt/celt_encoder.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/modes.h"
#include "gtest/gtest.h"

namespace celt_encoder_analysis_test {

const OpusMdcCustomMode* Mode() {
  return opus_mdc_custom_mode_create(48000, 960, nullptr);
}

// Speech-like test input: a vibrato tone with harmonics, noise and, from
// frame 4 on, a burst every 7th frame that makes some frames transient.
std::vector<int16_t> Input(int channels, int samples, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 300);
  std::vector<int16_t> pcm(samples * channels);
  for (int i = 0; i < samples; i++) {
    const double t = i / 48000.0;
    const double f0 = 180 + 30 * std::sin(2 * M_PI * 3 * t);
    double v = 0;
    for (int h = 1; h <= 12; h++)
      v += 4000.0 / h * std::sin(2 * M_PI * f0 * h * t);
    v += noise(rng);
    const int frame = i / 960;
    if (frame >= 4 && frame % 7 == 0 && i % 960 > 700)
      v += 12000 * std::sin(2 * M_PI * 9000 * t) + 3 * noise(rng);
    for (int c = 0; c < channels; c++)
      pcm[i * channels + c] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
  }
  return pcm;
}

struct EncoderBlock {
  explicit EncoderBlock(int channels, int32_t rate = 48000)
      : bytes(celt_encoder_state_size(channels)) {
    st = reinterpret_cast<CeltEncoder*>(bytes.data());
    EXPECT_EQ(celt_encoder_setup(st, rate, channels, 0), 0);
    celt_encoder_control(st, 10016, 0);
  }
  std::vector<uint8_t> bytes;
  CeltEncoder* st;
};

struct DecoderBlock {
  explicit DecoderBlock(int channels)
      : bytes(celt_decoder_state_size(channels)) {
    st = reinterpret_cast<CeltDecoder*>(bytes.data());
    EXPECT_EQ(celt_decoder_setup(st, 48000, channels), 0);
    opus_mdc_custom_decoder_ctl(st, CELT_SET_SIGNALLING, 0);
  }
  std::vector<uint8_t> bytes;
  CeltDecoder* st;
};

// Symbols standing in for the SILK layer written first into a hybrid frame.
void WriteLowerBand(RangeEncoder* enc, int frame) {
  for (int k = 0; k < 8; k++)
    range_enc_uint(enc, static_cast<uint32_t>((k * 13 + frame) % 40), 40);
}
bool ReadLowerBand(RangeDecoder* dec, int frame) {
  bool ok = true;
  for (int k = 0; k < 8; k++)
    ok &=
        range_dec_uint(dec, 40) == static_cast<uint32_t>((k * 13 + frame) % 40);
  return ok;
}

struct HybridCase {
  int end;
  int frame;  // samples at 48 kHz
  int vbr;
  int mdc_bwe;  // enable_mdc and sub_bwe_flag
  int silk_offset;
  int octets;
};

class CeltHybridRoundTrip : public ::testing::TestWithParam<HybridCase> {};

// Hybrid frames (upper bands after the lower band's symbols) decode in our
// own decoder with the encoder's final range, at constant and variable
// rate, with and without the bandwidth extension; the side octet carries
// exactly the levels and flag that the encoder decided, and is 0xFF in
// frames that are transient or do not run the extension.
TEST_P(CeltHybridRoundTrip, DecoderAgreesOnEveryFrame) {
  const HybridCase p = GetParam();
  EncoderBlock enc(1);
  DecoderBlock dec(1);
  CeltEncoder* st = enc.st;
  ASSERT_EQ(celt_encoder_control(st, 10010, 17), 0);
  ASSERT_EQ(celt_encoder_control(st, 10012, p.end), 0);
  ASSERT_EQ(celt_encoder_control(st, 4010, 10), 0);
  if (p.vbr) {
    ASSERT_EQ(celt_encoder_control(st, 4002, p.octets * 8 * 48000 / p.frame),
              0);
    ASSERT_EQ(celt_encoder_control(st, 4006, 1), 0);
  }
  ASSERT_EQ(celt_encoder_control(st, 10050, p.mdc_bwe), 0);
  ASSERT_EQ(celt_encoder_control(st, 10046, p.mdc_bwe), 0);
  opus_mdc_custom_decoder_ctl(dec.st, CELT_SET_START_BAND, 17);
  opus_mdc_custom_decoder_ctl(dec.st, CELT_SET_END_BAND, p.end);
  opus_mdc_custom_decoder_ctl(dec.st, CELT_SET_ENABLE_MDC, p.mdc_bwe);
  opus_mdc_custom_decoder_ctl(dec.st, CELT_SET_SUB_BWE_FLAG, p.mdc_bwe);

  const int frames = 16;
  const std::vector<int16_t> input = Input(1, frames * p.frame, 4);
  int extension_frames = 0;
  int transient_frames = 0;
  for (int f = 0; f < frames; f++) {
    SilkLayerInfo info{f % 3, p.silk_offset, 0};
    ASSERT_EQ(celt_encoder_control(st, 10028, &info), 0);
    // With VBR the rate sets the CELT part's size; the packet has room
    // for the lower band on top.
    const int capacity = p.vbr ? p.octets + 24 : p.octets;
    std::vector<uint8_t> buf(capacity, 0);
    RangeEncoder re;
    range_enc_init(&re, buf.data(), static_cast<uint32_t>(capacity));
    WriteLowerBand(&re, f);
    const int len = celt_encode_frame(st, input.data() + f * p.frame, p.frame,
                                      nullptr, capacity, &re);
    ASSERT_GT(len, 0) << "frame " << f;
    ASSERT_LE(len, capacity);

    // The transient flag follows the lower band (no silence or pre-filter
    // symbols in hybrid frames).
    RangeDecoder rd;
    range_dec_init(&rd, buf.data(), static_cast<uint32_t>(len));
    ASSERT_TRUE(ReadLowerBand(&rd, f));
    const int transient = range_dec_bit_logp(&rd, 3);
    transient_frames += transient;

    const uint8_t* side = nullptr;
    ASSERT_EQ(celt_encoder_control(st, 10044, &side), 0);
    const bool runs = p.mdc_bwe && p.end >= 18 && !transient;
    if (!runs) {
      EXPECT_EQ(*side, 0xFF) << "frame " << f;
    } else {
      extension_frames++;
      EXPECT_NE(*side, 0xFF);
      BweDecoderState read{};
      RangeDecoder sd;
      range_dec_init(&sd, side, 1);
      bwe_decode_parameters(&read, &sd, p.frame == 960 ? 0 : 2, 1,
                            static_cast<int16_t>(p.end));
      for (int t = 0; t < 6; t++)
        EXPECT_EQ(read.whitening_level[t], st->bwe_state.whitening_level[t])
            << "frame " << f << " tile " << t;
      EXPECT_EQ(read.flatten_flag, st->bwe_state.flatten_flag);
    }

    opus_mdc_custom_decoder_ctl(dec.st, CELT_SET_BWE_DATA,
                                reinterpret_cast<intptr_t>(side));
    RangeDecoder dd;
    range_dec_init(&dd, buf.data(), static_cast<uint32_t>(len));
    ASSERT_TRUE(ReadLowerBand(&dd, f));
    std::vector<int16_t> out(p.frame);
    ASSERT_EQ(
        celt_decode_frame(dec.st, buf.data(), len, out.data(), p.frame, &dd, 0),
        p.frame);
    ASSERT_EQ(dec.st->final_range, st->final_range) << "frame " << f;
  }
  if (p.mdc_bwe && p.end >= 18) {
    EXPECT_GT(extension_frames, 0);
  }
  if (p.frame == 960) {
    EXPECT_GT(transient_frames, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         CeltHybridRoundTrip,
                         ::testing::Values(HybridCase{19, 960, 0, 1, 80, 40},
                                           HybridCase{21, 960, 0, 1, 120, 60},
                                           HybridCase{21, 480, 0, 1, 100, 40},
                                           HybridCase{19, 480, 1, 1, 80, 30},
                                           HybridCase{21, 960, 1, 1, 120, 80},
                                           HybridCase{21, 960, 1, 0, 80, 80},

                                           HybridCase{21, 960, 1, 1, 100, 12}));

// Whatever else is set, a frame that is CELT-only, lacks enable_mdc or
// sub_bwe_flag leaves the side octet at 0xFF and does not touch the
// extension state.
TEST(CeltBweSideOctet, OnlyMultipleDescriptionHybridFramesRunTheExtension) {
  const struct {
    int start, end, mdc, bwe;
  } kCases[] = {{17, 21, 0, 1}, {17, 21, 1, 0}, {0, 21, 1, 1}, {17, 17, 1, 1}};
  const std::vector<int16_t> input = Input(1, 960, 8);
  for (const auto& c : kCases) {
    EncoderBlock enc(1);
    celt_encoder_control(enc.st, 10010, c.start);
    celt_encoder_control(enc.st, 10012, c.end);
    celt_encoder_control(enc.st, 10050, c.mdc);
    celt_encoder_control(enc.st, 10046, c.bwe);
    std::vector<uint8_t> before(
        reinterpret_cast<uint8_t*>(&enc.st->bwe_state),
        reinterpret_cast<uint8_t*>(&enc.st->bwe_state + 1));
    uint8_t buf[100] = {0};
    RangeEncoder re;
    range_enc_init(&re, buf, sizeof(buf));
    if (c.start)
      WriteLowerBand(&re, 0);
    ASSERT_EQ(celt_encode_frame(enc.st, input.data(), 960, nullptr, 100, &re),
              100);
    EXPECT_EQ(enc.st->celt_bwe_data, 0xFF) << c.start << " " << c.end;
    EXPECT_EQ(0, std::memcmp(before.data(), &enc.st->bwe_state, before.size()));
  }
}

std::unique_ptr<BweEncoderState> NewBweState() {
  std::unique_ptr<BweEncoderState> s(new BweEncoderState);
  std::memset(s.get(), 0, sizeof(BweEncoderState));
  return s;
}

uint8_t EncodeOctet(BweEncoderState* s,
                    const std::vector<int32_t>& x,
                    int16_t kind,
                    int16_t end,
                    int* bits) {
  uint8_t octet = 0;
  RangeEncoder side;
  range_enc_init(&side, &octet, 1);
  bwe_encode_frame(s, &side, x.data(), 19, 0, kind, end, 0, 1,
                   static_cast<int16_t>(x.size()), 1);
  *bits = range_tell(&side) - 1;
  range_enc_done(&side);
  EXPECT_EQ(side.error, 0);
  return octet;
}

// A silent extension range: every tile's ratio is just below 1.0, the
// first smoothed value 8191 gives the mid level, the flattening detection
// gives up (flag 1), and the octets are the documented ones.
TEST(BweEncoder, SilentRangeGivesMidLevelsAndFlag) {
  const struct {
    int16_t end;
    int16_t kind;
    uint8_t octet;
    int bits;
    int tiles;
  } kCases[] = {
      {21, 0, 0x04, 3, 3},  // levels (1, 1, 1): 0, switch 0, flag 1
      {19, 0, 0x06, 3, 1},  // level 1: 0, switch 1, flag 1
      {21, 2, 0x04, 3, 3},
  };
  for (const auto& c : kCases) {
    auto s = NewBweState();
    const std::vector<int32_t> x(960, 0);
    int bits = 0;
    EXPECT_EQ(EncodeOctet(s.get(), x, c.kind, c.end, &bits), c.octet);
    EXPECT_EQ(bits, c.bits);
    for (int t = 0; t < c.tiles; t++) {
      EXPECT_EQ(s->sfm_previous[t], 65532);
      EXPECT_EQ(s->sfm_smoothed[t], 8191);
      EXPECT_EQ(s->whitening_level[t], BWE_WHITENING_MID);
    }
    EXPECT_EQ(s->flatten_flag, 1);
    EXPECT_EQ(s->spectrum_exponent, 19);
  }
}

// Noise-like tiles end up at a higher whitening level than a sparse tonal
// spectrum, and the three-tile configuration always sends equal levels for
// its last two tiles; what the decoder reads is what the encoder decided.
TEST(BweEncoder, NoiseWhitensMoreThanTonesAndDecoderReadsTheLevels) {
  std::mt19937 rng(11);
  std::normal_distribution<double> g(0, 1);
  for (int16_t end : {19, 21}) {
    auto noise_state = NewBweState();
    auto tone_state = NewBweState();
    for (int f = 0; f < 6; f++) {
      std::vector<int32_t> noise(960), tone(960);
      for (int k = 0; k < 960; k++) {
        noise[k] = static_cast<int32_t>(g(rng) * 40000);
        tone[k] = k % 37 == 0 ? 3000000 : static_cast<int32_t>(g(rng) * 20);
      }
      for (auto* pair : {&noise, &tone}) {
        BweEncoderState* s =
            pair == &noise ? noise_state.get() : tone_state.get();
        int bits = 0;
        const uint8_t octet = EncodeOctet(s, *pair, 0, end, &bits);
        BweDecoderState read{};
        RangeDecoder dec;
        range_dec_init(&dec, &octet, 1);
        bwe_decode_parameters(&read, &dec, 0, 1, end);
        for (int t = 0; t < 6; t++)
          EXPECT_EQ(read.whitening_level[t], s->whitening_level[t]);
        EXPECT_EQ(read.flatten_flag, s->flatten_flag);
        if (end == 21) {
          EXPECT_EQ(s->whitening_level[2], s->whitening_level[1]);
        }
        EXPECT_LE(s->sfm_smoothed[0], 22118);
      }
    }
    EXPECT_GT(noise_state->whitening_level[0], tone_state->whitening_level[0])
        << end;
    EXPECT_GT(noise_state->sfm_smoothed[0], tone_state->sfm_smoothed[0]);
  }
}

// A 10 ms frame decides from itself alone, and the next 20 ms frame
// smooths from the memories the 10 ms frame left.
TEST(BweEncoder, ShortFrameClearsTheFlatnessHistory) {
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0, 1);
  auto s = NewBweState();
  std::vector<int32_t> noise(960);
  for (int32_t& v : noise)
    v = static_cast<int32_t>(g(rng) * 40000);
  int bits = 0;
  EncodeOctet(s.get(), noise, 0, 21, &bits);
  EncodeOctet(s.get(), noise, 0, 21, &bits);
  ASSERT_NE(s->sfm_smoothed[0], 8191);
  const std::vector<int32_t> silence(960, 0);
  EncodeOctet(s.get(), silence, 2, 21, &bits);
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(s->sfm_previous[t], 65532);
    EXPECT_EQ(s->sfm_smoothed[t], 8191);
  }
  EncodeOctet(s.get(), silence, 0, 21, &bits);
  for (int t = 0; t < 3; t++)
    EXPECT_EQ(s->sfm_smoothed[t], (65532 + 65532 + 4 * 8191) >> 3);
}

// Boosts: none at 50 effective octets (importance 13 everywhere); at 51
// with LM >= 1 a band standing well above its neighbours gets a boost and
// a higher importance; at a constant rate the boosts stay within two
// thirds of the frame.
TEST(ChooseBandBoosts, ThresholdPeakAndCap) {
  const OpusMdcCustomMode* m = Mode();
  int16_t e[21];
  for (int i = 0; i < 21; i++)
    e[i] = static_cast<int16_t>(4096 - 100 * i);
  e[9] = static_cast<int16_t>(e[9] + 6 * 1024);
  int offsets[21], importance[21], weights[21];
  int32_t total = -1;
  const struct {
    int octets;
    int LM;
    int lfe;
    bool boosted;
  } kCases[] = {{50, 3, 0, false},
                {51, 3, 0, true},
                {51, 0, 0, false},
                {200, 2, 1, false},
                {200, 1, 0, true}};
  for (const auto& c : kCases) {
    for (int i = 0; i < 21; i++)
      offsets[i] = importance[i] = -1;
    choose_band_boosts(e, e, 21, 0, 21, 1, offsets, 24, m->band_log_widths, 0,
                       0, 0, m->band_edges, c.LM, c.octets, &total, c.lfe,
                       nullptr, importance, weights);
    if (!c.boosted) {
      for (int i = 0; i < 21; i++) {
        EXPECT_EQ(offsets[i], 0);
        EXPECT_EQ(importance[i], 13);
      }
      EXPECT_EQ(total, 0);
    } else {
      EXPECT_GT(offsets[9], 0) << c.octets;
      EXPECT_GT(importance[9], 13);
      EXPECT_EQ(offsets[3], 0);
      EXPECT_LE(total, (2 * c.octets / 3) << 6);
    }
    for (int i = 0; i < 21; i++)
      EXPECT_TRUE(weights[i] >= 1 && weights[i] <= 32);
  }
  // Peaks in every band at a constant rate hit the two-thirds cap.
  int16_t peaks[21];
  for (int i = 0; i < 21; i++)
    peaks[i] = static_cast<int16_t>(i % 2 ? 8000 : -4000);
  choose_band_boosts(peaks, peaks, 21, 0, 21, 1, offsets, 24,
                     m->band_log_widths, 1, 0, 0, m->band_edges, 3, 60, &total,
                     0, nullptr, importance, weights);
  EXPECT_EQ(total, (2 * 60 / 3) << 6);
}

// Time-frequency choice: sparse bands keep the frequency resolution, bands
// whose lines are all alike (energy spread evenly, as a click gives) take
// the time resolution; a switching cost beyond any gain keeps one choice
// for every band.
TEST(ChooseTfChanges, SparseAndEvenBandsAndSwitchingCost) {
  const OpusMdcCustomMode* m = Mode();
  const int LM = 3;
  const int N = 960;
  std::vector<int16_t> sparse(N, 0), even(N, 0), mixed(N, 0);
  for (int i = 0; i < 21; i++) {
    const int a = m->band_edges[i] << LM;
    const int b = m->band_edges[i + 1] << LM;
    sparse[a + (b - a) / 3] = 16000;
    for (int k = a; k < b; k++) {
      even[k] = static_cast<int16_t>(16384 / std::sqrt(b - a));
      mixed[k] = i % 4 < 2 ? even[k] : 0;
    }
    if (i % 4 >= 2)
      mixed[a + 1] = 16000;
  }
  int importance[21];
  for (int& v : importance)
    v = 13;
  int tf[21];
  EXPECT_EQ(choose_tf_changes(m, 21, 0, tf, 80, sparse.data(), N, LM, 0, 0,
                              importance),
            0);
  for (int i = 0; i < 21; i++)
    EXPECT_EQ(tf[i], 0) << i;
  EXPECT_EQ(
      choose_tf_changes(m, 21, 0, tf, 80, even.data(), N, LM, 0, 0, importance),
      0);
  for (int i = 1; i < 21; i++)
    EXPECT_EQ(tf[i], 1) << i;
  // Important bands make switching worth its cost.
  for (int& v : importance)
    v = 40;
  choose_tf_changes(m, 21, 0, tf, 80, mixed.data(), N, LM, 0, 0, importance);
  int changes = 0;
  for (int i = 1; i < 21; i++)
    changes += tf[i] != tf[i - 1];
  EXPECT_GT(changes, 2);
  choose_tf_changes(m, 21, 0, tf, 1 << 20, mixed.data(), N, LM, 0, 0,
                    importance);
  for (int i = 1; i < 21; i++)
    EXPECT_EQ(tf[i], tf[0]);
}

// Variable rate: a silent frame takes two octets; a steady signal with
// constrained VBR averages the asked rate; the encoder's reservoir never
// goes negative.
TEST(CeltEncoderVbr, SilenceAndRateTracking) {
  EncoderBlock enc(1);
  ASSERT_EQ(celt_encoder_control(enc.st, 4002, 48000), 0);
  ASSERT_EQ(celt_encoder_control(enc.st, 4006, 1), 0);
  const std::vector<int16_t> silent(960, 0);
  uint8_t out[1275];
  EXPECT_EQ(celt_encode_frame(enc.st, silent.data(), 960, out, 1275, nullptr),
            2);
  const std::vector<int16_t> input = Input(1, 960 * 100, 2);
  int64_t total = 0;
  for (int f = 0; f < 100; f++) {
    const int len = celt_encode_frame(enc.st, input.data() + f * 960, 960, out,
                                      1275, nullptr);
    ASSERT_GT(len, 2);
    total += len;
    EXPECT_GE(enc.st->vbr_reservoir, 0);
  }
  EXPECT_NEAR(total * 8.0 * 50 / 100, 48000, 48000 * 0.05);
}

// A surround energy mask lowers the rate of masked bands; frames stay
// decodable with the encoder's final range.
TEST(CeltEncoderSurround, MaskedFramesDecode) {
  EncoderBlock masked(1);
  EncoderBlock plain(1);
  DecoderBlock dec(1);
  opus_mdc_custom_decoder_ctl(dec.st, CELT_SET_END_BAND, 21);
  int16_t mask[21];
  for (int i = 0; i < 21; i++)
    mask[i] = static_cast<int16_t>(-1500 + 40 * i);
  for (CeltEncoder* st : {masked.st, plain.st}) {
    celt_encoder_control(st, 4002, 64000);
    celt_encoder_control(st, 4006, 1);
  }
  celt_encoder_control(masked.st, 10026, mask);
  const std::vector<int16_t> input = Input(1, 960 * 20, 6);
  int64_t masked_total = 0, plain_total = 0;
  for (int f = 0; f < 20; f++) {
    uint8_t out[1275];
    const int len = celt_encode_frame(masked.st, input.data() + f * 960, 960,
                                      out, 1275, nullptr);
    ASSERT_GT(len, 0);
    masked_total += len;
    std::vector<int16_t> pcm(960);
    ASSERT_EQ(celt_decode_frame(dec.st, out, len, pcm.data(), 960, nullptr, 0),
              960);
    ASSERT_EQ(dec.st->final_range, masked.st->final_range);
    plain_total += celt_encode_frame(plain.st, input.data() + f * 960, 960, out,
                                     1275, nullptr);
  }
  EXPECT_LT(masked_total, plain_total);
}

// Work buffer of one channel as the encoder lays it out: overlap samples,
// then N pre-emphasised samples (here plain PCM scaled to 12 fractional
// bits).
std::vector<int32_t> WorkBuffer(const std::vector<double>& x, int N) {
  std::vector<int32_t> in(N + 120, 0);
  for (int i = 0; i < N; i++)
    in[120 + i] = static_cast<int32_t>(x[i] * 4096);
  return in;
}

std::vector<double> Periodic(int N, int period, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-8000, 8000);
  std::vector<double> cycle(period);
  for (double& v : cycle)
    v = u(rng);
  std::vector<double> x(N);
  for (int i = 0; i < N; i++)
    x[i] = cycle[i % period];
  return x;
}

// The pre-filter finds a strongly periodic signal's period and switches
// on; with more than 8 % expected loss the gain is 0 and it stays off; when
// not enabled it returns period 15 and gain 0 yet still fades out the last
// frame's filter over the overlap, leaving the rest of the frame as it was.
TEST(ApplyPitchPrefilter, PeriodLossAndDisabledFade) {
  const int N = 960;
  const std::vector<double> x = Periodic(2 * N, 200, 3);
  for (int loss : {0, 9}) {
    EncoderBlock enc(1);
    enc.st->packet_loss_percent = loss;
    int32_t* mem = enc.st->input_overlap + 120;  // pre-filter history
    int pitch = -1, qg = -1;
    int16_t gain = -1;
    std::vector<double> first(x.begin(), x.begin() + N);
    std::vector<int32_t> in = WorkBuffer(first, N);
    apply_pitch_prefilter(enc.st, in.data(), mem, 1, N, 0, &pitch, &gain, &qg,
                          1, 200);
    enc.st->prefilter_period = pitch;
    enc.st->prefilter_gain_q15 = gain;
    std::vector<double> second(x.begin() + N, x.end());
    in = WorkBuffer(second, N);
    const int on = apply_pitch_prefilter(enc.st, in.data(), mem, 1, N, 0,
                                         &pitch, &gain, &qg, 1, 200);
    if (loss == 0) {
      EXPECT_EQ(on, 1);
      EXPECT_TRUE(pitch == 200 || pitch == 400 || pitch == 600) << pitch;
      EXPECT_GT(gain, 0);
      EXPECT_EQ(gain, 3072 * (qg + 1));
    } else {
      EXPECT_EQ(on, 0);
      EXPECT_EQ(gain, 0);
    }
  }
  // Disabled after a filtered frame: history is the 1024 samples before
  // the frame.
  const std::vector<double> y = Periodic(3 * N, 200, 4);
  const int F = 2 * N;
  EncoderBlock enc(1);
  enc.st->prefilter_period = 200;
  enc.st->prefilter_gain_q15 = 12288;
  int32_t* mem = enc.st->input_overlap + 120;
  for (int i = 0; i < 1024; i++)
    mem[i] = static_cast<int32_t>(y[F - 1024 + i] * 4096);
  std::vector<double> frame(y.begin() + F, y.end());
  std::vector<int32_t> in = WorkBuffer(frame, N);
  const std::vector<int32_t> original = in;
  int pitch = -1, qg = -1;
  int16_t gain = -1;
  EXPECT_EQ(apply_pitch_prefilter(enc.st, in.data(), mem, 1, N, 0, &pitch,
                                  &gain, &qg, 0, 200),
            0);
  EXPECT_EQ(pitch, 15);
  EXPECT_EQ(gain, 0);
  EXPECT_EQ(qg, 0);
  int changed = 0;
  for (int i = 120; i < 240; i++)
    changed += in[i] != original[i];
  EXPECT_GT(changed, 100);
  for (int i = 240; i < N + 120; i++)
    ASSERT_EQ(in[i], original[i]) << i;
  // The history now ends with this frame's input, the overlap memory with
  // its last samples.
  for (int i = 0; i < 1024 - N; i++)
    ASSERT_EQ(mem[i], static_cast<int32_t>(y[F + N - 1024 + i] * 4096));
  for (int i = 1024 - N; i < 1024; i++)
    ASSERT_EQ(mem[i], original[120 + N - 1024 + i]);
  for (int i = 0; i < 120; i++)
    ASSERT_EQ(enc.st->input_overlap[i], in[N + i]);
}

// Transient detection: a click in a quiet frame is a transient with a high
// estimate, a steady tone is not; allowing weak transients splits the
// click's decision into transient or weak, never both.
TEST(DetectTransient, ClickToneAndWeakRule) {
  const int len = 960 + 120;
  std::vector<int32_t> tone(len), click(len);
  for (int i = 0; i < len; i++) {
    tone[i] = static_cast<int32_t>(8000 * std::sin(0.05 * i) * 4096);
    click[i] = static_cast<int32_t>(
        (100 * std::sin(0.3 * i) + (i >= 700 && i < 720 ? 20000 : 0)) * 4096);
  }
  int16_t est_tone = 0, est_click = 0;
  int chan = -1, weak = -1;
  EXPECT_EQ(detect_transient(tone.data(), len, 1, &est_tone, &chan, 0, &weak),
            0);
  EXPECT_EQ(weak, 0);
  EXPECT_EQ(detect_transient(click.data(), len, 1, &est_click, &chan, 0, &weak),
            1);
  EXPECT_EQ(chan, 0);
  EXPECT_GT(est_click, est_tone);
  int16_t est = 0;
  const int t = detect_transient(click.data(), len, 1, &est, &chan, 1, &weak);
  EXPECT_EQ(t + weak, 1);
  // Two channels: the click in the second channel is found there.
  std::vector<int32_t> both(2 * len);
  std::copy(tone.begin(), tone.end(), both.begin());
  std::copy(click.begin(), click.end(), both.begin() + len);
  EXPECT_EQ(detect_transient(both.data(), len, 2, &est, &chan, 0, &weak), 1);
  EXPECT_EQ(chan, 1);
}

}  // namespace celt_encoder_analysis_test
