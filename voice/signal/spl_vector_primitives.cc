#include "voice/signal/spl_vector_primitives.h"

#include <pthread.h>
#include <string.h>

#include "voice/signal/spl_arithmetic.h"

namespace nbr {

namespace spl_vector_internal {

// Elements per vectorised step of the element-wise routines.
constexpr size_t kStep = 8;
// Elements per step of the int16 searches.
constexpr size_t kSearchStep = 16;

// Left shift in 32 bits keeping the low bits (no signed overflow).
inline int32_t ShiftLeftWrap(int32_t v, int s) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << (s & 31));
}

// Arithmetic shift by a signed count: right for positive, left otherwise;
// only the low five bits of the count take effect.
inline int NegatedCount(int shift) {
  return static_cast<int>((0u - static_cast<unsigned>(shift)) & 31u);
}

inline int32_t ShiftSigned32(int32_t v, int shift) {
  return shift > 0 ? (v >> (shift & 31))
                   : ShiftLeftWrap(v, NegatedCount(shift));
}

inline int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

// True when [a, a + a_bytes) and [b, b + b_bytes) share octets without
// starting at the same address: the one case where a vectorised step could
// differ from the element-by-element definition.
inline bool PartialOverlap(const void* a,
                           size_t a_bytes,
                           const void* b,
                           size_t b_bytes) {
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
  const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
  if (pa == pb) {
    return false;
  }
  return pa < pb + b_bytes && pb < pa + a_bytes;
}

// Runs `value(i)` for i = 0..length-1 and stores it into output[i]. When
// `blocks` is set, kStep values are computed before any of them is stored
// (the vectorisable form); otherwise strictly one by one.
template <typename T, typename F>
inline void Elementwise(T* output, size_t length, bool blocks, F value) {
  size_t i = 0;
  if (blocks) {
    for (; i + kStep <= length; i += kStep) {
      T tmp[kStep];
      for (size_t j = 0; j < kStep; ++j) {
        tmp[j] = value(i + j);
      }
      for (size_t j = 0; j < kStep; ++j) {
        output[i + j] = tmp[j];
      }
    }
  }
  for (; i < length; ++i) {
    output[i] = value(i);
  }
}

template <typename T>
inline bool Disjoint(const T* output,
                     size_t length,
                     const void* input,
                     size_t input_bytes) {
  return !PartialOverlap(output, length * sizeof(T), input, input_bytes);
}

inline uint32_t Magnitude32(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Largest (kMax) or smallest value with several running extremes per step.
template <typename T, size_t kLanes, bool kMax>
inline T Extreme(const T* v, size_t length, T start) {
  T lanes[kLanes];
  for (size_t j = 0; j < kLanes; ++j) {
    lanes[j] = start;
  }
  size_t i = 0;
  for (; i + kLanes <= length; i += kLanes) {
    for (size_t j = 0; j < kLanes; ++j) {
      const T x = v[i + j];
      if (kMax ? x > lanes[j] : x < lanes[j]) {
        lanes[j] = x;
      }
    }
  }
  T best = start;
  for (size_t j = 0; j < kLanes; ++j) {
    if (kMax ? lanes[j] > best : lanes[j] < best) {
      best = lanes[j];
    }
  }
  for (; i < length; ++i) {
    if (kMax ? v[i] > best : v[i] < best) {
      best = v[i];
    }
  }
  return best;
}

template <typename T, bool kMax>
inline size_t ExtremeIndex(const T* v, size_t length) {
  size_t index = 0;
  for (size_t i = 1; i < length; ++i) {
    if (kMax ? v[i] > v[index] : v[i] < v[index]) {
      index = i;
    }
  }
  return index;
}

SplKernelTable g_spl_kernel_table = {};
pthread_once_t g_spl_kernel_once = PTHREAD_ONCE_INIT;

void BindKernelTable() {
  SplKernelTable& t = g_spl_kernel_table;
  t.cross_correlate = SplCrossCorrelate;
  t.decimate_fast = SplDecimateFast;
  t.peak_abs16 = SplPeakAbs16;
  t.peak_abs32 = SplPeakAbs32;
  t.peak16 = SplPeak16;
  t.peak32 = SplPeak32;
  t.lowest16 = SplLowest16;
  t.lowest32 = SplLowest32;
  t.scale_add_round = SplScaleAddRound;
}

}  // namespace spl_vector_internal

using namespace spl_vector_internal;  // NOLINT

void SplFill16(int16_t* vector, int16_t value, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    vector[i] = value;
  }
}

void SplFill32(int32_t* vector, int32_t value, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    vector[i] = value;
  }
}

