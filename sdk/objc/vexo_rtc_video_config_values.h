// The value classes of video settings that the application hands to the
// facade objects: encoder, capture and screen-capture settings, canvases,
// subscription choices, virtual backgrounds and feedback problems. Properties
// are nonatomic unless marked atomic; object properties are retained (copied
// where marked copy) and released by -dealloc. `init` leaves every property
// 0, NO or nil unless a default is stated.
#ifndef SDK_OBJC_VEXO_RTC_VIDEO_CONFIG_VALUES_H_
#define SDK_OBJC_VEXO_RTC_VIDEO_CONFIG_VALUES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "sdk/objc/core_graphics.h"

// The view class of the windowing layer and the highlight settings of screen
// sharing; only pointers to them are held here.
@class NSView;
@class VexoRTCHighlightConfig;

// Encoder settings of a published video: size in pixels, frame rate,
// maximum kbps (-1 by default) and encoder preference (1 by default).
@interface VexoDAREvuroEncoderConfig : NSObject {
  NSInteger _width;
  NSInteger _height;
  NSInteger _frameRate;
  NSInteger _maxBitrate;
  NSInteger _encoderPreference;
}
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger frameRate;
@property(nonatomic, assign) NSInteger maxBitrate;
@property(nonatomic, assign) NSInteger encoderPreference;
// "width: W, height: H, frameRate: F, maxKbps: K" (K the maxBitrate).
- (NSString*)description;
// YES when frameRate, width and height are above 0; maxBitrate is not
// looked at.
- (BOOL)isValid;
@end

// Camera capture settings: preference, wanted size in pixels and frame rate.
@interface VexoDAREvuroCaptureConfig : NSObject {
  NSInteger _preference;
  CGSize _videoSize;
  NSInteger _frameRate;
}
@property(nonatomic, assign) NSInteger preference;
@property(nonatomic, assign) CGSize videoSize;
@property(nonatomic, assign) NSInteger frameRate;
@end

// The wanted size and frame rate of remote video.
@interface VexoRTCRemoteVideoConfig : NSObject {
  int32_t _framerate;
  int32_t _width;
  int32_t _height;
}
@property(nonatomic, assign) int32_t framerate;
@property(nonatomic, assign) int32_t width;
@property(nonatomic, assign) int32_t height;
@end

// Index of the wanted resolution and priority of a subscription.
@interface VexoRTCSubscribeVideoConfig : NSObject {
  NSInteger _videoIndex;
  NSInteger _priority;
}
@property(nonatomic, assign) NSInteger videoIndex;
@property(nonatomic, assign) NSInteger priority;
@end

// Where a video is drawn: the view (retained), how the picture is fitted
// into it, the drawn stream's room and user, the colour of free parts.
@interface VexoDAREvuroCanvas : NSObject {
  NSView* _view;
  NSUInteger _renderMode;
  NSString* _roomId;
  NSString* _uid;
  NSInteger _backgroundColor;
}
@property(nonatomic, retain) NSView* view;
@property(nonatomic, assign) NSUInteger renderMode;
@property(nonatomic, retain) NSString* roomId;
@property(nonatomic, retain) NSString* uid;
@property(nonatomic, assign) NSInteger backgroundColor;
@end

// Screen-capture settings: encoded size in pixels, frame rate, kbps, the
// captured region of the source, whether the mouse cursor is captured, the
// windows left out and the border drawn around the shared source.
@interface VexoRTCScreenCaptureParam : NSObject {
  NSInteger _width;
  NSInteger _height;
  NSInteger _frameRate;
  NSInteger _bitrate;
  CGRect _regionRect;
  NSUInteger _mouseCursorCaptureState;
  NSArray* _excludedWindowList;
  VexoRTCHighlightConfig* _highlightConfig;
}
@property(nonatomic, assign) NSInteger width;
@property(nonatomic, assign) NSInteger height;
@property(nonatomic, assign) NSInteger frameRate;
@property(nonatomic, assign) NSInteger bitrate;
@property(nonatomic, assign) CGRect regionRect;
@property(nonatomic, assign) NSUInteger mouseCursorCaptureState;
@property(nonatomic, retain) NSArray* excludedWindowList;
@property(nonatomic, retain) VexoRTCHighlightConfig* highlightConfig;
@end

// Frame rate and kbps of a screen stream.
@interface VexoRTCScreenParam : NSObject {
  NSInteger _frameRate;
  NSInteger _bitrate;
}
@property(nonatomic, assign) NSInteger frameRate;
@property(nonatomic, assign) NSInteger bitrate;
@end

// The pixel format a local video processor wants to receive.
@interface VexoDAREvuroPreprocessorConfig : NSObject {
  NSInteger _required_pixel_format;
}
@property(nonatomic, assign) NSInteger required_pixel_format;
@end

// Background of a virtual background: 0 a solid colour (`sourceColor`),
// non-zero the image at `sourcePath`.
@interface VexoRTCVirtualBackgroundSource : NSObject {
  NSInteger _sourceType;
  int32_t _sourceColor;
  NSString* _sourcePath;
}
@property(nonatomic, assign) NSInteger sourceType;
@property(atomic, assign) int32_t sourceColor;
@property(nonatomic, retain) NSString* sourcePath;
@end
// One problem a user reports with feedback: the problem code (one bit per
// problem) and its English description, nil for a code that is not a
// single known problem.
@interface VexoRTCProblemOption : NSObject {
  NSUInteger _option;
  NSString* _desc;
}
@property(nonatomic, readonly) NSUInteger option;
@property(nonatomic, readonly, copy) NSString* desc;
// Stores `option` and sets `desc` from the known codes: 0 "No problem", then
// the bits 1 to 2048; any other value (two bits, unknown bits) leaves it nil.
- (instancetype)initWithOption:(NSUInteger)option;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_VIDEO_CONFIG_VALUES_H_
