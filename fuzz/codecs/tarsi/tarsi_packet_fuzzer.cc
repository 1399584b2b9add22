// Feeds arbitrary octets to every reader of Tarsi packets: Opus framing,
// padding and repacketizing, the side packet and its toh octet, the range
// decoder and the bandwidth-extension side octet. The first octet picks the
// decode mode and the sampling rate; the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/tarsi/celt/bwe_params.h"
#include "codecs/tarsi/celt/cwrs.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/src/tarsi_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4000)
    return 0;
  const uint8_t selector = data[0];
  const uint8_t* packet = data + 1;
  const int32_t len = static_cast<int32_t>(size - 1);
  static const int32_t kRates[5] = {8000, 12000, 16000, 24000, 48000};
  const int32_t fs = kRates[selector % 5];
  const int mode = TARSI_DECODE_PLC + (selector >> 3) % 5;

  // Exact-size copy so that sanitizers see any read past the packet.
  std::vector<uint8_t> copy(packet, packet + len);
  const uint8_t* p = copy.empty() ? nullptr : copy.data();

  uint8_t toc;
  const uint8_t* frames[48];
  int16_t sizes[48];
  int payload_offset;
  int32_t packet_offset, padding;
  if (p) {
    tarsi_packet_parse_impl(p, len, selector & 1, &toc, frames, sizes,
                            &payload_offset, &packet_offset, &padding);
    tarsi_packet_get_total_samples(p, len, fs);
    tarsi_packet_get_bandwidth(p);
  }
  tarsi_packet_padding_len(p, len);
  tarsi_packet_is_mdc(p, len);
  tarsi_packet_has_lbrr(p, len);
  tarsi_packet_fec_offset(p, len);
  tarsi_packet_has_redundancy(p, len);
  tarsi_packet_has_delayed_desc(p, len);
  tarsi_packet_is_empty(p, len);
  tarsi_packet_get_nb_samples(p, len, fs, selector & 2);
  tarsi_packet_lbrr_present(p, len, p);
  tarsi_packet_fec_distance(p, len, p);
  TarsiExtData ext;
  tarsi_packet_get_side_data(&ext, p, &len, mode);
  if (p) {
    std::vector<uint8_t> work(copy);
    tarsi_packet_unpad(work.data(), len);
    std::vector<uint8_t> padded(copy);
    padded.resize(len + 300);
    tarsi_packet_pad(padded.data(), len, len + (selector % 300));
    std::vector<uint8_t> ms(copy);
    tarsi_multistream_packet_unpad(ms.data(), len, 1 + selector % 3);
    TarsiRepacketizer rp;
    tarsi_repacketizer_init(&rp);
    const int32_t half = len / 2;
    tarsi_repacketizer_cat(&rp, p, half);
    tarsi_repacketizer_cat(&rp, p + half, len - half);
    uint8_t out[1500];
    tarsi_repacketizer_out(&rp, out, sizeof(out));
  }

  // Range decoding of arbitrary data: every symbol kind.
  RangeDecoder dec;
  range_dec_init(&dec, p, len);
  static const uint8_t kIcdf[4] = {200, 100, 20, 0};
  for (int i = 0; i < 64; i++) {
    switch ((selector + i) % 5) {
      case 0:
        range_dec_uint(&dec, 2 + i * 97);
        break;
      case 1:
        range_dec_bits(&dec, 1 + i % 25);
        break;
      case 2:
        range_dec_icdf(&dec, kIcdf, 8);
        break;
      case 3:
        range_dec_bit_logp(&dec, 1 + i % 15);
        break;
      case 4: {
        int y[32];
        pvq_index_decode(y, 2 + i % 30, 1 + i % 10, &dec);
        break;
      }
    }
  }
  range_tell_frac(&dec);

  BweDecoderState bwe{};
  RangeDecoder side;
  range_dec_init(&side, data, 1);
  bwe_decode_parameters(&bwe, &side, (selector & 4) ? 2 : 0, 1,
                        (selector & 8) ? 19 : 21);
  return 0;
}