void SplZero16(int16_t* vector, size_t length) {
  if (length > 0) {
    memset(vector, 0, length * sizeof(int16_t));
  }
}

void SplZero32(int32_t* vector, size_t length) {
  if (length > 0) {
    memset(vector, 0, length * sizeof(int32_t));
  }
}

void SplCopyReversed(int16_t* destination_last,
                     const int16_t* source,
                     size_t length) {
  for (size_t i = 0; i < length; ++i) {
    *(destination_last - static_cast<ptrdiff_t>(i)) = source[i];
  }
}

void SplCopyTail(const int16_t* input,
                 size_t length,
                 size_t count,
                 int16_t* output) {
  if (count > 0) {
    memmove(output, input + (length - count), count * sizeof(int16_t));
  }
}

void SplShift16(int16_t* output,
                size_t length,
                const int16_t* input,
                int shift) {
  const bool blocks = Disjoint(output, length, input, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>(ShiftSigned32(input[i], shift));
  });
}

void SplShift32(int32_t* output,
                size_t length,
                const int32_t* input,
                int shift) {
  const bool blocks = Disjoint(output, length, input, length * 4);
  Elementwise(output, length, blocks,
              [&](size_t i) { return ShiftSigned32(input[i], shift); });
}

void SplShift32To16(int16_t* output,
                    size_t length,
                    const int32_t* input,
                    int shift) {
  const bool blocks = Disjoint(output, length, input, length * 4);
  Elementwise(output, length, blocks, [&](size_t i) {
    const int32_t v = shift >= 0 ? (input[i] >> (shift & 31))
                                 : ShiftLeftWrap(input[i], NegatedCount(shift));
    return SplSaturate16(v);
  });
}

void SplScale(const int16_t* input,
              int16_t* output,
              int16_t gain,
              size_t length,
              int shift) {
  const bool blocks = Disjoint(output, length, input, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>((gain * input[i]) >> (shift & 31));
  });
}

void SplScaleSat(const int16_t* input,
                 int16_t* output,
                 int16_t gain,
                 size_t length,
                 int shift) {
  const bool blocks = Disjoint(output, length, input, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return SplSaturate16((gain * input[i]) >> (shift & 31));
  });
}

void SplScaleAddTwo(const int16_t* input1,
                    int16_t gain1,
                    int shift1,
                    const int16_t* input2,
                    int16_t gain2,
                    int shift2,
                    int16_t* output,
                    size_t length) {
  const bool blocks = Disjoint(output, length, input1, length * 2) &&
                      Disjoint(output, length, input2, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>(((gain1 * input1[i]) >> (shift1 & 31)) +
                                ((gain2 * input2[i]) >> (shift2 & 31)));
  });
}

int SplScaleAddRound(const int16_t* input1,
                     int16_t gain1,
                     const int16_t* input2,
                     int16_t gain2,
                     int shift,
                     int16_t* output,
                     size_t length) {
  if (input1 == nullptr || input2 == nullptr || output == nullptr ||
      length == 0 || shift < 0) {
    return -1;
  }
  const int s = shift & 31;
  const int32_t round = static_cast<int32_t>((1u << s) >> 1);
  const bool blocks = Disjoint(output, length, input1, length * 2) &&
                      Disjoint(output, length, input2, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    const int32_t sum =
        AddWrap(AddWrap(gain1 * input1[i], gain2 * input2[i]), round);
    return static_cast<int16_t>(sum >> s);
  });
  return 0;
}

void SplAffine(int16_t* output,
               const int16_t* input,
               int16_t gain,
               int32_t constant,
               int shift,
               size_t length) {
  const bool blocks = Disjoint(output, length, input, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>(AddWrap(gain * input[i], constant) >>
                                (shift & 31));
  });
}

void SplAffineAccumulate(int16_t* output,
                         const int16_t* input,
                         int16_t gain,
                         int32_t constant,
                         int shift,
                         size_t length) {
  const bool blocks = Disjoint(output, length, input, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    const int32_t term = AddWrap(gain * input[i], constant) >> (shift & 31);
    return static_cast<int16_t>(AddWrap(output[i], term));
  });
}

void SplAddShift(int16_t* output,
                 const int16_t* input1,
                 const int16_t* input2,
                 size_t length,
                 int shift) {
  const bool blocks = Disjoint(output, length, input1, length * 2) &&
                      Disjoint(output, length, input2, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>((input1[i] + input2[i]) >> (shift & 31));
  });
}

