// Runs the SILK decoder directly over arbitrary octets: the first four
// octets pick the internal and output rates, channel counts, frame
// duration, the lost flag and whether (and how many) multiple descriptions
// are read; the rest is the payload, split between the descriptions. Every
// packet must decode, conceal or give a SILK error, never crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/silk/dec_api.h"
#include "codecs/tarsi/src/tarsi_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 3000)
    return 0;
  static const int32_t kApiRates[5] = {8000, 12000, 16000, 24000, 48000};
  static const int32_t kInternal[3] = {8000, 12000, 16000};
  static const int kPayloadMs[5] = {0, 10, 20, 40, 60};
  const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
  static tarsi_silk::SilkDecoder dec;
  TarsiMdcControl control = {};
  control.enable_mdc = (c >> 4) & 1;
  control.desc_expected = 2;
  tarsi_silk::tarsi_silk_init_decoder(&dec, &control);
  tarsi_silk::tarsi_silk_update_mdc_control(&dec, &control);
  tarsi_silk::SilkDecControl ctl = {};
  ctl.api_sample_rate = kApiRates[a % 5];
  ctl.n_channels_api = 1 + ((a >> 3) & 1);
  ctl.n_channels_internal = control.enable_mdc ? 1 : 1 + ((a >> 4) & 1);
  ctl.internal_sample_rate = kInternal[b % 3];
  ctl.payload_size_ms = kPayloadMs[(b >> 2) % 5];
  const int lost_flag = c & 3;
  const int descriptions = 1 + ((c >> 5) % 3);
  std::vector<uint8_t> payload(data + 4, data + size);
  const int32_t len = static_cast<int32_t>(payload.size());
  RangeDecoder rd;
  range_dec_init(&rd, payload.data(), len);
  if (control.enable_mdc) {
    int32_t lengths[3] = {0, 0, 0};
    int32_t left = len;
    for (int k = 0; k < descriptions; k++) {
      lengths[k] = k + 1 == descriptions ? left : (left * (d & 0x7F)) / 127;
      left -= lengths[k];
    }
    for (int ch = 0; ch < 2; ch++)
      dec.channel[ch].desc_received = descriptions;
    tarsi_silk::tarsi_silk_init_desc_decoders(&dec.channel[0], payload.data(),
                                              lengths);
  }
  std::vector<int16_t> out(2 * 2880);
  const int frames = ctl.payload_size_ms <= 20 ? 1 : ctl.payload_size_ms / 20;
  for (int f = 0; f < frames; f++) {
    int32_t n = 0;
    if (tarsi_silk::tarsi_silk_decode(&dec, &ctl, lost_flag, f == 0, &rd,
                                      out.data(), &n, 0) != 0)
      break;
  }
  return 0;
}
