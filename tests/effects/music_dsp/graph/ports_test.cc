#include "effects/music_dsp/graph/ports.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "effects/music_dsp/graph/port_delays.h"
#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using Core::Block;

std::shared_ptr<Block> makeBlock(int32_t channels, int32_t samples) {
  return std::make_shared<Block>(channels, samples);
}

// Channel c, sample i holds 100 c + i + 1.
void fillRamp(AudioPort& port) {
  for (int32_t c = 0; c < port.getNumChannels(); ++c) {
    for (int32_t i = 0; i < port.getNumSamples(); ++i) {
      port.getChannelPointer(c)[i] = static_cast<float>(100 * c + i + 1);
    }
  }
}

std::string constructionError(int32_t channels,
                              int32_t offset,
                              int32_t blockChannels) {
  try {
    AudioPort port(makeBlock(blockChannels, 4), channels, offset);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(AudioPortTest, ConstructionTestsTheChannelRange) {
  EXPECT_EQ(constructionError(2, 1, 2),
            "Can't construct an AudioPort with num_channels = 2 and "
            "block_channel_offset = 1, resulting in a maximum channel index "
            "of 2, for a block with only 2 channels.");
  EXPECT_EQ(constructionError(0, 0, 0), "");
  EXPECT_EQ(constructionError(1, 2, 3), "");
  // Negative counts and offsets are refused even when their sum fits.
  EXPECT_NE(constructionError(-1, 1, 2), "");
  EXPECT_NE(constructionError(1, -1, 2), "");

  AudioPort whole(makeBlock(3, 8));
  EXPECT_EQ(whole.getNumChannels(), 3);
  EXPECT_EQ(whole.getBlockChannelOffset(), 0);
  EXPECT_EQ(whole.getNumSamples(), 8);
}

TEST(AudioPortTest, ViewAndChannelPointersStartAtTheOffset) {
  std::shared_ptr<Block> block = makeBlock(3, 4);
  AudioPort port(block, 1, 2);
  EXPECT_EQ(port.getChannelPointer(0), block->audio.getArrayOfChannels()[2]);
  EXPECT_THROW(port.getChannelPointer(1), std::out_of_range);
  EXPECT_THROW(port.getChannelPointer(-1), std::out_of_range);
  block->context.numSamples = 3;
  const Core::AudioBufferView view = port.getView();
  EXPECT_EQ(view.numChannels, 1);
  EXPECT_EQ(view.numSamples, 3);
  EXPECT_EQ(view.channels[0], block->audio.getArrayOfChannels()[2]);
}

TEST(AudioPortTest, CopyToAnotherPortCopiesTheCommonChannels) {
  AudioPort source(makeBlock(2, 4));
  fillRamp(source);
  AudioPort mono(makeBlock(1, 4));
  source.copyTo(mono);
  EXPECT_EQ(std::vector<float>(mono.getChannelPointer(0),
                               mono.getChannelPointer(0) + 4),
            (std::vector<float>{1, 2, 3, 4}));

  AudioPort wide(makeBlock(3, 4));
  mono.copyTo(wide);
  EXPECT_EQ(wide.getChannelPointer(0)[3], 4.0f);
  EXPECT_EQ(wide.getChannelPointer(1)[3], 0.0f);

  AudioPort longer(makeBlock(2, 5));
  try {
    source.copyTo(longer);
    FAIL() << "copied between different lengths";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "AudioPort cannot copy channel data to an AudioPort with a "
                 "different number of samples in its block");
  }
}

TEST(AudioPortTest, CopyToABufferStaysInsideIt) {
  AudioPort source(makeBlock(2, 4));
  fillRamp(source);
  Core::AudioBuffer buffer(2, 6);
  source.copyTo(buffer, 2);
  EXPECT_EQ(buffer.getSample(0, 1), 0.0f);
  EXPECT_EQ(buffer.getSample(0, 2), 1.0f);
  EXPECT_EQ(buffer.getSample(1, 5), 104.0f);
  for (int32_t offset : {3, -1}) {
    try {
      source.copyTo(buffer, offset);
      FAIL() << "copied beyond the buffer at " << offset;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(),
                   "AudioPort cannot copy channel data beyond the sample "
                   "bounds of a destination AudioBuffer");
    }
  }
}

