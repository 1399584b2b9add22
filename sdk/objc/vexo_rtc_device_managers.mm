#include "sdk/objc/vexo_rtc_device_managers.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace {

// A cleared 512-octet text buffer for the engine to write into.
struct DeviceText {
  char text[vexortc::kDeviceTextSize] = {};
  // The text, cut at 511 octets when the engine left no terminator.
  NSString* String() {
    text[sizeof(text) - 1] = '\0';
    NSString* string = [NSString stringWithUTF8String:text];
    return string ? string : @"";
  }
};

void SetOut(NSString** out, NSString* value) {
  if (out)
    *out = value;
}

}  // namespace

namespace vexo {

AudioDeviceEventHandlerImpl::AudioDeviceEventHandlerImpl(id delegate) {
  delegate_.Init(delegate);
}

AudioDeviceEventHandlerImpl::~AudioDeviceEventHandlerImpl() {
  delegate_.Destroy();
}

void AudioDeviceEventHandlerImpl::onRecordingAudioVolumeIndication(int volume) {
  ObjcBridgeScope scope;
  id delegate = [delegate_.LoadRetained() autorelease];
  if ([delegate
          respondsToSelector:@selector(onRecordingAudioVolumeIndication:)])
    [static_cast<id<VexoRTCAudioDeviceManagerDelegate>>(delegate)
        onRecordingAudioVolumeIndication:static_cast<NSInteger>(volume)];
}

void AudioDeviceEventHandlerImpl::onLoopbackAudioVolumeIndication(int) {}

}  // namespace vexo

@implementation VexoRTCDeviceCollection

- (instancetype)initWithDeviceCollection:
    (vexortc::IDeviceCollection*)collection {
  if ((self = [super init]))
    iDeviceCollection = collection;
  return self;
}

- (int)getCount {
  return iDeviceCollection ? iDeviceCollection->getCount() : 0;
}

- (int)getDevice:(int)index
      DeviceName:(NSString**)deviceName
        DeviceID:(NSString**)deviceId {
  DeviceText name;
  DeviceText device;
  const int result = iDeviceCollection ? iDeviceCollection->getDevice(
                                             index, name.text, device.text)
                                       : -1;
  SetOut(deviceName, name.String());
  SetOut(deviceId, device.String());
  return result;
}

- (void)dealloc {
  if (iDeviceCollection)
    iDeviceCollection->release();
  [super dealloc];
}

@end

@implementation VexoDAREvuroDeviceManager

- (instancetype)initWithVideoDeviceManager:
    (vexortc::IVideoDeviceManager*)manager {
  if ((self = [super init]))
    _iVideoDeviceManager = manager;
  return self;
}

- (VexoRTCDeviceCollection*)enumerateVideoCaptureDevices {
  if (!_iVideoDeviceManager)
    return nil;
  return [[[VexoRTCDeviceCollection alloc]
      initWithDeviceCollection:_iVideoDeviceManager
                                   ->enumerateVideoCaptureDevices()]
      autorelease];
}

- (int)getVideoCaptureDevice:(NSString**)deviceId {
  if (!_iVideoDeviceManager)
    return -1;
  DeviceText device;
  const int result = _iVideoDeviceManager->getVideoCaptureDevice(device.text);
  SetOut(deviceId, device.String());
  return result;
}

- (int)setVideoCaptureDevice:(NSString*)deviceId {
  return _iVideoDeviceManager ? _iVideoDeviceManager->setVideoCaptureDevice(
                                    [deviceId UTF8String])
                              : -1;
}

- (void)detachFromEngine {
  _iVideoDeviceManager = nullptr;
}

@end

@implementation VexoRTCAudioDeviceManager

- (instancetype)initWithAudioDeviceManager:
    (vexortc::IAudioDeviceManager*)manager {
  if ((self = [super init]))
    _iAudioDeviceManager = manager;
  return self;
}

- (instancetype)initDeviceManager:(id)delegate {
  if ((self = [super init])) {
    if (delegate)
      _handler_impl = new vexo::AudioDeviceEventHandlerImpl(delegate);
    _iAudioDeviceManagerEx = createAudioDeviceManager(_handler_impl);
  }
  return self;
}

// The manager of the engine-mode methods, null in standalone mode.
- (vexortc::IAudioDeviceManager*)engineManager {
  return _iAudioDeviceManagerEx ? nullptr : _iAudioDeviceManager;
}

- (VexoRTCDeviceCollection*)enumerateAudioPlaybackDevices {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  if (!manager)
    return nil;
  return [[[VexoRTCDeviceCollection alloc]
      initWithDeviceCollection:manager->enumerateAudioPlaybackDevices()]
      autorelease];
}

- (VexoRTCDeviceCollection*)enumerateAudioCaptureDevices {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  if (!manager)
    return nil;
  return [[[VexoRTCDeviceCollection alloc]
      initWithDeviceCollection:manager->enumerateAudioCaptureDevices()]
      autorelease];
}

- (void)followSystemPlaybackDevice:(BOOL)follow {
  if (vexortc::IAudioDeviceManager* manager = [self engineManager])
    manager->followSystemPlaybackDevice(follow ? true : false);
}

- (void)followSystemCaptureDevice:(BOOL)follow {
  if (vexortc::IAudioDeviceManager* manager = [self engineManager])
    manager->followSystemCaptureDevice(follow ? true : false);
}

- (int)setAudioPlaybackDevice:(NSString*)deviceId {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->setAudioPlaybackDevice([deviceId UTF8String]) : -1;
}

