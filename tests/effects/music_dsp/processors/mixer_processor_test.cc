#include "effects/music_dsp/processors/mixer_processor.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::stateOctets;
using processor_test::stateText;

MixerProcessor mixerOf(const std::string& busList) {
  return MixerProcessor(parseAudioBusesList(busList));
}

std::string mixerBusesOf(const MixerProcessor& mixer) {
  return writeAudioBusesList(mixer.getAudioBuses().getDescription());
}

TEST(MixerProcessorTest, DefaultBusesAndStateDocument) {
  MixerProcessor mixer;
  EXPECT_EQ(mixer.getName(), "Mixer");
  EXPECT_TRUE(mixer.getParameters().empty());
  EXPECT_EQ(stateText(mixer.getState()),
            "{\"audio_buses\":{\"inputs\":[[\"Mono\",\"Stereo\"]],"
            "\"outputs\":[[\"Mono\",\"Stereo\"]]},\"parameters\":{},"
            "\"version\":\"13.0.0\"}");
  MixerProcessor copy;
  const std::string stored =
      "{\"audio_buses\":{\"inputs\":[[\"Mono\"],[\"Stereo\"]],\"outputs\":"
      "[[\"Stereo\"]]},\"parameters\":{},\"version\":\"13.0.0\"}";
  ASSERT_TRUE(copy.setState(stateOctets(stored)));
  EXPECT_EQ(stateText(copy.getState()), stored);
}

TEST(MixerProcessorTest, OneOutputBusOnly) {
  try {
    mixerOf("{\"inputs\":[\"Stereo\"],\"outputs\":[\"Stereo\",\"Mono\"]}");
    FAIL() << "two output buses built";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "MixerProcessor audio buses must contain a single output "
                 "bus.");
  }
  EXPECT_THROW(mixerOf("{\"inputs\":[\"Stereo\"],\"outputs\":[]}"),
               std::invalid_argument);
}