TEST(ChannelAdapterTest, AdaptsChannelCountsAndPassesEqualOnes) {
  AudioPort stereo(makeBlock(2, 4));
  fillRamp(stereo);
  ChannelAdapter toMono(Processors::AudioChannelsLayout::mono());
  toMono.prepare(4);
  const AudioPort& mono = toMono.adapt(stereo);
  EXPECT_NE(&mono, &stereo);
  EXPECT_EQ(mono.getNumChannels(), 1);
  // The mean of 1..4 and 101..104.
  EXPECT_EQ(mono.getChannelPointer(0)[0], 51.0f);
  EXPECT_EQ(mono.getChannelPointer(0)[3], 54.0f);

  AudioPort monoSource(makeBlock(1, 4));
  fillRamp(monoSource);
  ChannelAdapter toStereo(Processors::AudioChannelsLayout::stereo());
  toStereo.prepare(4);
  const AudioPort& both = toStereo.adapt(monoSource);
  EXPECT_EQ(both.getChannelPointer(0)[2], 3.0f);
  EXPECT_EQ(both.getChannelPointer(1)[2], 3.0f);

  EXPECT_EQ(&toStereo.adapt(stereo), &stereo);
}

TEST(ChannelAdapterTest, LongerBlocksAfterShortOnesArriveWhole) {
  ChannelAdapter adapter(Processors::AudioChannelsLayout::stereo());
  adapter.prepare(64);
  std::shared_ptr<Block> block = makeBlock(1, 64);
  AudioPort upstream(block);
  block->context.numSamples = 32;
  adapter.adapt(upstream);
  block->context.numSamples = 64;
  fillRamp(upstream);
  const AudioPort& adapted = adapter.adapt(upstream);
  EXPECT_EQ(adapted.getNumSamples(), 64);
  EXPECT_EQ(adapted.getChannelPointer(1)[63], 64.0f);

  // A block longer than the adapter was prepared for is refused rather
  // than written past its storage.
  ChannelAdapter small(Processors::AudioChannelsLayout::stereo());
  small.prepare(16);
  EXPECT_THROW(small.adapt(upstream), std::runtime_error);
}

TEST(AudioPortDelayTest, RefusesPortsOfAnotherChannelCount) {
  AudioPortDelay delay(2);
  AudioPort upstream(makeBlock(1, 4));
  AudioPort downstream(makeBlock(2, 4));
  try {
    delay.process(upstream, downstream, 4);
    FAIL() << "processed a mono upstream through two lines";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "AudioPortDelay can't process upstream or downstream ports "
                 "with numbers of audio channels that are different to its "
                 "number of internal channels (upstream: 1, downstream: 2, "
                 "internal: 2).");
  }
  EXPECT_THROW(delay.setDelay(-1), std::invalid_argument);
}

TEST(AudioPortDelayTest, DelaysAcrossBlocks) {
  struct Case {
    int32_t delay;
    std::vector<float> expected;
  };
  const std::vector<float> input = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& test :
       {Case{0, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{3, {0, 0, 0, 1, 2, 3, 4, 5}},
        Case{5, {0, 0, 0, 0, 0, 1, 2, 3}}}) {
    AudioPortDelay delay(1);
    delay.setDelay(test.delay);
    AudioPort upstream(makeBlock(1, 4));
    AudioPort downstream(makeBlock(1, 4));
    std::vector<float> output;
    for (size_t start = 0; start < input.size(); start += 4) {
      std::copy(input.begin() + start, input.begin() + start + 4,
                upstream.getChannelPointer(0));
      EXPECT_EQ(delay.process(upstream, downstream, 4), 1);
      output.insert(output.end(), downstream.getChannelPointer(0),
                    downstream.getChannelPointer(0) + 4);
    }
    EXPECT_EQ(output, test.expected) << "delay " << test.delay;
    delay.reset();
    std::fill(upstream.getChannelPointer(0), upstream.getChannelPointer(0) + 4,
              9.0f);
    delay.process(upstream, downstream, 4);
    if (test.delay >= 4) {
      EXPECT_EQ(downstream.getChannelPointer(0)[3], 0.0f) << "after reset";
    }
  }
}

Core::MidiEvent noteAt(double time) {
  Core::MidiEvent event;
  event.time = time;
  event.type = Core::MidiEventType::NoteOn;
  event.data1 = 60;
  event.data2 = 100;
  return event;
}

std::vector<double> eventTimes(const Core::MidiEventBuffer& buffer) {
  std::vector<double> times;
  for (const Core::MidiEvent& event : buffer) {
    times.push_back(event.time);
  }
  return times;
}