- (int)setAudioCaptureDevice:(NSString*)deviceId {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->setAudioCaptureDevice([deviceId UTF8String]) : -1;
}

- (int)getAudioPlaybackDevice:(NSString**)deviceId {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  if (!manager)
    return -1;
  DeviceText device;
  const int result = manager->getAudioPlaybackDevice(device.text);
  SetOut(deviceId, device.String());
  return result;
}

- (int)getAudioCaptureDevice:(NSString**)deviceId {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  if (!manager)
    return -1;
  DeviceText device;
  const int result = manager->getAudioCaptureDevice(device.text);
  SetOut(deviceId, device.String());
  return result;
}

- (int)setAudioPlaybackDeviceMute:(BOOL)mute {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->setAudioPlaybackDeviceMute(mute ? true : false)
                 : -1;
}

- (int)setAudioCaptureDeviceMute:(BOOL)mute {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->setAudioCaptureDeviceMute(mute ? true : false) : -1;
}

- (int)getAudioPlaybackDeviceMute:(BOOL*)mute {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  if (!manager)
    return -1;
  bool value = false;
  const int result = manager->getAudioPlaybackDeviceMute(&value);
  if (mute)
    *mute = value ? YES : NO;
  return result;
}

- (int)getAudioCaptureDeviceMute:(BOOL*)mute {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  if (!manager)
    return -1;
  bool value = false;
  const int result = manager->getAudioCaptureDeviceMute(&value);
  if (mute)
    *mute = value ? YES : NO;
  return result;
}

- (int)setAudioPlaybackDeviceVolume:(unsigned int)volume {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->setAudioPlaybackDeviceVolume(volume) : -1;
}

- (int)setAudioCaptureDeviceVolume:(unsigned int)volume {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->setAudioCaptureDeviceVolume(volume) : -1;
}

- (int)getAudioPlaybackDeviceVolume:(unsigned int*)volume {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  unsigned int value = 0;
  const int result =
      manager ? manager->getAudioPlaybackDeviceVolume(&value) : -1;
  if (manager && volume)
    *volume = value;
  return result;
}

- (int)getAudioCaptureDeviceVolume:(unsigned int*)volume {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  unsigned int value = 0;
  const int result =
      manager ? manager->getAudioCaptureDeviceVolume(&value) : -1;
  if (manager && volume)
    *volume = value;
  return result;
}

- (int)initAudioPlaybackDeviceForTest:(NSString*)deviceId {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager
             ? manager->initAudioPlaybackDeviceForTest([deviceId UTF8String])
             : -1;
}

- (int)initAudioCaptureDeviceForTest:(NSString*)deviceId {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->initAudioCaptureDeviceForTest([deviceId UTF8String])
                 : -1;
}

- (int)startPlaybackDeviceTest:(NSString*)path interval:(int)interval {
  if (_iAudioDeviceManagerEx)
    return _iAudioDeviceManagerEx->startAudioPlaybackDeviceTest(
        [path UTF8String], interval);
  if (_iAudioDeviceManager)
    return _iAudioDeviceManager->startAudioPlaybackDeviceTest([path UTF8String],
                                                              interval);
  return -1;
}

- (int)stopPlaybackDeviceTest {
  if (_iAudioDeviceManagerEx)
    return _iAudioDeviceManagerEx->stopAudioPlaybackDeviceTest();
  if (_iAudioDeviceManager)
    return _iAudioDeviceManager->stopAudioPlaybackDeviceTest();
  return -1;
}

- (int)startAudioDeviceRecordTest:(int)interval {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->startAudioDeviceRecordTest(interval) : -1;
}

- (int)stopAudioDeviceRecordAndPlayTest {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->stopAudioDeviceRecordAndPlayTest() : -1;
}

- (int)stopAudioDevicePlayTest {
  vexortc::IAudioDeviceManager* manager = [self engineManager];
  return manager ? manager->stopAudioDevicePlayTest() : -1;
}

// The standalone manager, null in engine mode.
- (vexortc::IAudioDeviceManagerEx*)standaloneManager {
  return _iAudioDeviceManager ? nullptr : _iAudioDeviceManagerEx;
}

- (void)setEnableSpeakerphone:(BOOL)enable {
  if (vexortc::IAudioDeviceManagerEx* manager = [self standaloneManager])
    manager->setEnableSpeakerphone(enable ? true : false);
}

- (int)startAudioRecordingDeviceTest:(unsigned int)interval {
  vexortc::IAudioDeviceManagerEx* manager = [self standaloneManager];
  return manager ? manager->startAudioRecordingDeviceTest(
                       static_cast<int>(interval))
                 : -1;
}

- (int)stopAudioRecordingDeviceTest {
  vexortc::IAudioDeviceManagerEx* manager = [self standaloneManager];
  return manager ? manager->stopAudioRecordingDeviceTest() : -1;
}

- (int)startAudioDeviceLoopbackTest:(unsigned int)interval {
  vexortc::IAudioDeviceManagerEx* manager = [self standaloneManager];
  return manager
             ? manager->startAudioDeviceLoopbackTest(static_cast<int>(interval))
             : -1;
}

- (int)stopAudioDeviceLoopbackTest {
  vexortc::IAudioDeviceManagerEx* manager = [self standaloneManager];
  return manager ? manager->stopAudioDeviceLoopbackTest() : -1;
}

- (void)detachFromEngine {
  _iAudioDeviceManager = nullptr;
}

- (void)dealloc {
  if (_iAudioDeviceManagerEx)
    _iAudioDeviceManagerEx->release();
  delete _handler_impl;
  [super dealloc];
}

@end
