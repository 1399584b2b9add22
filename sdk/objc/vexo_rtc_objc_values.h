// The value classes of the Objective-C API that the bridges build for each
// event and frame, and take back from the application: plain properties
// with the initialiser's zero or nil values unless stated. Memory is
// managed by hand (no automatic reference counting on this runtime): object
// properties marked retain or copy are released by -dealloc.
//
// Every instance counts itself in ObjcValueObjectsAlive(), so tests can see
// that what an event built is freed once its pool drains.
#ifndef SDK_OBJC_VEXO_RTC_OBJC_VALUES_H_
#define SDK_OBJC_VEXO_RTC_OBJC_VALUES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "media_engine/cv_pixel_buffer.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {
// Instances of the classes below alive in the process.
int64_t ObjcValueObjectsAlive();
}  // namespace vexo

// One audio frame handed to a delegate: `buffer` wraps the engine's 16-bit
// samples (valid during the call only), `samples` per channel.
@interface VexoRTCAudioFrame : NSObject {
  NSData* _buffer;
  int32_t _samples;
  NSInteger _channel;
  NSInteger _sampleRate;
}
@property(nonatomic, retain) NSData* buffer;
@property(nonatomic, assign) int32_t samples;
@property(nonatomic, assign) NSInteger channel;
@property(nonatomic, assign) NSInteger sampleRate;
@end

// A remote stream: room, user and stream index (0 main, 1 screen).
@interface VexoRTCRemoteStreamKey : NSObject {
  NSString* _userId;
  NSString* _roomId;
  NSInteger _streamIndex;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* roomId;
@property(nonatomic, assign) NSInteger streamIndex;
@end

// The extra octets a video frame carries.
@interface VexoRTCFrameExtendedData : NSObject {
  NSUInteger _frameType;
  NSData* _extendedData;
  NSInteger _extendedDataLen;
}
@property(nonatomic, assign) NSUInteger frameType;
@property(nonatomic, retain) NSData* extendedData;
@property(nonatomic, assign) NSInteger extendedDataLen;
@end

// A video frame in a pixel buffer. `textureBuf` is not retained by the
// property: the receiver of a frame built by the bridges owns one
// reference to it for the duration of the call.
@interface VexoDAREvuroFrame : NSObject {
  int32_t _format;
  NSInteger _contentType;
  vexo::CMTime _time;
  int32_t _stride;
  int32_t _strideInPixels;
  int32_t _width;
  int32_t _height;
  nbr::CVPixelBufferRef _textureBuf;
  NSData* _dataBuf;
  int32_t _cropLeft;
  int32_t _cropTop;
  int32_t _cropRight;
  int32_t _cropBottom;
  NSInteger _rotation;
  int32_t _flip;
  NSInteger _cameraId;
  VexoRTCFrameExtendedData* _extendedData;
}
@property(nonatomic, assign) int32_t format;
@property(nonatomic, assign) NSInteger contentType;
@property(nonatomic, assign) vexo::CMTime time;
@property(nonatomic, assign) int32_t stride;
@property(nonatomic, assign) int32_t strideInPixels;
@property(nonatomic, assign) int32_t width;
@property(nonatomic, assign) int32_t height;
@property(nonatomic, assign) nbr::CVPixelBufferRef textureBuf;
@property(nonatomic, retain) NSData* dataBuf;
@property(nonatomic, assign) int32_t cropLeft;
@property(nonatomic, assign) int32_t cropTop;
@property(nonatomic, assign) int32_t cropRight;
@property(nonatomic, assign) int32_t cropBottom;
@property(nonatomic, assign) NSInteger rotation;
@property(nonatomic, assign) int32_t flip;
@property(nonatomic, assign) NSInteger cameraId;
@property(nonatomic, retain) VexoRTCFrameExtendedData* extendedData;
@end

// An encoded video frame; `data` holds the payload.
@interface VexoRTCEncodedVideoFrame : NSObject {
  NSInteger _codecType;
  NSInteger _pictureType;
  NSInteger _timestampUs;
  NSInteger _timestampDtsUs;
  int32_t _width;
  int32_t _height;
  NSInteger _rotation;
  NSData* _data;
}
@property(nonatomic, assign) NSInteger codecType;
@property(nonatomic, assign) NSInteger pictureType;
@property(nonatomic, assign) NSInteger timestampUs;
@property(nonatomic, assign) NSInteger timestampDtsUs;
@property(nonatomic, assign) int32_t width;
@property(nonatomic, assign) int32_t height;
@property(nonatomic, assign) NSInteger rotation;
@property(nonatomic, retain) NSData* data;
@end

@interface VexoRTCRectangle : NSObject {
  int32_t _x;
  int32_t _y;
  int32_t _width;
  int32_t _height;
}
@property(nonatomic, assign) int32_t x;
@property(nonatomic, assign) int32_t y;
@property(nonatomic, assign) int32_t width;
@property(nonatomic, assign) int32_t height;
@end

@interface VexoRTCFaceDetectionResult : NSObject {
  int32_t _detectResult;
  int32_t _imageWidth;
  int32_t _imageHeight;
  NSArray* _faces;
}
@property(nonatomic, assign) int32_t detectResult;
@property(nonatomic, assign) int32_t imageWidth;
@property(nonatomic, assign) int32_t imageHeight;
@property(nonatomic, copy) NSArray* faces;  // Of VexoRTCRectangle.
@end

@interface VexoRTCExpressionDetectInfo : NSObject {
  float _age;
  float _boyProb;
  float _attractive;
  float _happyScore;
  float _sadScore;
  float _angryScore;
  float _surpriseScore;
  float _arousal;
  float _valence;
}
@property(nonatomic, assign) float age;
@property(nonatomic, assign) float boyProb;
@property(nonatomic, assign) float attractive;
@property(nonatomic, assign) float happyScore;
@property(nonatomic, assign) float sadScore;
@property(nonatomic, assign) float angryScore;
@property(nonatomic, assign) float surpriseScore;
@property(nonatomic, assign) float arousal;
@property(nonatomic, assign) float valence;
@end

@interface VexoRTCExpressionDetectResult : NSObject {
  int32_t _detectResult;
  int32_t _faceCount;
  NSArray* _detectInfo;
}
@property(nonatomic, assign) int32_t detectResult;
@property(nonatomic, assign) int32_t faceCount;
// Of VexoRTCExpressionDetectInfo.
@property(nonatomic, copy) NSArray* detectInfo;
@end

// How a file is mixed: type, play count, start position (ms) and the
// progress report interval (ms).
@interface VexoRTCAudioMixingConfig : NSObject {
  NSInteger _type;
  NSInteger _playCount;
  NSInteger _position;
  NSInteger _callbackOnProgressInterval;
}
@property(nonatomic, assign) NSInteger type;
@property(nonatomic, assign) NSInteger playCount;
@property(nonatomic, assign) NSInteger position;
@property(nonatomic, assign) NSInteger callbackOnProgressInterval;
@end

// A point in the room's coordinates.
@interface Position : NSObject {
  int32_t _x;
  int32_t _y;
  int32_t _z;
}
@property(nonatomic, assign) int32_t x;
@property(nonatomic, assign) int32_t y;
@property(nonatomic, assign) int32_t z;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_OBJC_VALUES_H_
