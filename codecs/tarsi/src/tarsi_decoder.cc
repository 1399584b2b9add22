#include "codecs/tarsi/src/tarsi_decoder.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/fixed_point.h"
#include "codecs/tarsi/celt/mathops.h"
#include "codecs/tarsi/silk/dec_api.h"

namespace tarsi_decoder {

constexpr int kBufferSize = 1500;
constexpr uint8_t kNoBweData = 0xFF;

// The descriptions of one frame as handed to the native decode.
struct Assembly {
  uint8_t packets[kBufferSize];
  uint8_t side[kBufferSize];
  int32_t lengths[2 * MAX_INTERLEAVE_NUM];
  int n;
};

// The side packet of a packet, with the extent of its parts.
struct SideView {
  const uint8_t* side = nullptr;
  int32_t length = 0;       // P; 0 when there is none
  int32_t block = 0;        // toh block length; -1 when it does not fit
  int32_t bwe_count = 0;    // bandwidth-extension octets announced
  bool usable_mdc = false;  // holds more than its toh block, toh in 4..47
};

int32_t LocateSide(const uint8_t* data, int32_t len, const uint8_t** side) {
  const int32_t p = tarsi_packet_padding_len(data, len);
  if (p > 0)
    *side = data + len - p;
  return p;
}

SideView ViewSide(const uint8_t* data, int32_t len) {
  SideView v;
  v.length = LocateSide(data, len, &v.side);
  if (v.length == 0)
    return v;
  if ((v.side[0] & 0x3) == 0) {
    v.block = 1;
  } else {
    v.block = v.length >= 2 ? v.side[1] + 2 : -1;
    if (v.block > v.length)
      v.block = -1;
  }
  if (tarsi_toh_has_bwe(v.side)) {
    const int frames = tarsi_packet_get_nb_frames(data, len);
    v.bwe_count = frames > 0 ? frames : 0;
  }
  v.usable_mdc = v.block > 0 && v.length != v.block && tarsi_toh_is_mdc(v.side);
  return v;
}

enum class Found { kYes, kAbsent, kDamaged };

// The delayed description in a side packet: offset and length of the
// complete packet it holds, and where the octets after it start.
Found DelayedDescription(const SideView& v,
                         int32_t* offset,
                         int32_t* length,
                         int32_t* after) {
  int32_t pos = v.block + v.bwe_count;
  if (pos > v.length)
    return Found::kDamaged;
  if (pos == v.length)
    return Found::kAbsent;
  int32_t size = v.side[pos];
  int header = 1;
  if (size >= 252) {
    if (pos + 1 >= v.length)
      return Found::kDamaged;
    size += 4 * v.side[pos + 1];
    header = 2;
  }
  if (pos + header + size > v.length || size > 1275)
    return Found::kDamaged;
  *offset = pos + header;
  *length = size;
  *after = pos + header + size;
  return size == 0 ? Found::kAbsent : Found::kYes;
}

void Plain(Assembly* a, const uint8_t* packet, int32_t len) {
  memcpy(a->packets, packet, len);
  a->side[0] = 0;
  a->lengths[0] = len;
  a->lengths[1] = 1;
  a->n = 1;
}

// The toh octet followed by the packet's bandwidth-extension octets.
bool TohAndBwe(const SideView& v, uint8_t* out, int32_t* out_len) {
  if (v.block + v.bwe_count > v.length || 1 + v.bwe_count > kBufferSize)
    return false;
  out[0] = v.side[0];
  memcpy(out + 1, v.side + v.block, v.bwe_count);
  *out_len = 1 + v.bwe_count;
  return true;
}

int Mode(uint8_t toc) {
  if (toc & 0x80)
    return TARSI_MODE_CELT_ONLY;
  if ((toc & 0x60) == 0x60)
    return TARSI_MODE_HYBRID;
  return TARSI_MODE_SILK_ONLY;
}

int EndBand(int bandwidth) {
  switch (bandwidth) {
    case TARSI_BANDWIDTH_NARROWBAND:
      return 13;
    case TARSI_BANDWIDTH_MEDIUMBAND:
    case TARSI_BANDWIDTH_WIDEBAND:
      return 17;
    case TARSI_BANDWIDTH_SUPERWIDEBAND:
      return 19;
    default:
      return 21;
  }
}

int Ctl(CeltDecoder* celt, int request, intptr_t value) {
  const int ret = opus_mdc_custom_decoder_ctl(celt, request, value);
  TARSI_CHECK(ret == TARSI_OK,
              "opus_mdc_custom_decoder_ctl(celt_dec, ...) == OPUS_OK");
  return ret;
}

void SmoothFade(const int16_t* in1,
                const int16_t* in2,
                int16_t* out,
                int overlap,
                int channels,
                const int16_t* window,
                int32_t fs) {
  const int inc = 48000 / fs;
  for (int c = 0; c < channels; c++) {
    for (int i = 0; i < overlap; i++) {
      const int32_t w =
          tarsi_fx::Mult16x16Q15(window[i * inc], window[i * inc]);
      out[i * channels + c] = static_cast<int16_t>(
          (tarsi_fx::Mult16x16(w, in2[i * channels + c]) +
           tarsi_fx::Mult16x16(32767 - w, in1[i * channels + c])) >>
          15);
    }
  }
}

void ApplyGain(TarsiDecoder* st, int16_t* pcm, int samples) {
  if (st->decode_gain == 0)
    return;
  const int32_t gain = celt_exp2(
      static_cast<int16_t>(tarsi_fx::Mult16x16P15(21771, st->decode_gain)));
  for (int i = 0; i < samples; i++) {
    const int32_t x = static_cast<int32_t>(
        (static_cast<int64_t>(pcm[i]) * gain + 32768) >> 16);
    pcm[i] = tarsi_fx::Saturate16(x);
  }
}

int InternalRate(int bandwidth) {
  switch (bandwidth) {
    case TARSI_BANDWIDTH_NARROWBAND:
      return 8000;
    case TARSI_BANDWIDTH_MEDIUMBAND:
      return 12000;
    default:
      return 16000;
  }
}

// Decodes or conceals one frame (data null: conceal). With multiple
// descriptions `data` holds the frame of each description back to back,
// each followed by one spare octet, and lengths[k] is that size + 1.
int tarsi_decode_frame(TarsiDecoder* st,
                       const uint8_t* data,
                       int32_t len,
                       int16_t* pcm,
                       int frame_size,
                       int decode_fec,
                       const int32_t* lengths,
                       int n) {
  CeltDecoder* celt = &st->celt;
  tarsi_silk::SilkDecControl* ctl = &st->dec_control;
  const int F20 = st->Fs / 50;
  const int F10 = F20 >> 1;
  const int F5 = F10 >> 1;
  const int F2_5 = F5 >> 1;
  if (frame_size < F2_5)
    return TARSI_BUFFER_TOO_SMALL;
  frame_size = frame_size < st->Fs / 25 * 3 ? frame_size : st->Fs / 25 * 3;
  const int mdc = st->enable_mdc;
  bool missing =
      mdc ? (len < 3 || lengths == nullptr || lengths[0] < 4) : len <= 1;
  if (n < 1)
    missing = true;
  if (missing) {
    data = nullptr;
    frame_size = frame_size < st->frame_size ? frame_size : st->frame_size;
  }
  RangeDecoder dec;
  memset(&dec, 0, sizeof(dec));
  int audiosize, mode, bandwidth;
  if (data != nullptr) {
    audiosize = st->frame_size;
    mode = st->mode;
    bandwidth = st->bandwidth;
    range_dec_init(&dec, data, static_cast<uint32_t>(len));
  } else {
    audiosize = frame_size;
    mode = st->prev_mode;
    bandwidth = 0;
    if (mode == 0) {
      memset(pcm, 0, audiosize * st->channels * sizeof(int16_t));
      return audiosize;
    }
    if (audiosize > F20) {
      do {
        const int ret = tarsi_decode_frame(st, nullptr, 0, pcm,
                                           audiosize < F20 ? audiosize : F20, 0,
                                           nullptr, 0);
        if (ret < 0)
          return ret;
        pcm += ret * st->channels;
        audiosize -= ret;
      } while (audiosize > 0);
      return frame_size;
    }
    if (audiosize < F20) {
      if (audiosize > F10)
        audiosize = F10;
      else if (mode != TARSI_MODE_SILK_ONLY && audiosize > F5 &&
               audiosize < F10)
        audiosize = F5;
    }
  }
  // A multiple-description frame (and the concealment that follows one) is
  // decoded as mono; a stereo decoder copies it to both channels at the end.
  const bool mono_mdc = mdc != 0;
  const int channels = mono_mdc ? 1 : st->channels;
  const bool celt_accum = mode != TARSI_MODE_CELT_ONLY && frame_size >= F10;

  int transition = 0;
  int16_t pcm_transition[2 * 240];
  if (data != nullptr && !mdc && st->prev_mode > 0 &&
      ((mode == TARSI_MODE_CELT_ONLY && st->prev_mode != TARSI_MODE_CELT_ONLY &&
        !st->prev_redundancy) ||
       (mode != TARSI_MODE_CELT_ONLY && st->prev_mode == TARSI_MODE_CELT_ONLY)))
    transition = 1;
  if (transition && mode == TARSI_MODE_CELT_ONLY)
    tarsi_decode_frame(st, nullptr, 0, pcm_transition,
                       F5 < audiosize ? F5 : audiosize, 0, nullptr, 0);
  if (audiosize > frame_size)
    return TARSI_BAD_ARG;
  frame_size = audiosize;

  int16_t pcm_silk[2 * 960];
  int silk_lost_flag = 1;
  if (mode != TARSI_MODE_CELT_ONLY) {
    int16_t* pcm_ptr = celt_accum ? pcm : pcm_silk;
    if (st->prev_mode == TARSI_MODE_CELT_ONLY && !mdc)
      tarsi_silk::tarsi_silk_init_decoder(&st->silk, &st->mdc_control);
    ctl->payload_size_ms =
        1000 * audiosize / st->Fs > 10 ? 1000 * audiosize / st->Fs : 10;
    ctl->n_channels_api = mdc ? 1 : st->channels;
    if (mdc)
      ctl->n_channels_internal = 1;
    if (data != nullptr) {
      if (!st->mdc_control.plain)
        st->mdc_control.desc_expected = st->desc_info[0].desc_count;
      st->mdc_control.enable_mdc = mdc;
      ctl->api_sample_rate = st->Fs;
      ctl->n_channels_api = mdc ? 1 : st->channels;
      ctl->n_channels_internal = mdc ? 1 : st->stream_channels;
      ctl->internal_sample_rate =
          mode == TARSI_MODE_SILK_ONLY ? InternalRate(bandwidth) : 16000;
    }
    if (data == nullptr)
      silk_lost_flag = 1;
    else if (mdc)
      silk_lost_flag = n == st->mdc_control.desc_expected ? 0
                       : decode_fec                       ? 2
                                                          : 3;
    else
      silk_lost_flag = 2 * decode_fec;
    if (data != nullptr || !mdc)
      tarsi_silk::tarsi_silk_update_mdc_control(&st->silk, &st->mdc_control);
    if (data != nullptr && mdc) {
      for (int c = 0; c < 2; c++)
        st->silk.channel[c].desc_received = n;
      if (silk_lost_flag != 1)
        tarsi_silk::tarsi_silk_init_desc_decoders(&st->silk.channel[0], data,
                                                  lengths);
    }
    int decoded = 0;
    do {
      int32_t silk_frame_size = 0;
      const int silk_ret = tarsi_silk::tarsi_silk_decode(
          &st->silk, ctl, silk_lost_flag, decoded == 0, &dec, pcm_ptr,
          &silk_frame_size, st->arch);
      if (silk_ret) {
        if (silk_lost_flag == 1 && !mdc) {
          silk_frame_size = frame_size;
          memset(pcm_ptr, 0, frame_size * channels * sizeof(int16_t));
        } else {
          return TARSI_INTERNAL_ERROR;
        }
      }
      if (silk_frame_size <= 0)
        return TARSI_INTERNAL_ERROR;
      pcm_ptr += silk_frame_size * channels;
      decoded += silk_frame_size;
    } while (decoded < frame_size);
  }

  int redundancy = 0;
  int redundancy_bytes = 0;
  int celt_to_silk = 0;
  if (!decode_fec && mode != TARSI_MODE_CELT_ONLY && data != nullptr) {
    if (!mdc) {
      if (range_tell(&dec) + 17 + 20 * (st->mode == TARSI_MODE_HYBRID) <=
          8 * len) {
        redundancy =
            mode == TARSI_MODE_HYBRID ? range_dec_bit_logp(&dec, 12) : 1;
        if (redundancy) {
          celt_to_silk = range_dec_bit_logp(&dec, 1);
          redundancy_bytes =
              mode == TARSI_MODE_HYBRID
                  ? static_cast<int>(range_dec_uint(&dec, 256)) + 2
                  : len - ((range_tell(&dec) + 7) >> 3);
          len -= redundancy_bytes;
          if (len * 8 < range_tell(&dec)) {
            len = 0;
            redundancy_bytes = 0;
            redundancy = 0;
          }
          dec.capacity -= redundancy_bytes;
        }
      }
    } else if (mode == TARSI_MODE_HYBRID) {
      for (int k = 0; k < n && k < MAX_INTERLEAVE_NUM; k++) {
        RangeDecoder* d = &st->silk.channel[0].desc[k].dec;
        if (lengths[k] != 0 && range_tell(d) + 37 <= 8 * (lengths[k] - 1))
          redundancy = range_dec_bit_logp(d, 12);
      }
    }
  }
  const int start_band = mode != TARSI_MODE_CELT_ONLY ? 17 : 0;
  if (redundancy)
    transition = 0;
  if (transition && mode != TARSI_MODE_CELT_ONLY)
    tarsi_decode_frame(st, nullptr, 0, pcm_transition,
                       F5 < audiosize ? F5 : audiosize, 0, nullptr, 0);
  if (bandwidth)
    Ctl(celt, CELT_SET_END_BAND, EndBand(bandwidth));
  Ctl(celt, CELT_SET_CHANNELS, st->stream_channels);

  int16_t redundant_audio[2 * 240];
  uint32_t redundant_rng = 0;
  if (redundancy && celt_to_silk) {
    Ctl(celt, CELT_SET_START_BAND, 0);
    Ctl(celt, CELT_SET_ENABLE_MDC, mdc);
    Ctl(celt, CELT_SET_SUB_BWE_FLAG, 0);
    celt_decode_frame(celt, data + len, redundancy_bytes, redundant_audio, F5,
                      nullptr, 0);
    Ctl(celt, CELT_GET_FINAL_RANGE, reinterpret_cast<intptr_t>(&redundant_rng));
  }
  Ctl(celt, CELT_SET_START_BAND, start_band);

  int celt_ret = 0;
  bool celt_decoded = false;
  if (mode != TARSI_MODE_SILK_ONLY) {
    const int celt_frame_size = F20 < frame_size ? F20 : frame_size;
    if (mode != st->prev_mode && st->prev_mode > 0 && !st->prev_redundancy)
      Ctl(celt, CELT_RESET_STATE, 0);
    const SILKDecInfo dec_info{
        mode == TARSI_MODE_CELT_ONLY ? -1 : st->silk.channel[0].prevSignalType};
    Ctl(celt, CELT_SET_SILK_INFO, reinterpret_cast<intptr_t>(&dec_info));
    Ctl(celt, CELT_SET_SILENCE_FLAG_ABSENT, 0);
    if (!mdc) {
      Ctl(celt, CELT_SET_ENABLE_MDC, 0);
      Ctl(celt, CELT_SET_SUB_BWE_FLAG, 0);
      celt_ret = celt_decode_frame(celt, decode_fec ? nullptr : data, len, pcm,
                                   celt_frame_size, &dec, celt_accum);
      celt_decoded = true;
    } else {
      Ctl(celt, CELT_SET_ENABLE_MDC, 1);
      if (silk_lost_flag == 1 || data == nullptr) {
        Ctl(celt, CELT_SET_SUB_BWE_FLAG, 0);
        celt_ret = celt_decode_frame(celt, nullptr, 0, pcm, celt_frame_size,
                                     nullptr, celt_accum);
        celt_decoded = true;
      } else {
        int which = -1;
        if (n == 2) {
          if (lengths[0] >= 2 && st->desc_info[0].md_index == 1)
            which = 0;
          else if (lengths[1] > 1 && st->desc_info[1].md_index == 1)
            which = 1;
        } else {
          for (int k = 0; k < n && which < 0; k++)
            if (lengths[k] >= 2)
              which = k;
        }
        if (which >= 0) {
          const int sub_bwe =
              st->packet_has_bwe && st->celt_bwe_data != kNoBweData ? 1 : 0;
          Ctl(celt, CELT_SET_SUB_BWE_FLAG, sub_bwe);
          if (st->celt_bwe_data != kNoBweData)
            Ctl(celt, CELT_SET_BWE_DATA,
                reinterpret_cast<intptr_t>(&st->celt_bwe_data));
          int32_t offset = 0;
          for (int k = 0; k < which; k++)
            offset += lengths[k];
          celt_ret = celt_decode_frame(
              celt, decode_fec ? nullptr : data + offset, lengths[which] - 1,
              pcm, celt_frame_size, &st->silk.channel[0].desc[which].dec,
              celt_accum);
          celt_decoded = true;
        }
      }
    }
    if (!celt_decoded && !celt_accum)
      memset(pcm, 0, frame_size * channels * sizeof(int16_t));
  } else {
    static const uint8_t kSilence[2] = {0xFF, 0xFF};
    Ctl(celt, CELT_SET_ENABLE_MDC, mdc);
    Ctl(celt, CELT_SET_SUB_BWE_FLAG, 0);
    if (!celt_accum)
      memset(pcm, 0, frame_size * channels * sizeof(int16_t));
    if (st->prev_mode == TARSI_MODE_HYBRID &&
        !(redundancy && celt_to_silk && st->prev_redundancy)) {
      Ctl(celt, CELT_SET_START_BAND, 0);
      celt_decode_frame(celt, kSilence, 2, pcm, F2_5, nullptr, celt_accum);
    }
  }
  if (mode != TARSI_MODE_CELT_ONLY && !celt_accum) {
    for (int i = 0; i < frame_size * channels; i++)
      pcm[i] = tarsi_fx::Saturate16(pcm[i] + pcm_silk[i]);
  }
  const OpusMdcCustomMode* celt_mode = nullptr;
  Ctl(celt, CELT_GET_MODE, reinterpret_cast<intptr_t>(&celt_mode));
  const int16_t* window = celt_mode->window;
  if (redundancy && !celt_to_silk) {
    Ctl(celt, CELT_RESET_STATE, 0);
    Ctl(celt, CELT_SET_START_BAND, 0);
    Ctl(celt, CELT_SET_ENABLE_MDC, mdc);
    Ctl(celt, CELT_SET_SUB_BWE_FLAG, 0);
    celt_decode_frame(celt, data + len, redundancy_bytes, redundant_audio, F5,
                      nullptr, 0);
    Ctl(celt, CELT_GET_FINAL_RANGE, reinterpret_cast<intptr_t>(&redundant_rng));
    SmoothFade(
        pcm + channels * (frame_size - F2_5), redundant_audio + channels * F2_5,
        pcm + channels * (frame_size - F2_5), F2_5, channels, window, st->Fs);
  }
  if (redundancy && celt_to_silk) {
    for (int c = 0; c < channels; c++)
      for (int i = 0; i < F2_5; i++)
        pcm[channels * i + c] = redundant_audio[channels * i + c];
    SmoothFade(redundant_audio + channels * F2_5, pcm + channels * F2_5,
               pcm + channels * F2_5, F2_5, channels, window, st->Fs);
  }
  if (transition) {
    if (audiosize >= F5) {
      for (int i = 0; i < channels * F2_5; i++)
        pcm[i] = pcm_transition[i];
      SmoothFade(pcm_transition + channels * F2_5, pcm + channels * F2_5,
                 pcm + channels * F2_5, F2_5, channels, window, st->Fs);
    } else {
      SmoothFade(pcm_transition, pcm, pcm, F2_5, channels, window, st->Fs);
    }
  }
  if (mono_mdc && st->channels == 2) {
    for (int i = frame_size - 1; i >= 0; i--) {
      pcm[2 * i + 1] = pcm[i];
      pcm[2 * i] = pcm[i];
    }
  }
  ApplyGain(st, pcm, frame_size * st->channels);
  st->range_final = len <= 1 ? 0 : dec.rng ^ redundant_rng;
  st->prev_mode = mode;
  st->prev_redundancy = redundancy && !celt_to_silk;
  return celt_ret < 0 ? celt_ret : audiosize;
}

int tarsi_decode_native(TarsiDecoder* st,
                        const uint8_t* data,
                        int32_t len,
                        int16_t* pcm,
                        int frame_size,
                        int decode_fec,
                        const int32_t* lengths_in,
                        int n,
                        const uint8_t* side) {
  if (decode_fec < 0 || decode_fec > 1)
    return TARSI_BAD_ARG;
  st->celt_bwe_data = kNoBweData;
  st->packet_has_bwe = 0;
  const bool no_data = len == 0 || data == nullptr || n < 1;
  if ((decode_fec || no_data) && frame_size % (st->Fs / 400) != 0)
    return TARSI_BAD_ARG;
  if (no_data) {
    int pcm_count = 0;
    do {
      const int ret =
          tarsi_decode_frame(st, nullptr, 0, pcm + pcm_count * st->channels,
                             frame_size - pcm_count, 0, nullptr, 0);
      if (ret < 0)
        return ret;
      pcm_count += ret;
    } while (pcm_count < frame_size);
    TARSI_CHECK(pcm_count == frame_size, "pcm_count == frame_size");
    st->last_packet_duration = pcm_count;
    return pcm_count;
  }
  if (len < 0)
    return TARSI_BAD_ARG;
  n = n > MAX_INTERLEAVE_NUM ? MAX_INTERLEAVE_NUM : n;
  int32_t lengths[2 * MAX_INTERLEAVE_NUM];
  memcpy(lengths, lengths_in, 2 * n * sizeof(int32_t));
  // Description records from each description's toh octet.
  st->enable_mdc = 0;
  int32_t packet_pos = 0;
  int32_t side_pos = 0;
  for (int k = 0; k < n; k++) {
    const uint8_t* packet = data + packet_pos;
    const uint8_t* toh = side + side_pos;
    TarsiDescInfo& d = st->desc_info[k];
    d.is_mdc = tarsi_toh_is_mdc(toh);
    d.desc_count = tarsi_toh_desc_count(toh);
    d.md_index = tarsi_toh_md_index(toh);
    d.has_bwe = tarsi_toh_has_bwe(toh);
    d.fec_distance = tarsi_packet_fec_distance(packet, lengths[k], toh);
    if (k > 0 && d.is_mdc != st->desc_info[k - 1].is_mdc)
      return TARSI_INVALID_PACKET;
    st->packet_has_bwe |= d.has_bwe;
    packet_pos += lengths[k];
    side_pos += lengths[n + k];
  }
  const int32_t side_total = side_pos;
  st->enable_mdc = st->desc_info[0].is_mdc;
  const int mdc = st->enable_mdc;
  const int packet_mode = Mode(data[0]);
  const int packet_bandwidth = tarsi_packet_get_bandwidth(data);
  const int packet_frame_size =
      tarsi_packet_get_samples_per_frame(data, st->Fs);
  const int packet_stream_channels = tarsi_packet_get_nb_channels(data);
  if (mdc &&
      (packet_stream_channels == 2 || packet_mode == TARSI_MODE_CELT_ONLY))
    return TARSI_INVALID_PACKET;

  int16_t sizes[MAX_INTERLEAVE_NUM][48];
  int offsets[MAX_INTERLEAVE_NUM] = {0, 0, 0};
  int counts[MAX_INTERLEAVE_NUM] = {0, 0, 0};
  int count = 0;
  const uint8_t* payload = data;
  if (decode_fec || !mdc) {
    int offset = 0;
    int32_t padding = 0;
    count = tarsi_packet_parse_impl(data, lengths[0], 0, nullptr, nullptr,
                                    sizes[0], &offset, nullptr, &padding);
    if (count < 0)
      return count;
    lengths[0] = lengths[0] - offset - padding + 1;
    payload = data + offset;
  } else {
    int32_t pos = 0;
    for (int k = 0; k < n; k++) {
      if (k > 0 && tarsi_packet_get_samples_per_frame(data + pos, st->Fs) !=
                       packet_frame_size)
        return TARSI_INVALID_PACKET;
      counts[k] =
          tarsi_packet_parse_impl(data + pos, lengths[k], 0, nullptr, nullptr,
                                  sizes[k], &offsets[k], nullptr, nullptr);
      if (counts[k] < 0)
        return counts[k];
      if (k > 0 && counts[k] != counts[0])
        return TARSI_INVALID_PACKET;
      offsets[k] += pos;
      pos += lengths[k];
    }
    count = counts[0];
  }

  if (decode_fec) {
    if (st->desc_info[0].fec_distance > 1) {
      // The in-band FEC copy at the end of the side packet is a packet of
      // its own.
      int32_t fec_lengths[2 * MAX_INTERLEAVE_NUM];
      memcpy(fec_lengths, lengths_in, 2 * n * sizeof(int32_t));
      fec_lengths[0] = lengths_in[n] - 1;
      return tarsi_decode_native(st, side + 1, fec_lengths[0], pcm, frame_size,
                                 0, fec_lengths, n, side);
    }
    if (frame_size < packet_frame_size || packet_mode == TARSI_MODE_CELT_ONLY ||
        st->mode == TARSI_MODE_CELT_ONLY)
      return tarsi_decode_native(st, nullptr, 0, pcm, frame_size, 0, nullptr, 0,
                                 nullptr);
    const int duration_copy = st->last_packet_duration;
    if (frame_size - packet_frame_size != 0) {
      const int ret = tarsi_decode_native(st, nullptr, 0, pcm,
                                          frame_size - packet_frame_size, 0,
                                          nullptr, 0, nullptr);
      if (ret < 0) {
        st->last_packet_duration = duration_copy;
        return ret;
      }
    }
    st->mode = packet_mode;
    st->bandwidth = packet_bandwidth;
    st->frame_size = packet_frame_size;
    st->stream_channels = packet_stream_channels;
    const int ret = tarsi_decode_frame(
        st, payload, sizes[0][0],
        pcm + st->channels * (frame_size - packet_frame_size),
        packet_frame_size, 1, lengths, n);
    if (ret < 0)
      return ret;
    st->last_packet_duration = frame_size;
    return frame_size;
  }

  if (count * packet_frame_size > frame_size)
    return TARSI_BUFFER_TOO_SMALL;
  st->mode = packet_mode;
  st->bandwidth = packet_bandwidth;
  st->frame_size = packet_frame_size;
  st->stream_channels = packet_stream_channels;
  int nb_samples = 0;
  if (!mdc) {
    for (int i = 0; i < count; i++) {
      const int ret = tarsi_decode_frame(
          st, payload, sizes[0][i], pcm + nb_samples * st->channels,
          frame_size - nb_samples, 0, lengths, n);
      if (ret < 0)
        return ret;
      if (ret != packet_frame_size)
        return TARSI_INVALID_PACKET;
      payload += sizes[0][i];
      nb_samples += ret;
    }
  } else {
    uint8_t gather[kBufferSize + 4];
    int32_t read_pos[MAX_INTERLEAVE_NUM];
    for (int k = 0; k < n; k++)
      read_pos[k] = offsets[k];
    for (int j = 0; j < count; j++) {
      int32_t frame_lengths[2 * MAX_INTERLEAVE_NUM] = {0, 0, 0, 0, 0, 0};
      int32_t fill = 0;
      int32_t payload_len = 0;
      for (int k = 0; k < n; k++) {
        const int32_t s = sizes[k][j];
        if (fill + s + 1 > static_cast<int32_t>(sizeof(gather)))
          return TARSI_INVALID_PACKET;
        memcpy(gather + fill, data + read_pos[k], s);
        gather[fill + s] = 0;
        fill += s + 1;
        read_pos[k] += s;
        frame_lengths[k] = s + 1;
        payload_len += s;
      }
      if (st->packet_has_bwe && side_total - count + j >= 0)
        st->celt_bwe_data = side[side_total - count + j];
      const int ret = tarsi_decode_frame(
          st, gather, payload_len, pcm + nb_samples * st->channels,
          frame_size - nb_samples, 0, frame_lengths, n);
      if (ret < 0)
        return ret;
      if (ret != packet_frame_size)
        return TARSI_INVALID_PACKET;
      nb_samples += ret;
    }
  }
  st->last_packet_duration = nb_samples;
  return nb_samples;
}

void ResetHeader(TarsiDecoder* st) {
  const size_t offset = offsetof(TarsiDecoder, stream_channels);
  memset(reinterpret_cast<uint8_t*>(st) + offset, 0,
         offsetof(TarsiDecoder, celt) - offset);
  st->stream_channels = st->channels;
  st->frame_size = st->Fs / 400;
  st->mdc_control.desc_expected = 2;
  st->celt_bwe_data = kNoBweData;
  tarsi_silk::tarsi_silk_init_decoder(&st->silk, &st->mdc_control);
  st->dec_control.n_channels_api = st->channels;
  st->dec_control.n_channels_internal = st->channels;
  st->dec_control.api_sample_rate = st->Fs;
}

}  // namespace tarsi_decoder

