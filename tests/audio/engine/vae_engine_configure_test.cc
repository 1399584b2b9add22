#include "audio/engine/vae_engine_configure.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace vexo {
namespace {

using Config = VexoAudioEngineConfigure;

struct ParseCase {
  const char* name;
  std::function<void(Config*)> before;  // may be empty
  const char* text;
  int result;
  std::function<void(const Config&)> check;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigureParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigureParseTest, AppliesTheText) {
  Config config;
  if (GetParam().before)
    GetParam().before(&config);
  EXPECT_EQ(GetParam().result, config.analyze_va_json(GetParam().text));
  GetParam().check(config);
}

const ParseCase kParseCases[] = {
    {"WithoutLevelAtLevelZero", nullptr,
     R"({"engine_VAC":{"aec":{"level":-1,"headset_level":5}}})", 0,
     [](const Config& c) {
       EXPECT_TRUE(c.aec.level.is(-1));
       EXPECT_TRUE(c.aec.headset_level.is(5));
     }},
    {"LowerLevelIgnoredAsAWhole", [](Config* c) { c->set_config_level(3); },
     R"({"engine_VAC":{"aec":{"level":4},"codec":{"dtx_intervals":500}}})", 0,
     [](const Config& c) {
       EXPECT_TRUE(c.aec.level.is(2));
       EXPECT_EQ(20, c.codec.dtx_intervals);
       EXPECT_EQ(3, c.config_level);
       // Nothing was reset either.
       EXPECT_TRUE(c.codec.opus.enc_fs.is(48000));
     }},
    {"HigherLevelStored", nullptr,
     R"({"engine_VAC":{"config_level":5,"aec":{"level":4}}})", 0,
     [](const Config& c) {
       EXPECT_EQ(5, c.config_level);
       EXPECT_TRUE(c.aec.level.is(4));
     }},
    {"OutOfRangeLevelsIgnored", nullptr,
     R"({"engine_VAC":{"aec":{"level":6},"front_aec":{"level":5,"headset_level":4}}})",
     0,
     [](const Config& c) {
       EXPECT_TRUE(c.aec.level.is(2));
       EXPECT_TRUE(c.front_aec.level.is(0));
       EXPECT_TRUE(c.front_aec.headset_level.is(4));
     }},
    {"AudioLayerOnlyElevenOrFifteen", nullptr,
     R"({"engine_VAC":{"adm":{"audio_layer":10}}})", 0,
     [](const Config& c) { EXPECT_EQ(0, c.adm.audio_layer); }},
    {"AudioLayerFifteen", nullptr,
     R"({"engine_VAC":{"adm":{"audio_layer":15}}})", 0,
     [](const Config& c) { EXPECT_EQ(15, c.adm.audio_layer); }},
    {"InvalidRecordRateStillExaminesMicSelect", nullptr,
     R"({"engine_VAC":{"adm":{"record":{"sr":22050,"chn":2,"mic_select":3}}}})",
     0,
     [](const Config& c) {
       EXPECT_EQ(48000, c.adm.record.sr);
       EXPECT_EQ(1, c.adm.record.chn);
       EXPECT_EQ(3, c.adm.record.mic_select);
     }},
    {"MicSelectNeedsTwoChannels", nullptr,
     R"({"engine_VAC":{"adm":{"record":{"sr":16000,"chn":1,"mic_select":3}}}})",
     0,
     [](const Config& c) {
       EXPECT_EQ(16000, c.adm.record.sr);
       EXPECT_EQ(-1, c.adm.record.mic_select);
     }},
    {"MissingVoipFormatFollowsTheRecord", nullptr,
     R"({"engine_VAC":{"adm":{"record":{"sr":16000,"chn":2,"chn_voip":1,"framesize_ms":20},"play":{"sr":44100,"chn":1,"gain":101,"mix_nums":3}}}})",
     0,
     [](const Config& c) {
       EXPECT_EQ(16000, c.adm.record.sr_voip);
       EXPECT_EQ(2, c.adm.record.chn_voip);
       EXPECT_EQ(20, c.adm.record.framesize_ms);
       EXPECT_EQ(44100, c.adm.play.sr);
       EXPECT_EQ(1, c.adm.play.chn);
       EXPECT_EQ(100, c.adm.play.gain);
       EXPECT_EQ(3, c.adm.play.mix_nums);
       // Without a preprocess section it follows the adm record.
       EXPECT_EQ(16000, c.preprocess.sr_voip);
       EXPECT_EQ(2, c.preprocess.chn_voip);
       EXPECT_EQ(16000, c.preprocess.sr_media);
     }},
    {"DumpEnableKeepsTheLength",
     [](Config* c) { c->engine_APM_dump.length = 500; },
     R"({"engine_VAC":{},"engine_APM_dump":{"enable":true}})", 0,
     [](const Config& c) {
       EXPECT_TRUE(c.engine_APM_dump.enable);
       EXPECT_EQ(500, c.engine_APM_dump.length);
     }},
    {"DumpLengthOutOfRangeStoresMinusOne", nullptr,
     R"({"engine_VAC":{},"engine_APM_dump":{"enable":false,"length":2000000000}})",
     0,
     [](const Config& c) {
       EXPECT_FALSE(c.engine_APM_dump.enable);
       EXPECT_EQ(-1, c.engine_APM_dump.length);
     }},
    {"DumpGlobalSwitch", nullptr,
     R"({"engine_VAC":{},"engine_APM_dump_api_global_switch":{"enable":true}})",
     0, [](const Config& c) { EXPECT_TRUE(c.engine_APM_dump.enable); }},
    {"WrongPreprocessKeepsItsValues", nullptr,
     R"({"engine_VAC":{"preprocess":{"sr_voip":12000,"sr_media":48000,"chn_voip":1,"chn_media":2}}})",
     0,
     [](const Config& c) {
       EXPECT_FALSE(c.preprocess.has_server_update_configuration);
       EXPECT_EQ(48000, c.preprocess.sr_voip);
       EXPECT_EQ(1, c.preprocess.chn_media);
     }},
    {"GoodPreprocess", nullptr,
     R"({"engine_VAC":{"preprocess":{"sr_voip":16000,"sr_media":44100,"chn_voip":2,"chn_media":2}}})",
     0,
     [](const Config& c) {
       EXPECT_TRUE(c.preprocess.has_server_update_configuration);
       EXPECT_EQ(16000, c.preprocess.sr_voip);
       EXPECT_EQ(44100, c.preprocess.sr_media);
     }},
    {"ResetValuesAfterAnyAcceptedText", nullptr, R"({"engine_VAC":{}})", 0,
     [](const Config& c) {
       EXPECT_TRUE(c.front_aec.render_reset_thld.is(10));
       EXPECT_FALSE(c.codec.opus.enc_fs.has);
       EXPECT_FALSE(c.codec.opus.dec_fs.has);
       EXPECT_TRUE(c.screen_audio.detect_vsc);
       EXPECT_EQ(48000, c.preprocess.sr_voip);
     }},
    {"CodecSection", nullptr,
     R"({"engine_VAC":{"codec":{"opus":{"complexity":11,"packet_size":60,"enc_fs":16000,"dec_fs":44100},"tarsi":{"fec_offset":16,"enc_enable":true},"dtx_intervals":19,"enc_loss_rate":"30","low_comp_dtx":false}}})",
     0,
     [](const Config& c) {
       EXPECT_EQ(9, c.codec.opus.complexity);
       EXPECT_EQ(60, c.codec.opus.packet_size);
       EXPECT_TRUE(c.codec.opus.enc_fs.is(16000));
       EXPECT_FALSE(c.codec.opus.dec_fs.has);
       EXPECT_EQ(16, c.codec.tarsi.fec_offset);
       EXPECT_TRUE(c.codec.tarsi.enc_enable);
       EXPECT_EQ(20, c.codec.dtx_intervals);
       EXPECT_EQ(30, c.codec.enc_loss_rate);
       EXPECT_FALSE(c.codec.enc_low_comp_dtx);
     }},
    {"NeonFollowsPresentSections", nullptr,
     R"({"engine_VAC":{"fft_using_neon":true,"aec":{},"screen_audio":{"aec":{"type":-1}}}})",
     0,
     [](const Config& c) {
       EXPECT_TRUE(c.aec.fft_using_neon.is(true));
       EXPECT_TRUE(c.front_aec.fft_using_neon.is(false));
       EXPECT_TRUE(c.screen_audio.aec.fft_using_neon);
       EXPECT_EQ(-1, c.screen_audio.aec.type);
     }},
    {"EnableFlagsMarkTheirConfiguration", nullptr,
     R"({"engine_VAC":{"loudnorm":{"enable":true,"vocal_max_gain":51,"aux_min_gain":-3},"ducking":{"enable":false,"gain_db":-12.5}}})",
     0,
     [](const Config& c) {
       EXPECT_TRUE(c.loudnorm.enable);
       EXPECT_TRUE(c.loudnorm.enable_configured);
       EXPECT_EQ(20, c.loudnorm.vocal_max_gain);
       EXPECT_EQ(-3, c.loudnorm.aux_min_gain);
       EXPECT_TRUE(c.ducking.enable.is(false));
       EXPECT_TRUE(c.ducking.enable_configured.is(true));
       EXPECT_TRUE(c.ducking.gain_db.is(-12.5f));
     }},
    {"RootSections", nullptr,
     R"({"engine_VAC":{"engine_APM_ear_monitor":{"queue_size":7},"mic_src":3},"engine_ADM_doctor":{"enable":false,"report_threshold":99},"engine_ADM_enhancement":{"enable":true}})",
     0,
     [](const Config& c) {
       EXPECT_FALSE(c.engine_ADM_doctor.enable);
       EXPECT_EQ(2000, c.engine_ADM_doctor.report_threshold);
       EXPECT_TRUE(c.engine_ADM_enhancement.enable);
       EXPECT_EQ(7, c.ear_monitor_queue_size);
       EXPECT_EQ(3, c.mic_source());
     }},
    {"FixConfigTestReplacesTheRoot", nullptr,
     R"({"fix_config_test":{"engine_VAC":{"aec":{"type":7}}},"engine_VAC":{"aec":{"type":1}}})",
     0, [](const Config& c) { EXPECT_TRUE(c.aec.type.is(7)); }},
    {"EmptyText", nullptr, "", -1,
     [](const Config& c) { EXPECT_EQ(0, c.config_level); }},
    {"BrokenText", nullptr, "{\"engine_VAC\":", -1,
     [](const Config& c) { EXPECT_TRUE(c.codec.opus.enc_fs.has); }},
    {"WithoutEngineVac", nullptr, R"({"engine_VAX":{"config_level":9}})", -1,
     [](const Config& c) {
       EXPECT_EQ(0, c.config_level);
       EXPECT_TRUE(c.codec.opus.enc_fs.has);
     }},
};

INSTANTIATE_TEST_SUITE_P(Texts,
                         ConfigureParseTest,
                         ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ConfigureTest, LaterTextResetsWhatItOmitsAndKeepsKeptFields) {
  Config config;
  ASSERT_EQ(0,
            config.analyze_va_json(
                R"({"engine_VAC":{"aec":{"level":4},"vad":{"enable":true}}})"));
  EXPECT_TRUE(config.aec.level.is(4));
  ASSERT_EQ(0, config.analyze_va_json(R"({"engine_VAC":{}})"));
  EXPECT_TRUE(config.aec.level.is(2));
  EXPECT_TRUE(config.vad.enable);
}

TEST(ConfigureTest, VendorIdDecidesWhetherTheTextIsParsed) {
  const char* text = R"({"engine_VAC":{"aec":{"level":4}}})";
  const struct {
    int32_t vendor;
    int result;
    int32_t level;
  } cases[] = {{0, 0, 4}, {1, -1, 2}, {2, -1, 2}, {7, 0, 2}};
  for (const auto& c : cases) {
    Config config;
    EXPECT_EQ(c.result, config.set_configure_from_json(c.vendor, text))
        << c.vendor;
    EXPECT_TRUE(config.aec.level.is(c.level)) << c.vendor;
  }
}

TEST(ConfigureTest, AudioModeLookupByRouteAndMicrophone) {
  Config config;
  // The default strategy: voice only on the built-in route with the mic on.
  EXPECT_EQ(1, config.lookup(3, true));
  EXPECT_EQ(0, config.lookup(3, false));
  EXPECT_EQ(0, config.lookup(1, true));
  ASSERT_EQ(
      0,
      config.analyze_va_json(
          R"({"engine_VAC":{"adm":{"audio_mode":{"wired_headset":{"mic_on":5,"mic_off":0},"bt_headset":{"mic_off":1}}}}})"));
  EXPECT_TRUE(config.server_audio_mode_present);
  const struct {
    int32_t route;
    bool mic_on;
    int32_t mode;
  } cases[] = {{1, true, 1},  {5, true, 1},  {-1, true, 1},
               {1, false, 0}, {4, true, 0},  {4, false, 1},
               {3, true, 1},  {2, false, 0}, {0, true, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(c.mode, config.lookup(c.route, c.mic_on))
        << c.route << " " << c.mic_on;
  // A text without audio_mode goes back to the default strategy.
  ASSERT_EQ(0, config.analyze_va_json(R"({"engine_VAC":{}})"));
  EXPECT_FALSE(config.server_audio_mode_present);
  EXPECT_EQ(0, config.lookup(1, true));
}

TEST(ConfigureTest, TextForms) {
  Config config;
  EXPECT_EQ(
      "{\"adm\":{\"audio_layer\":0,\"record\":{\"sr\":48000,\"chn\":1,"
      "\"mic_select\":-1,\"sr_voip\":48000,\"chn_voip\":1,\"framesize_ms\":"
      "-1},\"play\":{\"sr\":48000,\"chn\":2,\"gain\":100,\"mix_nums\":6}}}",
      config.adm_to_text());
  EXPECT_EQ(
      "VAE preprocess configuration: {\"has_server_update_configuration\":"
      "false,\"sr_voip\":16000,\"sr_media\":48000,\"chn_voip\":1,"
      "\"chn_media\":1}",
      config.preprocess_to_text());
  EXPECT_EQ(
      0u, config.preprocess_to_text().find("VAE preprocess configuration: {"));
  EXPECT_STREQ("(11)kMacAudioUnitAudio", vae_audio_layer_numbered_name(11));
  EXPECT_STREQ("unknown_audio_layer", vae_audio_layer_numbered_name(16));
  EXPECT_STREQ("PlatformExternalAudio", vae_audio_layer_name(15));
  EXPECT_STREQ("unknown", vae_audio_layer_name(-1));
  EXPECT_EQ(11, Config::default_audio_layer());
}

}  // namespace
}  // namespace vexo
