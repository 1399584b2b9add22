#include "sdk/objc/vexo_rtc_audio_wrappers.h"

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "vexortc/vexo_rtc_audio_frame.h"

@implementation ReceiveRange
@synthesize min = _min;
@synthesize max = _max;
@end

@implementation VexoRTCRangeAudioInfo
@synthesize userId = _userId;
@synthesize factor = _factor;
- (void)dealloc {
  [_userId release];
  [super dealloc];
}
@end

@implementation Orientation
@synthesize x = _x;
@synthesize y = _y;
@synthesize z = _z;
@end

@implementation HumanOrientation
@synthesize forward = _forward;
@synthesize right = _right;
@synthesize up = _up;
- (void)dealloc {
  [_forward release];
  [_right release];
  [_up release];
  [super dealloc];
}
@end

namespace vexo {

VexoRTCRangeAudioInternalObserver::~VexoRTCRangeAudioInternalObserver() {
  std::lock_guard<std::mutex> lock(mutex_);
  [observer_ release];
  observer_ = nil;
}

void VexoRTCRangeAudioInternalObserver::SetObserver(id observer) {
  id previous = nil;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = observer_;
    observer_ = [observer retain];
  }
  [previous release];
}

void VexoRTCRangeAudioInternalObserver::onRangeAudioInfo(
    const vexortc::RangeAudioInfo* infos,
    int count) {
  ObjcBridgeScope scope;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!observer_ ||
      ![observer_ respondsToSelector:@selector(onRangeAudioInfo:)])
    return;
  NSMutableArray* array = [NSMutableArray array];
  for (int i = 0; infos && i < count; ++i) {
    VexoRTCRangeAudioInfo* info =
        [[[VexoRTCRangeAudioInfo alloc] init] autorelease];
    NSString* user =
        infos[i].uid ? [NSString stringWithUTF8String:infos[i].uid] : nil;
    info.userId = user ? user : @"";
    info.factor = infos[i].factor;
    [array addObject:info];
  }
  [observer_ onRangeAudioInfo:array];
}

SpatialOrientation SpatialOrientationFromObjC(HumanOrientation* orientation) {
  SpatialOrientation record;
  Orientation* parts[] = {orientation.forward, orientation.right,
                          orientation.up};
  SpatialVector* vectors[] = {&record.forward, &record.right, &record.up};
  for (int i = 0; i < 3; ++i) {
    vectors[i]->x = parts[i] ? parts[i].x : 0.0f;
    vectors[i]->y = parts[i] ? parts[i].y : 0.0f;
    vectors[i]->z = parts[i] ? parts[i].z : 0.0f;
  }
  return record;
}

int32_t MapAttenuationModel(NSInteger type) {
  return type == 0 || type == 2 ? static_cast<int32_t>(type) : 1;
}

}  // namespace vexo

@implementation VexoRTCAudioMixingManager

- (instancetype)initWithAudioMixingManager:
    (vexortc::IAudioMixingManager*)manager {
  if ((self = [super init]))
    _manager = manager;
  return self;
}

- (void)startAudioMixing:(int)mixId
                filePath:(NSString*)filePath
                  config:(VexoRTCAudioMixingConfig*)config {
  if (!_manager)
    return;
  vexortc::AudioMixingConfig record;
  record.type = static_cast<vexortc::AudioMixingType>(config.type);
  record.play_count = static_cast<int>(config.playCount);
  record.position = static_cast<int>(config.position);
  record.callback_on_progress_interval = config.callbackOnProgressInterval;
  const char* path = [filePath UTF8String];
  _manager->startAudioMixing(mixId, path ? path : "", record);
}

- (void)stopAudioMixing:(int)mixId {
  if (_manager)
    _manager->stopAudioMixing(mixId);
}

- (void)pauseAudioMixing:(int)mixId {
  if (_manager)
    _manager->pauseAudioMixing(mixId);
}

- (void)resumeAudioMixing:(int)mixId {
  if (_manager)
    _manager->resumeAudioMixing(mixId);
}

- (void)preloadAudioMixing:(int)mixId filePath:(NSString*)filePath {
  const char* path = [filePath UTF8String];
  if (_manager)
    _manager->preloadAudioMixing(mixId, path ? path : "");
}

- (void)unloadAudioMixing:(int)mixId {
  if (_manager)
    _manager->unloadAudioMixing(mixId);
}

- (void)setAudioMixingVolume:(int)mixId volume:(int)volume type:(int)type {
  if (_manager)
    _manager->setAudioMixingVolume(mixId, volume,
                                   static_cast<vexortc::AudioMixingType>(type));
}

- (int)getAudioMixingDuration:(int)mixId {
  return _manager ? _manager->getAudioMixingDuration(mixId) : 0;
}

- (int)getAudioMixingCurrentPosition:(int)mixId {
  return _manager ? _manager->getAudioMixingCurrentPosition(mixId) : 0;
}

- (void)setAudioMixingPosition:(int)mixId position:(int)position {
  if (_manager)
    _manager->setAudioMixingPosition(mixId, position);
}

- (void)setAudioMixingDualMonoMode:(int)mixId mode:(int)mode {
  if (_manager)
    _manager->setAudioMixingDualMonoMode(
        mixId, static_cast<vexortc::AudioMixingDualMonoMode>(mode));
}

- (void)setAudioMixingProgressInterval:(int)mixId interval:(int64_t)interval {
  if (_manager)
    _manager->setAudioMixingProgressInterval(mixId, interval);
}

