// Feeds arbitrary frames to SignalingFrameCodec::Decode. The first octet picks
// the key text (none, a 16-octet key, a 32-octet key, or broken Base64); the
// rest is the frame. One codec instance serves every input, as on a channel,
// so the shared working buffers carry over between frames. A decoded message
// is encoded again and decoded back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "room/signaling/signaling_frame_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexo::SignalingFrameCodec* codec =
      new vexo::SignalingFrameCodec([] { return int64_t{1765944000000}; });
  static const std::string kKeys[] = {
      "",
      // 16 octets 0x10..0x1f.
      "EBESExQVFhcYGRobHB0eHw==",
      // 32 octets 0xa0..0xbf.
      "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr8=",
      "EBESExQVFhcYGRobHB0eHw",
  };
  if (size < 1)
    return 0;
  const std::string& key = kKeys[data[0] & 3];
  vexo::SignalingFrameMessage message;
  if (codec->Decode(data + 1, size - 1, key, &message) != 0)
    return 0;
  std::vector<char> frame;
  if (codec->Encode(message, key, &frame) != 0)
    return 0;
  vexo::SignalingFrameMessage again;
  codec->Decode(frame, key, &again);
  return 0;
}
