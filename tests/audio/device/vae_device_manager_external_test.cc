// External audio end to end through the device manager and the real device
// module: pushed capture PCM reaches the recording transport unchanged, and
// pulled playout PCM is what the playout transport gave.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "audio/device/vae_device_manager.h"

namespace vexo {
namespace {

class ExternalPathTransport : public AudioInputTransport,
                              public AudioOutputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t spc,
                                  size_t,
                                  size_t channels,
                                  uint32_t rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const int16_t* s = static_cast<const int16_t*>(samples);
    std::lock_guard<std::mutex> lock(mutex);
    recorded.insert(recorded.end(), s, s + spc * channels);
    rates.push_back(rate);
    return 0;
  }
  void on_recording_state(bool) override {}
  int32_t FillPlayoutData(size_t spc,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& out,
                          int64_t* elapsed_ms,
                          int64_t*,
                          bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    int16_t* d = static_cast<int16_t*>(buffer);
    out = spc * channels;
    for (size_t i = 0; i < out; ++i)
      d[i] = playout[(playout_pos + i) % playout.size()];
    playout_pos += out;
    *elapsed_ms = 1000 + static_cast<int64_t>(++blocks);
    return 0;
  }
  void on_playout_state(bool) override {}

  std::mutex mutex;
  std::vector<int16_t> recorded;
  std::vector<uint32_t> rates;
  std::vector<int16_t> playout;
  size_t playout_pos = 0;
  int blocks = 0;  // the timing value each block reports, less 1000
};

std::vector<int16_t> ExternalPathTone(size_t frames,
                                      int channels,
                                      double hz,
                                      int rate) {
  std::vector<int16_t> tone(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      tone[i * channels + c] = static_cast<int16_t>(
          std::lround(9000.0 * std::sin(2 * M_PI * hz * i / rate)) + c);
  return tone;
}

TEST(VaeDeviceManagerExternalPathTest, PcmPassesUnchangedBothWays) {
  VaeDeviceManagerContext context;
  VexoAudioDeviceManager manager(false, &context,
                                 std::make_unique<AudioDeviceModuleFactory>());
  manager.initialize();
  AudioDeviceModuleImpl* module = manager.current_audio_device();
  ASSERT_NE(nullptr, module);
  ExternalPathTransport transport;
  transport.playout = ExternalPathTone(1000, 1, 1000.0, 16000);
  module->attach_audio_input(&transport);
  module->attach_audio_output(&transport);

  // The external devices take PCM once started.
  ASSERT_EQ(0, manager.start_device(1));
  ASSERT_EQ(0, manager.start_device(0));

  const int kRate = 32000;
  const std::vector<int16_t> tone = ExternalPathTone(320 * 25, 2, 440, kRate);
  std::vector<int16_t> played;
  for (size_t f = 0; f < 25; ++f) {
    std::vector<int16_t> frame(tone.begin() + f * 640,
                               tone.begin() + (f + 1) * 640);
    VaeAudioBuffer push;
    push.payload = reinterpret_cast<uint8_t*>(frame.data());
    push.length = frame.size() * 2;
    push.format.sample_rate = kRate;
    push.format.channel_num = 2;
    push.format.codec_type = 10000;
    ASSERT_EQ(0, manager.push_external_record_frame(&push));

    std::vector<int16_t> out(160, -1);
    VaeAudioBuffer pull;
    pull.payload = reinterpret_cast<uint8_t*>(out.data());
    pull.length = out.size() * 2;
    pull.capacity = pull.length;
    pull.format.sample_rate = 16000;
    pull.format.channel_num = 1;
    pull.format.codec_type = 10000;
    ASSERT_EQ(0, manager.push_external_playout_frame(&pull));
    // One 10 ms block per pull; its timing value comes back.
    EXPECT_EQ(1001 + static_cast<int64_t>(f), pull.extra_b);
    played.insert(played.end(), out.begin(), out.end());
  }
  {
    std::lock_guard<std::mutex> lock(transport.mutex);
    EXPECT_EQ(tone, transport.recorded);
    EXPECT_EQ(25u, transport.rates.size());
    EXPECT_EQ(static_cast<uint32_t>(kRate), transport.rates.back());
  }
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(transport.playout[i % transport.playout.size()], played[i]) << i;
  EXPECT_TRUE(context.capture_running.load());
  EXPECT_TRUE(context.playout_running.load());
  module->dettach_audio_input();
  module->dettach_audio_output();
}

}  // namespace
}  // namespace vexo
