#include "media_engine/config/vexortc_engine_configure.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtc/logging.h"
#include "media_engine/congestion_control/bwa_strategy.h"
#include "media_engine/congestion_control/bwa_strategy_settings.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {
namespace vexortc_engine_configure_test {

// Collects the lines logged while it exists.
class ConfigureLogLines : public rtc::LogSink {
 public:
  ConfigureLogLines() {
    previous_ = rtc::LogMessage::GetMinLogSeverity();
    rtc::LogMessage::AddLogToStream(this, rtc::LS_DEBUG);
    rtc::LogMessage::SetMinLogSeverity(rtc::LS_DEBUG);
  }
  ~ConfigureLogLines() override {
    rtc::LogMessage::RemoveLogToStream(this);
    rtc::LogMessage::SetMinLogSeverity(previous_);
  }
  void OnLogLine(const std::string& text) override { lines.push_back(text); }
  int Count(const std::string& needle) const {
    int n = 0;
    for (const std::string& line : lines)
      n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }

  std::vector<std::string> lines;

 private:
  rtc::LoggingSeverity previous_;
};

TEST(VexortcEngineConfigureTest, ConstructionState) {
  NBREngineConfigure c;
  EXPECT_EQ(c.anm.default_audio_codec, std::optional<std::string>("opus"));
  EXPECT_TRUE(c.log.show_filename);
  EXPECT_EQ(c.vpm.enable_adapt, std::optional<bool>(false));
  EXPECT_EQ(c.vpm.low_bitrate, std::optional<int32_t>(0));
  EXPECT_EQ(c.vpm.enc_width, std::optional<int32_t>(0));
  EXPECT_EQ(c.vpm.time_span, std::optional<int32_t>(-1));
  EXPECT_EQ(c.vpm.video_to_i420_before_scale, std::optional<bool>(false));
  EXPECT_EQ(c.vpm.video_scale_filter, std::optional<int32_t>(3));
  EXPECT_FALSE(c.roi);
  EXPECT_FALSE(c.enc_cfg.engaged);
  EXPECT_FALSE(c.anm.use_dtx);
  EXPECT_FALSE(c.vnm.pacer_delay);
  EXPECT_TRUE(c.targetCodec.empty());
}

TEST(VexortcEngineConfigureTest, EmptyTextResetsOnlyItsParts) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"targetCodec":"H264","targetScreenCodec":"VexoVC1",
      "engine_VPM":{"rc":{"MaxQp":40}},"engine_ICE":{"ice_timeout":9},
      "ANM":{"opus":{"usedtx":true}}})"));
  ASSERT_EQ(std::optional<bool>(true), c.anm.use_dtx);
  ConfigureLogLines log;
  EXPECT_EQ(0, c.Parse(""));
  EXPECT_EQ(1, log.Count("configure string is empty"));
  EXPECT_TRUE(c.targetCodec.empty());
  EXPECT_EQ("VexoVC1", c.targetScreenCodec);
  EXPECT_EQ(std::optional<int32_t>(40), c.rc.MaxQp);
  EXPECT_FALSE(c.ice_timeout);
  EXPECT_FALSE(c.anm.use_dtx);
  EXPECT_EQ(std::optional<std::string>("opus"), c.anm.default_audio_codec);
}

TEST(VexortcEngineConfigureTest, InvalidTextLeavesRecordUntouched) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"engine_ICE":{"ice_timeout":5}})"));
  for (const char* text : {"{", "{\"a\":", "[1,2", "nan", "{\"a\":1e999}"}) {
    ConfigureLogLines log;
    EXPECT_EQ(-1, c.Parse(text)) << text;
    EXPECT_EQ(1, log.Count("Failed Parse VexoRTC-Engine ")) << text;
    EXPECT_EQ(std::optional<int32_t>(5), c.ice_timeout) << text;
    EXPECT_EQ(-1, c.ParseNetworkConfigure(text)) << text;
  }
}

TEST(VexortcEngineConfigureTest, NonObjectRootAndEmptyObject) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"deviceScore":0.8,"encodeH264V1":2,
      "engine_VPM":{"rc":{"MaxQp":30}}})"));
  for (const char* text : {"[1,2]", "7", "{}"}) {
    ConfigureLogLines log;
    EXPECT_EQ(0, c.Parse(text)) << text;
    EXPECT_EQ(1, log.Count("use_old_configure: 1")) << text;
    EXPECT_FALSE(c.rc.MaxQp);
    EXPECT_EQ(std::optional<bool>(false), c.roi);
    EXPECT_TRUE(c.enc_cfg.engaged);
    EXPECT_EQ(0, c.enc_cfg.count);
    EXPECT_TRUE(c.autoSim.engaged);
    EXPECT_EQ(std::optional<float>(0.8f), c.deviceScore);
    EXPECT_EQ(std::optional<float>(2.0f), c.encodeH264V1);
    EXPECT_EQ(std::optional<std::string>("opus"), c.anm.default_audio_codec);
  }
}

TEST(VexortcEngineConfigureTest, FixConfigTestReplacesTheRoot) {
  struct Case {
    const char* text;
    std::optional<int32_t> ice_timeout;
    int fix_lines;
  } cases[] = {
      {R"({"fix_config_test":{"engine_ICE":{"ice_timeout":7}},
           "engine_ICE":{"ice_timeout":5}})",
       7, 1},
      {R"({"fix_config_test":{},"engine_ICE":{"ice_timeout":5}})", 5, 0},
      {R"({"fix_config_test":[1],"engine_ICE":{"ice_timeout":5}})",
       std::nullopt, 1},
      {R"({"fix_config_test":3,"engine_ICE":{"ice_timeout":5}})", 5, 0},
  };
  for (const Case& test : cases) {
    NBREngineConfigure c;
    ConfigureLogLines log;
    EXPECT_EQ(0, c.Parse(test.text));
    EXPECT_EQ(test.ice_timeout, c.ice_timeout) << test.text;
    EXPECT_EQ(test.fix_lines, log.Count("fix_config_test config set!"));
  }
}

TEST(VexortcEngineConfigureTest, LayoutSwitch) {
  NBREngineConfigure c;
  {
    ConfigureLogLines log;
    ASSERT_EQ(0, c.Parse(R"({"VNM":{"use_old_configure":false},
        "engine_network":{"p2p_enable_pacer":true,
          "p2p_pacer_over_send_rtt_continous_threshold":60000}})"));
    EXPECT_EQ(1, log.Count("use_old_configure: 0"));
  }
  EXPECT_FALSE(c.p2p.p2p_enable_pacer);
  EXPECT_EQ(std::optional<int32_t>(60000),
            c.p2p.p2p_pacer_over_send_rtt_continous_threshold);
  // VNM exists, so engine_VNM is not consulted for the layout.
  ASSERT_EQ(0, c.Parse(R"({"VNM":{},"engine_VNM":{"use_old_configure":false},
      "engine_network":{"p2p_enable_pacer":true}})"));
  EXPECT_EQ(std::optional<bool>(true), c.p2p.p2p_enable_pacer);
  // A string "false" and the number 0 both select the grouped layout.
  for (const char* text :
       {R"({"VNM":{"use_old_configure":"false","pacer":{"pacer_delay":300}}})",
        R"({"VNM":{"use_old_configure":0,"pacer":{"pacer_delay":300}}})"}) {
    ASSERT_EQ(0, c.ParseNetworkConfigure(text));
    EXPECT_EQ(std::optional<uint16_t>(300), c.vnm.pacer_delay) << text;
  }
}

// One key, the field it fills, and the values accepted or refused.
struct RangeCase {
  const char* wrap;  // JSON text with %s where the value goes.
  const char* value;
  std::function<std::optional<double>(const NBREngineConfigure&)> field;
  std::optional<double> expected;
};

template <typename T>
std::function<std::optional<double>(const NBREngineConfigure&)> FieldOf(
    std::function<const std::optional<T>&(const NBREngineConfigure&)> get) {
  return [get](const NBREngineConfigure& c) -> std::optional<double> {
    const std::optional<T>& value = get(c);
    if (!value)
      return std::nullopt;
    return static_cast<double>(*value);
  };
}

