// The audio engine's streams for the application: VexoAudioInputStream (a
// capture and publish stream whose encoded blocks the application receives
// through a sink), VexoAudioOutputStream (a playback stream whose audio the
// application gives when the engine pulls it) and VexoAudioAuxStream (an
// auxiliary source, a file or pushed frames, mixed into other streams).
//
// Each object holds one engine reference and one engine stream, both taken
// by initWithName: and given back by releaseStream (or by dealloc when the
// application never released the stream). Its sink delegate is held weakly
// and wrapped in a sink adapter the engine calls; an adapter holds its
// stream object strongly, so a stream with a sink lives at least until
// releaseStream, which frees every adapter the stream made after the engine
// stream is gone.
//
// Threads: methods run on the caller's thread (creation and destruction of
// the engine stream wait for the engine's worker thread). Sink delegates
// are called directly on the engine's audio threads. A stream object is
// used from one thread at a time; releaseStream must not race its other
// methods.
#ifndef SDK_OBJC_VEXO_AUDIO_ENGINE_STREAMS_H_
#define SDK_OBJC_VEXO_AUDIO_ENGINE_STREAMS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_audio_engine_port.h"
#include "sdk/objc/vexo_audio_engine_values.h"

@class VexoAudioInputStream;
@class VexoAudioOutputStream;
@class VexoAudioAuxStream;

