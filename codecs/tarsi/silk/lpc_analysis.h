// LPC and correlation analysis routines of the SILK layer (fixed point):
// autocorrelation, Schur recursion, step-up to LPC coefficients, the
// long-term prediction residual and small vector helpers.
#ifndef CODECS_TARSI_SILK_LPC_ANALYSIS_H_
#define CODECS_TARSI_SILK_LPC_ANALYSIS_H_

#include <cstdint>

namespace tarsi_silk {

void lpc_autocorrelation(int32_t* results,
                         int* scale,
                         const int16_t* input,
                         int input_length,
                         int count,
                         int arch);
// Reflection coefficients from correlations; returns the residual energy.
int32_t schur_q15(int16_t* rc_q15, const int32_t* c, int order);
int32_t schur_q16(int32_t* rc_q16, const int32_t* c, int order);
// Step-up recursion: Q24 prediction coefficients (a[k] of
// 1 - sum a[k] z^-(k+1)) from reflection coefficients.
void reflection_to_lpc_q15(int32_t* a_q24, const int16_t* rc_q15, int order);
void reflection_to_lpc_q16(int32_t* a_q24, const int32_t* rc_q16, int order);
void ltp_analysis_filter(int16_t* ltp_res,
                         const int16_t* x,
                         const int16_t* ltp_coef_q14,
                         const int* pitch_lags,
                         const int32_t* inv_gains_q16,
                         int subfr_length,
                         int nb_subfr,
                         int pre_length);
void scale_copy_int16(int16_t* out, const int16_t* in, int32_t gain_q16, int n);
void scale_int32_by_q26(int32_t* data, int32_t gain_q26, int n);
void energy_with_shift(int32_t* energy, int* shift, const int16_t* x, int n);
int32_t inner_product_int16(const int16_t* a,
                            const int16_t* b,
                            int n,
                            int arch);
int64_t inner_product_int16_64(const int16_t* a, const int16_t* b, int n);
// Sum of a[i] * b[i] >> shift, each product shifted before it is added,
// wrapping in 32 bits.
int32_t inner_product_shifted(const int16_t* a,
                              const int16_t* b,
                              int shift,
                              int n);

// Encoder analysis (correlation_analysis.cc).
// Half-sine window: win_type 1 rising, 2 falling; length 16..120, a
// multiple of 4.
void apply_sine_window(int16_t* out,
                       const int16_t* in,
                       int win_type,
                       int length);
// Autocorrelation on a warped frequency axis (warping in Q16, order even);
// corr[i] x 2^scale approximates the correlation at lag i.
void warped_autocorrelation(int32_t* corr,
                            int* scale,
                            const int16_t* input,
                            int32_t warping_q16,
                            int length,
                            int order);
// LPC residual energy per subframe (each frame half with its own
// coefficients), scaled by the squared subframe gain; nrgs_q gives the Q
// format of each energy. x holds order samples of history before every
// subframe.
void residual_energy(int32_t* nrgs,
                     int* nrgs_q,
                     const int16_t* x,
                     const int16_t a_q12[2][16],
                     const int32_t* gains,
                     int subfr_length,
                     int nb_subfr,
                     int lpc_order,
                     int arch);
// Correlation matrix of the lagged input (order x order) with the energy
// and the right shift that keeps the sums in 32 bits.
void correlation_matrix(const int16_t* x,
                        int length,
                        int order,
                        int32_t* xx,
                        int32_t* nrg,
                        int* rshifts,
                        int arch);
// Correlations of target t with the lagged input.
void correlation_vector(const int16_t* x,
                        const int16_t* t,
                        int length,
                        int order,
                        int32_t* xt,
                        int rshifts,
                        int arch);

// Burg analysis over nb_subfr stacked subframes of subfr_length samples
// (each with the order samples of history first; at most 384 in all).
// Writes order coefficients in Q16 and the residual energy with its Q
// format; the prediction gain stays at most 1 / min_inv_gain_q30.
void burg_lpc_analysis(int32_t* res_nrg,
                       int* res_nrg_q,
                       int32_t* a_q16,
                       const int16_t* x,
                       int32_t min_inv_gain_q30,
                       int subfr_length,
                       int nb_subfr,
                       int order,
                       int arch);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_LPC_ANALYSIS_H_
