#include "codecs/tarsi/silk/encode_frame.h"

#include <cstdlib>
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/encode_indices.h"
#include "codecs/tarsi/silk/encode_pulses.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/lp_variable_cutoff.h"
#include "codecs/tarsi/silk/nsq.h"
#include "codecs/tarsi/silk/nsq_del_dec.h"
#include "codecs/tarsi/silk/nsq_del_dec_mdc.h"
#include "codecs/tarsi/silk/nsq_mdc.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace encode_frame_detail {

constexpr int kLaShapeMs = 5;
constexpr int kMaxIter = 6;
constexpr int kMaxRangeOctets = 1275;
constexpr int32_t kLbrrActivityThresQ8 = 77;
constexpr int kGainLevels = 64;

// The LBRR copy of the frame: the frame's side information with a raised
// first gain, requantised from a copy of the quantiser state.
void EncodeLbrr(SilkEncoderFix* enc,
                SilkEncoderControlFix* control,
                const int16_t* x16,
                int cond_coding) {
  SilkEncoderCommon* c = &enc->sCmn;
  if (!c->lbrrActive || c->speechActivity_Q8 <= kLbrrActivityThresQ8)
    return;
  const int n = c->framesEncoded;
  c->lbrrFlagRows[c->lbrrRow][n] = 1;
  if (c->enable_mdc)
    return;
  NsqState* nsq_lbrr = new NsqState(c->nsqState);
  SideInfoIndices* ix = &c->lbrrIndices[n];
  *ix = c->indices;
  int32_t temp_gains[SILK_MAX_NB_SUBFR];
  memcpy(temp_gains, control->Gains_Q16, sizeof(temp_gains));
  if (n == 0 || c->lbrrFlagRows[c->lbrrRow][n - 1] == 0) {
    c->lbrrPrevGainIndex = enc->sShape.lastGainIndex;
    ix->gains_indices[0] =
        static_cast<int8_t>(ix->gains_indices[0] + c->lbrrGainIncrease);
    if (ix->gains_indices[0] > kGainLevels - 1)
      ix->gains_indices[0] = kGainLevels - 1;
  }
  dequantise_gains(control->Gains_Q16, ix->gains_indices, &c->lbrrPrevGainIndex,
                   cond_coding == SILK_CODE_CONDITIONALLY, c->nb_subfr);
  noise_shape_quantise_frame(c, nsq_lbrr, ix, x16, c->lbrrPulses[n], control);
  memcpy(control->Gains_Q16, temp_gains, sizeof(temp_gains));
  delete nsq_lbrr;
}

}  // namespace encode_frame_detail

void noise_shape_quantise_frame(const SilkEncoderCommon* enc,
                                NsqState* nsq,
                                SideInfoIndices* indices,
                                const int16_t* x16,
                                int8_t* pulses,
                                const SilkEncoderControlFix* control) {
  if (enc->nStatesDelayedDecision > 1 || enc->warpFactor_Q16 > 0) {
    tarsi_silk_nsq_del_dec(
        enc, nsq, indices, x16, pulses, &control->PredCoef_Q12[0][0],
        control->LTPCoef_Q14, control->AR_Q13, control->HarmShapeGain_Q14,
        control->Tilt_Q14, control->LF_shp_Q14, control->Gains_Q16,
        control->pitchL, control->Lambda_Q10, control->LTP_scale_Q14);
  } else {
    tarsi_silk_nsq(enc, nsq, indices, x16, pulses, &control->PredCoef_Q12[0][0],
                   control->LTPCoef_Q14, control->AR_Q13,
                   control->HarmShapeGain_Q14, control->Tilt_Q14,
                   control->LF_shp_Q14, control->Gains_Q16, control->pitchL,
                   control->Lambda_Q10, control->LTP_scale_Q14);
  }
}

