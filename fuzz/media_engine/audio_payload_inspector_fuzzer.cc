// Feeds arbitrary payloads to the audio payload inspection: the first octet
// picks the codec and the flags, the rest is the payload.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t selector = data[0];
  const int32_t codec = 10000 + (selector & 7);
  const bool extensions = (selector & 8) != 0;
  const bool redundant = (selector & 16) != 0;
  const int32_t rates[4] = {8000, 16000, 48000, 44100};
  const nbr::AudioCodecShape shape{codec, rates[(selector >> 5) & 3],
                                   (selector & 128) ? 2 : 1};
  // A copy of exactly the payload, so that any overread is caught.
  std::vector<uint8_t> payload(data + 1, data + size);
  const uint8_t* p = payload.empty() ? nullptr : payload.data();
  const int32_t n = static_cast<int32_t>(payload.size());
  nbr::HasPreviousFrameCopy(codec, p, n, extensions);
  nbr::HasInbandFec(codec, p, n, extensions);
  nbr::OpusHasLbrr(p, n);
  nbr::PacketDuration(shape, p, n, redundant, extensions);
  nbr::FecFrameCount(codec, p, n, extensions);
  nbr::ExtractCount(codec, selector & 3, p, n, redundant, extensions);
  nbr::OpusFraming framing;
  nbr::audio_payload_inspector::ParseOpusPacket(p, n, &framing);
  nbr::audio_payload_inspector::ReadExtension(p, n);
  return 0;
}
