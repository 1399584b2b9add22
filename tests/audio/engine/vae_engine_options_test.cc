#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_engine_options.h"
#include "gtest/gtest.h"
#include "tests/audio/engine/vae_engine_settle.h"

namespace vexo {
namespace {

struct CheckCase {
  int32_t key;
  VaeValue value;
  bool passes;
  friend void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << "key " << c.key << " value " << c.value.to_string();
  }
};

class OptionCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(OptionCheckTest, TagAndRange) {
  EXPECT_EQ(GetParam().passes,
            check_option_value(GetParam().key, GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Keys,
    OptionCheckTest,
    ::testing::Values(
        CheckCase{0, VaeValue(int32_t{400}), true},
        CheckCase{0, VaeValue(int32_t{500}), false},
        CheckCase{0, VaeValue(int32_t{-1}), false},
        CheckCase{1, VaeValue(int32_t{-1}), true},
        CheckCase{1, VaeValue(int32_t{2}), false},
        CheckCase{2, VaeValue(int32_t{3}), true},
        CheckCase{3, VaeValue(int32_t{1}), false},
        CheckCase{3, VaeValue(true), true},
        CheckCase{4, VaeValue(true), false},
        CheckCase{4, VaeValue(int32_t{0}), false},
        CheckCase{19, VaeValue("/m", 2), true},
        CheckCase{19, VaeValue(int32_t{1}), false},
        CheckCase{23, VaeValue(int32_t{1}), true},
        CheckCase{23, VaeValue(int32_t{2}), false},
        CheckCase{24, VaeValue(int32_t{101}), false},
        CheckCase{29, VaeValue(1.0f), true},
        CheckCase{29, VaeValue(1.5f), false},
        CheckCase{29, VaeValue(0.5), false},  // a double, not a float
        CheckCase{30, VaeValue(int32_t{-12}), true},
        CheckCase{30, VaeValue(int32_t{13}), false},
        CheckCase{31, VaeValue(int32_t{401}), false},
        CheckCase{34, VaeValue(int32_t{0}), true},
        CheckCase{36, VaeValue(int32_t{6}), true},
        CheckCase{36, VaeValue(int32_t{7}), false},
        CheckCase{37, VaeValue(int32_t{99}), false},
        CheckCase{37, VaeValue(int32_t{105}), true},
        CheckCase{45, VaeValue(true), false},
        CheckCase{100, VaeValue(static_cast<void*>(nullptr), 0), false},
        CheckCase{102, VaeValue(int32_t{0}), false},
        CheckCase{103, VaeValue(true), true},
        CheckCase{104, VaeValue(true), false}));

TEST(VaeValueTest, EqualityAndText) {
  char first[] = "model";
  char second[] = "model";
  EXPECT_TRUE(VaeValue(first, 5) == VaeValue(second, 3));
  EXPECT_FALSE(VaeValue(first, 5) == VaeValue("other", 5));
  EXPECT_FALSE(VaeValue(NAN) == VaeValue(NAN));
  EXPECT_FALSE(VaeValue() == VaeValue());
  EXPECT_FALSE(VaeValue(int32_t{1}) == VaeValue(uint32_t{1}));
  EXPECT_TRUE(VaeValue(first, 5) != VaeValue(static_cast<void*>(first), 5));
  EXPECT_TRUE(VaeValue(static_cast<void*>(first), 5) ==
              VaeValue(static_cast<void*>(first), 5));
  EXPECT_FALSE(VaeValue(static_cast<void*>(first), 5) ==
               VaeValue(static_cast<void*>(first), 4));

  EXPECT_EQ(4u, VaeValue().size());
  EXPECT_FALSE(VaeValue().is_set());
  const struct {
    VaeValue value;
    const char* text;
  } texts[] = {{VaeValue(), "null"},
               {VaeValue(true), "true"},
               {VaeValue(int32_t{-7}), "-7"},
               {VaeValue(uint32_t{4000000000u}), "4000000000"},
               {VaeValue(int64_t{-5000000000}), "-5000000000"},
               {VaeValue(0.25f), "0.25"},
               {VaeValue(1e20), "1e+20"},
               {VaeValue(static_cast<const char*>(nullptr), 0), "null_cstring"},
               {VaeValue("abc", 3), "abc"}};
  for (const auto& t : texts)
    EXPECT_EQ(t.text, t.value.to_string());
}

TEST(EarBackVolumeTest, Arithmetic) {
  const struct {
    int32_t record, vocal, factor, volume;
  } cases[] = {{400, 400, 100, 100}, {50, 50, 100, 25}, {100, 100, 100, 100},
               {100, 101, 100, 100}, {0, 400, 100, 0},  {99, 100, 100, 99}};
  for (const auto& c : cases)
    EXPECT_EQ(c.volume, vae_ear_back_volume(c.record, c.vocal, c.factor))
        << c.record << " " << c.vocal << " " << c.factor;
}

class EngineOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = VexoAudioEngineImp::create_engine();
    // The private engine's device manager turns its external devices on at
    // start and asks for the device strategy; let that pass first.
    ASSERT_TRUE(vae_engine_settle::SettleEngine(engine_));
  }
  void TearDown() override { VexoAudioEngineImp::destroy_engine(engine_); }
  VaeAudioInputPipelineContext& in() {
    return engine_->audio_context()->audio_input_pipeline_context;
  }
  VexoAudioEngineImp* engine_ = nullptr;
};

// Starting, the device manager turns both external devices on; the engine
// hears of each and runs the device strategy for it, however soon or late
// the device thread gets to run.
TEST_F(EngineOptionsTest, StartUpRunsTheStrategyForEachExternalDevice) {
  EXPECT_EQ(2, engine_->strategy_runs());
  EXPECT_EQ(0u,
            engine_->last_strategy_reason().find("set_external_audio_device("))
      << engine_->last_strategy_reason();
}

TEST_F(EngineOptionsTest, EffectTypeKeysShareOneField) {
  EXPECT_EQ(-2, engine_->set_value(36, VaeValue(int32_t{7})));
  EXPECT_EQ(0, engine_->set_value(36, VaeValue(int32_t{6})));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ(6, in().effect_type);
  EXPECT_EQ(0, engine_->set_value(37, VaeValue(int32_t{100})));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ(100, in().effect_type);
}

TEST_F(EngineOptionsTest, OutOfRangeVocalVolumeIsRefusedAndChangesNothing) {
  EXPECT_EQ(-2, engine_->set_value(0, VaeValue(int32_t{500})));
  EXPECT_EQ(0, engine_->set_value(31, VaeValue(int32_t{50})));
  EXPECT_EQ(0, engine_->set_value(0, VaeValue(int32_t{50})));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ(50, in().vocal_volume);
  EXPECT_EQ(25, in().ear_back_volume);
}

TEST_F(EngineOptionsTest, SuperiorLocalCaptureRunsTheStrategyOnlyOnChange) {
  const int32_t runs = engine_->strategy_runs();
  EXPECT_EQ(0, engine_->set_value(1, VaeValue(int32_t{-1})));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ(runs, engine_->strategy_runs());
  EXPECT_EQ(0, engine_->set_value(1, VaeValue(int32_t{0})));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ(runs + 1, engine_->strategy_runs());
  EXPECT_EQ("disable_superior_local_audio", engine_->last_strategy_reason());
  EXPECT_EQ(0, engine_->superior_local_capture_enabled());
  EXPECT_EQ(-2, engine_->set_value(3, VaeValue(int32_t{1})));
  EXPECT_EQ(0, engine_->set_value(41, VaeValue(true)));
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_TRUE(engine_->ear_monitor());
  EXPECT_EQ("enable_ear_monitor", engine_->last_strategy_reason());
}

TEST_F(EngineOptionsTest, ModelPathIsCopiedAndSetOnce) {
  auto text = std::make_unique<char[]>(16);
  strcpy(text.get(), "/models/first");
  EXPECT_EQ(0, engine_->set_value(19, VaeValue(text.get(), 13)));
  // The caller's text is gone before the worker applies it.
  strcpy(text.get(), "XXXXXXXXXXXXX");
  text.reset();
  EXPECT_EQ(0, engine_->set_value(19, VaeValue("/models/second", 14)));
  ASSERT_TRUE(engine_->sync_worker());
  ASSERT_TRUE(in().noise_model_path.has);
  EXPECT_EQ("/models/first", in().noise_model_path.value);
  EXPECT_TRUE(in().context_updated.load());
}

TEST_F(EngineOptionsTest, ReadsAndCapabilityRecords) {
  VaeValue out;
  EXPECT_EQ(0, engine_->get_value(26, &out));
  EXPECT_EQ(VaeValue::kBool, out.type());
  EXPECT_FALSE(out.AsBool());
  EXPECT_EQ(0, engine_->get_value(2, &out));
  EXPECT_EQ(-1, out.AsInt32());
  EXPECT_EQ(-1, engine_->get_value(5, &out));
  EXPECT_EQ(-1, engine_->get_value(26, nullptr));

  engine_->pipeline_manager()->set_codec_capabilities(
      kVaeEncoderTable, {{10004, 44100, 2, 64000, 2, 4}});
  engine_->pipeline_manager()->set_codec_capabilities(
      kVaeDecoderTable, {{20000, 48000, 1, 32000, 0, 9}});
  engine_->pipeline_manager()->set_codec_capabilities(kVaeEncoderTable2, {});
  int32_t size = -7;
  EXPECT_EQ(0, engine_->get_value_size(100, &size));
  EXPECT_EQ(36, size);
  EXPECT_EQ(0, engine_->get_value_size(101, &size));
  EXPECT_EQ(0, size);
  EXPECT_EQ(-1, engine_->get_value_size(5, &size));
  EXPECT_EQ(0, size);
  EXPECT_EQ(-2, engine_->get_value_size(100, static_cast<int32_t*>(nullptr)));

  uint8_t buffer[36];
  VaeValue short_buffer(static_cast<void*>(buffer), 35);
  EXPECT_EQ(-1, engine_->get_value(100, &short_buffer));
  VaeValue right(static_cast<void*>(buffer), 36);
  ASSERT_EQ(0, engine_->get_value(100, &right));
  AudioCodecCapability record;
  memcpy(&record, buffer, sizeof(record));
  EXPECT_EQ(44100, record.clock_rate);
  EXPECT_EQ(2, record.channels);
  EXPECT_EQ(64000, record.bitrate);
  EXPECT_EQ(0, record.reserved);
  EXPECT_EQ(20, record.reserved_b);
  EXPECT_EQ(4, record.profile);
  EXPECT_EQ(2, record.object);
  EXPECT_EQ(10004, record.codec_id);
  ASSERT_EQ(0, engine_->get_value(102, &right));
  memcpy(&record, buffer, sizeof(record));
  EXPECT_EQ(5, record.profile);   // capped
  EXPECT_EQ(0, record.codec_id);  // not one of the known codecs
  VaeValue not_a_buffer(int32_t{0});
  EXPECT_EQ(-1, engine_->get_value(100, &not_a_buffer));
  EXPECT_EQ(-2, engine_->set_value(100, right));
}

TEST_F(EngineOptionsTest, ServerConfigurationReachesTheContext) {
  EXPECT_FALSE(in().aec_level.has);
  auto* input = engine_->create_input_stream("mic");
  EXPECT_EQ(-1, engine_->set_server_configure("{not json"));
  EXPECT_EQ(-1, engine_->set_server_configure(nullptr));
  EXPECT_EQ(
      0,
      engine_->set_server_configure(
          R"({"engine_VAC":{"aec":{"level":4},"codec":{"encode_priority":7}}})"));
  EXPECT_TRUE(in().aec_level.is(4));
  EXPECT_TRUE(in().aec_render_rst_thld.is(5));
  EXPECT_TRUE(in().front_aec_render_rst_thld.is(10));
  EXPECT_FALSE(in().preprocess_subthread_enable);
  EXPECT_EQ(
      7, engine_->audio_context()->pipelines[input->get_id()].encode_priority);
  EXPECT_EQ("set_server_configure", engine_->last_strategy_reason());
  // Vendor 2 texts are refused.
  EXPECT_EQ(0, engine_->set_value(6, VaeValue(int32_t{2})));
  EXPECT_EQ(-1, engine_->set_server_configure(R"({"engine_VAC":{}})"));
  engine_->destroy_input_stream(input);
}

TEST_F(EngineOptionsTest, AudioSampleCallsAreRefused) {
  EXPECT_EQ(-1, engine_->start_audio_sample("/tmp"));
  EXPECT_EQ(-1, engine_->stop_audio_sample());
  EXPECT_EQ(nullptr, engine_->audio_sample());
  ASSERT_EQ(0, engine_->set_server_configure(
                   R"({"engine_VAC":{},"engine_APM_dump":{"enable":true}})"));
  VexoAudioSampleImpl* sample = engine_->audio_sample();
  ASSERT_NE(nullptr, sample);
  EXPECT_EQ(-5, engine_->start_audio_sample(nullptr));
  EXPECT_EQ(-3, engine_->stop_audio_sample());
  EXPECT_FALSE(sample->is_started());
  // A later configuration keeps the same dumper.
  ASSERT_EQ(0, engine_->set_server_configure(
                   R"({"engine_VAC":{},"engine_APM_dump":{"enable":true}})"));
  EXPECT_EQ(sample, engine_->audio_sample());
}

// Without replacement the tables are the codec library's: the first
// encoder list without codec parameters, the second with the AAC object
// type and format code, and the decoder list.
TEST_F(EngineOptionsTest, CapabilityTablesComeFromTheCodecLibrary) {
  VexoAudioPipelineManager manager;
  auto has = [](const std::vector<VaeCodecCapabilityEntry>& table,
                int32_t codec, int32_t rate, int32_t channels) {
    for (const auto& e : table)
      if (e.codec_id == codec && e.sample_rate == rate &&
          e.channels == channels)
        return true;
    return false;
  };
  const auto first = manager.codec_capabilities(kVaeEncoderTable);
  EXPECT_TRUE(has(first, 10001, 48000, 1));
  EXPECT_TRUE(has(first, 10000, 16000, 2));
  EXPECT_FALSE(has(first, 10001, 32000, 1));
  for (const auto& e : first)
    EXPECT_EQ(0, e.first_parameter + e.second_parameter);
  bool aac_parameters = false;
  for (const auto& e : manager.codec_capabilities(kVaeEncoderTable2))
    aac_parameters |= e.codec_id == 10004 && e.sample_rate == 48000 &&
                      e.first_parameter == 2 && e.second_parameter == 4;
  EXPECT_TRUE(aac_parameters);
  EXPECT_TRUE(
      has(manager.codec_capabilities(kVaeDecoderTable), 10002, 8000, 1));
}

}  // namespace
}  // namespace vexo
