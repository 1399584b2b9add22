#include "voice/dsp/post_process_volume_stage.h"

#include <stdint.h>

#include <vector>

#include "gtest/gtest.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {
namespace {

NBRAudioFrame VolumeFrame(const std::vector<int16_t>& samples,
                          size_t channels) {
  NBRAudioFrame f;
  f.set_sample_rate_hz(48000);
  f.set_num_channels(channels);
  f.Reserve(samples.size() * 2);
  f.set_samples_per_channel(samples.size() / channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    f.mutable_data()[i] = samples[i];
  }
  return f;
}

std::vector<int16_t> VolumeInput() {
  std::vector<int16_t> x(960);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<int16_t>((static_cast<int>(i) * 977) % 60000 - 30000);
  }
  return x;
}

TEST(PostProcessVolumeStageTest, VolumeHundredLeavesTheFrameBitIdentical) {
  PostProcessVolumeStage stage;
  ASSERT_EQ(stage.Init(), 0);
  stage.SetDrcEnable(true);
  const std::vector<int16_t> x = VolumeInput();
  NBRAudioFrame f = VolumeFrame(x, 2);
  EXPECT_EQ(stage.Process(&f), 0);
  EXPECT_EQ(std::vector<int16_t>(f.data(), f.data() + x.size()), x);
  const PostProcessVolumeStats* stats = stage.GetStats();
  EXPECT_EQ(stats->sample_rate_hz, 48000);
  EXPECT_EQ(stats->num_channels, 2);
  EXPECT_EQ(stats->applied_volume, 100.0f);
  EXPECT_EQ(stats->volume_percent, 100);
  EXPECT_TRUE(stats->drc_enable);
  EXPECT_FALSE(stats->eq_enable);
}

TEST(PostProcessVolumeStageTest, VolumeTable) {
  struct Case {
    int32_t volume;
    float factor;  // expected gain; the controller rounds to nearest
    bool init;
  } cases[] = {{50, 0.5f, true}, {-10, 0.0f, true}, {50, 0.5f, false}};
  for (const Case& c : cases) {
    PostProcessVolumeStage stage;
    if (c.init) {
      stage.Init();
    }
    // Without Init the stage creates its controller on the first frame.
    stage.SetVolume(c.volume);
    const std::vector<int16_t> x = VolumeInput();
    NBRAudioFrame f = VolumeFrame(x, 1);
    EXPECT_EQ(stage.Process(&f), 0);
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_NEAR(f.data()[i], x[i] * c.factor, 1.0f) << c.volume << " " << i;
    }
    EXPECT_EQ(stage.GetStats()->applied_volume, static_cast<float>(c.volume));
    EXPECT_EQ(stage.GetStats()->volume_percent, c.volume);
    EXPECT_EQ(stage.GetStats()->num_channels, 1);
  }
}

TEST(PostProcessVolumeStageTest, InitRestoresTheStartValues) {
  PostProcessVolumeStage stage;
  stage.SetVolume(20);
  stage.SetEqEnable(true);
  stage.Init();
  const std::vector<int16_t> x = VolumeInput();
  NBRAudioFrame f = VolumeFrame(x, 2);
  stage.Process(&f);
  EXPECT_EQ(std::vector<int16_t>(f.data(), f.data() + x.size()), x);
  EXPECT_FALSE(stage.GetStats()->eq_enable);
  EXPECT_EQ(stage.Process(nullptr), 0);
}

}  // namespace
}  // namespace nbr
