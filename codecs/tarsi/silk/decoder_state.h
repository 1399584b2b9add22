// State records of the SILK decoder: side information of one frame, the
// concealment and comfort-noise states, one channel's decoder state, the
// stereo state and the decoder of up to two channels.
#ifndef CODECS_TARSI_SILK_DECODER_STATE_H_
#define CODECS_TARSI_SILK_DECODER_STATE_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/silk/resampler.h"
#include "codecs/tarsi/silk/tables.h"

#define SILK_MAX_FRAME_LENGTH 480
#define SILK_MAX_NB_SUBFR 4
#define SILK_MAX_LPC_ORDER 16
#define SILK_LTP_ORDER 5
#define SILK_MAX_FRAMES_PER_PACKET 3
#define SILK_MAX_INTERLEAVE_NUM 3
#define SILK_TYPE_NO_VOICE_ACTIVITY 0
#define SILK_TYPE_UNVOICED 1
#define SILK_TYPE_VOICED 2
#define SILK_CODE_INDEPENDENTLY 0
#define SILK_CODE_INDEPENDENTLY_NO_LTP_SCALING 1
#define SILK_CODE_CONDITIONALLY 2
#define SILK_FLAG_DECODE_NORMAL 0
#define SILK_FLAG_PACKET_LOST 1
#define SILK_FLAG_DECODE_LBRR 2
#define SILK_FLAG_DECODE_RECEIVED 3
#define SILK_DEC_INVALID_SAMPLING_FREQUENCY -200
#define SILK_DEC_PAYLOAD_TOO_LARGE -201
#define SILK_DEC_PAYLOAD_ERROR -202
#define SILK_DEC_INVALID_FRAME_SIZE -203

namespace tarsi_silk {

struct SideInfoIndices {
  int8_t gains_indices[SILK_MAX_NB_SUBFR];
  int8_t ltp_index[SILK_MAX_NB_SUBFR];
  int8_t nlsf_indices[SILK_MAX_LPC_ORDER + 1];
  int16_t lag_index;
  int8_t contour_index;
  int8_t signal_type;
  int8_t quant_offset_type;
  int8_t nlsf_interp_coef_q2;
  int8_t per_index;
  int8_t ltp_scale_index;
  int8_t seed;
  int32_t desc_seed[SILK_MAX_INTERLEAVE_NUM];
};

struct PlcState {
  int32_t pitchLag_Q8;
  int16_t ltpTaps_Q14[SILK_LTP_ORDER];
  int16_t prevLPC_first_Q12[SILK_MAX_LPC_ORDER];
  int16_t prevLpc_Q12[SILK_MAX_LPC_ORDER];
  int32_t last_frame_lost;
  int32_t randSeed;
  int16_t randScale_Q14;
  int32_t conc_energy;
  int32_t conc_energy_shift;
  int16_t prevLtpScale_Q14;
  int32_t prevGain_Q16[2];
  int32_t plcRate_kHz;
  int32_t plcSubframes;
  int32_t plcSubframeLength;
  int32_t rand_subfr_flag;
  // The concealment reads these under the names pitchDelta and
  // harmGain_Q15, the state update and the decoder core under pitch_delta
  // and plc_gain_Q15: one storage each.
  union {
    int32_t pitch_delta[4];
    int32_t pitchDelta[4];
  };
  union {
    int32_t plc_gain_Q15;
    int32_t harmGain_Q15;
  };
};

struct CngState {
  int32_t exc_buf_q14[SILK_MAX_FRAME_LENGTH];
  int16_t smth_nlsf_q15[SILK_MAX_LPC_ORDER];
  int32_t synth_state[SILK_MAX_LPC_ORDER];
  int32_t smth_gain_q16;
  int32_t rand_seed;
  int32_t fs_khz;
  int32_t cng_active;
  int32_t cng_first_update;
};

// One description of a multiple-description frame.
struct DescRecord {
  RangeDecoder dec;
  int32_t seed;
};

struct SilkDecoderState {
  int32_t prev_gain_q16;
  int32_t excitation_Q14[SILK_MAX_FRAME_LENGTH];
  int32_t lpcState_Q14[SILK_MAX_LPC_ORDER];
  int16_t outputHistory[720];
  int32_t lagPrev;
  int8_t last_gain_index;
  int32_t fs_kHz;
  int32_t fs_api_hz;
  int32_t nb_subfr;
  int32_t frame_length;
  int32_t subfr_length;
  int32_t ltp_mem_length;
  int32_t LPC_order;
  int16_t prev_nlsf_q15[SILK_MAX_LPC_ORDER];
  int32_t first_frame_after_reset;
  const uint8_t* pitch_lag_low_bits_icdf;
  const uint8_t* pitch_contour_icdf;
  int32_t n_frames_decoded;
  int32_t n_frames_per_packet;
  int32_t ec_prev_signal_type;
  int16_t ec_prev_lag_index;
  int32_t vad_flags[SILK_MAX_FRAMES_PER_PACKET];
  int32_t lbrr_flag;
  int32_t lbrr_flags[SILK_MAX_FRAMES_PER_PACKET];
  ResamplerState resampler;
  const NlsfCodebook* nlsf_cb;
  SideInfoIndices indices;
  CngState cng;
  int32_t lossCount;
  int32_t prevSignalType;
  int32_t arch;
  PlcState plc;
  // Multiple descriptions.
  int32_t enable_mdc;
  int32_t desc_expected;
  int32_t desc_received;
  DescRecord desc[SILK_MAX_INTERLEAVE_NUM];
  int32_t exc_q10[SILK_MAX_FRAME_LENGTH];
};

struct SilkDecoderControl {
  int32_t pitchL[SILK_MAX_NB_SUBFR];
  int32_t gains_q16[SILK_MAX_NB_SUBFR];
  int16_t pred_coef_q12[2][SILK_MAX_LPC_ORDER];
  int16_t ltp_coef_q14[SILK_LTP_ORDER * SILK_MAX_NB_SUBFR];
  int32_t ltp_scale_q14;
  int32_t mdc_gain_out;
};

struct StereoDecState {
  int16_t pred_prev_q13[2];
  int16_t s_mid[2];
  int16_t s_side[2];
};

struct SilkDecoder {
  SilkDecoderState channel[2];
  StereoDecState stereo;
  int32_t n_channels_api;
  int32_t n_channels_internal;
  int32_t prev_decode_only_middle;
};

// The SILK decoding call's control record.
struct SilkDecControl {
  int32_t n_channels_api;
  int32_t n_channels_internal;
  int32_t api_sample_rate;
  int32_t internal_sample_rate;
  int32_t payload_size_ms;
  int32_t prev_pitch_lag;
};

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_DECODER_STATE_H_
