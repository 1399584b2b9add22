#include "media_engine/context/nbr_global_context.h"

#include <optional>
#include <set>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NBRGlobalContextTest, LookupsOfUnknownOrRemovedIdsAreNull) {
  NBRGlobalContext context(0);
  EXPECT_EQ(nullptr, context.find_network_context(1));
  EXPECT_EQ(nullptr, context.find_audio_send_subpipeline_context(1));
  context.add_audio_send_pipeline(1);
  EXPECT_NE(nullptr, context.find_network_context(1));
  EXPECT_NE(nullptr, context.find_network_statistics(1));
  EXPECT_NE(nullptr, context.find_audio_send_statistics(1));
  context.remove_pipeline(kPipelineAudioSend, 1);
  EXPECT_EQ(nullptr, context.find_network_context(1));
  EXPECT_EQ(nullptr, context.find_network_statistics(1));
  EXPECT_EQ(nullptr, context.find_audio_send_subpipeline_context(1));
  EXPECT_EQ(nullptr, context.find_audio_send_statistics(1));
  EXPECT_TRUE(context.audio_send_pipeline_ids().empty());
}

TEST(NBRGlobalContextTest, SecondRegistrationKeepsFirstRecords) {
  NBRGlobalContext context(0);
  context.add_audio_send_pipeline(5);
  auto* first = context.find_audio_send_subpipeline_context(5);
  first->audio_enc_params.target_bitrate = 64000;
  context.add_audio_send_pipeline(5);
  EXPECT_EQ(first, context.find_audio_send_subpipeline_context(5));
  EXPECT_EQ(64000, first->audio_enc_params.target_bitrate);
  EXPECT_EQ(std::set<int32_t>{5}, context.audio_send_pipeline_ids());
}

TEST(NBRGlobalContextTest, VideoSendReRegistrationResizesNetworkContext) {
  NBRGlobalContext context(0);
  context.add_video_send_pipeline(9, 3, 4);
  auto* send = context.find_video_send_subpipeline_context(9);
  ASSERT_NE(nullptr, send);
  EXPECT_EQ(3, send->stream_count);
  EXPECT_EQ(4, send->layer_count);
  EXPECT_EQ(3u, send->stream_values_a.size());
  EXPECT_EQ(3u, send->stream_windows.size());
  EXPECT_EQ(4u, send->layer_entries_a.size());
  EXPECT_EQ(-1, send->perf_active_streams.load());
  EXPECT_FALSE(send->output_enabled.load());
  EXPECT_EQ("unknown", context.find_sub_pipeline_statistics(9)->encoder_name);

  auto* network = context.find_network_context(9);
  EXPECT_EQ(3u, network->stream_values_a.size());
  EXPECT_EQ(3u, network->stream_rings_a.size());
  auto* statistics = context.find_network_statistics(9);
  EXPECT_EQ(3u, statistics->stall_counters_a.size());

  context.add_video_send_pipeline(9, 5, 5);
  EXPECT_EQ(send, context.find_video_send_subpipeline_context(9));
  EXPECT_EQ(3, send->stream_count);  // The first record stays.
  EXPECT_EQ(5u, network->stream_values_a.size());
  EXPECT_EQ(8u, network->stream_rings_a.size());  // Grows by n each time.
  EXPECT_EQ(8u, statistics->stall_counters_b.size());
}

TEST(NBRGlobalContextTest, VideoRecvWithoutStatistics) {
  NBRGlobalContext context(0);
  context.add_video_recv_pipeline(4, false);
  EXPECT_NE(nullptr, context.find_video_recv_subpipeline_context(4));
  EXPECT_NE(nullptr, context.find_network_context(4));
  EXPECT_EQ(nullptr, context.find_network_statistics(4));
  EXPECT_EQ(nullptr, context.find_video_receive_track_statistics_group(4));
  context.add_video_recv_pipeline(6, true);
  auto* group = context.find_video_receive_track_statistics_group(6);
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(-1, group->decode_usage.load());
  EXPECT_FALSE(context.find_network_statistics(6)->is_send());
}

