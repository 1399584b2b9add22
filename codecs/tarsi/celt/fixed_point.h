// Fixed-point arithmetic helpers of the CELT and SILK layers. Every helper
// rounds and saturates exactly as the reference fixed-point arithmetic does;
// products are formed in 64 bits where the reference relies on exact floors.
#ifndef CODECS_TARSI_CELT_FIXED_POINT_H_
#define CODECS_TARSI_CELT_FIXED_POINT_H_

#include <cstdint>

namespace tarsi_fx {

inline int32_t Mult16x16(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int16_t>(a)) *
         static_cast<int32_t>(static_cast<int16_t>(b));
}
// (a * b) >> 15 with 16-bit operands.
inline int32_t Mult16x16Q15(int32_t a, int32_t b) {
  return Mult16x16(a, b) >> 15;
}
// (a * b + 2^14) >> 15 with 16-bit operands.
inline int32_t Mult16x16P15(int32_t a, int32_t b) {
  return (Mult16x16(a, b) + 16384) >> 15;
}
// floor(a * b / 2^15), a 16-bit, b 32-bit.
inline int32_t Mult16x32Q15(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      (static_cast<int64_t>(static_cast<int16_t>(a)) * b) >> 15);
}
// floor(a * b / 2^16), a 16-bit, b 32-bit.
inline int32_t Mult16x32Q16(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      (static_cast<int64_t>(static_cast<int16_t>(a)) * b) >> 16);
}
// floor(a * b / 2^31) with 32-bit operands.
inline int32_t Mult32x32Q31(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 31);
}
// Left shift with the two's-complement result for negative values too.
inline int32_t Shl(int32_t x, int n) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) << n);
}
inline int32_t Saturate(int32_t x, int32_t limit) {
  return x > limit ? limit : (x < -limit ? -limit : x);
}
inline int16_t Saturate16(int32_t x) {
  return static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
}
// Bit length of x (0 for 0).
inline int Ilog(uint32_t x) {
  return x == 0 ? 0 : 32 - __builtin_clz(x);
}

}  // namespace tarsi_fx

#endif  // CODECS_TARSI_CELT_FIXED_POINT_H_
