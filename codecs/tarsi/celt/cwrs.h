// Pulse vector (PVQ) codewords: the number of vectors of n integers whose
// magnitudes sum to k, and the mapping between a vector and its index.
#ifndef CODECS_TARSI_CELT_CWRS_H_
#define CODECS_TARSI_CELT_CWRS_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"

// Largest dimension and pulse count the codeword tables cover.
#define CELT_PVQ_MAX_N 208
#define CELT_PVQ_MAX_K 208

// U(n, k) modulo 2^32 (n, k <= CELT_PVQ_MAX_N).
uint32_t celt_pvq_u(int n, int k);
// V(n, k) = U(n, k) + U(n, k + 1): the number of codewords.
inline uint32_t celt_pvq_v(int n, int k) {
  return celt_pvq_u(n, k) + celt_pvq_u(n, k + 1);
}
// Decodes a vector of n values with k pulses; returns its squared norm.
int32_t pvq_index_decode(int* y, int n, int k, RangeDecoder* dec);
void pvq_index_encode(const int* y, int n, int k, RangeEncoder* enc);
// Bits (in 1/2^frac) needed for 0..maxk pulses in n dimensions.
void get_required_bits(int16_t* bits, int n, int maxk, int frac);
// Whether V(n, k) fits in 32 bits.
int fits_in32(int n, int k);

#endif  // CODECS_TARSI_CELT_CWRS_H_