TEST(NBRGlobalContextTest, RemoveWithOtherKindOnlyDropsNetworkRecords) {
  NBRGlobalContext context(0);
  context.add_audio_send_pipeline(kProbeAudioSendPipelineId);
  context.remove_pipeline(kPipelineVideoSend, kProbeAudioSendPipelineId);
  EXPECT_EQ(nullptr, context.find_network_context(kProbeAudioSendPipelineId));
  EXPECT_NE(nullptr, context.find_audio_send_subpipeline_context(
                         kProbeAudioSendPipelineId));
  EXPECT_EQ(1u, context.audio_send_pipeline_ids().size());
}

TEST(NBRGlobalContextTest, AudioRecordsDefaults) {
  NBRGlobalContext context(0);
  context.add_audio_send_pipeline(1);
  context.add_audio_recv_pipeline(2);
  const auto& p =
      context.find_audio_send_subpipeline_context(1)->audio_enc_params;
  EXPECT_EQ(10001, p.enc_codec_type);
  EXPECT_EQ(48000, p.enc_sample_rate);
  EXPECT_EQ(1, p.enc_channel_num);
  EXPECT_EQ(20, p.frame_duration_ms);
  EXPECT_EQ(960, p.samples_per_frame);
  EXPECT_EQ(32000, p.target_bitrate);
  EXPECT_EQ(765, context.find_audio_send_subpipeline_context(1)
                     ->fec_parameters_1.Get()
                     .max_fec_rate);
  EXPECT_EQ(16000, context.find_audio_recv_subpipeline_context(2)->sample_rate);
  EXPECT_EQ(1u, context.audio_recv_context_count());
}

TEST(NBRGlobalContextTest, CodecSetters) {
  NBRGlobalContext context(0);
  context.add_audio_send_pipeline(1);
  context.add_audio_send_pipeline(2);
  context.set_audio_codec(10004);
  EXPECT_EQ(10004, context.audio_codec());
  EXPECT_TRUE(context.audio_codec_changed());
  EXPECT_TRUE(context.find_audio_send_subpipeline_context(1)->codec_fallback);
  EXPECT_TRUE(context.find_audio_send_subpipeline_context(2)->codec_fallback);

  EXPECT_EQ(0, context.video_settings().video_codec_id);
  EXPECT_EQ(5, context.video_settings().screen_codec_id);
  context.set_video_codec("VexoVC1");
  context.set_screen_codec("H264");
  EXPECT_EQ(1, context.video_settings().video_codec_id);
  EXPECT_EQ(0, context.video_settings().screen_codec_id);
  EXPECT_EQ(1, context.video_settings().codec_changed);
  EXPECT_EQ(8, VideoCodecIdFromName("vp8"));
  EXPECT_EQ(5, VideoCodecIdFromName("VexoVC1Scc"));
  EXPECT_EQ(2, VideoCodecIdFromName("h264"));
}

TEST(NBRGlobalContextTest, ThreadCountFromProcessors) {
  NBRThreadPoolSettings settings;
  EXPECT_EQ(1, settings.ThreadCountFor(4));
  EXPECT_EQ(2, settings.ThreadCountFor(8));
  EXPECT_EQ(3, settings.ThreadCountFor(12));
  settings.min_thread_count = 4;
  settings.max_thread_count = 2;
  EXPECT_EQ(2, settings.ThreadCountFor(1));
  EXPECT_EQ(2, settings.ThreadCountFor(64));
}

TEST(NBRGlobalContextTest, ThreadPoolIsCreatedOnce) {
  NBRGlobalContext context(0);
  NbrThreadPool* pool = context.thread_pool();
  ASSERT_NE(nullptr, pool);
  EXPECT_EQ(pool, context.thread_pool());
}

TEST(NBRGlobalContextTest, RunTimeSetters) {
  NBRGlobalContext context(0);
  for (int32_t bad : {0, 100000, -5}) {
    context.set_min_jb_ms_by_sdk(bad);
    EXPECT_EQ(0, context.min_jb_ms_by_sdk());
  }
  context.set_min_jb_ms_by_sdk(250);
  EXPECT_EQ(250, context.min_jb_ms_by_sdk());
  context.set_p2p_connected(true);
  EXPECT_TRUE(context.p2p_connected());
  EXPECT_EQ(0, context.construction_value);
  EXPECT_EQ(2, context.creation_number);
}

