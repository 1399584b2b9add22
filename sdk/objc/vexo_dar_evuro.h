// VexoDAREvuro, the Objective-C face of the process's DAREvuro engine
// (IDAREvuro). One shared object per process is made by
// +createDAREvuro:delegate:parameters:; it creates the engine with the
// export createDAREvuro, installs the event bridge that turns engine events
// into delegate calls, keeps the room objects it creates and owns the C++
// bridges through which observers reach the application.
//
// Threads: creation, destruction, delegate changes, room creation and
// removal and the internal event registration run on the engine message
// queue "VexoRtcEngineMsgQueue" (inline when already on it). Every other
// method runs on the caller's thread without a lock and calls its engine
// operation there. Delegates are called on the engine thread that reports
// the event.
//
// Facade conventions of the forwarding methods: without an engine a method
// does nothing and gives its no-engine result (nothing, NO, 0, nil, or -1
// for an int); else it converts its arguments, calls one engine operation
// and returns its int result unchanged. A nil string reaches the engine as
// a null text unless the method says otherwise.
//
// One engine, one owner: the process has one engine, and only the video
// object that created it destroys it. An object made with an initialiser
// while another video object holds the engine gets no engine (one error
// line) and gives the no-engine results; the shared object follows the
// same rule.
#ifndef SDK_OBJC_VEXO_DAR_EVURO_H_
#define SDK_OBJC_VEXO_DAR_EVURO_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>
#include <memory>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/core_graphics.h"
#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "sdk/objc/vexo_rtc_transcoder_param_filler.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {
class DarEvuroFaceDetectionObserver;
class ExternalVideoEncoderEventHandlerObjC;
class RemoteEncodedVideoFrameObserverObjC;
class PushStreamObserverBridge;
class TranscoderObserverBridge;
class TranscoderResponderObjC;
class VexoRtcASREventHandler;
class VexoRtcEngineEncryptHandler;
class VexoRtcAudioFrameObserverOCC;
class VexoRtcAudioFrameProcessorOCC;
class VexoRtcAudioProcessorOCC;
class LocalEncodedVideoFrameObserverObjC;
class VideoFrameObserverObjC;
class VideoProcessorObjC;
class VexoDarEvuroEventHandler;
class VexoRtcInternalEventHandler;

// The number of a version text "a.b.c.d": a x 10^12 + b x 10^9 + c x 10^6
// + d, each part read as its leading decimal digits (0 without any); parts
// after the fourth are ignored, missing parts count nothing. Null is 0.
uint64_t SdkVersionNumber(const char* version);
}  // namespace vexo

@class VexoDAREvuroCanvas;
@class VexoDAREvuroCaptureConfig;
@class VexoDAREvuroEncoderConfig;
@class VexoDAREvuroPreprocessorConfig;
@class VexoDAREvuroWatermarkConfig;
@class VexoRTCASRConfig;
@class VexoRTCEchoTestConfig;
@class VexoRTCRecordingConfig;
@class VexoRTCAudioDeviceManager;
@class NSImage;
@class VexoRTCAudioFormat;
@class VexoRTCAudioFrame;
@class VexoRTCAudioMixingManager;
@class VexoRTCAudioPropertiesConfig;
@class VexoRTCExpressionDetectConfig;
@class VexoRTCExpressionDetectResult;
@class VexoRTCEncodedVideoFrame;
@class VexoRTCFaceDetectionResult;
@class VexoRTCStreamSycnInfoConfig;
@class VexoRTCHighlightConfig;
@class VexoRTCScreenCaptureParam;
@class VexoRTCScreenCaptureSourceInfo;
@class VexoRTCPushSingleStreamParam;
@class VexoRTCVirtualBackgroundSource;
@class VexoDAREvuroDeviceManager;
@class VexoRTCPublicStreaming;
@class VexoRTCRemoteStreamKey;
@class VexoRTCRoom;

// The block a stored report request completes with.
typedef void (^VexoRTCReportCallBack)(NSDictionary* report);

@interface VexoDAREvuro
    : NSObject <VexoRTCFacadeFrameDelegates, VexoRTCMonitorDelegateOwner> {
  vexo::VexoDarEvuroEventHandler* _vexoDarEvuroEventHandler;
  vexortc::IDAREvuro* _rtcEngine;
  vexo::VexoRtcInternalEventHandler* _internalEventHandler;
  vexo::ObjcWeakSlot<id>* _delegateSlot;
  vexo::ObjcWeakSlot<id>* _monitorDelegateSlot;
  vexo::ObjcWeakSlot<id>* _mediaMetadataDataDelegateSlot;
  vexo::ObjcWeakSlot<id>* _faceDetectionDataDelegateSlot;
  VexoRTCLeaveChannelBlock _leaveChannelBlock;
  VexoRTCReportCallBack _reportCallBack;
  NSString* _appid;
  NSString* _localUid;
  NSString* _channelName;
  NSInteger _nowClientRole;
  VexoRTCLiveTranscoding* _transCoding;
  NSMutableDictionary* _rtcRoomManager;
  VexoRTCAudioMixingManager* _audioMixingManager;
  VexoRTCAudioDeviceManager* _audioDeviceManager;
  VexoDAREvuroDeviceManager* _videoDeviceManager;
  VexoRTCPublicStreaming* _publicStreaming;
  vexo::DarEvuroFaceDetectionObserver* _vexoRTCFaceDetectionObserverOCC;
  vexo::VideoFrameObserverObjC* _vexoiOSVideoFrameObserver;
  vexo::VideoProcessorObjC* _vexoCustomVideoPreprocessor;
  vexo::LocalEncodedVideoFrameObserverObjC*
      _vexoiOSLocalEncodedVideoFrameObserver;
  // The live-transcoding and single-stream push bridges reach the video
  // object through one responder (held weakly by both).
  std::shared_ptr<vexo::TranscoderResponderObjC>* _transcoderResponder;
  vexo::TranscoderObserverBridge* _transcoderObserver;
  vexo::PushStreamObserverBridge* _singleStreamPushObserver;
  vexo::VexoRtcAudioFrameObserverOCC* _vexoRtcAudioFrameObserverOCC;
  vexo::VexoRtcAudioProcessorOCC* _vexoRtcAudioProcessorOCC;
  vexo::VexoRtcAudioFrameProcessorOCC* _vexoRtcAudioFrameProcessorOCC;
  vexo::RemoteEncodedVideoFrameObserverObjC*
      _vexoIOSRemoteEncodedVideoFrameObserver;
  vexo::ExternalVideoEncoderEventHandlerObjC*
      _vexoIOSExternalVideoEncoderEventHandler;
  // The custom encryption and speech recognition bridges, made with the
  // object and kept until it goes (the engine may call them until then).
  vexo::VexoRtcEngineEncryptHandler* encrypt_handler_;
  vexo::VexoRtcASREventHandler* asr_handler;
}

