// Feeds arbitrary buffers to MessageSegmenter::Receive and pops every ready
// message, as the ICE channel does. The first octet picks the mode (bit 0)
// and the wait; the rest is cut into buffers, each preceded by a two-octet
// length (little-endian, cut to what is left). The steady clock advances by
// the low octet of each length, so waits and expiries run too.
#include <cstddef>
#include <cstdint>

#include "room/connection/message_segmenter.h"
#include "room/signaling/signaling_event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  int64_t now = 1000000;
  const int32_t mode = (data[0] & 1) ? vexo::kMessageSegmenterOrdered
                                     : vexo::kMessageSegmenterUnordered;
  vexo::MessageSegmenter segmenter(mode, nullptr, false,
                                   mode == vexo::kMessageSegmenterOrdered,
                                   [&now] { return now; });
  segmenter.SetWaitMs(data[0] >> 1);
  size_t at = 1;
  while (at + 2 <= size) {
    size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if (length > size - at)
      length = size - at;
    now += data[at - 2] * 50;
    segmenter.Receive(data + at, length);
    while (segmenter.NextMessageSize() >= 0) {
      vexo::P2pEvent event;
      if (segmenter.Pop(&event) < 0)
        __builtin_trap();
    }
    at += length;
  }
  return 0;
}
