#include "codecs/tarsi/silk/encode_indices.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace encode_indices {

constexpr int kNlsfQuantMaxAmplitude = 4;

}  // namespace encode_indices

void tarsi_silk_encode_indices(SilkEncoderCommon* enc,
                               RangeEncoder* rc,
                               int frame_index,
                               int encode_lbrr,
                               int cond_coding) {
  constexpr int kMaxAmp = encode_indices::kNlsfQuantMaxAmplitude;
  const SideInfoIndices* ix =
      encode_lbrr ? &enc->lbrrIndices[frame_index] : &enc->indices;

  // Signal type and quantisation offset.
  const int type_offset = 2 * ix->signal_type + ix->quant_offset_type;
  TARSI_CHECK(type_offset >= 0 && type_offset < 6,
              "typeOffset >= 0 && typeOffset < 6");
  TARSI_CHECK(encode_lbrr == 0 || type_offset >= 2,
              "encode_LBRR == 0 || typeOffset >= 2");
  if (encode_lbrr || type_offset >= 2)
    range_enc_icdf(rc, type_offset - 2, kTypeOffsetVadIcdf, 8);
  else
    range_enc_icdf(rc, type_offset, kTypeOffsetNoVadIcdf, 8);

  // Gains.
  if (cond_coding == SILK_CODE_CONDITIONALLY) {
    range_enc_icdf(rc, ix->gains_indices[0], kDeltaGainIcdf, 8);
  } else {
    range_enc_icdf(rc, ix->gains_indices[0] >> 3, kGainIcdf[ix->signal_type],
                   8);
    range_enc_icdf(rc, ix->gains_indices[0] & 7, kUniform8Icdf, 8);
  }
  for (int i = 1; i < enc->nb_subfr; i++)
    range_enc_icdf(rc, ix->gains_indices[i], kDeltaGainIcdf, 8);

  // NLSFs.
  const NlsfCodebook* cb = enc->psNLSF_CB;
  range_enc_icdf(rc, ix->nlsf_indices[0],
                 &cb->cb1_icdf[(ix->signal_type >> 1) * cb->n_vectors], 8);
  int16_t ec_ix[SILK_MAX_LPC_ORDER];
  uint8_t pred_q8[SILK_MAX_LPC_ORDER];
  nlsf_unpack(ec_ix, pred_q8, cb, ix->nlsf_indices[0]);
  TARSI_CHECK(cb->order == enc->predictLPCOrder,
              "psEncC->psNLSF_CB->order == psEncC->predictLPCOrder");
  for (int i = 0; i < cb->order; i++) {
    const int v = ix->nlsf_indices[i + 1];
    if (v >= kMaxAmp) {
      range_enc_icdf(rc, 2 * kMaxAmp, &cb->ec_icdf[ec_ix[i]], 8);
      range_enc_icdf(rc, v - kMaxAmp, kNlsfExtIcdf, 8);
    } else if (v <= -kMaxAmp) {
      range_enc_icdf(rc, 0, &cb->ec_icdf[ec_ix[i]], 8);
      range_enc_icdf(rc, -v - kMaxAmp, kNlsfExtIcdf, 8);
    } else {
      range_enc_icdf(rc, v + kMaxAmp, &cb->ec_icdf[ec_ix[i]], 8);
    }
  }
  if (enc->nb_subfr == SILK_MAX_NB_SUBFR)
    range_enc_icdf(rc, ix->nlsf_interp_coef_q2, kNlsfInterpolationFactorIcdf,
                   8);

  if (ix->signal_type == SILK_TYPE_VOICED) {
    // Pitch lag: relative to the previous voiced frame when it is close.
    bool absolute = true;
    if (cond_coding == SILK_CODE_CONDITIONALLY &&
        enc->ecPrevSignalType == SILK_TYPE_VOICED) {
      int delta = ix->lag_index - enc->ecPrevLagIndex;
      if (delta < -8 || delta > 11) {
        delta = 0;
      } else {
        delta += 9;
        absolute = false;
      }
      range_enc_icdf(rc, delta, kPitchDeltaIcdf, 8);
    }
    if (absolute) {
      const int half_khz = enc->fs_kHz >> 1;
      const int high = ix->lag_index / half_khz;
      const int low = ix->lag_index - high * half_khz;
      range_enc_icdf(rc, high, kPitchLagIcdf, 8);
      range_enc_icdf(rc, low, enc->pitchLagLowBitsCdf, 8);
    }
    if (!enc->enable_mdc)
      enc->ecPrevLagIndex = ix->lag_index;
    range_enc_icdf(rc, ix->contour_index, enc->pitchContourCdf, 8);

    // LTP gains and scaling.
    range_enc_icdf(rc, ix->per_index, kLtpPerIndexIcdf, 8);
    for (int k = 0; k < enc->nb_subfr; k++) {
      range_enc_icdf(rc, ix->ltp_index[k], kLtpGainIcdfPtrs[ix->per_index], 8);
    }
    if (cond_coding == SILK_CODE_INDEPENDENTLY)
      range_enc_icdf(rc, ix->ltp_scale_index, kLtpScaleIcdf, 8);
  }
  if (!enc->enable_mdc)
    enc->ecPrevSignalType = ix->signal_type;
  range_enc_icdf(rc, ix->seed, kUniform4Icdf, 8);
}

}  // namespace tarsi_silk
