#include "effects/music_dsp/processors/stream_source_processor.h"

#include <math.h>

#include <limits>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 480-frame block at 120 beats per minute and 48 kHz: 0.02 beats long.
class StreamSourceFixture : public ::testing::Test {
 protected:
  StreamSourceFixture()
      : source_(AudioChannelsLayout::mono()), input_(0, 480), output_(1, 480) {
    source_.prepare(480, 48000.0);
  }

  Core::Block& render(double playHead) {
    output_.context.playHeadPosition = playHead;
    output_.context.tempo = 120.0;
    output_.context.sampleRate = 48000.0;
    output_.context.numSamples = 480;
    source_.process(input_, output_);
    return output_;
  }

  // (time, note) of every delivered MIDI event, in buffer order.
  std::vector<std::pair<double, int>> midi() const {
    std::vector<std::pair<double, int>> events;
    for (const Core::MidiEvent& e : output_.midiEvents) {
      events.emplace_back(e.time, e.data1);
    }
    return events;
  }

  // (position, value) of parameter 3.
  std::vector<std::pair<double, float>> parameterThree() const {
    std::vector<std::pair<double, float>> points;
    if (const Core::ParameterChange* entry =
            output_.parameterChanges.findEntry(3)) {
      for (const Core::ParameterChangePoint& p : entry->getPoints()) {
        points.emplace_back(p.position, p.value);
      }
    }
    return points;
  }

  StreamSourceProcessor source_;
  Core::Block input_;
  Core::Block output_;
};

using Events = std::vector<std::pair<double, int>>;

TEST_F(StreamSourceFixture, ScheduledTimesBecomeSampleOffsets) {
  struct Case {
    const char* name;
    double time;
    Events expected;
  };
  const Case cases[] = {
      {"half way is sample 240", 10.01, {{240.0, 60}}},
      {"the block start is sample 0", 10.0, {{0.0, 60}}},
      // 479.76 samples rounds to 480, one past the block: the last sample.
      {"the last half sample stays inside", 10.0 + 0.019995, {{479.0, 60}}},
      {"the next block's start waits", 10.02, {}},
      {"a past time is dropped", 9.5, {}},
  };
  for (const Case& c : cases) {
    source_.reset();
    source_.scheduleMidiEvent(0x90, 60, 100, 0, c.time);
    EXPECT_EQ((render(10.0), midi()), c.expected) << c.name;
  }
  // Waiting events are delivered once their block comes.
  source_.reset();
  source_.scheduleMidiEvent(0x90, 61, 100, 0, 10.03);
  EXPECT_EQ((render(10.0), midi()), Events{});
  EXPECT_EQ((render(10.02), midi()), (Events{{240.0, 61}}));
  EXPECT_EQ((render(10.04), midi()), Events{});
}

TEST_F(StreamSourceFixture, LateEventIsDiscardedWithoutDelivery) {
  source_.scheduleMidiEvent(0x90, 60, 100, 0, 3.0);
  EXPECT_TRUE((render(3.5), midi()).empty());
  // Gone for good, not waiting.
  EXPECT_TRUE((render(3.0), midi()).empty());
}

TEST_F(StreamSourceFixture, QuantisedEventsSnapToTheGrid) {
  // Grid 1 beat, tolerance 0.1: at 4.05 the block is within the tolerance
  // after line 4 and the event plays at once; at 4.3 it waits for 5.0.
  ASSERT_TRUE(source_.pushQuantisedMidiEvent(0x90, 60, 100, 0, 1.0, 0.1));
  EXPECT_EQ((render(4.05), midi()), (Events{{0.0, 60}}));

  ASSERT_TRUE(source_.pushQuantisedMidiEvent(0x90, 62, 100, 0, 1.0, 0.1));
  EXPECT_EQ((render(4.3), midi()), Events{});
  EXPECT_EQ((render(4.5), midi()), Events{});
  EXPECT_EQ((render(4.99), midi()), (Events{{240.0, 62}}));

  ASSERT_TRUE(source_.pushQuantisedParameterChange(3, 1.0, 0.75f, 0.1));
  render(4.3);
  EXPECT_TRUE(parameterThree().empty());
  render(4.99);
  EXPECT_EQ(parameterThree(),
            (std::vector<std::pair<double, float>>{{240.0, 0.75f}}));
}

TEST_F(StreamSourceFixture, QueuesHoldFiveHundredTwelveRecords) {
  for (int i = 0; i < 512; ++i) {
    ASSERT_TRUE(source_.pushMidiEvent(0x90, 60, 100, 0)) << i;
  }
  EXPECT_FALSE(source_.pushMidiEvent(0x90, 60, 100, 0));
  for (int i = 0; i < 512; ++i) {
    ASSERT_TRUE(source_.pushParameterChange(1, 0.5f)) << i;
  }
  EXPECT_FALSE(source_.pushParameterChange(1, 0.5f));
  // A block takes all of them (the block's buffer holds 512 events).
  render(0.0);
  EXPECT_EQ(output_.midiEvents.size(), 512u);
  EXPECT_TRUE(source_.pushMidiEvent(0x90, 60, 100, 0));
}

