#include "sdk/objc/vexo_audio_engine_values.h"

@implementation VexoAudioStreamFormat
@synthesize sampleRate = _sampleRate;
@synthesize channelNum = _channelNum;
@synthesize bitrateBps = _bitrateBps;
@synthesize frameSizeMs = _frameSizeMs;
@synthesize codecType = _codecType;
- (int)getSampleRate {
  return [self sampleRate];
}
- (int)getChannelNum {
  return [self channelNum];
}
- (NSInteger)getCodecType {
  return [self codecType];
}
@end

@implementation VexoAudioStreamBuffer
@synthesize data = _data;
@synthesize length = _length;
@synthesize timestamp = _timestamp;
@synthesize streamFormat = _streamFormat;
- (void)initWithComponents:(char*)data format:(VexoAudioStreamFormat*)format {
  [self setData:data];
  [self setStreamFormat:format];
}
- (int)getLength {
  return [self length];
}
- (unsigned int)getTimeStamp {
  return [self timestamp];
}
- (VexoAudioStreamFormat*)getStreamFormat {
  return [self streamFormat];
}
@end

@implementation VexoAudioModeStrategyOption
@synthesize micOn = _micOn;
@synthesize micOff = _micOff;
- (instancetype)initWithType:(NSInteger)micOn micOff:(NSInteger)micOff {
  self = [super init];
  if (self) {
    _micOn = micOn;
    _micOff = micOff;
  }
  return self;
}
- (id)copyWithZone:(NSZone*)zone {
  return [[[self class] allocWithZone:zone] initWithType:_micOn micOff:_micOff];
}
@end

@implementation VexoAudioModeStrategyTable
@synthesize buildIn = _buildIn;
@synthesize wiredHeadset = _wiredHeadset;
@synthesize btHeadset = _btHeadset;
- (instancetype)init {
  self = [super init];
  if (self) {
    _buildIn = [[VexoAudioModeStrategyOption alloc] initWithType:1 micOff:0];
    _wiredHeadset = [[VexoAudioModeStrategyOption alloc] initWithType:0
                                                               micOff:0];
    _btHeadset = [[VexoAudioModeStrategyOption alloc] initWithType:0 micOff:0];
  }
  return self;
}
- (instancetype)initWithOption:(VexoAudioModeStrategyOption*)buildIn
                  wiredHeadset:(VexoAudioModeStrategyOption*)wiredHeadset
                     btHeadset:(VexoAudioModeStrategyOption*)btHeadset {
  self = [super init];
  if (self) {
    _buildIn = [buildIn copy];
    _wiredHeadset = [wiredHeadset copy];
    _btHeadset = [btHeadset copy];
  }
  return self;
}
- (void)dealloc {
  [_buildIn release];
  [_wiredHeadset release];
  [_btHeadset release];
  [super dealloc];
}
@end

namespace vexo {
namespace objc_audio {

FormatValues FormatValuesOf(VexoAudioStreamFormat* format) {
  FormatValues values;
  if (!format)
    return values;
  values.sample_rate = [format sampleRate];
  values.channel_num = [format channelNum];
  values.bitrate_bps = [format bitrateBps];
  values.frame_size_ms = [format frameSizeMs];
  values.codec_type = static_cast<int64_t>([format codecType]);
  return values;
}

BlockValues BlockValuesOf(VexoAudioStreamBuffer* buffer) {
  BlockValues block;
  if (!buffer)
    return block;
  block.data = [buffer data];
  block.length = [buffer length];
  block.timestamp = [buffer timestamp];
  block.format = FormatValuesOf([buffer streamFormat]);
  return block;
}

void StoreBlockValues(const BlockValues& block,
                      VexoAudioStreamBuffer* buffer,
                      VexoAudioStreamFormat* format) {
  [buffer setData:block.data];
  [buffer setLength:block.length];
  [buffer setTimestamp:block.timestamp];
  [format setChannelNum:block.format.channel_num];
  [format setSampleRate:block.format.sample_rate];
  [format setCodecType:static_cast<NSInteger>(block.format.codec_type)];
  [format setBitrateBps:block.format.bitrate_bps];
}

ModeOption ModeOptionOf(VexoAudioModeStrategyOption* option) {
  ModeOption record;
  record.mic_on = [option micOn] != 0 ? 1 : 0;
  record.mic_off = [option micOff] != 0 ? 1 : 0;
  return record;
}

}  // namespace objc_audio
}  // namespace vexo
