#include "sdk/objc/vexo_rtc_facade_screen_pictures.h"

#include <cstdint>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace facade_screen_pictures {

const char kLogTag[] = "ObjC";

bool IsPacked32(int pixel_format) {
  return pixel_format == vexortc::kVideoPixelFormatRGBA ||
         pixel_format == vexortc::kVideoPixelFormatARGB ||
         pixel_format == vexortc::kVideoPixelFormatBGRA;
}

}  // namespace facade_screen_pictures

NSImage* FacadeImageOfFrame(vexortc::IVideoFrame* frame,
                            VexoImageByteOrder order) {
  NSImage* image = nil;
  if (frame) {
    const int width = frame->width();
    const int height = frame->height();
    const int stride = frame->planeStride(0);
    const uint8_t* rows = frame->planeData(0);
    if (!facade_screen_pictures::IsPacked32(frame->pixelFormat()) ||
        width <= 0 || height <= 0 || !rows ||
        static_cast<int64_t>(stride) < 4 * int64_t{width}) {
      VEXO_ENGINE_LOG(kEngineLogError, facade_screen_pictures::kLogTag)
          << "picture of format " << frame->pixelFormat() << ", " << width
          << "x" << height << ", stride " << stride
          << " is not packed 32-bit: empty image";
    } else {
      image = [[NSImage alloc] initWithPixels:rows
                                        width:width
                                       height:height
                                  bytesPerRow:stride
                                    byteOrder:order];
    }
    frame->release();
  }
  if (!image)
    image = [[NSImage alloc] init];
  return [image autorelease];
}

template <typename Engine>
NSImage* FacadeScreenCaptureSourceThumbnail(Engine* engine,
                                            NSUInteger source_type,
                                            NSInteger source_id,
                                            int max_width,
                                            int max_height) {
  if (!engine)
    return nil;
  vexortc::IVideoFrame* frame = engine->getThumbnail(
      static_cast<vexortc::ScreenCaptureSourceType>(
          static_cast<uint32_t>(source_type)),
      reinterpret_cast<void*>(static_cast<intptr_t>(source_id)), max_width,
      max_height);
  return FacadeImageOfFrame(frame, VexoImageByteOrderBGRA);
}

template <typename Engine>
int FacadePushScreenAudioFrame(Engine* engine, VexoRTCAudioFrame* frame) {
  if (!engine)
    return 0;
  NSData* buffer = frame.buffer;
  const int64_t samples = frame.samples;
  const int64_t channels = static_cast<int32_t>(frame.channel);
  const int64_t length = samples * channels * 2;
  if (samples <= 0 || channels <= 0 || !buffer ||
      static_cast<int64_t>([buffer length]) < length) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_screen_pictures::kLogTag)
        << "pushScreenAudioFrame: " << samples << " samples of " << channels
        << " channels in " << (buffer ? [buffer length] : 0)
        << " octets refused";
    return -1;
  }
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = static_cast<int>(frame.sampleRate);
  builder.channel = static_cast<int>(channels);
  builder.timestamp_us = 0;
  builder.data = static_cast<uint8_t*>(const_cast<void*>([buffer bytes]));
  builder.data_size = length;
  builder.deep_copy = true;
  vexortc::IAudioFrame* audio = buildAudioFrame(&builder);
  if (!audio) {
    VEXO_ENGINE_LOG(kEngineLogError, facade_screen_pictures::kLogTag)
        << "pushScreenAudioFrame: no frame of " << builder.sample_rate << " Hz";
    return -1;
  }
  const int result = engine->pushScreenAudioFrame(audio);
  audio->release();
  return result;
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_SCREEN_PICTURES_FOR(Engine)                 \
  template NSImage* FacadeScreenCaptureSourceThumbnail<Engine>( \
      Engine*, NSUInteger, NSInteger, int, int);                \
  template int FacadePushScreenAudioFrame<Engine>(Engine*, VexoRTCAudioFrame*);
VEXO_FACADE_SCREEN_PICTURES_FOR(vexortc::IRtcEngine)
VEXO_FACADE_SCREEN_PICTURES_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_SCREEN_PICTURES_FOR

}  // namespace vexo
