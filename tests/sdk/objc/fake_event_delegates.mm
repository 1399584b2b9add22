#include "tests/sdk/objc/fake_event_delegates.h"

#include <objc/runtime.h>

#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace {

std::string Text(NSString* string) {
  if (!string)
    return "<nil>";
  const char* utf8 = [string UTF8String];
  return utf8 ? utf8 : "<nil>";
}

std::string Num(long long value) {
  return std::to_string(value);
}

std::string Bool(BOOL value) {
  return value ? "YES" : "NO";
}

std::string Flt(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

@implementation VexoFakeEventDelegate

- (instancetype)initOffering:(const std::vector<const char*>&)selectors {
  if ((self = [super init])) {
    _mutex = new std::mutex();
    _offered = new std::set<std::string>();
    for (const char* selector : selectors)
      _offered->insert(selector);
    _calls = new std::vector<std::string>();
  }
  return self;
}

- (instancetype)init {
  return [self initOffering:{}];
}

- (void)dealloc {
  [_lastObject release];
  delete _calls;
  delete _offered;
  delete _mutex;
  [super dealloc];
}

- (BOOL)offers:(SEL)selector {
  return _offered->empty() || _offered->count(sel_getName(selector)) > 0;
}

- (BOOL)respondsToSelector:(SEL)selector {
  if (![super respondsToSelector:selector])
    return NO;
  // NSObject's own selectors are always there.
  if (![NSObject instancesRespondToSelector:selector] &&
      ![self offers:selector])
    return NO;
  return YES;
}

- (void)record:(SEL)selector
          args:(const std::string&)args
         first:(id)first
        object:(id)object {
  std::lock_guard<std::mutex> lock(*_mutex);
  std::string line = [self offers:selector] ? "" : "UNASKED ";
  line += sel_getName(selector);
  if (!args.empty())
    line += " " + args;
  _calls->push_back(line);
  _lastFirst = first;
  if (object) {
    [object retain];
    [_lastObject release];
    _lastObject = object;
  }
}

- (std::vector<std::string>)calls {
  std::lock_guard<std::mutex> lock(*_mutex);
  return *_calls;
}

- (void)clearCalls {
  std::lock_guard<std::mutex> lock(*_mutex);
  _calls->clear();
}

- (id)lastFirst {
  std::lock_guard<std::mutex> lock(*_mutex);
  return _lastFirst;
}

- (id)lastObject {
  std::lock_guard<std::mutex> lock(*_mutex);
  return [[_lastObject retain] autorelease];
}

#define REC(rec_args, rec_first, rec_object) \
  [self record:_cmd args:(rec_args)first:(rec_first)object:(rec_object)]

// Engine kit and DAREvuro events.
- (void)rtcEngine:(id)e onError:(NSInteger)code {
  REC(Num(code), e, nil);
}
- (void)rtcEngine:(id)e
    onAudioMixingStateChanged:(NSInteger)mixId
                        state:(NSInteger)state
                        error:(NSInteger)error {
  REC(Num(mixId) + " " + Num(state) + " " + Num(error), e, nil);
}
- (void)rtcEngine:(id)e onAudioPlaybackDeviceChanged:(NSInteger)device {
  REC(Num(device), e, nil);
}
- (void)rtcEngine:(id)e onAudioRouteChanged:(NSInteger)route {
  REC(Num(route), e, nil);
}
- (void)rtcEngine:(id)e
    onPerformanceAlarmsWithMode:(NSInteger)mode
                         roomId:(NSString*)roomId
                         reason:(NSInteger)reason
               sourceWantedData:(VexoRTCSourceWantedData*)data {
  REC(Num(mode) + " " + Text(roomId) + " " + Num(reason) + " " +
          Num(data.width) + "x" + Num(data.height) + "@" + Num(data.frameRate),
      e, data);
}
- (void)rtcEngine:(id)e onEchoTestResult:(NSInteger)result {
  REC(Num(result), e, nil);
}
- (void)rtcEngine:(id)e
    onFirstLocalVideoFrameCaptured:(NSInteger)index
                     withFrameInfo:(VexoDAREvuroFrameInfo*)info {
  REC(Num(index) + " " + Num(info.width) + "x" + Num(info.height) + " r" +
          Num(info.rotation),
      e, info);
}
- (void)rtcEngine:(id)e
    onRecordingStateUpdate:(NSInteger)type
                     state:(NSInteger)state
                error_code:(NSInteger)errorCode
            recording_info:(VexoRTCRecordingInfo*)info {
  REC(Num(type) + " " + Num(state) + " " + Num(errorCode) + " " +
          Text(info.filePath) + " " + Num(info.codecType),
      e, info);
}
- (void)rtcEngine:(id)e networkTypeChangedToType:(NSInteger)type {
  REC(Num(type), e, nil);
}
- (void)rtcEngine:(id)e
    onMediaDeviceStateChanged:(NSString*)deviceId
                  device_type:(NSInteger)type
                 device_state:(NSInteger)state
                 device_error:(NSInteger)error {
  REC(Text(deviceId) + " " + Num(type) + " " + Num(state) + " " + Num(error), e,
      nil);
}
- (void)rtcEngine:(id)e
    onUserMuteAudio:(NSString*)roomId
                uid:(NSString*)uid
          muteState:(NSInteger)state {
  REC(Text(roomId) + " " + Text(uid) + " " + Num(state), e, nil);
}
- (void)rtcEngine:(id)e
    onUserMuteVideo:(NSString*)roomId
                uid:(NSString*)uid
      withMuteState:(NSInteger)state {
  REC(Text(roomId) + " " + Text(uid) + " " + Num(state), e, nil);
}
- (void)rtcEngine:(id)e
    onMuteAllRemoteAudio:(NSString*)uid
               muteState:(NSInteger)state {
  REC(Text(uid) + " " + Num(state), e, nil);
}
- (void)rtcEngine:(id)e
    onMuteAllRemoteVideo:(NSString*)uid
           withMuteState:(NSInteger)state {
  REC(Text(uid) + " " + Num(state), e, nil);
}
- (void)rtcEngine:(id)e
    onRemoteAudioPropertiesReport:(NSArray*)infos
                totalRemoteVolume:(NSInteger)volume {
  std::string args = Num([infos count]);
  for (VexoRTCRemoteAudioPropertiesInfo* info in infos)
    args +=
        " " + Text(info.streamKey.userId) + ":" +
        Num(info.audioPropertiesInfo.linearVolume) + "/" +
        Num([info.audioPropertiesInfo.spectrum count]) + " vad " +
        Num(info.audioPropertiesInfo.vad) + " last x4 " +
        Num(static_cast<NSInteger>(
            [[info.audioPropertiesInfo.spectrum lastObject] floatValue] * 4));
  REC(args + " total " + Num(volume), e, infos);
}
- (void)rtcEngine:(id)e
    onUserBinaryMessageReceivedOutsideRoom:(NSString*)uid
                                   message:(NSData*)message {
  REC(Text(uid) + " " + Num([message length]), e, message);
}
- (void)rtcEngine:(id)e
    onServerMessageSendResult:(NSInteger)msgid
                        error:(NSInteger)error
                      message:(NSData*)message {
  REC(Num(msgid) + " " + Num(error) + " " + Num([message length]), e, message);
}
- (void)rtcEngine:(id)e
    onSEIMessageReceived:(VexoRTCRemoteStreamKey*)key
              andMessage:(NSData*)message {
  REC(Text(key.roomId) + "/" + Text(key.userId) + "/" + Num(key.streamIndex) +
          " " + Num([message length]),
      e, message);
}
- (void)rtcEngine:(id)e
    onScreenVideoFrameSendStateChanged:(NSString*)roomId
                               rtcUser:(VexoRTCUser*)user
                                 state:(NSInteger)state {
  REC(Text(roomId) + " " + Text(user.userId) + " " + Text(user.metaData) + " " +
          Num(state),
      e, user);
}
- (void)rtcEngine:(id)e
    onVideoFramePlayStateChanged:(VexoRTCUser*)user
                           state:(NSUInteger)state {
  REC(Text(user.userId) + " " + Num(state), e, user);
}
- (void)rtcEngine:(id)e
    onNetworkQuality:(VexoRTCNetworkQualityStats*)local
     remoteQualities:(NSArray*)remotes {
  std::string args = Text(local.uid) + " " + Num(local.txQuality) + "/" +
                     Num(local.rxQuality) + " remotes " + Num([remotes count]);
  for (VexoRTCNetworkQualityStats* remote in remotes)
    args += " " + Text(remote.uid) + ":" + Num(remote.txQuality) + "/" +
            Num(remote.rxQuality);
  REC(args, e, remotes);
}
- (void)rtcEngine:(id)e onLocalStreamStats:(VexoRTCLocalStreamStats*)stats {
  REC(Num(stats.tx_quality) + "/" + Num(stats.rx_quality) + " " +
          Flt(stats.audio_stats.sentKBitrate) + " " +
          Num(stats.video_stats.encodedFrameWidth),
      e, stats);
}
- (void)rtcEngine:(id)e onRemoteStreamStats:(VexoRTCRemoteStreamStats*)stats {
  REC(Text(stats.uid) + " " + Num(stats.tx_quality) + "/" +
          Num(stats.rx_quality) + " jitter " + Num(stats.audio_stats.jitter) +
          "/" + Num(stats.video_stats.jitter) + " frozen " +
          Num(stats.audio_stats.frozenRate) + " index " +
          Num(stats.video_stats.videoIndex),
      e, stats);
}
- (void)rtcEngine:(id)e
    onStreamSubscribed:(NSInteger)state
                userId:(NSString*)userId
       subscribeConfig:(VexoRTCSubscribeConfig*)config {
  REC(Num(state) + " " + Text(userId) + " " + Bool(config.isScreen) + " " +
          Num(config.videoIndex) + " " + Num(config.subVideoIndex),
      e, config);
}
- (void)rtcEngine:(id)e onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
  REC(Num(stats.duration) + " " + Num(stats.txKbitrate) + " " + Num(stats.rtt) +
          " " + Flt(stats.txLostrate),
      e, stats);
}
- (void)rtcEngine:(id)e
    onAudioVolumeIndication:(NSArray*)speakers
          totalRemoteVolume:(NSInteger)volume {
  std::string args = Num([speakers count]);
  for (VexoRTCAudioVolumeInfo* info in speakers)
    args += " " + Text(info.uid) + ":" + Num(info.linearVolume);
  REC(args + " total " + Num(volume), e, speakers);
}
- (void)rtcEngine:(id)e onRoomStats:(VexoRTCRoomStats*)stats {
  REC(Num(stats.txKbitrate) + " " + Num(stats.rtt), e, stats);
}
- (void)rtcEngine:(id)e
    onCreateRoomStateChanged:(NSString*)roomId
                   errorCode:(NSInteger)errorCode {
  REC(Text(roomId) + " " + Num(errorCode), e, roomId);
}