// ---- Class methods ----

// The shared video object, made once on the engine message queue
// (synchronously): the first call creates it with
// -initWithAppId:delegate:monitorDelegate:parameters: (monitor delegate
// nil); every call sets its delegate to `delegate` (at once, also on the
// event bridge) and its monitor delegate to nil. Later calls ignore the app
// id and parameters. Returned also when the engine could not be made (nil
// app id, another video object holding the engine): its methods then give
// their no-engine results. Not retained for the caller.
+ (VexoDAREvuro*)createDAREvuro:(NSString*)appId
                       delegate:(id<VexoDAREvuroDelegate>)delegate
                     parameters:(NSDictionary*)parameters;
// The shared object, or nil when none exists; any thread.
+ (VexoDAREvuro*)sharedInstance;
// Tears the shared object down (-destroyResource) and drops it,
// synchronously on the engine message queue; nothing without one. The next
// +createDAREvuro:delegate:parameters: makes a new object and engine. 0 when
// done (also without one); -1 with one error line, nothing torn down, when
// called on a thread of the shared object's engine (inside a delegate
// call): the teardown waits for that thread.
+ (int)destroyDAREvuro;
// The same as +destroyDAREvuro.
+ (int)destroy;
// The framework's version text ("major.minor.patch").
+ (NSString*)getSdkVersion;
// The version text as a number (vexo::SdkVersionNumber): "3.45.114" is
// 3045114000000.
+ (uint64_t)getSdkVersionNum;
// The source revision the framework was built from: 40 lower-case
// hexadecimal characters, all "0" outside a git checkout.
+ (NSString*)getGitCommit;
// Maps 1 and 2 to themselves and every other value to 0 for the export
// setEnv, whose result (always -1) it returns.
+ (int)setEnv:(NSInteger)env;
// The process-wide engine parameters as a JSON object text: 0 when every
// key was accepted, -1 when the text is not a JSON object, a key is unknown,
// or `parameters` is nil (nothing is passed on then).
+ (int)setParameters:(NSString*)parameters;
// The English text of the error or warning code `code`.
+ (NSString*)getErrorDescription:(NSInteger)code;
// Passes the device id (nil as "") to the export setDeviceId, which has no
// effect.
+ (void)setDeviceId:(NSString*)deviceId;
// Keeps `client` (retained, replacing the previous one; nil allowed) as the
// process's HTTP client and records that one was set. Nothing in the engine
// uses it.
+ (void)setHttpClient:(id)client;
// The stored HTTP client, or nil.
+ (id)getHttpClient;
// YES once +setHttpClient: was called, also with nil.
+ (BOOL)isHttpClientSet;

// ---- Lifecycle ----

// A video object without engine whose event bridge exists and sends to
// nobody until -setDelegate:. For the bridges' tests.
- (instancetype)init;
// Stores the delegates and the app id, registers the application-state
// observers, makes the event bridge and creates the engine with
// createDAREvuro (the parameters as compact JSON, "" for nil or for a
// dictionary JSON cannot hold, with a warning); synchronously on the
// engine message queue. The object has no engine when the export refused
// (nil app id) or when another video object holds the process's engine
// (one error line). Never nil unless the superclass fails.
- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoDAREvuroDelegate>)delegate
              monitorDelegate:(id<VexoRTCMonitorDelegate>)monitorDelegate
                   parameters:(NSDictionary*)parameters;
// The same with a nil monitor delegate.
- (instancetype)initWithAppId:(NSString*)appId
                     delegate:(id<VexoDAREvuroDelegate>)delegate
                   parameters:(NSDictionary*)parameters;

// The application's delegate, held weakly (nil when gone). The setter
// stores it and points the event bridge at it asynchronously on the engine
// message queue (inline when called on it).
@property(nonatomic, assign) id<VexoDAREvuroDelegate> delegate;
// The monitor delegate of log reports, held weakly; stored at once.
@property(nonatomic, assign) id<VexoRTCMonitorDelegate> monitorDelegate;
// The media metadata and face detection delegates, held weakly.
@property(nonatomic, assign) id mediaMetadataDataDelegate;
@property(nonatomic, assign) id faceDetectionDataDelegate;
// Stored blocks (copied); the leave block is cleared at teardown.
@property(nonatomic, copy) VexoRTCLeaveChannelBlock leaveChannelBlock;
@property(nonatomic, copy) VexoRTCReportCallBack reportCallBack;
// The application id given at creation.
@property(nonatomic, retain) NSString* appid;
// The stored local user id and room id (the room id is the fallback room
// of the remote sink and renderer setters).
@property(nonatomic, retain) NSString* localUid;
@property(nonatomic, retain) NSString* channelName;
// The stored client role; -resetValue sets 1.
@property(nonatomic, assign) NSInteger nowClientRole;
// The last live transcoding given; retained.
@property(nonatomic, retain) VexoRTCLiveTranscoding* transCoding;
// The stored public-stream settings.
@property(nonatomic, retain) VexoRTCPublicStreaming* publicStreaming;
// The room objects this video object created, by room id; never nil
// (made empty with the object). Changed only on the engine message queue.
@property(nonatomic, retain) NSMutableDictionary* rtcRoomManager;
// The manager wrappers handed out; teardown detaches them from the engine
// (their methods then give their no-manager results) and drops them.
@property(nonatomic, retain) VexoRTCAudioMixingManager* audioMixingManager;
@property(nonatomic, retain) VexoRTCAudioDeviceManager* audioDeviceManager;
@property(nonatomic, retain) VexoDAREvuroDeviceManager* videoDeviceManager;

// The event bridge; for tests.
@property(nonatomic, readonly)
    vexo::VexoDarEvuroEventHandler* darEvuroEventHandler;
// The engine of createDAREvuro, or null.
@property(nonatomic, readonly) vexortc::IDAREvuro* darEvuro;

