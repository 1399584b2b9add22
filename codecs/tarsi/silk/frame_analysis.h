// Analysis of a SILK frame before quantisation: whitening and pitch,
// noise shaping, long- and short-term prediction, and the gains with the
// rate-distortion trade-off.
#ifndef CODECS_TARSI_SILK_FRAME_ANALYSIS_H_
#define CODECS_TARSI_SILK_FRAME_ANALYSIS_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Whitening residual of x (which starts ltp_mem_length samples before the
// frame) into res, prediction gain, and the pitch search of active frames.
void find_pitch_lags(SilkEncoderFix* enc,
                     SilkEncoderControlFix* control,
                     int16_t* res,
                     const int16_t* x,
                     int arch);
// Noise-shaping filters, raw gains, tilt, low-frequency and harmonic
// shaping; pitch_res and x start at the frame.
void analyse_noise_shaping(SilkEncoderFix* enc,
                           SilkEncoderControlFix* control,
                           const int16_t* pitch_res,
                           const int16_t* x,
                           int arch);
// LTP and LPC analysis with their quantisation and the residual energies.
void find_pred_coefs(SilkEncoderFix* enc,
                     SilkEncoderControlFix* control,
                     const int16_t* res_pitch,
                     const int16_t* x,
                     int cond_coding);
// Per-subframe 5 x 5 correlation matrices and vectors (Q17) of the
// residual around each subframe's pitch lag.
void find_ltp_correlations(int32_t* xx_q17,
                           int32_t* xx_vec_q17,
                           const int16_t* r,
                           const int32_t* lag,
                           int subfr_length,
                           int nb_subfr,
                           int arch);
// NLSFs of the frame (with the interpolation search of the first half).
void find_lpc(SilkEncoderCommon* enc,
              int16_t* nlsf_q15,
              const int16_t* x,
              int32_t min_inv_gain_q30);
// Gain limits, gain quantisation, voiced offset type and trade-off.
void process_frame_gains(SilkEncoderFix* enc,
                         SilkEncoderControlFix* control,
                         int cond_coding);
// LTP codebook and vector choice of all subframes.
void quantise_ltp_gains(int16_t* b_q14,
                        int8_t* cbk_index,
                        int8_t* periodicity_index,
                        int32_t* sum_log_gain_q7,
                        int32_t* pred_gain_db_q7,
                        const int32_t* xx_q17,
                        const int32_t* xx_vec_q17,
                        int subfr_len,
                        int nb_subfr,
                        int arch);
// Weighted-matrix vector search of one subframe's LTP taps.
void ltp_vq_search(int8_t* ind,
                   int32_t* res_nrg_q15,
                   int32_t* rate_dist_q8,
                   int* gain_q7,
                   const int32_t* xx_q17,
                   const int32_t* xx_vec_q17,
                   const int8_t* cb_q7,
                   const uint8_t* cb_gain_q7,
                   const uint8_t* cl_q5,
                   int subfr_len,
                   int32_t max_gain_q7,
                   int l);

// Gain quantiser and dequantiser of the frame encoder.
void quantise_gains(int8_t* ind,
                    int32_t* gain_q16,
                    int8_t* prev_ind,
                    int conditional,
                    int nb_subfr);
void dequantise_gains(int32_t* gain_q16,
                      const int8_t* ind,
                      int8_t* prev_ind,
                      int conditional,
                      int nb_subfr);
int32_t gains_id(const int8_t* ind, int nb_subfr);

// Pitch lags (pitch_out per subframe), lag and contour indices of the
// whitened frame; returns 0 when voiced, 1 when unvoiced.
int pitch_analysis(const int16_t* frame,
                   int32_t* pitch_out,
                   int16_t* lag_index,
                   int8_t* contour_index,
                   int32_t* ltp_corr_q15,
                   int prev_lag,
                   int32_t search_thres1_q16,
                   int search_thres2_q13,
                   int fs_khz,
                   int complexity,
                   int nb_subfr,
                   int arch);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_FRAME_ANALYSIS_H_
