// The virtual loopback capture of VexoAudioScreenDeviceMac over the
// simulated HAL.
#include <memory>
#include <string>
#include <vector>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/screen_audio_au_mac.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/simulated_core_audio_hal.h"

namespace vexo {
namespace {

using device_test::SimulatedCoreAudioHal;
using device_test::SimulatedDevice;
using device_test::SimulatedPcmFormat;

class FirstSampleTransport : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t frames,
                                  size_t bytes_per_sample,
                                  size_t channels,
                                  uint32_t rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    first_samples.push_back(s[0]);
    last_right.push_back(s[2 * frames - 1]);
    last_frames = frames;
    last_channels = channels;
    last_bytes_per_sample = bytes_per_sample;
    last_rate = rate;
    return 0;
  }
  void on_recording_state(bool) override {}
  std::vector<int16_t> first_samples;
  std::vector<int16_t> last_right;
  size_t last_frames = 0;
  size_t last_channels = 0;
  size_t last_bytes_per_sample = 0;
  uint32_t last_rate = 0;
};

class MessageCollector : public AudioScreenMessageSink {
 public:
  void on_screen_device_message(
      std::unique_ptr<nbr::NBRMessage> message) override {
    messages.push_back(std::move(message));
  }
  // The system error codes of the API reports with this API name.
  std::vector<int32_t> Codes(const std::string& api) const {
    std::vector<int32_t> codes;
    for (const auto& m : messages) {
      if (m->type() == 2106 && m->fields().get_text(2103).value_or("") == api)
        codes.push_back(m->fields().get_int(2106).value_or(-99));
    }
    return codes;
  }
  size_t Count(int32_t type) const {
    size_t n = 0;
    for (const auto& m : messages)
      n += m->type() == type ? 1 : 0;
    return n;
  }
  std::vector<std::unique_ptr<nbr::NBRMessage>> messages;
};

class ScreenAudioCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loopback = SimulatedCoreAudioHal::MakeDevice(40, kSorlinAudioDeviceUid,
                                                      "Loopback", 2, 2);
    loopback.transport = kAudioDeviceTransportTypeVirtual;
    hal_.AddDevice(loopback);
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(20, "spk", "Speaker", 0, 2));
    hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(30, "usb", "USB", 1, 1));
    hal_.SetDefault(false, 20);
    hal_.AddBox("SorlinBox_UID", 500);
    hal_.set_capture_signal([](uint64_t, uint32_t channel) {
      return static_cast<int16_t>(channel == 0 ? 1000 : -1000);
    });
    device_.SetEventSink(&messages_);
    device_.set_audio_transport(&transport_);
    guid_ = kSorlinAudioDeviceUid;
    device_.SetDeviceGuid(guid_.c_str());
  }

  SimulatedCoreAudioHal hal_;
  MessageCollector messages_;
  FirstSampleTransport transport_;
  std::string guid_;
  VexoAudioScreenDeviceMac device_;
};

TEST_F(ScreenAudioCaptureTest, FadesInOverTheFirst150Callbacks) {
  ASSERT_EQ(0, device_.StartCapture());
  EXPECT_TRUE(device_.IsCapturing());
  EXPECT_EQ(480u, device_.input_buffer_frame_size());
  const auto unit = hal_.last_unit();
  EXPECT_EQ(40u, unit.device);
  EXPECT_TRUE(unit.input_enabled);
  EXPECT_EQ(2u, unit.client_format.mChannelsPerFrame);
  EXPECT_EQ(1u, messages_.Count(2109));  // the selection message

  hal_.RunCaptureCallbacks(200);
  ASSERT_EQ(200u, transport_.first_samples.size());
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(0, transport_.first_samples[i]) << i;
  EXPECT_EQ(10, transport_.first_samples[50]);          // callback 51: x 0.01
  EXPECT_EQ(-10, transport_.last_right[50]);            // truncated toward zero
  EXPECT_NEAR(1000, transport_.first_samples[149], 1);  // callback 150
  for (int i = 150; i < 200; ++i)
    ASSERT_EQ(1000, transport_.first_samples[i]) << i;
  EXPECT_EQ(480u, transport_.last_frames);
  EXPECT_EQ(2u, transport_.last_channels);
  EXPECT_EQ(2u, transport_.last_bytes_per_sample);
  EXPECT_EQ(48000u, transport_.last_rate);
  // One report of the first frame, not one per callback.
  EXPECT_EQ(1u, messages_.Codes("AudioUnitRender").size());

  // A second start fails and leaves the run alone.
  EXPECT_EQ(-1, device_.StartCapture());
  EXPECT_TRUE(device_.IsCapturing());
  EXPECT_EQ(0, device_.StopCapture());
  EXPECT_FALSE(device_.IsCapturing());
  EXPECT_EQ(0u, hal_.unit_count());
  EXPECT_EQ(0u, hal_.listener_count());

  // Every run fades in again.
  transport_.first_samples.clear();
  ASSERT_EQ(0, device_.StartCapture());
  hal_.RunCaptureCallbacks(1);
  EXPECT_EQ(0, transport_.first_samples[0]);
  device_.StopCapture();
}

TEST_F(ScreenAudioCaptureTest, BufferFrameSizeFollowsTheRate) {
  hal_.UpdateDevice(40, [](SimulatedDevice& d) {
    d.input.format = SimulatedPcmFormat(44100, 2);
  });
  ASSERT_EQ(0, device_.StartCapture());
  EXPECT_EQ(441u, device_.input_buffer_frame_size());
  device_.StopCapture();
}

