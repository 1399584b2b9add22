#include <cstdio>
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/src/tarsi_packet.h"

namespace tarsi_side_packet {

// FEC distances in frames, by the offset index in bits 3..2 of the toh octet.
constexpr int kFecDistance[4] = {2, 4, 8, 16};

// Locates the side packet; returns its length P (0 when there is none).
int32_t Locate(const uint8_t* data, int32_t len, const uint8_t** side) {
  if (data == nullptr || len < 3 || (data[0] & 0x3) != 3 || !(data[1] & 0x40))
    return 0;
  int32_t pos = 2;
  int32_t pad = 0;
  int p;
  do {
    if (pos >= len)
      return 0;
    p = data[pos++];
    pad += p == 255 ? 254 : p;
  } while (p == 255);
  if (pad <= 0 || pad >= len)
    return 0;
  if (side)
    *side = data + len - pad;
  return pad;
}

// Length of the toh block (toh octet and application side data), or -1 when
// the side data does not fit the side packet.
int32_t TohBlockLen(const uint8_t* side, int32_t side_len) {
  if ((side[0] & 0x3) == 0)
    return 1;
  if (side_len < 2)
    return -1;
  const int32_t block = side[1] + 2;
  return block <= side_len ? block : -1;
}

int HasLbrr(const uint8_t* data, int32_t len) {
  if (data == nullptr || len < 1 || (data[0] & 0x80))
    return 0;
  int silk_frames;
  switch (tarsi_packet_get_samples_per_frame(data, 48000)) {
    case 480:
    case 960:
      silk_frames = 1;
      break;
    case 1920:
      silk_frames = 2;
      break;
    case 2880:
      silk_frames = 3;
      break;
    default:
      return 0;
  }
  const uint8_t* frames[48];
  int16_t size[48];
  if (tarsi_packet_parse(data, len, nullptr, frames, size, nullptr) <= 0)
    return 0;
  if (size[0] < 2)
    return 0;
  const int channels = tarsi_packet_get_nb_channels(data);
  for (int c = 0; c < channels; c++) {
    const int bit = 7 - (c * (silk_frames + 1) + silk_frames);
    if ((frames[0][0] >> bit) & 1)
      return 1;
  }
  return 0;
}

}  // namespace tarsi_side_packet

uint8_t tarsi_toh_build(int enable_mdc,
                        int mdc_desp_num,
                        int md_index,
                        int lbrr_flag,
                        int inbandfec_offset_index,
                        int packet_has_bwe,
                        int resv) {
  TARSI_CHECK(enable_mdc == 1 || enable_mdc == 0,
              "enable_mdc == 1 || enable_mdc == 0\n"
              "enable_mdc should be set to 0 or 1.");
  TARSI_CHECK(mdc_desp_num >= 1 && mdc_desp_num <= MAX_INTERLEAVE_NUM,
              "mdc_desp_num >= 1 && mdc_desp_num <= MAX_INTERLEAVE_NUM\n"
              "description number should be larger than 1.");
  TARSI_CHECK(md_index >= 0 && md_index <= mdc_desp_num,
              "md_index >= 0 && md_index <= mdc_desp_num\n"
              "md_index should be between 0 to mdc_desp_num-1.");
  TARSI_CHECK(lbrr_flag == 0 || lbrr_flag == 1,
              "LBRR_flag == 0 || LBRR_flag == 1\nLBRR_flag should be 0 or 1.");
  TARSI_CHECK(packet_has_bwe == 0 || packet_has_bwe == 1,
              "packet_has_bwe == 0 || packet_has_bwe == 1\n"
              "Wrong packet has bwe flag.");
  if (lbrr_flag == 1) {
    TARSI_CHECK(inbandfec_offset_index >= 0 && inbandfec_offset_index <= 4,
                "(inbandfec_offset_index >= 0) && "
                "(inbandfec_offset_index <= 4)\n"
                "Unsupport inbandfec_offset_index.");
  }
  TARSI_CHECK(resv >= 0 && resv <= 3,
              "(resv >= 0) && (resv <= 3)\nWrong resv type.");
  if (enable_mdc == 0) {
    TARSI_CHECK(mdc_desp_num == 1,
                "mdc_desp_num == 1\nopus mode only have 1 descriptions.");
    return static_cast<uint8_t>(resv);
  }
  if (mdc_desp_num != 2)
    return static_cast<uint8_t>(resv);
  if (md_index == 0)
    return static_cast<uint8_t>(4 + resv);
  if (md_index != 1)
    return static_cast<uint8_t>(resv);
  if (lbrr_flag == 0)
    return static_cast<uint8_t>(8 + 4 * packet_has_bwe + resv);
  // The octet has room for offset indices 0..3 only.
  return static_cast<uint8_t>(16 + 16 * packet_has_bwe +
                              4 * (inbandfec_offset_index & 3) + resv);
}

