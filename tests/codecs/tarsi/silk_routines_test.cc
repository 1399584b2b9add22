// The SILK layer's routines on the cases their rules single out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/dec_api.h"
#include "codecs/tarsi/silk/decode_frame.h"
#include "codecs/tarsi/silk/decode_indices.h"
#include "codecs/tarsi/silk/encode_pulses.h"
#include "codecs/tarsi/silk/lp_variable_cutoff.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/resampler.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace silk_routines_test {

using namespace tarsi_silk;  // NOLINT: test of the namespace's routines

// The concealment's tail energies: the last two subframes of the
// excitation, each scaled by its own gain (x * g >> 16 >> 8, saturated to
// 16 bits) and measured as energy_with_shift measures them; earlier
// subframes are not read.
TEST(SilkPlcTailEnergyTest, ScalesEachSubframeByItsGain) {
  struct Case {
    int subfr_length;
    int nb_subfr;
    int32_t exc_a;  // subframe n - 2
    int32_t exc_b;  // subframe n - 1
    int32_t gains[2];
  };
  const Case cases[] = {
      {80, 4, 1 << 14, 3 << 14, {1024, 1024}},
      {40, 2, 5000, -5000, {65536, 300}},
      {60, 4, 1 << 24, -(1 << 24), {1 << 20, 1 << 20}},  // saturates
      {20, 2, 0, 777, {1024, 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfr_length);
    std::vector<int32_t> exc(c.subfr_length * c.nb_subfr, 123456789);
    const int base = (c.nb_subfr - 2) * c.subfr_length;
    std::vector<int16_t> scaled[2];
    for (int i = 0; i < c.subfr_length; i++) {
      const int32_t v[2] = {c.exc_a * ((i % 3) - 1) + c.exc_a,
                            c.exc_b * ((i % 5) - 2)};
      for (int k = 0; k < 2; k++) {
        exc[base + k * c.subfr_length + i] = v[k];
        const int64_t p = (static_cast<int64_t>(v[k]) * c.gains[k]) >> 16;
        const int64_t q = p >> 8;
        scaled[k].push_back(static_cast<int16_t>(
            std::max<int64_t>(-32768, std::min<int64_t>(32767, q))));
      }
    }
    int32_t e[2];
    int sh[2];
    excitation_tail_energies(&e[0], &sh[0], &e[1], &sh[1], exc.data(), c.gains,
                             c.subfr_length, c.nb_subfr);
    for (int k = 0; k < 2; k++) {
      int32_t want_e;
      int want_sh;
      energy_with_shift(&want_e, &want_sh, scaled[k].data(), c.subfr_length);
      EXPECT_EQ(e[k], want_e) << k;
      EXPECT_EQ(sh[k], want_sh) << k;
    }
  }
}

struct PlcCase {
  int16_t taps[5];
  int16_t expected[5];
};

// Concealment state update from a voiced frame: at least 922/1024 of the
// tap sum on the centre tap, the sum limited to 0.7 .. 0.95.
class SilkPlcUpdateTest : public ::testing::TestWithParam<PlcCase> {};

TEST_P(SilkPlcUpdateTest, TapsAreReshapedAndLimited) {
  const PlcCase c = GetParam();
  SilkDecoderState dec;
  tarsi_silk_init_channel(&dec, 0);
  dec.fs_kHz = 16;
  dec.nb_subfr = 4;
  dec.subfr_length = 80;
  dec.frame_length = 320;
  dec.plc.plcRate_kHz = 16;
  dec.indices.signal_type = SILK_TYPE_VOICED;
  SilkDecoderControl ctrl;
  memset(&ctrl, 0, sizeof(ctrl));
  const int32_t lags[4] = {100, 102, 104, 106};
  memcpy(ctrl.pitchL, lags, sizeof(lags));
  memcpy(&ctrl.ltp_coef_q14[15], c.taps, sizeof(c.taps));
  dec.plc.pitch_delta[3] = 7;
  int16_t frame[320] = {};
  tarsi_silk_plc(&dec, &ctrl, frame, 0, 0);
  for (int j = 0; j < 5; j++)
    EXPECT_EQ(dec.plc.ltpTaps_Q14[j], c.expected[j]) << j;
  EXPECT_EQ(dec.plc.pitchLag_Q8, 106 * 256);
  EXPECT_EQ(dec.plc.pitch_delta[0], 2);
  EXPECT_EQ(dec.plc.pitch_delta[2], 2);
  EXPECT_EQ(dec.plc.pitch_delta[3], 7);  // a good frame never writes it
}

INSTANTIATE_TEST_SUITE_P(
    Taps,
    SilkPlcUpdateTest,
    ::testing::Values(
        // g = 8000 < 11469: (0, 0, 8000, 0, 0) scaled by 1468 / 1024.
        PlcCase{{0, 0, 8000, 0, 0}, {0, 0, 11468, 0, 0}},
        // A small centre share: c = 922, each outer tap 25/1024 of g.
        PlcCase{{3000, 3000, 2000, 3000, 2000}, {317, 317, 11705, 317, 317}},
        // g above 0.95: scaled down to 15565.
        PlcCase{{0, 0, 16000, 0, 0}, {0, 0, 15564, 0, 0}}));

TEST(SilkPlcTest, UnvoicedFrameAndReset) {
  SilkDecoderState dec;
  tarsi_silk_init_channel(&dec, 0);
  EXPECT_EQ(dec.plc.plc_gain_Q15, 32440);
  EXPECT_EQ(dec.plc.prevGain_Q16[0], 65536);
  EXPECT_EQ(dec.plc.plcSubframes, 2);
  dec.fs_kHz = 16;
  dec.nb_subfr = 4;
  dec.subfr_length = 80;
  dec.plc.plcRate_kHz = 16;
  dec.indices.signal_type = SILK_TYPE_UNVOICED;
  SilkDecoderControl ctrl;
  memset(&ctrl, 0, sizeof(ctrl));
  int16_t frame[320] = {};
  tarsi_silk_plc(&dec, &ctrl, frame, 0, 0);
  EXPECT_EQ(dec.plc.pitchLag_Q8, 73728);
  EXPECT_EQ(dec.prevSignalType, SILK_TYPE_UNVOICED);
}

TEST(SilkGainsTest, DequantiserWritesTheMdcOutput) {
  const int8_t ind[4] = {30, 4, 5, 3};
  for (int mdc = 0; mdc <= 1; mdc++) {
    int32_t gains[4];
    int8_t prev = 10;
    int32_t out = -1;
    tarsi_silk_gains_dequant(gains, ind, &prev, 0, &out, mdc, 0, 4);
    EXPECT_EQ(out, mdc ? 131072 : 0);
    EXPECT_EQ(prev, 30 + 0 + 1 - 1);
    EXPECT_GT(gains[0], 0);
  }
  // Absolute coding cannot drop more than 16 steps.
  int32_t gains[1];
  int8_t prev = 40;
  const int8_t low[1] = {2};
  tarsi_silk_gains_dequant(gains, low, &prev, 0, nullptr, 0, 0, 1);
  EXPECT_EQ(prev, 24);
  EXPECT_EQ(tarsi_silk_gains_id(ind, 4), (30 << 24) | (4 << 16) | (5 << 8) | 3);
}

TEST(SilkLpcTest, InversePredictionGain) {
  const int16_t zero[16] = {};
  EXPECT_EQ(inverse_prediction_gain_q12(zero, 16), 1 << 30);
  const int16_t dc[2] = {2048, 2048};  // sum 4096: unstable at once
  EXPECT_EQ(inverse_prediction_gain_q12(dc, 2), 0);
  const int16_t stable[2] = {2048, -1024};
  EXPECT_GT(inverse_prediction_gain_q12(stable, 2), 0);
  const int32_t limit[1] = {16773022};
  EXPECT_GT(inverse_prediction_gain_q24(limit, 1), 0);
  const int32_t beyond[1] = {16773023};
  EXPECT_EQ(inverse_prediction_gain_q24(beyond, 1), 0);
}

TEST(SilkLpcTest, NlsfToLpcOrders) {
  int16_t nlsf[16];
  for (int d : {8, 10, 16}) {
    for (int i = 0; i < d; i++)
      nlsf[i] = static_cast<int16_t>((i + 1) * 32768 / (d + 1));
    int16_t a[16];
    nlsf_to_lpc(a, nlsf, d, 0);
    EXPECT_GT(inverse_prediction_gain_q12(a, d), 0) << d;
  }
  // Evenly spaced NLSFs are a flat spectrum: near-zero predictor.
  for (int i = 0; i < 10; i++)
    nlsf[i] = static_cast<int16_t>((i + 1) * 32768 / 11);
  int16_t a[10];
  nlsf_to_lpc(a, nlsf, 10, 0);
  for (int i = 0; i < 10; i++)
    EXPECT_LT(std::abs(a[i]), 200) << i;
  EXPECT_DEATH(nlsf_to_lpc(a, nlsf, 12, 0),
               "assertion failed: d == 8 \\|\\| d==10 \\|\\| d==16");
}

TEST(SilkNlsfTest, StabilisationKeepsMinimumDistances) {
  int16_t n[10] = {100,   90,    3000,  3001,  9000,
                   12000, 12001, 20000, 32760, 32767};
  const int16_t m[11] = {250, 3, 6, 3, 3, 3, 4, 3, 3, 3, 461};
  stabilize_nlsf(n, m, 10);
  EXPECT_GE(n[0], m[0]);
  for (int i = 1; i < 10; i++)
    EXPECT_GE(n[i] - n[i - 1], m[i]) << i;
  EXPECT_LE(n[9], 32768 - m[10]);
}

struct ResamplerCase {
  int in, out, enc, mode, delay;
};

class SilkResamplerSetupTest : public ::testing::TestWithParam<ResamplerCase> {
};

TEST_P(SilkResamplerSetupTest, ModeAndDelay) {
  const ResamplerCase c = GetParam();
  ResamplerState s;
  resampler_setup(&s, c.in, c.out, c.enc);
  EXPECT_EQ(s.mode, c.mode);
  EXPECT_EQ(s.input_delay, c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Rates,
    SilkResamplerSetupTest,
    ::testing::Values(ResamplerCase{48000, 16000, 1, 3, 12},
                      ResamplerCase{16000, 48000, 0, 2, 7},
                      ResamplerCase{8000, 16000, 0, 1, 2},
                      ResamplerCase{12000, 12000, 0, 0, 9},
                      ResamplerCase{16000, 8000, 0, 3, 0}));

TEST(SilkResamplerTest, CopyModeDelaysByTheInputDelay) {
  ResamplerState s;
  resampler_setup(&s, 12000, 12000, 0);
  std::vector<int16_t> in(120), out(120);
  for (int i = 0; i < 120; i++)
    in[i] = static_cast<int16_t>(i + 1);
  resampler_process(&s, out.data(), in.data(), 120);
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(out[i], 0);
  for (int i = 9; i < 120; i++)
    EXPECT_EQ(out[i], in[i - 9]);
  EXPECT_DEATH(resampler_setup(&s, 48000, 24000, 1), "assertion failed: 0");
  EXPECT_DEATH(resampler_process(&s, out.data(), in.data(), 5),
               "inLen >= S->Fs_in_kHz");
}

// Pulses written by the encoder read back identically, for every frame
// length, signal type and pulse magnitude (including blocks that need the
// LSB layers).
TEST(SilkPulsesTest, EncodedPulsesDecodeIdentically) {
  uint32_t seed = 11;
  auto rnd = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  for (int frame_length : {80, 120, 160, 240, 320}) {
    for (int scale : {0, 1, 3, 20, 120}) {
      const int signal_type = rnd() % 3;
      const int offset_type = rnd() % 2;
      int8_t pulses[512] = {};
      for (int i = 0; i < frame_length; i++) {
        const int r = static_cast<int>(rnd() % (2 * scale + 1)) - scale;
        pulses[i] = static_cast<int8_t>(rnd() % 3 == 0 ? r : 0);
      }
      uint8_t buf[1500];
      RangeEncoder enc;
      range_enc_init(&enc, buf, sizeof(buf));
      int8_t copy[512];
      memcpy(copy, pulses, sizeof(copy));
      tarsi_silk_encode_pulses(&enc, signal_type, offset_type, copy,
                               frame_length);
      range_enc_done(&enc);
      ASSERT_EQ(enc.error, 0);
      RangeDecoder dec;
      range_dec_init(&dec, buf, enc.offs);
      int16_t out[512];
      tarsi_silk_decode_pulses(&dec, out, signal_type, offset_type,
                               frame_length);
      for (int i = 0; i < frame_length; i++)
        ASSERT_EQ(out[i], pulses[i])
            << "length " << frame_length << " scale " << scale << " at " << i;
    }
  }
}

// Quantised gains dequantise to the same values and indices; the mdc
// outputs are written only with the flag.
TEST(SilkGainsTest, QuantiserAndDequantiserAgree) {
  for (int conditional = 0; conditional <= 1; conditional++) {
    int8_t prev_q = 20, prev_d = 20;
    for (int frame = 0; frame < 50; frame++) {
      int32_t gains[4];
      for (int k = 0; k < 4; k++)
        gains[k] = 20000 + ((frame * 7919 + k * 104729) % 4000000);
      int8_t ind[4];
      int32_t out0 = -1, out1 = -1;
      tarsi_silk_gains_quant(ind, gains, &prev_q, conditional && frame > 0,
                             &out0, &out1, frame % 2, 4);
      EXPECT_EQ(out0, frame % 2 ? 0 : -1);
      EXPECT_EQ(out1, frame % 2 ? 131072 : -1);
      int32_t back[4];
      tarsi_silk_gains_dequant(back, ind, &prev_d, 0, nullptr, 0,
                               conditional && frame > 0, 4);
      for (int k = 0; k < 4; k++)
        EXPECT_EQ(back[k], gains[k]);
      EXPECT_EQ(prev_q, prev_d);
    }
  }
  int8_t ind[1];
  int32_t g[1] = {65536};
  int8_t prev = 0;
  tarsi_silk_gains_quant(ind, g, &prev, 0, nullptr, nullptr, 0, 1);
  EXPECT_GE(ind[0], 0);
}

TEST(SilkStereoTest, QuantiserLevelsAndRoundTrip) {
  struct Case {
    int32_t w0, w1, q0, q1;
    int8_t group1, coarse1;
  };
  // Weight 0 quantises to 0 exactly (level 7, sub-step 2); 16384 and
  // -16384 to 13362 and -13364.
  const Case cases[] = {{16384, 0, 13362, 0, 2, 1},
                        {0, -16384, 0, -13364, 0, 0}};
  for (const Case& c : cases) {
    int32_t w[2] = {c.w0, c.w1};
    int8_t ix[2][3];
    stereo_quantise_predictor(w, ix);
    EXPECT_EQ(w[1], c.q1);
    EXPECT_EQ(w[0], c.q0 - c.q1);
    EXPECT_EQ(ix[1][2], c.group1);
    EXPECT_EQ(ix[1][0], c.coarse1);
    uint8_t buf[64];
    RangeEncoder enc;
    range_enc_init(&enc, buf, sizeof(buf));
    stereo_write_predictor(&enc, ix);
    stereo_write_mid_only(&enc, 1);
    range_enc_done(&enc);
    RangeDecoder dec;
    range_dec_init(&dec, buf, enc.offs);
    int32_t back[2];
    int mid_only = 0;
    stereo_read_predictor(&dec, back);
    stereo_read_mid_only(&dec, &mid_only);
    EXPECT_EQ(back[0], w[0]);
    EXPECT_EQ(back[1], w[1]);
    EXPECT_EQ(mid_only, 1);
  }
  // All-zero indices: both weights -13732 + 368, the first stored as 0.
  const int8_t zero[2][3] = {{0, 0, 0}, {0, 0, 0}};
  uint8_t buf[64];
  RangeEncoder enc;
  range_enc_init(&enc, buf, sizeof(buf));
  stereo_write_predictor(&enc, zero);
  range_enc_done(&enc);
  RangeDecoder dec;
  range_dec_init(&dec, buf, enc.offs);
  int32_t back[2];
  stereo_read_predictor(&dec, back);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], -13732 + 368);
  const int8_t bad[2][3] = {{0, 5, 0}, {0, 0, 0}};
  EXPECT_DEATH(stereo_write_predictor(&enc, bad),
               "ix\\[ n \\]\\[ 1 \\] < STEREO_QUANT_SUB_STEPS");
}