// Nothing without an engine (0). The shared object runs +destroy; any other
// object runs -destroyResource synchronously on the engine message queue; 0
// when done. Refused (-1, one error line, the engine stays) when called on
// a thread of the object's own engine, that is from inside one of its
// delegate calls: the teardown waits for that thread, so call it once the
// delegate call returned. Any other thread.
- (int)destroyEngine;
// Teardown, synchronously on the engine message queue: detaches and drops
// the manager wrappers, ends every room object of the room dictionary and
// empties it, removes the internal event bridge, destroys the engine when
// this object holds it (else only forgets its pointer), then deletes the
// event bridge and clears the leave block. Later calls do nothing more.
// Refused (one error line, nothing torn down) on a thread of the engine
// itself, as -destroyEngine is.
- (void)destroyResource;

// A new room object for `roomId` from IDAREvuro::createRTCRoom, stored in
// the room dictionary (replacing one with the same id); synchronously on
// the engine message queue. nil without an engine or when the engine
// refuses the id (its delegate gets the error, e.g. -1007 for an id with
// characters outside the allowed set). Autoreleased.
- (VexoRTCRoom*)createRTCRoom:(NSString*)roomId;
// Removes the room object stored under `roomId` from the room dictionary,
// asynchronously on the engine message queue (inline when on it); nothing
// without an engine, for nil or for an unknown id. The room itself is not
// ended here: its -destroy does that.
- (void)destroyRtcRoom:(NSString*)roomId;
// The stored client role (nowClientRole).
- (NSInteger)clientRole;
// localUid and channelName nil, nowClientRole 1, transCoding nil.
- (void)resetValue;
// "Basic " and the Base64 text of "appid:channelName:userId" (nil parts as
// ""). This is the unauthenticated token form a test service may accept; it
// is no credential.
- (NSString*)getDefaultTokenWithAppid:(NSString*)appid
                          ChannelName:(NSString*)channelName
                               UserID:(NSString*)userId;

// Internal events to `delegate` (held weakly) through a new bridge
// installed on the engine; the previous bridge is deleted once the
// engine's swap returned. nil removes the bridge from the engine first and
// then deletes it. Synchronously on the engine message queue.
- (void)setInternalEventDelegate:(id)delegate;

// The transcoding document of `transcoding` with `action` as compact UTF-8
// JSON; nil for a nil transcoding or one with non-JSON advancedConfig or
// authInfo.
- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action;
// The public-stream document of `streaming` with `action`; nil for a nil
// streaming. The bitrates are written in bits per second (kbps x 1000).
- (NSData*)PublicStreamingToJson:(VexoRTCPublicStreaming*)streaming
                          Action:(NSString*)action;
// The cloud-render document of the rendering information `info` with
// `action` ("started", "changed", "stopped"); nil for a nil info.
- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action;
// Copies `transcoding` into the engine's parameter object `param` through
// its setters (see vexo::FillTranscoderParam); nil parts read as zeros and
// nil. `transcoding` must stay alive while `param` is used.
- (void)darEvuroLiveTranscodingToITranscoderParam:
            (VexoRTCLiveTranscoding*)transcoding
                                            param:(vexortc::ITranscoderParam*)
                                                      param;
// The stored transCoding as a C record (all zero without one); `object` is
// not read. The caller frees the record's region array with array delete.
- (LiveTranscodingConfig)convertToTranscodingConfig:(id)object;
@end

// Public streams: a stream id under which the engine publishes a mix of
// streams laid out on a canvas, which any client can play.
@interface VexoDAREvuro (PublicStreams)
// Publishes the mix `layout` describes under `streamId`: the public-stream
// document of the layout (action "started") is loaded into a parameter of
// createPublicStreamParam for IDAREvuro::startPushPublicStream. The engine's
// result; -1 without engine, for a nil layout, or when no parameter could
// be made or loaded (one log line each).
- (int)startPushPublicStream:(NSString*)streamId
                  withLayout:(VexoRTCPublicStreaming*)layout;
// The same for a running public stream, with the action "layoutChanged",
// through IDAREvuro::updatePublicStreamParam.
- (int)updatePublicStreamParam:(NSString*)streamId
                    withLayout:(VexoRTCPublicStreaming*)layout;
// Stops publishing `streamId`: the engine's result; -1 without engine.
- (int)stopPushPublicStream:(NSString*)streamId;
// Plays the public stream `streamId`: the engine's result (-1 for an empty
// id); -1 without engine. The outcome arrives as a delegate event.
- (int)startPlayPublicStream:(NSString*)streamId;
// Stops playing it: the engine's result; -1 without engine.
- (int)stopPlayPublicStream:(NSString*)streamId;
// Renders the played public stream into the canvas's view with its render
// mode; the canvas's background colour is not used (0 is passed). 0, also
// when the engine refuses; -1 without engine.
- (int)setPublicStreamVideoCanvas:(NSString*)streamId
                       withCanvas:(VexoDAREvuroCanvas*)canvas;
// Hands the played public stream's frames to `sink` (a
// VexoRTCVideoSinkDelegate, held weakly) converted to `pixelFormat` (1
// planar 4:2:0, 2 BGRA, 8 bi-planar 4:2:0, 0 the frame's own; others give
// no frames); nil removes the sink. Always 0, also without engine.
- (int)setPublicStreamVideoSink:(NSString*)streamId
                       withSink:(id)sink
                withPixelFormat:(NSInteger)pixelFormat;
@end

// Where local and remote video goes: a view (canvas), an application sink
// of pixel buffers or a renderer with a start and stop protocol. Sink and
// renderer objects are held weakly by a bridge the engine owns and
// releases; a renderer gets shouldStop and shouldDispose then.
@interface VexoDAREvuro (VideoSinks)
// Local stream `streamIndex` (0 main, 1 screen) to `sink` in `pixelFormat`
// (as for the public-stream sink); nil removes the sink. Nothing without
// engine.
- (void)setLocalVideoSink:(NSInteger)streamIndex
                 withSink:(id)sink
          withPixelFormat:(NSInteger)pixelFormat;
// The remote stream of `streamKey` to `sink`. The room id is the key's when
// not empty, else channelName, else ""; a nil user id is "". Nothing without
// engine.
- (void)setRemoteVideoSink:(VexoRTCRemoteStreamKey*)streamKey
                  withSink:(id)sink
           withPixelFormat:(NSInteger)pixelFormat;
// The local main stream to `renderer` (a VexoRTCVideoRenderer): the
// renderer gets shouldInitialize and shouldStart when it answers them; nil
// removes the renderer. 0; -1 without engine (nothing sent then).
- (int)setLocalVideoRenderer:(id)renderer;
// The same; the ids are not used.
- (int)setLocalVideoRenderer:(id)renderer
                   forRoomId:(NSString*)roomId
                   forUserId:(NSString*)userId;
