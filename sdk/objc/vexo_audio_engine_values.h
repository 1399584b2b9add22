// The value classes the audio engine object (VexoAudioEngine) and its
// stream objects exchange with the application: the format of a stream or
// block, a view of one block of audio, and the audio mode strategy per
// output device kind; and their conversions into the records the engine
// takes (sdk/objc/vexo_audio_engine_port.h). Properties are nonatomic and
// start at 0, NULL or nil; the classes do not adopt NSCopying unless said.
#ifndef SDK_OBJC_VEXO_AUDIO_ENGINE_VALUES_H_
#define SDK_OBJC_VEXO_AUDIO_ENGINE_VALUES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/vexo_audio_engine_port.h"

// The format of a stream or a block. Codec values of the engine: 10000
// "pcm16", 10001 "opus", 10002 "g711a", 10003 "g711u", 10004 "aac", 10005
// "G7221".
@interface VexoAudioStreamFormat : NSObject {
  int _sampleRate;
  int _channelNum;
  int _bitrateBps;
  int _frameSizeMs;
  NSInteger _codecType;
}
@property(nonatomic, assign) int sampleRate;
@property(nonatomic, assign) int channelNum;
@property(nonatomic, assign) int bitrateBps;
@property(nonatomic, assign) int frameSizeMs;
@property(nonatomic, assign) NSInteger codecType;
// The properties through their getters.
- (int)getSampleRate;
- (int)getChannelNum;
- (NSInteger)getCodecType;
@end

// A view of one block of audio: the samples are neither owned nor copied,
// and the format object is not retained (its creator keeps it alive).
@interface VexoAudioStreamBuffer : NSObject {
  char* _data;
  int _length;
  unsigned int _timestamp;
  VexoAudioStreamFormat* _streamFormat;
}
@property(nonatomic, assign) char* data;
@property(nonatomic, assign) int length;
@property(nonatomic, assign) unsigned int timestamp;
@property(nonatomic, assign) VexoAudioStreamFormat* streamFormat;
// Sets `data` and `streamFormat` (not retained) of a freshly allocated
// object through their setters; returns nothing and runs no superclass
// initialiser, so the caller keeps the object it allocated.
- (void)initWithComponents:(char*)data
                    format:(VexoAudioStreamFormat*)format
    __attribute__((objc_method_family(none)));
// The properties through their getters.
- (int)getLength;
- (unsigned int)getTimeStamp;
- (VexoAudioStreamFormat*)getStreamFormat;
@end

// Whether the microphone is used with the mic on and with the mic off.
@interface VexoAudioModeStrategyOption : NSObject <NSCopying> {
  NSInteger _micOn;
  NSInteger _micOff;
}
@property(nonatomic, assign) NSInteger micOn;
@property(nonatomic, assign) NSInteger micOff;
// The superclass's init, then micOn = `micOn`, micOff = `micOff`.
- (instancetype)initWithType:(NSInteger)micOn micOff:(NSInteger)micOff;
// A new object of the class with the receiver's micOn and micOff.
- (id)copyWithZone:(NSZone*)zone;
@end

// The strategy for the built-in device, wired and Bluetooth headsets.
@interface VexoAudioModeStrategyTable : NSObject {
  VexoAudioModeStrategyOption* _buildIn;
  VexoAudioModeStrategyOption* _wiredHeadset;
  VexoAudioModeStrategyOption* _btHeadset;
}
@property(nonatomic, retain) VexoAudioModeStrategyOption* buildIn;
@property(nonatomic, retain) VexoAudioModeStrategyOption* wiredHeadset;
@property(nonatomic, retain) VexoAudioModeStrategyOption* btHeadset;
// buildIn {1, 0}, wiredHeadset {0, 0}, btHeadset {0, 0}.
- (instancetype)init;
// Copies of the three options (nil stays nil): later changes of the
// arguments do not reach the table.
- (instancetype)initWithOption:(VexoAudioModeStrategyOption*)buildIn
                  wiredHeadset:(VexoAudioModeStrategyOption*)wiredHeadset
                     btHeadset:(VexoAudioModeStrategyOption*)btHeadset;
@end

namespace vexo {
namespace objc_audio {

// The properties of `format` (all 0 for nil).
FormatValues FormatValuesOf(VexoAudioStreamFormat* format);
// The properties of `buffer` with those of its format (all 0 for nil).
BlockValues BlockValuesOf(VexoAudioStreamBuffer* buffer);
// Writes `block` into `buffer` (data, length, timestamp) and into `format`
// (sample rate, channels, codec and bitrate).
void StoreBlockValues(const BlockValues& block,
                      VexoAudioStreamBuffer* buffer,
                      VexoAudioStreamFormat* format);
// The option as the engine's record: 1 for a property other than 0, else 0.
ModeOption ModeOptionOf(VexoAudioModeStrategyOption* option);

}  // namespace objc_audio
}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_AUDIO_ENGINE_VALUES_H_
