// The external record and render devices: 10 ms blocks through the fine
// buffer, following the pushed format, start and stop events.
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/audio_record_external.h"
#include "audio/device/mac/audio_render_external.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {
namespace {

class ExternalEventCodes : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    codes.push_back(key);
    EXPECT_EQ(0, value);
    EXPECT_EQ(nullptr, message);
  }
  std::vector<int32_t> codes;
};

class ExternalBlocks : public AudioInputTransport, public AudioOutputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t,
                                  size_t channels,
                                  uint32_t rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    recorded.insert(recorded.end(), s, s + samples_per_channel * channels);
    blocks.push_back({samples_per_channel, channels, rate});
    return 0;
  }
  void on_recording_state(bool) override {}
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t* elapsed_ms,
                          int64_t*,
                          bool) override {
    auto* out = static_cast<int16_t*>(buffer);
    samples_out = samples_per_channel * channels;
    for (size_t i = 0; i < samples_out; ++i)
      out[i] = next++;
    blocks.push_back({samples_per_channel, channels, rate});
    *elapsed_ms = static_cast<int64_t>(blocks.size());
    return 0;
  }
  void on_playout_state(bool) override {}
  struct Block {
    size_t samples_per_channel;
    size_t channels;
    uint32_t rate;
    bool operator==(const Block& o) const {
      return samples_per_channel == o.samples_per_channel &&
             channels == o.channels && rate == o.rate;
    }
  };
  std::vector<int16_t> recorded;
  std::vector<Block> blocks;
  int16_t next = 1;
};

VaeAudioBuffer ExternalPcm(std::vector<int16_t>* samples,
                           int32_t rate,
                           int channels) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = rate;
  buffer.format.channel_num = channels;
  buffer.format.codec_type = 10000;
  return buffer;
}

std::vector<int16_t> ExternalRamp(size_t count, int16_t from) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>(from + i);
  return out;
}

class AudioExternalDevicesTest : public ::testing::Test {
 protected:
  AudioExternalDevicesTest() {
    buffer_.attach_audio_input(&transport_);
    buffer_.attach_audio_output(&transport_);
    record_.attach_audio_buffer(&buffer_);
    render_.attach_audio_buffer(&buffer_);
  }

  AudioDeviceParameters config_;
  ExternalEventCodes events_;
  AudioDeviceBuffer buffer_{nullptr};
  ExternalBlocks transport_;
  AudioRecordExternal record_{&config_, &events_};
  AudioRenderExternal render_{&config_, &events_};
};

TEST_F(AudioExternalDevicesTest, FixedAnswers) {
  int32_t layer = 0;
  EXPECT_EQ(0, record_.active_audio_layer(&layer));
  EXPECT_EQ(15, layer);
  layer = 0;
  EXPECT_EQ(0, render_.active_audio_layer(&layer));
  EXPECT_EQ(15, layer);
  EXPECT_EQ(-5, record_.set_device(1, "10"));
  EXPECT_EQ(-5, render_.check_device(0, "10"));
  uint16_t delay = 0;
  EXPECT_EQ(0, render_.playout_delay(&delay));
  EXPECT_EQ(30, delay);
  EXPECT_EQ("", record_.current_device_id());
  EXPECT_TRUE(events_.codes.empty());
}

TEST_F(AudioExternalDevicesTest, StartOnceStopEveryTime) {
  EXPECT_EQ(0, record_.start(1));
  EXPECT_EQ(0, record_.start(1));
  EXPECT_TRUE(record_.is_started(1));
  EXPECT_EQ(0, render_.start(0));
  EXPECT_EQ(0, render_.start(0));
  EXPECT_EQ(0, record_.stop(1));
  EXPECT_EQ(0, record_.stop(1));
  EXPECT_FALSE(record_.is_started(1));
  EXPECT_EQ(0, render_.stop(0));
  EXPECT_EQ(0, render_.stop(0));
  EXPECT_EQ((std::vector<int32_t>{1100, 1200, 1103, 1103, 1203, 1203}),
            events_.codes);
}

