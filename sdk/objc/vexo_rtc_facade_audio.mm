#include "sdk/objc/vexo_rtc_facade_audio.h"

#include <cstdint>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace facade_audio {

const char kLogTag[] = "ObjC";

}  // namespace facade_audio

template <typename Engine>
int FacadeExternalAudioFrame(Engine* engine,
                             VexoRTCAudioFrame* frame,
                             bool push) {
  if (!engine)
    return 0;
  NSData* buffer = frame.buffer;
  const int64_t samples = frame.samples;
  const int64_t channels = static_cast<int32_t>(frame.channel);
  const char* what = push ? "push" : "pull";
  if (samples <= 0 || channels <= 0) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_audio::kLogTag)
        << "external audio " << what << ": " << samples << " samples of "
        << channels << " channels refused";
    return -1;
  }
  const int64_t length = samples * channels * 2;
  if (!buffer || static_cast<int64_t>([buffer length]) < length) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_audio::kLogTag)
        << "external audio " << what << ": buffer of "
        << (buffer ? static_cast<int64_t>([buffer length]) : 0)
        << " octets is shorter than " << length;
    return -1;
  }
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = static_cast<int>(frame.sampleRate);
  builder.channel = static_cast<int>(channels);
  builder.timestamp_us = 0;
  // The pull writes the engine's audio into the application's buffer.
  builder.data = [buffer isKindOfClass:[NSMutableData class]]
                     ? static_cast<uint8_t*>(
                           [static_cast<NSMutableData*>(buffer) mutableBytes])
                     : static_cast<uint8_t*>(const_cast<void*>([buffer bytes]));
  builder.data_size = length;
  builder.deep_copy = push;
  vexortc::IAudioFrame* audio = buildAudioFrame(&builder);
  if (!audio) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_audio::kLogTag)
        << "external audio " << what << ": no frame of " << builder.sample_rate
        << " Hz, " << builder.channel << " channels";
    return -1;
  }
  const int taken = push ? engine->pushExternalAudioFrame(audio)
                         : engine->pullExternalAudioFrame(audio);
  audio->release();
  return taken ? 0 : -1;
}

template <typename Engine>
void FacadeEnableAudioPropertiesReport(Engine* engine,
                                       VexoRTCAudioPropertiesConfig* config) {
  if (!engine)
    return;
  vexortc::AudioPropertiesConfig record;
  record.interval = static_cast<int>(config.interval);
  record.enable_spectrum = config.enable_spectrum ? true : false;
  record.enable_vad = config.enable_vad ? true : false;
  engine->enableAudioPropertiesReport(record);
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_AUDIO_FOR(Engine)                                        \
  template int FacadeExternalAudioFrame<Engine>(Engine*, VexoRTCAudioFrame*, \
                                                bool);                       \
  template void FacadeEnableAudioPropertiesReport<Engine>(                   \
      Engine*, VexoRTCAudioPropertiesConfig*);
VEXO_FACADE_AUDIO_FOR(vexortc::IRtcEngine)
VEXO_FACADE_AUDIO_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_AUDIO_FOR

}  // namespace vexo
