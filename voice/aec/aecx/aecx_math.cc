#include "voice/aec/aecx/aecx_math.h"

#include <string.h>

namespace nbr {

float FastLog2(float x) {
  uint32_t bits = 0;
  memcpy(&bits, &x, sizeof(bits));
  return static_cast<float>(bits) * 1.1920928955078125e-7f - 126.942696f;
}

float Log2ToDb(float v) {
  return static_cast<float>(static_cast<double>(v) * 3.010299956639812);
}

PositionRing::PositionRing(int32_t ring_size)
    : size(ring_size < 0 ? 0 : ring_size),
      samples(static_cast<size_t>(size), 0.0f) {}

}  // namespace nbr
