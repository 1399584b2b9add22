#include "audio/device/mac/audio_device_enumerator_mac.h"

#include <memory>
#include <string>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/simulated_core_audio_hal.h"
#include "tests/media_engine/log_capture.h"

namespace vexo {
namespace {

using device_test::SimulatedCoreAudioHal;

class ReportCollector : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t code,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    reports.push_back(
        {key, code,
         message ? message->fields().get_text(2103).value_or("") : ""});
  }
  struct Report {
    int32_t key;
    int32_t code;
    std::string step;
  };
  std::vector<Report> reports;
};

std::vector<std::string> Keys(const AudioDeviceEnumeratorMac::DeviceMap& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map)
    keys.push_back(entry.first);
  return keys;
}

class AudioDeviceEnumeratorMacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(42, "mic-a", "Mic A", 1, 0));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(100, "mic-b", "Mic B", 1, 0));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(7, "spk", "Speaker", 0, 2));
    hal_.SetDefault(false, 7);
  }
  std::unique_ptr<AudioDeviceEnumeratorMac> Make() {
    auto enumerator = std::make_unique<AudioDeviceEnumeratorMac>(
        std::make_shared<CoreAudioApi>());
    enumerator->init(&sink_);
    return enumerator;
  }

  SimulatedCoreAudioHal hal_;
  ReportCollector sink_;
};

TEST_F(AudioDeviceEnumeratorMacTest, KeysOrderAsTextsIndicesAsEnumerated) {
  auto enumerator = Make();
  // No default input: indices start at 0 in system order, no default flag.
  EXPECT_EQ((std::vector<std::string>{"100", "42"}),
            Keys(enumerator->record_devices()));
  EXPECT_EQ(0, enumerator->record_devices().at("42").index);
  EXPECT_EQ(1, enumerator->record_devices().at("100").index);
  EXPECT_FALSE(enumerator->record_devices().at("42").is_default);
  std::string name, id;
  ASSERT_EQ(0, enumerator->get_device_by_index(1, 0, &name, &id));
  EXPECT_EQ("Mic A", name);
  EXPECT_EQ("42", id);
  EXPECT_EQ(-8, enumerator->get_device_by_index(1, 5, &name, &id));
  EXPECT_EQ(-8, enumerator->get_device_by_option(1, 1, &name, &id));
  // The output-only device is not a record device; the record map has 2.
  EXPECT_EQ(2, enumerator->get_devices_num(1));
  EXPECT_EQ(1, enumerator->get_devices_num(0));
  EXPECT_EQ(-2, enumerator->get_devices_num(2));

  // With a default input it comes first.
  hal_.SetDefault(true, 100);
  enumerator = Make();
  EXPECT_EQ(0, enumerator->record_devices().at("100").index);
  EXPECT_TRUE(enumerator->record_devices().at("100").is_default);
  EXPECT_EQ(1, enumerator->record_devices().at("42").index);
  ASSERT_EQ(0, enumerator->get_device_by_option(1, 1, &name, &id));
  EXPECT_EQ("Mic B", name);
  EXPECT_EQ("100", id);
}

TEST_F(AudioDeviceEnumeratorMacTest, AtMost64EntriesPerDirection) {
  for (AudioDeviceID id = 1000; id < 1070; ++id) {
    hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(
        id, "in-" + std::to_string(id), "In", 1, 0));
  }
  auto enumerator = Make();
  EXPECT_EQ(64, enumerator->get_devices_num(1));
}

TEST_F(AudioDeviceEnumeratorMacTest, InfoByUidOrIdAndCurrentDevice) {
  auto enumerator = Make();
  VexoAudioDeviceInfo by_uid, by_id;
  ASSERT_EQ(0, enumerator->get_device_info(1, "mic-b", &by_uid));
  ASSERT_EQ(0, enumerator->get_device_info(1, "100", &by_id));
  EXPECT_STREQ("100", by_uid.deviceId);
  EXPECT_STREQ("100", by_id.deviceId);
  EXPECT_STREQ("Mic B", by_uid.deviceName);
  EXPECT_EQ(1, by_uid.deviceFlow);
  EXPECT_EQ(-1, enumerator->get_device_info(1, "spk", &by_uid));
  EXPECT_EQ(-2, enumerator->get_device_info(1, "", &by_uid));
  EXPECT_EQ(-2, enumerator->get_device_info(1, "100", nullptr));
  EXPECT_EQ(-1, enumerator->get_device_info(3, "100", &by_uid));

  std::string name = "x", id = "x";
  ASSERT_EQ(0, enumerator->get_device_by_option(1, 0, &name, &id));
  EXPECT_EQ("", name);
  EXPECT_EQ("0", id);
  EXPECT_EQ(-1, enumerator->update_current_device_info(1, "nobody"));
  ASSERT_EQ(0, enumerator->update_current_device_info(1, "mic-a"));
  ASSERT_EQ(0, enumerator->get_device_by_option(1, 0, &name, &id));
  EXPECT_EQ("Mic A", name);
  EXPECT_EQ("42", id);
  EXPECT_EQ(-8, enumerator->get_device_by_option(1, 2, &name, &id));
  EXPECT_EQ(-2, enumerator->get_device_by_option(1, 0, nullptr, &id));
}

