// The SILK decoder of the Tarsi codec: one or two channels, mid/side
// stereo, LBRR (in-band FEC) frames, multiple descriptions, resampling to
// the caller's rate.
#ifndef CODECS_TARSI_SILK_DEC_API_H_
#define CODECS_TARSI_SILK_DEC_API_H_

#include <cstdint>

#include "codecs/tarsi/silk/decoder_state.h"

struct TarsiMdcControl;

namespace tarsi_silk {

int tarsi_silk_get_decoder_size(int* size);
int tarsi_silk_init_decoder(SilkDecoder* dec, const TarsiMdcControl* control);
void tarsi_silk_update_mdc_control(SilkDecoder* dec,
                                   const TarsiMdcControl* control);
// Opens one range decoder per received description of channel 0.
int tarsi_silk_init_desc_decoders(SilkDecoderState* channel0,
                                  const uint8_t* payload,
                                  const int32_t* lengths);
// lost_flag: 0 normal, 1 lost, 2 LBRR data, 3 the descriptions that
// arrived. Returns 0 or a negative SILK error.
int tarsi_silk_decode(SilkDecoder* dec,
                      SilkDecControl* control,
                      int lost_flag,
                      int new_packet,
                      RangeDecoder* rd,
                      int16_t* out,
                      int32_t* n_out,
                      int arch);

void stereo_read_predictor(RangeDecoder* rd, int32_t* pred_q13);
void stereo_read_mid_only(RangeDecoder* rd, int* decode_only_mid);
void stereo_write_predictor(RangeEncoder* enc, const int8_t ix[2][3]);
void stereo_write_mid_only(RangeEncoder* enc, int8_t mid_only);
// Quantises the two Q13 weights in place and returns their indices; the
// first weight becomes first minus second.
void stereo_quantise_predictor(int32_t* pred_q13, int8_t ix[2][3]);
// Least-squares weight (Q13) predicting y from x, with the smoothed mid
// and residual amplitudes and their ratio (Q14).
int32_t stereo_estimate_predictor(int32_t* ratio_q14,
                                  const int16_t* x,
                                  const int16_t* y,
                                  int32_t* mid_res_amp_q0,
                                  int length,
                                  int smooth_coef_q16);
void stereo_ms_to_lr(StereoDecState* state,
                     int16_t* x1,
                     int16_t* x2,
                     const int32_t* pred_q13,
                     int fs_khz,
                     int frame_length);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_DEC_API_H_
