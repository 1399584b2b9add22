#include "codecs/tarsi/silk/control_codec.h"

#include <cstring>
#include <vector>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"
#include "codecs/tarsi/silk/vad.h"

namespace tarsi_silk {
namespace control_codec {

// Look-ahead of the noise-shaping analysis, in ms.
constexpr int kLaShapeMs = 5;

struct ComplexityRow {
  int32_t pitch_search_complexity;
  int32_t pitch_threshold_q16;
  int32_t pitch_lpc_order;
  int32_t shaping_order;
  int32_t shape_lookahead_ms;
  int32_t delayed_decision_states;
  int32_t interpolated_nlsfs;
  int32_t nlsf_survivors;
  int32_t warping_per_khz_q16;
};

constexpr ComplexityRow kComplexityRows[11] = {
    {0, 52429, 6, 12, 3, 1, 0, 2, 0},     {1, 49807, 8, 14, 5, 1, 0, 3, 0},
    {0, 52429, 6, 12, 3, 2, 0, 2, 0},     {1, 49807, 8, 14, 5, 2, 0, 4, 0},
    {1, 48497, 10, 16, 5, 2, 1, 6, 983},  {1, 48497, 10, 16, 5, 2, 1, 6, 983},
    {1, 47186, 12, 20, 5, 3, 1, 8, 983},  {1, 47186, 12, 20, 5, 3, 1, 8, 983},
    {2, 45875, 16, 24, 5, 4, 1, 16, 983}, {2, 45875, 16, 24, 5, 4, 1, 16, 983},
    {2, 45875, 16, 24, 5, 4, 1, 16, 983},
};

const uint8_t* ContourTable(int nb_subfr, int fs_khz) {
  if (nb_subfr == SILK_MAX_NB_SUBFR)
    return fs_khz == 8 ? kPitchContourNbIcdf : kPitchContourIcdf;
  return fs_khz == 8 ? kPitchContour10msNbIcdf : kPitchContour10msIcdf;
}

void ResetNsq(NsqState* nsq) {
  std::memset(nsq, 0, sizeof(*nsq));
  nsq->nsqPrevLag = 100;
  nsq->nsqPrevGain_Q16 = 65536;
}

// Lowers the packet's bit budget to leave room for the redundancy of a
// coming bandwidth switch.
void MarkSwitchReady(SilkEncControl* control) {
  control->switchReady = 1;
  control->maxBits -= control->maxBits * 5 / (control->payloadSize_ms + 5);
}

// Frame geometry of the packet duration at the new rate fs_khz; the
// contour table follows the state's current rate.
int SetupPacketSize(SilkEncoderCommon* c, int packet_ms, int fs_khz) {
  int ret = 0;
  if (packet_ms != 10 && packet_ms != 20 && packet_ms != 40 && packet_ms != 60)
    ret = SILK_ENC_PACKET_SIZE_ERROR;
  if (packet_ms <= 10) {
    c->framesPerPacket = 1;
    c->nb_subfr = packet_ms == 10 ? 2 : 1;
    c->frame_length = Smulbb(packet_ms, fs_khz);
    c->pitch_LPC_win_length = Smulbb(14, fs_khz);
  } else {
    c->framesPerPacket = packet_ms / 20;
    c->nb_subfr = SILK_MAX_NB_SUBFR;
    c->frame_length = Smulbb(20, fs_khz);
    c->pitch_LPC_win_length = Smulbb(24, fs_khz);
  }
  c->pitchContourCdf = ContourTable(c->nb_subfr, c->fs_kHz);
  c->packetSize_ms = packet_ms;
  c->targetRate_bps = 0;
  return ret;
}

void SetupRate(SilkEncoderFix* enc, int fs_khz) {
  SilkEncoderCommon* c = &enc->sCmn;
  std::memset(&enc->sShape, 0, sizeof(enc->sShape));
  enc->sShape.lastGainIndex = 10;
  ResetNsq(&c->nsqState);
  for (NsqState& md : c->nsqState_md)
    ResetNsq(&md);
  c->mdcGainSmooth = 0;
  std::memset(c->prevNlsf_Q15, 0, sizeof(c->prevNlsf_Q15));
  std::memset(c->lowpassState.in_lp_state, 0,
              sizeof(c->lowpassState.in_lp_state));
  c->inputBufIx = 0;
  c->framesEncoded = 0;
  c->targetRate_bps = 0;
  c->prevPitchLag = 100;
  c->first_frame_after_reset = 1;
  c->prevSignalType = SILK_TYPE_NO_VOICE_ACTIVITY;
  c->fs_kHz = fs_khz;
  c->pitchContourCdf = ContourTable(c->nb_subfr, fs_khz);
  if (fs_khz == 8 || fs_khz == 12) {
    c->predictLPCOrder = 10;
    c->psNLSF_CB = &kNlsfCbNbMb;
  } else {
    c->predictLPCOrder = 16;
    c->psNLSF_CB = &kNlsfCbWb;
  }
  c->subfr_length = 5 * fs_khz;
  c->frame_length = Smulbb(c->subfr_length, c->nb_subfr);
  c->ltp_mem_length = Smulbb(20, fs_khz);
  c->pitchLookahead = Smulbb(2, fs_khz);
  c->maxPitchLag = Smulbb(18, fs_khz);
  c->pitch_LPC_win_length =
      Smulbb(c->nb_subfr == SILK_MAX_NB_SUBFR ? 24 : 14, fs_khz);
  c->pitchLagLowBitsCdf = fs_khz == 16
                              ? kUniform8Icdf
                              : (fs_khz == 12 ? kUniform6Icdf : kUniform4Icdf);
}

void SetupComplexity(SilkEncoderCommon* c, int complexity) {
  TARSI_CHECK(complexity >= 0 && complexity <= 10,
              "Complexity >= 0 && Complexity <= 10");
  const ComplexityRow& row = kComplexityRows[complexity];
  c->pitchSearchComplexity = row.pitch_search_complexity;
  c->pitchThreshold_Q16 = row.pitch_threshold_q16;
  c->pitchEstimationLPCOrder = Min32(row.pitch_lpc_order, c->predictLPCOrder);
  c->shapingLPCOrder = row.shaping_order;
  c->shapeLookahead = row.shape_lookahead_ms * c->fs_kHz;
  c->nStatesDelayedDecision = row.delayed_decision_states;
  c->useInterpolatedNLSFs = row.interpolated_nlsfs;
  c->nlsfSurvivors = row.nlsf_survivors;
  c->warpFactor_Q16 = row.warping_per_khz_q16 * c->fs_kHz;
  c->shapeWindowLength = Smulbb(5, c->fs_kHz) + 2 * c->shapeLookahead;
  c->Complexity = complexity;
  TARSI_CHECK(c->pitchEstimationLPCOrder <= SILK_MAX_FIND_PITCH_LPC_ORDER,
              "psEncC->pitchEstimationLPCOrder <= MAX_FIND_PITCH_LPC_ORDER");
}

void SetupLbrr(SilkEncoderCommon* c, SilkEncControl* control) {
  const int32_t was_active = c->lbrrActive;
  c->lbrrActive = control->lbrrThisPacket;
  if (!c->lbrrActive)
    return;
  if (was_active == 0) {
    c->lbrrGainIncrease = 7;
  } else {
    c->lbrrGainIncrease = Max32(7 - Smulwb(c->packetLossPercent, 26214), 2);
  }
  control->lbrrMainRatePercent =
      80 - Min32(Max32(c->packetLossPercent / 2, 5), 15);
}

}  // namespace control_codec

int choose_internal_rate(SilkEncoderCommon* enc, SilkEncControl* control) {
  LowpassState* lp = &enc->lowpassState;
  int orig_khz = enc->fs_kHz;
  // After a reset the last rate is kept in the low-pass state.
  if (orig_khz == 0)
    orig_khz = lp->saved_fs_khz;
  int fs_khz = orig_khz;
  int32_t fs_hz = orig_khz * 1000;
  if (fs_hz == 0) {
    fs_hz = Min32(enc->desiredInternalRateHz, enc->apiRateHz);
    fs_khz = fs_hz / 1000;
  } else if (fs_hz > enc->apiRateHz || fs_hz > enc->maxInternalRateHz ||
             fs_hz < enc->minInternalRateHz) {
    fs_hz = enc->apiRateHz;
    fs_hz = Min32(fs_hz, enc->maxInternalRateHz);
    fs_hz = Max32(fs_hz, enc->minInternalRateHz);
    fs_khz = fs_hz / 1000;
  } else {
    if (lp->transition_frame_no >= kSilkTransitionFrames)
      lp->mode = 0;
    if (enc->bandwidthSwitchAllowed || control->encoderMaySwitch) {
      if (orig_khz * 1000 > enc->desiredInternalRateHz) {
        // Down: a new transition starts from a clean filter.
        if (lp->mode == 0) {
          lp->transition_frame_no = kSilkTransitionFrames;
          std::memset(lp->in_lp_state, 0, sizeof(lp->in_lp_state));
        }
        if (control->encoderMaySwitch) {
          lp->mode = 0;
          fs_khz = orig_khz == 16 ? 12 : 8;
        } else if (lp->transition_frame_no <= 0) {
          control_codec::MarkSwitchReady(control);
        } else {
          lp->mode = -2;  // down at double speed
        }
      } else if (orig_khz * 1000 < enc->desiredInternalRateHz) {
        if (control->encoderMaySwitch) {
          fs_khz = orig_khz == 8 ? 12 : 16;
          lp->transition_frame_no = 0;
          std::memset(lp->in_lp_state, 0, sizeof(lp->in_lp_state));
          lp->mode = 1;
        } else if (lp->mode == 0) {
          control_codec::MarkSwitchReady(control);
        } else {
          lp->mode = 1;
        }
      } else if (lp->mode < 0) {
        lp->mode = 1;
      }
    }
  }
  return fs_khz;
}

int setup_encoder_resamplers(SilkEncoderFix* enc, int new_fs_khz) {
  SilkEncoderCommon* c = &enc->sCmn;
  int ret = 0;
  if (c->fs_kHz != new_fs_khz || c->prevApiRateHz != c->apiRateHz) {
    if (c->fs_kHz == 0) {
      ret += resampler_setup(&c->resamplerState, c->apiRateHz,
                             new_fs_khz * 1000, 1);
    } else {
      // Carry the buffered signal over: old rate -> API rate -> new rate.
      const int32_t buf_ms = 10 * c->nb_subfr + control_codec::kLaShapeMs;
      const int32_t old_samples = buf_ms * c->fs_kHz;
      const int32_t api_samples = buf_ms * (c->apiRateHz / 1000);
      ResamplerState temp;
      ret += resampler_setup(&temp, c->fs_kHz * 1000, c->apiRateHz, 0);
      std::vector<int16_t> api_buf(static_cast<size_t>(api_samples));
      ret += resampler_process(&temp, api_buf.data(), c->analysisBuffer,
                               old_samples);
      ret += resampler_setup(&c->resamplerState, c->apiRateHz,
                             new_fs_khz * 1000, 1);
      ret += resampler_process(&c->resamplerState, c->analysisBuffer,
                               api_buf.data(), api_samples);
    }
  }
  c->prevApiRateHz = c->apiRateHz;
  return ret;
}

int configure_encoder(SilkEncoderFix* enc,
                      SilkEncControl* control,
                      int bandwidth_switch_allowed,
                      int channel_index,
                      int force_rate_khz) {
  SilkEncoderCommon* c = &enc->sCmn;
  c->dtxEnabled = control->dtxEnabled;
  c->cbrEnabled = control->cbrEnabled;
  c->apiRateHz = control->API_sampleRate;
  c->maxInternalRateHz = control->maxInternalRate;
  c->minInternalRateHz = control->minInternalRate;
  c->desiredInternalRateHz = control->desiredInternalRate;
  c->inBandFecEnabled = control->inBandFecEnabled;
  c->nChannelsAPI = control->nChannelsAPI;
  c->nChannelsInternal = control->nChannelsInternal;
  c->bandwidthSwitchAllowed = bandwidth_switch_allowed;
  c->channelIndex = channel_index;

  // Inside a packet only an API rate change is followed.
  if (c->configuredSincePacket && !c->prefilling) {
    if (c->apiRateHz != c->prevApiRateHz && c->fs_kHz > 0)
      return setup_encoder_resamplers(enc, c->fs_kHz);
    return 0;
  }

  int fs_khz = choose_internal_rate(c, control);
  if (force_rate_khz != 0)
    fs_khz = force_rate_khz;
  int ret = setup_encoder_resamplers(enc, fs_khz);

  if (control->payloadSize_ms != c->packetSize_ms)
    ret += control_codec::SetupPacketSize(c, control->payloadSize_ms, fs_khz);

  TARSI_CHECK(fs_khz == 8 || fs_khz == 12 || fs_khz == 16,
              "fs_kHz == 8 || fs_kHz == 12 || fs_kHz == 16");
  TARSI_CHECK(c->nb_subfr == 2 || c->nb_subfr == 4,
              "psEnc->sCmn.nb_subfr == 2 || psEnc->sCmn.nb_subfr == 4");
  if (c->fs_kHz != fs_khz)
    control_codec::SetupRate(enc, fs_khz);
  TARSI_CHECK(c->subfr_length * c->nb_subfr == c->frame_length,
              "( psEnc->sCmn.subfr_length * psEnc->sCmn.nb_subfr ) == "
              "psEnc->sCmn.frame_length");

  control_codec::SetupComplexity(c, control->complexity);
  c->packetLossPercent = control->packetLossPercent;
  control_codec::SetupLbrr(c, control);
  c->configuredSincePacket = 1;
  return ret;
}

int init_encoder_state(SilkEncoderFix* enc, int arch, int desc_count) {
  std::memset(enc, 0, sizeof(*enc));
  SilkEncoderCommon* c = &enc->sCmn;
  c->arch = arch;
  c->hpSmooth1_Q15 = Lshift(lin_to_log(60 * 65536) - (16 << 7), 8);
  c->hpSmooth2_Q15 = c->hpSmooth1_Q15;
  c->first_frame_after_reset = 1;
  c->mdc_desp_num = desc_count;
  return vad_init(&c->vadState);
}

}  // namespace tarsi_silk

