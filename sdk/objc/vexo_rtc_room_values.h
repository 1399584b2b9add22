// The settings classes of rooms, streams and media features that the
// application hands to the facade objects: joining, speech recognition,
// recording, audio property reports, stream synchronisation messages, stream
// forwarding and expression detection. Properties are nonatomic; object
// properties are copied where marked copy, else retained, and released by
// -dealloc. `init` leaves every property 0, NO or nil.
#ifndef SDK_OBJC_VEXO_RTC_ROOM_VALUES_H_
#define SDK_OBJC_VEXO_RTC_ROOM_VALUES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "sdk/objc/vexo_rtc_video_config_values.h"

// Settings of a join: room profile, whether the local streams are published
// and remote audio and video received automatically (all NO by default),
// and the wanted remote video.
@interface VexoRTCRoomConfig : NSObject {
  NSInteger _profile;
  BOOL _isAutoPublish;
  BOOL _isAutoSubscribeAudio;
  BOOL _isAutoSubscribeVideo;
  VexoRTCRemoteVideoConfig* _remoteVideoConfig;
}
@property(nonatomic, assign) NSInteger profile;
@property(nonatomic, assign) BOOL isAutoPublish;
@property(nonatomic, assign) BOOL isAutoSubscribeAudio;
@property(nonatomic, assign) BOOL isAutoSubscribeVideo;
@property(nonatomic, retain) VexoRTCRemoteVideoConfig* remoteVideoConfig;
@end

// Settings of speech recognition: the service's application id, user id,
// access token, secret key for signed authorisation, cluster and the kind
// of authorisation. The texts are held in memory only.
@interface VexoRTCASRConfig : NSObject {
  NSString* _appId;
  NSString* _userId;
  NSString* _accessToken;
  NSString* _secretKey;
  NSString* _cluster;
  NSInteger _authorizationType;
}
@property(nonatomic, copy) NSString* appId;
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, copy) NSString* accessToken;
@property(nonatomic, copy) NSString* secretKey;
@property(nonatomic, copy) NSString* cluster;
@property(nonatomic, assign) NSInteger authorizationType;
@end

// Folder and file type of a local recording.
@interface VexoRTCRecordingConfig : NSObject {
  NSString* _dirPath;
  NSInteger _recordingFileType;
}
@property(nonatomic, retain) NSString* dirPath;
@property(nonatomic, assign) NSInteger recordingFileType;
@end

// Report interval of audio properties and whether the spectrum and the
// voice activity are included.
@interface VexoRTCAudioPropertiesConfig : NSObject {
  NSInteger _interval;
  BOOL _enable_spectrum;
  BOOL _enable_vad;
}
@property(nonatomic, assign) NSInteger interval;
@property(nonatomic, assign) BOOL enable_spectrum;
@property(nonatomic, assign) BOOL enable_vad;
@end

// How a stream synchronisation message is sent: main or screen stream,
// how often it is repeated, stream type.
@interface VexoRTCStreamSycnInfoConfig : NSObject {
  NSInteger _streamIndex;
  int32_t _repeatCount;
  NSInteger _streamType;
}
@property(nonatomic, assign) NSInteger streamIndex;
@property(nonatomic, assign) int32_t repeatCount;
@property(nonatomic, assign) NSInteger streamType;
@end

// One destination room of stream forwarding and the token for it.
@interface ForwardStreamConfiguration : NSObject {
  NSString* _roomId;
  NSString* _token;
}
@property(nonatomic, retain) NSString* roomId;
@property(nonatomic, retain) NSString* token;
@end

// Which face attributes expression detection reports (all NO by default).
@interface VexoRTCExpressionDetectConfig : NSObject {
  BOOL _enableAgeDetect;
  BOOL _enableGenderDetect;
  BOOL _enableEmotionDetect;
  BOOL _enableAttractivenessDetect;
  BOOL _enableHappinessDetect;
}
@property(nonatomic, assign) BOOL enableAgeDetect;
@property(nonatomic, assign) BOOL enableGenderDetect;
@property(nonatomic, assign) BOOL enableEmotionDetect;
@property(nonatomic, assign) BOOL enableAttractivenessDetect;
@property(nonatomic, assign) BOOL enableHappinessDetect;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ROOM_VALUES_H_