void SplMultiply(int16_t* output,
                 const int16_t* input,
                 const int16_t* window,
                 size_t length,
                 int shift) {
  const bool blocks = Disjoint(output, length, input, length * 2) &&
                      Disjoint(output, length, window, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>((input[i] * window[i]) >> (shift & 31));
  });
}

void SplMultiplyReversed(int16_t* output,
                         const int16_t* input,
                         const int16_t* window_last,
                         size_t length,
                         int shift) {
  const int16_t* window_first =
      length == 0 ? window_last : window_last - (length - 1);
  const bool blocks = Disjoint(output, length, input, length * 2) &&
                      Disjoint(output, length, window_first, length * 2);
  Elementwise(output, length, blocks, [&](size_t i) {
    return static_cast<int16_t>(
        (input[i] * *(window_last - static_cast<ptrdiff_t>(i))) >>
        (shift & 31));
  });
}

int16_t SplPeakAbs16(const int16_t* vector, size_t length) {
  int32_t lanes[kSearchStep] = {};
  size_t i = 0;
  for (; i + kSearchStep <= length; i += kSearchStep) {
    for (size_t j = 0; j < kSearchStep; ++j) {
      const int32_t x = vector[i + j];
      const int32_t m = x < 0 ? -x : x;
      lanes[j] = m > lanes[j] ? m : lanes[j];
    }
  }
  int32_t peak = 0;
  for (size_t j = 0; j < kSearchStep; ++j) {
    peak = lanes[j] > peak ? lanes[j] : peak;
  }
  for (; i < length; ++i) {
    const int32_t x = vector[i];
    const int32_t m = x < 0 ? -x : x;
    peak = m > peak ? m : peak;
  }
  return static_cast<int16_t>(peak > 32767 ? 32767 : peak);
}

int32_t SplPeakAbs32(const int32_t* vector, size_t length) {
  uint32_t lanes[kStep] = {};
  size_t i = 0;
  for (; i + kStep <= length; i += kStep) {
    for (size_t j = 0; j < kStep; ++j) {
      const uint32_t m = Magnitude32(vector[i + j]);
      lanes[j] = m > lanes[j] ? m : lanes[j];
    }
  }
  uint32_t peak = 0;
  for (size_t j = 0; j < kStep; ++j) {
    peak = lanes[j] > peak ? lanes[j] : peak;
  }
  for (; i < length; ++i) {
    const uint32_t m = Magnitude32(vector[i]);
    peak = m > peak ? m : peak;
  }
  return static_cast<int32_t>(peak > 2147483647u ? 2147483647u : peak);
}

int16_t SplPeak16(const int16_t* vector, size_t length) {
  return Extreme<int16_t, kSearchStep, true>(vector, length, -32768);
}

int32_t SplPeak32(const int32_t* vector, size_t length) {
  return Extreme<int32_t, kStep, true>(vector, length, INT32_MIN);
}

int16_t SplLowest16(const int16_t* vector, size_t length) {
  return Extreme<int16_t, kSearchStep, false>(vector, length, 32767);
}

int32_t SplLowest32(const int32_t* vector, size_t length) {
  return Extreme<int32_t, kStep, false>(vector, length, INT32_MAX);
}

size_t SplPeakAbsIndex16(const int16_t* vector, size_t length) {
  size_t index = 0;
  int32_t peak = 0;
  for (size_t i = 0; i < length; ++i) {
    const int32_t x = vector[i];
    const int32_t m = x < 0 ? -x : x;
    if (m > peak) {
      peak = m;
      index = i;
    }
  }
  return index;
}

size_t SplPeakIndex16(const int16_t* vector, size_t length) {
  return ExtremeIndex<int16_t, true>(vector, length);
}

size_t SplPeakIndex32(const int32_t* vector, size_t length) {
  return ExtremeIndex<int32_t, true>(vector, length);
}

size_t SplLowestIndex16(const int16_t* vector, size_t length) {
  return ExtremeIndex<int16_t, false>(vector, length);
}

size_t SplLowestIndex32(const int32_t* vector, size_t length) {
  return ExtremeIndex<int32_t, false>(vector, length);
}

float SplPeakAbsFloat(const float* vector, size_t length) {
  float peak = 0.0f;
  for (size_t i = 0; i < length; ++i) {
    const float m = vector[i] < 0.0f ? -vector[i] : vector[i];
    if (m > peak) {
      peak = m;
    }
  }
  return peak;
}

const SplKernelTable& SplKernels() {
  return g_spl_kernel_table;
}

int SplInitOnce() {
  return pthread_once(&g_spl_kernel_once, BindKernelTable);
}

}  // namespace nbr
