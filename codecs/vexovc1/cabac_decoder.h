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
int decode_decision(CabacDecoder* decoder, uint8_t* state);
int decode_bypass(CabacDecoder* decoder);
int decode_terminate(CabacDecoder* decoder);
// The first octet after data ended by a terminating bin of 1.
const uint8_t* cabac_restart_position(const CabacDecoder* decoder);

// Fills the context states for a slice (H.265 9.3.2.2); 0, or 1 after logging
// for a slice type other than 0, 1, 2.
int init_context_states(ContextStates* states,
                        int32_t slice_type,
                        int cabac_init_flag,
                        int32_t slice_qp_y);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_CABAC_DECODER_H_
