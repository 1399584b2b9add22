// The value classes of the newer features of the facade objects: video
// watermarks, cloud proxies, screen and window sources offered for sharing,
// the highlight border of a shared source and the echo test. Properties are
// nonatomic; object properties are copied where marked copy, else retained,
// and released by -dealloc. `init` leaves every property 0, NO or nil.
#ifndef SDK_OBJC_VEXO_RTC_FEATURE_VALUES_H_
#define SDK_OBJC_VEXO_RTC_FEATURE_VALUES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

// The view class of the windowing layer; only pointers to it are held here.
@class NSView;

// Where a watermark image is placed on the video.
@interface VexoDAREvuroVexoWatermark : NSObject {
  float _x;
  float _y;
  float _width;
  float _height;
}
@property(nonatomic, assign) float x;
@property(nonatomic, assign) float y;
@property(nonatomic, assign) float width;
@property(nonatomic, assign) float height;
@end

// Watermark settings: whether it also shows in the local preview, and its
// placement for landscape and for portrait video.
@interface VexoDAREvuroWatermarkConfig : NSObject {
  BOOL _visibleInPreview;
  VexoDAREvuroVexoWatermark* _positionInLandscapeMode;
  VexoDAREvuroVexoWatermark* _positionInPortraitMode;
}
@property(nonatomic, assign) BOOL visibleInPreview;
@property(nonatomic, retain) VexoDAREvuroVexoWatermark* positionInLandscapeMode;
@property(nonatomic, retain) VexoDAREvuroVexoWatermark* positionInPortraitMode;
@end

// One cloud proxy: address and port.
@interface VexoRTCCloudProxyInfo : NSObject {
  NSString* _cloudProxyIp;
  int32_t _cloudProxyPort;
}
@property(nonatomic, retain) NSString* cloudProxyIp;
@property(nonatomic, assign) int32_t cloudProxyPort;
@end

// A screen or window offered for sharing: kind, window or display id, and
// window title or display name.
@interface VexoRTCScreenCaptureSourceInfo : NSObject {
  NSUInteger _sourceType;
  NSInteger _sourceId;
  NSString* _sourceName;
}
@property(nonatomic, assign) NSUInteger sourceType;
@property(nonatomic, assign) NSInteger sourceId;
@property(nonatomic, copy) NSString* sourceName;
@end

// The border drawn around a shared source: on or off (off by default),
// colour and width in pixels.
@interface VexoRTCHighlightConfig : NSObject {
  BOOL _enableHighlight;
  uint32_t _borderColor;
  int32_t _borderWidth;
}
@property(nonatomic, assign) BOOL enableHighlight;
@property(nonatomic, assign) uint32_t borderColor;
@property(nonatomic, assign) int32_t borderWidth;
@end

// Settings of an echo test: view for the looped-back video, room, user and
// token of the test, whether audio and video are tested, and the interval
// of the audio volume reports during the test.
@interface VexoRTCEchoTestConfig : NSObject {
  NSView* _view;
  NSString* _roomId;
  NSString* _userId;
  NSString* _token;
  BOOL _enableAudio;
  BOOL _enableVideo;
  NSInteger _audioReportInterval;
}
@property(nonatomic, retain) NSView* view;
@property(nonatomic, copy) NSString* roomId;
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* token;
@property(nonatomic, assign) BOOL enableAudio;
@property(nonatomic, assign) BOOL enableVideo;
@property(nonatomic, assign) NSInteger audioReportInterval;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FEATURE_VALUES_H_