#define CONFIG_FIELD(type, expr)                                      \
  FieldOf<type>(                                                      \
      [](const NBREngineConfigure& c) -> const std::optional<type>& { \
        return c.expr;                                                \
      })

std::string Fill(const char* wrap, const char* value) {
  std::string text(wrap);
  const size_t at = text.find("%s");
  return text.replace(at, 2, value);
}

TEST(VexortcEngineConfigureTest, KeyRangesTable) {
  const RangeCase cases[] = {
      // engine_network.
      {R"({"engine_network":{"p2p_pacer_over_send_rtt_threshold":%s}})", "1000",
       CONFIG_FIELD(int32_t, p2p.p2p_pacer_over_send_rtt_threshold), 1000},
      {R"({"engine_network":{"p2p_pacer_over_send_rtt_threshold":%s}})", "1001",
       CONFIG_FIELD(int32_t, p2p.p2p_pacer_over_send_rtt_threshold),
       std::nullopt},
      {R"({"engine_network":{"p2p_pacer_over_send_rtt_threshold":%s}})", "-1",
       CONFIG_FIELD(int32_t, p2p.p2p_pacer_over_send_rtt_threshold),
       std::nullopt},
      {R"({"engine_network":{"p2p_pacer_over_send_loss_threshold":%s}})", "1.0",
       CONFIG_FIELD(float, p2p.p2p_pacer_over_send_loss_threshold), 1.0},
      {R"({"engine_network":{"p2p_pacer_over_send_loss_threshold":%s}})", "1.5",
       CONFIG_FIELD(float, p2p.p2p_pacer_over_send_loss_threshold),
       std::nullopt},
      // Conversions of the JSON readers.
      {R"({"engine_ICE":{"ice_timeout":%s}})", "\"12\"",
       CONFIG_FIELD(int32_t, ice_timeout), 12},
      {R"({"engine_ICE":{"ice_timeout":%s}})", "\"12x\"",
       CONFIG_FIELD(int32_t, ice_timeout), std::nullopt},
      {R"({"engine_ICE":{"ice_timeout":%s}})", "true",
       CONFIG_FIELD(int32_t, ice_timeout), 1},
      {R"({"engine_ICE":{"ice_timeout":%s}})", "2.9",
       CONFIG_FIELD(int32_t, ice_timeout), 2},
      {R"({"engine_ICE":{"ice_timeout":%s}})", "4294967296",
       CONFIG_FIELD(int32_t, ice_timeout), std::nullopt},
      {R"({"engine_ICE":{"ice_timeout":%s}})", "{}",
       CONFIG_FIELD(int32_t, ice_timeout), std::nullopt},
      // Floats refuse NaN and infinity.
      {R"({"deviceScore":%s})", "\"nan\"", CONFIG_FIELD(float, deviceScore),
       std::nullopt},
      {R"({"deviceScore":%s})", "\"inf\"", CONFIG_FIELD(float, deviceScore),
       std::nullopt},
      {R"({"deviceScore":%s})", "\"1e999\"", CONFIG_FIELD(float, deviceScore),
       std::nullopt},
      {R"({"deviceScore":%s})", "1e300", CONFIG_FIELD(float, deviceScore),
       std::nullopt},
      {R"({"deviceScore":%s})", "\"0.5\"", CONFIG_FIELD(float, deviceScore),
       0.5},
      // ANM.
      {R"({"ANM":{"jb_param":{"buffer_level_range":%s}}})", "3",
       CONFIG_FIELD(int32_t, anm.buffer_level_range), std::nullopt},
      {R"({"ANM":{"jb_param":{"buffer_level_range":%s}}})", "4",
       CONFIG_FIELD(int32_t, anm.buffer_level_range), 4},
      {R"({"ANM":{"jb_param":{"buffer_level_range":%s}}})", "13",
       CONFIG_FIELD(int32_t, anm.buffer_level_range), std::nullopt},
      {R"({"ANM":{"jb_param":{"audio_nack_mode":%s}}})", "-1",
       CONFIG_FIELD(int32_t, anm.audio_nack_mode), -1},
      {R"({"ANM":{"jb_param":{"audio_nack_mode":%s}}})", "-2",
       CONFIG_FIELD(int32_t, anm.audio_nack_mode), std::nullopt},
      {R"({"ANM":{"jb_param":{"limit_probability":%s}}})", "0.995",
       CONFIG_FIELD(float, anm.limit_probability), 0.995f},
      {R"({"ANM":{"jb_param":{"limit_probability":%s}}})", "0.996",
       CONFIG_FIELD(float, anm.limit_probability), std::nullopt},
      {R"({"ANM":{"fec":{"audio_fec_max_times":%s}}})", "5",
       CONFIG_FIELD(int16_t, anm.audio_fec_max_times), 5},
      {R"({"ANM":{"fec":{"audio_fec_max_times":%s}}})", "6",
       CONFIG_FIELD(int16_t, anm.audio_fec_max_times), std::nullopt},
      // VNM, old layout.
      {R"({"VNM":{"video_stall_threshold":%s}})", "-5",
       CONFIG_FIELD(int32_t, vnm.video_stall_threshold), 0},
      {R"({"VNM":{"video_stall_threshold":%s}})", "9000",
       CONFIG_FIELD(int32_t, vnm.video_stall_threshold), 4000},
      {R"({"VNM":{"share":{"share_pli_handle_time_ms":%s}}})", "299",
       CONFIG_FIELD(int32_t, vnm.share_pli_handle_time_ms), std::nullopt},
      {R"({"VNM":{"share":{"share_pli_handle_time_ms":%s}}})", "20000",
       CONFIG_FIELD(int32_t, vnm.share_pli_handle_time_ms), 20000},
      // 16-bit fields accepted up to 1000000: never truncated.
      {R"({"VNM":{"netest":{"enable":true,"target_video_maxbr":%s}}})", "65535",
       CONFIG_FIELD(uint16_t, vnm.target_video_maxbr), 65535},
      {R"({"VNM":{"netest":{"enable":true,"target_video_maxbr":%s}}})", "65536",
       CONFIG_FIELD(uint16_t, vnm.target_video_maxbr), std::nullopt},
      {R"({"VNM":{"netest":{"enable":true,"sendside_bwe_min":%s}}})", "1000000",
       CONFIG_FIELD(uint16_t, vnm.sendside_bwe_min), std::nullopt},
      {R"({"VNM":{"tccbwe":{"enable":true,"tcc_start_bwe_kbps":%s}}})",
       "100000", CONFIG_FIELD(uint16_t, vnm.tcc_start_bwe_kbps), std::nullopt},
      {R"({"VNM":{"tccbwe":{"enable":true,"tcc_start_bwe_kbps":%s}}})", "60000",
       CONFIG_FIELD(uint16_t, vnm.tcc_start_bwe_kbps), 60000},
      {R"({"VNM":{"tccbwe":{"enable":true,"max_watch_num":%s}}})", "-1",
       CONFIG_FIELD(uint16_t, vnm.overuse_watch_max_num), std::nullopt},
      {R"({"VNM":{"rtx_fec":{"video_history_buffer_size":%s}}})", "70000",
       CONFIG_FIELD(uint16_t, vnm.video_history_buffer_size), std::nullopt},
      {R"({"VNM":{"rtx_fec":{"smooth_win_size":%s}}})", "300000",
       CONFIG_FIELD(uint16_t, vnm.smooth_win_size), std::nullopt},
      {R"({"VNM":{"rtx_fec":{"smooth_win_size":%s}}})", "65000",
       CONFIG_FIELD(uint16_t, vnm.smooth_win_size), 65000},
      {R"({"VNM":{"lossbwe":{"enable":true,"lowloss":%s}}})", "\"20\"",
       CONFIG_FIELD(uint8_t, vnm.low_loss), 20},
      {R"({"VNM":{"lossbwe":{"enable":true,"lowloss":%s}}})", "101",
       CONFIG_FIELD(uint8_t, vnm.low_loss), std::nullopt},
      {R"({"VNM":{"tccbwe":{"enable":true,"rollback_pass_ratio_threshold":%s}}})",
       "1.01", CONFIG_FIELD(float, vnm.rollback_pass_ratio_threshold),
       std::nullopt},
      {R"({"VNM":{"rtx_fec":{"min_pli_extend_handle_bitrate":%s}}})", "1000",
       CONFIG_FIELD(int32_t, vnm.min_pli_extend_handle_bitrate), 1000000},
      {R"({"VNM":{"rtx_fec":{"min_pli_extend_handle_bitrate":%s}}})", "1001",
       CONFIG_FIELD(int32_t, vnm.min_pli_extend_handle_bitrate), std::nullopt},
      {R"({"VNM":{"rtx_fec":{"limit_extrapolate_localtime_ms":%s}}})", "-1",
       CONFIG_FIELD(int32_t, vnm.low_delay.limit_extrapolate_localtime_ms), -1},
      {R"({"VNM":{"rtx_fec":{"stall_count_timeout_ms":%s}}})", "9999",
       CONFIG_FIELD(int32_t, vnm.low_delay.stall_count_timeout_ms),
       std::nullopt},
      {R"({"VNM":{"rtx_fec":{"adaptive_buffer_when_muted_ms":%s}}})", "120001",
       CONFIG_FIELD(int32_t, vnm.adaptive_buffer_when_muted_ms), std::nullopt},
      {R"({"VNM":{"rtx_fec":{"adaptive_buffer_when_muted_ms":%s}}})", "-100000",
       CONFIG_FIELD(int32_t, vnm.adaptive_buffer_when_muted_ms), -100000},
      {R"({"VNM":{"jitterbuffer":{"delay_estimator":{"video":{"delay_fusion_info":%s}}}}})",
       "100000001",
       CONFIG_FIELD(int32_t, vnm.video_delay_estimator.delay_fusion_info),
       std::nullopt},
      {R"({"VNM":{"exlow_bandwidth":{"report_control_video_exlow_recover_threshold":%s}}})",
       "200",
       CONFIG_FIELD(int32_t, vnm.report_control_video_exlow_recover_threshold),
       200},
      {R"({"VNM":{"exlow_bandwidth":{"report_control_audio_exlow_recover_threshold":%s}}})",
       "200",
       CONFIG_FIELD(int32_t, vnm.report_control_audio_exlow_recover_threshold),
       std::nullopt},
      {R"({"VNM":{"ntp_sync":{"use_stable_remote_ntp_offset":%s}}})", "2",
       CONFIG_FIELD(bool, vnm.use_stable_remote_ntp_offset), 1},
      {R"({"VNM":{"net_quality_report":{"qos_loss":%s}}})", "-3.0",
       CONFIG_FIELD(float, vnm.qos_loss), -3.0},
      {R"({"VNM":{"rtx_fec":{"burst_loss_detect_enabled":%s}}})", "true",
       CONFIG_FIELD(bool, vnm.burst_loss_detect_enabled), std::nullopt},
      {R"({"VNM":{"rtx_fec":{"burst_loss_detect_enabled":%s}}})", "500",
       CONFIG_FIELD(bool, vnm.burst_loss_detect_enabled), 1},
      {R"({"engine_network":{"video_max_redundant_ratio":%s}})", "-0.1",
       CONFIG_FIELD(float, redundancy.video_max_redundant_ratio), std::nullopt},
      {R"({"engine_network":{"video_max_redundant_ratio":%s}})", "5.0",
       CONFIG_FIELD(float, redundancy.video_max_redundant_ratio), 5.0},
      {R"({"engine_network":{"frame_statistic":{"enable":%s}}})", "\"true\"",
       CONFIG_FIELD(bool, frame_statistic_enable), 1},
      {R"({"engine_network":{"frame_statistic":{"enable":%s}}})", "\"yes\"",
       CONFIG_FIELD(bool, frame_statistic_enable), std::nullopt},
      // Engine-wide keys.
      {R"({"engine_PerfController":{"high_cpu_threshold":%s}})", "1.0",
       CONFIG_FIELD(float, perf_controller.high_cpu_threshold), 1.0},
      {R"({"engine_PerfController":{"high_cpu_threshold":%s}})", "1.01",
       CONFIG_FIELD(float, perf_controller.high_cpu_threshold), std::nullopt},
      {R"({"engine_PerfController":{"high_consecutive_count":%s}})", "101",
       CONFIG_FIELD(int32_t, perf_controller.high_consecutive_count),
       std::nullopt},
      {R"({"engine_firstFrame":{"bootEncMode":{"Ifreq":%s}}})", "-1",
       CONFIG_FIELD(int32_t, first_frame.boot_Ifreq), std::nullopt},
      {R"({"engine_firstFrame":{"fps_limit_seconds":%s}})", "5",
       CONFIG_FIELD(int32_t, first_frame.fps_limit_seconds), 5},
      {R"({"video_codecs":{"decode_thread_priority":%s}})", "6",
       CONFIG_FIELD(int32_t, codec.decode_thread_priority), std::nullopt},
      {R"({"engine_VPM":{"simfallback":{"threshold":%s}}})", "15",
       CONFIG_FIELD(float, simfallback.threshold), 1.5},
      {R"({"engine_VPM":{"ondemand":{"default":%s}}})", "-1",
       CONFIG_FIELD(int32_t, ondemand.default_value), std::nullopt},
      {R"({"engine_VPM":{"screen_max_resolution":{"share":%s}}})", "0",
       CONFIG_FIELD(int32_t, vpm.max_res_share), std::nullopt},
      {R"({"engine_VPM":{"pre_a":{"AllowHwEncUseGear":%s}}})", "2",
       CONFIG_FIELD(bool, vpm.AllowHwEncUseGear), 1},
      {R"({"engine_VPM":{"roi":{"qp_delta":%s}}})", "0",
       CONFIG_FIELD(int32_t, roi_qp_delta), std::nullopt},
      {R"({"engine_VPM":{"roi":{"qp_delta":%s}}})", "3",
       CONFIG_FIELD(int32_t, roi_qp_delta), 3},
  };
  for (const RangeCase& test : cases) {
    const std::string text = Fill(test.wrap, test.value);
    NBREngineConfigure c;
    ASSERT_EQ(0, c.Parse(text)) << text;
    const std::optional<double> got = test.field(c);
    ASSERT_EQ(test.expected.has_value(), got.has_value()) << text;
    if (got) {
      EXPECT_FLOAT_EQ(*test.expected, *got) << text;
    }
  }
}