// The main stream of `userId` in `roomId` (nil ids as "") to `renderer`, as
// for the local renderer. 0; -1 without engine.
- (int)setRemoteVideoRenderer:(id)renderer
                    forRoomId:(NSString*)roomId
                    forUserId:(NSString*)userId;
// The same in the room channelName.
- (int)setRemoteVideoRenderer:(id)renderer forUserId:(NSString*)userId;
// Renders the local stream into the canvas's view with its render mode and
// background colour: the engine's result; -1 without engine.
- (int)setLocalVideoCanvas:(NSInteger)streamIndex
                withCanvas:(VexoDAREvuroCanvas*)canvas;
// Changes the local canvas's render mode and background colour (0xRRGGBB).
// 0; -1 without engine.
- (int)updateLocalVideoCanvas:(NSInteger)streamIndex
               withRenderMode:(NSUInteger)renderMode
          withBackgroundColor:(NSUInteger)backgroundColor;
// Renders the stream `streamIndex` of `userId` in the canvas's room into
// the canvas's view. 0 (the engine gives no result); -1 without engine.
- (int)setRemoteVideoCanvas:(NSString*)userId
                  withIndex:(NSInteger)streamIndex
                 withCanvas:(VexoDAREvuroCanvas*)canvas;
// Changes that remote canvas's render mode and background colour. 0; -1
// without engine.
- (int)updateRemoteStreamVideoCanvas:(NSString*)roomId
                          withUserId:(NSString*)userId
                           withIndex:(NSInteger)streamIndex
                      withRenderMode:(NSUInteger)renderMode
                 withBackgroundColor:(NSUInteger)backgroundColor;
@end

// The engine's audio: capture, scenario and profile, voice effects,
// volumes, the level report, playback device and route, the external
// sound card and external audio sources and renderers. Enumerations
// outside their ranges become 0 unless a method says otherwise.
@interface VexoDAREvuro (Audio)
// Starts and stops the audio capture (microphone or external source).
- (void)startAudioCapture;
- (void)stopAudioCapture;
// The audio scenario 1 to 4 (other values pass 0).
- (void)setAudioScenario:(NSInteger)scenario;
// The audio quality profile 1 to 3 (other values pass 0).
- (void)setAudioProfile:(NSInteger)profile;
// The voice changer and reverberation effects 1 to 5 (other values pass 0).
- (void)setVoiceChangerType:(NSInteger)type;
- (void)setVoiceReverbType:(NSInteger)type;
// The volume of all remote audio played (the engine checks the range).
- (void)setPlaybackVolume:(NSInteger)volume;
// In-ear monitoring on for 1, off for every other value.
- (void)setEarMonitorMode:(NSInteger)mode;
// The in-ear monitoring volume, 0 to 100.
- (void)setEarMonitorVolume:(NSInteger)volume;
// Starts (interval above 0) or stops the audio level reports; a nil config
// stops them.
- (void)enableAudioPropertiesReport:(VexoRTCAudioPropertiesConfig*)config;
// The playback volume of user `uid` in room `roomId`.
- (void)setRemoteAudioPlaybackVolume:(NSString*)roomId
                           remoteUid:(NSString*)uid
                          playVolume:(NSInteger)volume;
// Vocal and instrument balance and playback ducking on or off.
- (void)enableVocalInstrumentBalance:(BOOL)enable;
- (void)enablePlaybackDucking:(BOOL)enable;
// Shifts the local voice by `pitch` semitones.
- (void)setLocalVoicePitch:(NSInteger)pitch;
// All playback muted for 1, unmuted for every other value.
- (void)muteAudioPlayback:(NSInteger)muteState;
// The playback device 2 (earpiece) or 3 (speakerphone): 0, also without
// engine; -1 for any other value, without an engine call.
- (int)setAudioPlaybackDevice:(NSInteger)device;
// The audio route 1 to 5 (headset, earpiece, speakerphone, Bluetooth, USB):
// the engine's result; -1 for other values or without engine.
- (int)setAudioRoute:(NSInteger)route;
// The default audio route 1 to 5, as -setAudioRoute:.
- (int)setDefaultAudioRoute:(NSInteger)route;
// The current audio route: 1, 2 and 3 as the engine gives them, 4 and 5
// exchanged, any other engine value as 3; -1 without engine.
- (NSInteger)getAudioRoute;
// The external sound card mode on or off.
- (void)enableExternalSoundCard:(BOOL)enable;
// External (0) or internal (1) audio source and renderer: the engine's
// result; 0 without engine.
- (int)setAudioSourceType:(NSInteger)type;
- (int)setAudioRenderType:(NSInteger)type;
// Pushes one frame of 16-bit interleaved PCM (`samples` per channel) into
// the external source; the samples are copied. 0 when the engine took it;
// -1 when it refused, for a nil buffer or one shorter than samples x
// channel x 2 octets, or a frame that cannot be made (nothing is read
// then); 0 without engine.
- (int)pushExternalAudioFrame:(VexoRTCAudioFrame*)frame;
// Fills the frame's buffer (samples x channel x 2 octets, written in
// place) with the external renderer's next audio. Results as for the push.
- (int)pullExternalAudioFrame:(VexoRTCAudioFrame*)frame;
@end

// The camera capture and the encoders: values are read property by
// property into the engine's records. Encoder preferences 0 to 3 pass
// unchanged, others become 2; capture preferences 1 and 2 pass, others
// become 0; sizes are truncated toward zero.
@interface VexoDAREvuro (VideoConfig)
// The capture preference, size and frame rate: the engine's result; -1 for
// a nil config or without engine.
- (int)setVideoCaptureConfig:(VexoDAREvuroCaptureConfig*)config;
// The largest layer of the main video: the engine's result; -1 without
// engine, -2 for a nil config.
- (int)SetMaxVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config;
// The screen stream's encoding, as SetMaxVideoEncoderConfig:.
- (int)SetScreenVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config;
// The main video's layers, largest first (VexoDAREvuroEncoderConfig
// elements): the engine's result; -1 without engine; -2 for a nil or empty
// array or an element of another class (nothing sent).
- (int)SetVideoEncoderConfig:(NSArray*)configs;
// The layers of stream `streamIndex` (VexoDAREvuroSolution elements);
// results as SetVideoEncoderConfig:.
- (int)setVideoEncoderConfig:(NSInteger)streamIndex config:(NSArray*)solutions;
// Simulcast on or off: the engine's result; -1 without engine.
- (int)enableSimulcastMode:(BOOL)enable;
// Starts and stops the camera (or the external source).
- (void)startVideoCapture;
- (void)stopVideoCapture;
// The local mirror type (0 none, 1 preview, 2 preview and sent video). 0,
// also without engine.
- (int)setLocalVideoMirrorType:(NSUInteger)mirrorType;
// Rotation follows the gravity sensor (any non-zero value) or the
// application (0): the engine's result; 0 without engine.
- (int)setVideoRotationMode:(NSUInteger)rotationMode;
// The orientation of the sent video.
- (void)setVideoOrientation:(NSUInteger)orientation;
// Switches to the camera `cameraId` (0 front, 1 back). 0, also without
// engine.
- (int)switchCamera:(NSInteger)cameraId;
// Published video falls back to smaller layers on a weak uplink (any
// non-zero value) or not. 0, also without engine.
- (int)setPublishFallbackOption:(NSUInteger)option;
// How subscribed video falls back: the engine's result; 0 without engine.
- (int)setSubscribeFallbackOption:(NSUInteger)option;
@end

