#include "effects/music_dsp/core/block.h"

#include <stdexcept>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

TEST(BlockTest, ConstructorsSizeTheParts) {
  const Block empty;
  EXPECT_EQ(empty.audio.getNumChannels(), 0);
  EXPECT_EQ(empty.context.numSamples, 0);
  EXPECT_TRUE(empty.context.isPlaying);
  EXPECT_EQ(empty.context.timeSignature, TimeSignature(4, 4));
  EXPECT_EQ(empty.midiEvents.capacity(), 512u);
  EXPECT_EQ(empty.parameterChanges.getCapacity(), 512u);
  EXPECT_EQ(empty.parameterChanges[0].getPoints().capacity(), 64u);

  Block stereo(2, 256);
  EXPECT_EQ(stereo.audio.getNumChannels(), 2);
  EXPECT_EQ(stereo.audio.getNumSamples(), 256);
  EXPECT_EQ(stereo.context.numSamples, 256);
  stereo.setNumSamples(64);
  EXPECT_EQ(stereo.audio.getNumSamples(), 64);
  EXPECT_EQ(stereo.context.numSamples, 64);

  const Block noChannels(0, 256);
  EXPECT_EQ(noChannels.audio.getNumSamples(), 0);
  EXPECT_EQ(noChannels.context.numSamples, 256);
  EXPECT_EQ(Block(3).audio.getNumChannels(), 3);
  EXPECT_EQ(Block(AudioBuffer(1, 32)).context.numSamples, 32);
  EXPECT_EQ(Block(MidiEventBuffer(4)).midiEvents.capacity(), 4u);
  EXPECT_EQ(Block(ParameterChanges(3)).parameterChanges.getCapacity(), 3u);
  const Block all(AudioBuffer(1, 8), MidiEventBuffer(2), ParameterChanges(1));
  EXPECT_EQ(all.context.numSamples, 8);
  EXPECT_EQ(all.midiEvents.capacity(), 2u);
  EXPECT_THROW(Block(-1, 4), std::invalid_argument);
}

TEST(BlockTest, ClearEmptiesContentsAndKeepsCapacity) {
  Block block(2, 16);
  float* const data = block.audio.getArrayOfChannels()[1];
  block.audio.fillWithSquareCycle(1.0f);
  for (int i = 0; i < 3; ++i) {
    block.midiEvents.addEvent(
        MidiEvent{double(i), MidiEventType::NoteOn, 0, 60, 100});
  }
  block.parameterChanges.addParameterChange(2, {0, 0.5f});
  block.clear();
  EXPECT_EQ(block.audio.getNumChannels(), 2);
  EXPECT_EQ(block.audio.getNumSamples(), 16);
  EXPECT_EQ(block.audio.getArrayOfChannels()[1], data);
  EXPECT_TRUE(block.audio.isSilent(0.0f));
  EXPECT_TRUE(block.midiEvents.isEmpty());
  EXPECT_TRUE(block.parameterChanges.isEmpty());
  EXPECT_EQ(block.midiEvents.capacity(), 512u);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