TEST(VexortcEngineConfigureTest, UnholdableValueWarnsOnce) {
  NBREngineConfigure c;
  {
    ConfigureLogLines log;
    ASSERT_EQ(0, c.Parse(R"({"VNM":{"netest":{"enable":true,
        "target_video_maxbr":70000}}})"));
    EXPECT_EQ(1, log.Count("target_video_maxbr = 70000"));
  }
  {
    // Outside the accepted range: dropped silently.
    ConfigureLogLines log;
    ASSERT_EQ(0, c.Parse(R"({"VNM":{"netest":{"enable":true,
        "target_video_maxbr":1000001}}})"));
    EXPECT_EQ(0, log.Count("target_video_maxbr ="));
  }
}

TEST(VexortcEngineConfigureTest, AutoBitrate) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{"auto_bitrate":{
      "720":[[100,500],[0,800],[1,2,3],"x"],
      "0":[[1,1]], "1e9":[[1,1]], "abc":[[1,1]], "360":5, "0x2d0":[[1,1]],
      "inf":[[1,1]],
      "480":[[5,3000000],[6,7]]}}})"));
  ASSERT_TRUE(c.rc.auto_bitrate);
  const auto& table = *c.rc.auto_bitrate;
  ASSERT_EQ(3u, table.size());
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{100, 500000}}),
            table.at(921600));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{6, 7000}}),
            table.at(409600));
  EXPECT_EQ(1u, table.count(2147483647));

  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{"auto_bitrate":{"720":3}}})"));
  ASSERT_TRUE(c.rc.auto_bitrate);
  EXPECT_TRUE(c.rc.auto_bitrate->empty());
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{"auto_bitrate":[1]}})"));
  EXPECT_TRUE(c.rc.auto_bitrate && c.rc.auto_bitrate->empty());
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{}})"));
  EXPECT_FALSE(c.rc.auto_bitrate);
  // A huge member name is read without harm.
  const std::string huge = "{\"engine_VPM\":{\"auto_bitrate\":{\"" +
                           std::string(100000, '9') + "\":[[1,1]]}}}";
  ASSERT_EQ(0, c.Parse(huge));
  EXPECT_TRUE(c.rc.auto_bitrate && c.rc.auto_bitrate->empty());
}

