#include "codecs/tarsi/celt/entdec.h"

#include "codecs/tarsi/celt/celt.h"

namespace entdec {

constexpr uint32_t kCodeTop = 1u << 31;
constexpr uint32_t kCodeBot = kCodeTop >> 8;
constexpr unsigned kSymMax = 255;

int ReadByte(RangeDecoder* dec) {
  return dec->offs < dec->capacity ? dec->buf[dec->offs++] : 0;
}

int ReadByteFromEnd(RangeDecoder* dec) {
  return dec->end_offs < dec->capacity
             ? dec->buf[dec->capacity - ++dec->end_offs]
             : 0;
}

void Normalize(RangeDecoder* dec) {
  while (dec->rng <= kCodeBot) {
    dec->total_bits += 8;
    dec->rng <<= 8;
    int sym = dec->rem;
    dec->rem = ReadByte(dec);
    sym = (sym << 8 | dec->rem) >> 1;
    dec->val = ((dec->val << 8) + (kSymMax & ~sym)) & (kCodeTop - 1);
  }
}

}  // namespace entdec

void range_dec_init(RangeDecoder* dec, const uint8_t* buf, uint32_t length) {
  // The decoder never writes through `buf`.
  dec->buf = const_cast<uint8_t*>(buf);
  dec->capacity = buf ? length : 0;
  dec->end_offs = 0;
  dec->end_window = 0;
  dec->end_bits = 0;
  dec->total_bits = 9;
  dec->offs = 0;
  dec->rng = 128;
  dec->rem = entdec::ReadByte(dec);
  dec->val = dec->rng - 1 - (dec->rem >> 1);
  dec->ext = 0;
  dec->error = 0;
  entdec::Normalize(dec);
}

unsigned range_decode(RangeDecoder* dec, unsigned ft) {
  dec->ext = dec->rng / ft;
  const unsigned s = dec->val / dec->ext;
  return ft - (s + 1 < ft ? s + 1 : ft);
}

unsigned range_decode_bin(RangeDecoder* dec, unsigned bits) {
  dec->ext = dec->rng >> bits;
  const unsigned s = dec->val / dec->ext;
  const unsigned ft = 1u << bits;
  return ft - (s + 1 < ft ? s + 1 : ft);
}

void range_dec_update(RangeDecoder* dec,
                      unsigned fl,
                      unsigned fh,
                      unsigned ft) {
  const uint32_t s = dec->ext * (ft - fh);
  dec->val -= s;
  dec->rng = fl > 0 ? dec->ext * (fh - fl) : dec->rng - s;
  entdec::Normalize(dec);
}

int range_dec_bit_logp(RangeDecoder* dec, unsigned logp) {
  const uint32_t r = dec->rng;
  const uint32_t d = dec->val;
  const uint32_t s = r >> logp;
  const int ret = d < s;
  if (!ret)
    dec->val = d - s;
  dec->rng = ret ? s : r - s;
  entdec::Normalize(dec);
  return ret;
}

int range_dec_icdf(RangeDecoder* dec, const uint8_t* icdf, unsigned ftb) {
  uint32_t s = dec->rng;
  const uint32_t d = dec->val;
  const uint32_t r = s >> ftb;
  int ret = -1;
  uint32_t t;
  do {
    t = s;
    s = r * icdf[++ret];
  } while (d < s);
  dec->val = d - s;
  dec->rng = t - s;
  entdec::Normalize(dec);
  return ret;
}

uint32_t range_dec_uint(RangeDecoder* dec, uint32_t ft) {
  TARSI_CHECK(ft > 1, "_ft>1");
  ft--;
  int ftb = 32 - __builtin_clz(ft);
  if (ftb > 8) {
    ftb -= 8;
    const unsigned ft1 = (ft >> ftb) + 1;
    const unsigned s = range_decode(dec, ft1);
    range_dec_update(dec, s, s + 1, ft1);
    const uint32_t t =
        static_cast<uint32_t>(s) << ftb | range_dec_bits(dec, ftb);
    if (t <= ft)
      return t;
    dec->error = 1;
    return ft;
  }
  ft++;
  const unsigned s = range_decode(dec, ft);
  range_dec_update(dec, s, s + 1, ft);
  return s;
}

uint32_t range_dec_bits(RangeDecoder* dec, unsigned bits) {
  uint32_t window = dec->end_window;
  int available = dec->end_bits;
  if (static_cast<unsigned>(available) < bits) {
    do {
      window |= static_cast<uint32_t>(entdec::ReadByteFromEnd(dec))
                << available;
      available += 8;
    } while (available <= 24);
  }
  const uint32_t ret = window & ((1u << bits) - 1u);
  window >>= bits;
  available -= bits;
  dec->end_window = window;
  dec->end_bits = available;
  dec->total_bits += bits;
  return ret;
}