namespace encode_frame_detail {

// Rate-control loop: quantise and write, then adjust the gains until the
// frame fits the budget. With descriptions on, the frame is quantised
// jointly for the descriptions, each written into its own range encoder,
// and the budget holds for the sum of their bits.
void RateControlLoop(SilkEncoderFix* enc,
                     SilkEncoderControlFix* control,
                     RangeEncoder* rc,
                     const int16_t* x_frame,
                     int cond_coding,
                     int32_t max_bits,
                     int use_cbr) {
  SilkEncoderCommon* c = &enc->sCmn;
  ShapeState* shape = &enc->sShape;
  const bool mdc = c->enable_mdc != 0;
  const int descs = mdc ? c->mdc_desp_num : 1;
  RangeEncoder* coders[SILK_MAX_INTERLEAVE_NUM] = {rc, nullptr, nullptr};
  if (mdc) {
    for (int k = 0; k < descs; k++)
      coders[k] = &c->sRC_md[k];
  }
  int8_t* pulses_md[SILK_MAX_INTERLEAVE_NUM] = {
      c->pulses_md[0], c->pulses_md[1], c->pulses_md[2]};
  int32_t gain_mult_q8 = 256;
  int found_lower = 0;
  int found_upper = 0;
  int32_t n_bits = 0;
  int32_t n_bits_lower = 0;
  int32_t n_bits_upper = 0;
  int32_t gain_mult_lower = 0;
  int32_t gain_mult_upper = 0;
  int32_t gains_id_lower = -1;
  int32_t gains_id_upper = -1;
  int gain_lock[SILK_MAX_NB_SUBFR] = {0, 0, 0, 0};
  int best_sum[SILK_MAX_NB_SUBFR] = {0, 0, 0, 0};
  int32_t best_gain_mult[SILK_MAX_NB_SUBFR] = {0, 0, 0, 0};
  int32_t gains_id =
      tarsi_silk::gains_id(c->indices.gains_indices, c->nb_subfr);

  struct Saved {
    RangeEncoder rc_copy[SILK_MAX_INTERLEAVE_NUM];
    RangeEncoder rc_copy2[SILK_MAX_INTERLEAVE_NUM];
    uint8_t ec_buf_copy[SILK_MAX_INTERLEAVE_NUM][kMaxRangeOctets];
    NsqState nsq_copy;
    NsqState nsq_copy2;
    NsqState nsq_md_copy[SILK_MAX_INTERLEAVE_NUM];
    NsqState nsq_md_copy2[SILK_MAX_INTERLEAVE_NUM];
  };
  Saved* sv = new Saved;
  for (int k = 0; k < descs; k++) {
    sv->rc_copy[k] = *coders[k];
    sv->rc_copy2[k] = *coders[k];
    if (mdc) {
      sv->nsq_md_copy[k] = c->nsqState_md[k];
      sv->nsq_md_copy2[k] = c->nsqState_md[k];
    }
  }
  sv->nsq_copy = c->nsqState;
  sv->nsq_copy2 = c->nsqState;
  const int8_t seed_copy = c->indices.seed;
  const int16_t ec_prev_lag_copy = c->ecPrevLagIndex;
  const int32_t ec_prev_type_copy = c->ecPrevSignalType;
  int8_t last_gain_index_copy2 = shape->lastGainIndex;

  auto write_all = [&]() {
    int32_t bits = 0;
    for (int k = 0; k < descs; k++) {
      tarsi_silk_encode_indices(c, coders[k], c->framesEncoded, 0, cond_coding);
      tarsi_silk_encode_pulses(coders[k], c->indices.signal_type,
                               c->indices.quant_offset_type,
                               mdc ? pulses_md[k] : c->pulses, c->frame_length);
      bits += range_tell(coders[k]);
    }
    return bits;
  };

  for (int iter = 0;; iter++) {
    if (gains_id == gains_id_lower) {
      n_bits = n_bits_lower;
    } else if (gains_id == gains_id_upper) {
      n_bits = n_bits_upper;
    } else {
      if (iter > 0) {
        for (int k = 0; k < descs; k++) {
          *coders[k] = sv->rc_copy[k];
          if (mdc)
            c->nsqState_md[k] = sv->nsq_md_copy[k];
        }
        c->nsqState = sv->nsq_copy;
        c->indices.seed = seed_copy;
        for (int32_t& seed : c->indices.desc_seed)
          seed = seed_copy;
        c->ecPrevLagIndex = ec_prev_lag_copy;
        c->ecPrevSignalType = ec_prev_type_copy;
      }
      if (mdc && (c->nStatesDelayedDecision > 1 || c->warpFactor_Q16 > 0)) {
        tarsi_silk_nsq_del_dec_mdc(
            c, &c->nsqState, c->nsqState_md, &c->indices, x_frame, c->pulses,
            pulses_md, c->mdcCentralWork, c->indices.nlsf_interp_coef_q2,
            &control->PredCoef_Q12[0][0], control->LTPCoef_Q14, control->AR_Q13,
            control->HarmShapeGain_Q14, control->Tilt_Q14, control->LF_shp_Q14,
            control->Gains_Q16, control->pitchL, control->Lambda_Q10,
            control->LTP_scale_Q14);
      } else if (mdc) {
        tarsi_silk_nsq_mdc(
            c, &c->nsqState, c->nsqState_md, &c->indices, x_frame, c->pulses,
            pulses_md, c->mdcCentralWork, c->indices.nlsf_interp_coef_q2,
            &control->PredCoef_Q12[0][0], control->LTPCoef_Q14, control->AR_Q13,
            control->HarmShapeGain_Q14, control->Tilt_Q14, control->LF_shp_Q14,
            control->Gains_Q16, control->pitchL, control->Lambda_Q10,
            control->LTP_scale_Q14);
      } else {
        noise_shape_quantise_frame(c, &c->nsqState, &c->indices, x_frame,
                                   c->pulses, control);
      }
      if (iter == kMaxIter && !found_lower) {
        for (int k = 0; k < descs; k++)
          sv->rc_copy2[k] = *coders[k];
      }
      n_bits = write_all();
      if (iter == kMaxIter && !found_lower && n_bits > max_bits) {
        // Nothing fits: keep the previous gains and send no pulses.
        for (int k = 0; k < descs; k++)
          *coders[k] = sv->rc_copy2[k];
        shape->lastGainIndex = control->lastGainIndexPrev;
        for (int i = 0; i < c->nb_subfr; i++)
          c->indices.gains_indices[i] = 4;
        if (cond_coding != SILK_CODE_CONDITIONALLY)
          c->indices.gains_indices[0] = control->lastGainIndexPrev;
        c->ecPrevLagIndex = ec_prev_lag_copy;
        c->ecPrevSignalType = ec_prev_type_copy;
        memset(c->pulses, 0, c->frame_length);
        if (mdc) {
          for (int k = 0; k < descs; k++)
            memset(pulses_md[k], 0, c->frame_length);
        }
        n_bits = write_all();
      }
      if (use_cbr == 0 && iter == 0 && n_bits <= max_bits)
        break;
    }
    if (iter == kMaxIter) {
      if (found_lower && (gains_id == gains_id_lower || n_bits > max_bits)) {
        for (int k = 0; k < descs; k++) {
          *coders[k] = sv->rc_copy2[k];
          if (mdc) {
            TARSI_CHECK(sv->rc_copy2[k].offs <= kMaxRangeOctets,
                        "sRangeEnc_copy2_md[k].offs <= 1275");
          } else {
            TARSI_CHECK(sv->rc_copy2[k].offs <= kMaxRangeOctets,
                        "sRangeEnc_copy2.offs <= 1275");
          }
          memcpy(coders[k]->buf, sv->ec_buf_copy[k], sv->rc_copy2[k].offs);
          if (mdc)
            c->nsqState_md[k] = sv->nsq_md_copy2[k];
        }
        c->nsqState = sv->nsq_copy2;
        shape->lastGainIndex = last_gain_index_copy2;
      }
      break;
    }
    if (n_bits > max_bits) {
      if (found_lower == 0 && iter >= 2) {
        control->Lambda_Q10 = control->Lambda_Q10 + (control->Lambda_Q10 >> 1);
        if (mdc)
          c->indices.quant_offset_type = 0;
        found_upper = 0;
        gains_id_upper = -1;
      } else {
        found_upper = 1;
        n_bits_upper = n_bits;
        gain_mult_upper = gain_mult_q8;
        gains_id_upper = gains_id;
      }
    } else if (n_bits < max_bits - 5) {
      found_lower = 1;
      n_bits_lower = n_bits;
      gain_mult_lower = gain_mult_q8;
      if (gains_id != gains_id_lower) {
        gains_id_lower = gains_id;
        for (int k = 0; k < descs; k++) {
          sv->rc_copy2[k] = *coders[k];
          if (mdc) {
            TARSI_CHECK(coders[k]->offs <= kMaxRangeOctets,
                        "psEnc->sCmn.sRC_md[k].offs <= 1275");
          } else {
            TARSI_CHECK(coders[k]->offs <= kMaxRangeOctets,
                        "psRangeEnc->offs <= 1275");
          }
          memcpy(sv->ec_buf_copy[k], coders[k]->buf, coders[k]->offs);
          if (mdc)
            sv->nsq_md_copy2[k] = c->nsqState_md[k];
        }
        sv->nsq_copy2 = c->nsqState;
        last_gain_index_copy2 = shape->lastGainIndex;
      }
    } else {
      break;
    }
    if (!found_lower && n_bits > max_bits) {
      for (int i = 0; i < c->nb_subfr; i++) {
        int sum = 0;
        for (int j = i * c->subfr_length; j < (i + 1) * c->subfr_length; j++) {
          if (mdc) {
            for (int k = 0; k < descs; k++)
              sum += abs(pulses_md[k][j]);
          } else {
            sum += abs(c->pulses[j]);
          }
        }
        if (iter == 0 || (sum < best_sum[i] && !gain_lock[i])) {
          best_sum[i] = sum;
          best_gain_mult[i] = gain_mult_q8;
        } else {
          gain_lock[i] = 1;
        }
      }
    }
    if ((found_lower & found_upper) == 0) {
      if (n_bits > max_bits) {
        gain_mult_q8 = gain_mult_q8 < 16384 ? gain_mult_q8 * 2 : 32767;
      } else {
        const int32_t gain_factor_q16 = log_to_lin(
            Lshift(n_bits - max_bits, 7) / c->frame_length + (16 << 7));
        gain_mult_q8 = Smulwb(gain_factor_q16, gain_mult_q8);
      }
    } else {
      gain_mult_q8 =
          gain_mult_lower +
          MulWrap(gain_mult_upper - gain_mult_lower, max_bits - n_bits_lower) /
              (n_bits_upper - n_bits_lower);
      const int32_t hi =
          gain_mult_lower + ((gain_mult_upper - gain_mult_lower) >> 2);
      const int32_t lo =
          gain_mult_upper - ((gain_mult_upper - gain_mult_lower) >> 2);
      if (gain_mult_q8 > hi)
        gain_mult_q8 = hi;
      else if (gain_mult_q8 < lo)
        gain_mult_q8 = lo;
    }
    int32_t gains[SILK_MAX_NB_SUBFR];
    for (int i = 0; i < c->nb_subfr; i++) {
      const int32_t m = gain_lock[i] ? best_gain_mult[i] : gain_mult_q8;
      gains[i] = LshiftSat32(Smulwb(control->GainsUnq_Q16[i], m), 8);
    }
    shape->lastGainIndex = control->lastGainIndexPrev;
    quantise_gains(c->indices.gains_indices, gains, &shape->lastGainIndex,
                   cond_coding == SILK_CODE_CONDITIONALLY, c->nb_subfr);
    memcpy(control->Gains_Q16, gains, c->nb_subfr * sizeof(int32_t));
    gains_id = tarsi_silk::gains_id(c->indices.gains_indices, c->nb_subfr);
  }
  delete sv;
  if (mdc) {
    if (c->lbrrActive && c->lbrrFlagRows[c->lbrrRow][c->framesEncoded] == 1) {
      c->lbrrIndices[c->framesEncoded] = c->indices;
      memcpy(c->lbrrPulses[c->framesEncoded], pulses_md[1],
             SILK_ENC_MAX_FRAME_LENGTH);
    }
    c->ecPrevLagIndex = c->indices.lag_index;
    c->ecPrevSignalType = c->indices.signal_type;
  }
}

}  // namespace encode_frame_detail