TEST(VexortcEngineConfigureTest, VideoCodecPrecedence) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"video_codecs":{
      "h264":{"enable_x264":false,"x264":{"enable":true},
              "hw_enc":{"enable_hp":true}},
      "temporal_layer_num":2,"svc":{"temporal_layer_num":3,
        "enable_auto_svc_based_on_receiver_count":false},
      "svc_encoder_dynamic_change":true,
      "qsv":{"temporal_layer_num":1,"temporal_layer_array":[1,2,3,4,5,6,7,8]}},
      "engine_videocodec":{"temporal_layer_num":4,
        "enc_cfg":{"enc_2":{"enable":true,"maxQp":30},"autoSim_0":{}},
        "specl_cfg":{"enc_adaptiveref":{"enable":true,"ltrnum":2}}}})"));
  EXPECT_EQ(std::optional<bool>(true), c.codec.h264_enable_x264);
  EXPECT_FALSE(c.codec.h264_hw_enc_enable_hp);
  EXPECT_EQ(std::optional<int32_t>(1), c.codec.temporal_layer_num);
  EXPECT_EQ(std::optional<bool>(false), c.codec.svc_encoder_dynamic_change);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}),
            *c.codec.temporal_layer_array);
  EXPECT_EQ(1, c.enc_cfg.count);
  EXPECT_EQ(2, c.enc_cfg.slots[0].number);
  EXPECT_EQ(std::optional<int32_t>(30), c.enc_cfg.slots[0].config.maxQp);
  EXPECT_EQ(1, c.autoSim.count);
  EXPECT_EQ(std::optional<int32_t>(2), c.enc_special.ltrnum);

  for (const char* array : {"[1,2,3,4,5,6,7]", "[1,2,3,4,5,6,7,8,9]",
                            "[1,2,3,4,5,6,7,\"x\"]", "{}"}) {
    const std::string text =
        std::string(R"({"video_codecs":{"qsv":{"temporal_layer_array":)") +
        array + "}}}";
    ASSERT_EQ(0, c.Parse(text));
    EXPECT_FALSE(c.codec.temporal_layer_array) << array;
  }
  ASSERT_EQ(0, c.Parse(R"({"video_codecs":{"temporal_layer_num":2,
      "svc":{"temporal_layer_num":3}}})"));
  EXPECT_EQ(std::optional<int32_t>(3), c.codec.temporal_layer_num);
}

TEST(VexortcEngineConfigureTest, EngineWideKeys) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"engine_Log":{"default_level":"a"},
      "vexoLogLevel":{"sdk_level":"b","vexo_log_level":"c",
                      "show_filename":false},
      "engine_PerfController":{"perf_priority":[["video_pub_camera"],"x",[]]},
      "performance_table":{"k":[1,2]},"roomClients":"5"})"));
  EXPECT_EQ("c", c.log.default_level);
  EXPECT_FALSE(c.log.show_filename);
  ASSERT_TRUE(c.perf_controller.perf_priority);
  EXPECT_EQ((std::list<std::string>{"video_pub_camera", ""}),
            *c.perf_controller.perf_priority);
  Json::Value back;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(c.performance_table, back));
  EXPECT_EQ(2, back["k"][1].asInt());
  EXPECT_EQ(std::optional<int32_t>(5), c.roomClients);

  ASSERT_EQ(0, c.Parse(R"({"engine_Log":{"default_level":"a",
      "show_filename":false},"engine_PerfController":{"perf_priority":3}})"));
  EXPECT_EQ("a", c.log.default_level);
  EXPECT_TRUE(c.log.show_filename);
  EXPECT_TRUE(c.perf_controller.perf_priority &&
              c.perf_controller.perf_priority->empty());
  ASSERT_EQ(0, c.Parse("{}"));
  EXPECT_FALSE(c.perf_controller.perf_priority);
}

TEST(VexortcEngineConfigureTest, VnmPrecedenceOverVpm) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"enable_ondemand_subscribe":false},
      "engine_VNM":{"enable_perf_adaption":false,
        "enable_comprehensive_decision":true},
      "engine_VPM":{"ondemand":{"enable":true},
        "simPerf":{"dynamicPerfEnable":true}}})"));
  EXPECT_EQ(std::optional<bool>(false), c.ondemand.enable);
  EXPECT_EQ(std::optional<bool>(false), c.simPerf.dynamicPerfEnable);
  EXPECT_EQ(std::optional<bool>(true), c.perf_manager.enable);
  // The same key under VNM has no effect on simPerf.
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"enable_perf_adaption":false},
      "engine_VPM":{"simPerf":{"dynamicPerfEnable":true}}})"));
  EXPECT_EQ(std::optional<bool>(true), c.simPerf.dynamicPerfEnable);
}

TEST(VexortcEngineConfigureTest, AnmLayoutsAndPrecedence) {
  NBREngineConfigure c;
  ConfigureLogLines log;
  ASSERT_EQ(0, c.Parse(R"({"ANM":{"jb_param":{"nack_threshold_packets":5},
      "retrans":{"request":{"audio_nack_thresh_packets":7}},
      "opus":{"useInbandfec":false},"fec":{"useInbandfec":true}},
      "engine_ANM":{"max_active_streams":9}})"));
  EXPECT_EQ(std::optional<int32_t>(7), c.anm.nack_threshold_packets);
  EXPECT_EQ(std::optional<bool>(true), c.anm.useInbandfec);
  EXPECT_FALSE(c.anm.max_active_streams);
  EXPECT_EQ(1, log.Count("ANM config:use dtx: none, use inband fec: true"));
  EXPECT_EQ(1, log.Count("Config neteq: max_packet_num: 100"));

  ASSERT_EQ(0, c.Parse(R"({"VNM":{"use_old_configure":false},
      "ANM":{"enc_param":{"sr":48000,"default_audio_codec":"PCMA"},
        "jb_param":{"peak_detector":{"peak_max_peak_height_ms_level2":100},
          "limit_probability":0.9},"enable_screen_mline":true}})"));
  EXPECT_EQ(std::optional<int32_t>(48000), c.anm.sr);
  EXPECT_EQ(std::optional<std::string>("PCMA"), c.anm.default_audio_codec);
  EXPECT_EQ(std::optional<int32_t>(100), c.anm.peak_max_peak_height_ms_level2);
  EXPECT_EQ(std::optional<float>(0.9f), c.anm.limit_probability);
  EXPECT_EQ(std::optional<bool>(true), c.anm.enable_screen_mline);
}

