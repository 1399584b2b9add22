#include "codecs/tarsi/silk/dec_api.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/silk/decode_frame.h"
#include "codecs/tarsi/silk/decode_indices.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/src/tarsi_decoder.h"

namespace tarsi_silk {
namespace dec_api {

// Reads one header bit: from every received description with multiple
// descriptions (the last one counts), else from the main decoder.
int ReadBit(SilkDecoderState* ch0, RangeDecoder* rd) {
  if (!ch0->enable_mdc)
    return range_dec_bit_logp(rd, 1);
  int v = 0;
  for (int d = 0; d < ch0->desc_received; d++)
    v = range_dec_bit_logp(&ch0->desc[d].dec, 1);
  return v;
}

RangeDecoder* LastDescription(SilkDecoderState* ch0, RangeDecoder* rd) {
  if (!ch0->enable_mdc || ch0->desc_received < 1)
    return rd;
  return &ch0->desc[ch0->desc_received - 1].dec;
}

}  // namespace dec_api

int tarsi_silk_get_decoder_size(int* size) {
  *size = sizeof(SilkDecoder);
  return 0;
}

int tarsi_silk_init_decoder(SilkDecoder* dec, const TarsiMdcControl* control) {
  const int enable_mdc = control != nullptr ? control->enable_mdc : 0;
  int ret = 0;
  for (int n = 0; n < 2; n++)
    ret = tarsi_silk_init_channel(&dec->channel[n], enable_mdc);
  memset(&dec->stereo, 0, sizeof(dec->stereo));
  dec->prev_decode_only_middle = 0;
  return ret;
}

void tarsi_silk_update_mdc_control(SilkDecoder* dec,
                                   const TarsiMdcControl* control) {
  for (int n = 0; n < 2; n++) {
    dec->channel[n].enable_mdc = control->enable_mdc;
    dec->channel[n].desc_expected = control->desc_expected;
  }
}

int tarsi_silk_init_desc_decoders(SilkDecoderState* ch0,
                                  const uint8_t* payload,
                                  const int32_t* lengths) {
  int32_t offset = 0;
  for (int i = 0; i < ch0->desc_received && i < SILK_MAX_INTERLEAVE_NUM; i++) {
    // A description without octets still gets a decoder of its own (which
    // reads zeros), never the one of an earlier packet.
    range_dec_init(&ch0->desc[i].dec, payload + offset,
                   static_cast<uint32_t>(lengths[i] > 1 ? lengths[i] - 1 : 0));
    offset += lengths[i] > 0 ? lengths[i] : 0;
  }
  return 0;
}

int tarsi_silk_decode(SilkDecoder* ps,
                      SilkDecControl* control,
                      int lost_flag,
                      int new_packet,
                      RangeDecoder* rd,
                      int16_t* out,
                      int32_t* n_out,
                      int arch) {
  SilkDecoderState* ch = ps->channel;
  int ret = 0;
  int decode_only_middle = 0;
  int32_t ms_pred_q13[2] = {0, 0};
  TARSI_CHECK(
      control->n_channels_internal == 1 || control->n_channels_internal == 2,
      "decControl->nChannelsInternal == 1 || "
      "decControl->nChannelsInternal == 2");
  if (new_packet) {
    for (int n = 0; n < control->n_channels_internal; n++)
      ch[n].n_frames_decoded = 0;
  }
  if (control->n_channels_internal > ps->n_channels_internal)
    ret += tarsi_silk_init_channel(&ch[1], ch[0].enable_mdc);
  const bool stereo_to_mono =
      control->n_channels_internal == 1 && ps->n_channels_internal == 2 &&
      control->internal_sample_rate == 1000 * ch[0].fs_kHz;

  if (ch[0].n_frames_decoded == 0) {
    for (int n = 0; n < control->n_channels_internal; n++) {
      switch (control->payload_size_ms) {
        case 0:
        case 10:
          ch[n].n_frames_per_packet = 1;
          ch[n].nb_subfr = 2;
          break;
        case 20:
          ch[n].n_frames_per_packet = 1;
          ch[n].nb_subfr = 4;
          break;
        case 40:
          ch[n].n_frames_per_packet = 2;
          ch[n].nb_subfr = 4;
          break;
        case 60:
          ch[n].n_frames_per_packet = 3;
          ch[n].nb_subfr = 4;
          break;
        default:
          return SILK_DEC_INVALID_FRAME_SIZE;
      }
      const int fs_khz_dec = (control->internal_sample_rate >> 10) + 1;
      if (fs_khz_dec != 8 && fs_khz_dec != 12 && fs_khz_dec != 16)
        return SILK_DEC_INVALID_SAMPLING_FREQUENCY;
      ret += tarsi_silk_decoder_set_fs(&ch[n], fs_khz_dec,
                                       control->api_sample_rate);
    }
  }
  if (control->n_channels_api == 2 && control->n_channels_internal == 2 &&
      (ps->n_channels_api == 1 || ps->n_channels_internal == 1)) {
    memset(ps->stereo.pred_prev_q13, 0, sizeof(ps->stereo.pred_prev_q13));
    memset(ps->stereo.s_side, 0, sizeof(ps->stereo.s_side));
    memcpy(&ch[1].resampler, &ch[0].resampler, sizeof(ResamplerState));
  }
  ps->n_channels_api = control->n_channels_api;
  ps->n_channels_internal = control->n_channels_internal;
  if (control->api_sample_rate > 48000 || control->api_sample_rate < 8000)
    return SILK_DEC_INVALID_SAMPLING_FREQUENCY;

  if (lost_flag != SILK_FLAG_PACKET_LOST && ch[0].n_frames_decoded == 0) {
    for (int n = 0; n < control->n_channels_internal; n++) {
      for (int i = 0; i < ch[n].n_frames_per_packet; i++)
        ch[n].vad_flags[i] = dec_api::ReadBit(&ch[0], rd);
      ch[n].lbrr_flag = dec_api::ReadBit(&ch[0], rd);
    }
    for (int n = 0; n < control->n_channels_internal; n++) {
      memset(ch[n].lbrr_flags, 0, sizeof(ch[n].lbrr_flags));
      if (!ch[n].lbrr_flag)
        continue;
      if (ch[n].n_frames_per_packet == 1) {
        ch[n].lbrr_flags[0] = 1;
      } else {
        const int32_t symbol =
            range_dec_icdf(dec_api::LastDescription(&ch[0], rd),
                           kLbrrFlagsIcdfPtr[ch[n].n_frames_per_packet - 2],
                           8) +
            1;
        for (int i = 0; i < ch[n].n_frames_per_packet; i++)
          ch[n].lbrr_flags[i] = (symbol >> i) & 1;
      }
    }
    if (lost_flag == SILK_FLAG_DECODE_NORMAL ||
        lost_flag == SILK_FLAG_DECODE_RECEIVED) {
      // Skip the LBRR data of the packet.
      RangeDecoder* lbrr_rd = dec_api::LastDescription(&ch[0], rd);
      for (int i = 0; i < ch[0].n_frames_per_packet; i++) {
        for (int n = 0; n < control->n_channels_internal; n++) {
          if (!ch[n].lbrr_flags[i])
            continue;
          int16_t pulses[kSilkPulsesBufferLength];
          if (control->n_channels_internal == 2 && n == 0) {
            stereo_read_predictor(rd, ms_pred_q13);
            if (ch[1].lbrr_flags[i] == 0)
              stereo_read_mid_only(rd, &decode_only_middle);
          }
          const int cond = i > 0 && ch[n].lbrr_flags[i - 1]
                               ? SILK_CODE_CONDITIONALLY
                               : SILK_CODE_INDEPENDENTLY;
          tarsi_silk_decode_indices(&ch[n], lbrr_rd, i, 1, cond);
          tarsi_silk_decode_pulses(lbrr_rd, pulses, ch[n].indices.signal_type,
                                   ch[n].indices.quant_offset_type,
                                   ch[n].frame_length);
          if (ch[n].enable_mdc) {
            if (ch[n].indices.signal_type == SILK_TYPE_VOICED)
              ch[n].ec_prev_lag_index = ch[n].indices.lag_index;
            ch[n].ec_prev_signal_type = ch[n].indices.signal_type;
          }
        }
      }
    }
  }

  if (control->n_channels_internal == 2) {
    const int fd = ch[0].n_frames_decoded;
    if (lost_flag == SILK_FLAG_DECODE_NORMAL ||
        (lost_flag == SILK_FLAG_DECODE_LBRR && ch[0].lbrr_flags[fd] == 1)) {
      stereo_read_predictor(rd, ms_pred_q13);
      if ((lost_flag == SILK_FLAG_DECODE_NORMAL && ch[1].vad_flags[fd] == 0) ||
          (lost_flag == SILK_FLAG_DECODE_LBRR && ch[1].lbrr_flags[fd] == 0))
        stereo_read_mid_only(rd, &decode_only_middle);
      else
        decode_only_middle = 0;
    } else {
      for (int n = 0; n < 2; n++)
        ms_pred_q13[n] = ps->stereo.pred_prev_q13[n];
    }
  }
  if (control->n_channels_internal == 2 && decode_only_middle == 0 &&
      ps->prev_decode_only_middle == 1) {
    memset(ch[1].outputHistory, 0, sizeof(ch[1].outputHistory));
    memset(ch[1].lpcState_Q14, 0, sizeof(ch[1].lpcState_Q14));
    ch[1].lagPrev = 100;
    ch[1].last_gain_index = 10;
    ch[1].prevSignalType = SILK_TYPE_NO_VOICE_ACTIVITY;
    ch[1].first_frame_after_reset = 1;
  }

  // Two frames of up to 480 samples plus two samples of stereo history.
  int16_t tmp[2][SILK_MAX_FRAME_LENGTH + 2];
  int has_side;
  if (lost_flag == SILK_FLAG_DECODE_NORMAL)
    has_side = !decode_only_middle;
  else
    has_side = !ps->prev_decode_only_middle ||
               (control->n_channels_internal == 2 &&
                lost_flag == SILK_FLAG_DECODE_LBRR &&
                ch[1].lbrr_flags[ch[1].n_frames_decoded] == 1);
  int32_t n_dec = 0;
  for (int n = 0; n < control->n_channels_internal; n++) {
    if (n == 0 || has_side) {
      const int frame_index = ch[0].n_frames_decoded - n;
      int cond;
      if (frame_index <= 0)
        cond = SILK_CODE_INDEPENDENTLY;
      else if (lost_flag == SILK_FLAG_DECODE_LBRR)
        cond = ch[n].lbrr_flags[frame_index - 1] ? SILK_CODE_CONDITIONALLY
                                                 : SILK_CODE_INDEPENDENTLY;
      else if (n > 0 && ps->prev_decode_only_middle)
        cond = SILK_CODE_INDEPENDENTLY_NO_LTP_SCALING;
      else
        cond = SILK_CODE_CONDITIONALLY;
      ret += tarsi_silk_decode_frame(&ch[n], rd, &tmp[n][2], &n_dec, lost_flag,
                                     cond, arch);
    } else {
      memset(&tmp[n][2], 0, n_dec * sizeof(int16_t));
    }
    ch[n].n_frames_decoded++;
  }

  if (control->n_channels_api == 2 && control->n_channels_internal == 2) {
    stereo_ms_to_lr(&ps->stereo, tmp[0], tmp[1], ms_pred_q13, ch[0].fs_kHz,
                    n_dec);
  } else {
    memcpy(tmp[0], ps->stereo.s_mid, 2 * sizeof(int16_t));
    memcpy(ps->stereo.s_mid, &tmp[0][n_dec], 2 * sizeof(int16_t));
  }
  *n_out = n_dec * control->api_sample_rate / (ch[0].fs_kHz * 1000);

  int16_t resampled[2 * SILK_MAX_FRAME_LENGTH * 3];
  int16_t* resample_out = control->n_channels_api == 2 ? resampled : out;
  const int n_res = control->n_channels_api < control->n_channels_internal
                        ? control->n_channels_api
                        : control->n_channels_internal;
  for (int n = 0; n < n_res; n++) {
    ret += resampler_process(&ch[n].resampler, resample_out, &tmp[n][1], n_dec);
    if (control->n_channels_api == 2) {
      for (int i = 0; i < *n_out; i++)
        out[n + 2 * i] = resample_out[i];
    }
  }
  if (control->n_channels_api == 2 && control->n_channels_internal == 1) {
    if (stereo_to_mono) {
      ret +=
          resampler_process(&ch[1].resampler, resample_out, &tmp[0][1], n_dec);
      for (int i = 0; i < *n_out; i++)
        out[1 + 2 * i] = resample_out[i];
    } else {
      for (int i = 0; i < *n_out; i++)
        out[1 + 2 * i] = out[2 * i];
    }
  }
  if (ch[0].prevSignalType == SILK_TYPE_VOICED) {
    static const int kMultTab[3] = {6, 4, 3};
    control->prev_pitch_lag = ch[0].lagPrev * kMultTab[(ch[0].fs_kHz - 8) >> 2];
  } else {
    control->prev_pitch_lag = 0;
  }
  if (lost_flag == SILK_FLAG_PACKET_LOST) {
    for (int i = 0; i < ps->n_channels_internal; i++)
      ch[i].last_gain_index = 10;
  } else {
    ps->prev_decode_only_middle = decode_only_middle;
  }
  return ret;
}

}  // namespace tarsi_silk
