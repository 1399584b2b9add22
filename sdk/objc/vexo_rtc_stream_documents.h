// The JSON documents that the facade objects hand to the engine for live
// transcoding, public streams and cloud rendering, built from the
// application's value objects, and the plain C record of a live
// transcoding. Documents are compact UTF-8 JSON; a nil text property leaves
// its key out, a nil nested object reads as zeros, NO and nil.
#ifndef SDK_OBJC_VEXO_RTC_STREAM_DOCUMENTS_H_
#define SDK_OBJC_VEXO_RTC_STREAM_DOCUMENTS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "sdk/objc/vexo_rtc_transcoding_values.h"

// One region of a live transcoding canvas. `extra` is never filled (null).
struct LiveTranscodingRegion {
  const char* uid;
  const char* extra;
  double x;
  double y;
  double width;
  double height;
  int32_t zOrder;
  double alpha;
  int32_t contentControl;  // 0, 1 or 2.
  int32_t renderMode;      // 1, 2 or 3.
};

// Video encoding: codec 0 H264, 1 other; bitrate in bits per second.
struct LiveTranscodingVideoConfig {
  int32_t codec;
  int32_t fps;
  int32_t gop;
  bool lowLatency;
  int32_t bitrate;
  int32_t width;
  int32_t height;
};

// Audio encoding: codec 0 AAC; bitrate in bits per second; profile 0 LC,
// 2 HEv1, 3 HEv2.
struct LiveTranscodingAudioConfig {
  int32_t codec;
  int32_t bitrate;
  int32_t sampleRate;
  int32_t channels;
  int32_t profile;
};

// The canvas: application data, colour, and `regionCount` regions.
struct LiveTranscodingLayout {
  const char* appData;
  const char* backgroundColor;
  LiveTranscodingRegion* regions;
  int32_t regionCount;
};

// A live transcoding as a C record. The texts are borrowed from the value
// objects (valid while they and the current autorelease pool live); the
// region array belongs to the caller, who frees it with array delete.
struct LiveTranscodingConfig {
  const char* url;
  LiveTranscodingVideoConfig video;
  LiveTranscodingAudioConfig audio;
  LiveTranscodingLayout layout;
  const char* advancedConfig;  // JSON text; "" when not set.
};

namespace vexo {

// How the bitrates of a public-stream document are written.
enum class PublicStreamBitrates {
  kKbps,           // As the properties hold them.
  kBitsPerSecond,  // Multiplied by 1000.
};

// The transcoding document with the given action; nil for a nil
// transcoding, or when advancedConfig or authInfo hold values JSON cannot
// represent.
NSData* LiveTranscodingDocument(VexoRTCLiveTranscoding* transcoding,
                                NSString* action);

// The public-stream document with the given action; nil for a nil
// streaming.
NSData* PublicStreamDocument(VexoRTCPublicStreaming* streaming,
                             NSString* action,
                             PublicStreamBitrates bitrates);

// The room's variant of the public-stream document: crop keys "x", "y",
// "w", "h", both mode keys always written, "streamType" as a floating-point
// number, bitrates as held; no "roomId" key when the room id is nil. Nil
// for a nil streaming.
NSData* RoomPublicStreamDocument(VexoRTCPublicStreaming* streaming,
                                 NSString* action);

// The cloud-render document; "renderMeta" only when `info` is not empty.
// Nil for a nil info.
NSData* CloudRenderDocument(NSString* info, NSString* action);

// `transcoding` as a C record (all zero and null for nil). Render modes
// outside 1 to 3 become 1, content controls outside 0 to 2 become 0.
LiveTranscodingConfig LiveTranscodingConfigOf(
    VexoRTCLiveTranscoding* transcoding);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_STREAM_DOCUMENTS_H_
