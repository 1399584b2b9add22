#include "sdk/objc/vexo_audio_engine_reports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_audio_engine_port.h"

namespace vexo {
namespace objc_audio {
namespace {

TEST(AudioEngineReportsTest, InputReportTextsOfEveryForm) {
  InputReportRecord record;
  record.stream_id = 4000000000u;
  record.enc_input_gain = -3;
  record.enc_input_audio_level = 0.5;
  record.enc_input_mute = true;
  record.enc_inband_fec_lossrate = -7;
  strcpy(record.enc_codec_type, "opus");
  const auto map = InputReportToMap(record);
  EXPECT_EQ(31u, map.size());
  struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"stream_name", ""},
      {"stream_id", "4000000000"},
      {"enc_input_gain", "-3"},
      {"enc_input_audio_level", "0.500000"},
      {"input_sink_rtf", "0.000000"},
      {"enc_input_mute", "1"},
      {"impact_device", "0"},
      {"enc_codec_type", "opus"},
      {"enc_inband_fec_lossrate", "-7"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(1u, map.count(c.key)) << c.key;
    EXPECT_EQ(c.text, map.at(c.key)) << c.key;
  }
}

TEST(AudioEngineReportsTest, OutputReportTextsOfEveryForm) {
  OutputReportRecord record;
  record.expand_rate = 0.25f;
  record.post_delay = -12;
  record.e2e_delay_ms = -5000000000LL;
  record.dec_output_gain = 1.5;
  record.dec_muted = 3;
  const auto map = OutputReportToMap(record);
  EXPECT_EQ(46u, map.size());
  EXPECT_EQ("0.250000", map.at("expand_rate"));
  EXPECT_EQ("-12", map.at("post_delay"));
  EXPECT_EQ("-5000000000", map.at("e2e_delay_ms"));
  EXPECT_EQ("1.500000", map.at("dec_output_gain"));
  EXPECT_EQ("3", map.at("dec_muted"));
  EXPECT_EQ("0", map.at("dec_output_mute"));
}

TEST(AudioEngineReportsTest, TextsStopAt127CharactersTerminatedOrNot) {
  InputReportRecord record;
  memset(record.stream_name, 'a', sizeof(record.stream_name));
  const auto map = InputReportToMap(record);
  EXPECT_EQ(std::string(127, 'a'), map.at("stream_name"));
}

TEST(AudioEngineReportsTest, DictionaryHoldsEveryEntryAsStrings) {
  ObjcBridgeScope scope;
  std::map<std::string, std::string> report = {
      {"enc_input_gain", "-3"}, {"stream_name", ""}, {"x", "0.500000"}};
  NSDictionary* dictionary =
      [VexoAudioTypeAdpter statisReport2NSDictionary:report];
  ASSERT_NE(nil, dictionary);
  EXPECT_EQ(3u, [dictionary count]);
  EXPECT_TRUE([[dictionary objectForKey:@"enc_input_gain"] isEqual:@"-3"]);
  EXPECT_TRUE([[dictionary objectForKey:@"stream_name"] isEqual:@""]);
  EXPECT_TRUE([[dictionary objectForKey:@"x"] isEqual:@"0.500000"]);
}

TEST(AudioEngineReportsTest, DeviceStateMessageOfUnknownTypeAndStage) {
  VexoAudioDeviceEventInfo info;
  info.device_type = 7;
  info.device_stage = 18;
  info.rtc_error = -4;
  info.device_name = "Mic";
  const std::string text = FormatDeviceStateMessage(info);
  EXPECT_EQ(0u, text.find("device_type: Unknown   , device_stage: "
                          "UNKNOWN                 , rtc_error: -4, "))
      << text;
  EXPECT_NE(std::string::npos, text.find(", device_name: Mic, device_id: "));
}

TEST(AudioEngineReportsTest, StageNames) {
  struct {
    int32_t stage;
    const char* name;
  } cases[] = {
      {-1, "UNKOWN                  "},       {0, "UNKNOWN                 "},
      {18, "UNKNOWN                 "},       {1, "INIT                    "},
      {27, "IPUTSTREAM_FIRST_FRAME_ENCODED"}, {200, "SIGNAL_RUNNING          "},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.name, DeviceStageName(c.stage)) << c.stage;
}

TEST(AudioEngineReportsTest, ViewPointsAtTheRecordsTexts) {
  VexoAudioDeviceEventInfo empty;
  const DeviceEventInfoView blank = MakeDeviceEventInfoView(empty);
  for (const char* text : blank.texts) {
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);
  }
  VexoAudioDeviceEventInfo info;
  info.device_type = 1;
  info.elapse = 99;
  info.system_api = "api";
  info.device_pid = "pid";
  info.device_name = "name";
  const DeviceEventInfoView view = MakeDeviceEventInfoView(info);
  EXPECT_EQ(1, view.device_type);
  EXPECT_EQ(99, view.elapse);
  EXPECT_EQ(info.system_api.c_str(), view.texts[0]);
  EXPECT_STREQ("name", view.texts[5]);
  EXPECT_STREQ("pid", view.texts[10]);
}

}  // namespace
}  // namespace objc_audio
}  // namespace vexo
