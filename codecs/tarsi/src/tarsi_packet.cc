#include "codecs/tarsi/src/tarsi_packet.h"

#include "codecs/tarsi/celt/celt.h"

namespace tarsi_packet {

// Reads a one- or two-octet frame length; returns the octets used or -1.
int ParseSize(const uint8_t* data, int32_t len, int16_t* size) {
  if (len < 1) {
    *size = -1;
    return -1;
  }
  if (data[0] < 252) {
    *size = data[0];
    return 1;
  }
  if (len < 2) {
    *size = -1;
    return -1;
  }
  *size = static_cast<int16_t>(4 * data[1] + data[0]);
  return 2;
}

}  // namespace tarsi_packet

int tarsi_encode_size(int size, uint8_t* data) {
  if (size < 252) {
    data[0] = static_cast<uint8_t>(size);
    return 1;
  }
  data[0] = static_cast<uint8_t>(252 + (size & 0x3));
  data[1] = static_cast<uint8_t>((size - data[0]) >> 2);
  return 2;
}

int tarsi_packet_get_samples_per_frame(const uint8_t* data, int32_t fs) {
  if (data[0] & 0x80) {
    const int shift = (data[0] >> 3) & 0x3;
    return (fs << shift) / 400;
  }
  if ((data[0] & 0x60) == 0x60)
    return (data[0] & 0x08) ? fs / 50 : fs / 100;
  const int shift = (data[0] >> 3) & 0x3;
  if (shift == 3)
    return fs * 60 / 1000;
  return (fs << shift) / 100;
}

int tarsi_packet_get_bandwidth(const uint8_t* data) {
  if (data[0] & 0x80) {
    const int bandwidth = TARSI_BANDWIDTH_MEDIUMBAND + ((data[0] >> 5) & 0x3);
    return bandwidth == TARSI_BANDWIDTH_MEDIUMBAND ? TARSI_BANDWIDTH_NARROWBAND
                                                   : bandwidth;
  }
  if ((data[0] & 0x60) == 0x60)
    return (data[0] & 0x10) ? TARSI_BANDWIDTH_FULLBAND
                            : TARSI_BANDWIDTH_SUPERWIDEBAND;
  return TARSI_BANDWIDTH_NARROWBAND + ((data[0] >> 5) & 0x3);
}

int tarsi_packet_get_nb_channels(const uint8_t* data) {
  return (data[0] & 0x4) ? 2 : 1;
}

int tarsi_packet_get_nb_frames(const uint8_t* packet, int32_t len) {
  if (len < 1)
    return TARSI_BAD_ARG;
  const int code = packet[0] & 0x3;
  if (code == 0)
    return 1;
  if (code != 3)
    return 2;
  if (len < 2)
    return TARSI_INVALID_PACKET;
  return packet[1] & 0x3F;
}

int tarsi_packet_get_total_samples(const uint8_t* packet,
                                   int32_t len,
                                   int32_t fs) {
  const int count = tarsi_packet_get_nb_frames(packet, len);
  if (count < 0)
    return count;
  const int samples = count * tarsi_packet_get_samples_per_frame(packet, fs);
  // No packet holds more than 120 ms.
  if (samples * 25 > fs * 3)
    return TARSI_INVALID_PACKET;
  return samples;
}

int tarsi_packet_parse_impl(const uint8_t* data,
                            int32_t len,
                            int self_delimited,
                            uint8_t* out_toc,
                            const uint8_t* frames[48],
                            int16_t size[48],
                            int* payload_offset,
                            int32_t* packet_offset,
                            int32_t* padding_len) {
  if (size == nullptr || len < 0 || (len > 0 && data == nullptr))
    return TARSI_BAD_ARG;
  if (len == 0)
    return TARSI_INVALID_PACKET;
  const uint8_t* data0 = data;
  const int framesize = tarsi_packet_get_samples_per_frame(data, 48000);
  int cbr = 0;
  int count;
  int bytes;
  int32_t pad = 0;
  const uint8_t toc = *data++;
  len--;
  int32_t last_size = len;
  switch (toc & 0x3) {
    case 0:
      count = 1;
      break;
    case 1:
      count = 2;
      cbr = 1;
      if (!self_delimited) {
        if (len & 0x1)
          return TARSI_INVALID_PACKET;
        last_size = len / 2;
        // An oversized half is rejected with the last frame below.
        size[0] = static_cast<int16_t>(last_size);
      }
      break;
    case 2:
      count = 2;
      bytes = tarsi_packet::ParseSize(data, len, size);
      len -= bytes;
      if (size[0] < 0 || size[0] > len)
        return TARSI_INVALID_PACKET;
      data += bytes;
      last_size = len - size[0];
      break;
    default: {
      if (len < 1)
        return TARSI_INVALID_PACKET;
      const uint8_t ch = *data++;
      count = ch & 0x3F;
      if (count <= 0 || framesize * count > 5760)
        return TARSI_INVALID_PACKET;
      len--;
      if (ch & 0x40) {
        int p;
        do {
          if (len <= 0)
            return TARSI_INVALID_PACKET;
          p = *data++;
          len--;
          const int tmp = p == 255 ? 254 : p;
          len -= tmp;
          pad += tmp;
        } while (p == 255);
      }
      if (len < 0)
        return TARSI_INVALID_PACKET;
      cbr = !(ch & 0x80);
      if (!cbr) {
        last_size = len;
        for (int i = 0; i < count - 1; i++) {
          bytes = tarsi_packet::ParseSize(data, len, size + i);
          len -= bytes;
          if (size[i] < 0 || size[i] > len)
            return TARSI_INVALID_PACKET;
          data += bytes;
          last_size -= bytes + size[i];
        }
        if (last_size < 0)
          return TARSI_INVALID_PACKET;
      } else if (!self_delimited) {
        last_size = len / count;
        if (last_size * count != len)
          return TARSI_INVALID_PACKET;
        for (int i = 0; i < count - 1; i++)
          size[i] = static_cast<int16_t>(last_size);
      }
      break;
    }
  }
  if (self_delimited) {
    bytes = tarsi_packet::ParseSize(data, len, size + count - 1);
    len -= bytes;
    if (size[count - 1] < 0 || size[count - 1] > len)
      return TARSI_INVALID_PACKET;
    data += bytes;
    if (cbr) {
      if (size[count - 1] * count > len)
        return TARSI_INVALID_PACKET;
      for (int i = 0; i < count - 1; i++)
        size[i] = size[count - 1];
    } else if (bytes + size[count - 1] > last_size) {
      return TARSI_INVALID_PACKET;
    }
  } else {
    // The last frame's length is implicit and may exceed the limit.
    if (last_size > 1275)
      return TARSI_INVALID_PACKET;
    size[count - 1] = static_cast<int16_t>(last_size);
  }
  if (payload_offset)
    *payload_offset = static_cast<int>(data - data0);
  for (int i = 0; i < count; i++) {
    if (frames)
      frames[i] = data;
    data += size[i];
  }
  if (packet_offset)
    *packet_offset = pad + static_cast<int32_t>(data - data0);
  if (padding_len)
    *padding_len = pad;
  if (out_toc)
    *out_toc = toc;
  return count;
}

int tarsi_packet_parse(const uint8_t* data,
                       int32_t len,
                       uint8_t* out_toc,
                       const uint8_t* frames[48],
                       int16_t size[48],
                       int* payload_offset) {
  return tarsi_packet_parse_impl(data, len, 0, out_toc, frames, size,
                                 payload_offset, nullptr, nullptr);
}
