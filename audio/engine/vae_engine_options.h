/*
 * The audio engine's option keys and the checks a value must pass on the
 * caller's thread before the engine queues it.
 */
#ifndef AUDIO_ENGINE_VAE_ENGINE_OPTIONS_H_
#define AUDIO_ENGINE_VAE_ENGINE_OPTIONS_H_

#include <stdint.h>

#include "base/media/vae_audio_types.h"

namespace vexo {

enum VaeEngineOption : int32_t {
  kEngineOptVocalVolume = 0,
  kEngineOptSuperiorLocalCapture = 1,
  kEngineOptAudioRoute = 2,
  kEngineOptEnableHandsFreeEarMonitor = 3,
  kEngineOptEnableAudioSessionDeactive = 5,
  kEngineOptMeetingsRoomsFlag = 6,
  kEngineOptEnableRnnNoise = 7,
  kEngineOptEnableMicAagc = 8,
  kEngineOptUIAecOption = 9,
  kEngineOptUINsOption = 10,
  kEngineOptIosMusicMode = 11,
  kEngineOptEnableAecH = 12,
  kEngineOptAecHDelayMode = 13,
  kEngineOptEarBackSupported = 14,
  kEngineOptEnableHeadsetEarBack = 15,
  kEngineOptEarBackReverb = 16,
  kEngineOptEarBackEqualizer = 17,
  kEngineOptEnableHowlDetect = 18,
  kEngineOptModelPath = 19,
  kEngineOptConfigLevel = 20,
  kEngineOptEnablePreMeetingEchoDetect = 21,
  kEngineOptTestFileLength = 22,
  kEngineOptMobileMicStrategy = 23,
  kEngineOptSetEarBackVolume = 24,
  kEngineOptAndroidRecordMediaModeMicSource = 25,
  kEngineOptHasRealDevice = 26,
  kEngineOptEnableSpectrumIndication = 27,
  kEngineOptEnableVadIndication = 28,
  kEngineOptSpectrumSmoothingFactor = 29,
  kEngineOptVocalPitchShiftSemitone = 30,
  kEngineOptRecordVolume = 31,
  kEngineOptPlaybackVolume = 32,
  kEngineOptScreenVolume = 33,
  kEngineOptHeadsetMonitorGain = 34,
  kEngineOptEnableSpatializer = 35,
  kEngineOptVoiceChangerType = 36,
  kEngineOptVoiceReverbType = 37,
  kEngineOptEnableLoudnorm = 38,
  kEngineOptEnablePlaybackDucking = 39,
  kEngineOptEncoderCounter = 40,
  kEngineOptEnableEarMonitor = 41,
  kEngineOptSoftMute = 42,
  kEngineOptEnableExternalSoundCard = 43,
  kEngineOptPreprocessSubthread = 44,
  kEngineOptMobileCrnModelPath = 46,
  kEngineOptMobileAecAinrModelPath = 47,
  kEngineOptEncoderCapabilities = 100,
  kEngineOptEncoderCapabilities2 = 101,
  kEngineOptDecoderCapabilities = 102,
  kEngineOptAudioExternalAudioApmEnable = 103,
};

// Whether `value` may be set for `key`: its tag, and for the keys whose
// applied range is fixed, the range (0: 0..400, 1: -1..1, 23: 0..1,
// 24: 0..100, 29: 0.0..1.0, 30: -12..12, 31-34: 0..400, 36: 0..6,
// 37: 100..105). Logs a failure.
bool check_option_value(int32_t key, const VaeValue& value);

// The ear-back volume of record volume R, vocal volume V and ear-back
// factor F: 100 when (R * V / 100) * F exceeds 10099, else that over 100.
int32_t vae_ear_back_volume(int32_t record_volume,
                            int32_t vocal_volume,
                            int32_t factor);

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_ENGINE_OPTIONS_H_
