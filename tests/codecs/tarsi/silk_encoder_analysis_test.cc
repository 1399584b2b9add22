// Analysis routines of the SILK encoder: NLSF quantisation, LTP tap
// quantisation, the pitch search and its decimators, and the sparsity and
// gain limit of the noise-shaping analysis.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/silk/control_codec.h"
#include "codecs/tarsi/silk/decode_indices.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/hp_variable_cutoff.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/nlsf_encode.h"
#include "codecs/tarsi/silk/pitch_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"
#include "gtest/gtest.h"

namespace silk_encoder_analysis_test {

TEST(SilkEncoderPrimitivesTest, LogToLinEdges) {
  EXPECT_EQ(tarsi_silk::log_to_lin(-1), 0);
  EXPECT_LT(tarsi_silk::log_to_lin(3966), INT32_MAX);
  EXPECT_EQ(tarsi_silk::log_to_lin(3967), INT32_MAX);
  EXPECT_EQ(tarsi_silk::log_to_lin(0), 1);
  EXPECT_EQ(tarsi_silk::log_to_lin(7 << 7), 128);
  EXPECT_EQ(tarsi_silk::lin_to_log(1), 0);
  EXPECT_EQ(tarsi_silk::lin_to_log(1 << 30), 3840);
}

// The analysis filter leaves its first order outputs at zero: order 16
// over 16 samples gives 16 zeros.
TEST(SilkEncoderPrimitivesTest, AnalysisFilterStartsWithZeros) {
  int16_t in[32];
  int16_t out[32];
  int16_t a[16];
  for (int i = 0; i < 32; i++)
    in[i] = static_cast<int16_t>(1000 + 37 * i);
  for (int i = 0; i < 16; i++)
    a[i] = static_cast<int16_t>(100 * (i + 1));
  std::memset(out, 0x7f, sizeof(out));
  tarsi_silk::lpc_analysis_filter(out, in, a, 16, 16);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(out[i], 0) << i;
  // Chirping by 1.0 keeps the coefficients.
  int16_t b[16];
  std::memcpy(b, a, sizeof(b));
  tarsi_silk::bandwidth_expand(b, 16, 65536);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(b[i], a[i]);
}

// The stage-three lag ranges cover every searched contour's five lags.
TEST(SilkPitchTablesTest, StageThreeRangesCoverTheContours) {
  for (int cx = 0; cx <= SILK_PE_MAX_COMPLEX; cx++) {
    for (int k = 0; k < 4; k++) {
      for (int i = 0; i < tarsi_silk::kCbkSearchesStage3[cx]; i++) {
        const int lag = tarsi_silk::kCbLagsStage3[k][i];
        EXPECT_GE(lag, tarsi_silk::kLagRangeStage3[cx][k][0]);
        EXPECT_LE(lag + SILK_PE_NB_STAGE3_LAGS - 1,
                  tarsi_silk::kLagRangeStage3[cx][k][1]);
      }
    }
  }
  for (int k = 0; k < 2; k++) {
    for (int i = 0; i < 12; i++) {
      const int lag = tarsi_silk::kCbLagsStage3_10ms[k][i];
      EXPECT_GE(lag, tarsi_silk::kLagRangeStage3_10ms[k][0]);
      EXPECT_LE(lag + 4, tarsi_silk::kLagRangeStage3_10ms[k][1]);
    }
  }
}

// The decimators keep a low tone and its level and remove a high one.
TEST(SilkPitchTablesTest, DecimatorsPassLowAndStopHighTones) {
  struct Case {
    bool two_thirds;
    double freq;  // Hz at the input rate
    int in_rate;
    bool passes;
  };
  const Case cases[] = {{false, 500, 16000, true},
                        {false, 7000, 16000, false},
                        {true, 500, 12000, true},
                        {true, 5500, 12000, false}};
  for (const Case& k : cases) {
    const int n = 480;
    std::vector<int16_t> in(n);
    for (int i = 0; i < n; i++)
      in[i] = static_cast<int16_t>(10000 *
                                   std::sin(2 * M_PI * k.freq * i / k.in_rate));
    std::vector<int16_t> out(n);
    int32_t state[6] = {0, 0, 0, 0, 0, 0};
    const int n_out = k.two_thirds ? n * 2 / 3 : n / 2;
    if (k.two_thirds)
      tarsi_silk::resample_down_2_3(state, out.data(), in.data(), n);
    else
      tarsi_silk::resample_down_2(state, out.data(), in.data(), n);
    double peak = 0;
    for (int i = n_out / 2; i < n_out; i++)
      peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
    if (k.passes) {
      EXPECT_GT(peak, 8000) << k.freq;
      EXPECT_LT(peak, 11500) << k.freq;
    } else {
      EXPECT_LT(peak, 2500) << k.freq;
    }
  }
}

// A sawtooth is voiced with its period; white noise is not.
TEST(SilkPitchAnalysisTest, FindsThePeriodOfASawtooth) {
  struct Case {
    int fs_khz;
    int period;
    int nb_subfr;
  };
  const Case cases[] = {{8, 57, 4},  {8, 100, 4},  {12, 90, 4},  {12, 200, 4},
                        {16, 64, 4}, {16, 123, 4}, {16, 250, 4}, {16, 77, 2}};
  for (const Case& k : cases) {
    const int len = (20 + 5 * k.nb_subfr) * k.fs_khz;
    std::vector<int16_t> frame(len);
    std::mt19937 rng(3);
    std::normal_distribution<double> nd(0, 30);
    for (int i = 0; i < len; i++)
      frame[i] = static_cast<int16_t>(
          12000.0 * ((i % k.period) / static_cast<double>(k.period) - 0.5) +
          nd(rng));
    int32_t pitch[4] = {0, 0, 0, 0};
    int16_t lag_index = -1;
    int8_t contour = -1;
    int32_t corr = 0;
    const int unvoiced = tarsi_silk::pitch_analysis(
        frame.data(), pitch, &lag_index, &contour, &corr, 0, 52429, 6000,
        k.fs_khz, 2, k.nb_subfr, 0);
    EXPECT_EQ(unvoiced, 0) << k.period;
    for (int s = 0; s < k.nb_subfr; s++)
      EXPECT_NEAR(pitch[s], k.period, 2) << k.period << " " << s;
    EXPECT_GT(corr, 16384);
    // The lags decode back from the indices.
    int32_t decoded[4];
    tarsi_silk::decode_pitch(lag_index, contour, decoded, k.fs_khz, k.nb_subfr);
    for (int s = 0; s < k.nb_subfr; s++)
      EXPECT_EQ(decoded[s], pitch[s]);

    for (auto& v : frame)
      v = static_cast<int16_t>(nd(rng) * 100);
    EXPECT_EQ(tarsi_silk::pitch_analysis(frame.data(), pitch, &lag_index,
                                         &contour, &corr, 0, 52429, 6000,
                                         k.fs_khz, 2, k.nb_subfr, 0),
              1);
    EXPECT_EQ(corr, 0);
    EXPECT_EQ(pitch[0], 0);
  }
}

// NLSF quantisation ends near its input, stays ordered, and decodes from
// its indices to the same values.
TEST(SilkNlsfEncodeTest, QuantisedNlsfsDecodeFromTheirIndices) {
  std::mt19937 rng(8);
  for (const tarsi_silk::NlsfCodebook* cb :
       {&tarsi_silk::kNlsfCbNbMb, &tarsi_silk::kNlsfCbWb}) {
    for (int trial = 0; trial < 20; trial++) {
      const int d = cb->order;
      // A first-stage vector with a random disturbance.
      const int v = rng() % cb->n_vectors;
      int16_t nlsf[16];
      for (int i = 0; i < d; i++) {
        nlsf[i] = static_cast<int16_t>((cb->cb1_nlsf_q8[v * d + i] << 7) +
                                       static_cast<int>(rng() % 600) - 300);
      }
      tarsi_silk::stabilize_nlsf(nlsf, cb->delta_min_q15, d);
      int16_t in[16];
      std::memcpy(in, nlsf, sizeof(in));
      int16_t w_q2[16];
      tarsi_silk::laroia_nlsf_weights(w_q2, nlsf, d);
      int8_t indices[17];
      const int32_t rd =
          tarsi_silk::nlsf_encode(indices, nlsf, cb, w_q2, 2000, 8, 2);
      EXPECT_GE(rd, 0);
      int16_t decoded[16];
      tarsi_silk::tarsi_silk_nlsf_decode(decoded, indices, cb);
      double err = 0;
      for (int i = 0; i < d; i++) {
        EXPECT_EQ(decoded[i], nlsf[i]);
        if (i > 0) {
          EXPECT_GT(nlsf[i], nlsf[i - 1]);
        }
        err += std::fabs(static_cast<double>(nlsf[i]) - in[i]);
      }
      EXPECT_LT(err / d, 400.0);
    }
  }
}

// The LTP quantiser picks the codebook vector that matches a target made
// from that vector, and reports a positive prediction gain.
TEST(SilkLtpQuantiseTest, RecoversAKnownTapVector) {
  std::mt19937 rng(2);
  std::normal_distribution<double> nd(0, 3000);
  const int subfr = 80;
  const int lag = 100;
  // Room for the five samples each subframe reads past its end.
  std::vector<int16_t> r(subfr * 4 + lag + 20);
  for (auto& v : r)
    v = static_cast<int16_t>(nd(rng));
  // Target: the residual equals a filtered copy of itself one lag back.
  const int8_t* taps = &tarsi_silk::kLtpVq2Q7[9][0];
  for (size_t i = lag + 3; i < r.size(); i++) {
    double acc = 0;
    for (int t = 0; t < 5; t++)
      acc += taps[t] / 128.0 * r[i - lag + 2 - t];
    r[i] = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, acc)));
  }
  const int32_t lags[4] = {lag, lag, lag, lag};
  int32_t xx[4 * 25];
  int32_t xv[4 * 5];
  const int16_t* start = &r[lag + 8];
  tarsi_silk::find_ltp_correlations(xx, xv, start, lags, subfr, 4, 0);
  int16_t b_q14[20];
  int8_t idx[4];
  int8_t per = -1;
  int32_t sum_log_gain = 0;
  int32_t gain_db_q7 = 0;
  tarsi_silk::quantise_ltp_gains(b_q14, idx, &per, &sum_log_gain, &gain_db_q7,
                                 xx, xv, subfr, 4, 0);
  EXPECT_EQ(per, 2);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(idx[k], 9) << k;
    for (int t = 0; t < 5; t++)
      EXPECT_EQ(b_q14[k * 5 + t], taps[t] * 128);
  }
  EXPECT_GT(gain_db_q7, 5 << 7);
}

