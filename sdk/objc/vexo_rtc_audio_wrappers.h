// Objective-C wrappers of the audio interfaces the engines hand out: audio
// mixing (IAudioMixingManager), range audio (IRangeAudio) and spatial audio
// (ISpatialAudio). Each keeps a borrowed pointer (the engine owns the
// mixing manager, the room the other two; a wrapper must not outlive them)
// and turns every method into one call of the interface on the caller's
// thread, with the value objects converted into the engine's records.
#ifndef SDK_OBJC_VEXO_RTC_AUDIO_WRAPPERS_H_
#define SDK_OBJC_VEXO_RTC_AUDIO_WRAPPERS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <mutex>

#include "features/game/spatial_direction.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"
#include "vexortc/vexo_rtc_room.h"

@class Position;
@class VexoRTCAudioFrame;
@class VexoRTCAudioMixingConfig;

// A receive range: min and max distance.
@interface ReceiveRange : NSObject {
  int32_t _min;
  int32_t _max;
}
@property(nonatomic, assign) int32_t min;
@property(nonatomic, assign) int32_t max;
@end

// One user's attenuation factor.
@interface VexoRTCRangeAudioInfo : NSObject {
  NSString* _userId;
  int32_t _factor;
}
@property(nonatomic, copy) NSString* userId;
@property(nonatomic, assign) int32_t factor;
@end

@interface Orientation : NSObject {
  float _x;
  float _y;
  float _z;
}
@property(nonatomic, assign) float x;
@property(nonatomic, assign) float y;
@property(nonatomic, assign) float z;
@end

// The listener's axes.
@interface HumanOrientation : NSObject {
  Orientation* _forward;
  Orientation* _right;
  Orientation* _up;
}
@property(nonatomic, retain) Orientation* forward;
@property(nonatomic, retain) Orientation* right;
@property(nonatomic, retain) Orientation* up;
@end

// What a range-audio observer implements.
@protocol VexoRTCRangeAudioObserver <NSObject>
- (void)onRangeAudioInfo:(NSArray*)rangeAudioInfo;
@end

namespace vexo {

// The engine-side observer of a VexoRTCRangeAudio: it keeps the
// application's observer (retained) under its mutex, and delivery and
// registration exclude each other, so a new registration waits for a
// delivery in progress (which runs the application's method under the
// mutex).
class VexoRTCRangeAudioInternalObserver final
    : public vexortc::IRangeAudioObserver {
 public:
  VexoRTCRangeAudioInternalObserver() = default;
  ~VexoRTCRangeAudioInternalObserver() override;
  VexoRTCRangeAudioInternalObserver(const VexoRTCRangeAudioInternalObserver&) =
      delete;
  VexoRTCRangeAudioInternalObserver& operator=(
      const VexoRTCRangeAudioInternalObserver&) = delete;

  // Retains `observer` (nil clears) and releases the one before.
  void SetObserver(id observer);
  // An array of VexoRTCRangeAudioInfo (empty for a count of 0) to the
  // observer; nothing without one, or when it lacks onRangeAudioInfo:.
  void onRangeAudioInfo(const vexortc::RangeAudioInfo* infos,
                        int count) override;

 private:
  std::mutex mutex_;
  id observer_ = nil;
};

// Orientation of the listener as the engine's record; a nil part gives
// zeros.
SpatialOrientation SpatialOrientationFromObjC(HumanOrientation* orientation);
// The attenuation model the engine gets: 0 and 2 stay, others become 1.
int32_t MapAttenuationModel(NSInteger type);

}  // namespace vexo

// Audio file and PCM mixing. Every method does nothing (and answers 0)
// without a manager.
@interface VexoRTCAudioMixingManager : NSObject {
  vexortc::IAudioMixingManager* _manager;
}
- (instancetype)initWithAudioMixingManager:
    (vexortc::IAudioMixingManager*)manager;
- (void)startAudioMixing:(int)mixId
                filePath:(NSString*)filePath
                  config:(VexoRTCAudioMixingConfig*)config;
- (void)stopAudioMixing:(int)mixId;
- (void)pauseAudioMixing:(int)mixId;
- (void)resumeAudioMixing:(int)mixId;
- (void)preloadAudioMixing:(int)mixId filePath:(NSString*)filePath;
- (void)unloadAudioMixing:(int)mixId;
- (void)setAudioMixingVolume:(int)mixId volume:(int)volume type:(int)type;
- (int)getAudioMixingDuration:(int)mixId;
- (int)getAudioMixingCurrentPosition:(int)mixId;
- (void)setAudioMixingPosition:(int)mixId position:(int)position;
- (void)setAudioMixingDualMonoMode:(int)mixId mode:(int)mode;
- (void)setAudioMixingProgressInterval:(int)mixId interval:(int64_t)interval;
- (void)enableAudioMixingFrame:(int)mixId type:(int)type;
- (void)disableAudioMixingFrame:(int)mixId;
// Copies the frame's samples × channel × 2 bytes into an engine frame and
// pushes it; -1 (nothing pushed) for a nil frame or buffer, samples or
// channel not above 0, or a buffer shorter than that.
- (int)pushAudioMixingFrame:(int)mixId audioFrame:(VexoRTCAudioFrame*)frame;
- (void)setAudioMixingPitch:(int)mixId pitch:(int)pitch;
- (int)setAudioMixingPlaybackSpeed:(int)mixId speed:(int)speed;
- (void)setAudioMixingLoudness:(int)mixId loudness:(float)loudness;
- (int)getAudioTrackCount:(int)mixId;
- (void)selectAudioTrack:(int)mixId audioTrackIndex:(int)index;
@end

// Range audio of a room; methods with a result answer -1 without an
// interface (null at init, or once the room ended and detached it).
@interface VexoRTCRangeAudio : NSObject {
  vexortc::IRangeAudio* _rangeAudio;
  vexo::VexoRTCRangeAudioInternalObserver* _observer;
  BOOL _observerRegistered;
}
- (instancetype)initWithRangeAudio:(vexortc::IRangeAudio*)rangeAudio;
// Lets go of the interface before its room ends: the internal observer is
// taken off the engine (synchronously) when it was registered, and every
// later call does nothing and answers -1. Called by the room on the engine
// message queue; the wrapper must not be in use on another thread then.
- (void)detach;
- (void)enableRangeAudio:(BOOL)enable;
- (int)updateReceiveRange:(ReceiveRange*)range;
- (int)updatePosition:(Position*)position;
// Stores the observer (nil stops deliveries to the application) and keeps
// the internal observer registered with the engine.
- (void)registerRangeAudioObserver:(id)observer;
- (int)setAttenuationModel:(NSInteger)type coefficient:(float)coefficient;
@end

// Spatial audio of a room: each method calls the engine's spatial audio
// (see vexortc::ISpatialAudio); without one (null at init, or once the room
// ended and detached it), it does nothing and the updates answer -1.
@interface VexoRTCSpatialAudio : NSObject {
  vexortc::ISpatialAudio* _spatialAudio;
}
- (instancetype)initWithSpatialAudio:(vexortc::ISpatialAudio*)spatialAudio;
// Lets go of the interface before its room ends; later calls do nothing
// and the updates answer -1. Called by the room on the engine message
// queue.
- (void)detach;
- (void)enableSpatialAudio:(BOOL)enable;
- (int)updatePosition:(Position*)position;
- (int)updateSelfOrientation:(HumanOrientation*)orientation;
- (void)disableRemoteOrientation;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_AUDIO_WRAPPERS_H_
