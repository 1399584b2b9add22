#include "audio/codec/g711.h"

#include <string.h>

namespace nbr {

namespace g711_internal {

// Index of the highest set bit of a positive value.
int G711TopBit(int32_t v) {
  return 31 - __builtin_clz(static_cast<uint32_t>(v));
}

}  // namespace g711_internal

uint8_t G711ALawFromLinear(int16_t sample) {
  int32_t x = sample;
  int32_t mask = 0xD5;
  if (x < 0) {
    mask = 0x55;
    x = -x - 1;
  }
  const int seg = g711_internal::G711TopBit(x | 0xFF) - 7;
  if (seg >= 8) {
    return static_cast<uint8_t>(0x7F ^ mask);
  }
  const int32_t quant = (seg == 0 ? (x >> 4) : (x >> (seg + 3))) & 0x0F;
  return static_cast<uint8_t>(((seg << 4) | quant) ^ mask);
}

uint8_t G711MuLawFromLinear(int16_t sample) {
  int32_t x = sample;
  int32_t v;
  int32_t mask;
  if (x >= 0) {
    v = x + 132;
    mask = 0xFF;
  } else {
    v = 131 - x;
    mask = 0x7F;
  }
  const int seg = g711_internal::G711TopBit(v | 0xFF) - 7;
  if (seg >= 8) {
    return static_cast<uint8_t>(0x7F ^ mask);
  }
  return static_cast<uint8_t>(((seg << 4) | ((v >> (seg + 3)) & 0x0F)) ^ mask);
}

int16_t G711ALawToLinear(uint8_t code) {
  const int32_t a = code ^ 0x55;
  int32_t m = (a & 0x0F) << 4;
  const int32_t seg = (a >> 4) & 7;
  if (seg > 0) {
    m = (m + 0x108) << (seg - 1);
  } else {
    m += 8;
  }
  return static_cast<int16_t>((code & 0x80) ? m : -m);
}

int16_t G711MuLawToLinear(uint8_t code) {
  const int32_t u = static_cast<uint8_t>(~code);
  const int32_t t = (((u & 0x0F) << 3) + 132) << ((u >> 4) & 7);
  return static_cast<int16_t>((u & 0x80) ? 132 - t : t - 132);
}

size_t G711EncodeALaw(const int16_t* input, size_t count, uint8_t* output) {
  for (size_t i = 0; i < count; ++i) {
    output[i] = G711ALawFromLinear(input[i]);
  }
  return count;
}

size_t G711EncodeMuLaw(const int16_t* input, size_t count, uint8_t* output) {
  for (size_t i = 0; i < count; ++i) {
    output[i] = G711MuLawFromLinear(input[i]);
  }
  return count;
}

size_t G711DecodeALaw(const uint8_t* input,
                      size_t count,
                      int16_t* output,
                      int16_t* speech_type) {
  for (size_t i = 0; i < count; ++i) {
    output[i] = G711ALawToLinear(input[i]);
  }
  if (speech_type) {
    *speech_type = 1;
  }
  return count;
}

size_t G711DecodeMuLaw(const uint8_t* input,
                       size_t count,
                       int16_t* output,
                       int16_t* speech_type) {
  for (size_t i = 0; i < count; ++i) {
    output[i] = G711MuLawToLinear(input[i]);
  }
  if (speech_type) {
    *speech_type = 1;
  }
  return count;
}

int16_t G711Version(char* buffer, int16_t length) {
  if (buffer != nullptr && length > 0) {
    strncpy(buffer, "2.0.0", static_cast<size_t>(length));
  }
  return 0;
}

}  // namespace nbr
