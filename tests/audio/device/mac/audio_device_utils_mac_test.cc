#include "audio/device/mac/audio_device_utils_mac.h"

#include <string.h>

#include <string>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"
#include "gtest/gtest.h"
#include "tests/audio/device/simulated_core_audio_hal.h"

namespace vexo {
namespace {

using device_test::SimulatedCoreAudioHal;
using device_test::SimulatedDevice;

// A microphone (10), a speaker (20) and a headset with both directions (30).
class AudioDeviceUtilsMacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(10, "mic-uid", "Mic", 1, 0));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(20, "spk-uid", "Speaker", 0, 2));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(30, "headset-uid", "Headset", 1, 2));
    hal_.SetDefault(true, 10);
    hal_.SetDefault(false, 20);
  }

  SimulatedCoreAudioHal hal_;
};

TEST_F(AudioDeviceUtilsMacTest, ListsDevicesWithAFormatInTheScope) {
  std::vector<std::string> list = {"stale"};
  EXPECT_EQ(0, GetRecordDeviceUids(&list));
  EXPECT_EQ((std::vector<std::string>{"mic-uid", "headset-uid"}), list);
  EXPECT_EQ(0, GetPlayoutDeviceUids(&list));
  EXPECT_EQ((std::vector<std::string>{"spk-uid", "headset-uid"}), list);
  EXPECT_EQ(-1, GetAudioDeviceUids(nullptr, kAudioObjectPropertyScopeInput));

  // A device whose UID is empty or unreadable never appears.
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.uid.clear(); });
  hal_.UpdateDevice(10, [](SimulatedDevice& d) { d.has_uid = false; });
  EXPECT_EQ(0, GetRecordDeviceUids(&list));
  EXPECT_TRUE(list.empty());
}

TEST_F(AudioDeviceUtilsMacTest, DeviceListFailuresAndEmptySystem) {
  std::vector<std::string> list;
  hal_.FailSelector(kAudioHardwarePropertyDevices,
                    kAudioHardwareUnspecifiedError);
  EXPECT_EQ(kAudioHardwareUnspecifiedError, GetRecordDeviceUids(&list));
  hal_.FailSelector(kAudioHardwarePropertyDevices, 0);
  for (AudioDeviceID id : {10u, 20u, 30u})
    hal_.RemoveDevice(id);
  list = {"stale"};
  EXPECT_EQ(0, GetPlayoutDeviceUids(&list));
  EXPECT_TRUE(list.empty());
}

TEST_F(AudioDeviceUtilsMacTest, DefaultDevicesReadAndSet) {
  AudioDeviceID id = 99;
  EXPECT_EQ(0, GetDefaultRecordDeviceId(&id));
  EXPECT_EQ(10u, id);
  EXPECT_EQ(0, GetDefaultPlayoutDeviceId(&id));
  EXPECT_EQ(20u, id);

  EXPECT_EQ(0, SetDefaultPlayoutDevice(30));
  EXPECT_EQ(30u, hal_.default_device(false));
  // An input-only device cannot be the default output: the default stays.
  EXPECT_EQ(-1, SetDefaultPlayoutDevice(10));
  EXPECT_EQ(30u, hal_.default_device(false));
  // A device that refuses to be default.
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.input.can_be_default = 0; });
  EXPECT_EQ(-1, SetDefaultRecordDevice(30));
  EXPECT_EQ(10u, hal_.default_device(true));
  // A system whose default is not settable.
  hal_.set_defaults_settable(false);
  EXPECT_EQ(-1, SetDefaultPlayoutDevice(20));
  EXPECT_EQ(30u, hal_.default_device(false));

  hal_.FailSelector(kAudioHardwarePropertyDefaultInputDevice,
                    kAudioHardwareNotRunningError);
  id = 99;
  EXPECT_EQ(kAudioHardwareNotRunningError, GetDefaultRecordDeviceId(&id));
  EXPECT_EQ(0u, id);
}