int tarsi_toh_resv(const uint8_t* toh) {
  return toh ? (*toh & 0x3) : 0;
}

int tarsi_toh_is_mdc(const uint8_t* toh) {
  return toh && *toh >= 4 && *toh <= 47;
}

int tarsi_toh_desc_count(const uint8_t* toh) {
  return tarsi_toh_is_mdc(toh) ? 2 : 1;
}

int tarsi_toh_md_index(const uint8_t* toh) {
  if (!tarsi_toh_is_mdc(toh))
    return -1;
  return *toh < 8 ? 0 : 1;
}

int tarsi_toh_has_bwe(const uint8_t* toh) {
  return toh && ((*toh >= 12 && *toh <= 15) || (*toh >= 32 && *toh <= 47));
}

int tarsi_toh_fec_offset(const uint8_t* toh) {
  if (toh == nullptr || *toh < 16 || *toh > 47)
    return 0;
  return tarsi_side_packet::kFecDistance[(*toh >> 2) & 3];
}

int tarsi_toh_lbrr(const uint8_t* toh) {
  if (toh == nullptr || *toh < 16)
    return -1;
  return *toh < 48 ? 1 : 0;
}

int32_t tarsi_packet_padding_len(const uint8_t* data, int32_t len) {
  return tarsi_side_packet::Locate(data, len, nullptr);
}

int tarsi_packet_is_mdc(const uint8_t* data, int32_t len) {
  const uint8_t* side = nullptr;
  if (tarsi_side_packet::Locate(data, len, &side) == 0)
    return 0;
  return tarsi_toh_is_mdc(side);
}

int tarsi_packet_has_lbrr(const uint8_t* data, int32_t len) {
  return tarsi_side_packet::HasLbrr(data, len);
}

int tarsi_packet_lbrr_present(const uint8_t* data,
                              int32_t len,
                              const uint8_t* toh) {
  if (len < 2)
    return 0;
  if (toh && *toh >= 16)
    return *toh < 48;
  return tarsi_side_packet::HasLbrr(data, len);
}

int tarsi_packet_fec_distance(const uint8_t* data,
                              int32_t len,
                              const uint8_t* toh) {
  if (len < 2)
    return 0;
  if (toh && *toh >= 16)
    return tarsi_toh_fec_offset(toh);
  return tarsi_side_packet::HasLbrr(data, len) ? 1 : 0;
}

int tarsi_packet_fec_offset(const uint8_t* data, int32_t len) {
  if (data == nullptr || len < 3)
    return 0;
  const uint8_t* side = nullptr;
  tarsi_side_packet::Locate(data, len, &side);
  return tarsi_packet_fec_distance(data, len, side);
}

int tarsi_packet_has_redundancy(const uint8_t* data, int32_t len) {
  if (data == nullptr || len < 3)
    return 0;
  const uint8_t* side = nullptr;
  if (tarsi_side_packet::Locate(data, len, &side) > 0 && *side >= 16 &&
      *side <= 47)
    return 1;
  return tarsi_side_packet::HasLbrr(data, len);
}

int tarsi_packet_has_delayed_desc(const uint8_t* data, int32_t len) {
  const uint8_t* side = nullptr;
  const int32_t side_len = tarsi_side_packet::Locate(data, len, &side);
  if (side_len == 0 || !tarsi_toh_is_mdc(side))
    return 0;
  int32_t pos = tarsi_side_packet::TohBlockLen(side, side_len);
  if (pos < 0)
    return 0;
  if (tarsi_toh_has_bwe(side)) {
    const int frames = tarsi_packet_get_nb_frames(data, len);
    if (frames < 0)
      return 0;
    pos += frames;
  }
  return pos < side_len && side[pos] != 0;
}

