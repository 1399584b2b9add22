// The SILK encoder interface: initialisation, and the encoding of 10 to
// 60 ms of 16-bit PCM into one SILK packet with its LBRR data, bit budget
// and activity flags.
#ifndef CODECS_TARSI_SILK_ENC_API_H_
#define CODECS_TARSI_SILK_ENC_API_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/silk/encoder_state.h"

#define SILK_ENC_INPUT_INVALID_NO_OF_SAMPLES -101
#define SILK_ENC_INVALID_NUMBER_OF_CHANNELS_ERROR -111
#define SILK_LBRR_RING_SLOTS 17

namespace tarsi_silk {

// The encoder's multiple-description settings, in field order.
struct TarsiMdcSettings {
  int32_t target_rate;
  int32_t sample_rate;
  int32_t reserved;
  int32_t frame_duration_ms;
  int32_t mdc_desp_num;
  int32_t enable_mdc;
  int32_t setting_20003;
  int32_t setting_20007;
  int32_t fec_offset_request;
};

// The per-call control of the interface: the channel control record and
// the packet layer's FEC and multiple-description fields.
struct SilkEncoderApiControl {
  SilkEncControl control;
  int32_t enable_mdc;
  int32_t prev_enable_mdc;
  // Percentage of the budget for the primary frames when LBRR is coded;
  // 0 until a caller sets it, in which case the channel's own percentage
  // (written by the channel configuration) applies.
  int32_t LBRR_budget_pct;
  int32_t inbandfec_offset;
  int32_t inbandfec_offset_index;
  int32_t offset_LBRR_flag;
  int32_t in_silence;
  int32_t silence_count;
};

// Encoder stereo state: the previous frame's predictor and width, the two
// samples of mid and side history, the smoothed amplitudes and width, and
// per frame of the packet the predictor indices and mid-only flags.
struct StereoEncState {
  int16_t pred_prev_Q13[2];
  int16_t sMid[2];
  int16_t sSide[2];
  int32_t mid_side_amp_Q0[4];
  int16_t smth_width_Q14;
  int16_t width_prev_Q14;
  int16_t silent_side_len;
  int8_t predIx[SILK_MAX_FRAMES_PER_PACKET][2][3];
  int8_t mid_only_flags[SILK_MAX_FRAMES_PER_PACKET];
};

// Converts one frame of left/right (x1, x2, each with two samples of room
// in front) to mid (in x1) and the side residual after prediction (in x2
// from one sample before the frame), choosing the predictor, the coded
// width, the mid-only flag and the mid and side rates.
void stereo_lr_to_ms(StereoEncState* state,
                     int16_t* x1,
                     int16_t* x2,
                     int8_t ix[2][3],
                     int8_t* mid_only_flag,
                     int32_t mid_side_rates_bps[2],
                     int32_t total_rate_bps,
                     int prev_speech_act_q8,
                     int to_mono,
                     int fs_khz,
                     int frame_length);

// Two channel states and the encoder-level fields.
struct SilkEncoder {
  SilkEncoderFix channel[2];
  StereoEncState stereo;
  int32_t prev_decode_only_middle;
  int32_t nBitsExceeded;
  int32_t nChannelsAPI;
  int32_t nChannelsInternal;
  int32_t nPrevChannelsInternal;
  int32_t timeSinceSwitchAllowed_ms;
  int32_t allowBandwidthSwitch;
  int32_t nBitsUsedLBRR;
  int32_t frame_index;
  int32_t fec_src_index;
  int32_t packetOctetTarget;
  int32_t LBRR_flags_ring[SILK_LBRR_RING_SLOTS][SILK_MAX_FRAMES_PER_PACKET];
  uint8_t LBRR_flag_ring[SILK_LBRR_RING_SLOTS];
};

int tarsi_silk_init_encoder(SilkEncoder* enc,
                            int arch,
                            TarsiMdcSettings* settings,
                            SilkEncoderApiControl* control);
// Initialises one channel state with desc_count descriptions.
int tarsi_silk_init_channel_encoder(SilkEncoderFix* channel,
                                    int arch,
                                    int desc_count);
// Encodes n_samples_in samples (interleaved when the API has two
// channels) into rc. frame_out receives frame_length values per encoded
// frame; n_bytes_out the payload octets (0 for a DTX packet). prefill 1
// or 2 only feeds 10 ms into the analysis buffers; activity is the
// caller's decision (-1 none, 0 inactive, 1 active). Returns 0 or a
// negative error code.
int tarsi_silk_encode(SilkEncoder* enc,
                      SilkEncoderApiControl* control,
                      const int16_t* samples,
                      int n_samples_in,
                      RangeEncoder* rc,
                      int32_t* frame_out,
                      int32_t* n_bytes_out,
                      int prefill,
                      int activity);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_ENC_API_H_