TEST(NBRGlobalConfigTest, DefaultsOfEachEngineAreItsOwn) {
  NBRGlobalContext a(0), b(0);
  EXPECT_EQ(2, a.config().low_loss);
  EXPECT_EQ(10, a.config().high_loss);
  EXPECT_EQ(200, a.config().min_bitrate_kbps);
  EXPECT_EQ(20000, a.config().max_bitrate_kbps);
  EXPECT_EQ(-100, a.config().transport_thread_priority);
  EXPECT_EQ(2147483647, a.config().forwardrtx_limit_period_ms);
  EXPECT_EQ(500, a.config().video_stall_threshold);
  EXPECT_EQ(200, a.config().video_frame_delay.stall_threshold);
  EXPECT_FLOAT_EQ(0.92f, a.config().audio_video_passratio_thresh);
  EXPECT_FALSE(a.config().enable_p2p_ignore_bwe.has_value());
  EXPECT_EQ(9u, a.config().send_priority.size());
  EXPECT_EQ(2, a.config().send_priority.at(3));
  EXPECT_EQ(3, a.config().send_priority.at(8));
  EXPECT_EQ(1, a.config().video_strategy.enable_min_bitrate_limit);
  EXPECT_FLOAT_EQ(0.995f, a.config().screen_strategy.recover_probability);
  a.config().net_feedback_interval = 100;
  EXPECT_EQ(0, b.config().net_feedback_interval);

  EXPECT_EQ(360, a.video_settings().hw_encode_min_dimension);
  EXPECT_EQ(-100, a.video_settings().encode_thread_priority);
  EXPECT_EQ(3, a.video_settings().video_scale_filter);
  EXPECT_FALSE(a.video_settings().ResponsePLIs.has_value());
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

struct BitrateCase {
  std::optional<uint16_t> tcc_min, tcc_max;
  std::optional<uint8_t> low_bandwidth;
  uint16_t expect_min, expect_max;
};

TEST(NBRGlobalConfigTest, DerivedBitrates) {
  const BitrateCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 200, 20000},
      {150, std::nullopt, std::nullopt, 200, 20000},
      {150, 180, std::nullopt, 200, 200},
      {300, 400, std::nullopt, 300, 400},
      {std::nullopt, std::nullopt, 1, 30, 20000},
      {150, std::nullopt, 1, 150, 20000},
  };
  for (const BitrateCase& c : cases) {
    NBRGlobalContext context(0);
    NBRNetworkConfigKeys keys;
    keys.tcc_min_bwe = c.tcc_min;
    keys.tcc_max_bwe = c.tcc_max;
    keys.enable_support_low_bandwidth = c.low_bandwidth;
    context.config().ApplyNetworkKeys(keys, context.video_settings());
    EXPECT_EQ(c.expect_min, context.config().min_bitrate_kbps);
    EXPECT_EQ(c.expect_max, context.config().max_bitrate_kbps);
  }
}

TEST(NBRGlobalConfigTest, EmptyConfigurationSetsAbsentDefaults) {
  NBRGlobalContext context(0);
  NBRGlobalConfig& config = context.config();
  config.enable_delaybwe = 1;
  config.enable_lossbwe = 0;
  config.gcc_window_size = 77;
  config.ApplyNetworkKeys(NBRNetworkConfigKeys(), context.video_settings());
  EXPECT_EQ(0, config.enable_delaybwe);
  EXPECT_EQ(1, config.enable_lossbwe);
  EXPECT_EQ(1, config.enable_congestion_report);
  EXPECT_EQ(0, config.enable_netest);
  EXPECT_FLOAT_EQ(0.85f, config.audio_only_passratio_thresh);
  EXPECT_EQ(77, config.gcc_window_size);  // Other fields keep their values.
  EXPECT_EQ(0, config.enable_ltr);
}

TEST(NBRGlobalConfigTest, SendPriorityMergeAndLtr) {
  NBRGlobalContext context(0);
  NBRNetworkConfigKeys keys;
  keys.send_priority = {{"video", 4}, {"audio", 6}, {"share_fec", 0}};
  context.video_settings().enc_adaptiveref_enable = 1;
  context.config().ApplyNetworkKeys(keys, context.video_settings());
  const auto& p = context.config().send_priority;
  EXPECT_EQ(4, p.at(3));
  EXPECT_EQ(0, p.at(0));  // 6 is out of range.
  EXPECT_EQ(0, p.at(8));
  EXPECT_EQ(2, p.at(5));
  EXPECT_EQ(1, context.config().enable_ltr);
}

}  // namespace
}  // namespace nbr