TEST(SilkStereoTest, EstimatedWeightOfAScaledCopy) {
  std::vector<int16_t> x(320), y(320);
  for (int i = 0; i < 320; i++) {
    x[i] = static_cast<int16_t>(8000 * std::sin(i * 0.07) +
                                3000 * std::sin(i * 0.31));
    y[i] = static_cast<int16_t>(x[i] / 2);
  }
  int32_t amp[2] = {0, 0};
  int32_t ratio = -1;
  const int32_t w =
      stereo_estimate_predictor(&ratio, x.data(), y.data(), amp, 320, 655);
  EXPECT_NEAR(w, 4096, 8);
  EXPECT_GE(ratio, 0);
  EXPECT_LT(ratio, 200);  // the residual is tiny against the mid
}

double ToneEnergyAfterLowpass(double freq_per_sample, int transition_frame_no) {
  LowpassState lp;
  memset(&lp, 0, sizeof(lp));
  lp.mode = -1;
  lp.transition_frame_no = transition_frame_no;
  std::vector<int16_t> frame(320);
  double e = 0;
  for (int f = 0; f < 4; f++) {
    for (int i = 0; i < 320; i++)
      frame[i] = static_cast<int16_t>(
          10000 * std::sin(2 * M_PI * freq_per_sample * (f * 320 + i)));
    tarsi_silk_lp_variable_cutoff(&lp, frame.data(), 320);
    if (f > 0)
      for (int16_t v : frame)
        e += static_cast<double>(v) * v;
  }
  EXPECT_EQ(lp.transition_frame_no, std::max(0, transition_frame_no - 4));
  return e;
}

