// Intra sample prediction of one transform block (H.265 8.4.4.2): reference
// substitution, smoothing (with the strong bilinear form for 32x32 luma),
// planar, DC and the 33 angular modes with their boundary filters.
#ifndef CODECS_VEXOVC1_INTRA_PREDICTION_H_
#define CODECS_VEXOVC1_INTRA_PREDICTION_H_

#include <cstdint>

namespace vexovc1 {

// Reference samples of a block of size n in one linear run: index 0 is
// p[-1][2n-1] (bottom of the left column), 2n - 1 is p[-1][0], 2n the
// corner p[-1][-1], 2n + 1 + x is p[x][-1]. `available` flags each sample.
struct IntraReferences {
  uint8_t samples[4 * 32 + 1];
  uint8_t available[4 * 32 + 1];
};

// Replaces unavailable samples (H.265 8.4.4.2.2); with none available all
// become 128.
void intra_substitute_references(IntraReferences* refs, int n);

// Predicts the n x n block (n = 1 << log2) at dst from substituted
// references. `luma` enables smoothing and the boundary filters;
// `strong_smoothing` is the SPS's strong_intra_smoothing_enabled_flag.
void intra_predict_block(uint8_t* dst,
                         int32_t stride,
                         const IntraReferences* refs,
                         int log2,
                         int mode,
                         bool luma,
                         bool strong_smoothing);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_INTRA_PREDICTION_H_
