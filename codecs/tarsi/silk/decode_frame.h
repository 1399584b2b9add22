// Decoding of one SILK frame of one channel: parameters, excitation and
// synthesis, with the concealment and comfort-noise hooks of lost and
// inactive frames, and the channel's rate set-up.
#ifndef CODECS_TARSI_SILK_DECODE_FRAME_H_
#define CODECS_TARSI_SILK_DECODE_FRAME_H_

#include <cstdint>

#include "codecs/tarsi/silk/decoder_state.h"

namespace tarsi_silk {

int tarsi_silk_init_channel(SilkDecoderState* dec, int enable_mdc);
int tarsi_silk_decoder_set_fs(SilkDecoderState* dec,
                              int fs_khz,
                              int32_t fs_api_hz);
void tarsi_silk_decode_parameters(SilkDecoderState* dec,
                                  SilkDecoderControl* ctrl,
                                  int cond_coding);
void tarsi_silk_decode_core(SilkDecoderState* dec,
                            SilkDecoderControl* ctrl,
                            int16_t* xq,
                            const int16_t* pulses,
                            int arch);
int tarsi_silk_decode_frame(SilkDecoderState* dec,
                            RangeDecoder* rd,
                            int16_t* out,
                            int32_t* n_out,
                            int lost_flag,
                            int cond_coding,
                            int arch);
int tarsi_silk_decode_frame_mdc(SilkDecoderState* dec,
                                SilkDecoderControl* ctrl,
                                int16_t* out,
                                int lost_flag,
                                int cond_coding,
                                int arch);

// Concealment (plc.cc).
// Energies and shifts of the last two subframes of the excitation, each
// scaled sample by sample by its gain (Q10).
void excitation_tail_energies(int32_t* energy1,
                              int* shift1,
                              int32_t* energy2,
                              int* shift2,
                              const int32_t* exc_q14,
                              const int32_t* prev_gain_q10,
                              int subfr_length,
                              int nb_subfr);
void tarsi_silk_plc_reset(SilkDecoderState* dec);
void tarsi_silk_plc(SilkDecoderState* dec,
                    SilkDecoderControl* ctrl,
                    int16_t* frame,
                    int lost,
                    int arch);
void conceal_lost_frame(SilkDecoderState* dec,
                        SilkDecoderControl* ctrl,
                        int16_t* frame,
                        int arch);
// Comfort noise (cng.cc).
void tarsi_silk_cng_reset(SilkDecoderState* dec);
void tarsi_silk_cng(SilkDecoderState* dec,
                    SilkDecoderControl* ctrl,
                    int16_t* frame,
                    int length);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_DECODE_FRAME_H_
