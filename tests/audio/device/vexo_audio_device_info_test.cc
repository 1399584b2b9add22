#include "audio/device/vexo_audio_device_info.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace vexo {
namespace {

TEST(VexoAudioDeviceInfoTest, DefaultRecordAndItsTextForm) {
  VexoAudioDeviceInfo info;
  EXPECT_EQ('\0', info.deviceId[0]);
  EXPECT_EQ(0, info.vid);
  EXPECT_EQ(-1, info.deviceFlow);
  EXPECT_EQ(-1, info.volumeMuteAble);
  const std::string text = AudioDeviceInfoToString(info);
  EXPECT_NE(std::string::npos, text.find("deviceFlow: Unknown   ,"));
  EXPECT_NE(std::string::npos, text.find("status: UNKNOWN"));
  EXPECT_NE(std::string::npos, text.find("property: UNKNOWN"));
  EXPECT_NE(std::string::npos, text.find("volumeSetAble: UNKNOWN"));
}

TEST(VexoAudioDeviceInfoTest, CopyKeepsEveryOctet) {
  VexoAudioDeviceInfo a;
  CopyAudioDeviceText(a.deviceId, "123");
  a.deviceId[200] = 'z';  // after the NUL
  CopyAudioDeviceText(a.deviceName, "Mic");
  a.vid = 0x46d;
  a.property = 3;
  VexoAudioDeviceInfo b(a);
  EXPECT_EQ(0, memcmp(a.deviceId, b.deviceId, sizeof(a.deviceId)));
  EXPECT_STREQ("Mic", b.deviceName);
  EXPECT_EQ(0x46d, b.vid);
  VexoAudioDeviceInfo c;
  c = a;
  c = c;  // self-assignment changes nothing
  EXPECT_EQ('z', c.deviceId[200]);
  EXPECT_EQ(3, c.property);
}

TEST(VexoAudioDeviceInfoTest, LongTextKeeps511Octets) {
  VexoAudioDeviceInfo info;
  CopyAudioDeviceText(info.deviceName, std::string(600, 'n'));
  EXPECT_EQ(511u, strlen(info.deviceName));
}

TEST(VexoAudioDeviceInfoTest, EnumerationNames) {
  struct {
    int32_t value;
    const char* flow;
    const char* status;
    const char* property;
    const char* ability;
  } cases[] = {
      {0, "Render    ", "NORMAL", "BUILTIN", "ABLE"},
      {1, "Capture   ", "NOT_EXIST", "BLUETOOTH", "UNABLE"},
      {2, "Share     ", "OCCUPIED_BY_OTHERS", "VIRTUAL", "UNKNOWN"},
      {6, "Unknown   ", "NA", "AIRPLAY", "UNKNOWN"},
      {7, "Unknown   ", "NA", "UNKNOWN", "UNKNOWN"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.flow, AudioDeviceFlowName(c.value));
    EXPECT_STREQ(c.status, AudioDeviceStatusName(c.value));
    EXPECT_STREQ(c.property, AudioDevicePropertyName(c.value));
    EXPECT_STREQ(c.ability, AudioDeviceAbilityName(c.value));
  }
}

TEST(VexoAudioDeviceInfoTest, IdHexText) {
  EXPECT_EQ("00ff", AudioDeviceIdHex(255));
  EXPECT_EQ("ffff", AudioDeviceIdHex(65535));
  EXPECT_EQ("none", AudioDeviceIdHex(65536));
  EXPECT_EQ("none", AudioDeviceIdHex(-1));
  EXPECT_EQ("0000", AudioDeviceIdHex(0));
}

TEST(VexoAudioDeviceInfoTest, DeviceStateMessage) {
  VexoAudioDeviceEventInfo info;
  info.device_type = 1;
  info.device_stage = 30;
  info.device_id = "21";
  info.verbose = "v";
  const std::string text = FormatDeviceStateMessage(info);
  EXPECT_EQ(
      "device_type: Capture   , device_stage: SYSTEM_DEFAULT_CHANGED  , "
      "rtc_error: 0, system_error_code: 0, device_name: , device_id: 21, "
      "elapse: 1, media_mode: , scenario: , event_session_id: , "
      "device_pid: , device_vid: , system_api: , call_parameters: , "
      "location: , verbose: v",
      text);
  EXPECT_EQ(24u, strlen(VexoAudioDeviceStageName(-1)));
  EXPECT_EQ(24u, strlen(VexoAudioDeviceStageName(999)));
  EXPECT_STREQ("INPUTSTREAM_FIRST_FRAME_RECORDED",
               VexoAudioDeviceStageName(26));
}

}  // namespace
}  // namespace vexo
