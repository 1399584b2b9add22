// Decodes arbitrary octets as CELT frames in every configuration the Tarsi
// decoder uses: two selector octets choose the output rate, the channel
// counts, the end band, the frame size and the silence-flag request; the
// rest is split into frames, with lost frames in between. A damaged frame
// must give an error result or concealment, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/tarsi/celt/celt_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 6000)
    return 0;
  static const int32_t kRates[5] = {8000, 12000, 16000, 24000, 48000};
  static const int kEndBands[4] = {13, 17, 19, 21};
  const uint8_t a = data[0];
  const uint8_t b = data[1];
  const int32_t fs = kRates[a % 5];
  const int channels = 1 + ((a >> 3) & 1);
  const int stream_channels = 1 + ((a >> 4) & 1);
  const int lm = (a >> 5) & 3;
  CeltDecoder st;
  if (celt_decoder_setup(&st, fs, channels) != 0)
    return 0;
  opus_mdc_custom_decoder_ctl(&st, CELT_SET_CHANNELS, stream_channels);
  opus_mdc_custom_decoder_ctl(&st, CELT_SET_END_BAND, kEndBands[b & 3]);
  opus_mdc_custom_decoder_ctl(&st, CELT_SET_SILENCE_FLAG_ABSENT, (b >> 2) & 1);
  opus_mdc_custom_decoder_ctl(&st, CELT_SET_ENABLE_MDC, (b >> 3) & 1);
  const int frame_size = (120 << lm) * fs / 48000;
  std::vector<int16_t> pcm(960 * 2);
  size_t pos = 2;
  while (pos < size) {
    const size_t len = 1 + data[pos] % 200;
    pos++;
    const size_t take = len < size - pos ? len : size - pos;
    // An exact-size copy so that sanitizers see reads past the frame.
    std::vector<uint8_t> frame(data + pos, data + pos + take);
    celt_decode_frame(&st, frame.empty() ? nullptr : frame.data(),
                      static_cast<int32_t>(frame.size()), pcm.data(),
                      frame_size, nullptr, 0);
    if (take > 0 && (frame[0] & 7) == 0)
      celt_decode_frame(&st, nullptr, 0, pcm.data(), frame_size, nullptr, 0);
    pos += take;
  }
  return 0;
}
