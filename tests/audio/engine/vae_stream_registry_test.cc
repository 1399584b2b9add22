#include <memory>

#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_engine_impl.h"
#include "gtest/gtest.h"
#include "tests/audio/engine/vae_engine_settle.h"

namespace vexo {
namespace {

TEST(VaeRatioStatsTest, SnapshotRatios) {
  VaeRatioStats stats;
  stats.add_total(1000, 48000);  // 48000 samples
  stats.add_accelerate(4800);
  stats.add_preemptive_expand(0);
  stats.add_speech_expand(960);
  stats.add_noise_expand(960);
  stats.snapshot();
  EXPECT_NEAR(4800 / 48000.01, stats.ratio(0), 1e-6);
  EXPECT_EQ(0.0f, stats.ratio(1));
  EXPECT_NEAR(1920 / 48000.01, stats.ratio(2), 1e-6);
  EXPECT_NEAR(960 / 48000.01, stats.ratio(3), 1e-6);
  EXPECT_EQ(0u, stats.total());

  // A count at or above the total reads 1.0; the copy keeps the ratios.
  stats.add_total(10, 48000);
  stats.add_accelerate(480);
  stats.snapshot();
  VaeRatioStats copy = stats;
  EXPECT_EQ(1.0f, copy.ratio(0));
  EXPECT_EQ(0.0f, copy.ratio(2));
}

TEST(VaeRatioStatsTest, CountersRestartAfterOneMinute) {
  VaeRatioStats stats;
  stats.add_total(30000, 16000);
  stats.add_accelerate(100);
  stats.add_total(30000, 16000);  // exactly one minute: kept
  EXPECT_EQ(960000u, stats.total());
  stats.add_total(1, 16000);  // past one minute: all counters start again
  EXPECT_EQ(0u, stats.total());
  stats.add_total(1000, 16000);
  stats.snapshot();
  EXPECT_EQ(0.0f, stats.ratio(0));
}

class StreamRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = VexoAudioEngineImp::create_engine();
    // The device manager's start-up strategy requests pass first. They hop
    // between the worker and the device thread (device start-up, external
    // device switch, strategy notice, strategy run).
    ASSERT_TRUE(vae_engine_settle::SettleEngine(engine_));
  }
  void TearDown() override { VexoAudioEngineImp::destroy_engine(engine_); }
  VexoAudioEngineImp* engine_ = nullptr;
};

TEST_F(StreamRegistryTest, OutputEntryFollowsGainAndPosition) {
  auto* output = engine_->create_output_stream("far");
  const int32_t id = output->get_id();
  auto& entries = engine_->audio_context()->output_stream_entries;
  ASSERT_EQ(1u, entries.count(id));
  engine_->on_stream_update_gain(id, kVaeOutputStream, 50, 200);
  EXPECT_DOUBLE_EQ(0.5, entries[id].gain);
  EXPECT_EQ(200, entries[id].fade_interval);
  engine_->on_stream_update_gain(id, kVaeAuxStream, 10, 0);
  engine_->on_stream_update_gain(id + 5, kVaeOutputStream, 10, 0);
  EXPECT_DOUBLE_EQ(0.5, entries[id].gain);

  const float position[4] = {1.f, 2.f, 3.f, 4.f};
  engine_->update_stream_spatial_position(id, kVaeInputStream, position);
  EXPECT_EQ(0.f, entries[id].spatial_position[0]);
  engine_->update_stream_spatial_position(id, kVaeOutputStream, position);
  EXPECT_EQ(4.f, entries[id].spatial_position[3]);

  output->set_gain(30);
  engine_->update_output_stream_volume(output);
  EXPECT_DOUBLE_EQ(0.3, entries[id].gain);
  engine_->destroy_output_stream(output);
  EXPECT_EQ(0u, entries.count(id));
}

TEST_F(StreamRegistryTest, StateUpdatesDriveStreamPipelines) {
  auto* input = engine_->create_input_stream("mic");
  auto* output = engine_->create_output_stream("far");
  auto* aux = engine_->create_aux_stream("music");
  VexoAudioPipelineManager* pipelines = engine_->pipeline_manager();
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.codec_type = 10001;

  engine_->on_stream_update_state(input->get_id(), "mic", kVaeInputStream,
                                  format, true);
  EXPECT_EQ(kPlaying, pipelines->encode_streams().at(input->get_id()));
  EXPECT_EQ("stream_update_state", engine_->last_strategy_reason());
  engine_->on_stream_update_state(input->get_id(), "mic", kVaeInputStream,
                                  format, false);
  EXPECT_EQ(kPaused, pipelines->encode_streams().at(input->get_id()));

  engine_->on_stream_update_state(output->get_id(), "far", kVaeOutputStream,
                                  format, true);
  EXPECT_EQ(kPlaying, pipelines->decode_streams().at(output->get_id()));
  EXPECT_TRUE(engine_->audio_context()
                  ->audio_output_pipeline_context.screen_audio_configured);
  engine_->on_stream_update_state(output->get_id(), "far", kVaeOutputStream,
                                  format, false);
  EXPECT_EQ(kNull, pipelines->decode_streams().at(output->get_id()));

  // An aux id given as an input stream changes nothing.
  const int32_t runs = engine_->strategy_runs();
  engine_->on_stream_update_state(aux->get_id(), "music", kVaeInputStream,
                                  format, true);
  EXPECT_EQ(runs, engine_->strategy_runs());
  engine_->on_stream_update_state(aux->get_id(), "music", kVaeAuxStream, format,
                                  true);
  EXPECT_EQ(runs + 1, engine_->strategy_runs());
}

}  // namespace
}  // namespace vexo
