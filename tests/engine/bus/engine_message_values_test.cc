#include "engine/bus/engine_message_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

const SourceLocation kHere("engine_message_values_test", 1);

template <typename T>
T Datum(const std::shared_ptr<BusParam>& param) {
  return *std::static_pointer_cast<T>(param->value);
}

TEST(EngineMessageValuesTest, ScalarTexts) {
  auto negative = MakeIntMessageValue(-5);
  EXPECT_EQ(*negative->text, "-5");
  EXPECT_EQ(Datum<int32_t>(negative), -5);
  auto largest = MakeUintMessageValue(4294967295u);
  EXPECT_EQ(*largest->text, "4294967295");
  EXPECT_EQ(Datum<uint32_t>(largest), 4294967295u);
  EXPECT_EQ(*MakeBoolMessageValue(true)->text, "1");
  EXPECT_EQ(*MakeBoolMessageValue(false)->text, "0");
  auto notice = MakeEnumMessageValue(13);
  EXPECT_EQ(Datum<int32_t>(notice), 13);
  EXPECT_EQ(*notice->text, "unknow_conversion");
}

struct NameCase {
  std::shared_ptr<BusParam> (*maker)(const int32_t&);
  int32_t value;
  const char* text;
};

TEST(EngineMessageValuesTest, DeviceEnumerationNames) {
  const NameCase cases[] = {
      {MakeDeviceTypeMessageValue, -1, "UnknownAudioDevice"},
      {MakeDeviceTypeMessageValue, 5, "ScreenAudioCaptureDevice"},
      {MakeDeviceTypeMessageValue, 6, "unknow_type"},
      {MakeDeviceStateMessageValue, 1, "Started"},
      {MakeDeviceStateMessageValue, 7, "unknow_state"},
      {MakeDeviceStateMessageValue, 12, "unknow_state"},
      {MakeDeviceStateMessageValue, 14, "BecomeSystemDefault"},
      {MakeDeviceStateMessageValue, 15, "ResignSystemDefault"},
      {MakeDeviceErrorMessageValue, 0, "OK"},
      {MakeDeviceErrorMessageValue, 7, "UNSupportFormat"},
      {MakeDeviceErrorMessageValue, 9, "unknow_error"},
      {MakeDeviceWarningMessageValue, 16, "CaptureDetectHowling"},
      {MakeDeviceWarningMessageValue, 24, "SetAudioRouteDeviceNotStart"},
      {MakeDeviceWarningMessageValue, 5, "unknown_warning"},
      {MakeDeviceWarningMessageValue, 99, "unknown_warning"},
  };
  for (const NameCase& c : cases) {
    auto param = c.maker(c.value);
    EXPECT_EQ(*param->text, c.text) << c.value;
    // The datum keeps the value even when it has no name.
    EXPECT_EQ(Datum<int32_t>(param), c.value);
  }
}

TEST(EngineMessageValuesTest, SpeakerListText) {
  std::vector<AudioVolumeInfo> speakers(2);
  speakers[0] = {"alice", 100, -20, 90};
  speakers[1] = {"bob", 0, -127, 0};
  auto param = MakeSpeakerListMessageValue(std::move(speakers));
  EXPECT_EQ(*param->text,
            "{(uid: alice, linear_volume: 100, nonlinear_volume: -20, "
            "smooth_volume: 90),(uid: bob, linear_volume: 0, "
            "nonlinear_volume: -127, smooth_volume: 0)}");
  auto list = Datum<std::vector<AudioVolumeInfo>>(param);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].uid, "bob");
  EXPECT_EQ(*MakeSpeakerListMessageValue({})->text, "{}");
}

TEST(EngineMessageValuesTest, LocalAudioPropertiesListText) {
  LocalAudioPropertiesInfo info;
  info.stream_index = 1;
  info.spectrum[256] = 0.5f;
  EXPECT_EQ(*MakeLocalAudioPropertiesListMessageValue({})->text, "{}");
  EXPECT_EQ(*MakeLocalAudioPropertiesListMessageValue({info})->text,
            "{unknow_conversion}");
  auto two = MakeLocalAudioPropertiesListMessageValue({info, info});
  EXPECT_EQ(*two->text, "{unknow_conversion,unknow_conversion}");
  auto list = Datum<std::vector<LocalAudioPropertiesInfo>>(two);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].stream_index, 1);
  EXPECT_EQ(list[1].spectrum[256], 0.5f);
}

TEST(EngineMessageValuesTest, FindMessageFieldTakesFirstExactName) {
  BusMessage message(0x10012, kHere);
  message.AddParam("internal_notify", MakeEnumMessageValue(13));
  message.AddParam("volume", MakeIntMessageValue(80));
  message.AddParam("volume", MakeIntMessageValue(10));
  auto volume = FindMessageField(message, "volume");
  ASSERT_TRUE(volume);
  EXPECT_EQ(*std::static_pointer_cast<int32_t>(volume), 80);
  EXPECT_FALSE(FindMessageField(message, "vol"));
  EXPECT_FALSE(FindMessageField(message, "volumes"));
  // The datum outlives the record.
  std::shared_ptr<void> kept;
  {
    BusMessage scoped(0x10012, kHere);
    scoped.AddParam("internal_notify", MakeEnumMessageValue(13));
    kept = FindMessageField(scoped, "internal_notify");
  }
  EXPECT_EQ(*std::static_pointer_cast<int32_t>(kept), 13);
}

}  // namespace
}  // namespace vexo
