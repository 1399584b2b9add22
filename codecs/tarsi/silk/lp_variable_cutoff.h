// The SILK encoder's low-pass filter of a bandwidth transition: a biquad
// whose cut-off moves over 256 frames, and the biquad itself.
#ifndef CODECS_TARSI_SILK_LP_VARIABLE_CUTOFF_H_
#define CODECS_TARSI_SILK_LP_VARIABLE_CUTOFF_H_

#include <cstdint>

namespace tarsi_silk {

constexpr int kSilkTransitionFrames = 256;

struct LowpassState {
  int32_t in_lp_state[2];
  int32_t transition_frame_no;  // 0 .. 256
  int32_t mode;                 // 0 off, -1 switching down, 1 switching up
  int32_t saved_fs_khz;
};

// Filters frame in place while a transition runs; unchanged otherwise.
void tarsi_silk_lp_variable_cutoff(LowpassState* lp,
                                   int16_t* frame,
                                   int frame_length);
// Second-order IIR (direct form II transposed) on a mono signal, and on an
// interleaved stereo signal with a state of four values.
void biquad_stride1(const int16_t* in,
                    const int32_t* b_q28,
                    const int32_t* a_q28,
                    int32_t* s,
                    int16_t* out,
                    int32_t len);
void biquad_stride2(const int16_t* in,
                    const int32_t* b_q28,
                    const int32_t* a_q28,
                    int32_t* s,
                    int16_t* out,
                    int32_t len);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_LP_VARIABLE_CUTOFF_H_