namespace tarsi_silk {
namespace control_snr_detail {

// Rate-to-SNR curve of each internal rate: rates (bit/s) with their SNR
// targets in half-dB steps (Q1), linearly interpolated between the knees
// and held above the last one. Entry i of a table stands for the rate
// 400 * (i + 10) bit/s and holds SNR_Q1 * 64 / 21, so that table[i] * 21 is
// the SNR target in Q7.
constexpr int32_t kSnrQ1[8] = {18, 29, 38, 40, 46, 52, 62, 84};
constexpr int32_t kRatesNb[8] = {0,     8000,  9400,  11500,
                                 13500, 17500, 25000, 60000};
constexpr int32_t kRatesMb[8] = {0,     9000,  12000, 14500,
                                 18500, 24500, 35500, 60000};
constexpr int32_t kRatesWb[8] = {0,     10500, 14000, 17000,
                                 21500, 28500, 42000, 60000};
constexpr int kTableSizeNb = 107;
constexpr int kTableSizeMb = 155;
constexpr int kTableSizeWb = 191;

int32_t TableEntry(const int32_t* rates, int index) {
  const int32_t rate = 400 * (index + 10);
  int32_t snr_q7 = kSnrQ1[7] << 6;
  for (int k = 1; k < 8; k++) {
    if (rate <= rates[k]) {
      const int32_t span = rates[k] - rates[k - 1];
      const int32_t frac_q16 = static_cast<int32_t>(
          (static_cast<int64_t>(rate - rates[k - 1]) << 16) / span);
      snr_q7 = (kSnrQ1[k - 1] << 6) +
               static_cast<int32_t>((static_cast<int64_t>(frac_q16) *
                                     ((kSnrQ1[k] - kSnrQ1[k - 1]) << 6)) >>
                                    16);
      break;
    }
  }
  const int32_t entry = (snr_q7 + 10) / 21;
  return entry > 255 ? 255 : entry;
}

}  // namespace control_snr_detail

int control_snr(SilkEncoderCommon* enc, int32_t target_rate_bps) {
  namespace d = control_snr_detail;
  enc->targetRate_bps = target_rate_bps;
  if (enc->nb_subfr == 2)
    target_rate_bps -= 2000 + enc->fs_kHz / 16;
  const int32_t* rates = d::kRatesWb;
  int size = d::kTableSizeWb;
  if (enc->fs_kHz == 8) {
    rates = d::kRatesNb;
    size = d::kTableSizeNb;
  } else if (enc->fs_kHz == 12) {
    rates = d::kRatesMb;
    size = d::kTableSizeMb;
  }
  if (enc->enable_mdc)
    target_rate_bps /= 2;
  int id = (target_rate_bps + 200) / 400;
  id = id - 10 < size - 1 ? id - 10 : size - 1;
  enc->snr_dB_Q7 = id > 0 ? d::TableEntry(rates, id) * 21 : 0;
  return 0;
}

}  // namespace tarsi_silk
