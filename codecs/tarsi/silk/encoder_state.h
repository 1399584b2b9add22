// State records of the SILK encoder: the control record the packet layer
// hands every coded channel before a packet, the voice activity detector,
// the noise-shaping quantiser and analysis states, and one channel's
// encoder state.
#ifndef CODECS_TARSI_SILK_ENCODER_STATE_H_
#define CODECS_TARSI_SILK_ENCODER_STATE_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/silk/decoder_state.h"
#include "codecs/tarsi/silk/lp_variable_cutoff.h"
#include "codecs/tarsi/silk/resampler.h"
#include "codecs/tarsi/silk/tables.h"

#define SILK_VAD_N_BANDS 4
#define SILK_MAX_FIND_PITCH_LPC_ORDER 16
#define SILK_MAX_SHAPE_LPC_ORDER 24
#define SILK_LBRR_FLAG_ROWS 17
// Longest frame of every frame-sized encoder buffer (the frame itself is at
// most 320 samples; the buffers take 30 ms at 16 kHz).
#define SILK_ENC_MAX_FRAME_LENGTH 480
#define SILK_ENC_MAX_SUBFR_LENGTH 120
// Short-term prediction history carried between subframes.
#define SILK_NSQ_LPC_BUF_LENGTH 32
// Largest decision delay of the delayed-decision quantisers.
#define SILK_DECISION_DELAY 32
#define SILK_MAX_DEL_DEC_STATES 4
#define SILK_ENC_ANALYSIS_BUF_LENGTH (2 * SILK_ENC_MAX_FRAME_LENGTH + 120)
#define SILK_ENC_PACKET_SIZE_ERROR -103