TEST(VexortcEngineConfigureTest, GroupedLayout) {
  NBREngineConfigure c;
  ConfigureLogLines log;
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"use_old_configure":false,
      "bwest":{"target_video_maxbr":5000,"netest":{"loss_std_small":3},
        "gcc":{"enable_lossbwe":true,"low_loss":20}},
      "retrans":{"request":{"video_nack_request_max_times":2,
        "disable_nack_in_white_box_test":false}},
      "pli":{"response":{"min_pli_extend_handle_bitrate":125}},
      "pacer":{"enable_pacer":false,"p2p_enable_pacer":true,
        "send_priority":{"video":3,"audio":9}},
      "rtx_fec":{"pacer_enable":true,"pacer_delay":300,"split_len":900,
        "enable_smooth_render":true,"enable_low_delay_jitter_mode":true,
        "avsync":{"min_sync_delta_ms":50},"min_sync_delta_ms":80},
      "jitterbuffer":{"pacer_delay":800},
      "fec":{"split_len":600},
      "history_frame_ctrl":{"frame_unactive_ms":7},
      "rtcp":{"video_report_time_gap":200},
      "rtp_rtcp":{"video_report_time_gap":300,
        "enable_xr_stream_bitrate_send":true}}})"));
  const NBRVnmConfig& v = c.vnm;
  EXPECT_EQ(std::optional<uint16_t>(5000), v.target_video_maxbr);
  EXPECT_FALSE(v.loss_std_small);
  EXPECT_EQ(std::optional<bool>(true), v.enable_lossbwe);
  EXPECT_EQ(std::optional<uint8_t>(20), v.low_loss);
  EXPECT_FALSE(v.max_nack_request_times);
  EXPECT_EQ(std::optional<bool>(false), v.disable_nack_in_white_box_test);
  EXPECT_EQ(1, log.Count("disable nack ,check if is white box test"));
  EXPECT_EQ(std::optional<int32_t>(125000), v.min_pli_extend_handle_bitrate);
  EXPECT_EQ(std::optional<bool>(true), v.pacer_enable);
  EXPECT_EQ(std::optional<bool>(true), c.p2p.p2p_enable_pacer);
  EXPECT_EQ((std::map<int32_t, int32_t>{{3, 3}}), v.send_priority);
  EXPECT_EQ(std::optional<uint16_t>(800), v.pacer_delay);
  EXPECT_EQ(std::optional<uint16_t>(600), v.split_len);
  EXPECT_EQ(std::optional<bool>(true), v.enable_smooth_render);
  EXPECT_FALSE(v.enable_low_delay_jitter_mode);
  EXPECT_EQ(std::optional<int32_t>(50), v.min_sync_delta_ms);
  EXPECT_EQ(3, log.Count("Config RTX-FEC: use_rtx: "));
  EXPECT_EQ(std::optional<int32_t>(7), c.history.frame_unactive_ms);
  EXPECT_EQ(std::optional<uint16_t>(200), v.video_report_time_gap);
  EXPECT_EQ(std::optional<bool>(true), v.enable_xr_stream_bitrate_send);
}

TEST(VexortcEngineConfigureTest, OldLayoutSubSections) {
  NBREngineConfigure c;
  ConfigureLogLines log;
  ASSERT_EQ(0, c.Parse(R"({"VNM":{
      "tccbwe":{"enable":false,"tcc_min_bwe":2000,"tcc_max_bwe":1500,
        "low_bw_padding_threshold_kbps":100,
        "multi_stream_competition":{"low_bw_padding_threshold_kbps":200}},
      "rtx_fec":{"video_matrix_max_num":16,"max_matrix_num":12,
        "fec":{"split_len":600},"avsync":{"min_sync_delta_ms":50}},
      "active_prober":{"enable_active_prober":true,"base_cycle_time_ms":20},
      "ltr":{"enable_ltr":true},
      "desired_bwa":{"video_strategy":{"strategy_mode":11,
        "experimental":{"max_resend_times":3}}}}})"));
  const NBRVnmConfig& v = c.vnm;
  EXPECT_EQ(std::optional<bool>(false), v.enable_delaybwe);
  EXPECT_FALSE(v.tcc_min_bwe);
  EXPECT_FALSE(v.tcc_max_bwe);
  EXPECT_EQ(std::optional<int32_t>(200), v.low_bw_padding_threshold_kbps);
  EXPECT_EQ(std::optional<uint16_t>(12), v.video_matrix_max_num);
  EXPECT_FALSE(v.split_len);
  EXPECT_FALSE(v.min_sync_delta_ms);
  EXPECT_FALSE(v.enable_active_prober);
  EXPECT_FALSE(v.base_cycle_time_ms);
  EXPECT_EQ(std::optional<bool>(true), v.enable_ltr);
  EXPECT_FALSE(v.video_strategy.strategy_mode);
  ASSERT_TRUE(v.video_strategy.experimental);
  EXPECT_EQ(std::optional<uint8_t>(3),
            v.video_strategy.experimental->max_resend_times);
  EXPECT_EQ(0, log.Count("Config lossbased"));

  ASSERT_EQ(0, c.Parse(R"({"VNM":{"tccbwe":{"enable":true,"tcc_max_bwe":200},
      "rtx_ltr":{"enable_ltr":false},"ltr":{"enable_ltr":true}}})"));
  EXPECT_EQ(std::optional<uint16_t>(200), c.vnm.tcc_max_bwe);
  EXPECT_EQ(std::optional<bool>(false), c.vnm.enable_ltr);
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"tccbwe":{"enable":true,"tcc_min_bwe":300,
      "tcc_max_bwe":200}}})"));
  EXPECT_EQ(std::optional<uint16_t>(300), c.vnm.tcc_min_bwe);
  EXPECT_FALSE(c.vnm.tcc_max_bwe);
}

TEST(VexortcEngineConfigureTest, ProcessingTables) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{
      "video_send_grade_config":{"camera":{"clear_mode":{
        "pixel_adaption_rate":0.5,
        "table":[[1,2,3],[4,5],7,[8,9,10],[1,"x",3],[1e12,1,1]]}},
        "simulast":{}},
      "VideoQuality":{"mode":"CLEAR","clear":{"min_qp":20,"bitrate_table":[]}},
      "ScreenVideoQuality":{"mode":1},
      "video_send_dynamic_codec_params":{"codec_priority_list":[
        {"codec":"h264","codec_preset":"fast","min_pixels":1,"max_pixels":2},
        {"codec":"h264","codec_preset":"fast","min_pixels":1,"max_pixels":2,
         "x":1},{"codec":"h264","min_pixels":1,"max_pixels":2,"y":0}],
        "codec_resoluion_qp":{"h264":[{"pixels":1,"min_qp":2,"max_qp":3},
          {"pixels":1,"min_qp":4,"max_qp":5}]}},
      "no_scaling":{"share_frame_pixels":[1,2]},
      "video_rcqualitymode_config":{"vexovc1":{}},
      "SubDynamicPerf":{"camera":{"route":["kMainToS2",3]}}},
      "engine_videocodec":{"h264":{"threads_table":[[1,2,3],[1]]},
        "vexovc1":{"threads_table":{}}}})"));
  const NBRVpmConfig& v = c.vpm;
  ASSERT_TRUE(v.camera);
  const AdaptionModeConfig& clear = v.camera->at(0);
  EXPECT_FLOAT_EQ(0.5f, clear.pixel_adaption_rate);
  EXPECT_FLOAT_EQ(0.8f, clear.fps_adaption_rate);
  EXPECT_EQ((std::vector<ConfigRow3>{{1, 2, 3}, {8, 9, 10}}), clear.table);
  ASSERT_TRUE(v.simulast);
  EXPECT_TRUE(v.simulast->empty());
  ASSERT_TRUE(v.VideoQuality);
  EXPECT_EQ(std::optional<int32_t>(4), v.VideoQuality->mode);
  EXPECT_EQ(std::optional<int32_t>(20), v.VideoQuality->clear.min_qp);
  EXPECT_TRUE(v.VideoQuality->clear.bitrate_table &&
              v.VideoQuality->clear.bitrate_table->empty());
  EXPECT_FALSE(v.VideoQuality->clear.content_table);
  EXPECT_EQ(std::optional<int32_t>(4), v.ScreenVideoQuality.mode);
  ASSERT_TRUE(v.video_send_dynamic_codec_params);
  EXPECT_EQ(1u, v.video_send_dynamic_codec_params->codec_priority_list.size());
  EXPECT_EQ(2u,
            v.video_send_dynamic_codec_params->codec_resoluion_qp.at(0).size());
  EXPECT_FALSE(v.share_frame_pixels);
  const RcQualityModeEntry& rcq = v.video_rcqualitymode_config.at("vexovc1");
  EXPECT_EQ(std::optional<bool>(false), rcq.enable);
  EXPECT_EQ(std::optional<float>(0.0f), rcq.threshold);
  EXPECT_EQ((std::vector<int32_t>{10}), *v.SubDynamicPerf.camera_route);
  EXPECT_EQ((std::vector<ConfigRow3>{{1, 2, 3}}), *c.codec.h264_threads_table);
  EXPECT_FALSE(c.codec.vexovc1_threads_table);
}

