// The value classes of live transcoding (several users' streams mixed into
// one pushed stream) and of public streams (a mixed stream published under a
// stream id) that the application hands to the facade objects. Properties
// are nonatomic; text and array properties are copies, other objects are
// retained and released by -dealloc (memory is managed by hand on this
// runtime). `init` leaves every property 0, NO or nil; the two default
// class methods give ready-made settings.
#ifndef SDK_OBJC_VEXO_RTC_TRANSCODING_VALUES_H_
#define SDK_OBJC_VEXO_RTC_TRANSCODING_VALUES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

// The pixel size of an image region's picture.
@interface VexoRTCTranscoderLayoutRegionDataParam : NSObject {
  NSInteger _imageWidth;
  NSInteger _imageHeight;
}
@property(nonatomic, assign) NSInteger imageWidth;
@property(nonatomic, assign) NSInteger imageHeight;
@end

// One region of a live transcoding canvas: whose stream (or which image) fills
// it, where, in which stacking order and how. `type` 0 is a user's stream, 1 an
// image given in `data` of the size in `dataParam`.
@interface VexoDAREvuroCompositingRegion : NSObject {
  NSString* _uid;
  NSString* _roomId;
  double _x;
  double _y;
  double _width;
  double _height;
  NSInteger _zOrder;
  BOOL _localUser;
  BOOL _screenStream;
  double _alpha;
  NSUInteger _contentControl;
  NSUInteger _renderMode;
  NSUInteger _type;
  NSData* _data;
  VexoRTCTranscoderLayoutRegionDataParam* _dataParam;
}
@property(nonatomic, copy) NSString* uid;
@property(nonatomic, copy) NSString* roomId;
@property(nonatomic, assign) double x;
@property(nonatomic, assign) double y;
@property(nonatomic, assign) double width;
@property(nonatomic, assign) double height;
@property(nonatomic, assign) NSInteger zOrder;
@property(nonatomic, assign) BOOL localUser;
@property(nonatomic, assign) BOOL screenStream;
@property(nonatomic, assign) double alpha;
@property(nonatomic, assign) NSUInteger contentControl;
@property(nonatomic, assign) NSUInteger renderMode;
@property(nonatomic, assign) NSUInteger type;
@property(nonatomic, retain) NSData* data;
@property(nonatomic, retain) VexoRTCTranscoderLayoutRegionDataParam* dataParam;
@end

// The canvas of a live transcoding: colour as text ("#000000"), the regions
// (VexoDAREvuroCompositingRegion) in order and application data.
@interface VexoDAREvuroCompositingLayout : NSObject {
  NSString* _backgroundColor;
  NSArray* _regions;
  NSString* _appData;
}
@property(nonatomic, copy) NSString* backgroundColor;
@property(nonatomic, copy) NSArray* regions;
@property(nonatomic, copy) NSString* appData;
@end

// Video encoding of a mixed stream: codec "H264" or "H265", size in pixels,
// frame rate, key-frame interval in frames, bitrate in kbps.
@interface VexoRTCTranscodingVideoConfig : NSObject {
  NSString* _codec;
  NSInteger _width;
  NSInteger _height;
  NSInteger _fps;
  NSInteger _gop;
  NSInteger _kBitRate;
  BOOL _lowLatency;
}
@property(nonatomic, copy) NSString* codec;
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger fps;
@property(nonatomic, assign) NSInteger gop;
@property(nonatomic, assign) NSInteger kBitRate;
@property(nonatomic, assign) BOOL lowLatency;
@end

// Audio encoding of a mixed stream: codec "AAC", sample rate in Hz,
// channels, bitrate in kbps and the AAC profile (0 LC, 1 HEv1, 2 HEv2).
@interface VexoRTCTranscodingAudioConfig : NSObject {
  NSString* _codec;
  NSInteger _sampleRate;
  NSInteger _channels;
  NSInteger _kBitRate;
  NSInteger _profile;
}
@property(nonatomic, copy) NSString* codec;
@property(nonatomic, assign) NSInteger sampleRate;
@property(nonatomic, assign) NSInteger channels;
@property(nonatomic, assign) NSInteger kBitRate;
@property(nonatomic, assign) NSInteger profile;
// The name of an AAC profile: "HEv1" for 1, "HEv2" for 2, "LC" for any
// other value.
+ (NSString*)toStringWithProfile:(NSInteger)profile;
@end

