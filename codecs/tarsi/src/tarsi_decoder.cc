#include "codecs/tarsi/src/tarsi_decoder.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/engine/not_available.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/fixed_point.h"
#include "codecs/tarsi/celt/mathops.h"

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

int DecodeCeltFrame(TarsiDecoder* st,
                    const uint8_t* data,
                    int32_t len,
                    int16_t* pcm,
                    int frame_size) {
  CeltDecoder* celt = &st->celt;
  if (data != nullptr) {
    if (st->mode != st->prev_mode && st->prev_mode > 0 && !st->prev_redundancy)
      opus_mdc_custom_decoder_ctl(celt, CELT_RESET_STATE, 0);
    opus_mdc_custom_decoder_ctl(celt, CELT_SET_END_BAND,
                                EndBand(st->bandwidth));
    opus_mdc_custom_decoder_ctl(celt, CELT_SET_CHANNELS, st->stream_channels);
  }
  opus_mdc_custom_decoder_ctl(celt, CELT_SET_START_BAND, 0);
  opus_mdc_custom_decoder_ctl(celt, CELT_SET_ENABLE_MDC, 0);
  opus_mdc_custom_decoder_ctl(celt, CELT_SET_SUB_BWE_FLAG, 0);
  const SILKDecInfo info{-1};
  opus_mdc_custom_decoder_ctl(celt, CELT_SET_SILK_INFO,
                              reinterpret_cast<intptr_t>(&info));
  opus_mdc_custom_decoder_ctl(celt, CELT_SET_SILENCE_FLAG_ABSENT, 0);
  const int ret =
      celt_decode_frame(celt, data, len, pcm, frame_size, nullptr, 0);
  if (ret < 0)
    return ret;
  st->range_final = celt->final_range;
  return ret;
}

// Conceals frame_size samples as the reference does: from the previous
// mode, in pieces the CELT layer can produce.
int Conceal(TarsiDecoder* st, int16_t* pcm, int frame_size) {
  const int f20 = st->Fs / 50;
  const int f10 = f20 >> 1;
  const int f5 = f10 >> 1;
  const int f2_5 = f5 >> 1;
  int count = 0;
  while (count < frame_size) {
    int size = frame_size - count;
    int16_t* out = pcm + count * st->channels;
    if (st->prev_mode == 0 || st->prev_mode != TARSI_MODE_CELT_ONLY) {
      // Nothing decoded yet (or a layer this build lacks): silence.
      memset(out, 0, size * st->channels * sizeof(int16_t));
      count += size;
      continue;
    }
    if (size > f20)
      size = f20;
    else if (size < f20) {
      if (size > f10)
        size = f10;
      else if (size > f5 && size < f10)
        size = f5;
      else if (size < f5)
        size = f2_5;
    }
    if (size < f2_5)
      return TARSI_BAD_ARG;
    const int ret = DecodeCeltFrame(st, nullptr, 0, out, size);
    if (ret < 0)
      return ret;
    count += ret;
  }
  st->last_packet_duration = count;
  return count;
}

void ApplyGain(TarsiDecoder* st, int16_t* pcm, int samples) {
  if (st->decode_gain == 0)
    return;
  const int32_t gain = celt_exp2(
      static_cast<int16_t>(tarsi_fx::Mult16x16P15(21771, st->decode_gain)));
  for (int i = 0; i < samples * st->channels; i++) {
    const int32_t x = static_cast<int32_t>(
        (static_cast<int64_t>(pcm[i]) * gain + 32768) >> 16);
    pcm[i] = tarsi_fx::Saturate16(x);
  }
}

