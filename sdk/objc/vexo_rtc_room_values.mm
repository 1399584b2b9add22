#include "sdk/objc/vexo_rtc_room_values.h"

#include "sdk/objc/vexo_rtc_objc_values.h"

@implementation VexoRTCRoomConfig
@synthesize profile = _profile;
@synthesize isAutoPublish = _isAutoPublish;
@synthesize isAutoSubscribeAudio = _isAutoSubscribeAudio;
@synthesize isAutoSubscribeVideo = _isAutoSubscribeVideo;
@synthesize remoteVideoConfig = _remoteVideoConfig;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_remoteVideoConfig release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCASRConfig
@synthesize appId = _appId;
@synthesize userId = _userId;
@synthesize accessToken = _accessToken;
@synthesize secretKey = _secretKey;
@synthesize cluster = _cluster;
@synthesize authorizationType = _authorizationType;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_appId release];
  [_userId release];
  [_accessToken release];
  [_secretKey release];
  [_cluster release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCRecordingConfig
@synthesize dirPath = _dirPath;
@synthesize recordingFileType = _recordingFileType;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_dirPath release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCAudioPropertiesConfig
@synthesize interval = _interval;
@synthesize enable_spectrum = _enable_spectrum;
@synthesize enable_vad = _enable_vad;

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

@implementation VexoRTCStreamSycnInfoConfig
@synthesize streamIndex = _streamIndex;
@synthesize repeatCount = _repeatCount;
@synthesize streamType = _streamType;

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

@implementation ForwardStreamConfiguration
@synthesize roomId = _roomId;
@synthesize token = _token;

- (instancetype)init {
  if ((self = [super init]))
    vexo::CountObjcValueObject(1);
  return self;
}

- (void)dealloc {
  [_roomId release];
  [_token release];
  vexo::CountObjcValueObject(-1);
  [super dealloc];
}

@end

@implementation VexoRTCExpressionDetectConfig
@synthesize enableAgeDetect = _enableAgeDetect;
@synthesize enableGenderDetect = _enableGenderDetect;
@synthesize enableEmotionDetect = _enableEmotionDetect;
@synthesize enableAttractivenessDetect = _enableAttractivenessDetect;
@synthesize enableHappinessDetect = _enableHappinessDetect;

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
