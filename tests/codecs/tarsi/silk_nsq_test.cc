// The noise-shaping quantiser keeps a copy of the decoder in its loop: its
// reconstructed signal equals what the SILK decoder makes of its pulses,
// whatever the shaping filters, and it follows the input.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/silk/control_codec.h"
#include "codecs/tarsi/silk/decode_frame.h"
#include "codecs/tarsi/silk/nsq.h"
#include "codecs/tarsi/silk/nsq_del_dec.h"
#include "gtest/gtest.h"

namespace silk_nsq_test {

using tarsi_silk::NsqState;
using tarsi_silk::SideInfoIndices;
using tarsi_silk::SilkEncoderCommon;

struct NsqCase {
  int fs_khz;
  int packet_ms;
  int shaping_order;
  int lambda_q10;
  int del_dec_states;  // 0: the plain quantiser
  int warping_q16;
};

class SilkNsqTest : public ::testing::TestWithParam<NsqCase> {};

TEST_P(SilkNsqTest, ReconstructionMatchesTheDecoder) {
  const NsqCase k = GetParam();
  SilkEncoderCommon enc;
  std::memset(&enc, 0, sizeof(enc));
  enc.fs_kHz = k.fs_khz;
  enc.nb_subfr = k.packet_ms == 10 ? 2 : 4;
  enc.subfr_length = 5 * k.fs_khz;
  enc.frame_length = enc.subfr_length * enc.nb_subfr;
  enc.ltp_mem_length = 20 * k.fs_khz;
  enc.predictLPCOrder = k.fs_khz == 16 ? 16 : 10;
  enc.shapingLPCOrder = k.shaping_order;
  enc.nStatesDelayedDecision = k.del_dec_states;
  enc.warpFactor_Q16 = k.warping_q16;
  auto nsq = std::make_unique<NsqState>();
  std::memset(nsq.get(), 0, sizeof(NsqState));
  nsq->nsqPrevLag = 100;
  nsq->nsqPrevGain_Q16 = 65536;

  auto dec = std::make_unique<tarsi_silk::SilkDecoderState>();
  tarsi_silk::tarsi_silk_init_channel(dec.get(), 0);
  dec->nb_subfr = enc.nb_subfr;
  ASSERT_EQ(tarsi_silk::tarsi_silk_decoder_set_fs(dec.get(), k.fs_khz, 48000),
            0);
  dec->nb_subfr = enc.nb_subfr;
  dec->frame_length = enc.frame_length;

  std::mt19937 rng(k.fs_khz * 7 + k.shaping_order);
  std::uniform_int_distribution<int> small(-1500, 1500);
  const int n = enc.frame_length;
  double err = 0;
  double sig = 0;
  for (int frame = 0; frame < 12; frame++) {
    // A voiced-like input: a pulse train at the pitch lag through a
    // resonance, plus noise.
    const int lag = 4 * k.fs_khz + 3 * frame;
    std::vector<int16_t> x(n);
    for (int i = 0; i < n; i++) {
      const int t = frame * n + i;
      const double v = 6000 * std::sin(2 * M_PI * t / lag) +
                       2000 * std::sin(2 * M_PI * 3 * t / lag) + small(rng);
      x[i] = static_cast<int16_t>(v);
    }
    const bool voiced = frame % 3 != 0;
    SideInfoIndices ix;
    std::memset(&ix, 0, sizeof(ix));
    ix.signal_type = static_cast<int8_t>(voiced ? 2 : 1);
    ix.quant_offset_type = static_cast<int8_t>(frame & 1);
    ix.seed = static_cast<int8_t>(frame & 3);
    ix.nlsf_interp_coef_q2 =
        static_cast<int8_t>(enc.nb_subfr == 4 && frame % 2 ? 2 : 4);

    int16_t pred[2][16];
    for (int r = 0; r < 2; r++) {
      for (int j = 0; j < 16; j++)
        pred[r][j] = 0;
      // A mild first-order predictor (about 0.8, Q12).
      pred[r][0] = static_cast<int16_t>(3277 - 200 * r);
    }
    if (ix.nlsf_interp_coef_q2 == 4)
      std::memcpy(pred[0], pred[1], sizeof(pred[0]));
    int16_t ltp[20];
    int32_t pitch[4], gains[4], harm[4], tilt[4], lf[4];
    for (int s = 0; s < 4; s++) {
      const int16_t taps[5] = {0, 2000, 9000, 2000, 0};
      std::memcpy(&ltp[5 * s], taps, sizeof(taps));
      pitch[s] = voiced ? lag + s : 0;
      gains[s] = (150 + 10 * s + 5 * frame) << 16;
      harm[s] = voiced ? 4000 : 0;
      tilt[s] = -3000;
      lf[s] = static_cast<int32_t>(static_cast<uint32_t>(-4000) << 16) | 4000;
    }
    if (!voiced)
      std::memset(ltp, 0, sizeof(ltp));
    int16_t ar[4 * 24];
    for (int j = 0; j < 4 * 24; j++)
      ar[j] = static_cast<int16_t>(small(rng) / (4 + j % 24));
    const int32_t ltp_scale = 12288;

    std::vector<int8_t> pulses(n);
    auto quantiser = k.del_dec_states > 0 ? tarsi_silk::tarsi_silk_nsq_del_dec
                                          : tarsi_silk::tarsi_silk_nsq;
    quantiser(&enc, nsq.get(), &ix, x.data(), pulses.data(), &pred[0][0], ltp,
              ar, harm, tilt, lf, gains, pitch, k.lambda_q10, ltp_scale);
    const int16_t* enc_xq = &nsq->xq[enc.ltp_mem_length - n];

    tarsi_silk::SilkDecoderControl ctl;
    std::memset(&ctl, 0, sizeof(ctl));
    for (int s = 0; s < 4; s++) {
      ctl.pitchL[s] = pitch[s];
      ctl.gains_q16[s] = gains[s];
    }
    std::memcpy(ctl.pred_coef_q12, pred, sizeof(pred));
    std::memcpy(ctl.ltp_coef_q14, ltp, sizeof(ltp));
    ctl.ltp_scale_q14 = ltp_scale;
    dec->indices = ix;
    std::vector<int16_t> pulses16(pulses.begin(), pulses.end());
    std::vector<int16_t> out(n);
    tarsi_silk::tarsi_silk_decode_core(dec.get(), &ctl, out.data(),
                                       pulses16.data(), 0);
    for (int i = 0; i < n; i++)
      ASSERT_EQ(out[i], enc_xq[i]) << "frame " << frame << " sample " << i;
    // Keep the decoder's history as the frame decoder does.
    const int mv = dec->ltp_mem_length - n;
    std::memmove(dec->outputHistory, &dec->outputHistory[n],
                 mv * sizeof(int16_t));
    std::memcpy(&dec->outputHistory[mv], out.data(), n * sizeof(int16_t));
    dec->lagPrev = pitch[enc.nb_subfr - 1];
    if (frame >= 2) {
      for (int i = 0; i < n; i++) {
        err += std::pow(out[i] - x[i], 2);
        sig += std::pow(x[i], 2);
      }
    }
  }
  // The reconstruction follows the input (above 15 dB at these gains).
  EXPECT_GT(10 * std::log10(sig / err), 15.0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts,
    SilkNsqTest,
    ::testing::Values(NsqCase{16, 20, 16, 1200, 0, 0},
                      NsqCase{8, 20, 12, 900, 0, 0},
                      NsqCase{12, 10, 24, 3000, 0, 0},
                      NsqCase{16, 10, 20, 2500, 0, 0},
                      // Delayed decision, plain and warped shaping.
                      NsqCase{16, 20, 16, 1200, 2, 0},
                      NsqCase{16, 20, 24, 1500, 4, 983 * 16},
                      NsqCase{8, 20, 12, 900, 3, 983 * 8},
                      NsqCase{12, 10, 20, 2500, 4, 983 * 12},
                      NsqCase{16, 10, 16, 3000, 1, 983 * 16}));

TEST(SilkNsqDelayTest, DecisionDelayLimits) {
  SilkEncoderCommon enc;
  std::memset(&enc, 0, sizeof(enc));
  enc.nb_subfr = 4;
  const int32_t lags20[4] = {20, 20, 20, 20};
  const int32_t lags[4] = {100, 90, 40, 120};
  enc.subfr_length = 80;
  // Unvoiced frame at 16 kHz: 32 samples whether or not a lag is known.
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 1, lags, 0), 32);
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 1, lags, 35), 32);
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 1, lags, 30), 27);
  // Voiced: below every pitch lag.
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 2, lags20, 100), 17);
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 2, lags, 100), 32);
  // 8 kHz subframes of 40 samples.
  enc.subfr_length = 40;
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 2, lags, 100), 32);
  enc.subfr_length = 20;
  EXPECT_EQ(tarsi_silk::nsq_decision_delay(&enc, 1, lags, 100), 20);
}

}  // namespace silk_nsq_test
