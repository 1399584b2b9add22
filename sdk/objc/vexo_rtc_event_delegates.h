// The delegate protocols of the engine kit, the DAREvuro facade and the room,
// and the monitor delegate of log reports. Every method is optional; the
// bridges ask respondsToSelector: before each call and call the delegates
// synchronously on the engine's callback thread ("rtc_callback_queue").
// The selectors are matched character for character by applications.
//
// VEXO_RTC_ENGINE_DELEGATE_METHODS and VEXO_RTC_ROOM_FORWARDED_METHODS list
// the methods as X(declaration, selector, message): the protocols declare
// them and the kit and room forward them with the same list.
#ifndef SDK_OBJC_VEXO_RTC_EVENT_DELEGATES_H_
#define SDK_OBJC_VEXO_RTC_EVENT_DELEGATES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/vexo_rtc_objc_values.h"

@class VexoDAREvuro;
@class VexoRTCEngineKit;
@class VexoRTCRoom;

#define VEXO_RTC_DELEGATE_UNWRAP(...) __VA_ARGS__
#define VEXO_RTC_DELEGATE_DECLARE(declaration, selector_words, message) \
  -(void)VEXO_RTC_DELEGATE_UNWRAP declaration;

// The methods of VexoRTCEngineDelegate in declaration order, but for
// rtcEngine:onLeaveRoomWithStats:, which the kit does not only forward; the
// message passes the kit (self) first, or, for five methods, the engine
// argument received.
// clang-format off
#define VEXO_RTC_ENGINE_DELEGATE_METHODS(X) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onWarning:(NSInteger)warningCode), rtcEngine:onWarning:, (rtcEngine:self onWarning:warningCode)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onError:(NSInteger)errorCode), rtcEngine:onError:, (rtcEngine:self onError:errorCode)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAVSyncStateChange:(NSInteger)state), rtcEngine:onAVSyncStateChange:, (rtcEngine:self onAVSyncStateChange:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine connectionChangedToState:(NSInteger)state), rtcEngine:connectionChangedToState:, (rtcEngine:self connectionChangedToState:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine networkTypeChangedToType:(NSInteger)type), rtcEngine:networkTypeChangedToType:, (rtcEngine:self networkTypeChangedToType:type)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRoomStateChanged:(NSString*)roomId withUid:(NSString*)uid state:(NSInteger)state extraInfo:(NSString*)extraInfo), rtcEngine:onRoomStateChanged:withUid:state:extraInfo:, (rtcEngine:self onRoomStateChanged:roomId withUid:uid state:state extraInfo:extraInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onStreamStateChanged:(NSString*)roomId withUid:(NSString*)uid state:(NSInteger)state extraInfo:(NSString*)extraInfo), rtcEngine:onStreamStateChanged:withUid:state:extraInfo:, (rtcEngine:self onStreamStateChanged:roomId withUid:uid state:state extraInfo:extraInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserJoined:(VexoRTCUserInfo*)userInfo elapsed:(NSInteger)elapsed), rtcEngine:onUserJoined:elapsed:, (rtcEngine:self onUserJoined:userInfo elapsed:elapsed)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserLeave:(NSString*)uid reason:(NSUInteger)reason), rtcEngine:onUserLeave:reason:, (rtcEngine:self onUserLeave:uid reason:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onStreamPublishSuccess:(NSString*)userId isScreen:(BOOL)isScreen), rtcEngine:onStreamPublishSuccess:isScreen:, (rtcEngine:self onStreamPublishSuccess:userId isScreen:isScreen)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onMuteAllRemoteAudio:(NSString*)uid muteState:(NSInteger)muteState), rtcEngine:onMuteAllRemoteAudio:muteState:, (rtcEngine:self onMuteAllRemoteAudio:uid muteState:muteState)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onMuteAllRemoteVideo:(NSString*)uid withMuteState:(NSInteger)muteState), rtcEngine:onMuteAllRemoteVideo:withMuteState:, (rtcEngine:self onMuteAllRemoteVideo:uid withMuteState:muteState)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserMuteAudio:(NSString*)uid muteState:(NSInteger)muteState), rtcEngine:onUserMuteAudio:muteState:, (rtcEngine:self onUserMuteAudio:uid muteState:muteState)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine didLocalAudioEnabled:(BOOL)enabled byUid:(NSString*)uid), rtcEngine:didLocalAudioEnabled:byUid:, (rtcEngine:self didLocalAudioEnabled:enabled byUid:uid)) \
  X((onTokenWillExpire:(VexoRTCEngineKit*)engine), onTokenWillExpire:, (onTokenWillExpire:engine)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserStartAudioCapture:(NSString*)userId), rtcEngine:onUserStartAudioCapture:, (rtcEngine:self onUserStartAudioCapture:userId)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserStopAudioCapture:(NSString*)userId), rtcEngine:onUserStopAudioCapture:, (rtcEngine:self onUserStopAudioCapture:userId)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstRemoteAudioFrame:(VexoRTCRemoteStreamKey*)key), rtcEngine:onFirstRemoteAudioFrame:, (rtcEngine:self onFirstRemoteAudioFrame:key)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioVolumeIndication:(NSArray*)speakers totalRemoteVolume:(NSInteger)totalRemoteVolume), rtcEngine:onAudioVolumeIndication:totalRemoteVolume:, (rtcEngine:self onAudioVolumeIndication:speakers totalRemoteVolume:totalRemoteVolume)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onLocalAudioPropertiesReport:(NSArray*)audioPropertiesInfos), rtcEngine:onLocalAudioPropertiesReport:, (rtcEngine:self onLocalAudioPropertiesReport:audioPropertiesInfos)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioPlaybackDeviceTestVolume:(int)volume), rtcEngine:onAudioPlaybackDeviceTestVolume:, (rtcEngine:self onAudioPlaybackDeviceTestVolume:volume)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRemoteAudioPropertiesReport:(NSArray*)audioPropertiesInfos totalRemoteVolume:(NSInteger)totalRemoteVolume), rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume:, (rtcEngine:self onRemoteAudioPropertiesReport:audioPropertiesInfos totalRemoteVolume:totalRemoteVolume)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onActiveSpeaker:(NSString*)roomId uid:(NSString*)uid), rtcEngine:onActiveSpeaker:uid:, (rtcEngine:self onActiveSpeaker:roomId uid:uid)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserMuteVideo:(NSString*)uid withMuteState:(NSInteger)muteState), rtcEngine:onUserMuteVideo:withMuteState:, (rtcEngine:self onUserMuteVideo:uid withMuteState:muteState)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserStartVideoCapture:(NSString*)userId), rtcEngine:onUserStartVideoCapture:, (rtcEngine:self onUserStartVideoCapture:userId)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserStopVideoCapture:(NSString*)userId), rtcEngine:onUserStopVideoCapture:, (rtcEngine:self onUserStopVideoCapture:userId)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstLocalVideoFrameCaptured:(NSInteger)streamIndex withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo), rtcEngine:onFirstLocalVideoFrameCaptured:withFrameInfo:, (rtcEngine:self onFirstLocalVideoFrameCaptured:streamIndex withFrameInfo:frameInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstRemoteVideoFrameRendered:(VexoRTCRemoteStreamKey*)streamKey withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo), rtcEngine:onFirstRemoteVideoFrameRendered:withFrameInfo:, (rtcEngine:self onFirstRemoteVideoFrameRendered:streamKey withFrameInfo:frameInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstRemoteVideoFrameDecoded:(VexoRTCRemoteStreamKey*)streamKey withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo), rtcEngine:onFirstRemoteVideoFrameDecoded:withFrameInfo:, (rtcEngine:self onFirstRemoteVideoFrameDecoded:streamKey withFrameInfo:frameInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRemoteVideoSizeChanged:(VexoRTCRemoteStreamKey*)streamKey withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo), rtcEngine:onRemoteVideoSizeChanged:withFrameInfo:, (rtcEngine:engine onRemoteVideoSizeChanged:streamKey withFrameInfo:frameInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onLocalVideoSizeChanged:(NSInteger)streamIndex withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo), rtcEngine:onLocalVideoSizeChanged:withFrameInfo:, (rtcEngine:engine onLocalVideoSizeChanged:streamIndex withFrameInfo:frameInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine remoteVideoStateChangedOfUid:(NSString*)uid state:(NSInteger)state), rtcEngine:remoteVideoStateChangedOfUid:state:, (rtcEngine:self remoteVideoStateChangedOfUid:uid state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onMediaDeviceStateChanged:(NSString*)deviceId device_type:(NSInteger)deviceType device_state:(NSInteger)deviceState device_error:(NSInteger)deviceError), rtcEngine:onMediaDeviceStateChanged:device_type:device_state:device_error:, (rtcEngine:self onMediaDeviceStateChanged:deviceId device_type:deviceType device_state:deviceState device_error:deviceError)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioDeviceStateChanged:(NSString*)deviceId device_type:(NSInteger)deviceType device_state:(NSInteger)deviceState device_error:(NSInteger)deviceError), rtcEngine:onAudioDeviceStateChanged:device_type:device_state:device_error:, (rtcEngine:self onAudioDeviceStateChanged:deviceId device_type:deviceType device_state:deviceState device_error:deviceError)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onVideoDeviceStateChanged:(NSString*)deviceId device_type:(NSInteger)deviceType device_state:(NSInteger)deviceState device_error:(NSInteger)deviceError), rtcEngine:onVideoDeviceStateChanged:device_type:device_state:device_error:, (rtcEngine:self onVideoDeviceStateChanged:deviceId device_type:deviceType device_state:deviceState device_error:deviceError)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onMediaDeviceWarning:(NSString*)deviceId deviceType:(NSInteger)deviceType deviceWarning:(NSInteger)deviceWarning), rtcEngine:onMediaDeviceWarning:deviceType:deviceWarning:, (rtcEngine:self onMediaDeviceWarning:deviceId deviceType:deviceType deviceWarning:deviceWarning)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioDeviceWarning:(NSString*)deviceId deviceType:(NSInteger)deviceType deviceWarning:(NSInteger)deviceWarning), rtcEngine:onAudioDeviceWarning:deviceType:deviceWarning:, (rtcEngine:self onAudioDeviceWarning:deviceId deviceType:deviceType deviceWarning:deviceWarning)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onVideoDeviceWarning:(NSString*)deviceId deviceType:(NSInteger)deviceType deviceWarning:(NSInteger)deviceWarning), rtcEngine:onVideoDeviceWarning:deviceType:deviceWarning:, (rtcEngine:self onVideoDeviceWarning:deviceId deviceType:deviceType deviceWarning:deviceWarning)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioFrameSendStateChanged:(VexoRTCUser*)user state:(NSUInteger)state), rtcEngine:onAudioFrameSendStateChanged:state:, (rtcEngine:self onAudioFrameSendStateChanged:user state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onVideoFrameSendStateChanged:(VexoRTCUser*)user state:(NSUInteger)state), rtcEngine:onVideoFrameSendStateChanged:state:, (rtcEngine:self onVideoFrameSendStateChanged:user state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onScreenVideoFrameSendStateChanged:(VexoRTCUser*)user state:(NSUInteger)state), rtcEngine:onScreenVideoFrameSendStateChanged:state:, (rtcEngine:self onScreenVideoFrameSendStateChanged:user state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioFramePlayStateChanged:(VexoRTCUser*)user state:(NSUInteger)state), rtcEngine:onAudioFramePlayStateChanged:state:, (rtcEngine:self onAudioFramePlayStateChanged:user state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onVideoFramePlayStateChanged:(VexoRTCUser*)user state:(NSUInteger)state), rtcEngine:onVideoFramePlayStateChanged:state:, (rtcEngine:self onVideoFramePlayStateChanged:user state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onScreenVideoFramePlayStateChanged:(VexoRTCUser*)user state:(NSUInteger)state), rtcEngine:onScreenVideoFramePlayStateChanged:state:, (rtcEngine:self onScreenVideoFramePlayStateChanged:user state:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstLocalAudioFrame:(NSInteger)streamIndex), rtcEngine:onFirstLocalAudioFrame:, (rtcEngine:self onFirstLocalAudioFrame:streamIndex)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onStreamAdd:(id<VexoRTCStream>)stream), rtcEngine:onStreamAdd:, (rtcEngine:self onStreamAdd:stream)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserPublishStream:(NSString*)userId type:(NSUInteger)type), rtcEngine:onUserPublishStream:type:, (rtcEngine:self onUserPublishStream:userId type:type)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserUnPublishStream:(NSString*)userId type:(NSUInteger)type reason:(NSInteger)reason), rtcEngine:onUserUnPublishStream:type:reason:, (rtcEngine:self onUserUnPublishStream:userId type:type reason:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserPublishScreen:(NSString*)userId type:(NSUInteger)type), rtcEngine:onUserPublishScreen:type:, (rtcEngine:self onUserPublishScreen:userId type:type)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserUnPublishScreen:(NSString*)userId type:(NSUInteger)type reason:(NSInteger)reason), rtcEngine:onUserUnPublishScreen:type:reason:, (rtcEngine:self onUserUnPublishScreen:userId type:type reason:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onStreamSubscribed:(NSInteger)state userId:(NSString*)userId subscribeConfig:(VexoRTCSubscribeConfig*)config), rtcEngine:onStreamSubscribed:userId:subscribeConfig:, (rtcEngine:self onStreamSubscribed:state userId:userId subscribeConfig:config)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine didStreamRemoved:(NSString*)userId stream:(id<VexoRTCStream>)stream reason:(NSInteger)reason), rtcEngine:didStreamRemoved:stream:reason:, (rtcEngine:self didStreamRemoved:userId stream:stream reason:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine didUserAudioSendModeChange:(NSString*)userId mode:(NSUInteger)mode), rtcEngine:didUserAudioSendModeChange:mode:, (rtcEngine:self didUserAudioSendModeChange:userId mode:mode)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine didUserAudioRecvModeChange:(NSString*)userId mode:(NSUInteger)mode), rtcEngine:didUserAudioRecvModeChange:mode:, (rtcEngine:self didUserAudioRecvModeChange:userId mode:mode)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onVideoStreamBanned:(NSString*)uid isBanned:(BOOL)banned), rtcEngine:onVideoStreamBanned:isBanned:, (rtcEngine:self onVideoStreamBanned:uid isBanned:banned)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioStreamBanned:(NSString*)uid isBanned:(BOOL)banned), rtcEngine:onAudioStreamBanned:isBanned:, (rtcEngine:self onAudioStreamBanned:uid isBanned:banned)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioPlaybackDeviceChanged:(NSInteger)device), rtcEngine:onAudioPlaybackDeviceChanged:, (rtcEngine:self onAudioPlaybackDeviceChanged:device)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioRouteChanged:(NSInteger)route), rtcEngine:onAudioRouteChanged:, (rtcEngine:self onAudioRouteChanged:route)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRoomMessageReceived:(NSString*)uid message:(NSString*)message), rtcEngine:onRoomMessageReceived:message:, (rtcEngine:self onRoomMessageReceived:uid message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRoomBinaryMessageReceived:(NSString*)uid message:(NSData*)message), rtcEngine:onRoomBinaryMessageReceived:message:, (rtcEngine:self onRoomBinaryMessageReceived:uid message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onSEIMessageReceived:(VexoRTCRemoteStreamKey*)streamKey andMessage:(NSData*)message), rtcEngine:onSEIMessageReceived:andMessage:, (rtcEngine:self onSEIMessageReceived:streamKey andMessage:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onSEIStreamUpdate:(VexoRTCRemoteStreamKey*)streamKey eventType:(NSInteger)eventType), rtcEngine:onSEIStreamUpdate:eventType:, (rtcEngine:self onSEIStreamUpdate:streamKey eventType:eventType)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onStreamSyncInfoReceived:(VexoRTCRemoteStreamKey*)streamKey streamType:(NSInteger)streamType data:(NSData*)data), rtcEngine:onStreamSyncInfoReceived:streamType:data:, (rtcEngine:self onStreamSyncInfoReceived:streamKey streamType:streamType data:data)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRoomStats:(VexoRTCRoomStats*)stats), rtcEngine:onRoomStats:, (rtcEngine:self onRoomStats:stats)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine reportSysStats:(VexoRTCSysStats*)stats), rtcEngine:reportSysStats:, (rtcEngine:self reportSysStats:stats)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onLocalStreamStats:(VexoRTCLocalStreamStats*)stats), rtcEngine:onLocalStreamStats:, (rtcEngine:self onLocalStreamStats:stats)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRemoteStreamStats:(VexoRTCRemoteStreamStats*)stats), rtcEngine:onRemoteStreamStats:, (rtcEngine:self onRemoteStreamStats:stats)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onLocalAudioStateChanged:(NSInteger)state error:(NSInteger)error), rtcEngine:onLocalAudioStateChanged:error:, (rtcEngine:self onLocalAudioStateChanged:state error:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRemoteAudioStateChanged:(VexoRTCRemoteStreamKey*)key state:(NSInteger)state reason:(NSInteger)reason), rtcEngine:onRemoteAudioStateChanged:state:reason:, (rtcEngine:self onRemoteAudioStateChanged:key state:state reason:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onLocalVideoStateChanged:(NSInteger)streamIndex withStreamState:(NSInteger)state withStreamError:(NSInteger)error), rtcEngine:onLocalVideoStateChanged:withStreamState:withStreamError:, (rtcEngine:engine onLocalVideoStateChanged:streamIndex withStreamState:state withStreamError:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRemoteVideoStateChanged:(VexoRTCRemoteStreamKey*)key withVideoState:(NSInteger)state withVideoStateReason:(NSInteger)reason), rtcEngine:onRemoteVideoStateChanged:withVideoState:withVideoStateReason:, (rtcEngine:self onRemoteVideoStateChanged:key withVideoState:state withVideoStateReason:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserMessageReceived:(NSString*)uid message:(NSString*)message), rtcEngine:onUserMessageReceived:message:, (rtcEngine:self onUserMessageReceived:uid message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserBinaryMessageReceived:(NSString*)uid message:(NSData*)message), rtcEngine:onUserBinaryMessageReceived:message:, (rtcEngine:self onUserBinaryMessageReceived:uid message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserMessageSendResult:(NSInteger)msgid error:(NSInteger)error), rtcEngine:onUserMessageSendResult:error:, (rtcEngine:self onUserMessageSendResult:msgid error:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRoomMessageSendResult:(NSInteger)msgid error:(NSInteger)error), rtcEngine:onRoomMessageSendResult:error:, (rtcEngine:self onRoomMessageSendResult:msgid error:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onLoginResult:(NSString*)uid errorCode:(NSInteger)errorCode elapsed:(NSInteger)elapsed), rtcEngine:onLoginResult:errorCode:elapsed:, (rtcEngine:self onLoginResult:uid errorCode:errorCode elapsed:elapsed)) \
  X((rtcEngineOnLogout:(VexoRTCEngineKit*)engine), rtcEngineOnLogout:, (rtcEngineOnLogout:self)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onServerParamsSetResult:(NSInteger)error), rtcEngine:onServerParamsSetResult:, (rtcEngine:self onServerParamsSetResult:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onGetPeerOnlineStatus:(NSString*)peerUserId status:(NSInteger)status), rtcEngine:onGetPeerOnlineStatus:status:, (rtcEngine:self onGetPeerOnlineStatus:peerUserId status:status)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserMessageReceivedOutsideRoom:(NSString*)uid message:(NSString*)message), rtcEngine:onUserMessageReceivedOutsideRoom:message:, (rtcEngine:self onUserMessageReceivedOutsideRoom:uid message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserBinaryMessageReceivedOutsideRoom:(NSString*)uid message:(NSData*)message), rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message:, (rtcEngine:self onUserBinaryMessageReceivedOutsideRoom:uid message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onUserMessageSendResultOutsideRoom:(NSInteger)msgid error:(NSInteger)error), rtcEngine:onUserMessageSendResultOutsideRoom:error:, (rtcEngine:self onUserMessageSendResultOutsideRoom:msgid error:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onServerMessageSendResult:(NSInteger)msgid error:(NSInteger)error message:(NSData*)message), rtcEngine:onServerMessageSendResult:error:message:, (rtcEngine:self onServerMessageSendResult:msgid error:error message:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onNetworkDetectionResult:(NSUInteger)type quality:(NSUInteger)quality rtt:(int)rtt lostRate:(double)lostRate bitrate:(int)bitrate jitter:(int)jitter), rtcEngine:onNetworkDetectionResult:quality:rtt:lostRate:bitrate:jitter:, (rtcEngine:self onNetworkDetectionResult:type quality:quality rtt:rtt lostRate:lostRate bitrate:bitrate jitter:jitter)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onNetworkDetectionStopped:(NSUInteger)reason), rtcEngine:onNetworkDetectionStopped:, (rtcEngine:self onNetworkDetectionStopped:reason)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine didSubscribe:(NSString*)userId isReconnect:(BOOL)isReconnect), rtcEngine:didSubscribe:isReconnect:, (rtcEngine:self didSubscribe:userId isReconnect:isReconnect)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine didUnSubscribe:(NSString*)userId isReconnect:(BOOL)isReconnect), rtcEngine:didUnSubscribe:isReconnect:, (rtcEngine:self didUnSubscribe:userId isReconnect:isReconnect)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine log:(NSDictionary*)dict), rtcEngine:log:, (rtcEngine:self log:dict)) \
  X((rtcEngineLocalAudioMixingDidFinish:(VexoRTCEngineKit*)engine), rtcEngineLocalAudioMixingDidFinish:, (rtcEngineLocalAudioMixingDidFinish:self)) \
  X((rtcEngineDidAudioEffectFinish:(VexoRTCEngineKit*)engine soundId:(NSInteger)soundId), rtcEngineDidAudioEffectFinish:soundId:, (rtcEngineDidAudioEffectFinish:self soundId:soundId)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioMixingStateChanged:(NSInteger)mixId state:(NSInteger)state error:(NSInteger)error), rtcEngine:onAudioMixingStateChanged:state:error:, (rtcEngine:self onAudioMixingStateChanged:mixId state:state error:error)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onAudioMixingPlayingProgress:(NSInteger)mixId progress:(NSInteger)progress), rtcEngine:onAudioMixingPlayingProgress:progress:, (rtcEngine:self onAudioMixingPlayingProgress:mixId progress:progress)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onPerformanceAlarmsWithMode:(NSInteger)mode roomId:(NSString*)roomId reason:(NSInteger)reason sourceWantedData:(VexoRTCSourceWantedData*)data), rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:, (rtcEngine:self onPerformanceAlarmsWithMode:mode roomId:roomId reason:reason sourceWantedData:data)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine OnSimulcastSubscribeFallback:(VexoRTCRemoteStreamSwitchEvent*)event), rtcEngine:OnSimulcastSubscribeFallback:, (rtcEngine:engine OnSimulcastSubscribeFallback:event)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onHttpProxyState:(NSInteger)state), rtcEngine:onHttpProxyState:, (rtcEngine:self onHttpProxyState:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onHttpsProxyState:(NSInteger)state), rtcEngine:onHttpsProxyState:, (rtcEngine:self onHttpsProxyState:state)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onSocks5ProxyState:(NSInteger)state cmd:(NSString*)cmd proxy_address:(NSString*)proxyAddress local_address:(NSString*)localAddress remote_address:(NSString*)remoteAddress), rtcEngine:onSocks5ProxyState:cmd:proxy_address:local_address:remote_address:, (rtcEngine:self onSocks5ProxyState:state cmd:cmd proxy_address:proxyAddress local_address:localAddress remote_address:remoteAddress)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRecordingStateUpdate:(NSInteger)type state:(NSInteger)state error_code:(NSInteger)errorCode recording_info:(VexoRTCRecordingInfo*)info), rtcEngine:onRecordingStateUpdate:state:error_code:recording_info:, (rtcEngine:self onRecordingStateUpdate:type state:state error_code:errorCode recording_info:info)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onRecordingProgressUpdate:(NSInteger)type process:(VexoRTCRecordingProgress*)process recording_info:(VexoRTCRecordingInfo*)info), rtcEngine:onRecordingProgressUpdate:process:recording_info:, (rtcEngine:self onRecordingProgressUpdate:type process:process recording_info:info)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onForwardStreamStateChanged:(NSArray*)infos), rtcEngine:onForwardStreamStateChanged:, (rtcEngine:self onForwardStreamStateChanged:infos)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onForwardStreamEvent:(NSArray*)infos), rtcEngine:onForwardStreamEvent:, (rtcEngine:self onForwardStreamEvent:infos)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onNetworkQuality:(VexoRTCNetworkQualityStats*)localQuality remoteQualities:(NSArray*)remoteQualities), rtcEngine:onNetworkQuality:remoteQualities:, (rtcEngine:self onNetworkQuality:localQuality remoteQualities:remoteQualities)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onPushPublicStreamResult:(NSString*)publicStreamId errorCode:(int)errorCode), rtcEngine:onPushPublicStreamResult:errorCode:, (rtcEngine:self onPushPublicStreamResult:publicStreamId errorCode:errorCode)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onPlayPublicStreamResult:(NSString*)publicStreamId errorCode:(int)errorCode), rtcEngine:onPlayPublicStreamResult:errorCode:, (rtcEngine:self onPlayPublicStreamResult:publicStreamId errorCode:errorCode)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onPublicStreamSEIMessageReceived:(NSString*)publicStreamId andMessage:(NSData*)message), rtcEngine:onPublicStreamSEIMessageReceived:andMessage:, (rtcEngine:self onPublicStreamSEIMessageReceived:publicStreamId andMessage:message)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstPublicStreamVideoFrameDecoded:(NSString*)publicStreamId withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo), rtcEngine:onFirstPublicStreamVideoFrameDecoded:withFrameInfo:, (rtcEngine:self onFirstPublicStreamVideoFrameDecoded:publicStreamId withFrameInfo:frameInfo)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onFirstPublicStreamAudioFrame:(NSString*)publicStreamId), rtcEngine:onFirstPublicStreamAudioFrame:, (rtcEngine:self onFirstPublicStreamAudioFrame:publicStreamId)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onCloudProxyConnected:(NSInteger)interval), rtcEngine:onCloudProxyConnected:, (rtcEngine:self onCloudProxyConnected:interval)) \
  X((rtcEngine:(VexoRTCEngineKit*)engine onEchoTestResult:(NSInteger)result), rtcEngine:onEchoTestResult:, (rtcEngine:self onEchoTestResult:result))

