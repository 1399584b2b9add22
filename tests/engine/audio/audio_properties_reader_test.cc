// The audio manager's reader of the audio engine's capture figures, over a
// real engine whose external recording device takes a sox tone: the level,
// the spectrum and the voice activity that the local audio-properties
// report is made of.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_engine_options.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/local_audio_track.h"
#include "tests/audio/engine/vae_sox_tone.h"

namespace vexo {
namespace audio_properties_reader_test_unit {

constexpr int kReaderRate = 48000;
constexpr size_t kReaderBlock = 480;  // 10 ms mono

class AudioPropertiesReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
    ASSERT_NE(nullptr, engine_);
    // Not owned by the holder: the test destroys the engine itself.
    held_ = std::shared_ptr<VexoAudioEngineImp>(engine_,
                                                [](VexoAudioEngineImp*) {});
    context_.InitRuntime();
  }
  void TearDown() override {
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    held_.reset();
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  void PushRecording(const std::vector<int16_t>& samples) {
    for (size_t at = 0; at + kReaderBlock <= samples.size();
         at += kReaderBlock) {
      std::vector<int16_t> block(samples.begin() + at,
                                 samples.begin() + at + kReaderBlock);
      VaeAudioBuffer push;
      push.payload = reinterpret_cast<uint8_t*>(block.data());
      push.length = block.size() * 2;
      push.capacity = push.length;
      push.format.sample_rate = kReaderRate;
      push.format.channel_num = 1;
      push.format.codec_type = 10000;
      ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    }
    engine_->sync_worker();
  }

  VexoAudioEngineImp* engine_ = nullptr;
  std::shared_ptr<VexoAudioEngineImp> held_;
  EngineContextRef context_;
};

TEST_F(AudioPropertiesReaderTest, GoneEngineGivesNoFigures) {
  AudioSourceStatsReader reader =
      MakeAudioPropertiesReader(std::weak_ptr<VexoAudioEngineImp>());
  AudioSourceEngineStats stats;
  EXPECT_FALSE(reader(&stats));
  EXPECT_FALSE(MakeAudioPropertiesReader(held_)(nullptr));
}

// Before any capture the figures are silence; a half-scale tone pushed into
// the capture pipeline with both indications on gives a level near half
// scale, a spectrum with energy and voice activity measured.
TEST_F(AudioPropertiesReaderTest, CaptureToneGivesLevelSpectrumAndActivity) {
  AudioSourceStatsReader reader = MakeAudioPropertiesReader(held_);
  AudioSourceEngineStats silent;
  ASSERT_TRUE(reader(&silent));
  EXPECT_EQ(0, silent.capture_level);
  EXPECT_FALSE(silent.has_spectrum);

  engine_->set_value(kEngineOptSpectrumSmoothingFactor, VaeValue(0.5f));
  engine_->set_value(kEngineOptEnableSpectrumIndication, VaeValue(true));
  engine_->set_value(kEngineOptEnableVadIndication, VaeValue(true));
  audio_tracks::LocalAudioTrack main(context_, 0, engine_, nullptr, nullptr);
  ASSERT_TRUE(main.SetAudioSourceType(0));
  main.StartSource();
  engine_->sync_worker();
  engine_->device_manager()->start_device(1);
  const std::vector<int16_t> tone = SoxTone(kReaderRate, 1, 0.3, 1000);
  ASSERT_FALSE(tone.empty());
  PushRecording(tone);

  AudioSourceEngineStats stats;
  ASSERT_TRUE(reader(&stats));
  EXPECT_GT(stats.capture_level, 8000);
  EXPECT_LT(stats.capture_level, 32768);
  EXPECT_EQ(stats.pushed_capture_level, stats.capture_level);
  ASSERT_TRUE(stats.has_spectrum);
  float energy = 0;
  for (size_t i = 0; i < sizeof(stats.spectrum); i += sizeof(float)) {
    float band = 0;
    memcpy(&band, stats.spectrum + i, sizeof(band));
    energy += band;
  }
  EXPECT_GT(energy, 0.0f);
  EXPECT_NE(-1, stats.vad);

  // The main source reads the same figures as its audio properties.
  main.external_source()->SetStatsReader(reader);
  AudioSourceProperties properties;
  ASSERT_TRUE(main.GetAudioProperties(&properties));
  EXPECT_GT(properties.linear_volume, 60);
  EXPECT_GT(properties.volume_db, -127);
}

}  // namespace audio_properties_reader_test_unit
}  // namespace vexo
