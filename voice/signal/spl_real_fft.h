/*
 * In-place real discrete Fourier transform of a block of n floats, n a power
 * of two (Ooura's radix-4 split real DFT): a complex FFT of length n / 2 on
 * the interleaved data and a pass that separates the real signal's spectrum.
 *
 * Forward (isgn >= 0) result: a[0] = R[0], a[1] = R[n/2], a[2k] = R[k] and
 * a[2k+1] = I[k] for 1 <= k < n/2, with R[k] = sum a[j] cos(2 pi j k / n)
 * and I[k] = sum a[j] sin(2 pi j k / n) (the sine with a plus sign). The
 * inverse (isgn < 0) takes that layout back; neither direction scales, so
 * forward then inverse returns the block times n / 2.
 *
 * The caller owns `ip` (at least 2 + sqrt(n / 2) entries, ip[0] and ip[1]
 * zeroed before the first call) and `w` (n / 2 floats); the first call of a
 * size builds the tables there and later calls reuse them. Reentrant when
 * every thread has its own ip and w. No allocation. A length below 2 or not
 * a power of two leaves the block and the tables untouched.
 */
#ifndef VOICE_SIGNAL_SPL_REAL_FFT_H_
#define VOICE_SIGNAL_SPL_REAL_FFT_H_

#include <stddef.h>

namespace nbr {

void SplRealFft(size_t n, int isgn, float* a, size_t* ip, float* w);

// The bit-reversal permutation of the transform on a block of n floats;
// ip[0..] is scratch for its offsets.
void SplFftBitReverse(size_t n, size_t* ip, float* a);

}  // namespace nbr

#endif  // VOICE_SIGNAL_SPL_REAL_FFT_H_