TEST(MixerProcessorTest, SumsEveryInputBusAdaptingChannels) {
  const struct {
    const char* buses;
    int32_t inputChannels;
    int32_t outputChannels;
    // Output channel c at sample i as a function of the input channels.
    float (*want)(const float* in, int32_t c);
  } cases[] = {
      {"{\"inputs\":[\"Stereo\",\"Stereo\",\"Stereo\"],\"outputs\":"
       "[\"Stereo\"]}",
       6, 2,
       [](const float* in, int32_t c) {
         return in[c] + in[2 + c] + in[4 + c];
       }},
      {"{\"inputs\":[\"Mono\",\"Stereo\"],\"outputs\":[\"Stereo\"]}", 3, 2,
       [](const float* in, int32_t c) { return in[0] + in[1 + c]; }},
      {"{\"inputs\":[\"Stereo\",\"Mono\"],\"outputs\":[\"Mono\"]}", 3, 1,
       [](const float* in, int32_t) { return (in[0] + in[1]) / 2 + in[2]; }},
      {"{\"inputs\":[],\"outputs\":[\"Stereo\"]}", 0, 2,
       [](const float*, int32_t) { return 0.0f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buses);
    MixerProcessor mixer = mixerOf(c.buses);
    mixer.prepare(16, 48000.0);
    Core::Block input(c.inputChannels, 16);
    Core::Block output(c.outputChannels, 16);
    processor_test::fill(input, 0, [](int32_t ch, int64_t n) {
      return static_cast<float>(ch * 100 + n);
    });
    processor_test::fill(output, 0, [](int32_t, int64_t) { return 7.0f; });
    mixer.process(input, output);
    for (int32_t i = 0; i < 16; ++i) {
      float in[8];
      for (int32_t ch = 0; ch < c.inputChannels; ++ch) {
        in[ch] = input.audio.getSample(ch, i);
      }
      for (int32_t ch = 0; ch < c.outputChannels; ++ch) {
        EXPECT_FLOAT_EQ(output.audio.getSample(ch, i), c.want(in, ch))
            << ch << " " << i;
      }
    }
  }
}

TEST(MixerProcessorTest, OldChannelCountStatesBecomeBuses) {
  const struct {
    const char* state;
    const char* buses;  // null: refused, old buses stay
  } cases[] = {
      {"{\"num_input_channels\":6,\"num_output_channels\":2}",
       "{\"inputs\":[[\"Stereo\"],[\"Stereo\"],[\"Stereo\"]],\"outputs\":"
       "[[\"Stereo\"]]}"},
      {"{\"num_input_channels\":3,\"num_output_channels\":2}",
       "{\"inputs\":[[\"Stereo\"]],\"outputs\":[[\"Stereo\"]]}"},
      {"{\"num_input_channels\":\"4\",\"num_output_channels\":\"1\","
       "\"version\":\"12.0.0\"}",
       "{\"inputs\":[[\"Mono\"],[\"Mono\"],[\"Mono\"],[\"Mono\"]],"
       "\"outputs\":[[\"Mono\"]]}"},
      {"{\"num_input_channels\":0,\"num_output_channels\":8}",
       "{\"inputs\":[],\"outputs\":[[\"Left|Right|Centre|LFE|BackLeft|"
       "BackRight|SideLeft|SideRight\"]]}"},
      // Counts that would allocate billions of buses or divide by zero.
      {"{\"num_input_channels\":2000000000,\"num_output_channels\":1}",
       nullptr},
      {"{\"num_input_channels\":2,\"num_output_channels\":0}", nullptr},
      {"{\"num_input_channels\":2,\"num_output_channels\":9}", nullptr},
      {"{\"num_input_channels\":257,\"num_output_channels\":1}", nullptr},
      {"{\"num_input_channels\":-2,\"num_output_channels\":1}", nullptr},
      {"{\"num_input_channels\":2,\"num_output_channels\":-1}", nullptr},
      {"{\"num_input_channels\":2.5,\"num_output_channels\":1}", nullptr},
      {"{\"num_input_channels\":2}", nullptr},
      {"{\"num_output_channels\":2}", nullptr},
      {"{\"num_input_channels\":2,\"num_output_channels\":"
       "18446744073709551615}",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    MixerProcessor mixer;
    const std::string before = mixerBusesOf(mixer);
    EXPECT_EQ(mixer.setState(stateOctets(c.state)), c.buses != nullptr);
    EXPECT_EQ(mixerBusesOf(mixer), c.buses != nullptr ? c.buses : before);
  }
  MixerProcessor wide;
  ASSERT_TRUE(wide.setState(
      stateOctets("{\"num_input_channels\":256,\"num_output_channels\":1}")));
  EXPECT_EQ(getNumBuses(wide.getAudioBuses(), 0), 256);
}

TEST(MixerProcessorTest, RefusedStatesKeepTheBuses) {
  const char* const refused[] = {
      "",
      "{",
      "{\"version\":\"13.0.0\"}",
      "{\"audio_buses\":{\"inputs\":[\"Stereo\"],\"outputs\":[]},"
      "\"version\":\"13.0.0\"}",
      "{\"audio_buses\":{\"inputs\":[\"Nowhere\"],\"outputs\":[\"Mono\"]},"
      "\"version\":\"13.0.0\"}",
  };
  for (const char* state : refused) {
    MixerProcessor mixer =
        mixerOf("{\"inputs\":[\"Mono\"],\"outputs\":[\"Mono\"]}");
    EXPECT_FALSE(mixer.setState(stateOctets(state))) << state;
    EXPECT_EQ(mixerBusesOf(mixer),
              "{\"inputs\":[[\"Mono\"]],\"outputs\":[[\"Mono\"]]}");
  }
}

TEST(MixerProcessorTest, BlockSkippedWhileTheLockIsHeld) {
  MixerProcessor mixer;
  Core::Block input(2, 8);
  Core::Block output(2, 8);
  processor_test::fill(input, 0, [](int32_t, int64_t) { return 1.0f; });
  processor_test::fill(output, 0, [](int32_t, int64_t) { return 5.0f; });
  mixer.busLockForTesting().lock();
  mixer.process(input, output);
  mixer.busLockForTesting().unlock();
  EXPECT_EQ(output.audio.getPeakMagnitude(), 0.0f);
  mixer.process(input, output);
  EXPECT_EQ(output.audio.getSample(1, 7), 1.0f);
}

// setState swaps the buses on this thread while another renders; every
// block is either skipped (silence) or the sum of one whole configuration.
TEST(MixerProcessorTest, StateSwapsWhileTheRenderingThreadProcesses) {
  MixerProcessor mixer =
      mixerOf("{\"inputs\":[\"Stereo\"],\"outputs\":[\"Stereo\"]}");
  const Core::StateData one = stateOctets(
      "{\"audio_buses\":{\"inputs\":[\"Stereo\"],\"outputs\":[\"Stereo\"]},"
      "\"version\":\"13.0.0\"}");
  const Core::StateData three = stateOctets(
      "{\"audio_buses\":{\"inputs\":[\"Stereo\",\"Stereo\",\"Stereo\"],"
      "\"outputs\":[\"Stereo\"]},\"version\":\"13.0.0\"}");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> blocks{0};
  std::thread renderer([&] {
    Core::Block input(6, 64);
    Core::Block output(2, 64);
    processor_test::fill(input, 0, [](int32_t, int64_t) { return 1.0f; });
    while (!stop.load()) {
      mixer.process(input, output);
      const float v = output.audio.getSample(0, 63);
      if (v != 0.0f && v != 1.0f && v != 3.0f) {
        bad.fetch_add(1);
      }
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 400 || blocks.load() < 50; ++i) {
    ASSERT_TRUE(mixer.setState(i % 2 == 0 ? three : one));
  }
  stop.store(true);
  renderer.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
