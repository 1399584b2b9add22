// Per-frame decisions of the SILK encoder: speech activity with the DTX
// state, and the scaling of the long-term predictor after packet loss.
#ifndef CODECS_TARSI_SILK_ACTIVITY_DECISION_H_
#define CODECS_TARSI_SILK_ACTIVITY_DECISION_H_

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Activity threshold (Q8): a frame is active only when the caller's flag is
// set and the detector reaches it.
constexpr int32_t kSilkActivityThresholdQ8 = 49;
// Consecutive inactive frames after which DTX may start.
constexpr int32_t kSilkInactiveFramesBeforeDtx = 10;

// Runs the voice activity detector on the frame in inputBuffer (one sample
// of history first) and sets the frame's signal type, VAD flag and the DTX
// counters. activity is the caller's decision (0: no activity).
void encoder_activity_decision(SilkEncoderFix* enc, int activity);
// Chooses the LTP scaling index and scale; cond_coding 0 means the frame
// is coded independently.
void ltp_scale_control(SilkEncoderFix* enc,
                       SilkEncoderControlFix* control,
                       int cond_coding);
// Writes the frame's indices and then its pulses to rc.
void write_frame_indices_and_pulses(SilkEncoderFix* enc,
                                    RangeEncoder* rc,
                                    int cond_coding,
                                    int8_t* pulses);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_ACTIVITY_DECISION_H_