TEST(SilkLowpassTest, TransitionFiltersHighFrequenciesOnly) {
  LowpassState lp;
  memset(&lp, 0, sizeof(lp));
  std::vector<int16_t> frame(160, 1234);
  tarsi_silk_lp_variable_cutoff(&lp, frame.data(), 160);
  EXPECT_EQ(frame, std::vector<int16_t>(160, 1234));  // mode 0: unchanged
  // At the end of a downward transition the cut-off is lowest: a tone near
  // the top of the band is cut far more than a low one.
  const double low = ToneEnergyAfterLowpass(300.0 / 16000, 2);
  const double high = ToneEnergyAfterLowpass(7500.0 / 16000, 2);
  EXPECT_GT(low, 20 * high);
  // Early in the transition the filter is close to flat.
  const double early = ToneEnergyAfterLowpass(5000.0 / 16000, 256);
  const double late = ToneEnergyAfterLowpass(5000.0 / 16000, 8);
  EXPECT_GT(early, 2 * late);
  // The stereo biquad filters each channel as the mono one does.
  const int32_t b[3] = {kTransitionLpBQ28[2][0], kTransitionLpBQ28[2][1],
                        kTransitionLpBQ28[2][2]};
  const int32_t a[2] = {kTransitionLpAQ28[2][0], kTransitionLpAQ28[2][1]};
  std::vector<int16_t> l(100), r(100), lr(200), out1(100), out2(200);
  for (int i = 0; i < 100; i++) {
    l[i] = static_cast<int16_t>(i * 97 % 2000 - 1000);
    r[i] = static_cast<int16_t>(i * 53 % 3000 - 1500);
    lr[2 * i] = l[i];
    lr[2 * i + 1] = r[i];
  }
  int32_t s1[2] = {0, 0}, s2[4] = {0, 0, 0, 0};
  biquad_stride1(l.data(), b, a, s1, out1.data(), 100);
  biquad_stride2(lr.data(), b, a, s2, out2.data(), 100);
  for (int i = 0; i < 100; i++)
    ASSERT_EQ(out2[2 * i], out1[i]);
}