namespace tarsi_silk {

// The record the packet layer fills before each packet, in field order.
struct SilkEncControl {
  int32_t nChannelsAPI;
  int32_t nChannelsInternal;
  int32_t API_sampleRate;
  int32_t maxInternalRate;
  int32_t minInternalRate;
  int32_t desiredInternalRate;
  int32_t payloadSize_ms;
  int32_t targetBitRate;
  int32_t packetLossPercent;
  int32_t complexity;
  int32_t inBandFecEnabled;
  int32_t lbrrThisPacket;
  int32_t dtxEnabled;
  int32_t cbrEnabled;
  int32_t maxBits;
  int32_t toMono;
  int32_t encoderMaySwitch;
  int32_t reducedDependency;
  int32_t internalSampleRate;
  int32_t allowBandwidthSwitch;
  int32_t inWBmodeWithoutVariableLP;
  int32_t stereoWidth_Q14;
  int32_t switchReady;
  int32_t signalType;
  int32_t offset;
  int32_t useCbrPacket;
  int32_t mdc_desp_num;
  int32_t mdcDescIndex;
  int32_t mdcReserved;
  int32_t lbrrMainRatePercent;
};

// Voice activity detector: three two-band analysis filter banks, the
// per-band energies, noise levels and smoothed energy-to-noise ratios.
struct VadState {
  int32_t ana_state[2];
  int32_t ana_state1[2];
  int32_t ana_state2[2];
  int32_t xnrg_subfr[SILK_VAD_N_BANDS];
  int32_t nrg_ratio_smth_q8[SILK_VAD_N_BANDS];
  int16_t hp_state;
  int32_t nl[SILK_VAD_N_BANDS];
  int32_t inv_nl[SILK_VAD_N_BANDS];
  int32_t noise_level_bias[SILK_VAD_N_BANDS];
  int32_t counter;
};

// Noise-shaping quantiser state (one central, and one per description).
struct NsqState {
  int16_t xq[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t Q_Q10_hist[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t sLTP_shp_Q14[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t sLPC_Q14[SILK_ENC_MAX_SUBFR_LENGTH + SILK_NSQ_LPC_BUF_LENGTH];
  int32_t sAR2_Q14[SILK_MAX_SHAPE_LPC_ORDER];
  int32_t sLF_AR_shp_Q14;
  int32_t sDiff_shp_Q14;
  int32_t nsqPrevLag;
  int32_t sLTP_buf_idx;
  int32_t sLTP_shp_buf_idx;
  int32_t rand_seed;
  int32_t nsqPrevGain_Q16;
  int32_t rewhite_flag;
};

// Smoothed values of the noise-shaping analysis.
struct ShapeState {
  int8_t lastGainIndex;
  int32_t HarmBoost_smth_Q16;
  int32_t HarmShapeGain_smth_Q16;
  int32_t Tilt_smth_Q16;
};

// One channel's encoder state, shared by every analysis and coding step.
struct SilkEncoderCommon {
  // Copies of the control record.
  int32_t dtxEnabled;
  int32_t cbrEnabled;
  int32_t apiRateHz;
  int32_t prevApiRateHz;
  int32_t maxInternalRateHz;
  int32_t minInternalRateHz;
  int32_t desiredInternalRateHz;
  int32_t inBandFecEnabled;
  int32_t nChannelsAPI;
  int32_t nChannelsInternal;
  int32_t packetLossPercent;
  int32_t bandwidthSwitchAllowed;
  int32_t channelIndex;
  // Rate and frame geometry.
  int32_t fs_kHz;
  int32_t packetSize_ms;
  int32_t framesPerPacket;
  int32_t nb_subfr;
  int32_t frame_length;
  int32_t subfr_length;
  int32_t ltp_mem_length;
  int32_t pitchLookahead;
  int32_t maxPitchLag;
  int32_t pitch_LPC_win_length;
  int32_t predictLPCOrder;
  const NlsfCodebook* psNLSF_CB;
  const uint8_t* pitchContourCdf;
  const uint8_t* pitchLagLowBitsCdf;
  // Complexity settings.
  int32_t Complexity;
  int32_t pitchSearchComplexity;
  int32_t pitchThreshold_Q16;
  int32_t pitchEstimationLPCOrder;
  int32_t shapingLPCOrder;
  int32_t shapeLookahead;
  int32_t shapeWindowLength;
  int32_t nStatesDelayedDecision;
  int32_t useInterpolatedNLSFs;
  int32_t nlsfSurvivors;
  int32_t warpFactor_Q16;
  // Rate control and LBRR.
  int32_t targetRate_bps;
  int32_t snr_dB_Q7;
  int32_t lbrrActive;
  int32_t lbrrGainIncrease;
  // Multiple descriptions.
  int32_t enable_mdc;
  int32_t mdc_desp_num;
  RangeEncoder sRC_md[SILK_MAX_INTERLEAVE_NUM];
  // Voice activity outputs.
  int32_t speechActivity_Q8;
  int32_t inputTilt_Q15;
  int32_t inputQualityBands_Q15[SILK_VAD_N_BANDS];
  // Bookkeeping.
  int32_t configuredSincePacket;
  int32_t prefilling;
  int32_t first_frame_after_reset;
  int32_t inputBufIx;
  int32_t framesEncoded;
  int32_t prevPitchLag;
  int32_t prevSignalType;
  int32_t arch;
  int32_t hpSmooth1_Q15;
  int32_t hpSmooth2_Q15;
  VadState vadState;
  ResamplerState resamplerState;
  LowpassState lowpassState;
  NsqState nsqState;
  NsqState nsqState_md[SILK_MAX_INTERLEAVE_NUM];
  int16_t prevNlsf_Q15[SILK_MAX_LPC_ORDER];
  int32_t mdcGainSmooth;
  // Cumulative LTP gain of the LTP quantiser (Q7).
  int32_t sum_log_gain_Q7;
  // Per-sample values the multiple-description quantisers leave behind.
  int32_t mdcCentralWork[SILK_ENC_MAX_FRAME_LENGTH];
  // LBRR ring: flag [r][n] is 1 when frame n of the packet in slot r has
  // an LBRR copy.
  int32_t lbrrFlagRows[SILK_LBRR_FLAG_ROWS][SILK_MAX_FRAMES_PER_PACKET];
  int32_t lbrrRow;
  int32_t lbrrSendRow;
  // Frame side information, pulses and their LBRR copies.
  SideInfoIndices indices;
  int8_t pulses[SILK_ENC_MAX_FRAME_LENGTH];
  int8_t pulses_md[SILK_MAX_INTERLEAVE_NUM][SILK_ENC_MAX_FRAME_LENGTH];
  SideInfoIndices lbrrIndices[SILK_MAX_FRAMES_PER_PACKET];
  int8_t lbrrPulses[SILK_MAX_FRAMES_PER_PACKET][SILK_ENC_MAX_FRAME_LENGTH];
  int8_t lbrrPrevGainIndex;
  int32_t seedCounter;
  // Conditional coding memories of the index coder.
  int32_t ecPrevSignalType;
  int16_t ecPrevLagIndex;
  // Activity decision and DTX.
  int8_t vadFlags[SILK_MAX_FRAMES_PER_PACKET];
  int32_t inactiveFrameCount;
  int32_t inDtxPeriod;
  int16_t inputBuffer[SILK_ENC_MAX_FRAME_LENGTH + 2];
  int16_t analysisBuffer[SILK_ENC_ANALYSIS_BUF_LENGTH];
};

// Per-frame control record of the analysis, read by the quantisers.
struct SilkEncoderControlFix {
  int32_t Gains_Q16[SILK_MAX_NB_SUBFR];
  int16_t PredCoef_Q12[2][SILK_MAX_LPC_ORDER];
  int16_t LTPCoef_Q14[SILK_LTP_ORDER * SILK_MAX_NB_SUBFR];
  int32_t LTP_scale_Q14;
  int32_t pitchL[SILK_MAX_NB_SUBFR];
  int16_t AR_Q13[SILK_MAX_NB_SUBFR * SILK_MAX_SHAPE_LPC_ORDER];
  int32_t LF_shp_Q14[SILK_MAX_NB_SUBFR];
  int32_t Tilt_Q14[SILK_MAX_NB_SUBFR];
  int32_t HarmShapeGain_Q14[SILK_MAX_NB_SUBFR];
  int32_t Lambda_Q10;
  int32_t input_quality_Q14;
  int32_t coding_quality_Q14;
  int32_t predGain_Q16;
  int32_t LTPredCodGain_Q7;
  int32_t ResNrg[SILK_MAX_NB_SUBFR];
  int32_t ResNrgQ[SILK_MAX_NB_SUBFR];
  int32_t GainsUnq_Q16[SILK_MAX_NB_SUBFR];
  int8_t lastGainIndexPrev;
};

// The fixed-point encoder state: the common part and the analysis state.
struct SilkEncoderFix {
  SilkEncoderCommon sCmn;
  ShapeState sShape;
  // Normalised correlation of the last pitch search (Q15).
  int32_t LTPCorr_Q15;
};

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_ENCODER_STATE_H_