// The 29 methods of VexoRTCRoomDelegate that the room class forwards to its
// delegate, with the room argument received.
#define VEXO_RTC_ROOM_FORWARDED_METHODS(X) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomStateChanged:(NSString*)roomId withUid:(NSString*)uid state:(NSInteger)state extraInfo:(NSString*)extraInfo), rtcRoom:onRoomStateChanged:withUid:state:extraInfo:, (rtcRoom:rtcRoom onRoomStateChanged:roomId withUid:uid state:state extraInfo:extraInfo)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onStreamStateChanged:(NSString*)roomId withUid:(NSString*)uid state:(NSInteger)state extraInfo:(NSString*)extraInfo), rtcRoom:onStreamStateChanged:withUid:state:extraInfo:, (rtcRoom:rtcRoom onStreamStateChanged:roomId withUid:uid state:state extraInfo:extraInfo)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onLeaveRoomWithStats:(VexoRTCRoomStats*)stats), rtcRoom:onLeaveRoomWithStats:, (rtcRoom:rtcRoom onLeaveRoomWithStats:stats)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomWarning:(NSInteger)warningCode), rtcRoom:onRoomWarning:, (rtcRoom:rtcRoom onRoomWarning:warningCode)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomError:(NSInteger)errorCode), rtcRoom:onRoomError:, (rtcRoom:rtcRoom onRoomError:errorCode)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onAVSyncStateChange:(NSInteger)state), rtcRoom:onAVSyncStateChange:, (rtcRoom:rtcRoom onAVSyncStateChange:state)) \
  X((onTokenWillExpire:(VexoRTCRoom*)rtcRoom), onTokenWillExpire:, (onTokenWillExpire:rtcRoom)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomStats:(VexoRTCRoomStats*)stats), rtcRoom:onRoomStats:, (rtcRoom:rtcRoom onRoomStats:stats)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserJoined:(VexoRTCUserInfo*)userInfo elapsed:(NSInteger)elapsed), rtcRoom:onUserJoined:elapsed:, (rtcRoom:rtcRoom onUserJoined:userInfo elapsed:elapsed)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserLeave:(NSString*)uid reason:(NSInteger)reason), rtcRoom:onUserLeave:reason:, (rtcRoom:rtcRoom onUserLeave:uid reason:reason)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onMuteAllRemoteAudio:(NSString*)uid muteState:(NSInteger)muteState), rtcRoom:onMuteAllRemoteAudio:muteState:, (rtcRoom:rtcRoom onMuteAllRemoteAudio:uid muteState:muteState)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onMuteAllRemoteVideo:(NSString*)uid withMuteState:(NSInteger)muteState), rtcRoom:onMuteAllRemoteVideo:withMuteState:, (rtcRoom:rtcRoom onMuteAllRemoteVideo:uid withMuteState:muteState)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onLocalStreamStats:(VexoRTCLocalStreamStats*)stats), rtcRoom:onLocalStreamStats:, (rtcRoom:rtcRoom onLocalStreamStats:stats)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRemoteStreamStats:(VexoRTCRemoteStreamStats*)stats), rtcRoom:onRemoteStreamStats:, (rtcRoom:rtcRoom onRemoteStreamStats:stats)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onStreamAdd:(id<VexoRTCStream>)stream), rtcRoom:onStreamAdd:, (rtcRoom:rtcRoom onStreamAdd:stream)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom didStreamRemoved:(NSString*)userId stream:(id<VexoRTCStream>)stream reason:(NSInteger)reason), rtcRoom:didStreamRemoved:stream:reason:, (rtcRoom:rtcRoom didStreamRemoved:userId stream:stream reason:reason)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onStreamSubscribed:(NSInteger)state userId:(NSString*)userId subscribeConfig:(VexoRTCSubscribeConfig*)config), rtcRoom:onStreamSubscribed:userId:subscribeConfig:, (rtcRoom:rtcRoom onStreamSubscribed:state userId:userId subscribeConfig:config)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onStreamPublishSuccess:(NSString*)userId isScreen:(BOOL)isScreen), rtcRoom:onStreamPublishSuccess:isScreen:, (rtcRoom:rtcRoom onStreamPublishSuccess:userId isScreen:isScreen)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomMessageReceived:(NSString*)uid message:(NSString*)message), rtcRoom:onRoomMessageReceived:message:, (rtcRoom:rtcRoom onRoomMessageReceived:uid message:message)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomBinaryMessageReceived:(NSString*)uid message:(NSData*)message), rtcRoom:onRoomBinaryMessageReceived:message:, (rtcRoom:rtcRoom onRoomBinaryMessageReceived:uid message:message)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserMessageReceived:(NSString*)uid message:(NSString*)message), rtcRoom:onUserMessageReceived:message:, (rtcRoom:rtcRoom onUserMessageReceived:uid message:message)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserBinaryMessageReceived:(NSString*)uid message:(NSData*)message), rtcRoom:onUserBinaryMessageReceived:message:, (rtcRoom:rtcRoom onUserBinaryMessageReceived:uid message:message)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserMessageSendResult:(NSInteger)msgid error:(NSInteger)error), rtcRoom:onUserMessageSendResult:error:, (rtcRoom:rtcRoom onUserMessageSendResult:msgid error:error)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onRoomMessageSendResult:(NSInteger)msgid error:(NSInteger)error), rtcRoom:onRoomMessageSendResult:error:, (rtcRoom:rtcRoom onRoomMessageSendResult:msgid error:error)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onVideoStreamBanned:(NSString*)uid isBanned:(BOOL)banned), rtcRoom:onVideoStreamBanned:isBanned:, (rtcRoom:rtcRoom onVideoStreamBanned:uid isBanned:banned)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onAudioStreamBanned:(NSString*)uid isBanned:(BOOL)banned), rtcRoom:onAudioStreamBanned:isBanned:, (rtcRoom:rtcRoom onAudioStreamBanned:uid isBanned:banned)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onForwardStreamStateChanged:(NSArray*)infos), rtcRoom:onForwardStreamStateChanged:, (rtcRoom:rtcRoom onForwardStreamStateChanged:infos)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onForwardStreamEvent:(NSArray*)infos), rtcRoom:onForwardStreamEvent:, (rtcRoom:rtcRoom onForwardStreamEvent:infos)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onNetworkQuality:(VexoRTCNetworkQualityStats*)localQuality remoteQualities:(NSArray*)remoteQualities), rtcRoom:onNetworkQuality:remoteQualities:, (rtcRoom:rtcRoom onNetworkQuality:localQuality remoteQualities:remoteQualities))