TEST_F(AudioDeviceUtilsMacTest, IdsUidsAndNames) {
  EXPECT_EQ("headset-uid", GetDeviceUid(30));
  EXPECT_EQ("", GetDeviceUid(77));
  EXPECT_EQ(30u, GetAudioDeviceID("headset-uid"));
  EXPECT_EQ(0u, GetAudioDeviceID("nobody"));
  EXPECT_EQ("Headset", GetAudioDeviceName(30));
  EXPECT_EQ("Headset", GetAudioDeviceName(std::string("headset-uid")));
  EXPECT_EQ("", GetAudioDeviceName(std::string("nobody")));
  // Names are read into 256 bytes: at most 255 of them are used.
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.name.assign(300, 'n'); });
  EXPECT_EQ(std::string(255, 'n'), GetAudioDeviceName(30));
  // A text property longer than the 1024-byte buffer is still read whole.
  const std::string long_uid(1500, 'u');
  hal_.UpdateDevice(30, [&](SimulatedDevice& d) { d.uid = long_uid; });
  std::string text;
  EXPECT_EQ(0,
            getObjectCFStringProperty(30, kAudioDevicePropertyDeviceUID,
                                      kAudioObjectPropertyScopeGlobal, &text));
  EXPECT_EQ(long_uid, text);
  EXPECT_EQ(-1,
            getObjectCFStringProperty(77, kAudioDevicePropertyDeviceUID,
                                      kAudioObjectPropertyScopeGlobal, &text));
  // Non-ASCII UTF-8 texts pass unchanged.
  hal_.UpdateDevice(
      20, [](SimulatedDevice& d) { d.uid = "H\xC3\xB6rer-\xF0\x9F\x8E\xA7"; });
  EXPECT_EQ("H\xC3\xB6rer-\xF0\x9F\x8E\xA7", GetDeviceUid(20));
  EXPECT_EQ(20u, GetAudioDeviceID("H\xC3\xB6rer-\xF0\x9F\x8E\xA7"));
}

TEST_F(AudioDeviceUtilsMacTest, VendorAndProductFromModelUid) {
  const struct {
    const char* model_uid;
    int64_t vid;
    int64_t pid;
  } cases[] = {
      {"USB Audio:0d8c:0014", 0x0D8C, 0x0014},
      {"name:1:2:3", 2, 3},
      {"name:0D8C", 0, 0},
      {"::USB Audio::0d8c::0014::", 0x0D8C, 0x0014},
      {"name:12345:0014", 0, 0x0014},
      {"name:0x12:0014", 0, 0x0014},
      {"name:0d8c:-1", 0x0D8C, 0},
      {"name:FFFF:abcd", 0xFFFF, 0xABCD},
      {"name:0d8c:\xC3\xA4", 0x0D8C, 0},
  };
  for (const auto& c : cases) {
    hal_.UpdateDevice(30,
                      [&](SimulatedDevice& d) { d.model_uid = c.model_uid; });
    EXPECT_EQ(c.vid, GetDeviceVid(30)) << c.model_uid;
    EXPECT_EQ(c.pid, GetDevicePid(30)) << c.model_uid;
  }
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.has_model_uid = false; });
  EXPECT_EQ(0, GetDeviceVid(30));
  EXPECT_EQ(0, GetDevicePid(30));
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.uid = "AppleUSB:SN123:5"; });
  EXPECT_EQ("SN123", GetDeviceSerialNumber(30));
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.uid = "single"; });
  EXPECT_EQ("", GetDeviceSerialNumber(30));
}

