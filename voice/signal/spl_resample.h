/*
 * Fixed-ratio resamplers of 16-bit audio and the QMF band split.
 *
 * Two filter kinds: polyphase half-band filters of first-order all-pass
 * sections (factors of two) and short fractional FIR kernels (3:2, 4:3, 11:8,
 * 16:11). Eight composite paths convert one 10 ms block between 48 kHz and
 * 16 or 8 kHz and between the 22 kHz rate (22000 samples per second) and 16
 * or 8 kHz; each keeps its filter history in a state record zeroed by its
 * reset and needs an int32 scratch array of the size named below (nothing is
 * kept in it between calls). SplDownsampleBy2 and SplUpsampleBy2 halve or
 * double any block; the QMF pair splits a block into a low and a high
 * half-rate band and merges them again.
 *
 * Every routine is reentrant; a state belongs to one stream.
 */
#ifndef VOICE_SIGNAL_SPL_RESAMPLE_H_
#define VOICE_SIGNAL_SPL_RESAMPLE_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

// Scratch words each path needs.
constexpr size_t kSplResample48To16Scratch = 496;
constexpr size_t kSplResample16To48Scratch = 336;
constexpr size_t kSplResample48To8Scratch = 496;
constexpr size_t kSplResample8To48Scratch = 424;
constexpr size_t kSplResample22To16Scratch = 104;
constexpr size_t kSplResample16To22Scratch = 88;
constexpr size_t kSplResample22To8Scratch = 126;
constexpr size_t kSplResample8To22Scratch = 98;

// The longest band the QMF pair accepts (its work buffers hold this many).
constexpr size_t kSplQmfMaxBand = 320;

struct SplResample48To16State {
  int32_t s_48_48[16];
  int32_t s_48_32[8];
  int32_t s_32_16[8];
};
struct SplResample16To48State {
  int32_t s_16_32[8];
  int32_t s_32_24[8];
  int32_t s_24_48[8];
};
struct SplResample48To8State {
  int32_t s_48_24[8];
  int32_t s_24_24[16];
  int32_t s_24_16[8];
  int32_t s_16_8[8];
};
struct SplResample8To48State {
  int32_t s_8_16[8];
  int32_t s_16_12[8];
  int32_t s_12_24[8];
  int32_t s_24_48[8];
};
struct SplResample22To16State {
  int32_t s_22_44[8];
  int32_t s_44_32[8];
  int32_t s_32_16[8];
};
struct SplResample16To22State {
  int32_t s_16_32[8];
  int32_t s_32_22[8];
};
struct SplResample22To8State {
  int32_t s_22_22[16];
  int32_t s_22_16[8];
  int32_t s_16_8[8];
};
struct SplResample8To22State {
  int32_t s_8_16[8];
  int32_t s_16_11[8];
  int32_t s_11_22[8];
};

// The paths: one block each (480, 160, 80 or 220 samples in).
void SplResample48To16(const int16_t* in,
                       int16_t* out,
                       SplResample48To16State* state,
                       int32_t* scratch);
void SplResample16To48(const int16_t* in,
                       int16_t* out,
                       SplResample16To48State* state,
                       int32_t* scratch);
void SplResample48To8(const int16_t* in,
                      int16_t* out,
                      SplResample48To8State* state,
                      int32_t* scratch);
void SplResample8To48(const int16_t* in,
                      int16_t* out,
                      SplResample8To48State* state,
                      int32_t* scratch);
void SplResample22To16(const int16_t* in,
                       int16_t* out,
                       SplResample22To16State* state,
                       int32_t* scratch);
void SplResample16To22(const int16_t* in,
                       int16_t* out,
                       SplResample16To22State* state,
                       int32_t* scratch);
void SplResample22To8(const int16_t* in,
                      int16_t* out,
                      SplResample22To8State* state,
                      int32_t* scratch);
void SplResample8To22(const int16_t* in,
                      int16_t* out,
                      SplResample8To22State* state,
                      int32_t* scratch);

void SplResetResample48To16(SplResample48To16State* state);
void SplResetResample16To48(SplResample16To48State* state);
void SplResetResample48To8(SplResample48To8State* state);
void SplResetResample8To48(SplResample8To48State* state);
void SplResetResample22To16(SplResample22To16State* state);
void SplResetResample16To22(SplResample16To22State* state);
void SplResetResample22To8(SplResample22To8State* state);
void SplResetResample8To22(SplResample8To22State* state);

// Halves (len / 2 outputs; an odd last sample is ignored) or doubles the
// rate; `state` is 8 words zeroed by the caller before the first call.
void SplDownsampleBy2(const int16_t* in,
                      size_t len,
                      int16_t* out,
                      int32_t* state);
void SplUpsampleBy2(const int16_t* in,
                    size_t len,
                    int16_t* out,
                    int32_t* state);

// Half-band building blocks (int32 data is Q0 or Q15 with a half offset).
void SplHalveIntToShort(int32_t* in, int32_t len, int16_t* out, int32_t* state);
void SplHalveShortToInt(const int16_t* in,
                        int32_t len,
                        int32_t* out,
                        int32_t* state);
void SplDoubleShortToInt(const int16_t* in,
                         int32_t len,
                         int32_t* out,
                         int32_t* state);
void SplDoubleIntToInt(const int32_t* in,
                       int32_t len,
                       int32_t* out,
                       int32_t* state);
void SplDoubleIntToShort(const int32_t* in,
                         int32_t len,
                         int16_t* out,
                         int32_t* state);
void SplHalfBandShortToInt(const int16_t* in,
                           int32_t len,
                           int32_t* out,
                           int32_t* state);
void SplHalfBandIntToInt(const int32_t* in,
                         int32_t len,
                         int32_t* out,
                         int32_t* state);

// Fractional kernels over `blocks` blocks (Q0 in, Q15 with offset out).
void SplResample48To32Kernel(const int32_t* in, int32_t* out, size_t blocks);
void SplResample32To24Kernel(const int32_t* in, int32_t* out, size_t blocks);
void SplResample44To32Kernel(const int32_t* in, int32_t* out, size_t blocks);
void SplResample32To22Kernel(const int32_t* in, int32_t* out, size_t blocks);

// The QMF all-pass cascade; `in` is overwritten, `state` is 6 words.
void SplAllPassQmf(int32_t* in,
                   size_t len,
                   int32_t* out,
                   const uint16_t* coefficients,
                   int32_t* state);
// Splits in[0 .. in_length-1] into in_length / 2 low and high band samples.
// Writes nothing for an input above 2 * kSplQmfMaxBand samples.
void SplQmfAnalysis(const int16_t* in,
                    size_t in_length,
                    int16_t* low,
                    int16_t* high,
                    int32_t* state1,
                    int32_t* state2);
// Merges `band` low and high samples into 2 * band output samples. Writes
// nothing for a band above kSplQmfMaxBand.
void SplQmfSynthesis(const int16_t* low,
                     const int16_t* high,
                     size_t band,
                     int16_t* out,
                     int32_t* state1,
                     int32_t* state2);

}  // namespace nbr

#endif  // VOICE_SIGNAL_SPL_RESAMPLE_H_