// A channel at 16 kHz, 20 ms, complexity 2 (no warping), ready for the
// noise-shaping analysis of one frame.
struct ShapingFixture {
  std::unique_ptr<tarsi_silk::SilkEncoderFix> enc{
      new tarsi_silk::SilkEncoderFix};
  tarsi_silk::SilkEncoderControlFix ctl{};
  std::vector<int16_t> x;
  std::vector<int16_t> res;

  explicit ShapingFixture(int complexity) {
    tarsi_silk::init_encoder_state(enc.get(), 0, 1);
    tarsi_silk::SilkEncControl c{};
    c.nChannelsAPI = c.nChannelsInternal = 1;
    c.API_sampleRate = c.maxInternalRate = c.minInternalRate =
        c.desiredInternalRate = 16000;
    c.payloadSize_ms = 20;
    c.complexity = complexity;
    EXPECT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 0, 0, 0), 0);
    tarsi_silk::control_snr(&enc->sCmn, 20000);
    std::mt19937 rng(4);
    std::normal_distribution<double> nd(0, 2000);
    x.resize(640);
    for (auto& v : x)
      v = static_cast<int16_t>(nd(rng));
    res.assign(320, 1000);  // an even residual: energy variation 0
    ctl.predGain_Q16 = 65536 * 4;
  }

  void Run(int signal_type, int activity_q8) {
    enc->sCmn.indices.signal_type = static_cast<int8_t>(signal_type);
    enc->sCmn.speechActivity_Q8 = activity_q8;
    for (int k = 0; k < 4; k++)
      ctl.pitchL[k] = 100;
    tarsi_silk::analyse_noise_shaping(enc.get(), &ctl, res.data(),
                                      x.data() + 160, 0);
  }
};

