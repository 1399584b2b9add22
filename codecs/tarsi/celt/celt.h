// Services the whole Tarsi codec shares: the fatal-error report behind every
// internal consistency check, the error and version texts of the programming
// interface, and the CELT signal services used by both encoder and decoder.
// Everything here is reentrant; the texts are constants.
#ifndef CODECS_TARSI_CELT_CELT_H_
#define CODECS_TARSI_CELT_CELT_H_

#include <cstdint>

#include "codecs/tarsi/src/tarsi_defines.h"

// Writes "Fatal (internal) error in <file>, line <line>: <message>" to the
// standard error stream and aborts the process. Reached only by invariants no
// input can break; damaged packets are reported through result codes.
[[noreturn]] void fatal_internal_error(const char* message,
                                       const char* file,
                                       int line);

// Text of a result code 0..-7; "unknown error" for any other value.
const char* tarsi_strerror(int error);

// "libtarsi 1.3.1-fixed".
const char* tarsi_get_version_string();

// CELT upsampling factor of a Tarsi sampling rate (48000 -> 1 ... 8000 -> 6).
int upsampling_factor(int32_t rate);

// Pitch pre-/post-filter: filters n samples of x into y, cross-fading from
// the old filter (t0, g0, tapset0) to the new one (t1, g1, tapset1) over the
// overlap. x must hold history down to max(t0, t1) + 2 samples before it.
void pitch_comb_filter(int32_t* y,
                       int32_t* x,
                       int t0,
                       int t1,
                       int n,
                       int16_t g0,
                       int16_t g1,
                       int tapset0,
                       int tapset1,
                       const int16_t* window,
                       int overlap,
                       int arch);

// Constant part of the pitch filter: for i in [0, n)
//   y[i] = x[i] + g10 * x[i-t] + g11 * (x[i-t+1] + x[i-t-1])
//               + g12 * (x[i-t+2] + x[i-t-2])   (products floored in Q15),
// saturated to the signal range. y may equal x (the decoder's recursive
// post-filter) when t >= 15; the samples are produced in order, so each
// reads the already filtered values t - 2 and more samples back.
void comb_filter_const(int32_t* y,
                       const int32_t* x,
                       int t,
                       int n,
                       int16_t g10,
                       int16_t g11,
                       int16_t g12);
// Cross-fade part of the pitch filter over n samples: the old filter (t0,
// gains[0..2]) weighted by 1 - window^2, the new one (t1, gains[3..5]) by
// window^2. Same in-place rule as comb_filter_const, with t0, t1 >= 15.
void comb_filter_fade(int32_t* y,
                      const int32_t* x,
                      int t0,
                      int t1,
                      int n,
                      const int16_t gains[6],
                      const int16_t* window);

struct OpusMdcCustomMode;

// Pre-emphasis of N samples (every `stride`-th of pcm, at 1/upsample of the
// rate with zeros between) into the 32-bit signal domain (<< 12), with the
// filter memory carried in *memory.
void apply_preemphasis(const int16_t* pcm,
                       int32_t* out,
                       int N,
                       int stride,
                       int upsample,
                       const int16_t* coefficients,
                       int32_t* memory,
                       int clip);

// Forward MDCT analysis of CC channels of (block size x B + overlap) samples
// each (channel c at c x (B x N + overlap)): per channel and block one
// mdct_forward, blocks interleaved in the output (channel c at c x B x N).
// short_blocks is 0 (one long block) or the block count. Two input channels
// coded as one are averaged; with upsample > 1 the first B x N / upsample
// bins are scaled by upsample and the rest cleared.
void frame_mdct_analysis(const OpusMdcCustomMode* mode,
                         int short_blocks,
                         const int32_t* in,
                         int32_t* out,
                         int C,
                         int CC,
                         int LM,
                         int upsample,
                         int arch);

// Checks an internal invariant; `text` is the condition as it reads in the
// report ("assertion failed: <text>").
#define TARSI_CHECK(cond, text)                                            \
  do {                                                                     \
    if (!(cond))                                                           \
      fatal_internal_error("assertion failed: " text, __FILE__, __LINE__); \
  } while (0)

#endif  // CODECS_TARSI_CELT_CELT_H_
