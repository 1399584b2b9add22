// Pitch estimation helpers of the SILK encoder: the 2:1 and 3:2
// decimators and the stage-three correlation and energy tables.
#ifndef CODECS_TARSI_SILK_PITCH_ANALYSIS_H_
#define CODECS_TARSI_SILK_PITCH_ANALYSIS_H_

#include <cstdint>

#define SILK_PE_MIN_COMPLEX 0
#define SILK_PE_MID_COMPLEX 1
#define SILK_PE_MAX_COMPLEX 2
#define SILK_PE_NB_STAGE3_LAGS 5

namespace tarsi_silk {

// Lag ranges searched per subframe in stage three, per complexity, and the
// number of contours searched.
extern const int8_t kLagRangeStage3[SILK_PE_MAX_COMPLEX + 1][4][2];
extern const int8_t kLagRangeStage3_10ms[2][2];
extern const int8_t kCbkSearchesStage3[SILK_PE_MAX_COMPLEX + 1];

// Halves the rate with two all-pass sections; s: 2 state values.
void resample_down_2(int32_t* s, int16_t* out, const int16_t* in, int in_len);
// Resamples by 2/3; s: 6 state values.
void resample_down_2_3(int32_t* s, int16_t* out, const int16_t* in, int in_len);
// [subframe][contour][5 lags] correlations and energies around start_lag.
void pitch_stage3_correlations(int32_t* cross_corr_st3,
                               const int16_t* frame,
                               int start_lag,
                               int sf_length,
                               int nb_subfr,
                               int complexity,
                               int arch);
void pitch_stage3_energies(int32_t* energies_st3,
                           const int16_t* frame,
                           int start_lag,
                           int sf_length,
                           int nb_subfr,
                           int complexity,
                           int arch);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_PITCH_ANALYSIS_H_
