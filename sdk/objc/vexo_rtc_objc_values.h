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

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/core_graphics.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {
// Instances of the value classes of the Objective-C API alive in the process.
int64_t ObjcValueObjectsAlive();
// Counts a value object built (+1) or freed (-1); called by the initialisers
// and -dealloc of every value class.
void CountObjcValueObject(int delta);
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

// An audio format asked for by frame callbacks, processors and external
// audio devices: sample rate in Hz and channel count.
@interface VexoRTCAudioFormat : NSObject {
  NSInteger _sampleRate;
  NSInteger _channel;
}
@property(nonatomic, assign) NSInteger sampleRate;
@property(nonatomic, assign) NSInteger channel;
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

// The value classes of engine, DAREvuro and room events.

@class VexoDAREvuroSolution;

// A remote user's stream as events describe it, read-only.
@protocol VexoRTCStream <NSObject>
@property(nonatomic, readonly, copy) NSString* userId;
@property(nonatomic, readonly) BOOL isScreen;
@property(nonatomic, readonly) BOOL hasAudio;
@property(nonatomic, readonly) BOOL hasVideo;
// Published resolutions (VexoDAREvuroSolution), and the largest of them.
@property(nonatomic, readonly, copy) NSArray* videoStreamDescriptions;
@property(nonatomic, readonly) VexoDAREvuroSolution* maxVideoStreamDescription;
@end

// The size and rotation of a video frame an event reports.
@interface VexoDAREvuroFrameInfo : NSObject {
  NSInteger _width;
  NSInteger _height;
  NSInteger _rotation;
}
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger rotation;
@end

// A user of a room and the metadata it published.
@interface VexoRTCUser : NSObject {
  NSString* _userId;
  NSString* _metaData;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* metaData;
@end

// A user that joined, with the extra information it gave.
@interface VexoRTCUserInfo : NSObject {
  NSString* _userId;
  NSString* _extraInfo;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* extraInfo;
@end

// The process's and the system's CPU and memory use.
@interface VexoRTCSysStats : NSObject {
  uint32_t _cpu_cores;
  double _cpu_app_usage;
  double _cpu_total_usage;
  double _memory_usage;
  NSUInteger _full_memory;
  NSUInteger _total_memory_usage;
  NSUInteger _free_memory;
  double _memory_ratio;
  double _total_memory_ratio;
}
@property(nonatomic, assign) uint32_t cpu_cores;
@property(nonatomic, assign) double cpu_app_usage;
@property(nonatomic, assign) double cpu_total_usage;
@property(nonatomic, assign) double memory_usage;
@property(nonatomic, assign) NSUInteger full_memory;
@property(nonatomic, assign) NSUInteger total_memory_usage;
@property(nonatomic, assign) NSUInteger free_memory;
@property(nonatomic, assign) double memory_ratio;
@property(nonatomic, assign) double total_memory_ratio;
@end

// What a performance alarm wants of the sent video.
@interface VexoRTCSourceWantedData : NSObject {
  NSInteger _width;
  NSInteger _height;
  NSInteger _frameRate;
}
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger frameRate;
@end

// The file of a local recording.
@interface VexoRTCRecordingInfo : NSObject {
  NSString* _filePath;
  NSInteger _codecType;
  NSInteger _width;
  NSInteger _height;
}
@property(nonatomic, retain) NSString* filePath;
@property(nonatomic, assign) NSInteger codecType;
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@end

// Duration (ms) and size (bytes) of a local recording so far.
@interface VexoRTCRecordingProgress : NSObject {
  NSUInteger _duration;
  NSUInteger _fileSize;
}
@property(nonatomic, assign) NSUInteger duration;
@property(nonatomic, assign) NSUInteger fileSize;
@end

// Volume, spectrum (257 NSNumber floats) and voice activity of a stream.
@interface VexoRTCAudioPropertiesInfo : NSObject {
  NSInteger _linearVolume;
  NSInteger _nonlinearVolume;
  NSInteger _vad;
  NSArray* _spectrum;
}
@property(nonatomic, assign) NSInteger linearVolume;
@property(nonatomic, assign) NSInteger nonlinearVolume;
@property(nonatomic, assign) NSInteger vad;
@property(nonatomic, copy) NSArray* spectrum;
@end

// The audio properties of one local stream.
@interface VexoRTCLocalAudioPropertiesInfo : NSObject {
  NSInteger _streamIndex;
  VexoRTCAudioPropertiesInfo* _audioPropertiesInfo;
}
@property(nonatomic, assign) NSInteger streamIndex;
@property(nonatomic, retain) VexoRTCAudioPropertiesInfo* audioPropertiesInfo;
@end

// The audio properties of one remote stream.
@interface VexoRTCRemoteAudioPropertiesInfo : NSObject {
  VexoRTCRemoteStreamKey* _streamKey;
  VexoRTCAudioPropertiesInfo* _audioPropertiesInfo;
}
@property(nonatomic, retain) VexoRTCRemoteStreamKey* streamKey;
@property(nonatomic, retain) VexoRTCAudioPropertiesInfo* audioPropertiesInfo;
@end

// The volume of one speaker.
@interface VexoRTCAudioVolumeInfo : NSObject {
  NSString* _uid;
  NSUInteger _linearVolume;
  NSUInteger _nonlinearVolume;
}
@property(nonatomic, copy) NSString* uid;
@property(nonatomic, assign) NSUInteger linearVolume;
@property(nonatomic, assign) NSUInteger nonlinearVolume;
@end

// Statistics of a room (kbit/s, bytes, seconds, ms).
@interface VexoRTCRoomStats : NSObject {
  NSInteger _duration;
  NSInteger _txBytes;
  NSInteger _rxBytes;
  NSInteger _txKbitrate;
  NSInteger _rxKbitrate;
  NSInteger _txAudioKBitrate;
  NSInteger _rxAudioKBitrate;
  NSInteger _txVideoKBitrate;
  NSInteger _rxVideoKBitrate;
  NSInteger _txScreenKBitrate;
  NSInteger _rxScreenKBitrate;
  NSInteger _userCount;
  float _txLostrate;
  float _rxLostrate;
  NSInteger _rtt;
  NSInteger _txJitter;
  NSInteger _rxJitter;
  NSInteger _tx_cellular_kbitrate;
  NSInteger _rx_cellular_kbitrate;
}
@property(nonatomic, assign) NSInteger duration;
@property(nonatomic, assign) NSInteger txBytes;
@property(nonatomic, assign) NSInteger rxBytes;
@property(nonatomic, assign) NSInteger txKbitrate;
@property(nonatomic, assign) NSInteger rxKbitrate;
@property(nonatomic, assign) NSInteger txAudioKBitrate;
@property(nonatomic, assign) NSInteger rxAudioKBitrate;
@property(nonatomic, assign) NSInteger txVideoKBitrate;
@property(nonatomic, assign) NSInteger rxVideoKBitrate;
@property(nonatomic, assign) NSInteger txScreenKBitrate;
@property(nonatomic, assign) NSInteger rxScreenKBitrate;
@property(nonatomic, assign) NSInteger userCount;
@property(nonatomic, assign) float txLostrate;
@property(nonatomic, assign) float rxLostrate;
@property(nonatomic, assign) NSInteger rtt;
@property(nonatomic, assign) NSInteger txJitter;
@property(nonatomic, assign) NSInteger rxJitter;
@property(nonatomic, assign) NSInteger tx_cellular_kbitrate;
@property(nonatomic, assign) NSInteger rx_cellular_kbitrate;
@end

// Audio statistics of a published stream.
@interface VexoRTCLocalAudioStats : NSObject {
  float _audioLossRate;
  float _sentKBitrate;
  NSInteger _recordSampleRate;
  NSInteger _statsInterval;
  NSInteger _rtt;
  NSInteger _numChannels;
  NSInteger _sentSampleRate;
  NSInteger _jitter;
}
@property(nonatomic, assign) float audioLossRate;
@property(nonatomic, assign) float sentKBitrate;
@property(nonatomic, assign) NSInteger recordSampleRate;
@property(nonatomic, assign) NSInteger statsInterval;
@property(nonatomic, assign) NSInteger rtt;
@property(nonatomic, assign) NSInteger numChannels;
@property(nonatomic, assign) NSInteger sentSampleRate;
@property(nonatomic, assign) NSInteger jitter;
@end

// Video statistics of a published stream.
@interface VexoRTCLocalVideoStats : NSObject {
  float _sentKBitrate;
  NSInteger _inputFrameRate;
  NSInteger _sentFrameRate;
  NSInteger _encoderOutputFrameRate;
  NSInteger _rendererOutputFrameRate;
  NSInteger _statsInterval;
  float _videoLossRate;
  NSInteger _rtt;
  NSInteger _encodedBitrate;
  NSInteger _encodedFrameWidth;
  NSInteger _encodedFrameHeight;
  NSInteger _encodedFrameCount;
  NSInteger _codecType;
  BOOL _isScreen;
  NSInteger _jitter;
}
@property(nonatomic, assign) float sentKBitrate;
@property(nonatomic, assign) NSInteger inputFrameRate;
@property(nonatomic, assign) NSInteger sentFrameRate;
@property(nonatomic, assign) NSInteger encoderOutputFrameRate;
@property(nonatomic, assign) NSInteger rendererOutputFrameRate;
@property(nonatomic, assign) NSInteger statsInterval;
@property(nonatomic, assign) float videoLossRate;
@property(nonatomic, assign) NSInteger rtt;
@property(nonatomic, assign) NSInteger encodedBitrate;
@property(nonatomic, assign) NSInteger encodedFrameWidth;
@property(nonatomic, assign) NSInteger encodedFrameHeight;
@property(nonatomic, assign) NSInteger encodedFrameCount;
@property(nonatomic, assign) NSInteger codecType;
@property(nonatomic, assign) BOOL isScreen;
@property(nonatomic, assign) NSInteger jitter;
@end

// Statistics of a published stream; qualities 0 to 5.
@interface VexoRTCLocalStreamStats : NSObject {
  BOOL _is_screen;
  NSUInteger _tx_quality;
  NSUInteger _rx_quality;
  VexoRTCLocalAudioStats* _audio_stats;
  VexoRTCLocalVideoStats* _video_stats;
}
@property(nonatomic, assign) BOOL is_screen;
@property(nonatomic, assign) NSUInteger tx_quality;
@property(nonatomic, assign) NSUInteger rx_quality;
@property(nonatomic, retain) VexoRTCLocalAudioStats* audio_stats;
@property(nonatomic, retain) VexoRTCLocalVideoStats* video_stats;
@end

// Audio statistics of a subscribed stream.
@interface VexoRTCRemoteAudioStats : NSObject {
  float _audioLossRate;
  float _receivedKBitrate;
  NSInteger _e2eDelay;
  NSInteger _rtt;
  NSInteger _total_rtt;
  NSInteger _stallCount;
  NSInteger _stallDuration;
  NSInteger _playoutSampleRate;
  NSInteger _statsInterval;
  NSInteger _quality;
  NSInteger _jitterBufferDelay;
  NSInteger _numChannels;
  NSInteger _receivedSampleRate;
  NSInteger _frozenRate;
  NSInteger _concealedSamples;
  NSInteger _concealmentEvent;
  NSInteger _decSampleRate;
  NSInteger _decDuration;
  NSInteger _jitter;
}
@property(nonatomic, assign) float audioLossRate;
@property(nonatomic, assign) float receivedKBitrate;
@property(nonatomic, assign) NSInteger e2eDelay;
@property(nonatomic, assign) NSInteger rtt;
@property(nonatomic, assign) NSInteger total_rtt;
@property(nonatomic, assign) NSInteger stallCount;
@property(nonatomic, assign) NSInteger stallDuration;
@property(nonatomic, assign) NSInteger playoutSampleRate;
@property(nonatomic, assign) NSInteger statsInterval;
@property(nonatomic, assign) NSInteger quality;
@property(nonatomic, assign) NSInteger jitterBufferDelay;
@property(nonatomic, assign) NSInteger numChannels;
@property(nonatomic, assign) NSInteger receivedSampleRate;
@property(nonatomic, assign) NSInteger frozenRate;
@property(nonatomic, assign) NSInteger concealedSamples;
@property(nonatomic, assign) NSInteger concealmentEvent;
@property(nonatomic, assign) NSInteger decSampleRate;
@property(nonatomic, assign) NSInteger decDuration;
@property(nonatomic, assign) NSInteger jitter;
@end

// Video statistics of a subscribed stream.
@interface VexoRTCRemoteVideoStats : NSObject {
  NSInteger _width;
  NSInteger _height;
  float _videoLossRate;
  float _receivedKBitrate;
  NSInteger _decoderOutputFrameRate;
  NSInteger _renderOutputFrameRate;
  NSInteger _receivedFrameRate;
  NSInteger _stallCount;
  NSInteger _stallDuration;
  NSInteger _e2eDelay;
  BOOL _isScreen;
  NSInteger _statsInterval;
  NSInteger _rtt;
  NSInteger _frozenRate;
  NSInteger _codecType;
  NSInteger _jitter;
  NSInteger _videoIndex;
}
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) float videoLossRate;
@property(nonatomic, assign) float receivedKBitrate;
@property(nonatomic, assign) NSInteger decoderOutputFrameRate;
@property(nonatomic, assign) NSInteger renderOutputFrameRate;
@property(nonatomic, assign) NSInteger receivedFrameRate;
@property(nonatomic, assign) NSInteger stallCount;
@property(nonatomic, assign) NSInteger stallDuration;
@property(nonatomic, assign) NSInteger e2eDelay;
@property(nonatomic, assign) BOOL isScreen;
@property(nonatomic, assign) NSInteger statsInterval;
@property(nonatomic, assign) NSInteger rtt;
@property(nonatomic, assign) NSInteger frozenRate;
@property(nonatomic, assign) NSInteger codecType;
@property(nonatomic, assign) NSInteger jitter;
@property(nonatomic, assign) NSInteger videoIndex;
@end

// Statistics of a subscribed stream; qualities 0 to 5.
@interface VexoRTCRemoteStreamStats : NSObject {
  NSString* _uid;
  BOOL _is_screen;
  NSUInteger _tx_quality;
  NSUInteger _rx_quality;
  VexoRTCRemoteAudioStats* _audio_stats;
  VexoRTCRemoteVideoStats* _video_stats;
}
@property(nonatomic, copy) NSString* uid;
@property(nonatomic, assign) BOOL is_screen;
@property(nonatomic, assign) NSUInteger tx_quality;
@property(nonatomic, assign) NSUInteger rx_quality;
@property(nonatomic, retain) VexoRTCRemoteAudioStats* audio_stats;
@property(nonatomic, retain) VexoRTCRemoteVideoStats* video_stats;
@end

// A subscribed stream's switch to another simulcast layer.
@interface VexoRTCRemoteStreamSwitchEvent : NSObject {
  NSString* _uid;
  BOOL _isScreen;
  NSInteger _beforeVideoIndex;
  NSInteger _afterVideoIndex;
  BOOL _beforeVideoEnabled;
  BOOL _afterVideoEnabled;
  NSInteger _reason;
}
@property(nonatomic, copy) NSString* uid;
@property(nonatomic, assign) BOOL isScreen;
@property(nonatomic, assign) NSInteger beforeVideoIndex;
@property(nonatomic, assign) NSInteger afterVideoIndex;
@property(nonatomic, assign) BOOL beforeVideoEnabled;
@property(nonatomic, assign) BOOL afterVideoEnabled;
@property(nonatomic, assign) NSInteger reason;
@end

// One published video resolution: size in pixels, frame rate, maximum
// kbit/s; encoderPreference starts at 1.
@interface VexoDAREvuroSolution : NSObject {
  CGSize _videoSize;
  NSInteger _frameRate;
  NSInteger _maxKbps;
  NSInteger _encoderPreference;
}
@property(nonatomic, assign) CGSize videoSize;
@property(nonatomic, assign) NSInteger frameRate;
@property(nonatomic, assign) NSInteger maxKbps;
@property(nonatomic, assign) NSInteger encoderPreference;
// "width: W, height: H, frameRate: F, maxKbps: K".
- (NSString*)description;
// YES when maxKbps, frameRate and both sides of videoSize are above 0.
- (BOOL)isValid;
@end

// A remote stream and its video profiles (VexoDAREvuroSolution).
@interface VexoRTCStreamEx : NSObject <VexoRTCStream> {
  NSString* _userId;
  BOOL _isScreen;
  BOOL _hasAudio;
  BOOL _hasVideo;
  NSArray* _videoStreamDescriptions;
  VexoDAREvuroSolution* _maxVideoStreamDescription;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, assign) BOOL isScreen;
@property(nonatomic, assign) BOOL hasAudio;
@property(nonatomic, assign) BOOL hasVideo;
@property(nonatomic, copy) NSArray* videoStreamDescriptions;
@property(nonatomic, retain) VexoDAREvuroSolution* maxVideoStreamDescription;
@end

// A subscription as the service accepted it; svcLayer, width and height start
// at 0, subVideoIndex at -1.
@interface VexoRTCSubscribeConfig : NSObject {
  BOOL _isScreen;
  BOOL _subscribeVideo;
  BOOL _subscribeAudio;
  NSInteger _videoIndex;
  NSInteger _svcLayer;
  NSInteger _width;
  NSInteger _height;
  NSInteger _subVideoIndex;
  NSInteger _framerate;
}
@property(nonatomic, assign) BOOL isScreen;
@property(nonatomic, assign) BOOL subscribeVideo;
@property(nonatomic, assign) BOOL subscribeAudio;
@property(nonatomic, assign) NSInteger videoIndex;
@property(nonatomic, assign) NSInteger svcLayer;
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger subVideoIndex;
@property(nonatomic, assign) NSInteger framerate;
@end

// Loss, round trip, bandwidth and qualities (0 to 5) of one user.
@interface VexoRTCNetworkQualityStats : NSObject {
  NSString* _uid;
  double _lossRatio;
  int32_t _rtt;
  int32_t _totalBandwidth;
  NSUInteger _txQuality;
  NSUInteger _rxQuality;
}
@property(nonatomic, retain) NSString* uid;
@property(nonatomic, assign) double lossRatio;
@property(nonatomic, assign) int32_t rtt;
@property(nonatomic, assign) int32_t totalBandwidth;
@property(nonatomic, assign) NSUInteger txQuality;
@property(nonatomic, assign) NSUInteger rxQuality;
@end

// The state of forwarding to one room.
@interface ForwardStreamStateInfo : NSObject {
  NSString* _roomId;
  NSInteger _state;
  NSInteger _error;
}
@property(nonatomic, retain) NSString* roomId;
@property(nonatomic, assign) NSInteger state;
@property(nonatomic, assign) NSInteger error;
@end

// An event of forwarding to one room.
@interface ForwardStreamEventInfo : NSObject {
  NSString* _roomId;
  NSInteger _event;
}
@property(nonatomic, retain) NSString* roomId;
@property(nonatomic, assign) NSInteger event;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_OBJC_VALUES_H_