// Room events.
- (void)rtcRoom:(id)r onRemoteStreamStats:(VexoRTCRemoteStreamStats*)stats {
  REC(Text(stats.uid) + " " + Num(stats.tx_quality) + "/" +
          Num(stats.rx_quality) + " fps " +
          Num(stats.video_stats.receivedFrameRate) + "/" +
          Num(stats.video_stats.renderOutputFrameRate),
      r, stats);
}
- (void)rtcRoom:(id)r onLocalStreamStats:(VexoRTCLocalStreamStats*)stats {
  REC(Num(stats.tx_quality) + "/" + Num(stats.rx_quality), r, stats);
}
- (void)rtcRoom:(id)r
    onStreamSubscribed:(NSInteger)state
                userId:(NSString*)userId
       subscribeConfig:(VexoRTCSubscribeConfig*)config {
  REC(Num(state) + " " + Text(userId) + " " + Num(config.videoIndex), r,
      config);
}
- (void)rtcRoom:(id)r onStreamAdd:(id)stream {
  VexoRTCStreamEx* ex = stream;
  REC(Text(ex.userId) + " " + Num([ex.videoStreamDescriptions count]) +
          " max " + (ex.maxVideoStreamDescription ? "set" : "nil"),
      r, stream);
}
- (void)rtcRoom:(id)r onForwardStreamStateChanged:(NSArray*)infos {
  REC(Num([infos count]), r, infos);
}
- (void)rtcRoom:(id)r
    onNetworkQuality:(VexoRTCNetworkQualityStats*)local
     remoteQualities:(NSArray*)remotes {
  REC(Text(local.uid) + " remotes " + Num([remotes count]), r, remotes);
}
- (void)rtcRoom:(id)r
    onRoomBinaryMessageReceived:(NSString*)uid
                        message:(NSData*)message {
  REC(Text(uid) + " " + Num([message length]), r, message);
}
- (void)rtcRoom:(id)r onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
  REC(Num(stats.duration) + " " + Num(stats.txKbitrate) + " " + Num(stats.rtt) +
          " " + Num(stats.txScreenKBitrate),
      r, stats);
}
- (void)rtcRoom:(id)r onRoomStats:(VexoRTCRoomStats*)stats {
  REC(Num(stats.duration) + " " + Num(stats.txKbitrate), r, stats);
}
- (void)rtcRoom:(id)r
    onMuteAllRemoteAudio:(NSString*)uid
               muteState:(NSInteger)state {
  REC(Text(uid) + " " + Num(state), r, nil);
}
- (void)rtcRoom:(id)r onUserPublishStream:(NSString*)uid type:(NSUInteger)type {
  REC(Text(uid) + " " + Num(type), r, nil);
}
- (void)rtcRoom:(id)r
    onUserUnpublishScreen:(NSString*)uid
                     type:(NSUInteger)type
                   reason:(NSInteger)reason {
  REC(Text(uid) + " " + Num(type) + " " + Num(reason), r, nil);
}