TEST_F(AudioExternalDevicesTest, RecordCutsPushesIntoTenMsBlocks) {
  std::vector<int16_t> pcm = ExternalRamp(882, 1);
  VaeAudioBuffer push = ExternalPcm(&pcm, 44100, 2);
  EXPECT_EQ(-3, record_.push_external_audio_buffer(&push, nullptr));
  ASSERT_EQ(0, record_.start(1));
  // The first push sets the device buffer's format.
  ASSERT_EQ(0, record_.push_external_audio_buffer(&push, nullptr));
  EXPECT_EQ(44100, buffer_.RecordingSampleRate());
  EXPECT_EQ(2u, buffer_.RecordingChannels());
  ASSERT_EQ(1u, transport_.blocks.size());
  EXPECT_EQ((ExternalBlocks::Block{441, 2, 44100}), transport_.blocks[0]);
  EXPECT_EQ(pcm, transport_.recorded);
  // 5 ms pushes: a block every second push, samples in order.
  std::vector<int16_t> all = pcm;
  for (int i = 0; i < 4; ++i) {
    std::vector<int16_t> half =
        ExternalRamp(441, static_cast<int16_t>(1000 * i));
    VaeAudioBuffer p = ExternalPcm(&half, 44100, 2);
    ASSERT_EQ(0, record_.push_external_audio_buffer(&p, nullptr));
    EXPECT_EQ(1u + (i + 1) / 2, transport_.blocks.size()) << i;
    all.insert(all.end(), half.begin(), half.end());
  }
  EXPECT_EQ(all, transport_.recorded);
  // An odd last octet is no sample: 3 octets push one sample.
  VaeAudioBuffer odd = ExternalPcm(&pcm, 44100, 2);
  odd.length = 3;
  EXPECT_EQ(0, record_.push_external_audio_buffer(&odd, nullptr));
  EXPECT_EQ(all.size(), transport_.recorded.size());
  VaeAudioBuffer none = ExternalPcm(&pcm, 44100, 2);
  none.payload = nullptr;
  EXPECT_EQ(-2, record_.push_external_audio_buffer(&none, nullptr));
  ASSERT_EQ(0, record_.stop(1));
  EXPECT_EQ(-3, record_.push_external_audio_buffer(&push, nullptr));
}

TEST_F(AudioExternalDevicesTest, RecordFormatChangeDropsTheOldCache) {
  ASSERT_EQ(0, record_.start(1));
  std::vector<int16_t> stereo = ExternalRamp(480, 1);  // 5 ms at 48 kHz stereo
  VaeAudioBuffer first = ExternalPcm(&stereo, 48000, 2);
  ASSERT_EQ(0, record_.push_external_audio_buffer(&first, nullptr));
  EXPECT_TRUE(transport_.blocks.empty());
  std::vector<int16_t> mono = ExternalRamp(160, 5000);  // 10 ms at 16 kHz mono
  VaeAudioBuffer second = ExternalPcm(&mono, 16000, 1);
  ASSERT_EQ(0, record_.push_external_audio_buffer(&second, nullptr));
  ASSERT_EQ(1u, transport_.blocks.size());
  EXPECT_EQ((ExternalBlocks::Block{160, 1, 16000}), transport_.blocks[0]);
  EXPECT_EQ(mono, transport_.recorded);
  EXPECT_EQ(16000, buffer_.RecordingSampleRate());
  EXPECT_EQ(1u, buffer_.RecordingChannels());
}

TEST_F(AudioExternalDevicesTest, RenderFillsPullsFromTenMsBlocks) {
  // Stopped: exactly `length` bytes of silence, nothing asked.
  std::vector<int16_t> out(240, -7);
  VaeAudioBuffer pull = ExternalPcm(&out, 48000, 1);
  pull.length = 200;  // a shorter pull than the array
  int64_t timing = 42;
  ASSERT_EQ(0, render_.push_external_audio_buffer(&pull, &timing));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 100,
                          [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::all_of(out.begin() + 100, out.end(),
                          [](int16_t s) { return s == -7; }));
  EXPECT_EQ(42, timing);
  EXPECT_TRUE(transport_.blocks.empty());

  ASSERT_EQ(0, render_.start(0));
  pull.length = out.size() * 2;  // 5 ms pulls: a block every second pull
  std::vector<int16_t> played;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, render_.push_external_audio_buffer(&pull, &timing));
    played.insert(played.end(), out.begin(), out.end());
    EXPECT_EQ(static_cast<size_t>(i / 2 + 1), transport_.blocks.size());
  }
  EXPECT_EQ(ExternalRamp(960, 1), played);
  EXPECT_EQ(2, timing);
  EXPECT_EQ((ExternalBlocks::Block{480, 1, 48000}), transport_.blocks[0]);
  EXPECT_EQ(48000, buffer_.PlayoutSampleRate());
  // More than the payload holds: refused.
  pull.capacity = 100;
  EXPECT_EQ(-2, render_.push_external_audio_buffer(&pull, &timing));
}

}  // namespace
}  // namespace vexo
