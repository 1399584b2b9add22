// Mixed-radix FFT and the MDCT of the CELT layer (fixed point), computing
// exactly what the reference fixed-point transforms compute.
#ifndef CODECS_TARSI_CELT_MDCT_H_
#define CODECS_TARSI_CELT_MDCT_H_

#include <cstdint>

#include "codecs/tarsi/celt/modes.h"

// In-place FFT of nfft complex values (re, im interleaved), no scaling; the
// input must already be in bit-reversed order.
void fft_core(const FftState* st, int32_t* fout);
// One radix-4 pass of fft_core over data (complex values interleaved):
// n groups mm complex values apart, each m butterflies whose twiddles step
// by fstride through `twiddles` (Q15 pairs). The generic form; the
// processor's form comes from kFftRadix4Table (cpu_support.h).
void fft_radix4_pass(int32_t* data,
                     int fstride,
                     const int16_t* twiddles,
                     int m,
                     int n,
                     int mm);
// One radix-3 pass of fft_core, arguments as for fft_radix4_pass; the
// processor's form comes from kFftRadix3Table.
void fft_radix3_pass(int32_t* data,
                     int fstride,
                     const int16_t* twiddles,
                     int m,
                     int n,
                     int mm);
// One radix-5 pass of fft_core, arguments as for fft_radix4_pass; the
// processor's form comes from kFftRadix5Table.
void fft_radix5_pass(int32_t* data,
                     int fstride,
                     const int16_t* twiddles,
                     int m,
                     int n,
                     int mm);
// Pre-rotation of the inverse MDCT: n4 complex values from the 2 * n4
// coefficients of `in` (taken with `stride`, from both ends), rotated by
// trig[i], trig[n4 + i] and stored at out[2 * bitrev[i]] (imaginary part
// first). in and out must not overlap. The processor's form comes from
// kMdctPreRotateTable.
void mdct_prerotate(const int32_t* in,
                    int32_t* out,
                    const int16_t* trig,
                    const int16_t* bitrev,
                    int n4,
                    int stride);
// Post-rotation of the inverse MDCT, in place over the 2 * n4 values of buf
// (n4 complex values), from both ends at once with trig[0 .. 2 * n4). The
// processor's form comes from kMdctPostRotateTable.
void mdct_postrotate(int32_t* buf, const int16_t* trig, int n4);
// Forward transforms of nfft complex values: a scaled copy in bit-reversed
// order, then fft_core. fft_inverse conjugates through the same butterflies
// without scaling. Input and output must be distinct buffers.
void fft_forward(const FftState* st, const int32_t* fin, int32_t* fout);
void fft_inverse(const FftState* st, const int32_t* fin, int32_t* fout);
// Windowed forward MDCT of N + overlap input samples (N = 1920 >> shift)
// into N/2 coefficients written with `stride`: fold, pre-rotation, FFT of
// N/4 points, post-rotation.
void mdct_forward(const MdctLookup* l,
                  const int32_t* in,
                  int32_t* out,
                  const int16_t* window,
                  int overlap,
                  int shift,
                  int stride,
                  int arch);
// Inverse MDCT of N/2 coefficients (taken with `stride`) into N + overlap
// windowed output samples of which the first overlap/2 mix with the
// previous frame; shift selects the size (1920 >> shift).
void mdct_backward(const MdctLookup* l,
                   const int32_t* in,
                   int32_t* out,
                   const int16_t* window,
                   int overlap,
                   int shift,
                   int stride,
                   int arch);

#endif  // CODECS_TARSI_CELT_MDCT_H_
