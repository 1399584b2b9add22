#include <string.h>

#include <vector>

#include "audio/device/mac/screen_audio_au_mac.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

class BlockRecorder : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t frames,
                                  size_t bytes_per_frame,
                                  size_t channels,
                                  uint32_t rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    blocks.emplace_back(s, s + frames * channels);
    last_bytes_per_frame = bytes_per_frame;
    last_rate = rate;
    return 0;
  }
  void on_recording_state(bool) override {}
  std::vector<std::vector<int16_t>> blocks;
  size_t last_bytes_per_frame = 0;
  uint32_t last_rate = 0;
};

// Pushes `count` samples counting up from `first`.
int32_t Push(VexoAudioScreenDeviceExternal& device,
             int32_t rate,
             int32_t channels,
             size_t count,
             int16_t first) {
  std::vector<int16_t> pcm(count);
  for (size_t i = 0; i < count; ++i)
    pcm[i] = static_cast<int16_t>(first + i);
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(pcm.data());
  buffer.length = count * 2;
  buffer.format.sample_rate = rate;
  buffer.format.channel_num = channels;
  return device.push_external_screen_buffer(&buffer);
}

TEST(ExternalScreenAudioDeviceTest, CutsPushesIntoTenMsBlocks) {
  const struct {
    int32_t rate;
    int32_t channels;
    size_t samples_per_push;
    size_t blocks_per_push;
    size_t block;
  } cases[] = {
      {48000, 2, 960, 1, 960},  // 10 ms stereo: one block per push
      {44100, 1, 882, 2, 441},  // 20 ms mono: two blocks per push
      {16000, 1, 240, 0, 160},  // 15 ms: blocks straddle the pushes
  };
  for (const auto& c : cases) {
    VexoAudioScreenDeviceExternal device;
    BlockRecorder recorder;
    device.set_audio_transport(&recorder);
    ASSERT_EQ(0, device.StartCapture());
    int16_t next = 0;
    for (int push = 0; push < 4; ++push) {
      ASSERT_EQ(0, Push(device, c.rate, c.channels, c.samples_per_push, next));
      next = static_cast<int16_t>(next + c.samples_per_push);
    }
    const size_t expected_blocks = 4 * c.samples_per_push / c.block;
    ASSERT_EQ(expected_blocks, recorder.blocks.size()) << c.rate;
    int16_t expected = 0;
    for (const auto& block : recorder.blocks) {
      ASSERT_EQ(c.block, block.size());
      for (int16_t sample : block)
        ASSERT_EQ(expected++, sample);
    }
    EXPECT_EQ(2u * c.channels, recorder.last_bytes_per_frame);
    EXPECT_EQ(static_cast<uint32_t>(c.rate), recorder.last_rate);
    EXPECT_EQ(4 * c.samples_per_push * 2, device.total_pushed_bytes());
  }
}

TEST(ExternalScreenAudioDeviceTest, OddStereoPushLosesItsLastSample) {
  VexoAudioScreenDeviceExternal device;
  BlockRecorder recorder;
  device.set_audio_transport(&recorder);
  device.StartCapture();
  ASSERT_EQ(0, Push(device, 48000, 2, 961, 0));  // the 961st is dropped
  ASSERT_EQ(0, Push(device, 48000, 2, 960, 1000));
  ASSERT_EQ(2u, recorder.blocks.size());
  EXPECT_EQ(1000, recorder.blocks[1][0]);
}

TEST(ExternalScreenAudioDeviceTest, StoppedRefusesAndRestartDropsHalfBlocks) {
  VexoAudioScreenDeviceExternal device;
  BlockRecorder recorder;
  device.set_audio_transport(&recorder);
  EXPECT_EQ(-1, Push(device, 48000, 2, 960, 0));
  EXPECT_EQ(0u, device.total_pushed_bytes());
  device.StartCapture();
  ASSERT_EQ(0, Push(device, 48000, 2, 480, 0));  // half a block
  device.StopCapture();
  EXPECT_FALSE(device.IsCapturing());
  device.StartCapture();
  ASSERT_EQ(0, Push(device, 48000, 2, 960, 500));
  ASSERT_EQ(1u, recorder.blocks.size());
  EXPECT_EQ(500, recorder.blocks[0][0]);
  // Formats without a 10 ms block are refused.
  EXPECT_EQ(-1, Push(device, 50, 1, 10, 0));
  EXPECT_EQ(-1, Push(device, 48000, 0, 10, 0));
  EXPECT_EQ(-1, device.push_external_screen_buffer(nullptr));
  // Without a transport blocks are cut and dropped.
  device.clear_audio_transport();
  EXPECT_EQ(0, Push(device, 48000, 2, 960, 0));
  EXPECT_EQ(1u, recorder.blocks.size());
}

TEST(ExternalScreenAudioDeviceTest, FixedAnswers) {
  VexoAudioScreenDeviceExternal device;
  EXPECT_TRUE(device.IsExternalSource());
  EXPECT_EQ(-1, device.SetDeviceGuid("x"));
  EXPECT_EQ(0, device.isVSoundCardExist("x"));
  EXPECT_EQ("external_screen", device.getDefaultPlayDeviceGuid());
}

}  // namespace
}  // namespace vexo
