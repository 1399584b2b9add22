// Any octets as audio for the voice activity detector: the first octet picks
// the rate and the chunk length (sometimes a wrong one), the rest are
// little-endian samples fed chunk by chunk. Results must stay probabilities.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/vad/voice_activity_detector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static const int kRates[] = {16000, 8000, 32000, 48000, 44100, 0, 16000, 100};
  const int rate = kRates[data[0] & 7];
  const bool wrong_length = (data[0] & 8) != 0;
  size_t chunk = rate > 0 ? static_cast<size_t>(rate / 100) : 160;
  if (wrong_length)
    chunk = chunk / 2 + 1;
  std::vector<int16_t> samples((size - 1) / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  nbr::VoiceActivityDetector vad(nullptr);
  for (size_t pos = 0; pos + chunk <= samples.size(); pos += chunk) {
    vad.AnalyzeChunk(samples.data() + pos, chunk, rate);
    const auto& p = vad.chunkwise_voice_probabilities();
    if (p.size() != vad.chunkwise_rms().size())
      __builtin_trap();
    for (double v : p) {
      if (!(v >= 0.0 && v <= 1.0))
        __builtin_trap();
    }
  }
  return 0;
}