TEST(MidiDelayLineTest, EventsLeaveInTheBlockOfTheirDelayedTime) {
  struct Case {
    int32_t length;
    double time;
    std::vector<std::vector<double>> blocks;  // output times per block
  };
  const Case cases[] = {
      {0, 10, {{10}, {}}},
      {100, 10, {{}, {46}, {}}},
      {54, 10, {{}, {0}, {}}},  // delayed time exactly 64
      {0, 63.5, {{63.5}, {}}},
  };
  for (const Case& test : cases) {
    MidiDelayLine line(test.length);
    Core::MidiEventBuffer input(8);
    input.addEvent(noteAt(test.time));
    for (size_t block = 0; block < test.blocks.size(); ++block) {
      Core::MidiEventBuffer output(8);
      line.process(block == 0 ? input : Core::MidiEventBuffer(8), output, 64);
      EXPECT_EQ(eventTimes(output), test.blocks[block])
          << "length " << test.length << ", time " << test.time << ", block "
          << block;
    }
  }
}

TEST(MidiDelayLineTest, ZeroLengthBlocksOutputNothingAndKeepTimes) {
  MidiDelayLine line(0);
  Core::MidiEventBuffer input(8);
  input.addEvent(noteAt(5));
  Core::MidiEventBuffer output(8);
  line.process(input, output, 0);
  EXPECT_TRUE(output.isEmpty());
  line.process(Core::MidiEventBuffer(8), output, 0);
  EXPECT_TRUE(output.isEmpty());
  line.process(Core::MidiEventBuffer(8), output, 8);
  EXPECT_EQ(eventTimes(output), std::vector<double>{5});
}

TEST(MidiDelayLineTest, FullRingDropsNewEntriesAndResetEmptiesIt) {
  MidiDelayLine line(1 << 20);
  Core::MidiEventBuffer input(512);
  for (int i = 0; i < 512; ++i) {
    input.addEvent(noteAt(i));
  }
  Core::MidiEventBuffer output(512);
  for (int block = 0; block < 5; ++block) {
    line.process(input, output, 64);
  }
  EXPECT_EQ(line.getNumQueued(), 2048);
  EXPECT_TRUE(output.isEmpty());
  line.reset();
  EXPECT_EQ(line.getNumQueued(), 0);
  line.setLength(0);
  Core::MidiEventBuffer one(8);
  one.addEvent(noteAt(1));
  line.process(one, output, 64);
  EXPECT_EQ(eventTimes(output), std::vector<double>{1});
}

TEST(EventDelayLineTest, NegativeLengthsAreRefused) {
  try {
    MidiDelayLine line(-1);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "MidiDelayLine cannot have negative length");
  }
  ParameterChangeDelayLine line(3);
  try {
    line.setLength(-2);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "ParameterChangeDelayLine can't have negative length");
  }
  EXPECT_EQ(line.getLength(), 3);
}

TEST(ParameterChangeDelayLineTest, DelaysEveryPointWithItsIndex) {
  ParameterChangeDelayLine line(100);
  Core::ParameterChanges input(4);
  input.addParameterChange(2, {10.0, 0.5f});
  input.addParameterChange(2, {20.0, 0.75f});
  input.addParameterChange(7, {0.0, 1.0f});
  Core::ParameterChanges output(4);
  line.process(input, output, 64);
  EXPECT_TRUE(output.isEmpty());
  line.process(Core::ParameterChanges(4), output, 64);
  ASSERT_EQ(output.size(), 2u);
  const Core::ParameterChange* two = output.findEntry(2);
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(two->points.size(), 2u);
  EXPECT_EQ(two->points[0].position, 46.0);
  EXPECT_EQ(two->points[1].position, 56.0);
  EXPECT_EQ(two->points[1].value, 0.75f);
  const Core::ParameterChange* seven = output.findEntry(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->points[0].position, 36.0);
}

TEST(EventDelayRingTest, ResetFromTheReadSideIsSafeBesideAWriter) {
  EventDelayRing<Core::MidiEvent> ring;
  constexpr int kPushes = 20000;
  int accepted = 0;
  std::thread writer([&] {
    for (int i = 0; i < kPushes; ++i) {
      Core::MidiEvent event;
      event.time = i;
      if (ring.push(event)) {
        ++accepted;
      }
    }
  });
  int drained = 0;
  while (drained < 200) {
    ring.clear();
    ++drained;
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_GT(accepted, 0);
  EXPECT_LE(ring.size(), EventDelayRing<Core::MidiEvent>::kCapacity - 1);
  ring.clear();
  EXPECT_EQ(ring.size(), 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