int tarsi_decoder_get_size(int channels) {
  if (channels < 1 || channels > 2)
    return 0;
  return sizeof(TarsiDecoder);
}

int tarsi_decoder_init(TarsiDecoder* st, int32_t Fs, int channels) {
  if ((Fs != 48000 && Fs != 24000 && Fs != 16000 && Fs != 12000 &&
       Fs != 8000) ||
      (channels != 1 && channels != 2) || st == nullptr)
    return TARSI_BAD_ARG;
  memset(st, 0, sizeof(*st));
  st->channels = channels;
  st->Fs = Fs;
  st->arch = select_processor_level();
  tarsi_decoder::ResetHeader(st);
  if (celt_decoder_setup(&st->celt, Fs, channels) != 0)
    return TARSI_INTERNAL_ERROR;
  opus_mdc_custom_decoder_ctl(&st->celt, CELT_SET_SIGNALLING, 0);
  return TARSI_OK;
}

TarsiDecoder* tarsi_decoder_create(int32_t Fs, int channels, int* error) {
  if ((Fs != 48000 && Fs != 24000 && Fs != 16000 && Fs != 12000 &&
       Fs != 8000) ||
      (channels != 1 && channels != 2)) {
    if (error)
      *error = TARSI_BAD_ARG;
    return nullptr;
  }
  auto* st = static_cast<TarsiDecoder*>(malloc(sizeof(TarsiDecoder)));
  if (st == nullptr) {
    if (error)
      *error = TARSI_ALLOC_FAIL;
    return nullptr;
  }
  const int ret = tarsi_decoder_init(st, Fs, channels);
  if (error)
    *error = ret;
  if (ret != TARSI_OK) {
    free(st);
    return nullptr;
  }
  return st;
}

