#include "codecs/tarsi/celt/entenc.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"

namespace entenc {

constexpr uint32_t kCodeTop = 1u << 31;
constexpr uint32_t kCodeBot = kCodeTop >> 8;
constexpr int kCodeShift = 23;
constexpr unsigned kSymMax = 255;
constexpr int kWindowSize = 32;

int WriteByte(RangeEncoder* enc, unsigned value) {
  if (enc->offs + enc->end_offs >= enc->capacity)
    return -1;
  enc->buf[enc->offs++] = static_cast<uint8_t>(value);
  return 0;
}

int WriteByteAtEnd(RangeEncoder* enc, unsigned value) {
  if (enc->offs + enc->end_offs >= enc->capacity)
    return -1;
  enc->buf[enc->capacity - ++enc->end_offs] = static_cast<uint8_t>(value);
  return 0;
}

// Outputs one octet of the code register, holding back 0xFF octets until it
// is known whether a carry turns them into 0x00.
void CarryOut(RangeEncoder* enc, unsigned c) {
  if (c != kSymMax) {
    const unsigned carry = c >> 8;
    if (enc->rem >= 0)
      enc->error |= WriteByte(enc, enc->rem + carry);
    if (enc->ext > 0) {
      const unsigned sym = (kSymMax + carry) & kSymMax;
      do {
        enc->error |= WriteByte(enc, sym);
      } while (--enc->ext > 0);
    }
    enc->rem = static_cast<int32_t>(c & kSymMax);
  } else {
    enc->ext++;
  }
}

void Normalize(RangeEncoder* enc) {
  while (enc->rng <= kCodeBot) {
    CarryOut(enc, enc->val >> kCodeShift);
    enc->val = (enc->val << 8) & (kCodeTop - 1);
    enc->rng <<= 8;
    enc->total_bits += 8;
  }
}

}  // namespace entenc

void range_enc_init(RangeEncoder* enc, uint8_t* buf, uint32_t capacity) {
  enc->buf = buf;
  enc->capacity = capacity;
  enc->end_offs = 0;
  enc->end_window = 0;
  enc->end_bits = 0;
  enc->total_bits = 33;
  enc->offs = 0;
  enc->rng = entenc::kCodeTop;
  enc->val = 0;
  enc->ext = 0;
  enc->rem = -1;
  enc->error = 0;
}

void range_enc_reset(RangeEncoder* enc) {
  range_enc_init(enc, enc->buf, 1500);
}

void range_encode(RangeEncoder* enc, unsigned fl, unsigned fh, unsigned ft) {
  const uint32_t r = enc->rng / ft;
  if (fl > 0) {
    enc->val += enc->rng - r * (ft - fl);
    enc->rng = r * (fh - fl);
  } else {
    enc->rng -= r * (ft - fh);
  }
  entenc::Normalize(enc);
}

void range_encode_bin(RangeEncoder* enc, unsigned fl, unsigned fh, int bits) {
  const uint32_t r = enc->rng >> bits;
  if (fl > 0) {
    enc->val += enc->rng - r * ((1u << bits) - fl);
    enc->rng = r * (fh - fl);
  } else {
    enc->rng -= r * ((1u << bits) - fh);
  }
  entenc::Normalize(enc);
}

void range_enc_bit_logp(RangeEncoder* enc, int bit, unsigned logp) {
  uint32_t r = enc->rng;
  const uint32_t l = enc->val;
  const uint32_t s = r >> logp;
  r -= s;
  if (bit)
    enc->val = l + r;
  enc->rng = bit ? s : r;
  entenc::Normalize(enc);
}

void range_enc_icdf(RangeEncoder* enc,
                    int symbol,
                    const uint8_t* icdf,
                    unsigned ftb) {
  const uint32_t r = enc->rng >> ftb;
  if (symbol > 0) {
    enc->val += enc->rng - r * icdf[symbol - 1];
    enc->rng = r * (icdf[symbol - 1] - icdf[symbol]);
  } else {
    enc->rng -= r * icdf[symbol];
  }
  entenc::Normalize(enc);
}

