#include "codecs/vexovc1/cabac_decoder.h"

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

constexpr int32_t kCabacBits = 16;
constexpr int32_t kCabacMask = (1 << kCabacBits) - 1;

// Damaged data can push `low` out of the range valid data keeps it in; the
// arithmetic then wraps instead of overflowing.
inline int32_t CabacWrap(uint32_t value) {
  return static_cast<int32_t>(value);
}

inline int32_t CabacOctet(const CabacDecoder* decoder, const uint8_t* p) {
  return p < decoder->end ? *p : 0;
}

// Loads 16 bits below the look-ahead of a bypass step.
inline void CabacRefill(CabacDecoder* decoder) {
  decoder->low =
      CabacWrap(static_cast<uint32_t>(decoder->low) +
                static_cast<uint32_t>(
                    (CabacOctet(decoder, decoder->cur) << 9) +
                    (CabacOctet(decoder, decoder->cur + 1) << 1) - kCabacMask));
  if (decoder->cur < decoder->end)
    decoder->cur += 2;
}

// Loads 16 bits at the position the renormalisation left free.
inline void CabacRefill2(CabacDecoder* decoder) {
  uint32_t index = (static_cast<uint32_t>(decoder->low) ^
                    (static_cast<uint32_t>(decoder->low) - 1u)) >>
                   (kCabacBits - 1);
  if (index > 511)
    index = 511;
  int shift = 7 - kCabacNormShift[index];
  int32_t bits = (CabacOctet(decoder, decoder->cur) << 9) +
                 (CabacOctet(decoder, decoder->cur + 1) << 1) - kCabacMask;
  decoder->low = CabacWrap(static_cast<uint32_t>(decoder->low) +
                           (static_cast<uint32_t>(bits) << shift));
  if (decoder->cur < decoder->end)
    decoder->cur += 2;
}

}  // namespace

void cabac_init_decoder(CabacDecoder* decoder,
                        const uint8_t* data,
                        uint32_t length) {
  decoder->start = data;
  decoder->end = data + length;
  decoder->cur = data;
  int32_t b0 = CabacOctet(decoder, data);
  int32_t b1 = CabacOctet(decoder, data + 1);
  int32_t b2 = CabacOctet(decoder, data + 2);
  decoder->low = ((b0 << 18) | (b1 << 10) | (b2 << 2)) + 2;
  decoder->range = 510;
  decoder->cur = data + (length < 3 ? length : 3);
}

int decode_decision(CabacDecoder* decoder, uint8_t* state) {
  int s = *state;
  int32_t lps = kCabacLpsRange[2 * (decoder->range & 0xC0) + s];
  decoder->range -= lps;
  int bin;
  if ((decoder->range << (kCabacBits + 1)) < decoder->low) {
    decoder->low =
        CabacWrap(static_cast<uint32_t>(decoder->low) -
                  (static_cast<uint32_t>(decoder->range) << (kCabacBits + 1)));
    decoder->range = lps;
    bin = 1 - (s & 1);
    *state = kCabacTransition[127 - s];
  } else {
    bin = s & 1;
    *state = kCabacTransition[128 + s];
  }
  int shift = kCabacNormShift[decoder->range];
  decoder->range <<= shift;
  decoder->low = CabacWrap(static_cast<uint32_t>(decoder->low) << shift);
  if (!(decoder->low & kCabacMask))
    CabacRefill2(decoder);
  return bin;
}

int decode_bypass(CabacDecoder* decoder) {
  decoder->low = CabacWrap(static_cast<uint32_t>(decoder->low) << 1);
  if (!(decoder->low & kCabacMask))
    CabacRefill(decoder);
  int32_t scaled_range = decoder->range << (kCabacBits + 1);
  if (decoder->low < scaled_range)
    return 0;
  decoder->low = CabacWrap(static_cast<uint32_t>(decoder->low) -
                           static_cast<uint32_t>(scaled_range));
  return 1;
}

int decode_terminate(CabacDecoder* decoder) {
  decoder->range -= 2;
  if (decoder->low < (decoder->range << (kCabacBits + 1))) {
    if (decoder->range < 256) {
      decoder->range <<= 1;
      decoder->low = CabacWrap(static_cast<uint32_t>(decoder->low) << 1);
    }
    if (!(decoder->low & kCabacMask))
      CabacRefill(decoder);
    return 0;
  }
  return 1;
}

const uint8_t* cabac_restart_position(const CabacDecoder* decoder) {
  const uint8_t* p = decoder->cur;
  if (decoder->low & 0x1)
    --p;
  if (decoder->low & 0x1FF)
    --p;
  return p;
}

int init_context_states(ContextStates* states,
                        int32_t slice_type,
                        int cabac_init_flag,
                        int32_t slice_qp_y) {
  int init_type;
  switch (slice_type) {
    case 2:
      init_type = 0;
      break;
    case 1:
      init_type = cabac_init_flag ? 2 : 1;
      break;
    case 0:
      init_type = cabac_init_flag ? 1 : 2;
      break;
    default:
      vexovc1_log("vexovc1_cabac", kLogError, "%s():%d, unknow slice type\n",
                  "kq_vc1_cabac_init_state", 476);
      return 1;
  }
  int qp = slice_qp_y < 0 ? 0 : (slice_qp_y > 51 ? 51 : slice_qp_y);
  for (int i = 0; i < kNumContexts; ++i) {
    int v = kCabacInitValues[init_type][i];
    int m = (v >> 4) * 5 - 45;
    int n = ((v & 15) << 3) - 16;
    int pre = ((m * qp) >> 4) + n;
    pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
    int mps = pre >= 64 ? 1 : 0;
    int p_state = mps ? pre - 64 : 63 - pre;
    states->state[i] = static_cast<uint8_t>((p_state << 1) | mps);
  }
  return 0;
}

}  // namespace vexovc1
