// Comfort noise of the SILK decoder: estimated from inactive frames,
// generated in place of frames lost after inactivity.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/decode_frame.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace cng {

constexpr int32_t kNlsfSmthQ16 = 16348;
constexpr int32_t kGainSmthQ16 = 4634;
constexpr int32_t kInitialSeed = 3176576;

}  // namespace cng

void tarsi_silk_cng_reset(SilkDecoderState* dec) {
  CngState* c = &dec->cng;
  memset(c->smth_nlsf_q15, 0, sizeof(c->smth_nlsf_q15));
  c->smth_gain_q16 = 0;
  c->rand_seed = cng::kInitialSeed;
  c->cng_first_update = 1;
}

void tarsi_silk_cng(SilkDecoderState* dec,
                    SilkDecoderControl* ctrl,
                    int16_t* frame,
                    int length) {
  CngState* c = &dec->cng;
  if (dec->fs_kHz != c->fs_khz) {
    tarsi_silk_cng_reset(dec);
    c->fs_khz = dec->fs_kHz;
  }
  const int order = dec->LPC_order;
  if (dec->lossCount == 0 &&
      dec->prevSignalType == SILK_TYPE_NO_VOICE_ACTIVITY) {
    for (int i = 0; i < order; i++) {
      if (c->cng_first_update)
        c->smth_nlsf_q15[i] = dec->prev_nlsf_q15[i];
      else
        c->smth_nlsf_q15[i] = static_cast<int16_t>(
            c->smth_nlsf_q15[i] +
            Smulwb(static_cast<int32_t>(dec->prev_nlsf_q15[i]) -
                       c->smth_nlsf_q15[i],
                   cng::kNlsfSmthQ16));
    }
    int32_t max_gain = 0;
    int subfr = 0;
    for (int i = 0; i < dec->nb_subfr; i++) {
      if (ctrl->gains_q16[i] > max_gain) {
        max_gain = ctrl->gains_q16[i];
        subfr = i;
      }
    }
    memmove(&c->exc_buf_q14[dec->subfr_length], c->exc_buf_q14,
            (dec->nb_subfr - 1) * dec->subfr_length * sizeof(int32_t));
    memcpy(c->exc_buf_q14, &dec->excitation_Q14[subfr * dec->subfr_length],
           dec->subfr_length * sizeof(int32_t));
    if (c->cng_first_update) {
      c->smth_gain_q16 = ctrl->gains_q16[dec->nb_subfr - 1];
    } else {
      for (int i = 0; i < dec->nb_subfr; i++)
        c->smth_gain_q16 =
            AddWrap(c->smth_gain_q16,
                    Smulwb(SubWrap(ctrl->gains_q16[i], c->smth_gain_q16),
                           cng::kGainSmthQ16));
    }
    c->cng_first_update = 0;
  }
  if (dec->lossCount == 0 ||
      dec->prevSignalType != SILK_TYPE_NO_VOICE_ACTIVITY) {
    memcpy(c->synth_state, dec->lpcState_Q14, sizeof(c->synth_state));
    c->cng_active = 0;
    return;
  }
  // Noise replaces the frame.
  int mask = 255;
  while (mask > length)
    mask >>= 1;
  c->rand_seed = Rand(c->rand_seed);
  const int start = (c->rand_seed >> 24) & mask;
  int32_t sig[SILK_MAX_FRAME_LENGTH + SILK_MAX_LPC_ORDER];
  int r = start % length;
  for (int i = 0; i < length; i++) {
    if (i > 0)
      r = (r + i) % length;
    sig[SILK_MAX_LPC_ORDER + i] = c->exc_buf_q14[r];
  }
  int16_t a_q12[SILK_MAX_LPC_ORDER];
  nlsf_to_lpc(a_q12, c->smth_nlsf_q15, order, dec->arch);
  const int32_t gain_q10 = c->smth_gain_q16 >> 6;
  memcpy(sig, c->synth_state, sizeof(c->synth_state));
  TARSI_CHECK(order == 10 || order == 16,
              "psDec->LPC_order == 10 || psDec->LPC_order == 16");
  for (int i = 0; i < length; i++) {
    int32_t pred = order >> 1;
    for (int j = 0; j < order; j++)
      pred = Smlawb(pred, sig[SILK_MAX_LPC_ORDER + i - 1 - j], a_q12[j]);
    sig[SILK_MAX_LPC_ORDER + i] =
        AddSat32(sig[SILK_MAX_LPC_ORDER + i], LshiftSat32(pred, 4));
    frame[i] = static_cast<int16_t>(
        Sat16(RshiftRound(Smulww(sig[SILK_MAX_LPC_ORDER + i], gain_q10), 8)));
  }
  memcpy(c->synth_state, &sig[length], sizeof(c->synth_state));
  c->cng_active = 1;
}

}  // namespace tarsi_silk