void write_frame_indices(SilkEncoderCommon* enc,
                         RangeEncoder* rc,
                         int frame_index,
                         int lbrr,
                         int cond_coding) {
  tarsi_silk_encode_indices(enc, rc, frame_index, lbrr, cond_coding);
}

void write_frame_pulses(RangeEncoder* rc,
                        int signal_type,
                        int quant_offset_type,
                        int8_t* pulses,
                        int frame_length) {
  tarsi_silk_encode_pulses(rc, signal_type, quant_offset_type, pulses,
                           frame_length);
}

void variable_lowpass(LowpassState* lp, int16_t* samples, int length) {
  tarsi_silk_lp_variable_cutoff(lp, samples, length);
}

int encode_frame(SilkEncoderFix* enc,
                 int32_t* n_bytes_out,
                 RangeEncoder* rc,
                 int cond_coding,
                 int32_t max_bits,
                 int use_cbr) {
  namespace d = encode_frame_detail;
  SilkEncoderCommon* c = &enc->sCmn;
  SilkEncoderControlFix control;
  memset(&control, 0, sizeof(control));
  c->indices.seed = static_cast<int8_t>(c->seedCounter & 3);
  for (int32_t& seed : c->indices.desc_seed)
    seed = c->indices.seed;
  c->seedCounter++;
  int16_t* x_frame = c->analysisBuffer + c->ltp_mem_length;
  tarsi_silk_lp_variable_cutoff(&c->lowpassState, c->inputBuffer + 1,
                                c->frame_length);
  memcpy(x_frame + d::kLaShapeMs * c->fs_kHz, c->inputBuffer + 1,
         c->frame_length * sizeof(int16_t));
  if (!c->prefilling) {
    int16_t res_pitch[SILK_ENC_ANALYSIS_BUF_LENGTH];
    int16_t* res_pitch_frame = res_pitch + c->ltp_mem_length;
    find_pitch_lags(enc, &control, res_pitch, x_frame - c->ltp_mem_length,
                    c->arch);
    analyse_noise_shaping(enc, &control, res_pitch_frame, x_frame, c->arch);
    find_pred_coefs(enc, &control, res_pitch_frame, x_frame, cond_coding);
    process_frame_gains(enc, &control, cond_coding);
    d::EncodeLbrr(enc, &control, x_frame, cond_coding);
    d::RateControlLoop(enc, &control, rc, x_frame, cond_coding, max_bits,
                       use_cbr);
  }
  memmove(c->analysisBuffer, c->analysisBuffer + c->frame_length,
          (c->ltp_mem_length + d::kLaShapeMs * c->fs_kHz) * sizeof(int16_t));
  if (c->prefilling) {
    n_bytes_out[0] = 0;
    return 0;
  }
  c->prevPitchLag = control.pitchL[c->nb_subfr - 1];
  c->prevSignalType = c->indices.signal_type;
  c->first_frame_after_reset = 0;
  if (c->enable_mdc) {
    for (int k = 0; k < c->mdc_desp_num; k++)
      n_bytes_out[k] = (range_tell(&c->sRC_md[k]) + 7) >> 3;
  } else {
    n_bytes_out[0] = (range_tell(rc) + 7) >> 3;
  }
  return 0;
}

}  // namespace tarsi_silk
