// Laplace-distributed integers of the CELT coarse energy (RFC 6716 4.3.2.1):
// probability fs of zero, geometric decay of the larger magnitudes, a floor
// of one count in 32768 for the tail.
#ifndef CODECS_TARSI_CELT_LAPLACE_H_
#define CODECS_TARSI_CELT_LAPLACE_H_

#include "codecs/tarsi/celt/entcode.h"

// Codes *value; a value beyond the representable tail is clamped and the
// coded value written back.
void laplace_symbol_encode(RangeEncoder* enc,
                           int* value,
                           unsigned fs,
                           int decay);
int laplace_symbol_decode(RangeDecoder* dec, unsigned fs, int decay);

#endif  // CODECS_TARSI_CELT_LAPLACE_H_
