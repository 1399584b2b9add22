// Final gains of a SILK frame: reduction for strong long-term prediction,
// a soft limit against the residual energy, quantisation, the offset type
// of voiced frames and the rate-distortion trade-off.
#include <cstring>

#include "codecs/tarsi/silk/decode_indices.h"
#include "codecs/tarsi/silk/encode_pulses.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {

void quantise_gains(int8_t* ind,
                    int32_t* gain_q16,
                    int8_t* prev_ind,
                    int conditional,
                    int nb_subfr) {
  int32_t out0 = 0;
  int32_t out1 = 0;
  tarsi_silk_gains_quant(ind, gain_q16, prev_ind, conditional, &out0, &out1, 0,
                         nb_subfr);
}

void dequantise_gains(int32_t* gain_q16,
                      const int8_t* ind,
                      int8_t* prev_ind,
                      int conditional,
                      int nb_subfr) {
  int32_t mdc_out = 0;
  tarsi_silk_gains_dequant(gain_q16, ind, prev_ind, 0, &mdc_out, 0, conditional,
                           nb_subfr);
}

int32_t gains_id(const int8_t* ind, int nb_subfr) {
  return tarsi_silk_gains_id(ind, nb_subfr);
}

void process_frame_gains(SilkEncoderFix* enc,
                         SilkEncoderControlFix* control,
                         int cond_coding) {
  SilkEncoderCommon* c = &enc->sCmn;
  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    const int32_t s_q16 =
        -sigmoid_q15(RshiftRound(control->LTPredCodGain_Q7 - (12 << 7), 4));
    for (int k = 0; k < c->nb_subfr; k++) {
      control->Gains_Q16[k] =
          Smlawb(control->Gains_Q16[k], control->Gains_Q16[k], s_q16);
    }
  }
  // Limit of the quantised signal: 2^(0.33 (21 - SNR)) / subframe length.
  const int32_t inv_max_sqr_val_q16 =
      log_to_lin(Smulwb(8894 - c->snr_dB_Q7, 21627)) / c->subfr_length;
  for (int k = 0; k < c->nb_subfr; k++) {
    const int32_t res_nrg = control->ResNrg[k];
    int32_t res_nrg_part = Smulww(res_nrg, inv_max_sqr_val_q16);
    if (control->ResNrgQ[k] > 0) {
      res_nrg_part = RshiftRound(res_nrg_part, control->ResNrgQ[k]);
    } else if (res_nrg_part >= (INT32_MAX >> -control->ResNrgQ[k])) {
      res_nrg_part = INT32_MAX;
    } else {
      res_nrg_part = Lshift(res_nrg_part, -control->ResNrgQ[k]);
    }
    int32_t gain = control->Gains_Q16[k];
    int32_t gain_squared = AddSat32(res_nrg_part, Smmul(gain, gain));
    if (gain_squared < INT16_MAX) {
      gain_squared = Smlaww(Lshift(res_nrg_part, 16), gain, gain);
      gain = sqrt_approx(gain_squared);
      gain = Min32(gain, INT32_MAX >> 8);
      control->Gains_Q16[k] = LshiftSat32(gain, 8);
    } else {
      gain = sqrt_approx(gain_squared);
      gain = Min32(gain, INT32_MAX >> 16);
      control->Gains_Q16[k] = LshiftSat32(gain, 16);
    }
  }
  memcpy(control->GainsUnq_Q16, control->Gains_Q16,
         c->nb_subfr * sizeof(int32_t));
  control->lastGainIndexPrev = enc->sShape.lastGainIndex;
  quantise_gains(c->indices.gains_indices, control->Gains_Q16,
                 &enc->sShape.lastGainIndex,
                 cond_coding == SILK_CODE_CONDITIONALLY, c->nb_subfr);
  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    c->indices.quant_offset_type =
        control->LTPredCodGain_Q7 + (c->inputTilt_Q15 >> 8) > (1 << 7) ? 0 : 1;
  }
  const int32_t quant_offset_q10 =
      kQuantizationOffsetsQ10[c->indices.signal_type >> 1]
                             [c->indices.quant_offset_type];
  control->Lambda_Q10 = 1229 + Smulbb(-50, c->nStatesDelayedDecision) +
                        Smulwb(-52428, c->speechActivity_Q8) +
                        Smulwb(-409, control->input_quality_Q14) +
                        Smulwb(-818, control->coding_quality_Q14) +
                        Smulwb(52429, quant_offset_q10);
}

}  // namespace tarsi_silk
