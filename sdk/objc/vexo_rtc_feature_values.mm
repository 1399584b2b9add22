#include "sdk/objc/vexo_rtc_feature_values.h"

#include "sdk/objc/vexo_rtc_objc_values.h"

@implementation VexoDAREvuroVexoWatermark
@synthesize x = _x;
@synthesize y = _y;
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

@implementation VexoDAREvuroWatermarkConfig
@synthesize visibleInPreview = _visibleInPreview;
@synthesize positionInLandscapeMode = _positionInLandscapeMode;
@synthesize positionInPortraitMode = _positionInPortraitMode;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_positionInLandscapeMode release];
  [_positionInPortraitMode release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCCloudProxyInfo
@synthesize cloudProxyIp = _cloudProxyIp;
@synthesize cloudProxyPort = _cloudProxyPort;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_cloudProxyIp release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCScreenCaptureSourceInfo
@synthesize sourceType = _sourceType;
@synthesize sourceId = _sourceId;
@synthesize sourceName = _sourceName;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_sourceName release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCHighlightConfig
@synthesize enableHighlight = _enableHighlight;
@synthesize borderColor = _borderColor;
@synthesize borderWidth = _borderWidth;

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

@implementation VexoRTCEchoTestConfig
@synthesize view = _view;
@synthesize roomId = _roomId;
@synthesize userId = _userId;
@synthesize token = _token;
@synthesize enableAudio = _enableAudio;
@synthesize enableVideo = _enableVideo;
@synthesize audioReportInterval = _audioReportInterval;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [(id)_view release];
  [_roomId release];
  [_userId release];
  [_token release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end