int DecodeNative(TarsiDecoder* st,
                 const Assembly* a,
                 int16_t* pcm,
                 int frame_size,
                 int decode_fec) {
  if (decode_fec < 0 || decode_fec > 1)
    return TARSI_BAD_ARG;
  st->celt_bwe_data = kNoBweData;
  st->packet_has_bwe = 0;
  const bool has_data = a != nullptr && a->n > 0 && a->lengths[0] > 0;
  if ((decode_fec || !has_data) && frame_size % (st->Fs / 400) != 0)
    return TARSI_BAD_ARG;
  if (!has_data)
    return Conceal(st, pcm, frame_size);
  // Description records from each description's toh octet.
  st->enable_mdc = 0;
  int32_t packet_pos = 0;
  int32_t side_pos = 0;
  for (int k = 0; k < a->n; k++) {
    const uint8_t* packet = a->packets + packet_pos;
    const uint8_t* toh = a->side + side_pos;
    TarsiDescInfo& d = st->desc_info[k];
    d.is_mdc = tarsi_toh_is_mdc(toh);
    d.desc_count = tarsi_toh_desc_count(toh);
    d.md_index = tarsi_toh_md_index(toh);
    d.has_bwe = tarsi_toh_has_bwe(toh);
    d.fec_distance = tarsi_packet_fec_distance(packet, a->lengths[k], toh);
    if (k > 0 && d.is_mdc != st->desc_info[k - 1].is_mdc)
      return TARSI_INVALID_PACKET;
    st->packet_has_bwe |= d.has_bwe;
    packet_pos += a->lengths[k];
    side_pos += a->lengths[a->n + k];
  }
  st->enable_mdc = st->desc_info[0].is_mdc;
  const uint8_t toc = a->packets[0];
  const int mode = Mode(toc);
  if (st->enable_mdc &&
      (tarsi_packet_get_nb_channels(&toc) == 2 || mode == TARSI_MODE_CELT_ONLY))
    return TARSI_INVALID_PACKET;
  if (st->enable_mdc || mode != TARSI_MODE_CELT_ONLY)
    return vexo::NotAvailable<int>("tarsi decoder", "SILK and hybrid frames");
  if (decode_fec) {
    // CELT frames carry no in-band FEC: conceal.
    return Conceal(st, pcm, frame_size);
  }
  const uint8_t* frames[48];
  int16_t sizes[48];
  const int count = tarsi_packet_parse(a->packets, a->lengths[0], nullptr,
                                       frames, sizes, nullptr);
  if (count < 0)
    return count;
  const int packet_frame_size =
      tarsi_packet_get_samples_per_frame(a->packets, st->Fs);
  if (count * packet_frame_size > frame_size)
    return TARSI_BUFFER_TOO_SMALL;
  st->mode = mode;
  st->bandwidth = tarsi_packet_get_bandwidth(a->packets);
  st->frame_size = packet_frame_size;
  st->stream_channels = tarsi_packet_get_nb_channels(a->packets);
  int total = 0;
  for (int i = 0; i < count; i++) {
    const int ret = DecodeCeltFrame(
        st, frames[i], sizes[i], pcm + total * st->channels, packet_frame_size);
    if (ret < 0)
      return ret;
    st->prev_mode = mode;
    st->prev_redundancy = 0;
    total += ret;
  }
  ApplyGain(st, pcm, total);
  st->last_packet_duration = total;
  return total;
}

void ResetHeader(TarsiDecoder* st) {
  const size_t offset = offsetof(TarsiDecoder, stream_channels);
  memset(reinterpret_cast<uint8_t*>(st) + offset, 0,
         offsetof(TarsiDecoder, celt) - offset);
  st->stream_channels = st->channels;
  st->frame_size = st->Fs / 400;
  st->mdc_control.desc_expected = 2;
  st->celt_bwe_data = kNoBweData;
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
    return tarsi_decoder::DecodeNative(st, nullptr, pcm, frame_size, 0);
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
    return tarsi_decoder::DecodeNative(st, nullptr, pcm, frame_size, 0);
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
    return tarsi_decoder::DecodeNative(st, nullptr, pcm, frame_size, 0);
  return tarsi_decoder::DecodeNative(st, &a, pcm, frame_size, decode_fec);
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
