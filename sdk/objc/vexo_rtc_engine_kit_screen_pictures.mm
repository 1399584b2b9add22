// The engine kit's forms of the video object's screen pictures and screen
// audio. A picture the engine hands out is copied into an NSImage row by row at
// the frame's own stride and then released.
#include <cstdint>
#include <cstring>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_image.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

const char kKitPicturesLogTag[] = "ObjC";

bool KitIsPacked32(int pixel_format) {
  return pixel_format == vexortc::kVideoPixelFormatRGBA ||
         pixel_format == vexortc::kVideoPixelFormatARGB ||
         pixel_format == vexortc::kVideoPixelFormatBGRA;
}

// The picture of `frame` (which is released) in `order`; an empty image
// for no frame or one that cannot be read as packed 32-bit rows.
NSImage* KitImageOfFrame(vexortc::IVideoFrame* frame,
                         VexoImageByteOrder order) {
  NSImage* image = nil;
  if (frame) {
    const int width = frame->width();
    const int height = frame->height();
    const int stride = frame->planeStride(0);
    const uint8_t* rows = frame->planeData(0);
    if (!KitIsPacked32(frame->pixelFormat()) || width <= 0 || height <= 0 ||
        !rows || static_cast<int64_t>(stride) < 4 * int64_t{width}) {
      VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitPicturesLogTag)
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

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitScreenPicturesLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (ScreenPictures)

- (NSImage*)getScreenCaptureSourceThumbnail:(NSUInteger)sourceType
                                   sourceId:(NSInteger)sourceId
                                   maxWidth:(int)maxWidth
                                  maxHeight:(int)maxHeight {
  if (!_rtcEngine)
    return nil;
  vexortc::IVideoFrame* frame = _rtcEngine->getThumbnail(
      static_cast<vexortc::ScreenCaptureSourceType>(
          static_cast<uint32_t>(sourceType)),
      reinterpret_cast<void*>(static_cast<intptr_t>(sourceId)), maxWidth,
      maxHeight);
  return KitImageOfFrame(frame, VexoImageByteOrderBGRA);
}

- (void)setScreenAudioSourceType:(NSInteger)sourceType {
  if (_rtcEngine)
    _rtcEngine->setScreenAudioSourceType(
        static_cast<vexortc::AudioSourceType>(static_cast<int>(sourceType)));
}

- (void)setScreenAudioStreamIndex:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->setScreenAudioStreamIndex(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)));
}

- (int)pushScreenAudioFrame:(VexoRTCAudioFrame*)frame {
  if (!_rtcEngine)
    return 0;
  NSData* buffer = frame.buffer;
  const int64_t samples = frame.samples;
  const int64_t channels = static_cast<int32_t>(frame.channel);
  const int64_t length = samples * channels * 2;
  if (samples <= 0 || channels <= 0 || !buffer ||
      static_cast<int64_t>([buffer length]) < length) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitPicturesLogTag)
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
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitPicturesLogTag)
        << "pushScreenAudioFrame: no frame of " << builder.sample_rate << " Hz";
    return -1;
  }
  const int result = _rtcEngine->pushScreenAudioFrame(audio);
  audio->release();
  return result;
}

- (void)setCaptureVolume:(NSInteger)streamIndex volume:(int)volume {
  if (_rtcEngine)
    _rtcEngine->setCaptureVolume(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)),
        volume);
}

@end
