#include <cstdlib>
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/src/tarsi_packet.h"

namespace repacketizer {

int CatImpl(TarsiRepacketizer* rp,
            const uint8_t* data,
            int32_t len,
            int self_delimited) {
  if (len < 1)
    return TARSI_INVALID_PACKET;
  if (rp->nb_frames == 0) {
    rp->toc = data[0];
    rp->framesize = tarsi_packet_get_samples_per_frame(data, 8000);
  } else if ((rp->toc & 0xFC) != (data[0] & 0xFC)) {
    return TARSI_INVALID_PACKET;
  }
  const int curr_nb_frames = tarsi_packet_get_nb_frames(data, len);
  if (curr_nb_frames < 1)
    return TARSI_INVALID_PACKET;
  // At most 120 ms in one packet.
  if ((curr_nb_frames + rp->nb_frames) * rp->framesize > 960)
    return TARSI_INVALID_PACKET;
  uint8_t tmp_toc;
  const int ret = tarsi_packet_parse_impl(
      data, len, self_delimited, &tmp_toc, &rp->frames[rp->nb_frames],
      &rp->len[rp->nb_frames], nullptr, nullptr, nullptr);
  if (ret < 1)
    return ret;
  rp->nb_frames += curr_nb_frames;
  return TARSI_OK;
}

int32_t OutRangeImpl(TarsiRepacketizer* rp,
                     int begin,
                     int end,
                     uint8_t* data,
                     int32_t maxlen,
                     int self_delimited,
                     int pad) {
  if (begin < 0 || begin >= end || end > rp->nb_frames)
    return TARSI_BAD_ARG;
  const int count = end - begin;
  const int16_t* len = rp->len + begin;
  const uint8_t** frames = rp->frames + begin;
  int32_t tot_size = self_delimited ? 1 + (len[count - 1] >= 252) : 0;
  uint8_t* ptr = data;
  if (count == 1) {
    tot_size += len[0] + 1;
    if (tot_size > maxlen)
      return TARSI_BUFFER_TOO_SMALL;
    *ptr++ = rp->toc & 0xFC;
  } else if (count == 2) {
    if (len[1] == len[0]) {
      tot_size += 2 * len[0] + 1;
      if (tot_size > maxlen)
        return TARSI_BUFFER_TOO_SMALL;
      *ptr++ = (rp->toc & 0xFC) | 0x1;
    } else {
      tot_size += len[0] + len[1] + 2 + (len[0] >= 252);
      if (tot_size > maxlen)
        return TARSI_BUFFER_TOO_SMALL;
      *ptr++ = (rp->toc & 0xFC) | 0x2;
      ptr += tarsi_encode_size(len[0], ptr);
    }
  }
  if (count > 2 || (pad && tot_size < maxlen)) {
    // Code 3, restarted from the front for the padding case.
    ptr = data;
    tot_size = self_delimited ? 1 + (len[count - 1] >= 252) : 0;
    int vbr = 0;
    for (int i = 1; i < count; i++) {
      if (len[i] != len[0]) {
        vbr = 1;
        break;
      }
    }
    if (vbr) {
      tot_size += 2;
      for (int i = 0; i < count - 1; i++)
        tot_size += 1 + (len[i] >= 252) + len[i];
      tot_size += len[count - 1];
      if (tot_size > maxlen)
        return TARSI_BUFFER_TOO_SMALL;
      *ptr++ = (rp->toc & 0xFC) | 0x3;
      *ptr++ = static_cast<uint8_t>(count | 0x80);
    } else {
      tot_size += count * len[0] + 2;
      if (tot_size > maxlen)
        return TARSI_BUFFER_TOO_SMALL;
      *ptr++ = (rp->toc & 0xFC) | 0x3;
      *ptr++ = static_cast<uint8_t>(count);
    }
    const int32_t pad_amount = pad ? (maxlen - tot_size) : 0;
    if (pad_amount != 0) {
      data[1] |= 0x40;
      const int32_t nb_255s = (pad_amount - 1) / 255;
      for (int32_t i = 0; i < nb_255s; i++)
        *ptr++ = 255;
      *ptr++ = static_cast<uint8_t>(pad_amount - 255 * nb_255s - 1);
      tot_size += pad_amount;
    }
    if (vbr) {
      for (int i = 0; i < count - 1; i++)
        ptr += tarsi_encode_size(len[i], ptr);
    }
  }
  if (self_delimited)
    ptr += tarsi_encode_size(len[count - 1], ptr);
  // A move, not a copy: padding and unpadding work in place.
  for (int i = 0; i < count; i++) {
    memmove(ptr, frames[i], len[i]);
    ptr += len[i];
  }
  if (pad) {
    while (ptr < data + maxlen)
      *ptr++ = 0;
  }
  return tot_size;
}

}  // namespace repacketizer

int tarsi_repacketizer_get_size() {
  return sizeof(TarsiRepacketizer);
}