// The video effect interface (effect nodes, colour filters, expression
// detection, virtual background, stickers, face detection), the beauty
// switches and the camera controls. Each method fetches its interface
// anew; without engine or interface it gives 0, NO or 0.0 and calls
// nothing (the table of each method says otherwise where it does).
@interface VexoDAREvuro (VideoEffects)
// The composer effects on or off: the effect layer's result.
- (int)enableVideoEffect:(BOOL)enable;
// The folder of the effect library's algorithm models.
- (void)setVideoEffectAlgoModelPath:(NSString*)path;
// The effect library's model resource finder (a function address of the
// application's); the effect layer has no deleter entry, so `deleter` is
// not passed on. The effect layer's result.
- (int)setVideoEffectAlgoModelResourceFinder:(uintptr_t)finder
                                     deleter:(uintptr_t)deleter;
// Replaces, extends or shrinks the composer node list (NSString paths;
// other elements are left out): the effect layer's result.
- (int)setVideoEffectNodes:(NSArray*)nodes;
- (int)appendVideoEffectNodes:(NSArray*)nodes;
- (int)removeVideoEffectNodes:(NSArray*)nodes;
// Sets `key` of the composer node `node` to `value`.
- (int)updateVideoEffectNode:(NSString*)node
                     nodeKey:(NSString*)key
                   nodeValue:(float)value;
// The colour filter resource (nil or "" removes it) and its strength 0 to 1.
- (int)setVideoEffectColorFilter:(NSString*)resourcePath;
- (int)setVideoEffectColorFilterIntensity:(float)intensity;
// The expression detections the face detection runs.
- (int)setVideoEffectExpressionDetect:(VexoRTCExpressionDetectConfig*)config;
// Prepares the virtual background's matting model from `modelPath`;
// `licensePath` is not used by this effect layer.
- (int)initVirtualBackground:(NSString*)licensePath
                   withModel:(NSString*)modelPath;
// The camera background replaced by the source's colour (sourceType 0) or
// picture (any other sourceType, passed as 1); off again.
- (int)enableVirtualBackground:(VexoRTCVirtualBackgroundSource*)source;
- (int)disableVirtualBackground;
// A sticker (nil removes it) over the background `source` describes.
- (int)setBackgroundSticker:(NSString*)modelPath
                     source:(VexoRTCVirtualBackgroundSource*)source;
// Face detection results every `interval` ms to `observer` (held weakly as
// faceDetectionDataDelegate; nil turns detection off). The bridge is made
// once and kept. The effect layer's result; 0 without engine, -1 without
// effect interface.
- (int)registerFaceDetectionObserver:(id)observer
                        withInterval:(NSInteger)interval;
// Pass the results on to faceDetectionDataDelegate when it answers them;
// called on the effect layer's thread.
- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result;
- (void)onExpressionDetectResult:(VexoRTCExpressionDetectResult*)result;
// The engine's beauty effect on or off: its result; 0 without engine.
- (int)enableEffectBeauty:(BOOL)enable;
// The strength of beauty mode 1 or 2 (other modes pass 0, whitening): the
// engine's result; 0 without engine.
- (int)setBeautyIntensity:(NSUInteger)beautyMode withIntensity:(float)intensity;
// Camera controls: the camera's result; 0, 0.0 or NO without engine or
// camera control.
- (int)setCameraZoomRatio:(float)zoomRatio;
- (float)getCameraZoomMaxRatio;
- (BOOL)isCameraZoomSupported;
- (BOOL)isCameraTorchSupported;
- (int)setCameraTorch:(NSInteger)torchState;
- (BOOL)isCameraFocusPositionSupported;
- (int)setCameraFocusPosition:(CGPoint)position;
- (BOOL)isCameraExposurePositionSupported;
- (int)setCameraExposurePosition:(CGPoint)position;
- (int)setCameraExposureCompensation:(float)value;
@end

namespace vexo {
// The pixel format and colour space codes a pushed pixel buffer is
// described with: 32ARGB 6/0, 32BGRA 7/0, 420v 2 with 3 for the BT.709
// matrix attachment and 1 otherwise, 420f 2 with 4 for BT.709 and 2
// otherwise. False for every other format (and a null buffer).
bool PushedPixelBufferCodes(nbr::CVPixelBufferRef buffer,
                            int32_t* pixel_format,
                            int32_t* color_space);
// The time in microseconds (value x 1000000 / timescale); 0 for a timescale
// of 0 or below.
int64_t PushedFrameTimeUs(const vexo::CMTime& time);

// One bridge registration of the video object, on the engine message queue:
// nil unregisters (`register_bridge(nullptr)`) and leaves the bridge in
// `*slot` until teardown; an object gets a new Bridge over it, which is
// registered before the bridge it replaces in `*slot` is deleted, so the
// engine never holds a deleted bridge.
template <typename Bridge, typename Register>
void ReplaceDarEvuroBridge(Bridge** slot, id object, Register register_bridge) {
  if (!object) {
    register_bridge(nullptr);
    return;
  }
  Bridge* bridge = new Bridge(object);
  register_bridge(bridge);
  Bridge* previous = *slot;
  *slot = bridge;
  delete previous;
}
}  // namespace vexo

// Raw frame observers, the local video processor, local encoded frames,
// SEI messages and video frames the application pushes itself.
@interface VexoDAREvuro (VideoFrames)
// Local and remote frames to `observer` (held weakly by a new bridge; nil
// removes the observer), asynchronously on the engine message queue. YES;
// NO without engine.
- (BOOL)setVideoFrameObserver:(id)observer;
// Each local frame through `processor` (a VexoRTCVideoProcessor, held
// weakly) in the config's required_pixel_format. 0 when the engine took
// it, -1 when it refused, without engine or engine context, or for a
// processor without config. nil removes the processor.
- (int)registerLocalVideoProcessor:(id)processor
                        withConfig:(VexoDAREvuroPreprocessorConfig*)config;
