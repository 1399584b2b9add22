#include "sdk/objc/vexo_rtc_transcoding_values.h"

#include "sdk/objc/vexo_rtc_objc_values.h"

@implementation VexoRTCTranscoderLayoutRegionDataParam
@synthesize imageWidth = _imageWidth;
@synthesize imageHeight = _imageHeight;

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

@implementation VexoDAREvuroCompositingRegion
@synthesize uid = _uid;
@synthesize roomId = _roomId;
@synthesize x = _x;
@synthesize y = _y;
@synthesize width = _width;
@synthesize height = _height;
@synthesize zOrder = _zOrder;
@synthesize localUser = _localUser;
@synthesize screenStream = _screenStream;
@synthesize alpha = _alpha;
@synthesize contentControl = _contentControl;
@synthesize renderMode = _renderMode;
@synthesize type = _type;
@synthesize data = _data;
@synthesize dataParam = _dataParam;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_uid release];
  [_roomId release];
  [_data release];
  [_dataParam release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoDAREvuroCompositingLayout
@synthesize backgroundColor = _backgroundColor;
@synthesize regions = _regions;
@synthesize appData = _appData;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_backgroundColor release];
  [_regions release];
  [_appData release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCTranscodingVideoConfig
@synthesize codec = _codec;
@synthesize width = _width;
@synthesize height = _height;
@synthesize fps = _fps;
@synthesize gop = _gop;
@synthesize kBitRate = _kBitRate;
@synthesize lowLatency = _lowLatency;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_codec release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCTranscodingAudioConfig
+ (NSString*)toStringWithProfile:(NSInteger)profile {
  if (profile == 1)
    return @"HEv1";
  if (profile == 2)
    return @"HEv2";
  return @"LC";
}

@synthesize codec = _codec;
@synthesize sampleRate = _sampleRate;
@synthesize channels = _channels;
@synthesize kBitRate = _kBitRate;
@synthesize profile = _profile;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_codec release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCLiveTranscoding
+ (instancetype)defaultTranscoding {
  VexoRTCLiveTranscoding* transcoding = [[[self alloc] init] autorelease];
  VexoDAREvuroCompositingLayout* layout =
      [[[VexoDAREvuroCompositingLayout alloc] init] autorelease];
  layout.backgroundColor = @"#000000";
  layout.regions = [NSArray array];
  layout.appData = @"";
  transcoding.layout = layout;
  VexoRTCTranscodingVideoConfig* video =
      [[[VexoRTCTranscodingVideoConfig alloc] init] autorelease];
  video.codec = @"H264";
  video.width = 360;
  video.height = 640;
  video.fps = 30;
  video.gop = 60;
  video.kBitRate = 500;
  video.lowLatency = YES;
  transcoding.video = video;
  VexoRTCTranscodingAudioConfig* audio =
      [[[VexoRTCTranscodingAudioConfig alloc] init] autorelease];
  audio.codec = @"AAC";
  audio.sampleRate = 48000;
  audio.channels = 2;
  audio.kBitRate = 64;
  audio.profile = 0;
  transcoding.audio = audio;
  return transcoding;
}

@synthesize expectedMixingType = _expectedMixingType;
@synthesize layout = _layout;
@synthesize video = _video;
@synthesize audio = _audio;
@synthesize advancedConfig = _advancedConfig;
@synthesize authInfo = _authInfo;
@synthesize url = _url;
@synthesize roomId = _roomId;
@synthesize userId = _userId;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_layout release];
  [_video release];
  [_audio release];
  [_advancedConfig release];
  [_authInfo release];
  [_url release];
  [_roomId release];
  [_userId release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCSourceCropInfo
@synthesize LocationX = _LocationX;
@synthesize LocationY = _LocationY;
@synthesize WidthProportion = _WidthProportion;
@synthesize HeightProportion = _HeightProportion;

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

@implementation VexoRTCPublicStreamRegion
@synthesize userId = _userId;
@synthesize roomId = _roomId;
@synthesize alternateImage = _alternateImage;
@synthesize x = _x;
@synthesize y = _y;
@synthesize width = _width;
@synthesize height = _height;
@synthesize zOrder = _zOrder;
@synthesize alpha = _alpha;
@synthesize mediaType = _mediaType;
@synthesize streamType = _streamType;
@synthesize renderMode = _renderMode;
@synthesize sourceCrop = _sourceCrop;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_userId release];
  [_roomId release];
  [_alternateImage release];
  [_sourceCrop release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCPublicStreamLayout
@synthesize layoutMode = _layoutMode;
@synthesize interpolationMode = _interpolationMode;
@synthesize backgroundColor = _backgroundColor;
@synthesize backgroundImage = _backgroundImage;
@synthesize regions = _regions;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_backgroundColor release];
  [_backgroundImage release];
  [_regions release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCPublicStreamVideoConfig
@synthesize width = _width;
@synthesize height = _height;
@synthesize fps = _fps;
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

@implementation VexoRTCPublicStreamAudioConfig
@synthesize sampleRate = _sampleRate;
@synthesize channels = _channels;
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

@implementation VexoRTCPublicStreaming
+ (instancetype)defaultPublicStreaming {
  VexoRTCPublicStreaming* streaming = [[[self alloc] init] autorelease];
  VexoRTCPublicStreamLayout* layout =
      [[[VexoRTCPublicStreamLayout alloc] init] autorelease];
  layout.backgroundColor = @"#000000";
  layout.backgroundImage = @"";
  layout.layoutMode = 2;
  layout.interpolationMode = 0;
  layout.regions = [NSArray array];
  streaming.layout = layout;
  VexoRTCPublicStreamAudioConfig* audio =
      [[[VexoRTCPublicStreamAudioConfig alloc] init] autorelease];
  audio.sampleRate = 48;
  audio.bitrate = 16;
  audio.channels = 1;
  streaming.audio = audio;
  VexoRTCPublicStreamVideoConfig* video =
      [[[VexoRTCPublicStreamVideoConfig alloc] init] autorelease];
  video.width = 360;
  video.height = 640;
  video.bitrate = 500;
  video.fps = 15;
  streaming.video = video;
  return streaming;
}

@synthesize layout = _layout;
@synthesize video = _video;
@synthesize audio = _audio;
@synthesize roomId = _roomId;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_layout release];
  [_video release];
  [_audio release];
  [_roomId release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end