// One live transcoding task: several users' streams mixed into one pushed
// stream. `expectedMixingType` 0 is the default; any other value is passed
// on as mixing type 1. `advancedConfig` and `authInfo` are passed on as JSON
// objects.
@interface VexoRTCLiveTranscoding : NSObject {
  NSUInteger _expectedMixingType;
  VexoDAREvuroCompositingLayout* _layout;
  VexoRTCTranscodingVideoConfig* _video;
  VexoRTCTranscodingAudioConfig* _audio;
  NSMutableDictionary* _advancedConfig;
  NSMutableDictionary* _authInfo;
  NSString* _url;
  NSString* _roomId;
  NSString* _userId;
}
@property(nonatomic, assign) NSUInteger expectedMixingType;
@property(nonatomic, retain) VexoDAREvuroCompositingLayout* layout;
@property(nonatomic, retain) VexoRTCTranscodingVideoConfig* video;
@property(nonatomic, retain) VexoRTCTranscodingAudioConfig* audio;
@property(nonatomic, retain) NSMutableDictionary* advancedConfig;
@property(nonatomic, retain) NSMutableDictionary* authInfo;
@property(nonatomic, copy) NSString* url;
@property(nonatomic, copy) NSString* roomId;
@property(nonatomic, copy) NSString* userId;
// A new, autoreleased instance of the receiving class with the default
// settings: a black canvas without regions, H264 360x640 at 30 fps, gop 60,
// 500 kbps, low latency; AAC 48000 Hz, 2 channels, 64 kbps, profile LC.
+ (instancetype)defaultTranscoding;
@end

// The shown part of a source frame: left and top edge, width and height as
// fractions of the source frame.
@interface VexoRTCSourceCropInfo : NSObject {
  double _LocationX;
  double _LocationY;
  double _WidthProportion;
  double _HeightProportion;
}
@property(nonatomic, assign) double LocationX;
@property(nonatomic, assign) double LocationY;
@property(nonatomic, assign) double WidthProportion;
@property(nonatomic, assign) double HeightProportion;
@end

// One region of a public stream's canvas; position and size are fractions
// of the canvas. `alternateImage` is the address of an image shown in
// place of the stream.
@interface VexoRTCPublicStreamRegion : NSObject {
  NSString* _userId;
  NSString* _roomId;
  NSString* _alternateImage;
  double _x;
  double _y;
  double _width;
  double _height;
  NSInteger _zOrder;
  double _alpha;
  NSInteger _mediaType;
  NSInteger _streamType;
  NSUInteger _renderMode;
  VexoRTCSourceCropInfo* _sourceCrop;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* roomId;
@property(nonatomic, copy) NSString* alternateImage;
@property(nonatomic, assign) double x;
@property(nonatomic, assign) double y;
@property(nonatomic, assign) double width;
@property(nonatomic, assign) double height;
@property(nonatomic, assign) NSInteger zOrder;
@property(nonatomic, assign) double alpha;
@property(nonatomic, assign) NSInteger mediaType;
@property(nonatomic, assign) NSInteger streamType;
@property(nonatomic, assign) NSUInteger renderMode;
@property(nonatomic, retain) VexoRTCSourceCropInfo* sourceCrop;
@end

// The canvas of a public stream: layout and interpolation mode, colour as
// text, address of a canvas image and the regions (VexoRTCPublicStreamRegion).
@interface VexoRTCPublicStreamLayout : NSObject {
  NSInteger _layoutMode;
  NSInteger _interpolationMode;
  NSString* _backgroundColor;
  NSString* _backgroundImage;
  NSArray* _regions;
}
@property(nonatomic, assign) NSInteger layoutMode;
@property(nonatomic, assign) NSInteger interpolationMode;
@property(nonatomic, copy) NSString* backgroundColor;
@property(nonatomic, copy) NSString* backgroundImage;
@property(nonatomic, copy) NSArray* regions;
@end

// Video encoding of a public stream: size in pixels, frame rate, kbps.
@interface VexoRTCPublicStreamVideoConfig : NSObject {
  NSInteger _width;
  NSInteger _height;
  NSInteger _fps;
  NSInteger _bitrate;
}
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger fps;
@property(nonatomic, assign) NSInteger bitrate;
@end

// Audio encoding of a public stream: sample rate, channels, kbps.
@interface VexoRTCPublicStreamAudioConfig : NSObject {
  NSInteger _sampleRate;
  NSInteger _channels;
  NSInteger _bitrate;
}
@property(nonatomic, assign) NSInteger sampleRate;
@property(nonatomic, assign) NSInteger channels;
@property(nonatomic, assign) NSInteger bitrate;
@end

// One public stream: a mixed stream published under a stream id.
@interface VexoRTCPublicStreaming : NSObject {
  VexoRTCPublicStreamLayout* _layout;
  VexoRTCPublicStreamVideoConfig* _video;
  VexoRTCPublicStreamAudioConfig* _audio;
  NSString* _roomId;
}
@property(nonatomic, retain) VexoRTCPublicStreamLayout* layout;
@property(nonatomic, retain) VexoRTCPublicStreamVideoConfig* video;
@property(nonatomic, retain) VexoRTCPublicStreamAudioConfig* audio;
@property(nonatomic, copy) NSString* roomId;
// A new, autoreleased instance of the receiving class with the default
// settings: layout mode 2 on a black canvas without regions, 360x640 at
// 15 fps and 500 kbps; audio sample rate 48, 1 channel, 16 kbps.
+ (instancetype)defaultPublicStreaming;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_TRANSCODING_VALUES_H_