TEST_F(ScreenAudioCaptureTest, StartFailures) {
  device_.SetDeviceGuid("missing");
  EXPECT_EQ(-1, device_.StartCapture());
  device_.SetDeviceGuid(kSorlinAudioDeviceUid);
  hal_.FailUnitCall("Initialize", kAudioHardwareUnspecifiedError);
  EXPECT_EQ(-1, device_.StartCapture());
  EXPECT_EQ(0u, hal_.unit_count());
  EXPECT_EQ((std::vector<int32_t>{-13}),
            messages_.Codes("AudioUnitInitialize"));
  hal_.FailUnitCall("Initialize", 0);
  hal_.FailUnitCall("Start", kAudioHardwareUnspecifiedError);
  EXPECT_EQ(-1, device_.StartCapture());
  EXPECT_EQ((std::vector<int32_t>{-10}),
            messages_.Codes("AudioOutputUnitStart"));
  EXPECT_FALSE(device_.IsCapturing());
  // Still initialised: the stop releases the unit.
  EXPECT_EQ(1u, hal_.unit_count());
  EXPECT_EQ(0, device_.StopCapture());
  EXPECT_EQ(0u, hal_.unit_count());
}

TEST_F(ScreenAudioCaptureTest, RateChangeAsksForRestartOnlyWhileCapturing) {
  const AudioObjectPropertyAddress input = {kAudioDevicePropertyStreamFormat,
                                            kAudioObjectPropertyScopeInput, 0};
  ASSERT_EQ(0, device_.StartCapture());
  hal_.UpdateDevice(40, [](SimulatedDevice& d) {
    d.input.format = SimulatedPcmFormat(48000, 1);  // channels only
  });
  hal_.Notify(40, input);
  EXPECT_TRUE(messages_.Codes("HandleStreamFormatChange").empty());
  hal_.UpdateDevice(40, [](SimulatedDevice& d) {
    d.input.format = SimulatedPcmFormat(96000, 2);
  });
  hal_.Notify(40, {kAudioDevicePropertyStreamFormat,
                   kAudioObjectPropertyScopeOutput, 0});
  EXPECT_TRUE(messages_.Codes("HandleStreamFormatChange").empty());
  hal_.Notify(40, input);
  EXPECT_EQ((std::vector<int32_t>{-23}),
            messages_.Codes("HandleStreamFormatChange"));
  device_.StopCapture();
  // Not capturing: only logged (the listener is gone anyway).
  EXPECT_EQ(0, device_.HandleStreamFormatChange(40, input));
  EXPECT_EQ(1u, messages_.Codes("HandleStreamFormatChange").size());
}

TEST_F(ScreenAudioCaptureTest, VirtualDeviceChecksAndRouting) {
  EXPECT_EQ(0, device_.isVSoundCardExist(kSorlinAudioDeviceUid));
  EXPECT_EQ(-12, device_.isVSoundCardExist("usb"));
  EXPECT_EQ(-8, device_.isVSoundCardExist(""));
  EXPECT_EQ(-8, device_.isVSoundCardExist("missing"));
  EXPECT_EQ((std::vector<int32_t>{-12, -8, -8}),
            messages_.Codes("isVSoundCardExist"));

  EXPECT_EQ("spk", device_.getDefaultPlayDeviceGuid());
  device_.SetVirtualDeviceAcquired(true);
  EXPECT_TRUE(hal_.box_acquired(500));
  device_.setSysDefaultSpeaker(kSorlinAudioDeviceUid);
  EXPECT_EQ(40u, hal_.default_device(false));
  device_.setSysDefaultSpeaker("missing");  // silent, nothing changes
  EXPECT_EQ(40u, hal_.default_device(false));
  device_.setSysDefaultSpeaker("spk");
  device_.SetVirtualDeviceAcquired(false);
  EXPECT_FALSE(hal_.box_acquired(500));
  EXPECT_EQ(20u, hal_.default_device(false));
}

TEST_F(ScreenAudioCaptureTest, ForwardsVolumeOfTheSelectedPlayoutDevice) {
  const struct {
    int32_t event;
    const char* uid;
    int32_t type;
    bool forwarded;
  } cases[] = {
      {5111, kSorlinAudioDeviceUid, 0, true},
      {5110, kSorlinAudioDeviceUid, 0, true},
      {5111, "spk", 0, false},
      {5111, kSorlinAudioDeviceUid, 1, false},
      {5200, kSorlinAudioDeviceUid, 0, false},
  };
  for (const auto& c : cases) {
    messages_.messages.clear();
    auto message = std::make_unique<nbr::NBRMessage>(2109);
    message->fields().set(2016, nbr::NbrMessageValue::FromInt32(128));
    message->fields().set(2017, nbr::NbrMessageValue::FromBool(true));
    message->fields().set_text(2011, c.uid);
    message->fields().set(2013, nbr::NbrMessageValue::FromInt32(c.type));
    device_.on_event(c.event, 0, message);
    ASSERT_EQ(c.forwarded ? 1u : 0u, messages_.messages.size()) << c.uid;
    if (c.forwarded) {
      const auto& f = messages_.messages[0]->fields();
      EXPECT_EQ(128, f.get_int(2016).value_or(-1));
      EXPECT_TRUE(f.get_bool(2017).value_or(false));
      EXPECT_FALSE(f.get_bool(2018).value_or(true));
    }
  }
}

}  // namespace
}  // namespace vexo
