// VexoAudioEngine: the Objective-C face of the process-wide audio engine
// for applications that drive audio streams themselves, without rooms. It
// holds one engine reference (taken by init, given back by dealloc), makes
// and releases the stream objects (sdk/objc/vexo_audio_engine_streams.h),
// forwards routing, ear-monitor, volume and option calls, and wraps event
// delegates and audio filters in adapters the engine calls.
//
// Threads: methods run on the caller's thread. Event delegates are called
// on the engine's callback thread "VaeCBThread", one notification at a
// time, while the engine holds its handler lock; filters on the engine's
// audio threads, in real time. The adapter list is guarded by the object's
// own lock, taken before the engine's handler lock (a C++ lock rather than
// @synchronized, so that no lock of the Objective-C runtime, which the
// callbacks take under the engine's handler lock, joins the order). An
// addEventDelegate: or removeEventDelegate: made from inside an event
// callback cannot take those locks (the callback thread holds the engine's):
// it is posted to the engine message queue "VexoRtcEngineMsgQueue" and takes
// effect after the callback returned; events already on their way may still
// reach a delegate removed that way. Filters are set from one thread at a
// time.
#ifndef SDK_OBJC_VEXO_AUDIO_ENGINE_H_
#define SDK_OBJC_VEXO_AUDIO_ENGINE_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "sdk/objc/vexo_audio_engine_port.h"
#include "sdk/objc/vexo_audio_engine_streams.h"
#include "sdk/objc/vexo_audio_engine_values.h"

// The notifications an event delegate may answer (all optional; texts in
// the default C-string encoding).
@protocol VexoAudioEngineEventDelegate <NSObject>
@optional
- (void)onVexoAudioEvent:(int)event code:(int)code msg:(NSString*)msg;
- (void)onVexoAudioDeviceStateChanged:(NSString*)deviceId
                           deviceType:(int)deviceType
                          deviceState:(int)deviceState
                           deviceInfo:(NSString*)deviceInfo;
- (void)onVexoAudioDefaultDeviceChanged:(int)deviceType
                             deviceInfo:(NSString*)deviceInfo;
- (void)onVexoAudioDeviceVolumeChanged:(int)deviceType
                                volume:(int)volume
                                 muted:(BOOL)muted
                                system:(BOOL)system
                                   msg:(NSString*)msg;
- (void)onVexoAudioLogMessage:(NSString*)message;
@end

// An audio filter: processes the block's samples in place and may set the
// buffer's length, timestamp and format; its result is not used.
@protocol VexoAudioEngineFilter <NSObject>
@optional
- (int)onProcess:(VexoAudioStreamBuffer*)buffer;
@end