TEST_F(AudioDeviceUtilsMacTest, TransportCodes) {
  const struct {
    uint32_t transport;
    int32_t code;
  } cases[] = {
      {kAudioDeviceTransportTypeBuiltIn, 0},
      {kAudioDeviceTransportTypeBluetooth, 1},
      {kAudioDeviceTransportTypeBluetoothLE, 1},
      {kAudioDeviceTransportTypeVirtual, 2},
      {kAudioDeviceTransportTypeUSB, 3},
      {kAudioDeviceTransportTypeHDMI, 4},
      {kAudioDeviceTransportTypeDisplayPort, 4},
      {kAudioDeviceTransportTypePCI, 5},
      {kAudioDeviceTransportTypeAirPlay, 6},
      {kAudioDeviceTransportTypeFireWire, -1},
      {kAudioDeviceTransportTypeThunderbolt, -1},
      {kAudioDeviceTransportTypeAggregate, -1},
  };
  for (const auto& c : cases) {
    hal_.UpdateDevice(30,
                      [&](SimulatedDevice& d) { d.transport = c.transport; });
    EXPECT_EQ(c.code, GetDeviceTransportType(30)) << c.transport;
    EXPECT_EQ(c.code, GetDeviceTransportType(std::string("headset-uid")));
    EXPECT_EQ(c.code == 1, IsBluetoothDevice(30, false));
    EXPECT_EQ(c.code == -1 || c.code == 2, IsVirtualDevice(30, true));
  }
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.has_transport = false; });
  EXPECT_EQ(-1, GetDeviceTransportType(30));
  EXPECT_TRUE(IsDisplayAudioDevice(30, true));
  EXPECT_FALSE(IsDisplayAudioDevice(30, false));

  // Built-in: decided by the data source; unreadable counts as built-in.
  hal_.UpdateDevice(10, [](SimulatedDevice& d) {
    d.transport = kAudioDeviceTransportTypeBuiltIn;
  });
  EXPECT_TRUE(AudioDeviceIsBuiltin(true, 10, false));
  hal_.UpdateDevice(10, [](SimulatedDevice& d) {
    d.input.has_data_source = true;
    d.input.data_source = CoreAudioFourCC("line");
  });
  EXPECT_FALSE(AudioDeviceIsBuiltin(true, 10, true));
  hal_.UpdateDevice(10, [](SimulatedDevice& d) {
    d.input.data_source = kAudioDataSourceInternalMicrophone;
  });
  EXPECT_TRUE(AudioDeviceIsBuiltin(true, 10, false));
  uint32_t source = 0;
  EXPECT_EQ(0, GetInputDataSource(10, &source));
  EXPECT_EQ(kAudioDataSourceInternalMicrophone, source);
  EXPECT_EQ(-1, GetOutputDataSource(10, &source));
}

TEST_F(AudioDeviceUtilsMacTest, HoggedDeviceIsOccupiedEvenByThisProcess) {
  bool occupied = true;
  EXPECT_EQ(0, GetExclusiveInfo(30, true, &occupied));
  EXPECT_FALSE(occupied);
  EXPECT_EQ(kVexoAudioNormal, RecordingDeviceStatus("headset-uid"));

  hal_.UpdateDevice(30, [](SimulatedDevice& d) {
    d.input.has_hog = true;
    d.input.hog_owner = static_cast<int32_t>(getpid());
  });
  EXPECT_EQ(0, GetExclusiveInfo(30, true, &occupied));
  EXPECT_TRUE(occupied);
  EXPECT_TRUE(IsDeviceExclusive(true, 30, false));
  EXPECT_FALSE(IsDeviceExclusive(false, 30, false));
  EXPECT_EQ(kVexoAudioOccupiedByOthers, RecordingDeviceStatus("headset-uid"));
  EXPECT_EQ(kVexoAudioNormal, PlayoutDeviceStatus("headset-uid"));
  EXPECT_EQ(kVexoAudioNotExist, PlayoutDeviceStatus("nobody"));
  // The volume checks refuse the occupied scope only.
  EXPECT_EQ(-1, GetRecordVolumeGainAble(30));
  EXPECT_EQ(-1, GetRecordVolumeSetAble(30));
  EXPECT_EQ(-1, GetRecordVolumeMuteAble(30));
  EXPECT_EQ(0, GetPlayoutVolumeGainAble(30));

  // Hog state present but unreadable: not occupied, the fallback elsewhere.
  hal_.UpdateDevice(30, [](SimulatedDevice& d) { d.input.hog_owner = -1; });
  hal_.FailSelector(kAudioDevicePropertyHogMode,
                    kAudioHardwareUnspecifiedError);
  occupied = true;
  EXPECT_EQ(kAudioHardwareUnspecifiedError,
            GetExclusiveInfo(30, true, &occupied));
  EXPECT_TRUE(occupied);  // untouched
  EXPECT_TRUE(IsDeviceExclusive(true, 30, true));
  EXPECT_EQ(kVexoAudioNormal, RecordingDeviceStatus("headset-uid"));
}

