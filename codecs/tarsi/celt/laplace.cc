#include "codecs/tarsi/celt/laplace.h"

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"

namespace laplace {

constexpr unsigned kMinP = 1;
constexpr int kNMin = 16;

unsigned Freq1(unsigned fs0, int decay) {
  const unsigned ft = 32768 - kMinP * (2 * kNMin) - fs0;
  return ft * static_cast<int32_t>(16384 - decay) >> 15;
}

}  // namespace laplace

void laplace_symbol_encode(RangeEncoder* enc,
                           int* value,
                           unsigned fs,
                           int decay) {
  unsigned fl = 0;
  int val = *value;
  if (val) {
    const int s = -(val < 0);
    val = (val + s) ^ s;
    fl = fs;
    fs = laplace::Freq1(fs, decay);
    int i;
    for (i = 1; fs > 0 && i < val; i++) {
      fs *= 2;
      fl += fs + 2 * laplace::kMinP;
      fs = (fs * static_cast<int32_t>(decay)) >> 15;
    }
    if (!fs) {
      int ndi_max = (32768 - fl + laplace::kMinP - 1);
      ndi_max = (ndi_max - s) >> 1;
      const int di = val - i < ndi_max - 1 ? val - i : ndi_max - 1;
      fl += (2 * di + 1 + s) * laplace::kMinP;
      fs = laplace::kMinP < 32768 - fl ? laplace::kMinP : 32768 - fl;
      *value = (i + di + s) ^ s;
    } else {
      fs += laplace::kMinP;
      fl += fs & ~s;
    }
  }
  range_encode_bin(enc, fl, fl + fs, 15);
}

int laplace_symbol_decode(RangeDecoder* dec, unsigned fs, int decay) {
  int val = 0;
  const unsigned fm = range_decode_bin(dec, 15);
  unsigned fl = 0;
  if (fm >= fs) {
    val++;
    fl = fs;
    fs = laplace::Freq1(fs, decay) + laplace::kMinP;
    while (fs > laplace::kMinP && fm >= fl + 2 * fs) {
      fs *= 2;
      fl += fs;
      fs = ((fs - 2 * laplace::kMinP) * static_cast<int32_t>(decay)) >> 15;
      fs += laplace::kMinP;
      val++;
    }
    if (fs <= laplace::kMinP) {
      const int di = (fm - fl) >> 1;
      val += di;
      fl += 2 * di * laplace::kMinP;
    }
    if (fm < fl + fs)
      val = -val;
    else
      fl += fs;
  }
  range_dec_update(dec, fl, fl + fs < 32768 ? fl + fs : 32768, 32768);
  return val;
}