// NLSFs converted to LPC and back come out close to where they started.
TEST(SilkNlsfTest, LpcToNlsfInvertsNlsfToLpc) {
  for (int d : {10, 16}) {
    for (int variant = 0; variant < 5; variant++) {
      int16_t nlsf[16];
      for (int i = 0; i < d; i++)
        nlsf[i] = static_cast<int16_t>((i + 1) * 32768 / (d + 1) +
                                       ((i * 7 + variant * 13) % 9 - 4) * 300);
      int16_t a_q12[16];
      nlsf_to_lpc(a_q12, nlsf, d, 0);
      int32_t a_q16[16];
      for (int i = 0; i < d; i++)
        a_q16[i] = a_q12[i] * 16;
      int16_t back[16];
      a_to_nlsf(back, a_q16, d);
      for (int i = 0; i < d; i++)
        EXPECT_NEAR(back[i], nlsf[i], 40) << "order " << d << " index " << i;
    }
  }
  // A filter far from any NLSF set still gives values in range (the
  // encoder stabilises them afterwards).
  int32_t wild[10];
  for (int i = 0; i < 10; i++)
    wild[i] = (i % 2 ? -1 : 1) * (1 << 22);
  int16_t out[10];
  a_to_nlsf(out, wild, 10);
  for (int i = 0; i < 10; i++) {
    EXPECT_GE(out[i], 0);
    EXPECT_LE(out[i], 32767);
  }
}

