#include "effects/music_dsp/processors/through_processor.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::stateOctets;
using processor_test::stateText;

std::string throughBusesOf(const ThroughProcessor& through) {
  return writeAudioBusesList(through.getAudioBuses().getDescription());
}

Core::MidiEvent throughNoteAt(double time) {
  Core::MidiEvent event;
  event.time = time;
  return event;
}

TEST(ThroughProcessorTest, DefaultStateAndMismatchedBuses) {
  ThroughProcessor through;
  EXPECT_EQ(stateText(through.getState()),
            "{\"audio_buses\":{\"inputs\":[[\"Stereo\"]],\"outputs\":"
            "[[\"Stereo\"]]},\"parameters\":{},\"version\":\"13.0.0\"}");
  try {
    ThroughProcessor(parseAudioBusesList(
        "{\"inputs\":[\"Stereo\",\"Mono\"],\"outputs\":[\"Stereo\"]}"));
    FAIL() << "unequal bus counts built";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "ThroughProcessor: number of input and output audio buses "
                 "must match. Invalid audio buses detected with 2 input buses "
                 "and 1 output buses");
  }
}

TEST(ThroughProcessorTest, StatesByVersion) {
  const struct {
    const char* state;
    bool accepted;
    const char* buses;
  } cases[] = {
      {"{\"audio_buses\":{\"inputs\":[\"Mono\",\"Stereo\"],\"outputs\":"
       "[\"Mono\",\"Mono\"]},\"version\":\"13.0.0\"}",
       true,
       "{\"inputs\":[[\"Mono\"],[\"Stereo\"]],\"outputs\":[[\"Mono\"],"
       "[\"Mono\"]]}"},
      // Older states were stereo, whatever they held.
      {"{\"audio_buses\":{\"inputs\":[\"Mono\"],\"outputs\":[]},"
       "\"version\":\"12.0.0\"}",
       true, "{\"inputs\":[[\"Stereo\"]],\"outputs\":[[\"Stereo\"]]}"},
      {"{}", true, "{\"inputs\":[[\"Stereo\"]],\"outputs\":[[\"Stereo\"]]}"},
      // A current state without buses leaves none.
      {"{\"version\":\"13.0.0\"}", true, "{\"inputs\":[],\"outputs\":[]}"},
      {"{\"audio_buses\":{\"inputs\":[\"Mono\"],\"outputs\":[]},"
       "\"version\":\"13.0.0\"}",
       false, nullptr},
      {"{\"audio_buses\":{\"inputs\":[\"Bogus\"],\"outputs\":[\"Mono\"]},"
       "\"version\":\"13.0.0\"}",
       false, nullptr},
      {"{\"audio_buses\":", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ThroughProcessor through;
    const std::string before = throughBusesOf(through);
    EXPECT_EQ(through.setState(stateOctets(c.state)), c.accepted);
    EXPECT_EQ(throughBusesOf(through), c.accepted ? c.buses : before);
  }
}

TEST(ThroughProcessorTest, CopiesBusesAndForwardsEventsAndChanges) {
  ThroughProcessor through(parseAudioBusesList(
      "{\"inputs\":[\"Mono\",\"Stereo\"],\"outputs\":[\"Stereo\",\"Mono\"]}"));
  Core::Block input(3, 8);
  Core::Block output(3, 8);
  processor_test::fill(input, 0, [](int32_t c, int64_t n) {
    return static_cast<float>(c * 10 + n);
  });
  input.midiEvents.addEvent(throughNoteAt(1.0));
  input.midiEvents.addEvent(throughNoteAt(2.0));
  input.parameterChanges.addParameterChange(4, {1.0, 0.25f});
  input.parameterChanges.addParameterChange(4, {5.0, 0.75f});
  through.process(input, output);
  for (int32_t i = 0; i < 8; ++i) {
    // Mono bus 0 into stereo bus 0, stereo bus 1 into mono bus 1 (mean).
    EXPECT_EQ(output.audio.getSample(0, i), static_cast<float>(i));
    EXPECT_EQ(output.audio.getSample(1, i), static_cast<float>(i));
    EXPECT_EQ(output.audio.getSample(2, i), (10.0f + i + 20.0f + i) / 2.0f);
  }
  ASSERT_EQ(output.midiEvents.size(), 2u);
  ASSERT_EQ(output.parameterChanges.size(), 1u);
  EXPECT_EQ(output.parameterChanges.findEntry(4)->getPoints().size(), 2u);
}

TEST(ThroughProcessorTest, EmptyAudioStillForwardsAndFullMidiTakesNothing) {
  ThroughProcessor through;
  ASSERT_TRUE(through.setState(stateOctets("{\"version\":\"13.0.0\"}")));
  Core::Block input(0, 8);
  Core::Block output(2, 8);
  input.midiEvents.addEvent(throughNoteAt(0.5));
  input.parameterChanges.addParameterChange(1, {0.0, 1.0f});
  through.process(input, output);
  EXPECT_EQ(output.midiEvents.size(), 1u);
  EXPECT_EQ(output.parameterChanges.size(), 1u);

  Core::Block full(2, 8);
  full.midiEvents = Core::MidiEventBuffer(2);
  full.midiEvents.addEvent(throughNoteAt(5.0));
  full.midiEvents.addEvent(throughNoteAt(6.0));
  Core::Block early(2, 8);
  early.midiEvents.addEvent(throughNoteAt(0.0));
  through.process(early, full);
  ASSERT_EQ(full.midiEvents.size(), 2u);
  EXPECT_EQ(full.midiEvents.at(0).time, 5.0);
  EXPECT_EQ(full.midiEvents.at(1).time, 6.0);
}

TEST(ThroughProcessorTest, BlockUnderTheLockLeavesTheOutputAsItWas) {
  ThroughProcessor through;
  Core::Block input(2, 8);
  Core::Block output(2, 8);
  processor_test::fill(input, 0, [](int32_t, int64_t) { return 1.0f; });
  processor_test::fill(output, 0, [](int32_t, int64_t) { return 5.0f; });
  input.midiEvents.addEvent(throughNoteAt(0.5));
  through.busLockForTesting().lock();
  through.process(input, output);
  through.busLockForTesting().unlock();
  EXPECT_EQ(output.audio.getSample(0, 3), 5.0f);
  EXPECT_EQ(output.midiEvents.size(), 0u);
  through.process(input, output);
  EXPECT_EQ(output.audio.getSample(0, 3), 1.0f);
  EXPECT_EQ(output.midiEvents.size(), 1u);
}

TEST(ThroughProcessorTest, StateSwapsWhileTheRenderingThreadProcesses) {
  ThroughProcessor through;
  const Core::StateData mono = stateOctets(
      "{\"audio_buses\":{\"inputs\":[\"Mono\"],\"outputs\":[\"Mono\"]},"
      "\"version\":\"13.0.0\"}");
  const Core::StateData stereo = stateOctets(
      "{\"audio_buses\":{\"inputs\":[\"Stereo\"],\"outputs\":[\"Stereo\"]},"
      "\"version\":\"13.0.0\"}");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> blocks{0};
  std::thread renderer([&] {
    Core::Block input(2, 64);
    Core::Block output(2, 64);
    processor_test::fill(
        input, 0, [](int32_t c, int64_t) { return c == 0 ? 1.0f : 3.0f; });
    while (!stop.load()) {
      output.audio.clear();
      through.process(input, output);
      // Skipped (0), mono (channel 0 only) or stereo (both channels).
      const float right = output.audio.getSample(1, 10);
      if (right != 0.0f && right != 3.0f) {
        bad.fetch_add(1);
      }
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 400 || blocks.load() < 50; ++i) {
    ASSERT_TRUE(through.setState(i % 2 == 0 ? mono : stereo));
  }
  stop.store(true);
  renderer.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
