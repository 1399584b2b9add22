// Range encoder operations (see entcode.h). An octet that does not fit the
// buffer is dropped and sets `error` to -1; callers test it after
// range_enc_done.
#ifndef CODECS_TARSI_CELT_ENTENC_H_
#define CODECS_TARSI_CELT_ENTENC_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"

void range_enc_init(RangeEncoder* enc, uint8_t* buf, uint32_t capacity);
// As range_enc_init on the same buffer with a capacity of 1500.
void range_enc_reset(RangeEncoder* enc);
void range_encode(RangeEncoder* enc, unsigned fl, unsigned fh, unsigned ft);
void range_encode_bin(RangeEncoder* enc, unsigned fl, unsigned fh, int bits);
void range_enc_bit_logp(RangeEncoder* enc, int bit, unsigned logp);
void range_enc_icdf(RangeEncoder* enc,
                    int symbol,
                    const uint8_t* icdf,
                    unsigned ftb);
void range_enc_uint(RangeEncoder* enc, uint32_t fl, uint32_t ft);
void range_enc_bits(RangeEncoder* enc, uint32_t value, unsigned bits);
void range_enc_patch_initial_bits(RangeEncoder* enc,
                                  unsigned value,
                                  unsigned nbits);
void range_enc_shrink(RangeEncoder* enc, uint32_t size);
void range_enc_done(RangeEncoder* enc);

#endif  // CODECS_TARSI_CELT_ENTENC_H_