// The room delegate methods the room's event bridge sends to the room's
// delegate itself (the users' publish and unpublish notices).
#define VEXO_RTC_ROOM_DIRECT_METHODS(X) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserPublishStream:(NSString*)userId type:(NSUInteger)type), rtcRoom:onUserPublishStream:type:, (rtcRoom:rtcRoom onUserPublishStream:userId type:type)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserUnpublishStream:(NSString*)userId type:(NSUInteger)type reason:(NSInteger)reason), rtcRoom:onUserUnpublishStream:type:reason:, (rtcRoom:rtcRoom onUserUnpublishStream:userId type:type reason:reason)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserPublishScreen:(NSString*)userId type:(NSUInteger)type), rtcRoom:onUserPublishScreen:type:, (rtcRoom:rtcRoom onUserPublishScreen:userId type:type)) \
  X((rtcRoom:(VexoRTCRoom*)rtcRoom onUserUnpublishScreen:(NSString*)userId type:(NSUInteger)type reason:(NSInteger)reason), rtcRoom:onUserUnpublishScreen:type:reason:, (rtcRoom:rtcRoom onUserUnpublishScreen:userId type:type reason:reason))
// clang-format on

// Engine events of the engine kit; the first argument is the kit.
@protocol VexoRTCEngineDelegate <NSObject>
@optional
VEXO_RTC_ENGINE_DELEGATE_METHODS(VEXO_RTC_DELEGATE_DECLARE)
// The room was left; `stats` carries the leave's subset of the statistics.
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onLeaveRoomWithStats:(VexoRTCRoomStats*)stats;
@end