TEST_F(StreamSourceFixture, ScheduledAndImmediateEventsShareTheBlock) {
  // The block's MIDI buffer stays in time order whatever the queue.
  source_.scheduleMidiEvent(0x90, 70, 100, 0, 2.01);
  source_.pushMidiEvent(0x91, 71, 100, 0);
  source_.scheduleParameterChange(3, 2.0, 0.1f);
  source_.pushParameterChange(3, 0.9f);
  render(2.0);
  EXPECT_EQ(midi(), (Events{{0.0, 71}, {240.0, 70}}));
  EXPECT_EQ(output_.midiEvents[0].type, Core::MidiEventType::NoteOn);
  EXPECT_EQ(output_.midiEvents[0].channel, 1);
  // The scheduled change is added first; the immediate one follows it.
  EXPECT_EQ(parameterThree(),
            (std::vector<std::pair<double, float>>{{0.0, 0.1f}, {0.0, 0.9f}}));
}

TEST_F(StreamSourceFixture, ResetKeepsOnlyQuantisedRecords) {
  source_.pushMidiEvent(0x90, 1, 100, 0);
  source_.scheduleMidiEvent(0x90, 2, 100, 0, 0.0);
  source_.scheduleMidiEvent(0x90, 3, 100, 0, 0.5);
  render(0.3);  // 0.5 is now pending
  source_.pushMidiEvent(0x90, 4, 100, 0);
  source_.pushQuantisedMidiEvent(0x90, 5, 100, 0, 1.0, 0.1);
  source_.pushParameterChange(3, 0.2f);
  source_.pushQuantisedParameterChange(3, 1.0, 0.6f, 0.1);
  source_.reset();
  // 1.05 lies within the tolerance after grid line 1.
  render(1.05);
  EXPECT_EQ(midi(), (Events{{0.0, 5}}));
  EXPECT_EQ(parameterThree(),
            (std::vector<std::pair<double, float>>{{0.0, 0.6f}}));
}

TEST_F(StreamSourceFixture, RecordsThatCanNeverBeDueAreRefused) {
  struct Case {
    const char* name;
    bool pushed;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"NaN grid", source_.pushQuantisedMidiEvent(0x90, 1, 1, 0, kNaN, 0.1)},
      {"zero grid", source_.pushQuantisedMidiEvent(0x90, 1, 1, 0, 0.0, 0.1)},
      {"negative grid",
       source_.pushQuantisedMidiEvent(0x90, 1, 1, 0, -1.0, 0.1)},
      {"infinite grid",
       source_.pushQuantisedParameterChange(3, inf, 0.5f, 0.1)},
      {"NaN value", source_.pushParameterChange(3, NAN)},
      {"NaN quantised value",
       source_.pushQuantisedParameterChange(3, 1.0, NAN, 0.1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.pushed) << c.name;
  }
  // 512 NaN times would otherwise fill the pending list for ever.
  for (int i = 0; i < 512; ++i) {
    source_.scheduleMidiEvent(0x90, 9, 1, 0, kNaN);
    source_.scheduleParameterChange(3, kNaN, 0.5f);
    source_.scheduleParameterChange(3, 1.0, NAN);
  }
  render(1.0);
  EXPECT_TRUE(midi().empty());
  EXPECT_TRUE(parameterThree().empty());
  for (int i = 0; i < 512; ++i) {
    source_.scheduleMidiEvent(0x90, 10, 1, 0, 1.5);
  }
  render(1.02);
  render(1.5);
  EXPECT_EQ(output_.midiEvents.size(), 512u);
}

TEST_F(StreamSourceFixture, CallbackWritesFirstAndAnEmptyOneRemovesIt) {
  int calls = 0;
  source_.setSourceCallback([&](Core::Block* block) {
    ++calls;
    // The block arrives cleared.
    EXPECT_EQ(block->midiEvents.size(), 0u);
    EXPECT_EQ(block->audio.getChannelPointer(0, 0)[7], 0.0f);
    block->audio.getChannelPointer(0, 0)[7] = 0.5f;
    Core::MidiEvent event;
    event.type = Core::MidiEventType::NoteOn;
    event.data1 = 40;
    event.time = 3.0;
    block->midiEvents.addEvent(event);
  });
  EXPECT_TRUE(source_.hasSourceCallback());
  source_.pushMidiEvent(0x90, 41, 100, 0);
  output_.audio.getChannelPointer(0, 0)[7] = 9.0f;
  render(0.0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(output_.audio.getChannelPointer(0, 0)[7], 0.5f);
  EXPECT_EQ(midi(), (Events{{0.0, 41}, {3.0, 40}}));

  source_.setSourceCallback(StreamSourceProcessor::SourceCallback());
  EXPECT_FALSE(source_.hasSourceCallback());
  EXPECT_NO_THROW(render(0.02));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(output_.audio.getChannelPointer(0, 0)[7], 0.0f);
}

TEST(StreamSourceProcessorTest, DescribesItselfAsAnInputWithoutParameters) {
  const StreamSourceProcessor stereo(AudioChannelsLayout::stereo());
  const IAudioBuses& buses = stereo.getAudioBuses();
  EXPECT_TRUE(buses.getDescription().inputs.empty());
  ASSERT_EQ(buses.getDescription().outputs.size(), 1u);
  EXPECT_EQ(buses.getDescription().outputs[0].name, "Main Output");
  EXPECT_EQ(getTotalNumOutputChannels(buses), 2);
  StreamSourceProcessor none;
  EXPECT_EQ(getTotalNumOutputChannels(none.getAudioBuses()), 0);
  EXPECT_EQ(none.getName(), "StreamSource");
  EXPECT_TRUE(none.getParameters().empty());
  EXPECT_EQ(none.getLatencySamples(), 0);
  const Core::StateData state = none.getState();
  EXPECT_TRUE(none.setState(state));
  none.prepare(256, 44100.0);
  EXPECT_EQ(none.getMaximumBlockSize(), 256);
  EXPECT_EQ(none.getSampleRate(), 44100.0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