// Locally encoded frames to `observer` (held weakly; nil removes it),
// asynchronously on the engine message queue.
- (void)registerLocalEncodedVideoFrameObserver:(id)observer;
// Sends `message` as SEI with the main (0) or screen (any other index)
// stream, `repeatCount` extra times: the engine's result; 0 without engine.
- (int)sendSEIMessage:(NSInteger)streamIndex
           andMessage:(NSData*)message
       andRepeatCount:(int)repeatCount;
// Pushes a pixel buffer (32ARGB, 32BGRA, 420v or 420f) into the external
// video source with the time (a timescale of 0 gives time 0 with a
// warning), rotation, extended data and supplementary information. YES
// when the format is accepted, also when the engine then refused the
// frame; NO for other formats or without engine. The crops and the
// timestamp argument are not used. The caller keeps its reference to
// `pixelBuffer` and releases it when it is done with it (also right after
// the call): the engine takes a reference of its own for as long as it
// needs the pixels and gives it back on every path. Any thread.
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time;
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation;
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation
                  extendedData:(NSData*)extendedData
             supplementaryInfo:(NSData*)supplementaryInfo;
- (BOOL)pushExternalVideoFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(NSInteger)rotation
                  extendedData:(NSData*)extendedData
             supplementaryInfo:(NSData*)supplementaryInfo
                      cropLeft:(int)cropLeft
                       cropTop:(int)cropTop
                     cropRight:(int)cropRight
                    cropBottom:(int)cropBottom
                     timestame:(int64_t)timestamp;
// Pushes a frame object: for format 8 its dataBuf (strideInPixels x height
// luma rows, then height / 2 chroma rows) is copied into a new 420v pixel
// buffer, released once the engine has the frame; NO for a nil or short
// dataBuf or a size not above 0, nothing read. Other formats push
// textureBuf, which the caller keeps (as with the pixel buffer push).
// Results as the pixel buffer push.
- (BOOL)pushExternalVexoVideoFrame:(VexoDAREvuroFrame*)frame;
@end

// Live transcoding (several streams mixed into one pushed stream) and
// single-stream pushes to a content-delivery address. Mixing events reach
// the task's LiveTranscodingDelegate, push events the push observer given
// last (VexoRTCSingleStreamPushDelegate), both held weakly.
@interface VexoDAREvuro (LiveTranscoding)
// Starts task `taskId` with `transcoding` (kept as transCoding) and
// `observer` for its events. 0 (the engine reports its outcome as an
// event); -1 when no parameter object could be made; 0 without engine.
- (int)startLiveTranscoding:(NSString*)taskId
                transcoding:(VexoRTCLiveTranscoding*)transcoding
                   observer:(id<LiveTranscodingDelegate>)observer;
// Changes the task's settings (kept as transCoding, also nil). 0; -1 for a
// nil transcoding or no parameter object; 0 without engine.
- (int)updateLiveTranscoding:(NSString*)taskId
                 transcoding:(VexoRTCLiveTranscoding*)transcoding;
// Stops the task. 0, also without engine.
- (int)stopLiveTranscoding:(NSString*)taskId;
// Pushes the stream `param` names to its url as task `taskId`; `observer`
// becomes the push observer of every task. 0; -1 for a nil param (the
// observer is still replaced); 0 without engine.
- (int)startPushSingleStreamToCDN:(NSString*)taskId
                     singleStream:(VexoRTCPushSingleStreamParam*)param
                         observer:(id)observer;
// Stops the push task. 0, also without engine.
- (int)stopPushStreamToCDN:(NSString*)taskId;
// The push observer, held weakly (nil when unset or gone); setting always
// makes a new holder, also for nil.
@property(nonatomic, assign) id singleStreamPushDelegate;
// Passes a push event on to singleStreamPushDelegate when it answers it;
// called by the push bridge on an engine thread.
- (void)onStreamPushEvent:(NSUInteger)event
                   taskId:(NSString*)taskId
                    error:(NSInteger)error;
@end

// The engine's raw audio: an observer of captured, played, per-user and
// mixed frames, a local processor and a frame processor. The application
// objects are held weakly (audioFrameObserverDelegate, ...); each bridge is
// made once and kept, a new object only changes the delegate it reaches.
@interface VexoDAREvuro (AudioFrames)
// Frames of `method` (0 record, 1 playback, 2 mixed, 3 remote user) in
// `format` (nil: the engine's own rate and channels) to the observer.
- (void)enableAudioFrameCallback:(NSInteger)method
                          format:(VexoRTCAudioFormat*)format;
// Stops them; methods outside 0 to 3 are not passed on.
- (void)disableAudioFrameCallback:(NSInteger)method;
// Audio frames to `observer` (nil removes it). YES; NO without engine (the
// observer is then not stored).
- (BOOL)setAudioFrameObserver:(id<VexoRTCAudioFrameObserver>)observer;
// The local audio through `processor` in `format` (nil: the engine's own).
// YES; NO without engine.
- (BOOL)registerLocalAudioProcessor:(id<VexoRTCAudioProcessor>)processor
                             format:(VexoRTCAudioFormat*)format;
// Recorded, played and remote audio through `processor` for the methods
// enableAudioProcessor:audioFormat: turns on. YES; NO without engine.
- (BOOL)registerAudioProcessor:(id<VexoRTCAudioFrameProcessor>)processor;
// Turns the processing of `method` in `format` on and off.
- (void)enableAudioProcessor:(NSInteger)method
                 audioFormat:(VexoRTCAudioFormat*)format;
- (void)disableAudioProcessor:(NSInteger)method;
@end

// Screen capture: the capturable sources, capture of a display or window
// with region, cursor, excluded windows and highlight border, screen
// frames the application captures itself, and the capture-extension calls.
@interface VexoDAREvuro (ScreenCapture)
// The displays and windows that can be captured (VexoRTCScreenCaptureSourceInfo
// with type, id and name), autoreleased; empty when the engine lists none;
// nil without engine.
- (NSMutableArray*)getScreenCaptureSourceList;
// Captures `source` (type 1 window, 2 screen, others 0) with `param`'s
// region (truncated toward zero), cursor state, excluded windows and
// highlight border (nil: whole source, no exclusions, no border): the
// engine's result; 0 without engine.
- (int)startScreenCaptureSourceInfo:(VexoRTCScreenCaptureSourceInfo*)source
                  captureParameters:(VexoRTCScreenCaptureParam*)param;
