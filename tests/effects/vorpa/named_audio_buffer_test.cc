#include "effects/vorpa/named_audio_buffer.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Vorpa {
namespace {

TEST(VorpaNamedAudioBuffer, CopiesShareSamples) {
  std::vector<float> left(4, 0.0f), right(4, 0.0f);
  float* channels[2] = {left.data(), right.data()};
  NamedAudioBuffer master("master", channels, 2, 4);
  NamedAudioBuffer copy(master);
  EXPECT_EQ(copy.name(), "master");
  EXPECT_FALSE(copy.isInterleaved());
  EXPECT_EQ(copy.channelCount(), 2);
  EXPECT_NE(copy.buffer(), master.buffer());
  copy.buffer()->getChannel(1)[3] = 0.5f;
  EXPECT_EQ(master.buffer()->getChannel(1)[3], 0.5f);
  float interleaved[6] = {};
  NamedAudioBuffer frames("frames", interleaved, 2, 3);
  NamedAudioBuffer assigned;
  assigned = frames;
  EXPECT_TRUE(assigned.isInterleaved());
  assigned.buffer()->getChannel(1)[2] = 2.0f;
  EXPECT_EQ(interleaved[5], 2.0f);
}

TEST(VorpaNamedAudioBuffer, EmptyEntriesSelfAssignmentAndMoves) {
  NamedAudioBuffer empty;
  NamedAudioBuffer copy(empty);  // used to dereference a null buffer
  EXPECT_EQ(copy.buffer(), nullptr);
  EXPECT_EQ(copy.channelCount(), 0);
  float interleaved[4] = {1, 2, 3, 4};
  NamedAudioBuffer entry("x", interleaved, 2, 2);
  entry = empty;
  EXPECT_EQ(entry.buffer(), nullptr);
  EXPECT_FALSE(entry.isInterleaved());
  NamedAudioBuffer self("self", interleaved, 2, 2);
  NamedAudioBuffer& alias = self;
  self = alias;  // used to read a released buffer
  ASSERT_NE(self.buffer(), nullptr);
  EXPECT_EQ(self.buffer()->getChannel(1)[1], 4.0f);
  NamedAudioBuffer moved(std::move(self));
  EXPECT_EQ(moved.name(), "self");
  EXPECT_TRUE(moved.isInterleaved());
  EXPECT_EQ(self.buffer(), nullptr);  // NOLINT: moved-from state is defined
  NamedAudioBuffer target("old", interleaved, 1, 4);
  target = std::move(moved);
  EXPECT_EQ(target.name(), "self");
  EXPECT_EQ(target.channelCount(), 2);
}

TEST(VorpaEffectParameterValue, EqualityArithmeticAndOwners) {
  EffectParameterValue a("Gain", 0.5f);
  EffectParameterValue b("Gain", 0.50000006f);
  EffectParameterValue c("gain", 0.5f);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
  EXPECT_EQ(a.range(), std::make_pair(0.5f, 0.5f));
  EffectParameterValue::OwnerList owner;
  EffectParameterValue mix(owner, "Mix", 1.0f, 0.0f, 2.0f);
  EffectParameterValue name(owner, "Name");
  ASSERT_EQ(owner.size(), 2u);
  EXPECT_EQ(owner[0], &mix);
  EXPECT_EQ(owner[1]->name(), "Name");
  mix += 1.0f;
  mix *= a;
  mix -= 0.25f;
  mix /= EffectParameterValue("two", 2.0f);
  EXPECT_FLOAT_EQ(mix.value(), 0.375f);
  EXPECT_EQ(mix.range(), std::make_pair(0.0f, 2.0f));  // never enforced
  mix.setValue(9.0f);
  EXPECT_EQ(mix.value(), 9.0f);
}

}  // namespace
}  // namespace Vorpa
