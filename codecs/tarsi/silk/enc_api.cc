#include "codecs/tarsi/silk/enc_api.h"

#include <cstring>

#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/activity_decision.h"
#include "codecs/tarsi/silk/check_control_input.h"
#include "codecs/tarsi/silk/control_codec.h"
#include "codecs/tarsi/silk/dec_api.h"
#include "codecs/tarsi/silk/encode_frame.h"
#include "codecs/tarsi/silk/encode_indices.h"
#include "codecs/tarsi/silk/encode_pulses.h"
#include "codecs/tarsi/silk/hp_variable_cutoff.h"
#include "codecs/tarsi/silk/resampler.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace enc_api_detail {

constexpr int32_t kBitReservoirDecayMs = 500;
constexpr int32_t kMinTargetRateBps = 5000;
constexpr int32_t kSwitchThresholdQ8 = 49;
constexpr int32_t kSwitchSlopeQ24 = 2718;

void ClearRings(SilkEncoder* enc) {
  memset(enc->LBRR_flags_ring, 0, sizeof(enc->LBRR_flags_ring));
  memset(enc->LBRR_flag_ring, 0, sizeof(enc->LBRR_flag_ring));
  for (auto& ch : enc->channel)
    memset(ch.sCmn.lbrrFlagRows, 0, sizeof(ch.sCmn.lbrrFlagRows));
}

}  // namespace enc_api_detail

int tarsi_silk_init_channel_encoder(SilkEncoderFix* channel,
                                    int arch,
                                    int desc_count) {
  return init_encoder_state(channel, arch, desc_count);
}

int tarsi_silk_init_encoder(SilkEncoder* enc,
                            int arch,
                            TarsiMdcSettings* settings,
                            SilkEncoderApiControl* control) {
  if (settings->target_rate <= 0)
    settings->target_rate = 15600;
  memset(enc, 0, sizeof(*enc));
  int ret = 0;
  for (auto& ch : enc->channel) {
    ret += tarsi_silk_init_channel_encoder(&ch, arch, settings->mdc_desp_num);
    ch.sCmn.enable_mdc = settings->enable_mdc;
  }
  enc->nChannelsAPI = 1;
  enc->nChannelsInternal = 1;
  const SilkEncoderCommon& c = enc->channel[0].sCmn;
  SilkEncControl* ctl = &control->control;
  ctl->nChannelsAPI = enc->nChannelsAPI;
  ctl->nChannelsInternal = enc->nChannelsInternal;
  ctl->API_sampleRate = c.apiRateHz;
  ctl->maxInternalRate = c.maxInternalRateHz;
  ctl->minInternalRate = c.minInternalRateHz;
  ctl->desiredInternalRate = c.desiredInternalRateHz;
  ctl->payloadSize_ms = c.packetSize_ms;
  ctl->targetBitRate = c.targetRate_bps;
  ctl->packetLossPercent = c.packetLossPercent;
  ctl->complexity = c.Complexity;
  ctl->inBandFecEnabled = c.inBandFecEnabled;
  ctl->dtxEnabled = c.dtxEnabled;
  ctl->cbrEnabled = c.cbrEnabled;
  ctl->internalSampleRate = c.fs_kHz * 1000;
  ctl->allowBandwidthSwitch = c.bandwidthSwitchAllowed;
  ctl->inWBmodeWithoutVariableLP = c.fs_kHz == 16 && c.lowpassState.mode == 0;
  return ret;
}