TEST(VexortcEngineConfigureTest, NetworkOnlyParseKeepsOtherParts) {
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"engine_VPM":{"enc":{"GopSizeSec":4},
      "rc":{"MaxQp":30}},"engine_network":{"p2p_enable_pacer":true,
      "max_encode_fps_for_p2p":15},"VNM":{"enable_ondemand_subscribe":true},
      "ANM":{"default_audio_codec":"PCMU"}})"));
  ASSERT_EQ(0, c.ParseNetworkConfigure(""));
  EXPECT_EQ(std::optional<bool>(true), c.p2p.p2p_enable_pacer);
  ASSERT_EQ(0, c.ParseNetworkConfigure("{}"));
  EXPECT_EQ(std::optional<int32_t>(4), c.vpm.GopSizeSec);
  EXPECT_EQ(std::optional<int32_t>(30), c.rc.MaxQp);
  EXPECT_FALSE(c.p2p.p2p_enable_pacer);
  EXPECT_FALSE(c.p2p.max_encode_fps_for_p2p);
  EXPECT_FALSE(c.vnm.enable_ondemand_subscribe);
  EXPECT_EQ(std::optional<std::string>("opus"), c.anm.default_audio_codec);
}

TEST(VexortcEngineConfigureTest, TransferRulesAcrossTwoTexts) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"rtx_fec":{"pacer_delay":300},
      "tccbwe":{"enable":true,"tcc_min_bwe":150,"tcc_max_bwe":160,
        "p2p_ignore_bwe":true},
      "send_priority":{"video":5}},
      "engine_network":{"p2p_enable_pacer":true},
      "targetCodec":"VexoVC1",
      "engine_PerfController":{"perf_priority":[["video_sub_screen"],["bad"],
        ["video_pub_camera"]]},
      "engine_VPM":{"videoEncCfg":{"sim0maxEncKbps":900},
        "pre_a":{"ScalerQpMax":40}},
      "thread_manage":{"thread_pool":{"on":true,"max_thread_cnt":6}},
      "engine_ICE":{"ice_timeout":12}})"));
  c.ApplyToGlobalConfig(&context);
  NBRGlobalConfig& g = context.config();
  NBRVideoSettings& s = context.video_settings();
  EXPECT_EQ(300, g.pacer_delay);
  EXPECT_EQ(200, g.min_bitrate_kbps);
  EXPECT_EQ(200, g.max_bitrate_kbps);
  EXPECT_EQ(1, g.enable_delaybwe);
  EXPECT_EQ(std::optional<uint8_t>(1), g.enable_p2p_ignore_bwe);
  EXPECT_EQ(std::optional<uint8_t>(1), g.p2p_enable_pacer);
  EXPECT_EQ(5, g.send_priority[3]);
  EXPECT_EQ(0, g.send_priority[0]);
  EXPECT_EQ(kVideoCodecVexoVC1, s.video_codec_id);
  EXPECT_EQ(1, s.codec_changed);
  EXPECT_EQ((std::list<int32_t>{5, 1}), context.perf_control().adjust_order);
  EXPECT_EQ(std::optional<int32_t>(900), s.sim0maxEncKbps);
  EXPECT_EQ(40, s.ScalerQpMax);
  EXPECT_TRUE(context.thread_pool_settings().on);
  EXPECT_EQ(6, context.thread_pool_settings().max_thread_count);
  EXPECT_EQ(12, context.ice_inactive_timeout_ms);
  EXPECT_EQ(10001, context.audio_send_settings().audio_codec_id);

  // A second text that sets none of these: keep, optional copy and fixed
  // fallback each show their rule.
  s.codec_changed = 0;
  ASSERT_EQ(0, c.Parse(R"({"targetCodec":"VexoVC1",
      "engine_PerfController":{"perf_priority":[["bad"]]},
      "ANM":{"default_audio_codec":"PCMA"}})"));
  c.ApplyToGlobalConfig(&context);
  EXPECT_EQ(300, g.pacer_delay);          // Keep when unset.
  EXPECT_FALSE(g.enable_p2p_ignore_bwe);  // Optional copy.
  EXPECT_FALSE(g.p2p_enable_pacer);
  EXPECT_FALSE(s.sim0maxEncKbps);
  EXPECT_EQ(40, s.ScalerQpMax);
  EXPECT_EQ(0, g.enable_delaybwe);  // Fixed fallback.
  EXPECT_EQ(20000, g.max_bitrate_kbps);
  EXPECT_EQ(0, s.codec_changed);
  EXPECT_EQ((std::list<int32_t>{5, 1}), context.perf_control().adjust_order);
  EXPECT_EQ(0, context.ice_inactive_timeout_ms);
  EXPECT_EQ(10002, context.audio_send_settings().audio_codec_id);
}

TEST(VexortcEngineConfigureTest, TransferSharedAudioValuesAndStrategies) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"rtx_fec":{"max_audio_fec_times":2,
        "audio_matrix_num":7},
      "desired_bwa":{"audio_strategy":{"strategy_mode":3,
        "experimental":{"max_redundant_ratio":0.5}}}},
      "ANM":{"fec":{"audio_fec_max_times":4}},
      "audio_forwardretransmit":{"low_rtt":77},
      "engine_network":{"video_max_redundant_ratio":0.25}})"));
  c.ApplyToGlobalConfig(&context);
  NBRGlobalConfig& g = context.config();
  EXPECT_EQ(4, g.max_audio_fec_times);
  EXPECT_EQ(7, g.audio_matrix_num);
  EXPECT_EQ(3, g.audio_strategy.strategy_mode);
  EXPECT_EQ(std::optional<float>(0.25f), g.audio_strategy.max_redundant_ratio);
  EXPECT_EQ(77, g.video_strategy.low_rtt);
  EXPECT_EQ(std::optional<float>(0.25f),
            g.screen_strategy.video_max_redundant_ratio);
}

// The "bwa_*" keys of "desired_bwa" reach the allocation strategy's
// parameters: configuration text, global configuration, the controller's
// records, the parameters. Values outside their range are ignored, a later
// text keeps what it does not name, and unnamed settings keep the strategy
// defaults.
TEST(VexortcEngineConfigureTest, AllocationStrategyKeysReachTheParameters) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"desired_bwa":{"enable_desired_bwa":true,
      "bwa_loss_table":true,"bwa_rtt_threshold_ms":300,
      "bwa_indicator_offset":2,"bwa_indicator_step":11,
      "bwa_statistics_hold_ms":3000,"bwa_loss_blend":false,
      "bwa_video_floor_kbps":300,"bwa_video_cap_kbps":200,
      "bwa_high_loss_cap":true,"bwa_high_loss_cap_kbps":150,
      "bwa_video_fec_cap":3,"bwa_screen_fec_cap":256,
      "bwa_layer_split":true,"bwa_layer_budget":70000}}})"));
  c.ApplyToGlobalConfig(&context);
  ASSERT_EQ(0, c.Parse(R"({"VNM":{"desired_bwa":{"bwa_low_loss":true,
      "bwa_layer_high_threshold":90}}})"));
  c.ApplyToGlobalConfig(&context);
  const BwaStrategySettings& kept = context.config().bwa_settings;
  EXPECT_EQ(std::optional<bool>(true), kept.loss_table);
  EXPECT_EQ(std::optional<bool>(true), kept.low_loss);
  EXPECT_FALSE(kept.indicator_step);  // 11 is out of range.
  EXPECT_FALSE(kept.screen_fec_cap);  // 256 is out of range.
  EXPECT_FALSE(kept.layer_budget);    // 70000 does not fit.

  CongestionControlConfig cc;
  StreamOptions so;
  FillBwaStrategySettings(kept, &cc, &so);
  const BwaStrategyParams p = MakeBwaStrategyParams(so, cc);
  EXPECT_TRUE(p.loss_table_switch);
  EXPECT_TRUE(p.low_loss_switch);
  EXPECT_FALSE(p.loss_table_veto);
  EXPECT_EQ(300, p.rtt_threshold_ms);
  EXPECT_EQ(2, p.indicator_offset);
  EXPECT_EQ(1, p.indicator_step);
  EXPECT_EQ(3000, p.statistics_hold_time_ms);
  EXPECT_TRUE(p.short_hold);
  EXPECT_FALSE(p.loss_blend_switch);
  EXPECT_EQ(300000, p.video_floor_bps);
  EXPECT_EQ(300000, p.video_cap_bps);  // Raised to the floor.
  EXPECT_TRUE(p.high_loss_cap_switch);
  EXPECT_EQ(150000, p.high_loss_cap_bps);
  EXPECT_EQ(3, p.video_fec_cap);
  EXPECT_EQ(0, p.screen_fec_cap);
  EXPECT_TRUE(p.layer_split_switch);
  EXPECT_EQ(90, p.layer_high_threshold);
  EXPECT_EQ(5, p.layer_low_threshold);
  EXPECT_EQ(200, p.layer_budget);
}

