#include "effects/vorpa/audio_buffer.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace Vorpa {
namespace {

TEST(VorpaAudioBuffer, InterleavedChannelViews) {
  float data[6] = {0, 1, 2, 3, 4, 5};
  AudioBufferInterleave1D buffer(data, 2, 3);
  ChannelView right = buffer.getChannel(1);
  EXPECT_EQ(right[0], 1.0f);
  EXPECT_EQ(right[1], 3.0f);
  EXPECT_EQ(right[2], 5.0f);
  EXPECT_EQ(buffer.getChannel(0), (ChannelView{data, 2}));
  EXPECT_NE(buffer.getChannel(0), (ChannelView{data, 1}));
  ChannelView walk = buffer.getChannel(0);
  EXPECT_EQ(*walk++, 0.0f);
  EXPECT_EQ(*walk, 2.0f);
  EXPECT_EQ(*++walk, 4.0f);
  EXPECT_EQ(*(buffer.getChannel(1) + 2), 5.0f);
  EXPECT_EQ(buffer.getChannel(1).samplePointer(1), &data[3]);
  right[1] = 9.0f;
  EXPECT_EQ(data[3], 9.0f);
}

TEST(VorpaAudioBuffer, PlanarEqualityAndCopies) {
  std::vector<float> left(4, 0.0f), right(4, 0.0f);
  float* channels[2] = {left.data(), right.data()};
  AudioBuffer2D a(channels, 2, 4);
  AudioBuffer2D b(channels, 2, 4);
  EXPECT_TRUE(a == b);
  b.setNumFrames(3);
  EXPECT_TRUE(a != b);
  AudioBuffer2D copy(a);
  copy.getChannel(1)[2] = 7.0f;
  EXPECT_EQ(right[2], 7.0f);
  EXPECT_EQ(a.getChannel(1)[2], 7.0f);
  AudioBuffer2D assigned;
  assigned = a;
  assigned = assigned;
  EXPECT_TRUE(assigned == a);
  EXPECT_EQ(assigned.channelPointers(), assigned.channelPointers());
  EXPECT_NE(assigned.channelPointers(), a.channelPointers());  // own table
  AudioBuffer2D empty;
  EXPECT_EQ(empty.getNumChannels(), 0);
  EXPECT_TRUE(empty == AudioBuffer2D());
}

TEST(VorpaAudioBuffer, MoreThan32ChannelsAreRefused) {
  std::vector<float> samples(33, 0.0f);
  std::vector<float*> channels(33);
  for (int i = 0; i < 33; ++i)
    channels[i] = &samples[i];
  EXPECT_NO_THROW(AudioBuffer2D(channels.data(), 32, 1));
  EXPECT_THROW(AudioBuffer2D(channels.data(), 33, 1), std::invalid_argument);
  EXPECT_THROW(AudioBuffer2D(channels.data(), -1, 1), std::invalid_argument);
}

}  // namespace
}  // namespace Vorpa