int tarsi_silk_encode(SilkEncoder* enc,
                      SilkEncoderApiControl* api,
                      const int16_t* samples,
                      int n_samples_in,
                      RangeEncoder* rc,
                      int32_t* frame_out,
                      int32_t* n_bytes_out,
                      int prefill,
                      int activity) {
  namespace d = enc_api_detail;
  SilkEncControl* ctl = &api->control;
  SilkEncoderFix* ch0 = &enc->channel[0];
  SilkEncoderCommon* c0 = &ch0->sCmn;
  SilkEncoderFix* ch1 = &enc->channel[1];
  SilkEncoderCommon* c1 = &ch1->sCmn;
  int ret = 0;

  if (ctl->reducedDependency) {
    c0->first_frame_after_reset = 1;
    c1->first_frame_after_reset = 1;
  }
  c0->framesEncoded = 0;
  c1->framesEncoded = 0;
  ret = check_encoder_control(ctl);
  if (ret != 0)
    return ret;
  const bool mdc = api->enable_mdc != 0;
  const int nch = ctl->nChannelsInternal;
  if (mdc && nch != 1) {
    // Descriptions are built for one coded channel only.
    return SILK_ENC_INVALID_NUMBER_OF_CHANNELS_ERROR;
  }
  c0->enable_mdc = api->enable_mdc;
  ctl->switchReady = 0;
  if (nch > enc->nChannelsInternal) {
    // Mono to stereo: the side channel and the stereo state start afresh,
    // the side resampler from the mid's state.
    ret += tarsi_silk_init_channel_encoder(ch1, c0->arch, 1);
    StereoEncState& st = enc->stereo;
    memset(st.pred_prev_Q13, 0, sizeof(st.pred_prev_Q13));
    memset(st.sSide, 0, sizeof(st.sSide));
    st.mid_side_amp_Q0[0] = 0;
    st.mid_side_amp_Q0[1] = 1;
    st.mid_side_amp_Q0[2] = 0;
    st.mid_side_amp_Q0[3] = 1;
    st.width_prev_Q14 = 0;
    st.smth_width_Q14 = 1 << 14;
    if (enc->nChannelsAPI == 2)
      c1->resamplerState = c0->resamplerState;
  }
  const bool transition =
      ctl->payloadSize_ms != c0->packetSize_ms || enc->nChannelsInternal != nch;
  enc->nChannelsAPI = ctl->nChannelsAPI;
  enc->nChannelsInternal = nch;

  const int n_blocks_of_10ms = (100 * n_samples_in) / ctl->API_sampleRate;
  const int tot_blocks = n_blocks_of_10ms > 1 ? n_blocks_of_10ms >> 1 : 1;
  int curr_block = 0;
  int32_t tmp_payload_ms = 0;
  int32_t tmp_complexity = 0;
  if (prefill) {
    if (n_blocks_of_10ms != 1)
      return SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES;
    LowpassState save_lp = c0->lowpassState;
    save_lp.saved_fs_khz = c0->fs_kHz;
    const int desc = c0->mdc_desp_num;
    const int mdc_flag = c0->enable_mdc;
    for (int n = 0; n < nch; n++) {
      ret = tarsi_silk_init_channel_encoder(&enc->channel[n], c0->arch,
                                            n == 0 ? desc : 1);
      if (prefill == 2)
        enc->channel[n].sCmn.lowpassState = save_lp;
    }
    c0->enable_mdc = mdc_flag;
    tmp_payload_ms = ctl->payloadSize_ms;
    ctl->payloadSize_ms = 10;
    tmp_complexity = ctl->complexity;
    ctl->complexity = 0;
    for (int n = 0; n < nch; n++) {
      enc->channel[n].sCmn.configuredSincePacket = 0;
      enc->channel[n].sCmn.prefilling = 1;
    }
  } else {
    if (n_blocks_of_10ms * ctl->API_sampleRate != 100 * n_samples_in ||
        n_samples_in < 0)
      return SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES;
    if (1000 * n_samples_in > ctl->payloadSize_ms * ctl->API_sampleRate)
      return SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES;
  }

  const int32_t old_packet_ms = c0->packetSize_ms;
  const bool first = c0->first_frame_after_reset != 0;
  ret = configure_encoder(ch0, ctl, enc->allowBandwidthSwitch, 0, 0);
  if (ret != 0)
    return ret;
  if (nch == 2) {
    // The side channel runs at the mid's internal rate.
    const bool side_first = c1->first_frame_after_reset != 0;
    ret = configure_encoder(ch1, ctl, enc->allowBandwidthSwitch, 1, c0->fs_kHz);
    if (ret != 0)
      return ret;
    if (side_first || transition)
      memset(c1->lbrrFlagRows, 0, sizeof(c1->lbrrFlagRows));
    c1->inDtxPeriod = ctl->dtxEnabled;
  }
  c0->mdc_desp_num = ctl->mdc_desp_num > 0 ? ctl->mdc_desp_num : 1;
  if (first || old_packet_ms != c0->packetSize_ms ||
      api->prev_enable_mdc != api->enable_mdc || transition)
    d::ClearRings(enc);
  c0->inDtxPeriod = ctl->dtxEnabled;
  const int fec_src = enc->fec_src_index % SILK_LBRR_RING_SLOTS;
  const int row = enc->frame_index % SILK_LBRR_RING_SLOTS;
  for (int n = 0; n < 2; n++) {
    enc->channel[n].sCmn.lbrrRow = row;
    enc->channel[n].sCmn.lbrrSendRow = fec_src;
  }

  const int descs = mdc ? c0->mdc_desp_num : 1;
  RangeEncoder* coders[SILK_MAX_INTERLEAVE_NUM] = {rc, nullptr, nullptr};
  if (mdc) {
    for (int k = 0; k < descs; k++)
      coders[k] = &c0->sRC_md[k];
  }
  // Octets written so far over every coder of the packet.
  auto tell_all = [&]() {
    int32_t bits = 0;
    for (int k = 0; k < descs; k++)
      bits += range_tell(coders[k]);
    return bits;
  };
  // The LBRR data goes to the caller's coder, or to description 1.
  RangeEncoder* lbrr_rc = mdc ? &c0->sRC_md[descs > 1 ? 1 : 0] : rc;
  const int n_samples_to_buffer_max = 10 * n_blocks_of_10ms * c0->fs_kHz;
  int frames_out = 0;
  int side_lbrr_flag = 0;
  int16_t buf[SILK_ENC_MAX_FRAME_LENGTH * 6];
  for (;;) {
    int n_to_buffer = c0->frame_length - c0->inputBufIx;
    if (n_to_buffer > n_samples_to_buffer_max)
      n_to_buffer = n_samples_to_buffer_max;
    const int n_from_input =
        n_to_buffer * ctl->API_sampleRate / (c0->fs_kHz * 1000);
    if (ctl->nChannelsAPI == 2 && nch == 2) {
      for (int n = 0; n < n_from_input; n++)
        buf[n] = samples[2 * n];
      // Both resamplers start from one state after a switch from mono.
      if (enc->nPrevChannelsInternal == 1 && c0->framesEncoded == 0)
        c1->resamplerState = c0->resamplerState;
      ret += resampler_process(&c0->resamplerState,
                               &c0->inputBuffer[c0->inputBufIx + 2], buf,
                               n_from_input);
      c0->inputBufIx += n_to_buffer;
      int n_side = c1->frame_length - c1->inputBufIx;
      n_side = n_side < 10 * n_blocks_of_10ms * c1->fs_kHz
                   ? n_side
                   : 10 * n_blocks_of_10ms * c1->fs_kHz;
      for (int n = 0; n < n_from_input; n++)
        buf[n] = samples[2 * n + 1];
      ret += resampler_process(&c1->resamplerState,
                               &c1->inputBuffer[c1->inputBufIx + 2], buf,
                               n_from_input);
      c1->inputBufIx += n_side;
    } else if (ctl->nChannelsAPI == 2) {
      for (int n = 0; n < n_from_input; n++) {
        buf[n] = static_cast<int16_t>(
            RshiftRound(samples[2 * n] + samples[2 * n + 1], 1));
      }
      ret += resampler_process(&c0->resamplerState,
                               &c0->inputBuffer[c0->inputBufIx + 2], buf,
                               n_from_input);
      // The first mono frame after stereo averages both resamplers.
      if (enc->nPrevChannelsInternal == 2 && c0->framesEncoded == 0) {
        ret += resampler_process(&c1->resamplerState,
                                 &c1->inputBuffer[c1->inputBufIx + 2], buf,
                                 n_from_input);
        for (int n = 0; n < c0->frame_length; n++) {
          c0->inputBuffer[c0->inputBufIx + n + 2] =
              static_cast<int16_t>((c0->inputBuffer[c0->inputBufIx + n + 2] +
                                    c1->inputBuffer[c1->inputBufIx + n + 2]) >>
                                   1);
        }
      }
      c0->inputBufIx += n_to_buffer;
    } else {
      memcpy(buf, samples, n_from_input * sizeof(int16_t));
      ret += resampler_process(&c0->resamplerState,
                               &c0->inputBuffer[c0->inputBufIx + 2], buf,
                               n_from_input);
      c0->inputBufIx += n_to_buffer;
    }
    samples += n_from_input * ctl->nChannelsAPI;
    n_samples_in -= n_from_input;
    enc->allowBandwidthSwitch = 0;
    if (c0->inputBufIx < c0->frame_length)
      break;

    if (c0->framesEncoded == 0 && !prefill) {
      // Room for the activity and LBRR flags, patched in at the end.
      const uint8_t icdf[2] = {
          static_cast<uint8_t>(256 -
                               (256 >> ((c0->framesPerPacket + 1) * nch))),
          0};
      for (int k = 0; k < descs; k++)
        range_enc_icdf(coders[k], 0, icdf, 8);
      int lbrr_symbol = 0;
      int side_symbol = 0;
      if (ctl->lbrrThisPacket) {
        for (int i = 0; i < c0->framesPerPacket; i++) {
          lbrr_symbol |= enc->LBRR_flags_ring[fec_src][i] << i;
          if (nch == 2)
            side_symbol |= c1->lbrrFlagRows[fec_src][i] << i;
        }
      }
      enc->LBRR_flag_ring[fec_src] = lbrr_symbol > 0 ? 1 : 0;
      side_lbrr_flag = side_symbol > 0 ? 1 : 0;
      if (api->inbandfec_offset < 2) {
        if (lbrr_symbol && c0->framesPerPacket > 1) {
          range_enc_icdf(lbrr_rc, lbrr_symbol - 1,
                         kLbrrFlagsIcdfPtr[c0->framesPerPacket - 2], 8);
        }
        if (side_symbol && c0->framesPerPacket > 1) {
          range_enc_icdf(lbrr_rc, side_symbol - 1,
                         kLbrrFlagsIcdfPtr[c0->framesPerPacket - 2], 8);
        }
        for (int i = 0; i < c0->framesPerPacket; i++) {
          for (int n = 0; n < nch; n++) {
            const int sym = n == 0 ? lbrr_symbol : side_symbol;
            if (!((sym >> i) & 1))
              continue;
            SilkEncoderCommon* cn = &enc->channel[n].sCmn;
            if (nch == 2 && n == 0) {
              stereo_write_predictor(lbrr_rc, enc->stereo.predIx[i]);
              // With side LBRR the mid-only flag is known to be 0.
              if (!((side_symbol >> i) & 1))
                stereo_write_mid_only(lbrr_rc, enc->stereo.mid_only_flags[i]);
            }
            const int cond = (i > 0 && ((sym >> (i - 1)) & 1))
                                 ? SILK_CODE_CONDITIONALLY
                                 : SILK_CODE_INDEPENDENTLY;
            tarsi_silk_encode_indices(cn, lbrr_rc, i, 1, cond);
            tarsi_silk_encode_pulses(lbrr_rc, cn->lbrrIndices[i].signal_type,
                                     cn->lbrrIndices[i].quant_offset_type,
                                     cn->lbrrPulses[i], cn->frame_length);
            if (mdc) {
              // The next LBRR frame is coded against this one.
              cn->ecPrevSignalType = cn->lbrrIndices[i].signal_type;
              cn->ecPrevLagIndex = cn->lbrrIndices[i].lag_index;
            }
          }
        }
      }
      for (int i = 0; i < SILK_MAX_FRAMES_PER_PACKET; i++) {
        enc->LBRR_flags_ring[fec_src][i] = 0;
        enc->LBRR_flags_ring[row][i] = 0;
        c0->lbrrFlagRows[row][i] = 0;
        c1->lbrrFlagRows[fec_src][i] = 0;
        c1->lbrrFlagRows[row][i] = 0;
      }
      enc->nBitsUsedLBRR = tell_all();
    }

    variable_highpass_cutoff(c0);

    // Bit budget of the frame.
    int32_t n_bits = ctl->targetBitRate * ctl->payloadSize_ms / 1000;
    if (!prefill) {
      if (ctl->lbrrThisPacket) {
        const int32_t pct = api->LBRR_budget_pct > 0 ? api->LBRR_budget_pct
                                                     : ctl->lbrrMainRatePercent;
        if (!mdc)
          n_bits = n_bits * pct / 100;
        else if (api->inbandfec_offset < 2)
          n_bits = n_bits * (pct > 70 ? pct : 70) / 100;
      } else {
        n_bits -= enc->nBitsUsedLBRR;
      }
      enc->packetOctetTarget = (n_bits + 7) / 8;
    }
    n_bits /= c0->framesPerPacket;
    int32_t target_rate_bps =
        ctl->payloadSize_ms == 10 ? Smulbb(n_bits, 100) : Smulbb(n_bits, 50);
    target_rate_bps -= enc->nBitsExceeded * 1000 / d::kBitReservoirDecayMs;
    if (!prefill && c0->framesEncoded > 0) {
      const int32_t bits_balance =
          tell_all() - enc->nBitsUsedLBRR - n_bits * c0->framesEncoded;
      target_rate_bps -= bits_balance * 1000 / d::kBitReservoirDecayMs;
    }
    target_rate_bps =
        Limit(target_rate_bps, ctl->targetBitRate, d::kMinTargetRateBps);

    int32_t ms_rates[2] = {0, 0};
    const int fi = c0->framesEncoded;
    if (nch == 2) {
      StereoEncState& st = enc->stereo;
      stereo_lr_to_ms(&st, &c0->inputBuffer[2], &c1->inputBuffer[2],
                      st.predIx[fi], &st.mid_only_flags[fi], ms_rates,
                      target_rate_bps, c0->speechActivity_Q8, ctl->toMono,
                      c0->fs_kHz, c0->frame_length);
      if (st.mid_only_flags[fi] == 0) {
        if (enc->prev_decode_only_middle == 1) {
          // First side frame after mid-only frames: the side coder
          // starts from a clean state.
          memset(&ch1->sShape, 0, sizeof(ch1->sShape));
          memset(&c1->nsqState, 0, sizeof(c1->nsqState));
          memset(c1->prevNlsf_Q15, 0, sizeof(c1->prevNlsf_Q15));
          memset(c1->lowpassState.in_lp_state, 0,
                 sizeof(c1->lowpassState.in_lp_state));
          c1->prevPitchLag = 100;
          c1->nsqState.nsqPrevLag = 100;
          ch1->sShape.lastGainIndex = 10;
          c1->prevSignalType = SILK_TYPE_NO_VOICE_ACTIVITY;
          c1->nsqState.nsqPrevGain_Q16 = 65536;
          c1->first_frame_after_reset = 1;
        }
        encoder_activity_decision(ch1, activity);
      } else {
        c1->vadFlags[fi] = 0;
      }
      if (!prefill) {
        stereo_write_predictor(rc, st.predIx[fi]);
        if (c1->vadFlags[fi] == 0)
          stereo_write_mid_only(rc, st.mid_only_flags[fi]);
      }
    } else {
      // Two samples of history carried from the previous frame.
      memcpy(c0->inputBuffer, enc->stereo.sMid, 2 * sizeof(int16_t));
      memcpy(enc->stereo.sMid, &c0->inputBuffer[c0->frame_length],
             2 * sizeof(int16_t));
    }
    encoder_activity_decision(ch0, activity);

    const bool last_frame = c0->framesEncoded == c0->framesPerPacket - 1;
    const bool all_dtx = c0->inDtxPeriod && (nch == 1 || c1->inDtxPeriod);
    for (int n = 0; n < nch; n++) {
      SilkEncoderFix* chn = &enc->channel[n];
      SilkEncoderCommon* cn = &chn->sCmn;
      int32_t max_bits = ctl->maxBits;
      if (tot_blocks == 2 && curr_block == 0) {
        max_bits = max_bits * 3 / 5;
      } else if (tot_blocks == 3) {
        if (curr_block == 0)
          max_bits = max_bits * 2 / 5;
        else if (curr_block == 1)
          max_bits = max_bits * 3 / 4;
      }
      int use_cbr = ctl->cbrEnabled && curr_block == tot_blocks - 1;
      int32_t channel_rate = target_rate_bps;
      if (nch == 2) {
        channel_rate = ms_rates[n];
        if (n == 0 && ms_rates[1] > 0) {
          // The mid gets at most half of the frame's bits.
          use_cbr = 0;
          max_bits -= ctl->maxBits / (tot_blocks * 2);
        }
      }
      if (all_dtx && last_frame && !prefill) {
        // A packet that ends in DTX is not coded at all.
        if (ctl->lbrrThisPacket)
          cn->lbrrFlagRows[row][cn->framesEncoded] = 0;
      } else if (channel_rate > 0) {
        control_snr(cn, channel_rate);
        int cond;
        if (c0->framesEncoded - n <= 0)
          cond = SILK_CODE_INDEPENDENTLY;
        else if (n > 0 && enc->prev_decode_only_middle)
          cond = SILK_CODE_INDEPENDENTLY_NO_LTP_SCALING;
        else
          cond = SILK_CODE_CONDITIONALLY;
        encode_frame(chn, n_bytes_out, rc, cond, max_bits, use_cbr);
        if (n == 0 && frame_out != nullptr) {
          memcpy(&frame_out[frames_out * c0->frame_length], c0->mdcCentralWork,
                 c0->frame_length * sizeof(int32_t));
        }
        if (n == 0)
          frames_out++;
      }
      cn->configuredSincePacket = 0;
      cn->inputBufIx = 0;
      cn->framesEncoded++;
    }
    for (int i = 0; i < SILK_MAX_FRAMES_PER_PACKET; i++)
      enc->LBRR_flags_ring[row][i] = c0->lbrrFlagRows[row][i];
    enc->prev_decode_only_middle =
        nch == 2 ? enc->stereo.mid_only_flags[c0->framesEncoded - 1] : 0;

    if (*n_bytes_out > 0 && c0->framesEncoded == c0->framesPerPacket) {
      const int lbrr_flag =
          api->inbandfec_offset < 2 ? enc->LBRR_flag_ring[fec_src] : 0;
      int vad0 = 0;
      for (int i = 0; i < c0->framesPerPacket; i++)
        vad0 = (vad0 << 1) | c0->vadFlags[i];
      if (!prefill) {
        if (nch == 2) {
          int flags = (vad0 << 1) | lbrr_flag;
          for (int i = 0; i < c1->framesPerPacket; i++)
            flags = (flags << 1) | c1->vadFlags[i];
          flags =
              (flags << 1) | (api->inbandfec_offset < 2 ? side_lbrr_flag : 0);
          range_enc_patch_initial_bits(rc, flags,
                                       (c0->framesPerPacket + 1) * 2);
        } else {
          for (int k = 0; k < descs; k++) {
            // Under descriptions only description 1 carries the LBRR flag.
            const int bit = mdc && k != 1 ? 0 : lbrr_flag;
            range_enc_patch_initial_bits(coders[k], (vad0 << 1) | bit,
                                         c0->framesPerPacket + 1);
          }
        }
      }
      if (c0->inDtxPeriod && (nch == 1 || c1->inDtxPeriod)) {
        for (int k = 0; k < (mdc ? SILK_MAX_INTERLEAVE_NUM : 1); k++)
          n_bytes_out[k] = 0;
      }
      int32_t octets = 0;
      for (int k = 0; k < descs; k++)
        octets += n_bytes_out[k];
      enc->nBitsExceeded += octets * 8;
      enc->nBitsExceeded -= ctl->targetBitRate * ctl->payloadSize_ms / 1000;
      enc->nBitsExceeded = Limit(enc->nBitsExceeded, 0, 10000);
      const int32_t thr_q8 = Smlawb(d::kSwitchThresholdQ8, d::kSwitchSlopeQ24,
                                    enc->timeSinceSwitchAllowed_ms);
      if (c0->speechActivity_Q8 < thr_q8) {
        enc->allowBandwidthSwitch = 1;
        enc->timeSinceSwitchAllowed_ms = 0;
      } else {
        enc->allowBandwidthSwitch = 0;
        enc->timeSinceSwitchAllowed_ms += ctl->payloadSize_ms;
      }
    }
    if (n_samples_in == 0)
      break;
    curr_block++;
  }
  api->offset_LBRR_flag = enc->LBRR_flag_ring[fec_src];
  enc->nPrevChannelsInternal = nch;
  ctl->allowBandwidthSwitch = enc->allowBandwidthSwitch;
  ctl->inWBmodeWithoutVariableLP =
      c0->fs_kHz == 16 && c0->lowpassState.mode == 0;
  ctl->internalSampleRate = Smulbb(c0->fs_kHz, 1000);
  ctl->stereoWidth_Q14 = ctl->toMono ? 0 : enc->stereo.smth_width_Q14;
  if (prefill) {
    ctl->payloadSize_ms = tmp_payload_ms;
    ctl->complexity = tmp_complexity;
    for (int n = 0; n < nch; n++) {
      enc->channel[n].sCmn.configuredSincePacket = 0;
      enc->channel[n].sCmn.prefilling = 0;
    }
  }
  ctl->signalType = c0->indices.signal_type;
  ctl->offset = kQuantizationOffsetsQ10[c0->indices.signal_type >> 1]
                                       [c0->indices.quant_offset_type];
  return ret;
}

}  // namespace tarsi_silk
