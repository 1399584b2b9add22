// The CELT decoder of the Tarsi codec: CELT-only frames and the upper bands
// of hybrid frames into 16-bit PCM at the output rate. One decoder belongs
// to one Tarsi decoder and is used by one thread at a time; it owns no
// memory beyond its own block. Damaged frames are decoded as far as their
// bits go and reported through the result and `decode_error`, never by
// ending the process.
#ifndef CODECS_TARSI_CELT_CELT_DECODER_H_
#define CODECS_TARSI_CELT_CELT_DECODER_H_

#include <cstdint>

#include "codecs/tarsi/celt/bwe_params.h"
#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/celt/modes.h"

#define CELT_DECODE_BUFFER_SIZE 2048
#define CELT_PLC_LPC_ORDER 24
#define CELT_MAX_BANDS 21

// SILK signal type handed over by request 10056.
struct SILKDecInfo {
  int32_t prev_signal_type;
};

// Requests of opus_mdc_custom_decoder_ctl.
#define CELT_RESET_STATE 4028
#define CELT_GET_FINAL_RANGE 4031
#define CELT_GET_PITCH 4033
#define CELT_SET_PHASE_INVERSION_DISABLED 4046
#define CELT_GET_PHASE_INVERSION_DISABLED 4047
#define CELT_GET_AND_CLEAR_ERROR 10007
#define CELT_SET_CHANNELS 10008
#define CELT_SET_START_BAND 10010
#define CELT_SET_END_BAND 10012
#define CELT_GET_MODE 10015
#define CELT_SET_SIGNALLING 10016
#define CELT_SET_SILENCE_FLAG_ABSENT 10030
#define CELT_SET_SUB_BWE_FLAG 10046
#define CELT_SET_BWE_DATA 10048
#define CELT_SET_ENABLE_MDC 10050
#define CELT_SET_SILK_INFO 10056

struct CeltDecoder {
  BweDecoderState bwe;
  int32_t sample_rate;
  const OpusMdcCustomMode* mode;
  int32_t overlap;
  int32_t channels;
  int32_t stream_channels;
  int32_t downsample;
  int32_t start;
  int32_t end;
  int32_t custom_signalling;
  int32_t phase_inversion_disabled;
  int32_t arch;
  // Everything from here on is cleared by a reset.
  uint32_t final_range;
  int32_t decode_error;
  int32_t last_pitch_index;
  int32_t lost_frames;
  int32_t skip_pitch_plc;
  int32_t postfilter_period;
  int32_t postfilter_period_old;
  int16_t postfilter_gain_q15;
  int16_t postfilter_gain_q15_old;
  int32_t postfilter_tapset;
  int32_t postfilter_tapset_old;
  int32_t silence_flag_absent;
  int32_t background_init_pending;
  int32_t deemphasis_memory[2];
  int32_t analysis_preemph_memory[2];
  int32_t sub_bwe_flag;
  uint8_t celt_bwe_data;
  int32_t enable_mdc;
  int32_t silk_signal_type;
  int32_t last_transient;
  // Per-channel arrays; with enable_mdc only channel 0's are used.
  int32_t synthesis_history[2][CELT_DECODE_BUFFER_SIZE + 120];
  int16_t plc_lpc[2][CELT_PLC_LPC_ORDER];
  int16_t band_log_energy[2 * CELT_MAX_BANDS];
  int16_t prev_band_log_energy[2 * CELT_MAX_BANDS];
  int16_t prev2_band_log_energy[2 * CELT_MAX_BANDS];
  int16_t background_log_energy[2 * CELT_MAX_BANDS];
  int32_t analysis_overlap_memory[2][120];
};

int celt_decoder_state_size(int channels);
// 0, -1 for more than 2 channels, -7 for a null state.
int celt_decoder_setup(CeltDecoder* st, int32_t sample_rate, int channels);
void check_celt_decoder_state(const CeltDecoder* st);
// Decodes one frame (data null or len <= 1: concealment). Returns
// frame_size, -1 for bad arguments or -3 when the frame used more bits than
// it holds.
int celt_decode_frame(CeltDecoder* st,
                      const uint8_t* data,
                      int32_t len,
                      int16_t* pcm,
                      int frame_size,
                      RangeDecoder* dec,
                      int accum);
// Requests: pointer arguments are passed as intptr_t-sized values.
int opus_mdc_custom_decoder_ctl(CeltDecoder* st, int request, intptr_t arg);

#endif  // CODECS_TARSI_CELT_CELT_DECODER_H_