// Stops the screen capture.
- (void)stopScreenVideoCapture;
// Changes the region, highlight border (nil: off), cursor capture (0 on,
// 1 off) and excluded windows (window ids as numbers) of the running
// capture.
- (void)updateScreenCaptureRegion:(CGRect)region;
- (void)updateScreenCaptureHighlightConfig:(VexoRTCHighlightConfig*)config;
- (void)UpdateScreenCaptureMouseCursor:(NSUInteger)captureState;
- (void)UpdateScreenCaptureFilterConfig:(NSArray*)excludedWindows;
// Pushes a screen frame the application captured (rotation in quarter
// turns), stamped with the monotonic clock; `time` is not used. A nil
// buffer does nothing.
- (void)pushScreenCaptureFrame:(nbr::CVPixelBufferRef)pixelBuffer
                          time:(vexo::CMTime)time
                      rotation:(int)rotation;
// The capture extension: its configuration text, start with a bundle id,
// media type changes (0 video, 1 audio, 2 both), and messages (copied).
- (void)setExtensionConfig:(NSString*)config;
- (void)startScreenCapture:(NSInteger)type bundleId:(NSString*)bundleId;
- (void)updateScreenCapture:(NSInteger)type;
// Does nothing: the extension's capture ends with the extension.
- (void)stopScreenCapture;
- (void)sendScreenCaptureExtensionMessage:(NSData*)message;
@end

// Applications with their own encoder or consuming encoded remote video:
// the source type of a stream, the external encoder's events, pushed
// encoded frames, the decoder configuration of remote streams, key-frame
// requests and stream synchronisation data.
@interface VexoDAREvuro (EncodedVideo)
// The video source (0 external, 1 internal, 2 and 3 external encoded) of
// stream `streamIndex`.
- (void)setVideoSourceType:(NSInteger)sourceType
           WithStreamIndex:(NSInteger)streamIndex;
// The external encoder's events (rate updates, key-frame requests) to
// `handler` (held weakly; nil removes it), asynchronously on the engine
// message queue.
- (void)setExternalVideoEncoderEventHandler:(id)handler;
// Pushes one encoded frame (its data copied) of layer `videoIndex` of
// stream `streamIndex`: the engine's answer; NO for a frame without data
// or without engine.
- (BOOL)pushExternalEncodedVideoFrame:(NSInteger)streamIndex
                       withVideoIndex:(NSInteger)videoIndex
                withEncodedVideoFrame:(VexoRTCEncodedVideoFrame*)frame;
// Whether the remote stream is decoded (0), handed out encoded (1) or both
// (2). The key's room id, when empty, is channelName (else "").
- (void)setVideoDecoderConfig:(VexoRTCRemoteStreamKey*)streamKey
       withVideoDecoderConfig:(NSInteger)config;
// Asks the remote stream's publisher for a key frame (room id as above).
- (void)requestRemoteVideoKeyFrame:(VexoRTCRemoteStreamKey*)streamKey;
// Encoded remote frames to `observer` (held weakly; nil removes it),
// asynchronously on the engine message queue.
- (void)registerRemoteEncodedVideoFrameObserver:(id)observer;
// Sends `data` with the audio of the main (streamIndex 0) or screen stream,
// repeatCount extra times: the engine's result; 0 without engine.
- (int)sendStreamSyncInfo:(NSData*)data
                   config:(VexoRTCStreamSycnInfoConfig*)config;
@end

// The application's hide, unhide and activation changes as application
// states of the engine (setAppState), and the adapters through which the
// bridges reach the metadata and video delegates.
@interface VexoDAREvuro (ApplicationState)
// Observes the four application notifications (ns_application_notifications.h)
// on the default notification center; the initialisers call it, dealloc
// removes the observers.
- (void)initBackgroundObserver;
- (void)removeBackgroundObserver;
// The engine's application state: "background" (hidden), "enter_foreground"
// (unhiding), "resign_active" and "active"; on the posting thread.
- (void)applicationDidEnterBackground:(NSNotification*)notification;
- (void)applicationWillEnterForeground:(NSNotification*)notification;
- (void)applicationWillResignActive:(NSNotification*)notification;
- (void)applicationDidBecomeActive:(NSNotification*)notification;
// Does nothing.
- (void)notifyErrorCode:(NSInteger)errorCode;
// A crash hook for tests, not offered here: returns at once (0 is logged as
// refused).
- (void)forceCrash:(int)value;
// The metadata of the frame at `timestamp` (ms) from mediaMetadataDataDelegate,
// asked with the time in seconds; nil without a delegate that answers.
- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp;
// Passes received frame metadata on to mediaMetadataDataDelegate, with the
// time in seconds.
- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp;
// rtcEngine:onAudioPlaybackDeviceChanged: on the delegate, when it answers.
- (void)onAudioPlaybackDeviceChanged:(NSInteger)device;
@end

// Screen-sharing pictures (a capture source's thumbnail, a window's
// application icon) and the screen's audio.
@interface VexoDAREvuro (ScreenPictures)
// The thumbnail of source `sourceId` of type `sourceType`, at most
// maxWidth by maxHeight, as an NSImage in blue, green, red, alpha order;
// an empty image when the engine has none or hands a frame that is not
// 32-bit or whose stride is below 4 x width (one log line); nil without
// engine.
- (NSImage*)getScreenCaptureSourceThumbnail:(NSUInteger)sourceType
                                   sourceId:(NSInteger)sourceId
                                   maxWidth:(int)maxWidth
                                  maxHeight:(int)maxHeight;
// The icon of the window's application in red, green, blue, alpha order;
// results as the thumbnail.
- (NSImage*)getWindowAppIcon:(NSInteger)sourceId
                       width:(int)width
                      height:(int)height;
// Starts capturing the audio of device `deviceId` (nil or "" the default;
// at most 511 octets are used) for the screen stream; stops it.
- (void)startScreenAudioCapture:(NSString*)deviceId;
- (void)stopScreenAudioCapture;
// External (0) or internal (1) screen audio source; the stream (0 main,
// 1 screen) the screen audio is sent with.
- (void)setScreenAudioSourceType:(NSInteger)sourceType;
- (void)setScreenAudioStreamIndex:(NSInteger)streamIndex;
// Pushes one frame of 16-bit PCM into the external screen audio source
// (copied): the engine's result; -1 for a nil buffer, one shorter than
// samples x channel x 2 octets or samples or channels not above 0 (nothing
// pushed); 0 without engine.
- (int)pushScreenAudioFrame:(VexoRTCAudioFrame*)frame;
// The capture volume of stream `streamIndex`.
- (void)setCaptureVolume:(NSInteger)streamIndex volume:(int)volume;
@end