// Monitor delegate.
- (void)onMonitorLog:(id)log withType:(NSString*)type {
  REC(Text([log description]) + " " + Text(type), nil, log);
}
- (void)onVerboseLogWithLevel:(NSInteger)level
                     filename:(NSString*)filename
                          tag:(NSString*)tag
                         line:(NSInteger)line
                 functionName:(NSString*)functionName
                       format:(NSString*)format {
  REC(Num(level) + " " + Text([filename lastPathComponent]) + " " + Text(tag) +
          " " + Num(line) + " " + Text(functionName) + " " + Text(format),
      nil, nil);
}
- (BOOL)isConsole {
  REC("", nil, nil);
  return _console;
}

// Internal events.
- (void)onPeerConnectionICEMux:(BOOL)enabled {
  REC(Bool(enabled), nil, nil);
}
- (void)onSystemInfoLog:(double)app
          totalCpuUsage:(double)total
         appMemeryUsage:(double)memory {
  REC(Flt(app) + " " + Flt(total) + " " + Flt(memory), nil, nil);
}
- (void)onSignalingAddrChanged:(NSString*)address {
  REC(Text(address), nil, address);
}
- (void)onConfigAddrChanged:(NSString*)address {
  REC(Text(address), nil, address);
}
- (void)onMediaServerAddrChanged:(NSString*)address {
  REC(Text(address), nil, address);
}

@end