// An even unvoiced residual takes offset type 1 and lowers the SNR target
// (larger gains than the same frame with an uneven residual); voiced
// frames take offset type 0.
TEST(SilkNoiseShapingTest, SparsityMovesTheGainsOfUnvoicedFramesOnly) {
  ShapingFixture even(2);
  even.Run(1, 200);
  EXPECT_EQ(even.enc->sCmn.indices.quant_offset_type, 1);
  ShapingFixture uneven(2);
  for (int i = 0; i < 320; i++)
    uneven.res[i] = static_cast<int16_t>((i / 32) % 2 ? 8000 : 10);
  uneven.Run(1, 200);
  EXPECT_EQ(uneven.enc->sCmn.indices.quant_offset_type, 0);
  for (int k = 0; k < 4; k++)
    EXPECT_GT(even.ctl.Gains_Q16[k], uneven.ctl.Gains_Q16[k]) << k;
  // Voiced: the residual's shape does not matter.
  ShapingFixture v1(2);
  v1.Run(2, 200);
  ShapingFixture v2(2);
  v2.res = uneven.res;
  v2.Run(2, 200);
  EXPECT_EQ(v1.enc->sCmn.indices.quant_offset_type, 0);
  for (int k = 0; k < 4; k++)
    EXPECT_EQ(v1.ctl.Gains_Q16[k], v2.ctl.Gains_Q16[k]);
}

