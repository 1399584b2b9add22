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
void stereo_ms_to_lr(StereoDecState* state,
                     int16_t* x1,
                     int16_t* x2,
                     const int32_t* pred_q13,
                     int fs_khz,
                     int frame_length);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_DEC_API_H_
