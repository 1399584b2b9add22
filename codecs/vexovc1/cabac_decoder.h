// The arithmetic decoding engine of H.265 9.3.4.3 and the context states.
//
// `low` holds ivlOffset scaled by 2^17 with up to 16 look-ahead bits below
// it, so a decision costs one table look-up, one compare and a
// renormalisation that touches the data only every 16 bits. Every load is
// bounded by `end`: octets past the data read as zeros.
#ifndef CODECS_VEXOVC1_CABAC_DECODER_H_
#define CODECS_VEXOVC1_CABAC_DECODER_H_

#include <cstdint>

namespace vexovc1 {

constexpr int kNumContexts = 185;

// Index of the first context of each syntax element in ContextStates.
enum ContextIndex : int {
  kCtxSaoMergeFlag = 0,
  kCtxSaoTypeIdx = 1,
  kCtxSplitCuFlag = 2,
  kCtxCuTransquantBypassFlag = 5,
  kCtxCuSkipFlag = 6,
  kCtxPredModeFlag = 9,
  kCtxPartMode = 10,
  kCtxPrevIntraLumaPredFlag = 14,
  kCtxIntraChromaPredMode = 15,
  kCtxRqtRootCbf = 16,
  kCtxMergeFlag = 17,
  kCtxMergeIdx = 18,
  kCtxInterPredIdc = 19,
  kCtxRefIdx = 24,
  kCtxMvpFlag = 26,
  kCtxSplitTransformFlag = 27,
  kCtxCbfLuma = 30,
  kCtxCbfChroma = 32,
  kCtxAbsMvdGreater0 = 37,
  kCtxAbsMvdGreater1 = 38,
  kCtxTransformSkipFlag = 50,
  kCtxLastSigCoeffXPrefix = 56,
  kCtxLastSigCoeffYPrefix = 74,
  kCtxCodedSubBlockFlag = 92,
  kCtxSigCoeffFlag = 96,
  kCtxCoeffAbsLevelGreater1 = 140,
  kCtxCoeffAbsLevelGreater2 = 164,
  kCtxCuQpDeltaAbs = 170,
  kCtxPaletteModeFlag = 174,
  kCtxPaletteRunPrefix = 175,
  kCtxCopyAbovePaletteIndices = 183,
  kCtxPaletteTransposeFlag = 184,
};

// One octet per context variable: (pStateIdx << 1) | valMps.
struct ContextStates {
  uint8_t state[kNumContexts];
};

struct CabacDecoder {
  int32_t low;
  int32_t range;
  const uint8_t* start;
  const uint8_t* cur;
  const uint8_t* end;
};

// Initial values of the contexts, one table per initType.
extern const uint8_t kCabacInitValues[3][kNumContexts];
extern const uint8_t kCabacLpsRange[512];
extern const uint8_t kCabacTransition[256];  // use through CabacNextState
extern const uint8_t kCabacNormShift[512];
// kCabacNormShift of each kCabacLpsRange entry, at the same index.
struct CabacLpsShiftTable {
  uint8_t shift[512];
};
extern const CabacLpsShiftTable kCabacLpsShift;

void cabac_init_decoder(CabacDecoder* decoder,
                        const uint8_t* data,
                        uint32_t length);
// Decodes one bin with the context variable `state` (updated), one bypass
// bin, or the terminating bin; inline so that the syntax and residual loops
// keep the engine in registers. They never read past `end`.
inline int decode_decision(CabacDecoder* decoder, uint8_t* state);
inline int decode_bypass(CabacDecoder* decoder);
inline int decode_terminate(CabacDecoder* decoder);
// Decodes `count` bypass bins (0 to 16) at once, the first in the highest of
// the `count` low bits of the result: exactly the bins and the engine state
// of `count` decode_bypass calls.
inline uint32_t decode_bypass_bins(CabacDecoder* decoder, int count);
// The first octet after data ended by a terminating bin of 1.
const uint8_t* cabac_restart_position(const CabacDecoder* decoder);

// Fills the context states for a slice (H.265 9.3.2.2); 0, or 1 after logging
// for a slice type other than 0, 1, 2.
int init_context_states(ContextStates* states,
                        int32_t slice_type,
                        int cabac_init_flag,
                        int32_t slice_qp_y);

namespace cabac_decoder_internal {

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

// ceil(2^39 / r) for the ranges r = 256 + i: the quotient of a value below
// 2^25 by r is (value * entry) >> 39 exactly.
struct CabacReciprocalTable {
  uint32_t at[256];
};
extern const CabacReciprocalTable kCabacBypassReciprocal;

// Bypass bins only shift the offset and subtract the range when it is not
// below it, so k of them (without a refill between) are the k-bit quotient
// of the offset with the next k look-ahead bits by the range, and leave the
// remainder. That holds while the offset is below the range, as it is in
// every engine state valid data leads to. CabacBypassAvailable is the
// number of bins (1 to 16) that can be taken so before the next refill, or
// 0 for damaged states outside it, which go bin by bin as before.
inline int CabacBypassAvailable(const CabacDecoder* decoder) {
  // The lowest set bit of `low` marks the end of the look-ahead bits.
  const uint32_t low = static_cast<uint32_t>(decoder->low);
  const uint32_t marks = low & static_cast<uint32_t>(kCabacMask);
  if (!marks || static_cast<uint32_t>(decoder->range - 256) >= 256u ||
      low >= (static_cast<uint32_t>(decoder->range) << (kCabacBits + 1)))
    return 0;
  return kCabacBits - __builtin_ctz(marks);
}

// The next k (1 to 16) bypass bins as a k-bit number, without taking them;
// only for k up to CabacBypassAvailable(decoder).
inline uint32_t CabacBypassPeek(const CabacDecoder* decoder, int k) {
  const uint32_t value =
      static_cast<uint32_t>(decoder->low) >> (kCabacBits + 1 - k);
  return static_cast<uint32_t>(
      (static_cast<uint64_t>(value) *
       kCabacBypassReciprocal.at[decoder->range - 256]) >>
      39);
}

// Takes j bins whose values, as a j-bit number, are `bins`, with the
// refill the last of them would make.
inline void CabacBypassTake(CabacDecoder* decoder, int j, uint32_t bins) {
  decoder->low = CabacWrap(
      (static_cast<uint32_t>(decoder->low) << j) -
      bins * (static_cast<uint32_t>(decoder->range) << (kCabacBits + 1)));
  if (!(decoder->low & kCabacMask))
    CabacRefill(decoder);
}

}  // namespace cabac_decoder_internal

// Branch-free: both outcomes (range, offset, renormalisation shift, next
// state and bin) are formed while the LPS test is made, and the test only
// selects between them, so that the next bin waits on one table look-up,
// one compare and one selection. Between bins the range is 256 to 510, so
// the MPS range is 128 to 504 and needs a shift of 1 exactly when it is
// below 256; the LPS shift comes from a table beside the LPS range.
__attribute__((always_inline)) inline int decode_decision(CabacDecoder* decoder,
                                                          uint8_t* state) {
  const uint32_t s = *state;
  // Unsigned, so that the look-ups need no sign extension.
  const uint32_t index =
      2u * (static_cast<uint32_t>(decoder->range) & 0xC0u) + s;
  const int32_t lps = kCabacLpsRange[index];
  const int32_t lps_shift = kCabacLpsShift.shift[index];
  const int32_t lps_next = kCabacTransition[127 - s];
  int32_t next = kCabacTransition[128 + s];
  int32_t range = decoder->range - lps;
  const int32_t scaled = range << (cabac_decoder_internal::kCabacBits + 1);
  int32_t shift = (range >> 8) ^ 1;
  int32_t low = decoder->low;
  const int32_t lps_low = cabac_decoder_internal::CabacWrap(
      static_cast<uint32_t>(low) - static_cast<uint32_t>(scaled));
  int32_t bin = static_cast<int32_t>(s & 1u);
  const int32_t lps_bin = bin ^ 1;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Conditional moves on one compare: compilers turn the selections below
  // into a branch, which the unpredictable bins would mispredict.
  __asm__(
      "cmpl %[scaled], %[low]\n\t"
      "cmovgl %[lps], %[range]\n\t"
      "cmovgl %[lps_shift], %[shift]\n\t"
      "cmovgl %[lps_next], %[next]\n\t"
      "cmovgl %[lps_bin], %[bin]\n\t"
      "cmovgl %[lps_low], %[low]"
      : [range] "+&r"(range), [shift] "+&r"(shift), [next] "+&r"(next),
        [bin] "+&r"(bin), [low] "+&r"(low)
      : [scaled] "r"(scaled), [lps] "r"(lps), [lps_shift] "r"(lps_shift),
        [lps_next] "r"(lps_next), [lps_bin] "r"(lps_bin), [lps_low] "r"(lps_low)
      : "cc");
#else
  const int32_t lps_mask = -static_cast<int32_t>(scaled < low);
  range ^= (range ^ lps) & lps_mask;
  shift ^= (shift ^ lps_shift) & lps_mask;
  next ^= (next ^ lps_next) & lps_mask;
  bin ^= (bin ^ lps_bin) & lps_mask;
  low ^= (low ^ lps_low) & lps_mask;
#endif
  *state = static_cast<uint8_t>(next);
  decoder->range = range << shift;
  decoder->low =
      cabac_decoder_internal::CabacWrap(static_cast<uint32_t>(low) << shift);
  if (!(decoder->low & cabac_decoder_internal::kCabacMask))
    cabac_decoder_internal::CabacRefill2(decoder);
  return bin;
}

__attribute__((always_inline)) inline int decode_bypass(CabacDecoder* decoder) {
  decoder->low = cabac_decoder_internal::CabacWrap(
      static_cast<uint32_t>(decoder->low) << 1);
  if (!(decoder->low & cabac_decoder_internal::kCabacMask))
    cabac_decoder_internal::CabacRefill(decoder);
  const int32_t scaled_range = decoder->range
                               << (cabac_decoder_internal::kCabacBits + 1);
  const int32_t one_mask =
      -static_cast<int32_t>(!(decoder->low < scaled_range));
  decoder->low = cabac_decoder_internal::CabacWrap(
      static_cast<uint32_t>(decoder->low) -
      (static_cast<uint32_t>(scaled_range) & static_cast<uint32_t>(one_mask)));
  return one_mask & 1;
}

__attribute__((always_inline)) inline uint32_t decode_bypass_bins(
    CabacDecoder* decoder,
    int count) {
  namespace ci = cabac_decoder_internal;
  if (count > 0 && count <= ci::CabacBypassAvailable(decoder)) {
    const uint32_t bins = ci::CabacBypassPeek(decoder, count);
    ci::CabacBypassTake(decoder, count, bins);
    return bins;
  }
  uint32_t bins = 0;
  for (int i = 0; i < count; ++i)
    bins = (bins << 1) | static_cast<uint32_t>(decode_bypass(decoder));
  return bins;
}

inline int decode_terminate(CabacDecoder* decoder) {
  decoder->range -= 2;
  if (decoder->low <
      (decoder->range << (cabac_decoder_internal::kCabacBits + 1))) {
    if (decoder->range < 256) {
      decoder->range <<= 1;
      decoder->low = cabac_decoder_internal::CabacWrap(
          static_cast<uint32_t>(decoder->low) << 1);
    }
    if (!(decoder->low & cabac_decoder_internal::kCabacMask))
      cabac_decoder_internal::CabacRefill(decoder);
    return 0;
  }
  return 1;
}

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_CABAC_DECODER_H_