// The smoothed gain follows the gains with speech and stands still in
// silence; only with descriptions on does it raise the gain floor.
TEST(SilkNoiseShapingTest, SmoothedGainMovesWithActivityAndRaisesMdcFloor) {
  ShapingFixture f(2);
  f.Run(1, 0);
  EXPECT_EQ(f.enc->sCmn.mdcGainSmooth, 0);
  f.Run(1, 256);
  const int32_t smooth = f.enc->sCmn.mdcGainSmooth;
  EXPECT_GT(smooth, 0);
  const tarsi_silk::SilkEncoderControlFix plain = f.ctl;
  // Same frame with descriptions on and a large smoothed gain.
  ShapingFixture m(2);
  m.enc->sCmn.enable_mdc = 1;
  m.enc->sCmn.mdcGainSmooth = 1 << 30;
  m.Run(1, 0);
  EXPECT_EQ(m.enc->sCmn.mdcGainSmooth, 1 << 30);
  for (int k = 0; k < 4; k++) {
    EXPECT_GE(m.ctl.Gains_Q16[k], (256 * static_cast<int64_t>(1 << 30)) >> 16);
    EXPECT_GT(m.ctl.Gains_Q16[k], plain.Gains_Q16[k]);
  }
}

// The high-pass cut-off moves toward the pitch of voiced frames, faster
// downward, stays within 60..100 Hz, and ignores other frames.
TEST(SilkHighpassCutoffTest, FollowsVoicedPitchWithinLimits) {
  tarsi_silk::SilkEncoderCommon c;
  std::memset(&c, 0, sizeof(c));
  c.fs_kHz = 16;
  c.speechActivity_Q8 = 256;
  c.hpSmooth1_Q15 = tarsi_silk::lin_to_log(80) << 8;
  const int32_t start = c.hpSmooth1_Q15;
  c.prevSignalType = 1;
  c.prevPitchLag = 320;  // 50 Hz
  tarsi_silk::variable_highpass_cutoff(&c);
  EXPECT_EQ(c.hpSmooth1_Q15, start);
  c.prevSignalType = 2;
  tarsi_silk::variable_highpass_cutoff(&c);
  const int32_t down = start - c.hpSmooth1_Q15;
  EXPECT_GT(down, 0);
  for (int i = 0; i < 200; i++)
    tarsi_silk::variable_highpass_cutoff(&c);
  EXPECT_EQ(c.hpSmooth1_Q15, tarsi_silk::lin_to_log(60) << 8);
  c.hpSmooth1_Q15 = start;
  c.prevPitchLag = 80;  // 200 Hz
  tarsi_silk::variable_highpass_cutoff(&c);
  const int32_t up = c.hpSmooth1_Q15 - start;
  EXPECT_GT(up, 0);
  EXPECT_LT(up, down);  // upward steps are three times smaller
  for (int i = 0; i < 200; i++)
    tarsi_silk::variable_highpass_cutoff(&c);
  EXPECT_EQ(c.hpSmooth1_Q15, tarsi_silk::lin_to_log(100) << 8);
}

}  // namespace silk_encoder_analysis_test