TarsiRepacketizer* tarsi_repacketizer_init(TarsiRepacketizer* rp) {
  rp->nb_frames = 0;
  return rp;
}

TarsiRepacketizer* tarsi_repacketizer_create() {
  auto* rp =
      static_cast<TarsiRepacketizer*>(malloc(tarsi_repacketizer_get_size()));
  if (rp == nullptr)
    return nullptr;
  return tarsi_repacketizer_init(rp);
}

void tarsi_repacketizer_destroy(TarsiRepacketizer* rp) {
  free(rp);
}

int tarsi_repacketizer_cat(TarsiRepacketizer* rp,
                           const uint8_t* data,
                           int32_t len) {
  return repacketizer::CatImpl(rp, data, len, 0);
}

int tarsi_repacketizer_get_nb_frames(const TarsiRepacketizer* rp) {
  return rp->nb_frames;
}

int32_t tarsi_repacketizer_out_range(TarsiRepacketizer* rp,
                                     int begin,
                                     int end,
                                     uint8_t* data,
                                     int32_t maxlen) {
  return repacketizer::OutRangeImpl(rp, begin, end, data, maxlen, 0, 0);
}

int32_t tarsi_repacketizer_out(TarsiRepacketizer* rp,
                               uint8_t* data,
                               int32_t maxlen) {
  return repacketizer::OutRangeImpl(rp, 0, rp->nb_frames, data, maxlen, 0, 0);
}

int tarsi_packet_pad(uint8_t* data, int32_t len, int32_t new_len) {
  if (len < 1)
    return TARSI_BAD_ARG;
  if (len == new_len)
    return TARSI_OK;
  if (len > new_len)
    return TARSI_BAD_ARG;
  TarsiRepacketizer rp;
  tarsi_repacketizer_init(&rp);
  // The payload moves to the end of the buffer so padding can run in place.
  memmove(data + new_len - len, data, len);
  int32_t ret = tarsi_repacketizer_cat(&rp, data + new_len - len, len);
  if (ret != TARSI_OK)
    return ret;
  ret = repacketizer::OutRangeImpl(&rp, 0, rp.nb_frames, data, new_len, 0, 1);
  return ret > 0 ? TARSI_OK : ret;
}

int32_t tarsi_packet_unpad(uint8_t* data, int32_t len) {
  if (len < 1)
    return TARSI_BAD_ARG;
  TarsiRepacketizer rp;
  tarsi_repacketizer_init(&rp);
  int32_t ret = tarsi_repacketizer_cat(&rp, data, len);
  if (ret < 0)
    return ret;
  ret = repacketizer::OutRangeImpl(&rp, 0, rp.nb_frames, data, len, 0, 0);
  TARSI_CHECK(ret > 0 && ret <= len, "ret > 0 && ret <= len");
  return ret;
}

int tarsi_multistream_packet_pad(uint8_t* data,
                                 int32_t len,
                                 int32_t new_len,
                                 int nb_streams) {
  if (len < 1)
    return TARSI_BAD_ARG;
  if (len == new_len)
    return TARSI_OK;
  if (len > new_len)
    return TARSI_BAD_ARG;
  const int32_t amount = new_len - len;
  // The padding goes into the last stream.
  for (int s = 0; s < nb_streams - 1; s++) {
    if (len <= 0)
      return TARSI_INVALID_PACKET;
    uint8_t toc;
    int16_t size[48];
    int32_t packet_offset;
    const int count = tarsi_packet_parse_impl(data, len, 1, &toc, nullptr, size,
                                              nullptr, &packet_offset, nullptr);
    if (count < 0)
      return count;
    data += packet_offset;
    len -= packet_offset;
  }
  return tarsi_packet_pad(data, len, len + amount);
}

int32_t tarsi_multistream_packet_unpad(uint8_t* data,
                                       int32_t len,
                                       int nb_streams) {
  if (len < 1)
    return TARSI_BAD_ARG;
  uint8_t* dst = data;
  int32_t dst_len = 0;
  for (int s = 0; s < nb_streams; s++) {
    const int self_delimited = s != nb_streams - 1;
    if (len <= 0)
      return TARSI_INVALID_PACKET;
    TarsiRepacketizer rp;
    tarsi_repacketizer_init(&rp);
    uint8_t toc;
    int16_t size[48];
    int32_t packet_offset;
    int32_t ret =
        tarsi_packet_parse_impl(data, len, self_delimited, &toc, nullptr, size,
                                nullptr, &packet_offset, nullptr);
    if (ret < 0)
      return ret;
    ret = repacketizer::CatImpl(&rp, data, packet_offset, self_delimited);
    if (ret < 0)
      return ret;
    ret = repacketizer::OutRangeImpl(&rp, 0, rp.nb_frames, dst, len,
                                     self_delimited, 0);
    if (ret < 0)
      return ret;
    dst_len += ret;
    dst += ret;
    data += packet_offset;
    len -= packet_offset;
  }
  return dst_len;
}
