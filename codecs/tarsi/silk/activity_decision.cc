#include "codecs/tarsi/silk/activity_decision.h"

#include "codecs/tarsi/silk/encode_indices.h"
#include "codecs/tarsi/silk/encode_pulses.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"
#include "codecs/tarsi/silk/vad.h"

namespace tarsi_silk {
namespace activity_decision {

using VadFn = int (*)(SilkEncoderCommon*, const int16_t*);

// Detector forms by processor level AND 7: the plain form fills the
// generic and SSE slots and stands in for the SSE4.1 form.
constexpr VadFn kVadTable[8] = {voice_activity, voice_activity, voice_activity,
                                voice_activity, voice_activity, nullptr,
                                nullptr,        nullptr};

}  // namespace activity_decision

void encoder_activity_decision(SilkEncoderFix* enc, int activity) {
  SilkEncoderCommon* c = &enc->sCmn;
  activity_decision::VadFn vad = activity_decision::kVadTable[c->arch & 7];
  if (vad == nullptr)
    vad = voice_activity;
  vad(c, c->inputBuffer + 1);

  if (activity != 0 && c->speechActivity_Q8 >= kSilkActivityThresholdQ8) {
    c->inDtxPeriod = 0;
    c->inactiveFrameCount = 0;
    c->indices.signal_type = SILK_TYPE_UNVOICED;
    c->vadFlags[c->framesEncoded] = 1;
    return;
  }
  // The caller's own decision overrides the detector.
  if (activity == 0 && c->speechActivity_Q8 >= kSilkActivityThresholdQ8)
    c->speechActivity_Q8 = kSilkActivityThresholdQ8 - 1;
  c->indices.signal_type = SILK_TYPE_NO_VOICE_ACTIVITY;
  if (c->inactiveFrameCount++ <= kSilkInactiveFramesBeforeDtx - 1)
    c->inDtxPeriod = 0;
  c->vadFlags[c->framesEncoded] = 0;
}

void ltp_scale_control(SilkEncoderFix* enc,
                       SilkEncoderControlFix* control,
                       int cond_coding) {
  SilkEncoderCommon* c = &enc->sCmn;
  int index = 0;
  if (cond_coding == SILK_CODE_INDEPENDENTLY) {
    const int32_t loss =
        static_cast<int16_t>(c->packetLossPercent + c->framesPerPacket);
    const int32_t v = Smulbb(loss, control->LTPredCodGain_Q7);
    index = Limit(Smulwb(v, 51), 0, 2);
  }
  c->indices.ltp_scale_index = static_cast<int8_t>(index);
  control->LTP_scale_Q14 = kLtpScalesTableQ14[index];
}

void write_frame_indices_and_pulses(SilkEncoderFix* enc,
                                    RangeEncoder* rc,
                                    int cond_coding,
                                    int8_t* pulses) {
  SilkEncoderCommon* c = &enc->sCmn;
  tarsi_silk_encode_indices(c, rc, c->framesEncoded, 0, cond_coding);
  tarsi_silk_encode_pulses(rc, c->indices.signal_type,
                           c->indices.quant_offset_type, pulses,
                           c->frame_length);
}

}  // namespace tarsi_silk
