// Runs tarsi_decode over arbitrary octets in every decode mode and with
// arbitrary lengths records: the first three octets pick the rate, channel
// count, mode, FEC flag, frame size and how the data splits into the two
// packets of the record. A damaged packet must give an error result or
// concealment, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4000)
    return 0;
  static const int32_t kRates[5] = {8000, 12000, 16000, 24000, 48000};
  const uint8_t a = data[0];
  const uint8_t b = data[1];
  const uint8_t split = data[2];
  const int32_t fs = kRates[a % 5];
  const int channels = 1 + ((a >> 3) & 1);
  static TarsiDecoder dec;
  if (tarsi_decoder_init(&dec, fs, channels) != 0)
    return 0;
  const int mode = TARSI_DECODE_PLC + (b % 6);
  const int decode_fec = (b >> 3) & 1;
  static const int kFrameMs10[4] = {25, 100, 200, 1200};
  const int frame_size = fs * kFrameMs10[(b >> 4) & 3] / 10000;
  // Exact-size copy so that sanitizers see reads past the data.
  std::vector<uint8_t> payload(data + 3, data + size);
  const int32_t len = static_cast<int32_t>(payload.size());
  int32_t lengths[6] = {len, 0, 0, 0, 0, 0};
  if (split & 0x80) {
    lengths[0] = len * (split & 0x7F) / 127;
    lengths[1] = len - lengths[0];
  }
  if ((split & 0x40) && len > 0)
    lengths[1] += 1;  // a record that overstates the data
  std::vector<int16_t> pcm(5760 * 2);
  for (int i = 0; i < 3; i++) {
    tarsi_decode(&dec, payload.empty() ? nullptr : payload.data(), len,
                 pcm.data(), frame_size, decode_fec, lengths, mode);
    uint32_t range;
    tarsi_decoder_ctl(&dec, 4031, reinterpret_cast<intptr_t>(&range));
  }
  tarsi_decode(&dec, nullptr, 0, pcm.data(), frame_size, 0, nullptr,
               TARSI_DECODE_PLC);
  return 0;
}