// The engine's device and mixing managers as cached wrappers, a
// standalone audio device manager, and the messaging channel outside
// rooms (login, tokens, server parameters, peer status, user and server
// messages); outcomes arrive as delegate events.
@interface VexoDAREvuro (Managers)
// The wrapper of the engine's audio device, video device or mixing manager,
// made once on the engine message queue and returned again until teardown;
// nil without engine or when the engine hands out no manager (nothing is
// cached then).
- (VexoRTCAudioDeviceManager*)getAudioDeviceManager;
- (VexoDAREvuroDeviceManager*)getVideoDeviceManager;
- (VexoRTCAudioMixingManager*)getAudioMixingManager;
// A new standalone audio device manager, reporting its recording test's
// volume to `delegate` (held weakly; nil: no reports). Autoreleased.
+ (VexoRTCAudioDeviceManager*)createAudioDeviceManager:(id)delegate;
// Logs in to the messaging channel as `uid` with `token`; logs out; hands
// a new token to a waiting login.
- (void)login:(NSString*)token uid:(NSString*)uid;
- (void)logout;
- (void)updateLoginToken:(NSString*)token;
// The signature and address of the application server for server messages.
- (void)setServerParams:(NSString*)signature url:(NSString*)url;
// Asks whether user `peerUserId` is logged in.
- (void)getPeerOnlineStatus:(NSString*)peerUserId;
// Sends a text or octets to a logged-in user or to the application server:
// the message id (-1 when the engine refuses at once); 0 without engine.
// `config`: 0 reliable and ordered, 1 unreliable and ordered, 2 unreliable.
- (int64_t)sendUserMessageOutsideRoom:(NSString*)uid
                              message:(NSString*)message
                               config:(NSInteger)config;
- (int64_t)sendUserBinaryMessageOutsideRoom:(NSString*)uid
                                    message:(NSData*)message
                                     config:(NSInteger)config;
- (int64_t)sendServerMessage:(NSString*)message;
- (int64_t)sendServerBinaryMessage:(NSData*)message;
@end

// The engine's auxiliary services: watermark, problem feedback, cloud
// proxy, echo test, network detection, local recording, speech
// recognition, media encryption, runtime parameters, remote user priority,
// business id, and the older game-voice calls (which need a game engine:
// always -1 here).
@interface VexoDAREvuro (Services)
// A watermark image over the sent video of stream `streamIndex` at the
// config's landscape position (the engine's record has one position; nil
// gives zeros), visible in the preview or not. Not available on this
// platform: the engine logs and refuses.
- (void)SetVideoWatermark:(NSInteger)streamIndex
             WithImagePath:(NSString*)imagePath
    WithRtcWatermarkConfig:(VexoDAREvuroWatermarkConfig*)config;
- (void)ClearVideoWatermark:(NSInteger)streamIndex;
// Reports a problem (the options of VexoRTCProblemOption elements) with a
// description: the engine's result; -1 without engine.
- (int)feedback:(NSArray*)options desc:(NSString*)desc;
// Connects through the proxies of VexoRTCCloudProxyInfo elements (those
// without an IP are left out; nothing for none); and without them again.
- (void)startCloudProxy:(NSArray*)proxies;
- (void)stopCloudProxy;
// The echo test with the config (its view's handle, audio, video, report
// interval, ids and token) and the play delay in ms: the engine's result;
// -1 for a nil config or without engine.
- (int)startEchoTest:(VexoRTCEchoTestConfig*)config playDelay:(NSInteger)delay;
- (int)stopEchoTest;
// Probes the up- and downlink at the expected bitrates (kbit/s): the
// engine's start result (0 started); -1 without engine.
- (NSInteger)startNetworkDetection:(BOOL)uplink
                   uplinkBandwidth:(int)uplinkBandwidth
                          downlink:(BOOL)downlink
                 downlinkBandwidth:(int)downlinkBandwidth;
- (void)stopNetworkDetection;
// Records stream `streamIndex` (0 main, 1 screen) into the config's folder
// as its file type; `type` 0 audio, 1 video, 2 both. The engine's result;
// 0 without engine.
- (int)startFileRecording:(NSInteger)streamIndex
      withRecordingConfig:(VexoRTCRecordingConfig*)config
                     type:(NSInteger)type;
- (void)stopFileRecording:(NSInteger)streamIndex;
// Speech recognition with the config's service account (authorization 0
// or, for any other value, 1); results reach `handler` (retained until the
// next start or the object goes). Nothing without engine. The token and
// secret key are handed on, never logged.
- (void)startASR:(VexoRTCASRConfig*)config handler:(id)handler;
- (void)stopASR;
// The built-in cipher `type` (1 to 4 AES variants) with `key` (its UTF-8
// octets; never logged).
- (void)setEncryptType:(NSUInteger)type key:(NSString*)key;
// The application's cipher for every media payload (retained; nil: no
// output); nothing without engine.
- (void)setCustomizeEncryptHandler:(id)handler;
// Runtime parameters as compact JSON (nil sends nothing; a dictionary JSON
// cannot write sends nothing, with one log line).
- (void)setRuntimeParameters:(NSDictionary*)parameters;
// The priority (0 low, 100 medium, 200 high) of `uid`'s streams in room
// `roomId`: the engine's result; 0 without engine.
- (int)setRemoteUserPriority:(NSUInteger)priority
                    InRoomId:(NSString*)roomId
                         uid:(NSString*)uid;
// The business id: the engine's result; -1 without engine.
- (int)setBusinessId:(NSString*)businessId;
// The older game-voice calls: they need a game engine, which this object
// does not have: -1 with one log line, nothing called.
- (int)setRtcMode:(NSUInteger)mode;
- (int)setAudioSendMode:(NSUInteger)mode;
- (int)setAudioRecvMode:(NSUInteger)mode;
- (int)setTeamId:(NSString*)teamId;
- (int)updateAudioRecvRange:(int)minRange maxRange:(int)maxRange;
- (int)updateSelfPosition:(int)x y:(int)y z:(int)z;
- (int)enableRangeAudio:(BOOL)enable;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_DAR_EVURO_H_
