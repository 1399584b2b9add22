#include "sdk/objc/vexo_audio_engine_values.h"

#include <gtest/gtest.h>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_audio_engine.h"

namespace vexo {
namespace objc_audio {
namespace {

VexoAudioStreamFormat* Format(int rate,
                              int channels,
                              int bitrate,
                              int frame_ms,
                              NSInteger codec) {
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  format.sampleRate = rate;
  format.channelNum = channels;
  format.bitrateBps = bitrate;
  format.frameSizeMs = frame_ms;
  format.codecType = codec;
  return format;
}

TEST(AudioEngineValuesTest, NewObjectsStartAtZero) {
  ObjcBridgeScope scope;
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  EXPECT_EQ(0, [format getSampleRate]);
  EXPECT_EQ(0, [format getChannelNum]);
  EXPECT_EQ(0, [format getCodecType]);
  EXPECT_EQ(0, format.bitrateBps);
  EXPECT_EQ(0, format.frameSizeMs);
  VexoAudioStreamBuffer* buffer = [VexoAudioStreamBuffer alloc];
  [buffer initWithComponents:nullptr format:format];
  EXPECT_EQ(nullptr, buffer.data);
  EXPECT_EQ(0, [buffer getLength]);
  EXPECT_EQ(0u, [buffer getTimeStamp]);
  EXPECT_EQ(format, [buffer getStreamFormat]);
  [buffer release];
}

TEST(AudioEngineValuesTest, ANewFormatBecomesTheRecordsDefaults) {
  ObjcBridgeScope scope;
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  const StreamFormatRecord record =
      MakeStreamFormatRecord(FormatValuesOf(format), StreamKind::kInput);
  EXPECT_EQ(0, record.sample_rate);
  EXPECT_EQ(0, record.channels);
  EXPECT_EQ(0, record.bitrate);
  EXPECT_EQ(0, record.fourth);
  EXPECT_EQ(20, record.frame_length);
  EXPECT_EQ(5, record.sixth);
  EXPECT_EQ(-1, record.seventh);
  EXPECT_EQ(0, record.codec);
  EXPECT_FALSE(record.flag);
}

TEST(AudioEngineValuesTest, FrameLengthAndCodecByStreamKind) {
  ObjcBridgeScope scope;
  struct Case {
    int frame_ms;
    NSInteger codec;
    StreamKind kind;
    int want_frame;
    int want_codec;
  } cases[] = {
      {30, 10001, StreamKind::kInput, 30, 10001},
      {30, 10001, StreamKind::kOutput, 20, 10001},
      {30, 10001, StreamKind::kAux, 20, 10001},
      {25, 10000, StreamKind::kInput, 20, 10000},
      {0, 10004, StreamKind::kInput, 20, 10004},
      {-10, 10000, StreamKind::kInput, 20, 10000},
      {40, 10005, StreamKind::kInput, 40, 0},
      {20, 42, StreamKind::kInput, 20, 0},
      {20, 9999, StreamKind::kOutput, 20, 0},
  };
  for (const Case& c : cases) {
    const StreamFormatRecord record = MakeStreamFormatRecord(
        FormatValuesOf(Format(48000, 2, 64000, c.frame_ms, c.codec)), c.kind);
    EXPECT_EQ(c.want_frame, record.frame_length) << c.frame_ms;
    EXPECT_EQ(c.want_codec, record.codec) << c.codec;
    EXPECT_EQ(48000, record.sample_rate);
    EXPECT_EQ(2, record.channels);
    EXPECT_EQ(64000, record.bitrate);
  }
}

TEST(AudioEngineValuesTest, PushedBuffersKeepTheirCodecAndOnlyTheirFormat) {
  ObjcBridgeScope scope;
  char samples[8] = {0};
  for (NSInteger codec : {NSInteger{10005}, NSInteger{42}}) {
    VexoAudioStreamFormat* format = Format(16000, 1, 32000, 30, codec);
    VexoAudioStreamBuffer* buffer = [VexoAudioStreamBuffer alloc];
    [buffer initWithComponents:samples format:format];
    buffer.length = 8;
    buffer.timestamp = 77;
    const PushBufferRecord record = MakePushBufferRecord(BlockValuesOf(buffer));
    EXPECT_EQ(samples, record.data);
    EXPECT_EQ(8, record.length);
    EXPECT_EQ(77u, record.timestamp);
    EXPECT_EQ(16000, record.format.sample_rate);
    EXPECT_EQ(1, record.format.channels);
    EXPECT_EQ(codec, record.format.codec);
    // Bitrate and frame length are not taken from a pushed buffer.
    EXPECT_EQ(0, record.format.bitrate);
    EXPECT_EQ(20, record.format.frame_length);
    [buffer release];
  }
}

TEST(AudioEngineValuesTest, BadPushedBlocksAreNamed) {
  char samples[4] = {0};
  struct Case {
    char* data;
    int32_t length;
    int32_t channels;
    bool refused;
  } cases[] = {
      {nullptr, 4, 1, true},  {samples, 0, 1, true}, {samples, -2, 1, true},
      {samples, 3, 2, true},  {samples, 1, 0, true}, {samples, 2, 1, false},
      {samples, 4, 2, false},
  };
  for (const Case& c : cases) {
    BlockValues block;
    block.data = c.data;
    block.length = c.length;
    block.format.channel_num = c.channels;
    EXPECT_EQ(c.refused, PushBlockProblem(block) != nullptr)
        << c.length << " " << c.channels;
  }
}

TEST(AudioEngineValuesTest, OptionCopiesAreDistinctAndTablesKeepCopies) {
  ObjcBridgeScope scope;
  VexoAudioModeStrategyOption* option =
      [[[VexoAudioModeStrategyOption alloc] initWithType:3
                                                  micOff:4] autorelease];
  VexoAudioModeStrategyOption* copy = [[option copy] autorelease];
  EXPECT_NE(option, copy);
  EXPECT_EQ(3, copy.micOn);
  EXPECT_EQ(4, copy.micOff);

  VexoAudioModeStrategyTable* table =
      [[[VexoAudioModeStrategyTable alloc] initWithOption:option
                                             wiredHeadset:nil
                                                btHeadset:option] autorelease];
  option.micOn = 0;
  EXPECT_EQ(3, table.buildIn.micOn);
  EXPECT_EQ(3, table.btHeadset.micOn);
  EXPECT_NE(table.buildIn, table.btHeadset);
  EXPECT_EQ(nil, table.wiredHeadset);
}

TEST(AudioEngineValuesTest, ModeOptionsConvertToOnesAndZeros) {
  ObjcBridgeScope scope;
  VexoAudioEngine* engine = [VexoAudioEngine sharedInstance];
  VexoAudioModeStrategyTable* table =
      [[[VexoAudioModeStrategyTable alloc] init] autorelease];
  struct {
    VexoAudioModeStrategyOption* option;
    int32_t on;
    int32_t off;
  } cases[] = {
      {table.buildIn, 1, 0},
      {table.wiredHeadset, 0, 0},
      {table.btHeadset, 0, 0},
      {[[[VexoAudioModeStrategyOption alloc] initWithType:7
                                                   micOff:-3] autorelease],
       1,
       1},
      {nil, 0, 0},
  };
  for (const auto& c : cases) {
    ModeOption record{5, 5};
    [engine convertAudioModeOption:c.option to:&record];
    EXPECT_EQ(c.on, record.mic_on);
    EXPECT_EQ(c.off, record.mic_off);
  }
}

}  // namespace
}  // namespace objc_audio
}  // namespace vexo
