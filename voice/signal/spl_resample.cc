#include "voice/signal/spl_resample.h"

#include <string.h>

namespace nbr {

namespace spl_resample_internal {

// All-pass sets of the half-band stages (Q14).
constexpr int32_t kSetA[3] = {3050, 9368, 15063};
constexpr int32_t kSetB[3] = {821, 6110, 12382};
// All-pass sets of the by-two routines and the QMF (Q16, unsigned).
constexpr uint16_t kSetC[3] = {12199, 37471, 60255};
constexpr uint16_t kSetD[3] = {3284, 24441, 49528};
constexpr uint16_t kSetE[3] = {6418, 36982, 57261};
constexpr uint16_t kSetF[3] = {21333, 49062, 63010};

constexpr int16_t k48To32[2][8] = {
    {778, -2050, 1087, 23285, 12903, -3783, 441, 222},
    {222, 441, -3783, 12903, 23285, 1087, -2050, 778}};
constexpr int16_t k32To24[3][8] = {
    {767, -2362, 2434, 24406, 10620, -3838, 721, 90},
    {386, -381, -2646, 19062, 19062, -2646, -381, 386},
    {90, 721, -3838, 10620, 24406, 2434, -2362, 767}};
constexpr int16_t k44To32[4][9] = {
    {117, -669, 2245, -6183, 26267, 13529, -3245, 845, -138},
    {-101, 612, -2283, 8532, 29790, -5138, 1789, -524, 91},
    {50, -292, 1016, -3064, 32010, 3933, -1147, 315, -53},
    {-156, 974, -3863, 18603, 21691, -6246, 2353, -712, 126}};
constexpr int16_t k32To22[5][9] = {
    {127, -712, 2359, -6333, 23456, 16775, -3695, 945, -154},
    {-39, 230, -830, 2785, 32366, -2324, 760, -218, 38},
    {117, -663, 2222, -6133, 26634, 13070, -3174, 831, -137},
    {-77, 457, -1677, 5958, 31175, -4136, 1405, -408, 71},
    {98, -560, 1900, -5406, 29240, 9423, -2480, 663, -110}};

inline int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

inline int16_t Sat16(int64_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

inline int32_t ToQ15(int16_t x) {
  return x * 32768 + 16384;
}

// One value through a Q14 chain; s points at its four state words.
inline int32_t ChainQ14(int32_t x, int32_t* s, const int32_t* c) {
  int32_t d = Wrap(int64_t{x} - s[1]);
  d = Wrap(int64_t{d} + 8192) >> 14;
  const int32_t t1 = Wrap(int64_t{s[0]} + int64_t{d} * c[0]);
  s[0] = x;
  d = Wrap(int64_t{t1} - s[2]) >> 14;
  if (d < 0) {
    d += 1;
  }
  const int32_t t2 = Wrap(int64_t{s[1]} + int64_t{d} * c[1]);
  s[1] = t1;
  d = Wrap(int64_t{t2} - s[3]) >> 14;
  if (d < 0) {
    d += 1;
  }
  s[3] = Wrap(int64_t{s[2]} + int64_t{d} * c[2]);
  s[2] = t2;
  return s[3];
}

// floor(d * c / 65536), exactly as (d >> 16) * c + (((d & 0xFFFF) * c) >> 16).
inline int64_t Scale16(int32_t d, uint16_t c) {
  return int64_t{d >> 16} * c +
         ((static_cast<uint32_t>(d & 0xFFFF) * static_cast<uint32_t>(c)) >> 16);
}

// One value through a Q16 chain (the by-two routines).
inline int32_t ChainQ16(int32_t x, int32_t* s, const uint16_t* c) {
  const int32_t t1 = Wrap(s[0] + Scale16(Wrap(int64_t{x} - s[1]), c[0]));
  s[0] = x;
  const int32_t t2 = Wrap(s[1] + Scale16(Wrap(int64_t{t1} - s[2]), c[1]));
  s[1] = t1;
  s[3] = Wrap(s[2] + Scale16(Wrap(int64_t{t2} - s[3]), c[2]));
  s[2] = t2;
  return s[3];
}

inline int32_t SubSat(int32_t a, int32_t b) {
  const int64_t d = int64_t{a} - b;
  return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : Wrap(d));
}

template <typename In>
inline int32_t HalfBandInput(In x);
template <>
inline int32_t HalfBandInput<int16_t>(int16_t x) {
  return ToQ15(x);
}
template <>
inline int32_t HalfBandInput<int32_t>(int32_t x) {
  return x;
}

template <typename In>
void HalfBand(const In* in, int32_t len, int32_t* out, int32_t* state) {
  if (len < 2) {
    return;
  }
  const int32_t half = len >> 1;
  // Even outputs: delayed odd inputs through A (0..3), even inputs through B.
  int32_t x = state[12];
  for (int32_t i = 0; i < half; ++i) {
    out[2 * i] = ChainQ14(x, state, kSetA) >> 1;
    x = HalfBandInput(in[2 * i + 1]);
  }
  for (int32_t i = 0; i < half; ++i) {
    const int32_t b = ChainQ14(HalfBandInput(in[2 * i]), state + 4, kSetB);
    out[2 * i] = Wrap(int64_t{out[2 * i]} + (b >> 1)) >> 15;
  }
  // Odd outputs: even inputs through A' (8..11), odd inputs through B'.
  for (int32_t i = 0; i < half; ++i) {
    out[2 * i + 1] = ChainQ14(HalfBandInput(in[2 * i]), state + 8, kSetA) >> 1;
  }
  for (int32_t i = 0; i < half; ++i) {
    const int32_t b = ChainQ14(HalfBandInput(in[2 * i + 1]), state + 12, kSetB);
    out[2 * i + 1] = Wrap(int64_t{out[2 * i + 1]} + (b >> 1)) >> 15;
  }
}

// Dot product of a 9-tap row, forwards from `in` or backwards from `in`.
inline int32_t Dot9(const int32_t* in, const int16_t* c, int direction) {
  int64_t sum = 16384;
  for (int k = 0; k < 9; ++k) {
    sum += int64_t{c[k]} * in[k * direction];
  }
  return Wrap(sum);
}

inline int32_t Dot8(const int32_t* in, const int16_t* c) {
  int64_t sum = 16384;
  for (int k = 0; k < 8; ++k) {
    sum += int64_t{c[k]} * in[k];
  }
  return Wrap(sum);
}

// The 16:11 kernel's outputs of one block into o[0..10].
inline void Block32To22(const int32_t* in, int32_t* o) {
  o[0] = Wrap(int64_t{in[3]} * 32768 + 16384);
  o[1] = Dot9(in + 0, k32To22[0], 1);
  o[10] = Dot9(in + 22, k32To22[0], -1);
  o[2] = Dot9(in + 2, k32To22[1], 1);
  o[9] = Dot9(in + 20, k32To22[1], -1);
  o[3] = Dot9(in + 3, k32To22[2], 1);
  o[8] = Dot9(in + 19, k32To22[2], -1);
  o[4] = Dot9(in + 5, k32To22[3], 1);
  o[7] = Dot9(in + 17, k32To22[3], -1);
  o[5] = Dot9(in + 6, k32To22[4], 1);
  o[6] = Dot9(in + 16, k32To22[4], -1);
}

// int16 form of the 16:11 kernel built into SplResample16To22.
void Resample32To22ToShort(const int32_t* in, int16_t* out, size_t blocks) {
  for (size_t m = 0; m < blocks; ++m) {
    int32_t o[11];
    Block32To22(in, o);
    out[0] = Sat16(in[3]);
    for (int j = 1; j < 11; ++j) {
      out[j] = Sat16(o[j] >> 15);
    }
    in += 16;
    out += 11;
  }
}

// Copies the kernel history from the state in front of the new input and
// keeps the new input's last eight words for the next call.
inline void HandOver(int32_t* history_slot,
                     const int32_t* last_words,
                     int32_t* state_history) {
  memcpy(history_slot, state_history, 8 * sizeof(int32_t));
  memcpy(state_history, last_words, 8 * sizeof(int32_t));
}

void QmfCascadeSection(const int32_t* in,
                       size_t len,
                       int32_t* out,
                       uint16_t c,
                       int32_t* w) {
  out[0] = Wrap(w[0] + Scale16(SubSat(in[0], w[1]), c));
  for (size_t k = 1; k < len; ++k) {
    out[k] = Wrap(in[k - 1] + Scale16(SubSat(in[k], out[k - 1]), c));
  }
  w[0] = in[len - 1];
  w[1] = out[len - 1];
}

}  // namespace spl_resample_internal

using namespace spl_resample_internal;  // NOLINT

void SplHalveShortToInt(const int16_t* in,
                        int32_t len,
                        int32_t* out,
                        int32_t* state) {
  if (len < 2) {
    return;
  }
  const int32_t half = len >> 1;
  for (int32_t i = 0; i < half; ++i) {
    out[i] = ChainQ14(ToQ15(in[2 * i]), state, kSetA) >> 1;
  }
  for (int32_t i = 0; i < half; ++i) {
    const int32_t b = ChainQ14(ToQ15(in[2 * i + 1]), state + 4, kSetB);
    out[i] = Wrap(int64_t{out[i]} + (b >> 1));
  }
}

void SplHalveIntToShort(int32_t* in,
                        int32_t len,
                        int16_t* out,
                        int32_t* state) {
  if (len < 2) {
    return;
  }
  const int32_t half = len >> 1;
  for (int32_t i = 0; i < half; ++i) {
    in[2 * i] = ChainQ14(in[2 * i], state, kSetA) >> 1;
  }
  for (int32_t i = 0; i < half; ++i) {
    in[2 * i + 1] = ChainQ14(in[2 * i + 1], state + 4, kSetB) >> 1;
  }
  // The pair is summed in 64 bits: the same as the 32-bit sum for every value
  // the chains reach (full-scale square waves included), and a saturation
  // rather than a sign flip should one ever overflow.
  for (int32_t i = 0; i < half; ++i) {
    out[i] = Sat16((int64_t{in[2 * i]} + in[2 * i + 1]) >> 15);
  }
}

void SplDoubleShortToInt(const int16_t* in,
                         int32_t len,
                         int32_t* out,
                         int32_t* state) {
  for (int32_t i = 0; i < len; ++i) {
    out[2 * i] = ChainQ14(ToQ15(in[i]), state + 4, kSetB) >> 15;
  }
  for (int32_t i = 0; i < len; ++i) {
    out[2 * i + 1] = ChainQ14(ToQ15(in[i]), state, kSetA) >> 15;
  }
}

void SplDoubleIntToInt(const int32_t* in,
                       int32_t len,
                       int32_t* out,
                       int32_t* state) {
  for (int32_t i = 0; i < len; ++i) {
    out[2 * i] = ChainQ14(in[i], state + 4, kSetB);
  }
  for (int32_t i = 0; i < len; ++i) {
    out[2 * i + 1] = ChainQ14(in[i], state, kSetA);
  }
}

void SplDoubleIntToShort(const int32_t* in,
                         int32_t len,
                         int16_t* out,
                         int32_t* state) {
  for (int32_t i = 0; i < len; ++i) {
    out[2 * i] = Sat16(ChainQ14(in[i], state + 4, kSetB) >> 15);
  }
  for (int32_t i = 0; i < len; ++i) {
    out[2 * i + 1] = Sat16(ChainQ14(in[i], state, kSetA) >> 15);
  }
}

void SplHalfBandShortToInt(const int16_t* in,
                           int32_t len,
                           int32_t* out,
                           int32_t* state) {
  HalfBand(in, len, out, state);
}

void SplHalfBandIntToInt(const int32_t* in,
                         int32_t len,
                         int32_t* out,
                         int32_t* state) {
  HalfBand(in, len, out, state);
}

void SplResample48To32Kernel(const int32_t* in, int32_t* out, size_t blocks) {
  for (size_t m = 0; m < blocks; ++m) {
    const int32_t o0 = Dot8(in, k48To32[0]);
    const int32_t o1 = Dot8(in + 1, k48To32[1]);
    out[0] = o0;
    out[1] = o1;
    in += 3;
    out += 2;
  }
}

void SplResample32To24Kernel(const int32_t* in, int32_t* out, size_t blocks) {
  for (size_t m = 0; m < blocks; ++m) {
    const int32_t o0 = Dot8(in, k32To24[0]);
    const int32_t o1 = Dot8(in + 1, k32To24[1]);
    const int32_t o2 = Dot8(in + 2, k32To24[2]);
    out[0] = o0;
    out[1] = o1;
    out[2] = o2;
    in += 4;
    out += 3;
  }
}

void SplResample44To32Kernel(const int32_t* in, int32_t* out, size_t blocks) {
  for (size_t m = 0; m < blocks; ++m) {
    int32_t o[8];
    o[0] = Wrap(int64_t{in[3]} * 32768 + 16384);
    o[4] = Dot9(in + 5, k44To32[3], 1);
    o[1] = Dot9(in + 0, k44To32[0], 1);
    o[7] = Dot9(in + 17, k44To32[0], -1);
    o[2] = Dot9(in + 2, k44To32[1], 1);
    o[6] = Dot9(in + 15, k44To32[1], -1);
    o[3] = Dot9(in + 3, k44To32[2], 1);
    o[5] = Dot9(in + 14, k44To32[2], -1);
    memcpy(out, o, sizeof(o));
    in += 11;
    out += 8;
  }
}

void SplResample32To22Kernel(const int32_t* in, int32_t* out, size_t blocks) {
  for (size_t m = 0; m < blocks; ++m) {
    int32_t o[11];
    Block32To22(in, o);
    memcpy(out, o, sizeof(o));
    in += 16;
    out += 11;
  }
}

void SplResample48To16(const int16_t* in,
                       int16_t* out,
                       SplResample48To16State* state,
                       int32_t* tmp) {
  SplHalfBandShortToInt(in, 480, tmp + 16, state->s_48_48);
  HandOver(tmp + 8, tmp + 488, state->s_48_32);
  SplResample48To32Kernel(tmp + 8, tmp, 160);
  SplHalveIntToShort(tmp, 320, out, state->s_32_16);
}

void SplResample16To48(const int16_t* in,
                       int16_t* out,
                       SplResample16To48State* state,
                       int32_t* tmp) {
  SplDoubleShortToInt(in, 160, tmp + 16, state->s_16_32);
  HandOver(tmp + 8, tmp + 328, state->s_32_24);
  SplResample32To24Kernel(tmp + 8, tmp, 80);
  SplDoubleIntToShort(tmp, 240, out, state->s_24_48);
}

void SplResample48To8(const int16_t* in,
                      int16_t* out,
                      SplResample48To8State* state,
                      int32_t* tmp) {
  SplHalveShortToInt(in, 480, tmp + 256, state->s_48_24);
  SplHalfBandIntToInt(tmp + 256, 240, tmp + 16, state->s_24_24);
  HandOver(tmp + 8, tmp + 248, state->s_24_16);
  SplResample48To32Kernel(tmp + 8, tmp, 80);
  SplHalveIntToShort(tmp, 160, out, state->s_16_8);
}

void SplResample8To48(const int16_t* in,
                      int16_t* out,
                      SplResample8To48State* state,
                      int32_t* tmp) {
  SplDoubleShortToInt(in, 80, tmp + 264, state->s_8_16);
  HandOver(tmp + 256, tmp + 416, state->s_16_12);
  SplResample32To24Kernel(tmp + 256, tmp + 240, 40);
  SplDoubleIntToInt(tmp + 240, 120, tmp, state->s_12_24);
  SplDoubleIntToShort(tmp, 240, out, state->s_24_48);
}

void SplResample22To16(const int16_t* in,
                       int16_t* out,
                       SplResample22To16State* state,
                       int32_t* tmp) {
  for (int k = 0; k < 5; ++k) {
    SplDoubleShortToInt(in + 44 * k, 44, tmp + 16, state->s_22_44);
    HandOver(tmp + 8, tmp + 96, state->s_44_32);
    SplResample44To32Kernel(tmp + 8, tmp, 8);
    SplHalveIntToShort(tmp, 64, out + 32 * k, state->s_32_16);
  }
}

void SplResample16To22(const int16_t* in,
                       int16_t* out,
                       SplResample16To22State* state,
                       int32_t* tmp) {
  for (int k = 0; k < 4; ++k) {
    SplDoubleShortToInt(in + 40 * k, 40, tmp + 8, state->s_16_32);
    HandOver(tmp, tmp + 80, state->s_32_22);
    Resample32To22ToShort(tmp, out + 55 * k, 5);
  }
}

void SplResample22To8(const int16_t* in,
                      int16_t* out,
                      SplResample22To8State* state,
                      int32_t* tmp) {
  for (int k = 0; k < 2; ++k) {
    SplHalfBandShortToInt(in + 110 * k, 110, tmp + 16, state->s_22_22);
    HandOver(tmp + 8, tmp + 118, state->s_22_16);
    SplResample44To32Kernel(tmp + 8, tmp, 10);
    SplHalveIntToShort(tmp, 80, out + 40 * k, state->s_16_8);
  }
}

void SplResample8To22(const int16_t* in,
                      int16_t* out,
                      SplResample8To22State* state,
                      int32_t* tmp) {
  for (int k = 0; k < 2; ++k) {
    SplDoubleShortToInt(in + 40 * k, 40, tmp + 18, state->s_8_16);
    HandOver(tmp + 10, tmp + 90, state->s_16_11);
    SplResample32To22Kernel(tmp + 10, tmp, 5);
    SplDoubleIntToShort(tmp, 55, out + 110 * k, state->s_11_22);
  }
}

void SplResetResample48To16(SplResample48To16State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample16To48(SplResample16To48State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample48To8(SplResample48To8State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample8To48(SplResample8To48State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample22To16(SplResample22To16State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample16To22(SplResample16To22State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample22To8(SplResample22To8State* state) {
  memset(state, 0, sizeof(*state));
}
void SplResetResample8To22(SplResample8To22State* state) {
  memset(state, 0, sizeof(*state));
}

void SplDownsampleBy2(const int16_t* in,
                      size_t len,
                      int16_t* out,
                      int32_t* state) {
  for (size_t i = 0; i < len / 2; ++i) {
    const int32_t even = ChainQ16(in[2 * i] * 1024, state, kSetC);
    const int32_t odd = ChainQ16(in[2 * i + 1] * 1024, state + 4, kSetD);
    out[i] = Sat16((int64_t{even} + odd + 1024) >> 11);
  }
}

void SplUpsampleBy2(const int16_t* in,
                    size_t len,
                    int16_t* out,
                    int32_t* state) {
  for (size_t i = 0; i < len; ++i) {
    const int32_t x = in[i] * 1024;
    out[2 * i] = Sat16((int64_t{ChainQ16(x, state, kSetD)} + 512) >> 10);
    out[2 * i + 1] =
        Sat16((int64_t{ChainQ16(x, state + 4, kSetC)} + 512) >> 10);
  }
}

void SplAllPassQmf(int32_t* in,
                   size_t len,
                   int32_t* out,
                   const uint16_t* coefficients,
                   int32_t* state) {
  if (len == 0) {
    return;
  }
  QmfCascadeSection(in, len, out, coefficients[0], state);
  QmfCascadeSection(out, len, in, coefficients[1], state + 2);
  QmfCascadeSection(in, len, out, coefficients[2], state + 4);
}

void SplQmfAnalysis(const int16_t* in,
                    size_t in_length,
                    int16_t* low,
                    int16_t* high,
                    int32_t* state1,
                    int32_t* state2) {
  const size_t band = in_length / 2;
  if (band == 0 || band > kSplQmfMaxBand) {
    return;
  }
  int32_t odd[kSplQmfMaxBand];
  int32_t even[kSplQmfMaxBand];
  int32_t f1[kSplQmfMaxBand];
  int32_t f2[kSplQmfMaxBand];
  for (size_t i = 0; i < band; ++i) {
    even[i] = in[2 * i] * 1024;
    odd[i] = in[2 * i + 1] * 1024;
  }
  SplAllPassQmf(odd, band, f1, kSetE, state1);
  SplAllPassQmf(even, band, f2, kSetF, state2);
  for (size_t i = 0; i < band; ++i) {
    low[i] = Sat16((int64_t{f1[i]} + f2[i] + 1024) >> 11);
    high[i] = Sat16((int64_t{f1[i]} - f2[i] + 1024) >> 11);
  }
}

void SplQmfSynthesis(const int16_t* low,
                     const int16_t* high,
                     size_t band,
                     int16_t* out,
                     int32_t* state1,
                     int32_t* state2) {
  if (band == 0 || band > kSplQmfMaxBand) {
    return;
  }
  int32_t sum[kSplQmfMaxBand];
  int32_t diff[kSplQmfMaxBand];
  int32_t f1[kSplQmfMaxBand];
  int32_t f2[kSplQmfMaxBand];
  for (size_t i = 0; i < band; ++i) {
    sum[i] = (low[i] + high[i]) * 1024;
    diff[i] = (low[i] - high[i]) * 1024;
  }
  SplAllPassQmf(sum, band, f1, kSetF, state1);
  SplAllPassQmf(diff, band, f2, kSetE, state2);
  for (size_t i = 0; i < band; ++i) {
    out[2 * i] = Sat16((int64_t{f2[i]} + 512) >> 10);
    out[2 * i + 1] = Sat16((int64_t{f1[i]} + 512) >> 10);
  }
}

}  // namespace nbr