TEST(VexortcEngineConfigureTest, AudioCodecNumbers) {
  EXPECT_EQ(10001, AudioCodecIdFromName("opus"));
  EXPECT_EQ(10004, AudioCodecIdFromName("MP4A-LATM"));
  EXPECT_EQ(10005, AudioCodecIdFromName("G7221"));
  EXPECT_EQ(0, AudioCodecIdFromName("OPUS"));
  EXPECT_EQ(0, AudioCodecIdFromName(""));
}

// The jitter-buffer keys of the ANM section reach the values every audio
// jitter buffer node copies at its configuration, in both layouts; a later
// text without them keeps them, and the engine's defaults hold until a text
// names a key.
TEST(VexortcEngineConfigureTest, JitterBufferKeysReachTheGlobalValues) {
  struct Case {
    const char* layout;
    const char* text;
  };
  const Case cases[] = {
      {"grouped", R"({"VNM":{"use_old_configure":false},
          "ANM":{"jb_param":{"jb_min_delay_ms":20,"maxdelay":900,
            "maxpacket":120,"min_declined_interval_ms":0,
            "jb_rm_duplicates":true,"enable_adapt_scale":true,
            "histogram":{"max_history_ms":3000,
              "enable_quick_respond_histogram":true},
            "peak_detector":{"peak_max_peak_height_ms_level2":150}}}})"},
      {"old", R"({"engine_ANM":{"jitterbuffer":{"jb_min_delay_ms":20,
            "maxdelay":900,"maxpacket":120,"min_declined_interval_ms":0,
            "jb_rm_duplicates":true,"enable_adapt_scale":true,
            "max_history_ms":3000,"enable_quick_respond_histogram":true,
            "peak_max_peak_height_ms_level2":150}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    NBRGlobalContext context(0);
    NBRGlobalConfig& g = context.config();
    EXPECT_EQ(80, g.jb_min_delay_ms);
    EXPECT_EQ(80, g.jb_screen_audio_min_delay_ms);
    EXPECT_EQ(2000, g.audio_jitter_buffer.max_history_ms);
    EXPECT_EQ(1000, g.audio_jitter_buffer.min_declined_interval_ms);

    NBREngineConfigure configure;
    ASSERT_EQ(0, configure.Parse(c.text));
    configure.ApplyToGlobalConfig(&context);
    const AudioJitterBufferConfig& jb = g.audio_jitter_buffer;
    EXPECT_EQ(20, g.jb_min_delay_ms);
    EXPECT_EQ(80, g.jb_screen_audio_min_delay_ms);
    EXPECT_EQ(900, g.audio_max_delay_ms);
    EXPECT_EQ(120u, jb.max_packets_in_buffer);
    EXPECT_EQ(0, jb.min_declined_interval_ms);
    EXPECT_TRUE(jb.jb_rm_duplicates);
    EXPECT_TRUE(jb.enable_adapt_scale);
    // Ms units follow adaptive scaling when the text does not name them.
    EXPECT_TRUE(jb.enable_target_level_unit_ms);
    EXPECT_EQ(3000, jb.max_history_ms);
    EXPECT_TRUE(jb.enable_quick_respond_histogram);
    EXPECT_EQ(150u, jb.peak_max_peak_height_ms_level2);
    EXPECT_TRUE(jb.jb_disorder_hist);

    ASSERT_EQ(0, configure.Parse(R"({"ANM":{"default_audio_codec":"opus"}})"));
    configure.ApplyToGlobalConfig(&context);
    EXPECT_EQ(20, g.jb_min_delay_ms);
    EXPECT_EQ(0, jb.min_declined_interval_ms);
  }
}

// Malformed texts through both entries and the transfer: each gives 0 or
// -1 and nothing crashes (also run under AddressSanitizer).
TEST(VexortcEngineConfigureTest, MalformedTexts) {
  std::string deep;
  for (int i = 0; i < 5000; ++i)
    deep += "{\"a\":";
  const std::string texts[] = {
      "{\"VNM\":",
      "{\"VNM\":[]}",
      "{\"VNM\":5,\"ANM\":\"x\",\"engine_VPM\":true,\"engine_videocodec\":[]}",
      R"({"VNM":{"rtx_fec":[],"tccbwe":1,"lossbwe":{"enable":"x"}}})",
      R"({"VNM":{"use_old_configure":false,"bwest":[],"pacer":3,"fec":[],
          "rtx_fec":{"avsync":5,"smooth_render":[]}}})",
      R"({"engine_VPM":{"rc":{"MaxQp":"12x"},"auto_bitrate":{"720":[[1]]},
          "VideoQuality":5,"video_send_grade_config":{"camera":[1]},
          "SubDynamicPerf":{"camera":{"route":"x"}}}})",
      R"({"engine_videocodec":{"enc_cfg":{"enc_0":[],"enc_1":5,"enc_2":{},
          "enc_3":{"DyParam":7}},"specl_cfg":[]}})",
      R"({"deviceScore":1e999,"encodeH264V1":"nan","roomClients":1e40})",
      R"({"VNM":{"tccbwe":{"enable":true,"tcc_min_bwe":-1,"tcc_max_bwe":65536,
          "max_adapt_offset_ms":"inf"}}})",
      R"({"fix_config_test":{"fix_config_test":{"VNM":{}}}})",
      deep,
      std::string("{\"a\":\"") + std::string(3, '\0') + "\"}",
  };
  for (const std::string& text : texts) {
    NBREngineConfigure c;
    NBRGlobalContext context(0);
    const int parsed = c.Parse(text);
    EXPECT_TRUE(parsed == 0 || parsed == -1) << text.substr(0, 80);
    c.ApplyToGlobalConfig(&context);
    const int network = c.ParseNetworkConfigure(text);
    EXPECT_EQ(parsed, network) << text.substr(0, 80);
    c.ApplyAudioToGlobalConfig(&context);
  }
}

#undef CONFIG_FIELD

}  // namespace vexortc_engine_configure_test
}  // namespace nbr