// Room events; the first argument is the room.
@protocol VexoRTCRoomDelegate <NSObject>
@optional
VEXO_RTC_ROOM_FORWARDED_METHODS(VEXO_RTC_DELEGATE_DECLARE)
VEXO_RTC_ROOM_DIRECT_METHODS(VEXO_RTC_DELEGATE_DECLARE)
@end

// Log reports of an engine: monitor logs (decoded JSON), verbose lines and
// whether lines also go to the console.
@protocol VexoRTCMonitorDelegate <NSObject>
@optional
- (void)onMonitorLog:(id)log withType:(NSString*)type;
- (void)onVerboseLogWithLevel:(NSInteger)level
                     filename:(NSString*)filename
                          tag:(NSString*)tag
                         line:(NSInteger)line
                 functionName:(NSString*)functionName
                       format:(NSString*)format;
- (BOOL)isConsole;
@end

// What the log reports read of an engine facade.
@protocol VexoRTCMonitorDelegateOwner <NSObject>
- (id<VexoRTCMonitorDelegate>)monitorDelegate;
@end

// Events of the DAREvuro engine; the first argument is the facade.
@protocol VexoDAREvuroDelegate <NSObject>
@optional
- (void)rtcEngine:(VexoDAREvuro*)engine onWarning:(NSInteger)warningCode;
- (void)rtcEngine:(VexoDAREvuro*)engine onError:(NSInteger)errorCode;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioMixingStateChanged:(NSInteger)mixId
                        state:(NSInteger)state
                        error:(NSInteger)error;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioMixingPlayingProgress:(NSInteger)mixId
                        progress:(NSInteger)progress;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioPlaybackDeviceChanged:(NSInteger)device;
