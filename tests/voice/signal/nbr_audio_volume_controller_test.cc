#include "voice/signal/nbr_audio_volume_controller.h"

#include <gtest/gtest.h>

namespace nbr {
namespace {

TEST(NBRAudioVolumeControllerTest, ScalesRoundsAndSaturates) {
  struct Case {
    double gain;
    int16_t in;
    int16_t out;
  };
  const Case cases[] = {
      {2.0, 20000, 32767}, {2.0, -20000, -32768}, {0.5, 3, 2},
      {0.5, -3, -2},       {-1.0, 1000, 0},       {1.0, 1234, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    NBRAudioVolumeController volume;
    volume.SetGain(c.gain);
    NBRAudioFrame frame;
    const int16_t s[2] = {c.in, c.in};
    ASSERT_TRUE(frame.UpdateData(s, 4, 0, 48000, 1));
    volume.ProcessFrame(&frame);
    EXPECT_EQ(frame.data()[0], c.out);
    EXPECT_EQ(frame.data()[1], c.out);
  }
}

TEST(NBRAudioVolumeControllerTest, LeavesMutedAndShortFramesAlone) {
  NBRAudioVolumeController volume;
  volume.SetGain(3.0);
  NBRAudioFrame muted;
  const int16_t s[2] = {100, 100};
  ASSERT_TRUE(muted.UpdateData(s, 4, 0, 48000, 1));
  muted.Mute();
  volume.ProcessFrame(&muted);
  EXPECT_TRUE(muted.muted());
  NBRAudioFrame liar(4, NBRAudioFrame::kInt16);
  liar.set_num_channels(1);
  liar.set_samples_per_channel(480);  // more than the store holds
  liar.mutable_data()[0] = 100;       // unmuted, so only the size stops it
  volume.ProcessFrame(&liar);
  EXPECT_EQ(liar.data()[0], 100);
  volume.ProcessFrame(nullptr);
}

}  // namespace
}  // namespace nbr
