#include "audio/vexo_audio_streams.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(VexoAudioStreamsTest, InputOptionsCheckedByKeyAndType) {
  VexoAudioInputStreamImpl stream;
  struct Case {
    int32_t key;
    VaeValue value;
    int32_t result;
  } cases[] = {
      {10001, VaeValue(true), 0},        {10008, VaeValue(false), 0},
      {10012, VaeValue(true), 0},        {10017, VaeValue(true), 0},
      {10009, VaeValue(int32_t{5}), 0},  {10015, VaeValue(int32_t{1}), 0},
      {10016, VaeValue(uint32_t{1}), 0}, {40000, VaeValue(int32_t{7}), 0},
      {99999, VaeValue(true), 0},        {10009, VaeValue(true), -2},
      {10001, VaeValue(int32_t{1}), -2}, {10016, VaeValue(int32_t{1}), -2},
      {10010, VaeValue(true), -2},       {100000, VaeValue(true), -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, stream.set_value(c.key, c.value)) << c.key;
  EXPECT_TRUE(stream.has_value(40000));
  EXPECT_FALSE(stream.has_value(10010));
}

TEST(VexoAudioStreamsTest, OutputTakesOnlyItsOption) {
  VexoAudioOutputStreamImpl stream(3);
  EXPECT_EQ(0, stream.set_value(30003, VaeValue(true)));
  EXPECT_EQ(-2, stream.set_value(30003, VaeValue(int32_t{1})));
  EXPECT_EQ(-2, stream.set_value(30004, VaeValue(true)));
  EXPECT_EQ(3, stream.id());
  stream.set_gain(85);
  EXPECT_EQ(85, stream.gain());
}

class CountingSink : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer&) override {
    ++frames;
    return 0;
  }
  int frames = 0;
};

TEST(VexoAudioStreamsTest, InputDeliversToItsSinkOnly) {
  VexoAudioInputStreamImpl stream;
  VaeAudioBuffer buffer;
  EXPECT_EQ(-1, stream.deliver_encoded_frame(buffer));
  CountingSink sink;
  stream.set_input_stream_sink(&sink);
  EXPECT_EQ(0, stream.deliver_encoded_frame(buffer));
  stream.set_input_stream_sink(nullptr);
  EXPECT_EQ(-1, stream.deliver_encoded_frame(buffer));
  EXPECT_EQ(1, sink.frames);
  EXPECT_EQ(-2, stream.start_stream());  // no format yet
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.codec_type = 10001;
  format.bitrate_bps = 32000;
  ASSERT_EQ(0, stream.apply_stream_format(format));
  EXPECT_EQ(0, stream.start_stream());
  EXPECT_EQ(-3, stream.start_stream());  // already started
  EXPECT_TRUE(stream.started());
  EXPECT_EQ(0, stream.stop_stream());
  EXPECT_EQ(-3, stream.stop_stream());  // already stopped
  EXPECT_FALSE(stream.started());
}

}  // namespace
}  // namespace vexo