void tarsi_decoder_destroy(TarsiDecoder* st) {
  free(st);
}

int tarsi_decode(TarsiDecoder* st,
                 const uint8_t* data,
                 int32_t length,
                 int16_t* pcm,
                 int frame_size,
                 int decode_fec,
                 const int32_t* lengths,
                 int mode) {
  using tarsi_decoder::Assembly;
  using tarsi_decoder::Found;
  using tarsi_decoder::SideView;
  if (st == nullptr || pcm == nullptr || frame_size < 1)
    return TARSI_BAD_ARG;
  if (data == nullptr || length <= 0 || mode < TARSI_DECODE_FEC ||
      mode > TARSI_DECODE_BOTH)
    return tarsi_decoder::tarsi_decode_native(st, nullptr, 0, pcm, frame_size,
                                              0, nullptr, 0, nullptr);
  int32_t l1 = lengths ? lengths[0] : length;
  int32_t l2 = lengths ? lengths[1] : 0;
  // The lengths record must describe octets the caller gave.
  if (l1 > length || l1 > tarsi_decoder::kBufferSize ||
      (mode == TARSI_DECODE_BOTH &&
       (l2 > tarsi_decoder::kBufferSize ||
        static_cast<int64_t>(l1 > 0 ? l1 : 0) + (l2 > 0 ? l2 : 0) > length)))
    return TARSI_BAD_ARG;
  Assembly a;
  a.n = 0;
  memset(a.lengths, 0, sizeof(a.lengths));
  const uint8_t* p1 = data;
  if (mode == TARSI_DECODE_BOTH) {
    if (l1 < 1) {
      l1 = l2;
      l2 = 0;
      mode = TARSI_DECODE_NEXT;
    } else if (l2 < 1) {
      mode = TARSI_DECODE_CURRENT;
    }
  }
  if (l1 < 1)
    return tarsi_decoder::tarsi_decode_native(st, nullptr, 0, pcm, frame_size,
                                              0, nullptr, 0, nullptr);
  const SideView v1 = tarsi_decoder::ViewSide(p1, l1);
  bool conceal = false;
  switch (mode) {
    case TARSI_DECODE_BOTH: {
      if (!v1.usable_mdc) {
        if (v1.length == 0 || v1.length == v1.block || v1.block < 0)
          tarsi_decoder::Plain(&a, p1, l1);
        else
          mode = TARSI_DECODE_CURRENT;
        if (a.n > 0)
          break;
      }
      const uint8_t* p2 = data + l1;
      const SideView v2 = tarsi_decoder::ViewSide(p2, l2);
      int32_t off = 0, len0 = 0, after = 0;
      Found f = v2.usable_mdc
                    ? tarsi_decoder::DelayedDescription(v2, &off, &len0, &after)
                    : Found::kAbsent;
      if (f == Found::kDamaged) {
        conceal = true;
        break;
      }
      if (f == Found::kAbsent) {
        mode = TARSI_DECODE_CURRENT;
        break;
      }
      int32_t side_len = 0;
      if (len0 + l1 > tarsi_decoder::kBufferSize ||
          !tarsi_decoder::TohAndBwe(v1, a.side + 1, &side_len)) {
        conceal = true;
        break;
      }
      memcpy(a.packets, v2.side + off, len0);
      memcpy(a.packets + len0, p1, l1);
      a.side[0] = 4;
      a.lengths[0] = len0;
      a.lengths[1] = l1;
      a.lengths[2] = 1;
      a.lengths[3] = side_len;
      a.n = 2;
      break;
    }
    case TARSI_DECODE_NEXT: {
      int32_t off = 0, len0 = 0, after = 0;
      const Found f = v1.usable_mdc ? tarsi_decoder::DelayedDescription(
                                          v1, &off, &len0, &after)
                                    : Found::kAbsent;
      if (f != Found::kYes) {
        st->enable_mdc = 0;
        conceal = true;
        break;
      }
      memcpy(a.packets, v1.side + off, len0);
      a.side[0] = 4;
      a.lengths[0] = len0;
      a.lengths[1] = 1;
      a.n = 1;
      break;
    }
    default:
      break;
  }
  if (!conceal && a.n == 0) {
    if (!v1.usable_mdc) {
      tarsi_decoder::Plain(&a, p1, l1);
    } else if (mode == TARSI_DECODE_FEC) {
      int32_t off = 0, len0 = 0, after = 0;
      const Found f =
          tarsi_decoder::DelayedDescription(v1, &off, &len0, &after);
      if (f == Found::kDamaged) {
        conceal = true;
      } else {
        if (f == Found::kAbsent)
          after =
              v1.block + v1.bwe_count + (v1.block + v1.bwe_count < v1.length);
        uint8_t toh = v1.side[0];
        if (toh >= 32 && toh <= 47)
          toh = static_cast<uint8_t>((toh - 16) & ~3);
        else if (toh >= 12 && toh <= 15)
          toh = 252;
        const int32_t copy = after < v1.length ? v1.length - after : 0;
        memcpy(a.packets, p1, l1);
        a.side[0] = toh;
        memcpy(a.side + 1, v1.side + after, copy);
        a.lengths[0] = l1;
        a.lengths[1] = 1 + copy;
        a.n = 1;
      }
    } else {
      int32_t side_len = 0;
      if (!tarsi_decoder::TohAndBwe(v1, a.side, &side_len)) {
        conceal = true;
      } else {
        memcpy(a.packets, p1, l1);
        a.lengths[0] = l1;
        a.lengths[1] = side_len;
        a.n = 1;
      }
    }
  }
  if (conceal)
    return tarsi_decoder::tarsi_decode_native(st, nullptr, 0, pcm, frame_size,
                                              0, nullptr, 0, nullptr);
  return tarsi_decoder::tarsi_decode_native(
      st, a.packets, a.lengths[0] + (a.n > 1 ? a.lengths[1] : 0), pcm,
      frame_size, decode_fec, a.lengths, a.n, a.side);
}