- (void)rtcEngine:(VexoDAREvuro*)engine onAudioRouteChanged:(NSInteger)route;
- (void)rtcEngine:(VexoDAREvuro*)engine
    connectionChangedToState:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    networkTypeChangedToType:(NSInteger)type;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onPerformanceAlarmsWithMode:(NSInteger)mode
                         roomId:(NSString*)roomId
                         reason:(NSInteger)reason
               sourceWantedData:(VexoRTCSourceWantedData*)data;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onMediaDeviceStateChanged:(NSString*)deviceId
                  device_type:(NSInteger)deviceType
                 device_state:(NSInteger)deviceState
                 device_error:(NSInteger)deviceError;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioDeviceStateChanged:(NSString*)deviceId
                  device_type:(NSInteger)deviceType
                 device_state:(NSInteger)deviceState
                 device_error:(NSInteger)deviceError;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onVideoDeviceStateChanged:(NSString*)deviceId
                  device_type:(NSInteger)deviceType
                 device_state:(NSInteger)deviceState
                 device_error:(NSInteger)deviceError;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onMediaDeviceWarning:(NSString*)deviceId
              deviceType:(NSInteger)deviceType
           deviceWarning:(NSInteger)deviceWarning;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioDeviceWarning:(NSString*)deviceId
              deviceType:(NSInteger)deviceType
           deviceWarning:(NSInteger)deviceWarning;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onVideoDeviceWarning:(NSString*)deviceId
              deviceType:(NSInteger)deviceType
           deviceWarning:(NSInteger)deviceWarning;
