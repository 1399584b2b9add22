// Resampling between the SILK layer's internal rate (8, 12 or 16 kHz) and
// the caller's rate (8 to 48 kHz): copy, 2x all-pass upsampler, 2x
// upsampler followed by 12-phase interpolation, and AR2 + FIR downsamplers.
#ifndef CODECS_TARSI_SILK_RESAMPLER_H_
#define CODECS_TARSI_SILK_RESAMPLER_H_

#include <cstdint>

namespace tarsi_silk {

struct ResamplerState {
  int32_t iir[6];
  union {
    int32_t i32[36];
    int16_t i16[36];
  } fir;
  int16_t delay_buf[48];
  int32_t mode;  // 0 copy, 1 2x upsampler, 2 general upsampler, 3 FIR down
  int32_t batch_size;
  int32_t inv_ratio_q16;
  int32_t fir_order;
  int32_t fir_fracs;
  int32_t fs_in_khz;
  int32_t fs_out_khz;
  int32_t input_delay;
  const int16_t* coefs;
};

// Rates in Hz; encoder flag nonzero selects the encoder's rate sets.
int resampler_setup(ResamplerState* s,
                    int32_t fs_in_hz,
                    int32_t fs_out_hz,
                    int for_enc);
// Resamples in_len (at least 1 ms) samples; out receives
// in_len * out rate / in rate samples.
int resampler_process(ResamplerState* s,
                      int16_t* out,
                      const int16_t* in,
                      int32_t in_len);
void resampler_up2_hq(int32_t* iir,
                      int16_t* out,
                      const int16_t* in,
                      int32_t len);
void resampler_ar2(int32_t* s,
                   int32_t* out_q8,
                   const int16_t* in,
                   const int16_t* a_q14,
                   int32_t len);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_RESAMPLER_H_