- (void)enableAudioMixingFrame:(int)mixId type:(int)type {
  if (_manager)
    _manager->enableAudioMixingFrame(
        mixId, static_cast<vexortc::AudioMixingType>(type));
}

- (void)disableAudioMixingFrame:(int)mixId {
  if (_manager)
    _manager->disableAudioMixingFrame(mixId);
}

- (int)pushAudioMixingFrame:(int)mixId audioFrame:(VexoRTCAudioFrame*)frame {
  if (!_manager)
    return 0;
  NSData* buffer = frame.buffer;
  const int64_t samples = frame ? frame.samples : 0;
  const int64_t channels = frame ? frame.channel : 0;
  const int64_t bytes = samples * channels * 2;
  if (!buffer || samples <= 0 || channels <= 0 ||
      static_cast<uint64_t>(bytes) > [buffer length] || bytes > INT32_MAX) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "pushAudioMixingFrame: refused a frame of " << samples
        << " samples x " << channels << " channels with "
        << (buffer ? [buffer length] : 0) << " bytes";
    return -1;
  }
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = static_cast<int>(frame.sampleRate);
  builder.channel = static_cast<int>(channels);
  builder.timestamp_us = 0;
  builder.data =
      const_cast<uint8_t*>(static_cast<const uint8_t*>([buffer bytes]));
  builder.data_size = bytes;
  builder.deep_copy = true;
  vexortc::IAudioFrame* engine_frame = buildAudioFrame(&builder);
  if (!engine_frame)
    return -1;
  const int result = _manager->pushAudioMixingFrame(mixId, engine_frame);
  engine_frame->release();
  return result;
}

- (void)setAudioMixingPitch:(int)mixId pitch:(int)pitch {
  if (_manager)
    _manager->setAudioMixingPitch(mixId, pitch);
}

- (int)setAudioMixingPlaybackSpeed:(int)mixId speed:(int)speed {
  return _manager ? _manager->setAudioMixingPlaybackSpeed(mixId, speed) : 0;
}

- (void)setAudioMixingLoudness:(int)mixId loudness:(float)loudness {
  if (_manager)
    _manager->setAudioMixingLoudness(mixId, loudness);
}

- (int)getAudioTrackCount:(int)mixId {
  return _manager ? _manager->getAudioTrackCount(mixId) : 0;
}

- (void)selectAudioTrack:(int)mixId audioTrackIndex:(int)index {
  if (_manager)
    _manager->selectAudioTrack(mixId, index);
}

@end

@implementation VexoRTCRangeAudio

- (instancetype)initWithRangeAudio:(vexortc::IRangeAudio*)rangeAudio {
  if ((self = [super init])) {
    _rangeAudio = rangeAudio;
    _observer = new vexo::VexoRTCRangeAudioInternalObserver();
  }
  return self;
}

- (void)enableRangeAudio:(BOOL)enable {
  if (_rangeAudio)
    _rangeAudio->enableRangeAudio(enable ? true : false);
}

- (int)updateReceiveRange:(ReceiveRange*)range {
  if (!_rangeAudio)
    return -1;
  vexortc::AudioReceiveRange record;
  record.min = range.min;
  record.max = range.max;
  return _rangeAudio->updateReceiveRange(record);
}

- (int)updatePosition:(Position*)position {
  if (!_rangeAudio)
    return -1;
  vexortc::SpatialPosition record;
  record.x = position.x;
  record.y = position.y;
  record.z = position.z;
  return _rangeAudio->updatePosition(record);
}

- (void)registerRangeAudioObserver:(id)observer {
  if (!_rangeAudio)
    return;
  _observer->SetObserver(observer);
  _rangeAudio->registerRangeAudioObserver(_observer);
  _observerRegistered = YES;
}

// Takes the internal observer off the engine (the engine clears it
// synchronously), so the engine never calls it after it is freed.
- (void)unregisterInternalObserver {
  if (_rangeAudio && _observerRegistered)
    _rangeAudio->registerRangeAudioObserver(nullptr);
  _observerRegistered = NO;
}

- (void)detach {
  [self unregisterInternalObserver];
  _rangeAudio = nullptr;
}

- (int)setAttenuationModel:(NSInteger)type coefficient:(float)coefficient {
  if (!_rangeAudio)
    return -1;
  return _rangeAudio->setAttenuationModel(vexo::MapAttenuationModel(type),
                                          coefficient);
}

// A wrapper freed while its room lives leaves the engine without its
// internal observer first.
- (void)dealloc {
  [self unregisterInternalObserver];
  delete _observer;
  [super dealloc];
}

@end

@implementation VexoRTCSpatialAudio

- (instancetype)initWithSpatialAudio:(vexortc::ISpatialAudio*)spatialAudio {
  if ((self = [super init]))
    _spatialAudio = spatialAudio;
  return self;
}

- (void)enableSpatialAudio:(BOOL)enable {
  if (_spatialAudio)
    _spatialAudio->enableSpatialAudio(enable);
}

- (int)updatePosition:(Position*)position {
  if (!_spatialAudio)
    return -1;
  vexortc::SpatialPosition record;
  record.x = position.x;
  record.y = position.y;
  record.z = position.z;
  return _spatialAudio->updatePosition(record);
}

- (int)updateSelfOrientation:(HumanOrientation*)orientation {
  if (!_spatialAudio)
    return -1;
  return _spatialAudio->updateSelfOrientation(
      vexo::SpatialOrientationFromObjC(orientation));
}

- (void)disableRemoteOrientation {
  if (_spatialAudio)
    _spatialAudio->disableRemoteOrientation();
}

- (void)detach {
  _spatialAudio = nullptr;
}

@end