TEST_F(AudioDeviceUtilsMacTest, AvailabilityAndPermission) {
  EXPECT_TRUE(IsAudioDeviceAvailable("mic-uid"));
  EXPECT_FALSE(IsAudioDeviceAvailable("nobody"));
  EXPECT_FALSE(IsAudioDeviceAvailable(""));
  EXPECT_TRUE(HasMicrophonePermission());
  hal_.set_microphone_status(2);  // denied
  EXPECT_FALSE(HasMicrophonePermission());
}

TEST_F(AudioDeviceUtilsMacTest, VolumeAbilities) {
  EXPECT_EQ(0, GetRecordVolumeGainAble(10));
  EXPECT_EQ(0, GetRecordVolumeSetAble(10));
  EXPECT_EQ(0, GetRecordVolumeMuteAble(10));
  // No volume or mute element at all.
  hal_.UpdateDevice(20, [](SimulatedDevice& d) {
    d.output.volume.clear();
    d.output.mute.clear();
  });
  EXPECT_EQ(1, GetPlayoutVolumeGainAble(20));
  EXPECT_EQ(-1, GetPlayoutVolumeSetAble(20));
  EXPECT_EQ(-1, GetPlayoutVolumeMuteAble(20));
  int32_t gain = 9, set = 9, mute = 9;
  GetPlayoutVolumeAbilities("headset-uid", &gain, &set, &mute);
  EXPECT_EQ(0, gain);
  EXPECT_EQ(0, set);
  EXPECT_EQ(0, mute);
}

TEST_F(AudioDeviceUtilsMacTest, DeviceDescription) {
  hal_.UpdateDevice(30, [](SimulatedDevice& d) {
    d.transport = kAudioDeviceTransportTypeBluetooth;
    d.model_uid = "Headset:004c:2001";
  });
  VexoAudioDeviceInfo info;
  ASSERT_EQ(0, GetAudioDeviceInfo("headset-uid", true, &info));
  EXPECT_STREQ("headset-uid", info.deviceId);
  EXPECT_STREQ("Headset", info.deviceName);
  EXPECT_STREQ("", info.containerId);
  EXPECT_EQ(0x004C, info.vid);
  EXPECT_EQ(0x2001, info.pid);
  EXPECT_EQ(1, info.deviceFlow);
  EXPECT_EQ(kVexoAudioNormal, info.status);
  EXPECT_EQ(1, info.property);
  EXPECT_EQ(0, info.volumeGainAble);
  EXPECT_EQ(0, info.volumeSetAble);
  EXPECT_EQ(0, info.volumeMuteAble);
  ASSERT_EQ(0, GetAudioDeviceInfo("headset-uid", false, &info));
  EXPECT_EQ(0, info.deviceFlow);

  VexoAudioDeviceInfo untouched;
  strcpy(untouched.deviceName, "keep");  // NOLINT(runtime/printf)
  untouched.vid = 7;
  EXPECT_EQ(-1, GetAudioDeviceInfo("nobody", true, &untouched));
  EXPECT_STREQ("keep", untouched.deviceName);
  EXPECT_EQ(7, untouched.vid);
  EXPECT_EQ(-1, GetAudioDeviceInfo("", true, &untouched));
  EXPECT_EQ(-1, GetAudioDeviceInfo("mic-uid", true, nullptr));
}