TEST_F(AudioDeviceEnumeratorMacTest, SystemEvents) {
  auto enumerator = Make();
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(8, "usb", "USB", 1, 2));
  EXPECT_EQ(-2, enumerator->update_info_for_system_event(0, 5105, "8"));
  EXPECT_EQ(1, enumerator->get_devices_num(0));
  // The type decides which direction is rebuilt.
  EXPECT_EQ(0, enumerator->update_info_for_system_event(0, 5102, "8"));
  EXPECT_EQ(2, enumerator->get_devices_num(0));
  EXPECT_EQ(2, enumerator->get_devices_num(1));
  EXPECT_EQ(0, enumerator->update_info_for_system_event(1, 5106, "8"));
  EXPECT_EQ(3, enumerator->get_devices_num(1));

  EXPECT_TRUE(enumerator->playout_devices().at("7").is_default);
  EXPECT_EQ(0, enumerator->update_info_for_system_event(0, 5104, "usb"));
  EXPECT_TRUE(enumerator->playout_devices().at("8").is_default);
  EXPECT_FALSE(enumerator->playout_devices().at("7").is_default);
  EXPECT_EQ(-8, enumerator->handle_default_device_changed(0, "99"));
  EXPECT_TRUE(enumerator->playout_devices().at("8").is_default);
  EXPECT_EQ(-8, enumerator->handle_default_device_changed(4, "8"));
}

TEST_F(AudioDeviceEnumeratorMacTest, FailuresAreReported) {
  hal_.FailSelector(kAudioHardwarePropertyDefaultInputDevice,
                    kAudioHardwareUnspecifiedError);
  auto enumerator = Make();
  EXPECT_EQ(0, enumerator->get_devices_num(1));
  ASSERT_FALSE(sink_.reports.empty());
  EXPECT_EQ(5200, sink_.reports[0].key);
  EXPECT_EQ(-11, sink_.reports[0].code);
  EXPECT_EQ(1, enumerator->get_devices_num(0));  // playout unaffected

  // A readable default but an unreadable list keeps the default entry.
  sink_.reports.clear();
  hal_.FailSelector(kAudioHardwarePropertyDefaultInputDevice, 0);
  hal_.FailSelector(kAudioHardwarePropertyDevices,
                    kAudioHardwareUnspecifiedError);
  AudioDeviceEnumeratorMac::DeviceMap rebuilt;
  EXPECT_EQ(-1, enumerator->enumerate_all_device(
                    kAudioObjectPropertyScopeOutput, &rebuilt));
  EXPECT_EQ((std::vector<std::string>{"7"}), Keys(rebuilt));
  EXPECT_EQ(0, enumerator->update_info_for_system_event(0, 5106, "7"));
  EXPECT_EQ((std::vector<std::string>{"7"}),
            Keys(enumerator->playout_devices()));
  ASSERT_EQ(2u, sink_.reports.size());
  EXPECT_EQ(-10, sink_.reports[0].code);

  // After uninit nothing is rebuilt and nothing reported.
  sink_.reports.clear();
  enumerator->uninit();
  EXPECT_EQ(0, enumerator->update_info_for_system_event(0, 5106, "7"));
  EXPECT_TRUE(sink_.reports.empty());
  EXPECT_EQ(1, enumerator->get_devices_num(0));
}

// The failure records name what this platform tried (the sound server)
// and what it answered, not another platform's framework call.
TEST_F(AudioDeviceEnumeratorMacTest, FailureRecordsNameTheSoundServer) {
  hal_.FailSelector(kAudioHardwarePropertyDefaultInputDevice,
                    kAudioHardwareNotRunningError);
  nbr::test::LogCapture log(rtc::LS_INFO);
  auto enumerator = Make();
  EXPECT_EQ(0, enumerator->get_devices_num(1));
  EXPECT_TRUE(
      log.Contains("reading the default input device failed: the "
                   "sound server (PulseAudio) is not reachable"))
      << log.All();
  EXPECT_FALSE(log.Contains("AudioObjectGetPropertyData")) << log.All();
  EXPECT_FALSE(log.Contains("err = ")) << log.All();
}

TEST(AudioDeviceEnumeratorMacEmptyTest, NoInputDevicesIsReported) {
  SimulatedCoreAudioHal hal;
  hal.AddDevice(SimulatedCoreAudioHal::MakeDevice(7, "spk", "Speaker", 0, 2));
  ReportCollector sink;
  AudioDeviceEnumeratorMac enumerator(std::make_shared<CoreAudioApi>());
  enumerator.init(&sink);
  EXPECT_EQ(0, enumerator.get_devices_num(1));
  ASSERT_EQ(1u, sink.reports.size());
  EXPECT_EQ(-11, sink.reports[0].code);
  EXPECT_EQ("There no microphone device", sink.reports[0].step);
}

}  // namespace
}  // namespace vexo
