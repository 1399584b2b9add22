// The Objective-C wrappers of the engine's device interfaces: a device
// list (VexoRTCDeviceCollection), the camera selection
// (VexoDAREvuroDeviceManager) and the audio device manager
// (VexoRTCAudioDeviceManager) either over the engine's manager (engine
// mode) or over a standalone manager of createAudioDeviceManager, which it
// owns (standalone mode). Every method calls the wrapped interface on the
// caller's thread. A wrapper without its interface (detached at the owning
// video object's teardown, or of the other mode) calls nothing and gives
// -1, nil, NO or nothing. Texts from the engine are read from 512-octet
// buffers, cleared before each call and cut at 511 octets.
#ifndef SDK_OBJC_VEXO_RTC_DEVICE_MANAGERS_H_
#define SDK_OBJC_VEXO_RTC_DEVICE_MANAGERS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/objc_weak_slot.h"
#include "vexortc/vexo_rtc_audio_device_manager.h"
#include "vexortc/vexo_rtc_device_collection.h"
#include "vexortc/vexo_rtc_video_device_manager.h"

// What a standalone audio device manager's delegate may answer.
@protocol VexoRTCAudioDeviceManagerDelegate <NSObject>
@optional
// The recording device test's volume, on the manager's test thread.
- (void)onRecordingAudioVolumeIndication:(NSInteger)volume;
@end

namespace vexo {

// The event handler of a standalone audio device manager: the recording
// test's volume reaches the delegate's onRecordingAudioVolumeIndication:
// (held weakly) when it answers it, on the manager's test thread; the
// loopback test's volume reaches nobody.
class AudioDeviceEventHandlerImpl final
    : public vexortc::IAudioDeviceEventHandler {
 public:
  explicit AudioDeviceEventHandlerImpl(id delegate);
  ~AudioDeviceEventHandlerImpl() override;
  AudioDeviceEventHandlerImpl(const AudioDeviceEventHandlerImpl&) = delete;
  AudioDeviceEventHandlerImpl& operator=(const AudioDeviceEventHandlerImpl&) =
      delete;
  void onRecordingAudioVolumeIndication(int volume) override;
  void onLoopbackAudioVolumeIndication(int volume) override;

 private:
  ObjcWeakSlot<id> delegate_;
};

}  // namespace vexo

// A list of devices; owns the engine's list and releases it at dealloc.
@interface VexoRTCDeviceCollection : NSObject {
  vexortc::IDeviceCollection* iDeviceCollection;
}
// Takes ownership of `collection` (may be null: an empty list).
- (instancetype)initWithDeviceCollection:
    (vexortc::IDeviceCollection*)collection;
// The number of devices (0 for an empty list).
- (int)getCount;
// The name and id of device `index`: the engine's result (-1 for an index
// outside the list or an empty list); both out strings are set (empty when
// the engine wrote nothing), also on failure.
- (int)getDevice:(int)index
      DeviceName:(NSString**)deviceName
        DeviceID:(NSString**)deviceId;
@end

// The camera selection of the engine (not owned).
@interface VexoDAREvuroDeviceManager : NSObject {
  vexortc::IVideoDeviceManager* _iVideoDeviceManager;
}
- (instancetype)initWithVideoDeviceManager:
    (vexortc::IVideoDeviceManager*)manager;
// The cameras, autoreleased; nil without manager.
- (VexoRTCDeviceCollection*)enumerateVideoCaptureDevices;
// The selected camera's id into `deviceId`: the engine's result; -1
// without manager.
- (int)getVideoCaptureDevice:(NSString**)deviceId;
// Selects the camera `deviceId`: the engine's result; -1 without manager.
- (int)setVideoCaptureDevice:(NSString*)deviceId;
// Forgets the engine's manager (the owning video object's teardown).
- (void)detachFromEngine;
@end

// The audio device manager, in engine or standalone mode.
@interface VexoRTCAudioDeviceManager : NSObject {
  vexortc::IAudioDeviceManager* _iAudioDeviceManager;
  vexortc::IAudioDeviceManagerEx* _iAudioDeviceManagerEx;
  vexo::AudioDeviceEventHandlerImpl* _handler_impl;
}
// Engine mode over the engine's manager (not owned).
- (instancetype)initWithAudioDeviceManager:
    (vexortc::IAudioDeviceManager*)manager;
// Standalone mode: a manager of createAudioDeviceManager, with an event
// handler over `delegate` (held weakly) when it is non-nil.
- (instancetype)initDeviceManager:(id)delegate;
// Engine mode: the playback and capture devices (autoreleased; nil in
// standalone mode), following the system's default device, selection by
// id, mute, volume and test initialisation; -1 (or nothing) in standalone
// mode.
- (VexoRTCDeviceCollection*)enumerateAudioPlaybackDevices;
- (VexoRTCDeviceCollection*)enumerateAudioCaptureDevices;
- (void)followSystemPlaybackDevice:(BOOL)follow;
- (void)followSystemCaptureDevice:(BOOL)follow;
- (int)setAudioPlaybackDevice:(NSString*)deviceId;
- (int)setAudioCaptureDevice:(NSString*)deviceId;
- (int)getAudioPlaybackDevice:(NSString**)deviceId;
- (int)getAudioCaptureDevice:(NSString**)deviceId;
- (int)setAudioPlaybackDeviceMute:(BOOL)mute;
- (int)setAudioCaptureDeviceMute:(BOOL)mute;
- (int)getAudioPlaybackDeviceMute:(BOOL*)mute;
- (int)getAudioCaptureDeviceMute:(BOOL*)mute;
- (int)setAudioPlaybackDeviceVolume:(unsigned int)volume;
- (int)setAudioCaptureDeviceVolume:(unsigned int)volume;
- (int)getAudioPlaybackDeviceVolume:(unsigned int*)volume;
- (int)getAudioCaptureDeviceVolume:(unsigned int*)volume;
- (int)initAudioPlaybackDeviceForTest:(NSString*)deviceId;
- (int)initAudioCaptureDeviceForTest:(NSString*)deviceId;
// Both modes (the standalone manager first): the playback device test with
// the file at `path` and volume reports every `interval` ms, and its end.
// -1 without manager.
- (int)startPlaybackDeviceTest:(NSString*)path interval:(int)interval;
- (int)stopPlaybackDeviceTest;
// Engine mode: the record-and-play test; -1 in standalone mode.
- (int)startAudioDeviceRecordTest:(int)interval;
- (int)stopAudioDeviceRecordAndPlayTest;
- (int)stopAudioDevicePlayTest;
// Standalone mode: the speakerphone switch (nothing in engine mode) and
// the recording and loopback tests (-1 in engine mode).
- (void)setEnableSpeakerphone:(BOOL)enable;
- (int)startAudioRecordingDeviceTest:(unsigned int)interval;
- (int)stopAudioRecordingDeviceTest;
- (int)startAudioDeviceLoopbackTest:(unsigned int)interval;
- (int)stopAudioDeviceLoopbackTest;
// Forgets the engine's manager (the owning video object's teardown); a
// standalone manager is kept.
- (void)detachFromEngine;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_DEVICE_MANAGERS_H_