namespace nbr {
namespace vexortc_engine_configure_codec_selection_test {

// What the codec analysis reads lands in the video settings' codec
// selection record; absent switches stay absent.
TEST(VexortcEngineConfigureTest, CodecSelectionValues) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"video_codecs":{
      "enable_hw_encoder":true,"hw_enc_on_screen_cast":false,
      "roi":{"enable":true,"hw_enc":true},
      "dynamic_codec_selection":false,"encoder_failure_tracking":false,
      "first_layer_aux_mode":true,"recommended_impl":"x264",
      "h264":{"hw_enc":{"enable":true,"enable_hp":false},
              "x264":{"enable":true,"slowest_preset":"kEncoderPresetMedium"},
              "openh264":{"slowest_preset":"fast"}},
      "vexovc1":{"sw_enc":{"enable":false,"slowest_preset":"slow",
                           "slow_max_pixels":921600}},
      "vexovc1scc":{"enable":true,"temporal_layer_num":3},
      "svc":{"temporal_layer_num":258,"temporal_layer_num_scc":2}},
      "engine_VPM":{"video_send_dynamic_codec_params":{"enable":true,
        "codec_priority_list":[{"codec":"a","codec_preset":"b",
          "min_pixels":1,"max_pixels":921600}]}}})"));
  c.ApplyToGlobalConfig(&context);
  const NBRVideoSettings& v = context.video_settings();
  const NBRCodecSelectionSettings& s = v.codec_selection;
  EXPECT_EQ(std::optional<bool>(true), s.hw_encoding);
  EXPECT_EQ(std::optional<bool>(false), s.screen_cast_hw);
  EXPECT_TRUE(s.roi);
  EXPECT_TRUE(s.hw_for_roi);
  EXPECT_FALSE(s.dynamic_codec_selection);
  EXPECT_FALSE(s.encoder_failure_tracking);
  EXPECT_EQ(std::optional<bool>(true), s.first_layer_aux_mode);
  EXPECT_EQ(std::optional<uint8_t>(1), s.default_impl_recommendation);
  EXPECT_EQ(std::optional<uint8_t>(3), s.default_engine_recommendation);
  EXPECT_EQ(std::optional<bool>(true), s.h264_hw);
  EXPECT_EQ(std::optional<bool>(false), s.h264_hw_hp);
  EXPECT_EQ(std::optional<bool>(true), s.x264);
  EXPECT_EQ(std::optional<int32_t>(1), s.x264_slowest_preset);
  EXPECT_EQ(std::optional<int32_t>(0), s.openh264_slowest_preset);
  EXPECT_EQ(std::optional<int32_t>(2), s.vexovc1_slowest_preset);
  EXPECT_FALSE(s.vexovc0_slowest_preset);
  EXPECT_EQ(std::optional<bool>(false), s.vexovc1_sw);
  EXPECT_FALSE(s.vexovc1_hw);
  EXPECT_EQ(std::optional<int32_t>(921600), v.slow_max_pixels);
  EXPECT_EQ(std::optional<bool>(true), s.screen_vexovc1scc);
  EXPECT_EQ(std::optional<int32_t>(3), s.vexovc1scc_temporal_layer_num);
  // Temporal layer counts are kept as their low octet.
  EXPECT_EQ(std::optional<uint8_t>(2), s.temporal_layer_num);
  EXPECT_EQ(std::optional<uint8_t>(2), s.temporal_layer_num_scc);
  EXPECT_FALSE(s.temporal_layer_num_p2p);
  EXPECT_EQ(std::optional<bool>(false), s.engines_8_9);
  EXPECT_FALSE(s.ffmpeg_nvenc);
  EXPECT_TRUE(s.dynamic_codec_params);
  ASSERT_EQ(1u, s.codec_priority_list.size());
  EXPECT_EQ("a", s.codec_priority_list[0].codec);
  EXPECT_EQ(921600u, s.codec_priority_list[0].max_pixels);

  // An unknown recommendation leaves both recommendations absent.
  NBREngineConfigure other;
  ASSERT_EQ(0, other.Parse(R"({"video_codecs":{"recommended_impl":"hw"}})"));
  other.ApplyToGlobalConfig(&context);
  EXPECT_FALSE(s.default_impl_recommendation);
  EXPECT_FALSE(s.default_engine_recommendation);
  EXPECT_FALSE(s.hw_encoding);
  EXPECT_FALSE(s.dynamic_codec_params);
  EXPECT_TRUE(s.codec_priority_list.empty());
  EXPECT_FALSE(s.dynamic_codec_selection) << "kept when unset";
}

}  // namespace vexortc_engine_configure_codec_selection_test
namespace engine_configure_decode_test {

// The "engine_videocodec" keys reach the receive side's decode
// configuration and the external-stream decode options; absent keys leave
// the defaults, and an out-of-range thread priority is not taken.
TEST(VexortcEngineConfigureDecodeTest, VideoCodecKeysReachTheDecodeConfig) {
  NBRGlobalContext context(0);
  NBREngineConfigure c;
  ASSERT_EQ(0, c.Parse(R"({"targetCodec":"VexoVC1",
      "engine_videocodec":{
        "h264":{"dec_threads":3,"hw_dec":{"enable":false,
                                          "enable_egl_lock":true}},
        "vexovc1":{"dec_threads":2,"enable_changecodec":true,
                   "hw_dec":{"enable":true,"enable_egl_lock":false},
                   "sw_dec":{"enable":false,"enable_ffmpeg":true}},
        "hw_decode_max_aspect_ratio":2.5,
        "hw_decode_min_aspect_ratio":0.4,
        "hw_decode_smooth_output":true,
        "disable_hwdec_fallback":true,
        "decode_thread_priority":4,
        "specl_cfg":{"dec_out_params":{"disable_hw_d3dx":true},
                     "dec_slow_send_strategy":{"max_allowed_cache_frames":6,
                       "sleep_time_in_decoder_idle":12}}}})"));
  c.ApplyToGlobalConfig(&context);
  const NBRVideoRecvSettings::Decode& d = context.video_recv_settings().decode;
  EXPECT_EQ(std::optional<bool>(false), d.h264_hw_permission);
  EXPECT_EQ(std::optional<bool>(true), d.hw_option_first);
  EXPECT_EQ(std::optional<bool>(true), d.vexovc1_hw_permission);
  EXPECT_EQ(std::optional<bool>(false), d.hw_option_second);
  EXPECT_EQ(std::optional<bool>(false), d.vexovc1_own_sw_decoder);
  EXPECT_EQ(std::optional<bool>(true), d.vexovc1_ffmpeg_decoding);
  EXPECT_EQ(std::optional<bool>(true), d.change_codec);
  EXPECT_EQ(std::optional<int32_t>(3), d.h264_threads);
  EXPECT_EQ(std::optional<int32_t>(2), d.vexovc1_threads);
  EXPECT_EQ(std::optional<int32_t>(1), d.vexovc1scc_threads);
  EXPECT_EQ(64u, d.hw_min_dimension);
  EXPECT_FLOAT_EQ(2.5f, d.hw_max_aspect_ratio);
  EXPECT_FLOAT_EQ(0.4f, d.hw_min_aspect_ratio);
  EXPECT_EQ(std::optional<bool>(true), d.hook2_value);
  EXPECT_TRUE(d.keep_hardware_on_restart);
  EXPECT_EQ(4, d.decode_thread_priority);
  EXPECT_TRUE(d.disable_hw_d3dx);
  EXPECT_FALSE(d.disable_vexovc1_hw_d3dx);
  EXPECT_EQ(6u, d.max_allowed_cache_frames);
  EXPECT_EQ(12u, d.idle_sleep_ms);
  EXPECT_EQ(1, d.codec_type);
  const NBRVideoRecvSettings::ExtStreamDecode& e =
      context.video_recv_settings().ext_stream;
  EXPECT_EQ(std::optional<bool>(false), e.h264_hw_permission);
  EXPECT_EQ(std::optional<bool>(true), e.hw_option_first);
  EXPECT_EQ(1, e.codec_type);

  // Out of range: the priority keeps its value; the minimum dimension
  // follows the new text.
  ASSERT_EQ(0, c.Parse(R"({"engine_videocodec":{"decode_thread_priority":9,
      "hw_decode_min_dimension":128}})"));
  c.ApplyToGlobalConfig(&context);
  EXPECT_EQ(4, d.decode_thread_priority);
  EXPECT_EQ(128u, d.hw_min_dimension);
}

}  // namespace engine_configure_decode_test
}  // namespace nbr