int tarsi_packet_is_empty(const uint8_t* data, int32_t len) {
  if (data == nullptr)
    return 0;
  if (len < 3)
    return 1;
  if ((data[0] & 0x3) != 3 || (data[1] & 0x80))
    return 0;
  int32_t pos = 2;
  int32_t pad = 0;
  if (data[1] & 0x40) {
    int p;
    do {
      if (pos >= len)
        return 0;
      p = data[pos++];
      pad += p == 255 ? 254 : p;
    } while (p == 255);
  }
  return len - pos - pad == 0;
}

int tarsi_packet_get_nb_samples(const uint8_t* data,
                                int32_t len,
                                int32_t fs,
                                int single_frame) {
  if (data == nullptr || len <= 0)
    return 0;
  const int per_frame = tarsi_packet_get_samples_per_frame(data, fs);
  const int32_t most = fs * 120 / 1000;
  if (single_frame && !tarsi_packet_is_mdc(data, len)) {
    return per_frame >= fs / 100 && per_frame <= most ? per_frame : 0;
  }
  const int frames = tarsi_packet_get_nb_frames(data, len);
  if (frames < 0)
    return 0;
  const int samples = frames * per_frame;
  return samples >= fs / 400 && samples <= most ? samples : 0;
}

int tarsi_packet_get_side_data(TarsiExtData* record,
                               const uint8_t* data,
                               const int32_t* len,
                               int decode_mode) {
  if (record == nullptr)
    return 0;
  record->present = 0;
  if (data == nullptr || len == nullptr)
    return 0;
  if (decode_mode >= TARSI_DECODE_PLC && decode_mode <= TARSI_DECODE_NEXT)
    return 0;
  const uint8_t* side = nullptr;
  const int32_t side_len = tarsi_side_packet::Locate(data, *len, &side);
  if (side_len == 0 || !(side[0] & 0x2))
    return 0;
  // Side data that runs past the side packet is damage, not data.
  if (tarsi_side_packet::TohBlockLen(side, side_len) < 0)
    return 0;
  record->present = 1;
  record->type = TARSI_EXT_DATA_TYPE;
  record->length = side[1];
  memcpy(record->data, side + 2, side[1]);
  return 1;
}

int tarsi_side_data_set(TarsiExtData* record,
                        int present,
                        int type,
                        int length,
                        const uint8_t* octets) {
  if (record == nullptr)
    return TARSI_BAD_ARG;
  if (present && (length < 0 || length > 255 || (length > 0 && !octets)))
    return TARSI_BAD_ARG;
  record->present = present;
  if (present) {
    record->type = type;
    record->length = length;
    if (length > 0)
      memcpy(record->data, octets, length);
  }
  return TARSI_OK;
}

int tarsi_side_data_clear(TarsiExtData* record) {
  if (record != nullptr)
    record->present = 0;
  return TARSI_OK;
}

int32_t tarsi_packet_append_side(uint8_t* out,
                                 const uint8_t* side,
                                 int n,
                                 int mf_frames,
                                 int32_t* lengths) {
  if (n < 1)
    return 0;
  const int32_t slot = 1500 / n;
  int32_t total = 0;
  int32_t side_pos = 0;
  for (int i = 0; i < n; i++) {
    uint8_t* packet = out + i * slot;
    const int32_t f = lengths[i];
    const int32_t e = lengths[n + i];
    if (e > 0) {
      const int32_t g = f + e + e / 254 + 1 + (mf_frames < 3 ? 1 : 0);
      if (g > slot) {
        // The padded packet would leave its slot: it goes out plain.
        fprintf(stderr, "padding failed, new_len too long: %s\n",
                tarsi_strerror(TARSI_OK));
      } else {
        const int ret = tarsi_packet_pad(packet, f, g);
        if (ret != TARSI_OK) {
          fprintf(stderr, "padding failed: %s\n", tarsi_strerror(ret));
        } else {
          memcpy(packet + g - e, side + side_pos, e);
          lengths[i] = g;
        }
      }
      lengths[n + i] = 0;
      side_pos += e;
    }
    total += lengths[i];
  }
  return total;
}
