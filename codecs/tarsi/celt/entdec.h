// Range decoder operations (see entcode.h). Reads past the data yield zero
// octets; the only decoder error is an out-of-range range_dec_uint value
// (clamped, `error` = 1).
#ifndef CODECS_TARSI_CELT_ENTDEC_H_
#define CODECS_TARSI_CELT_ENTDEC_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"

void range_dec_init(RangeDecoder* dec, const uint8_t* buf, uint32_t length);
unsigned range_decode(RangeDecoder* dec, unsigned ft);
unsigned range_decode_bin(RangeDecoder* dec, unsigned bits);
void range_dec_update(RangeDecoder* dec, unsigned fl, unsigned fh, unsigned ft);
int range_dec_bit_logp(RangeDecoder* dec, unsigned logp);
int range_dec_icdf(RangeDecoder* dec, const uint8_t* icdf, unsigned ftb);
uint32_t range_dec_uint(RangeDecoder* dec, uint32_t ft);
uint32_t range_dec_bits(RangeDecoder* dec, unsigned bits);

#endif  // CODECS_TARSI_CELT_ENTDEC_H_