// Receives every encoded block of an input stream, on the delivering audio
// thread; the buffer object is valid during the call only.
@protocol VexoAudioInputSinkDelegate <NSObject>
@optional
- (int)onPushAudioBufferFromStream:(VexoAudioInputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer;
@end

// Gives the next block of an output stream: writes the block at the
// buffer's `data` and sets its length, timestamp and format.
@protocol VexoAudioOutputSinkDelegate <NSObject>
@optional
- (int)onPullAudioBufferFromStream:(VexoAudioOutputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer;
@end

// Gives PCM to an aux stream (as the output sink does) and hears when its
// mixing begins and ends.
@protocol VexoAudioAuxSinkDelegate <NSObject>
@optional
- (int)onPullAudioBuffer:(VexoAudioAuxStream*)stream
                  Buffer:(VexoAudioStreamBuffer*)buffer;
- (void)onAuxMixingBegin:(VexoAudioAuxStream*)stream;
- (void)onAuxMixingEnd:(VexoAudioAuxStream*)stream;
@end

@interface VexoAudioInputStream : NSObject {
  vexo::objc_audio::EngineHandle* cppEngineInstance_;
  vexo::objc_audio::InputStreamHandle* cppStreamInstance_;
  vexo::objc_audio::VexoAudioInputSinkApple* streamSink_;
  vexo::ObjcWeakSlot<id>* _delegate;
  // Adapters made before the latest: the engine may still call them until
  // it has the next one, so they live until releaseStream.
  std::vector<vexo::objc_audio::VexoAudioInputSinkApple*>* earlierSinks_;
}
// The sink delegate, held weakly (nil once it went).
@property(nonatomic, assign) id<VexoAudioInputSinkDelegate> delegate;
// Takes an engine reference (the first in the process makes the engine) and
// makes the engine stream named `name` (nil: the empty name). Never nil.
- (instancetype)initWithName:(NSString*)name;
// Destroys the engine stream, frees every sink adapter and gives the engine
// reference back; a second call does nothing. Afterwards every method gives
// its no-stream result.
- (void)releaseStream;
// The stream's name; nil without a stream.
- (NSString*)getName;
// The engine's id of the stream; 0 without an engine reference.
- (unsigned int)getId;
// The engine's result (0, or -2 without a format, -3 when started); -1
// without a stream.
- (int)startStream;
// The engine's result (0, or -3 when not started); -1 without a stream.
- (int)stopStream;
// Gain in percent, 0 to 400 (the engine refuses others); nothing without a
// stream.
- (void)setGain:(NSInteger)gain;
// The format as the stream format record (frame length 20 unless
// `frameSizeMs` is above 0 and a multiple of 10; codecs outside 10000 to
// 10004 as 0): the engine's result (-2 for a format it refuses, -3 while
// started); -1 without a stream or for a nil format.
- (int)setStreamFormat:(VexoAudioStreamFormat*)format;
// As setStreamFormat:, for a running stream.
- (int)updateStreamFormat:(VexoAudioStreamFormat*)format;
// Sets the delegate and installs a new sink adapter over it (nil gives an
// adapter whose calls return 0); without a stream the adapter is only
// kept.
- (void)setSinkDelegate:(id<VexoAudioInputSinkDelegate>)delegate;
// 0; -1 without a stream.
- (int)setMute:(BOOL)mute;
// Keys 10001, 10002, 10005 and 10006 as booleans: the engine's result; -2
// for other keys without a call; -1 without a stream.
- (int)setValue:(NSInteger)key Value:(NSNumber*)value;
// Keys 10001 and 10002: the stored boolean; nil for other keys, a key
// without a value or without a stream.
- (NSNumber*)getValue:(NSInteger)key;
// The report as texts (keys "stream_name", "enc_input_gain", ...); nil
// without a stream.
- (NSDictionary*)getReportStats;
@end

@interface VexoAudioOutputStream : NSObject {
  vexo::objc_audio::EngineHandle* cppEngineInstance_;
  vexo::objc_audio::OutputStreamHandle* cppStreamInstance_;
  vexo::objc_audio::VexoAudioOutputSinkApple* streamSink_;
  vexo::ObjcWeakSlot<id>* _delegate;
  std::vector<vexo::objc_audio::VexoAudioOutputSinkApple*>* earlierSinks_;
}
@property(nonatomic, assign) id<VexoAudioOutputSinkDelegate> delegate;
// As VexoAudioInputStream's.
- (instancetype)initWithName:(NSString*)name;
- (void)releaseStream;
- (NSString*)getName;
- (unsigned int)getId;
- (int)startStream;
- (int)stopStream;
- (void)setGain:(NSInteger)gain;
// The gain reached over `fadeInterval` ms; nothing without a stream.
- (void)setGain:(NSInteger)gain fadeInterval:(NSInteger)fadeInterval;
// Frame length always 20; otherwise as the input stream's.
- (int)setStreamFormat:(VexoAudioStreamFormat*)format;
- (void)setSinkDelegate:(id<VexoAudioOutputSinkDelegate>)delegate;
// The engine's result; -1 without a stream.
- (int)setMute:(BOOL)mute;
// Output streams take no options: always -2.
- (int)setValue:(NSInteger)key Value:(NSNumber*)value;
// Always nil.
- (NSNumber*)getValue:(NSInteger)key;
// The report as texts (keys "stream_name", "dec_output_gain", ...); nil
// without a stream.
- (NSDictionary*)getReportStats;
@end

@interface VexoAudioAuxStream : NSObject {
  vexo::objc_audio::EngineHandle* cppEngineInstance_;
  vexo::objc_audio::AuxStreamHandle* cppStreamInstance_;
  vexo::objc_audio::VexoAudioAuxSinkApple* streamSink_;
  vexo::ObjcWeakSlot<id>* _delegate;
  std::vector<vexo::objc_audio::VexoAudioAuxSinkApple*>* earlierSinks_;
}
@property(nonatomic, assign) id<VexoAudioAuxSinkDelegate> delegate;
// As VexoAudioInputStream's.
- (instancetype)initWithName:(NSString*)name;
- (void)releaseStream;
- (NSString*)getName;
- (unsigned int)getId;
- (int)startStream;
- (int)stopStream;
- (void)setGain:(NSInteger)gain;
// Frame length always 20; otherwise as the input stream's.
- (int)setStreamFormat:(VexoAudioStreamFormat*)format;
- (void)setSinkDelegate:(id<VexoAudioAuxSinkDelegate>)delegate;
// The engine's result; -1 without a stream.
- (int)pauseStream;
- (int)resumeStream;
// The source file (nil: the empty path); nothing without a stream.
- (void)setAudioSourceFile:(NSString*)path;
// Mixes the source into the input stream of that name (nil: the empty
// name, which the engine refuses); nothing without a stream.
- (void)addInputStreamNameForMix:(NSString*)name;
- (void)clearInputStreamNameForMix;
// Pushes one block of 16-bit PCM: the engine's result (10001 while the
// stream has no source); -1 without a stream, and -1 with one log line for
// a block without data, with a length of 0 or less or shorter than one
// sample per channel (no engine call).
- (int)pushAudioFrame:(VexoAudioStreamBuffer*)buffer;
// Keys 20000 to 20009 (20001, 20002 and 20007 booleans, the others
// integers): the engine's result; -2 for other keys without a call; -1
// without a stream.
- (int)setValue:(NSInteger)key Value:(NSNumber*)value;
// Keys 20000 to 20009: the value as an integer (booleans 0 or 1); nil for
// other keys, engine failures or without a stream.
- (NSNumber*)getValue:(NSInteger)key;
// Aux streams give no report: always nil.
- (NSDictionary*)getReportStats;
@end

namespace vexo {
namespace objc_audio {

// Stream objects of the three classes alive in the process.
int64_t LiveStreamObjectCountForTesting();

// The delegate sides of the sink adapters: `stream` held strongly,
// `delegate` weakly (nil: every call answers 0 and copies nothing).
std::unique_ptr<InputSinkTarget> MakeInputSinkTarget(id stream, id delegate);
std::unique_ptr<PullSinkTarget> MakeOutputSinkTarget(id stream, id delegate);
std::unique_ptr<AuxSinkTarget> MakeAuxSinkTarget(id stream, id delegate);

}  // namespace objc_audio
}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_AUDIO_ENGINE_STREAMS_H_
