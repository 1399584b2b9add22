// Configuration of one SILK encoder channel from the per-packet control
// record: internal rate with its bandwidth transitions, packet geometry,
// complexity settings and LBRR; and the creation of a channel state.
#ifndef CODECS_TARSI_SILK_CONTROL_CODEC_H_
#define CODECS_TARSI_SILK_CONTROL_CODEC_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Applies control (validated by check_encoder_control) to enc. Writes
// switchReady, maxBits and, while LBRR is on, lbrrMainRatePercent of the
// record. force_rate_khz replaces the chosen internal rate when non-zero.
// Returns 0 or the sum of the negative codes of the resampler set-up and
// the packet-size step.
int configure_encoder(SilkEncoderFix* enc,
                      SilkEncControl* control,
                      int bandwidth_switch_allowed,
                      int channel_index,
                      int force_rate_khz);
// SNR target (snr_dB_Q7) of the channel for a target rate in bit/s; with
// descriptions on, each description is sized for half the rate.
int control_snr(SilkEncoderCommon* enc, int32_t target_rate_bps);
// Clears enc and sets it up for arch with desc_count descriptions.
int init_encoder_state(SilkEncoderFix* enc, int arch, int desc_count);
// The internal rate in kHz for the next packet; runs the transition state
// machine of the variable low-pass filter.
int choose_internal_rate(SilkEncoderCommon* enc, SilkEncControl* control);
// Sets the input resampler up for new_fs_khz and carries the buffered
// analysis signal over to the new rate.
int setup_encoder_resamplers(SilkEncoderFix* enc, int new_fs_khz);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_CONTROL_CODEC_H_