TEST_F(AudioDeviceUtilsMacTest, LoopbackBoxes) {
  hal_.AddBox("SorlinBox_UID", 500);
  hal_.AddBox("ZolvanBox_UID", 501);
  SetVirtualDeviceBoxAcquired(true, kSorlinAudioDeviceUid);
  EXPECT_TRUE(hal_.box_acquired(500));
  EXPECT_FALSE(hal_.box_acquired(501));
  SetVirtualDeviceBoxAcquired(true, kZolvanAudioDeviceUid);
  SetVirtualDeviceBoxAcquired(false, kSorlinAudioDeviceUid);
  EXPECT_FALSE(hal_.box_acquired(500));
  EXPECT_TRUE(hal_.box_acquired(501));
  EXPECT_EQ(3, hal_.box_writes());
  // Unknown device UIDs and missing boxes write nothing.
  SetVirtualDeviceBoxAcquired(true, "OtherAudioDevice_UID");
  EXPECT_EQ(3, hal_.box_writes());
}

TEST(AudioDeviceUtilsMacNoBoxTest, MissingBoxWritesNothing) {
  SimulatedCoreAudioHal hal;
  SetVirtualDeviceBoxAcquired(true, kSorlinAudioDeviceUid);
  EXPECT_EQ(0, hal.box_writes());
}

struct FormatChangeCounter {
  static OSStatus Listener(AudioObjectID,
                           UInt32 count,
                           const AudioObjectPropertyAddress* addresses,
                           void* client_data) {
    auto* self = static_cast<FormatChangeCounter*>(client_data);
    for (UInt32 i = 0; i < count; ++i) {
      if (addresses[i].mSelector == kAudioDevicePropertyStreamFormat)
        ++self->changes;
    }
    return 0;
  }
  int changes = 0;
};

TEST_F(AudioDeviceUtilsMacTest, StreamFormatListenerAddAndRemove) {
  FormatChangeCounter counter;
  EXPECT_EQ(
      0, AddStreamFormatListener(30, kAudioObjectPropertyScopeInput, &counter,
                                 &FormatChangeCounter::Listener));
  hal_.Notify(30, {kAudioDevicePropertyStreamFormat,
                   kAudioObjectPropertyScopeInput, 0});
  hal_.Notify(30, {kAudioDevicePropertyStreamFormat,
                   kAudioObjectPropertyScopeOutput, 0});
  EXPECT_EQ(1, counter.changes);
  EXPECT_EQ(
      0, RemoveStreamFormatListener(30, kAudioObjectPropertyScopeInput,
                                    &counter, &FormatChangeCounter::Listener));
  hal_.Notify(30, {kAudioDevicePropertyStreamFormat,
                   kAudioObjectPropertyScopeInput, 0});
  EXPECT_EQ(1, counter.changes);
  // The Core Audio status passes through.
  EXPECT_NE(
      0, RemoveStreamFormatListener(30, kAudioObjectPropertyScopeInput,
                                    &counter, &FormatChangeCounter::Listener));
}

TEST_F(AudioDeviceUtilsMacTest, ObjectIdListAndDataSize) {
  const AudioObjectPropertyAddress devices = {
      kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0};
  std::vector<AudioObjectID> ids;
  EXPECT_EQ(0,
            GetObjectIdListProperty(kAudioObjectSystemObject, devices, &ids));
  EXPECT_EQ((std::vector<AudioObjectID>{10, 20, 30}), ids);
  UInt32 size = 0;
  EXPECT_EQ(
      0, GetObjectPropertyDataSize(kAudioObjectSystemObject, devices, &size));
  EXPECT_EQ(12u, size);
  EXPECT_EQ(-1, GetObjectIdListProperty(10, devices, &ids));
}

}  // namespace
}  // namespace vexo
