#include "audio/device/mac/screen_audio_au_mac.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

class ScreenTestTransport : public AudioInputTransport {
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
    received.assign(s, s + spc * channels);
    last_rate = rate;
    return 0;
  }
  void on_recording_state(bool) override {}
  std::vector<int16_t> received;
  uint32_t last_rate = 0;
};

TEST(ScreenAudioDeviceTest, PlatformDeviceRefusesToCaptureAndCopiesGuid) {
  VexoAudioScreenDeviceMac device;
  EXPECT_EQ(-1, device.StartCapture());
  EXPECT_FALSE(device.IsCapturing());
  EXPECT_EQ(-8, device.isVSoundCardExist("SorlinAudioDevice_UID"));
  char guid[] = "SorlinAudioDevice_UID";
  device.SetDeviceGuid(guid);
  guid[0] = 'X';  // the caller rewrites its text; the device kept a copy
  EXPECT_EQ("SorlinAudioDevice_UID", device.device_guid());
}

TEST(ScreenAudioDeviceTest, ExternalDevicePassesPushedPcmWhileCapturing) {
  VexoAudioScreenDeviceExternal device;
  ScreenTestTransport transport;
  device.set_audio_transport(&transport);
  std::vector<int16_t> pcm(960);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(i * 7);
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(pcm.data());
  buffer.length = pcm.size() * 2;
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 2;
  EXPECT_EQ(-1, device.push_external_screen_buffer(&buffer));  // not started
  ASSERT_EQ(0, device.StartCapture());
  EXPECT_EQ(0, device.push_external_screen_buffer(&buffer));
  EXPECT_EQ(pcm, transport.received);
  EXPECT_EQ(48000u, transport.last_rate);
  buffer.format.sample_rate = 50;  // below 100 Hz: no 10 ms block
  EXPECT_EQ(-1, device.push_external_screen_buffer(&buffer));
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 0;
  EXPECT_EQ(-1, device.push_external_screen_buffer(&buffer));
}

}  // namespace
}  // namespace vexo
