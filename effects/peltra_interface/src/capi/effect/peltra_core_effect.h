// The effect core's effect objects (identifies 300 to 305): one effect of
// the effect library made by name, given settings and run block by block in
// an offline form (the output buffer object is allocated for the caller,
// who frees it with PeltraCoreBlockRelease) and a real-time form (the
// caller's output buffer is filled). Echo cancellation (300, 301) takes a
// PeltraCoreAecInput block (type 350) of a reference and a microphone
// buffer of equal shape; the other identifies process one planar audio
// buffer (type 50, at most 32 channels) in place. The system registers no
// effect, so creation ends with 100001 ("processor is null") unless a test
// registers one. Every function returns a result code and no exception
// leaves it; an effect object is used by one thread at a time.
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EFFECT_PELTRA_CORE_EFFECT_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EFFECT_PELTRA_CORE_EFFECT_H_

#include <stdint.h>

#include <memory>

#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "effects/vorpa/effect.h"

namespace peltra {

enum PeltraCoreEffectIdentifyValue : int32_t {
  PeltraCoreIdentify_Effect_Aec = 300,
  PeltraCoreIdentify_Effect_AecMicSelection = 301,
  PeltraCoreIdentify_Effect_Agc = 302,
  PeltraCoreIdentify_Effect_Rnnoise16k = 303,
  PeltraCoreIdentify_Effect_Rnnoise = 304,
  PeltraCoreIdentify_Effect_Reserved = 305,
};

// Data of a block of type 350; both buffers belong to the caller.
struct PeltraCoreAecInput {
  PeltraCoreAudioBuffer* reference;   // the far-end signal
  PeltraCoreAudioBuffer* microphone;  // the signal to clean
};

struct PeltraCoreEffect {
  PeltraCoreEffect(std::shared_ptr<Vorpa::Effect> effect, int32_t identify);
  ~PeltraCoreEffect();
  PeltraCoreEffect(const PeltraCoreEffect&) = delete;
  PeltraCoreEffect& operator=(const PeltraCoreEffect&) = delete;

  std::shared_ptr<Vorpa::Effect> effect;
  int32_t identify;
};
using PeltraCoreEffectRef = PeltraCoreEffect*;

// *out is written on success only. 100002 for identify 305, 100001 for
// other identifies and when no effect is made.
int32_t PeltraCoreEffectCreate(PeltraCoreEffectRef* out,
                               PeltraCoreIdentify identify,
                               uint32_t sampleRate,
                               uint32_t numberChannels);
// Id 800: two uint32 values (8 octets) to setValuePair; id 700: the octets
// to setDataBlock; others 100002; missing data 100001.
int32_t PeltraCoreEffectSetProperty(PeltraCoreEffectRef effect,
                                    const PeltraCoreProperty* property);
int32_t PeltraCoreEffectProcess(PeltraCoreEffectRef effect,
                                const PeltraCoreBlock* in,
                                PeltraCoreBlock* out);
int32_t PeltraCoreEffectRealtimeProcess(PeltraCoreEffectRef effect,
                                        const PeltraCoreBlock* in,
                                        PeltraCoreBlock* out);
// 100005 for rates other than 16000 and 44100 Hz, 100006 for other than 1
// or 2 channels, 100002 without an "aec_mic_selection" effect.
int32_t PeltraCoreCreateAecMicSelection(PeltraCoreEffectRef* out,
                                        int32_t sampleRate,
                                        uint32_t numberChannels,
                                        const void* data,
                                        uint32_t dataLength);
// Always 0.
int32_t PeltraCoreEffectDestroy(PeltraCoreEffectRef effect);

}  // namespace peltra

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EFFECT_PELTRA_CORE_EFFECT_H_