- (void)rtcEngine:(VexoDAREvuro*)engine reportSysStats:(VexoRTCSysStats*)stats;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onCreateRoomStateChanged:(NSString*)roomId
                   errorCode:(NSInteger)errorCode;
- (void)rtcEngine:(VexoDAREvuro*)engine onHttpProxyState:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine onHttpsProxyState:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onSocks5ProxyState:(NSInteger)state
                   cmd:(NSString*)cmd
         proxy_address:(NSString*)proxyAddress
         local_address:(NSString*)localAddress
        remote_address:(NSString*)remoteAddress;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onRecordingStateUpdate:(NSInteger)type
                     state:(NSInteger)state
                error_code:(NSInteger)errorCode
            recording_info:(VexoRTCRecordingInfo*)info;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onRecordingProgressUpdate:(NSInteger)type
                      process:(VexoRTCRecordingProgress*)process
               recording_info:(VexoRTCRecordingInfo*)info;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onLoginResult:(NSString*)uid
        errorCode:(NSInteger)errorCode
          elapsed:(NSInteger)elapsed;
- (void)rtcEngineOnLogout:(VexoDAREvuro*)engine;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onServerParamsSetResult:(NSInteger)error;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onGetPeerOnlineStatus:(NSString*)peerUserId
                   status:(NSInteger)status;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserMessageReceivedOutsideRoom:(NSString*)uid
                             message:(NSString*)message;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserBinaryMessageReceivedOutsideRoom:(NSString*)uid
                                   message:(NSData*)message;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserMessageSendResultOutsideRoom:(NSInteger)msgid
                                 error:(NSInteger)error;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onServerMessageSendResult:(NSInteger)msgid
                        error:(NSInteger)error
                      message:(NSData*)message;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onSEIMessageReceived:(VexoRTCRemoteStreamKey*)streamKey
              andMessage:(NSData*)message;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onSEIStreamUpdate:(VexoRTCRemoteStreamKey*)streamKey
            eventType:(NSInteger)eventType;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onRemoteAudioPropertiesReport:(NSArray*)audioPropertiesInfos
                totalRemoteVolume:(NSInteger)totalRemoteVolume;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onLocalAudioPropertiesReport:(NSArray*)audioPropertiesInfos;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioPlaybackDeviceTestVolume:(NSInteger)volume;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onLocalAudioStateChanged:(NSInteger)state
                       error:(NSInteger)error;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserStartAudioCapture:(NSString*)roomId
                        uid:(NSString*)userId;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserStopAudioCapture:(NSString*)roomId
                       uid:(NSString*)userId;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onActiveSpeaker:(NSString*)roomId
                uid:(NSString*)uid;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onStreamSyncInfoReceived:(VexoRTCRemoteStreamKey*)streamKey
                  streamType:(NSInteger)streamType
                        data:(NSData*)data;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onNetworkDetectionResult:(NSInteger)type
                     quality:(NSInteger)quality
                         rtt:(int)rtt
                    lostRate:(double)lostRate
                     bitrate:(int)bitrate
                      jitter:(int)jitter;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onNetworkDetectionStopped:(NSInteger)reason;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onPlayPublicStreamResult:(NSString*)publicStreamId
                   errorCode:(NSInteger)errorCode;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onPublicStreamSEIMessageReceived:(NSString*)publicStreamId
                          andMessage:(NSData*)message;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstPublicStreamVideoFrameDecoded:(NSString*)publicStreamId
                           withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserStartVideoCapture:(NSString*)roomId
                        uid:(NSString*)userId;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserStopVideoCapture:(NSString*)roomId
                       uid:(NSString*)userId;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onLocalVideoSizeChanged:(NSInteger)streamIndex
              withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onRemoteVideoSizeChanged:(VexoRTCRemoteStreamKey*)streamKey
               withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstLocalVideoFrameCaptured:(NSInteger)streamIndex
                     withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserMuteAudio:(NSString*)roomId
                uid:(NSString*)uid
          muteState:(NSInteger)muteState;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstRemoteAudioFrame:(VexoRTCRemoteStreamKey*)key;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onUserMuteVideo:(NSString*)roomId
                uid:(NSString*)uid
      withMuteState:(NSInteger)muteState;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onRemoteAudioStateChanged:(VexoRTCRemoteStreamKey*)key
                        state:(NSInteger)state
                       reason:(NSInteger)reason;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onLocalVideoStateChanged:(NSInteger)streamIndex
             withStreamState:(NSInteger)state
             withStreamError:(NSInteger)error;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onRemoteVideoStateChanged:(VexoRTCRemoteStreamKey*)key
               withVideoState:(NSInteger)state
         withVideoStateReason:(NSInteger)reason;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioFrameSendStateChanged:(NSString*)roomId
                         rtcUser:(VexoRTCUser*)user
                           state:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onVideoFrameSendStateChanged:(NSString*)roomId
                         rtcUser:(VexoRTCUser*)user
                           state:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstRemoteVideoFrameRendered:(VexoRTCRemoteStreamKey*)streamKey
                      withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstRemoteVideoFrameDecoded:(VexoRTCRemoteStreamKey*)streamKey
                     withFrameInfo:(VexoDAREvuroFrameInfo*)frameInfo;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onScreenVideoFrameSendStateChanged:(NSString*)roomId
                               rtcUser:(VexoRTCUser*)user
                                 state:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onAudioFramePlayStateChanged:(NSString*)roomId
                         rtcUser:(VexoRTCUser*)user
                           state:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onVideoFramePlayStateChanged:(NSString*)roomId
                         rtcUser:(VexoRTCUser*)user
                           state:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onScreenVideoFramePlayStateChanged:(NSString*)roomId
                               rtcUser:(VexoRTCUser*)user
                                 state:(NSInteger)state;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstLocalAudioFrame:(NSInteger)streamIndex;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onPushPublicStreamResult:(NSString*)roomId
             publiscStreamId:(NSString*)publicStreamId
                   errorCode:(NSInteger)errorCode;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onFirstPublicStreamAudioFrame:(NSString*)publicStreamId;
- (void)rtcEngine:(VexoDAREvuro*)engine
    onCloudProxyConnected:(NSInteger)interval;
- (void)rtcEngine:(VexoDAREvuro*)engine onEchoTestResult:(NSInteger)result;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_EVENT_DELEGATES_H_