// An AR(2) process x[n] = 1.2 x[n-1] - 0.5 x[n-2] + e: both Schur forms
// and the step-up recursion recover the predictor.
TEST(SilkLpcAnalysisTest, SchurAndStepUpRecoverAnArProcess) {
  std::vector<int16_t> x(1000);
  uint32_t seed = 3;
  double x1 = 0, x2 = 0;
  for (auto& v : x) {
    seed = seed * 1664525 + 1013904223;
    const double e = static_cast<int32_t>(seed) / 2147483648.0 * 600;
    const double y = 1.2 * x1 - 0.5 * x2 + e;
    x2 = x1;
    x1 = y;
    v = static_cast<int16_t>(y);
  }
  int32_t c[3];
  int scale = 0;
  lpc_autocorrelation(c, &scale, x.data(), 1000, 3, 0);
  int16_t rc15[2];
  EXPECT_GT(schur_q15(rc15, c, 2), 0);
  int32_t a15[2] = {0, 0};
  reflection_to_lpc_q15(a15, rc15, 2);
  EXPECT_NEAR(a15[0] / 16777216.0, 1.2, 0.06);
  EXPECT_NEAR(a15[1] / 16777216.0, -0.5, 0.06);
  int32_t rc16[2];
  EXPECT_GT(schur_q16(rc16, c, 2), 0);
  int32_t a16[2] = {0, 0};
  reflection_to_lpc_q16(a16, rc16, 2);
  EXPECT_NEAR(a16[0] / 16777216.0, 1.2, 0.06);
  EXPECT_NEAR(a16[1] / 16777216.0, -0.5, 0.06);
  int32_t none[2];
  const int32_t zero_c[3] = {0, 0, 0};
  EXPECT_EQ(schur_q16(none, zero_c, 2), 0);
  EXPECT_EQ(none[0], 0);
  EXPECT_DEATH(schur_q15(rc15, c, 25), "order <= SILK_MAX_ORDER_LPC");
}

