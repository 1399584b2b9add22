#include "pc/media_stream/audio_options.h"

#include <gtest/gtest.h>

namespace vexo {
namespace audio_options_test {

TEST(AudioOptionsTest, DefaultsUnsetAndSetAllTakesOnlySetFields) {
  AudioOptions a;
  EXPECT_EQ(AudioOptions(), a);
  EXPECT_FALSE(a.aec);
  EXPECT_FALSE(a.audio_network_adaptor_config);
  EXPECT_FALSE(a.tx_agc_target_dbov);
  a.aec = true;
  a.audio_network_adaptor_config = "cfg";
  AudioOptions change;
  change.ns = false;
  change.tx_agc_target_dbov = 3;
  a.SetAll(change);
  EXPECT_EQ(std::optional<bool>(true), a.aec);
  EXPECT_EQ(std::optional<bool>(false), a.ns);
  EXPECT_EQ(std::optional<uint16_t>(3), a.tx_agc_target_dbov);
  EXPECT_EQ("cfg", *a.audio_network_adaptor_config);
  AudioOptions copy = a;
  EXPECT_EQ(a, copy);
  copy.audio_network_adaptor_config.reset();
  EXPECT_NE(a, copy);

  VideoOptions v;
  EXPECT_FALSE(v.video_noise_reduction);
  EXPECT_FALSE(v.screencast_min_bitrate_kbps);
  EXPECT_FALSE(v.is_screencast);
}

}  // namespace audio_options_test
}  // namespace vexo