@interface VexoAudioEngine : NSObject {
  vexo::objc_audio::EngineHandle* vexoAudioEngineCpp_;
  vexo::objc_audio::VexoAudioFilterApple* inputFilter_;
  vexo::objc_audio::VexoAudioFilterApple* frontInputFilter_;
  vexo::objc_audio::VexoAudioFilterApple* outputFilter_;
  std::list<vexo::objc_audio::VexoAudioEventHandlerApple*>*
      eventHandlerCppList_;
  // The object's lock over the adapter list (recursive, as the runtime's
  // object lock is: isEqual: of a delegate runs under it).
  std::recursive_mutex* eventHandlerListLock_;
}
// The process's shared object, made on the first call (once, also when two
// threads ask at once) and never freed. Any thread.
+ (VexoAudioEngine*)sharedInstance;
// Takes one engine reference (the first in the process makes and starts the
// engine); no filters, no delegates. Never fails.
- (instancetype)init;
// Applies a server configuration text (JSON): the engine's result; -1 for a
// nil text without an engine call.
- (int)setServerConfigure:(NSString*)configure;
// Registers `delegate` (held weakly) for the engine's events unless a
// delegate equal to it by isEqual: is registered; nil is refused with a log
// line. From inside an event callback the change is posted (see above).
- (void)addEventDelegate:(id)delegate;
// Unregisters the adapter of this very delegate (pointer identity) and
// frees it; once this returns on a thread outside the callbacks, the
// delegate gets no more calls. Nil or an unknown delegate changes nothing
// (no engine call). From inside an event callback the change is posted.
- (void)removeEventDelegate:(id)delegate;
// A new autoreleased stream object of that name (nil: the empty name);
// never nil.
- (VexoAudioInputStream*)createInputStream:(NSString*)name;
- (VexoAudioOutputStream*)createOutputStream:(NSString*)name;
- (VexoAudioAuxStream*)createAuxStream:(NSString*)name;
// Sends releaseStream to the stream: 0; -1 with a log line for nil.
- (int)releaseInputStream:(VexoAudioInputStream*)stream;
- (int)releaseOutputStream:(VexoAudioOutputStream*)stream;
- (int)releaseAuxStream:(VexoAudioAuxStream*)stream;
// The engine device manager's results, unchanged.
- (int)setDefaultAudioRoute:(NSInteger)route;
- (int)addEnableAudioRouteReference;
- (int)removeEnableAudioRouteReference;
// Ear monitoring on or off (engine option 41).
- (void)enableEarMonitor:(BOOL)enable;
// Volumes 0 to 400 percent (options 34, 31 and 32): 0, or the engine's -2
// outside that range; -1 without an engine.
- (int)adjustHeadsetMonitorVolume:(NSInteger)volume;
- (int)adjustRecordVolume:(NSInteger)volume;
- (int)adjustPlaybackVolume:(NSInteger)volume;
// Engine options 0 to 18 except 2 and 4 (booleans: 3, 5, 7, 8, 11 to 15,
// 18; integers: 0, 1, 6, 9, 10, 16, 17): the engine's result (-2 for a value
// it refuses); -2 for other keys without a call; -1 without an engine.
- (int)setValue:(NSInteger)key value:(NSNumber*)value;
// Keys 2 (an integer of the device manager) and 14 (hardware ear-back
// support, 0 or 1); nil for other keys, engine failures or without engine.
- (NSNumber*)getValue:(NSInteger)key;
// Sets, replaces or (nil) clears the filter of a position: input (2), front
// input (1) or output (3), asking the engine for `sampleRate` and `channel`
// (-1 or less: as the engine has it). A replaced filter is unregistered
// before its adapter is freed, and while both are registered each block
// passes exactly one of them.
- (void)setInputFilter:(id)filter
            sampleRate:(int)sampleRate
               channel:(int)channel;
- (void)setFrontInputFilter:(id)filter
                 sampleRate:(int)sampleRate
                    channel:(int)channel;
- (void)setOutputFilterWithSrAndChnnel:(id)filter
                            sampleRate:(int)sampleRate
                               channel:(int)channel;
// The output filter in the engine's format.
- (void)setOutputFilter:(id)filter;
// Writes 1 or 0 for micOn and micOff of `option` into `record`.
- (void)convertAudioModeOption:(VexoAudioModeStrategyOption*)option
                            to:(vexo::objc_audio::ModeOption*)record;
// The engine's answer (-5: not implemented); -1 without an engine.
- (int)setAudioModeStrategy:(VexoAudioModeStrategyTable*)table;
// The engine has no external reference input: -1 ("not available"); -1
// with a log line for a buffer without data, of length 0 or less or
// shorter than one sample per channel.
- (int)pushExternalReferenceBuffer:(VexoAudioStreamBuffer*)buffer
                          priority:(uint32_t)priority;
// -1 ("not available").
- (int)stopPushExternalReferenceBuffer:(uint32_t)priority;
@end

namespace vexo {
namespace objc_audio {

// True while the calling thread runs an event delegate of a VexoAudioEngine.
bool InsideAudioEventCallback();

// The filter side of a filter adapter: `filter` held weakly (nil, or one
// that does not answer onProcess:, leaves every block untouched).
std::unique_ptr<FilterTarget> MakeFilterTarget(id filter);

}  // namespace objc_audio
}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_AUDIO_ENGINE_H_