TEST(SilkLpcAnalysisTest, LtpResidualAndHelpers) {
  // A periodic signal predicted one period back with a unit centre tap
  // leaves no residual; the inverse gain scales what is left.
  std::vector<int16_t> x(400);
  for (int i = 0; i < 400; i++)
    x[i] = static_cast<int16_t>(3000 * std::sin(2 * M_PI * i / 50.0));
  const int16_t coef[10] = {0, 0, 16384, 0, 0, 0, 0, 16384, 0, 0};
  const int lags[2] = {50, 100};
  const int32_t inv_gains[2] = {65536, 32768};
  std::vector<int16_t> res(2 * 80);
  ltp_analysis_filter(res.data(), x.data() + 200, coef, lags, inv_gains, 80, 2,
                      0);
  for (int16_t r : res)
    EXPECT_LE(std::abs(r), 1);
  int16_t out[3];
  const int16_t in[3] = {1000, -1000, 32767};
  scale_copy_int16(out, in, 32768, 3);
  EXPECT_EQ(out[0], 500);
  EXPECT_EQ(out[1], -500);
  // 0.5 in Q26; the result is also shifted left by 18.
  int32_t d[2] = {1000, -1000};
  scale_int32_by_q26(d, 1 << 25, 2);
  EXPECT_EQ(d[0], 500 << 18);
  EXPECT_EQ(d[1], -(500 << 18));
  int32_t e;
  int sh;
  energy_with_shift(&e, &sh, in, 3);
  EXPECT_GT(e, 0);
  EXPECT_EQ(inner_product_int16(in, in, 2, 0), 2000000);
  EXPECT_EQ(inner_product_int16_64(in, in, 3), 2000000 + 32767LL * 32767);
}

// A description without octets reads zeros from a decoder of its own; the
// frame still decodes (it once read through an uninitialised decoder).
TEST(SilkMdcDescriptionsTest, EmptyDescriptionDecodesFromZeros) {
  SilkDecoder dec;
  TarsiMdcControl control = {};
  control.enable_mdc = 1;
  control.desc_expected = 2;
  tarsi_silk_init_decoder(&dec, &control);
  SilkDecControl ctl = {};
  ctl.api_sample_rate = 16000;
  ctl.n_channels_api = 1;
  ctl.n_channels_internal = 1;
  ctl.internal_sample_rate = 16000;
  ctl.payload_size_ms = 20;
  const uint8_t payload[4] = {0x12, 0x34, 0x56, 0x78};
  const int32_t lengths[3] = {0, 0, 0};
  dec.channel[0].desc_received = 2;
  tarsi_silk_init_desc_decoders(&dec.channel[0], payload, lengths);
  int16_t out[320];
  int32_t n = 0;
  EXPECT_EQ(tarsi_silk_decode(&dec, &ctl, 0, 1, nullptr, out, &n, 0), 0);
  EXPECT_EQ(n, 320);
}

}  // namespace silk_routines_test
