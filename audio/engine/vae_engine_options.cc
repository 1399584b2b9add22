#include "audio/engine/vae_engine_options.h"

#include "base/rtc/logging.h"

namespace vexo {

namespace vae_options_internal {

bool IntIn(const VaeValue& value, int32_t lo, int32_t hi) {
  return value.type() == VaeValue::kInt32 && value.AsInt32() >= lo &&
         value.AsInt32() <= hi;
}

bool Passes(int32_t key, const VaeValue& value) {
  switch (key) {
    case kEngineOptVocalVolume:
      return IntIn(value, 0, 400);
    case kEngineOptSuperiorLocalCapture:
      return IntIn(value, -1, 1);
    case kEngineOptMobileMicStrategy:
      return IntIn(value, 0, 1);
    case kEngineOptSetEarBackVolume:
      return IntIn(value, 0, 100);
    case kEngineOptVocalPitchShiftSemitone:
      return IntIn(value, -12, 12);
    case kEngineOptAudioRoute:
    case kEngineOptMeetingsRoomsFlag:
    case kEngineOptUIAecOption:
    case kEngineOptUINsOption:
    case kEngineOptEarBackReverb:
    case kEngineOptEarBackEqualizer:
    case kEngineOptConfigLevel:
    case kEngineOptTestFileLength:
    case kEngineOptAndroidRecordMediaModeMicSource:
    case kEngineOptEncoderCounter:
      return value.type() == VaeValue::kInt32;
    case kEngineOptEnableHandsFreeEarMonitor:
    case kEngineOptEnableAudioSessionDeactive:
    case kEngineOptEnableRnnNoise:
    case kEngineOptEnableMicAagc:
    case kEngineOptIosMusicMode:
    case kEngineOptEnableAecH:
    case kEngineOptAecHDelayMode:
    case kEngineOptEarBackSupported:
    case kEngineOptEnableHeadsetEarBack:
    case kEngineOptEnableHowlDetect:
    case kEngineOptEnablePreMeetingEchoDetect:
    case kEngineOptHasRealDevice:
    case kEngineOptEnableSpectrumIndication:
    case kEngineOptEnableVadIndication:
    case kEngineOptEnableSpatializer:
    case kEngineOptEnableLoudnorm:
    case kEngineOptEnablePlaybackDucking:
    case kEngineOptEnableEarMonitor:
    case kEngineOptSoftMute:
    case kEngineOptEnableExternalSoundCard:
    case kEngineOptPreprocessSubthread:
    case kEngineOptAudioExternalAudioApmEnable:
      return value.type() == VaeValue::kBool;
    case kEngineOptModelPath:
    case kEngineOptMobileCrnModelPath:
    case kEngineOptMobileAecAinrModelPath:
      return value.type() == VaeValue::kText;
    case kEngineOptSpectrumSmoothingFactor:
      return value.type() == VaeValue::kFloat && value.AsFloat() >= 0.0f &&
             value.AsFloat() <= 1.0f;
    case kEngineOptRecordVolume:
    case kEngineOptPlaybackVolume:
    case kEngineOptScreenVolume:
    case kEngineOptHeadsetMonitorGain:
      return IntIn(value, 0, 400);
    case kEngineOptVoiceChangerType:
      return IntIn(value, 0, 6);
    case kEngineOptVoiceReverbType:
      return IntIn(value, 100, 105);
    default:
      return false;
  }
}

}  // namespace vae_options_internal

bool check_option_value(int32_t key, const VaeValue& value) {
  if (vae_options_internal::Passes(key, value))
    return true;
  RTC_LOG(LS_ERROR) << "[VexoAudioEngine] option check failed, key[" << key
                    << "] value[" << value.to_string() << "]";
  return false;
}

int32_t vae_ear_back_volume(int32_t record_volume,
                            int32_t vocal_volume,
                            int32_t factor) {
  const int32_t product = (record_volume * vocal_volume / 100) * factor;
  return product > 10099 ? 100 : product / 100;
}

}  // namespace vexo
