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

void cabac_init_decoder(CabacDecoder* decoder,
                        const uint8_t* data,
                        uint32_t length);
// Decodes one bin with the context variable `state` (updated), one bypass
// bin, or the terminating bin; inline so that the syntax and residual loops
// keep the engine in registers. They never read past `end`.
inline int decode_decision(CabacDecoder* decoder, uint8_t* state);
inline int decode_bypass(CabacDecoder* decoder);
inline int decode_terminate(CabacDecoder* decoder);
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

}  // namespace cabac_decoder_internal

// Branch-free: the LPS test becomes a mask (all ones for the LPS path),
// which selects the new range and offset and flips the state index, so that
// kCabacTransition[128 + s] is the MPS successor and [127 - s] the LPS one.
__attribute__((always_inline)) inline int decode_decision(CabacDecoder* decoder,
                                                          uint8_t* state) {
  int s = *state;
  const int32_t lps = kCabacLpsRange[2 * (decoder->range & 0xC0) + s];
  const int32_t mps_range = decoder->range - lps;
  const int32_t scaled = mps_range << (cabac_decoder_internal::kCabacBits + 1);
  const int32_t lps_mask = -static_cast<int32_t>(scaled < decoder->low);
  decoder->low = cabac_decoder_internal::CabacWrap(
      static_cast<uint32_t>(decoder->low) -
      (static_cast<uint32_t>(scaled) & static_cast<uint32_t>(lps_mask)));
  const int32_t range = mps_range + ((lps - mps_range) & lps_mask);
  s ^= lps_mask;
  *state = kCabacTransition[128 + s];
  const int bin = s & 1;
  const int shift = kCabacNormShift[range];
  decoder->range = range << shift;
  decoder->low = cabac_decoder_internal::CabacWrap(
      static_cast<uint32_t>(decoder->low) << shift);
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