int tarsi_decoder_ctl(TarsiDecoder* st, int request, intptr_t arg) {
  const int value = static_cast<int>(arg);
  auto* out = reinterpret_cast<int32_t*>(arg);
  switch (request) {
    case 4028:
      tarsi_decoder::ResetHeader(st);
      opus_mdc_custom_decoder_ctl(&st->celt, CELT_RESET_STATE, 0);
      return TARSI_OK;
    case 4034:
      if (value < -32768 || value > 32767)
        return TARSI_BAD_ARG;
      st->decode_gain = value;
      return TARSI_OK;
    case 4046:
      return opus_mdc_custom_decoder_ctl(
          &st->celt, CELT_SET_PHASE_INVERSION_DISABLED, value);
    case 20022:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->mdc_control.plain = value;
      if (value)
        st->enable_mdc = 0;
      return TARSI_OK;
    default:
      break;
  }
  switch (request) {
    case 4009:
    case 4029:
    case 4031:
    case 4033:
    case 4039:
    case 4045:
    case 4047:
    case 4053:
    case 20002:
    case 20004:
    case 20006:
    case 20008:
      if (out == nullptr)
        return TARSI_BAD_ARG;
      break;
    default:
      return TARSI_UNIMPLEMENTED;
  }
  switch (request) {
    case 4009:
      *out = st->bandwidth;
      break;
    case 4029:
      *out = st->Fs;
      break;
    case 4031:
      *reinterpret_cast<uint32_t*>(out) = st->enable_mdc ? 0 : st->range_final;
      break;
    case 4033:
      if (st->prev_mode == TARSI_MODE_CELT_ONLY)
        return opus_mdc_custom_decoder_ctl(&st->celt, CELT_GET_PITCH, arg);
      *out = 0;
      break;
    case 4039:
      *out = st->last_packet_duration;
      break;
    case 4045:
      *out = st->decode_gain;
      break;
    case 4047:
      return opus_mdc_custom_decoder_ctl(
          &st->celt, CELT_GET_PHASE_INVERSION_DISABLED, arg);
    case 4053:
      *out = st->prev_mode == TARSI_MODE_CELT_ONLY ? 1 : 0;
      break;
    case 20002:
      *out = st->enable_mdc;
      break;
    case 20004:
      *out = st->mdc_control.reserved0;
      break;
    case 20006:
      *out = st->mdc_control.desc_expected;
      break;
    case 20008:
      *out = st->mdc_control.reserved1;
      break;
  }
  return TARSI_OK;
}
