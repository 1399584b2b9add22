/*
 * Wrap-aware order of RTP sequence numbers (16 bits) and timestamps (32
 * bits): a is newer than b when a != b and (a - b) modulo the range is below
 * half the range; at exactly half the range the larger plain value is newer.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_SEQUENCE_ORDER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_SEQUENCE_ORDER_H_

#include <stdint.h>

namespace nbr {

inline bool IsNewerSequenceNumber(uint16_t a, uint16_t b) {
  const uint16_t d = static_cast<uint16_t>(a - b);
  if (d == 0x8000)
    return a > b;
  return d != 0 && d < 0x8000;
}

inline bool IsNewerTimestamp(uint32_t a, uint32_t b) {
  const uint32_t d = a - b;
  if (d == 0x80000000u)
    return a > b;
  return d != 0 && d < 0x80000000u;
}

// Orders keys oldest first for ordered maps and sets.
struct SequenceNumberOlder {
  bool operator()(uint16_t a, uint16_t b) const {
    return IsNewerSequenceNumber(b, a);
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_SEQUENCE_ORDER_H_
