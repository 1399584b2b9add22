#include "sdk/objc/vexo_rtc_video_config_values.h"

#include "sdk/objc/vexo_rtc_objc_values.h"

namespace {

// The English description of a single feedback problem code, nil for any
// other value.
NSString* VideoConfigProblemDescription(NSUInteger option) {
  switch (option) {
    case 0:
      return @"No problem";
    case 1:
      return @"Other Issues";
    case 2:
      return @"Sound is not clear";
    case 4:
      return @"Video is not clear";
    case 8:
      return @"Audio and video is not synchronized";
    case 16:
      return @"Audio lagging";
    case 32:
      return @"Video Delay";
    case 64:
      return @"Disconnect";
    case 128:
      return @"No audio";
    case 256:
      return @"No video";
    case 512:
      return @"Too quiet";
    case 1024:
      return @"Echo Noise";
    case 2048:
      return @"Ear back delay";
    default:
      return nil;
  }
}

}  // namespace

@implementation VexoDAREvuroEncoderConfig
@synthesize width = _width;
@synthesize height = _height;
@synthesize frameRate = _frameRate;
@synthesize maxBitrate = _maxBitrate;
@synthesize encoderPreference = _encoderPreference;

- (instancetype)init {
  if ((self = [super init])) {
    _maxBitrate = -1;
    _encoderPreference = 1;
    vexo::CountObjcValueObject(1);
  }
  return self;
}

- (NSString*)description {
  return [NSString
      stringWithFormat:@"width: %ld, height: %ld, frameRate: %zd, maxKbps: %zd",
                       static_cast<long>(_width), static_cast<long>(_height),
                       _frameRate, _maxBitrate];
}

- (BOOL)isValid {
  return _frameRate > 0 && _width > 0 && _height > 0;
}

- (void)dealloc {
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoDAREvuroCaptureConfig
@synthesize preference = _preference;
@synthesize videoSize = _videoSize;
@synthesize frameRate = _frameRate;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteVideoConfig
@synthesize framerate = _framerate;
@synthesize width = _width;
@synthesize height = _height;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCSubscribeVideoConfig
@synthesize videoIndex = _videoIndex;
@synthesize priority = _priority;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoDAREvuroCanvas
@synthesize view = _view;
@synthesize renderMode = _renderMode;
@synthesize roomId = _roomId;
@synthesize uid = _uid;
@synthesize backgroundColor = _backgroundColor;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [(id)_view release];
  [_roomId release];
  [_uid release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCScreenCaptureParam
@synthesize width = _width;
@synthesize height = _height;
@synthesize frameRate = _frameRate;
@synthesize bitrate = _bitrate;
@synthesize regionRect = _regionRect;
@synthesize mouseCursorCaptureState = _mouseCursorCaptureState;
@synthesize excludedWindowList = _excludedWindowList;
@synthesize highlightConfig = _highlightConfig;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_excludedWindowList release];
  [(id)_highlightConfig release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCScreenParam
@synthesize frameRate = _frameRate;
@synthesize bitrate = _bitrate;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoDAREvuroPreprocessorConfig
@synthesize required_pixel_format = _required_pixel_format;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCVirtualBackgroundSource
@synthesize sourceType = _sourceType;
@synthesize sourceColor = _sourceColor;
@synthesize sourcePath = _sourcePath;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_sourcePath release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end
@implementation VexoRTCProblemOption
@synthesize option = _option;
@synthesize desc = _desc;

- (instancetype)init {
  return [self initWithOption:0];
}

- (instancetype)initWithOption:(NSUInteger)option {
  if ((self = [super init])) {
    _option = option;
    _desc = [VideoConfigProblemDescription(option) copy];
    vexo::CountObjcValueObject(1);
  }
  return self;
}

- (void)dealloc {
  [_desc release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end
