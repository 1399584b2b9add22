// The CELT layer encoder: one frame of 16-bit PCM into the CELT part of a
// packet (a whole CELT-only frame or the upper bands of a hybrid frame),
// with an optional 10-octet mirror description of the same frame kept in
// slots for the caller. The state is one caller-owned block of
// celt_encoder_state_size() octets holding no pointer into itself, so a
// plain copy of the block is an independent encoder.
#ifndef CODECS_TARSI_CELT_CELT_ENCODER_H_
#define CODECS_TARSI_CELT_CELT_ENCODER_H_

#include <cstdint>

#include "codecs/tarsi/celt/bwe_params.h"
#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/celt/modes.h"

#define CELT_FEC_SLOTS 17
#define CELT_FEC_OCTETS 10
#define CELT_COMB_MAX_PERIOD 1024

// SILK information of a hybrid frame: signal type (0 inactive, 1 unvoiced,
// 2 voiced), quantisation offset (Q10) and whether the mirror description
// is wanted.
struct SilkLayerInfo {
  int32_t signal_type;
  int32_t offset;
  int32_t lbrr_flag;
};

struct CeltEncoder {
  // Only the bandwidth-extension routines touch it; set-up clears it, a
  // reset leaves it.
  BweEncoderState bwe_state;
  int32_t sample_rate;
  const OpusMdcCustomMode* mode;
  int32_t channels;
  int32_t stream_channels;
  int32_t intra_forced;
  int32_t input_clipping;
  int32_t prefilter_disabled;
  int32_t complexity;
  int32_t upsample;
  int32_t start;
  int32_t end;
  int32_t bitrate;
  int32_t vbr_enabled;
  int32_t signalling;
  int32_t vbr_constrained;
  int32_t packet_loss_percent;
  int32_t input_lsb_depth;
  int32_t lfe_mode;
  int32_t phase_inversion_disabled;
  int32_t arch;
  // Everything from here on is cleared by a reset.
  uint32_t final_range;
  int32_t spread_choice;
  int32_t delayed_intra;
  int32_t tonality_average;
  int32_t last_coded_bands;
  int32_t high_band_average;
  int32_t tapset_choice;
  int32_t prefilter_period;
  int16_t prefilter_gain_q15;
  int32_t prefilter_tapset;
  int32_t transient_run;
  uint8_t analysis_info[64];
  int32_t silk_signal_type;
  int32_t silk_offset;
  int32_t lbrr_flag;
  int32_t preemph_memory[2];
  int32_t preemph_memory_d[2];
  int32_t vbr_reservoir;
  int32_t vbr_drift;
  int32_t vbr_offset;
  int32_t vbr_count;
  int32_t overlap_peak;
  int16_t stereo_saving_q8;
  int32_t intensity_band;
  const int16_t* surround_energy_mask;
  int16_t spectral_average;
  uint8_t celt_bwe_data;
  int32_t total_bitrate;
  int32_t sub_bwe_flag;
  int32_t enable_mdc;
  int32_t fec_length[CELT_FEC_SLOTS];
  uint8_t fec_payload[CELT_FEC_SLOTS][CELT_FEC_OCTETS];
  int32_t fec_read_slot;
  int32_t fec_write_slot;
  int32_t fec_intensity_band;
  int32_t fec_last_coded_bands;
  uint32_t fec_seed;
  int32_t skip_next_frame;
  // channels x overlap samples; the rest of the per-channel memory
  // (pre-filter history, energies) follows the record.
  int32_t input_overlap[1];
};

// Octets of a CeltEncoder for 1 or 2 channels.
int celt_encoder_state_size(int channels);
// Clears and sets up `st` for a sampling rate (8000, 12000, 16000, 24000 or
// 48000), a channel count and a processor level. 0, -1 for a bad channel
// count, -7 for a null state.
int celt_encoder_setup(CeltEncoder* st,
                       int32_t sampling_rate,
                       int channels,
                       int arch);
// Encodes one frame; see the implementation for the steps. Returns the
// frame's octets, 0 for a skipped frame, -1 for a bad argument, -3 when the
// range encoder ran out of room.
int celt_encode_frame(CeltEncoder* st,
                      const int16_t* pcm,
                      int frame_size,
                      uint8_t* compressed,
                      int nb_compressed_octets,
                      RangeEncoder* enc);
// Requests: 0 on success, -1 for a bad value or null pointer, -5 for an
// unknown request.
int celt_encoder_control(CeltEncoder* st, int request, ...);

// Analysis routines of the encoder.
int detect_transient(const int32_t* in,
                     int len,
                     int C,
                     int16_t* tf_estimate,
                     int* tf_chan,
                     int allow_weak_transients,
                     int* weak_transient);
int apply_pitch_prefilter(CeltEncoder* st,
                          int32_t* in,
                          int32_t* prefilter_mem,
                          int CC,
                          int N,
                          int prefilter_tapset,
                          int* pitch,
                          int16_t* gain,
                          int* qgain,
                          int enabled,
                          int nb_available_octets);

// Dynamic allocation analysis: per-band boosts (in quanta) from how far
// each band stands above a smoothed follower of the spectrum, the band
// importance for the time-frequency choice and the spreading weights from a
// simple masking model. Returns the largest depth above the noise floor
// (Q10).
int16_t choose_band_boosts(const int16_t* band_log_e,
                           const int16_t* band_log_e2,
                           int nb_bands,
                           int start,
                           int end,
                           int C,
                           int* offsets,
                           int lsb_depth,
                           const int16_t* log_n,
                           int is_transient,
                           int vbr,
                           int constrained_vbr,
                           const int16_t* band_edges,
                           int LM,
                           int effective_octets,
                           int32_t* total_boost,
                           int lfe,
                           const int16_t* surround_boosts,
                           int* importance,
                           int* spread_weight);
// Time-frequency resolution per band (tf_res, 0 or 1 per band below len)
// chosen by the L1 norms of the Haar-transformed resolutions and a Viterbi
// search with a switching cost of lambda; returns the select flag.
int choose_tf_changes(const OpusMdcCustomMode* mode,
                      int len,
                      int is_transient,
                      int* tf_res,
                      int lambda,
                      const int16_t* X,
                      int N0,
                      int LM,
                      int16_t tf_estimate,
                      int tf_chan,
                      const int* importance);

#endif  // CODECS_TARSI_CELT_CELT_ENCODER_H_