void range_enc_uint(RangeEncoder* enc, uint32_t fl, uint32_t ft) {
  TARSI_CHECK(ft > 1, "_ft>1");
  ft--;
  int ftb = 32 - __builtin_clz(ft);
  if (ftb > 8) {
    ftb -= 8;
    const unsigned ft1 = (ft >> ftb) + 1;
    range_encode(enc, fl >> ftb, (fl >> ftb) + 1, ft1);
    range_enc_bits(enc, fl & ((1u << ftb) - 1), ftb);
  } else {
    range_encode(enc, fl, fl + 1, ft + 1);
  }
}

void range_enc_bits(RangeEncoder* enc, uint32_t value, unsigned bits) {
  uint32_t window = enc->end_window;
  int used = enc->end_bits;
  TARSI_CHECK(bits > 0, "_bits>0");
  if (used + static_cast<int>(bits) > entenc::kWindowSize) {
    do {
      enc->error |= entenc::WriteByteAtEnd(enc, window & 0xFF);
      window >>= 8;
      used -= 8;
    } while (used >= 8);
  }
  window |= value << used;
  used += bits;
  enc->end_window = window;
  enc->end_bits = used;
  enc->total_bits += bits;
}

void range_enc_patch_initial_bits(RangeEncoder* enc,
                                  unsigned value,
                                  unsigned nbits) {
  TARSI_CHECK(nbits <= 8, "_nbits<=EC_SYM_BITS");
  const int shift = 8 - nbits;
  const unsigned mask = ((1u << nbits) - 1) << shift;
  if (enc->offs > 0) {
    enc->buf[0] = static_cast<uint8_t>((enc->buf[0] & ~mask) | value << shift);
  } else if (enc->rem >= 0) {
    enc->rem = static_cast<int32_t>((enc->rem & ~mask) | value << shift);
  } else if (enc->rng <= (entenc::kCodeTop >> nbits)) {
    enc->val =
        (enc->val & ~(static_cast<uint32_t>(mask) << entenc::kCodeShift)) |
        static_cast<uint32_t>(value) << (entenc::kCodeShift + shift);
  } else {
    enc->error = -1;
  }
}

void range_enc_shrink(RangeEncoder* enc, uint32_t size) {
  TARSI_CHECK(enc->offs + enc->end_offs <= size,
              "_this->offs+_this->end_offs<=_size");
  memmove(enc->buf + size - enc->end_offs,
          enc->buf + enc->capacity - enc->end_offs, enc->end_offs);
  enc->capacity = size;
}

void range_enc_done(RangeEncoder* enc) {
  // Output the fewest bits that keep the decoder inside the final range.
  int l = 32 - (32 - __builtin_clz(enc->rng));
  uint32_t msk = (entenc::kCodeTop - 1) >> l;
  uint32_t end = (enc->val + msk) & ~msk;
  if ((end | msk) >= enc->val + enc->rng) {
    l++;
    msk >>= 1;
    end = (enc->val + msk) & ~msk;
  }
  while (l > 0) {
    entenc::CarryOut(enc, end >> entenc::kCodeShift);
    end = (end << 8) & (entenc::kCodeTop - 1);
    l -= 8;
  }
  if (enc->rem >= 0 || enc->ext > 0)
    entenc::CarryOut(enc, 0);
  uint32_t window = enc->end_window;
  int used = enc->end_bits;
  while (used >= 8) {
    enc->error |= entenc::WriteByteAtEnd(enc, window & 0xFF);
    window >>= 8;
    used -= 8;
  }
  if (enc->error)
    return;
  memset(enc->buf + enc->offs, 0, enc->capacity - enc->offs - enc->end_offs);
  if (used > 0) {
    if (enc->end_offs >= enc->capacity) {
      enc->error = -1;
    } else {
      l = -l;
      // The raw bits would overlap the range-coded octets: keep what fits.
      if (enc->offs + enc->end_offs >= enc->capacity && l < used) {
        window &= (1u << l) - 1;
        enc->error = -1;
      }
      enc->buf[enc->capacity - enc->end_offs - 1] |=
          static_cast<uint8_t>(window);
    }
  }
}
