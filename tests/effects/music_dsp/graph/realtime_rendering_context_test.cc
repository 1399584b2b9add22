#include "effects/music_dsp/graph/realtime_rendering_context.h"

#include <math.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/processors/gain_processors.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

// A gain processor that reports its destruction and the thread it ran on.
class TrackedGain : public Processors::GainProcessor {
 public:
  explicit TrackedGain(std::function<void()> onDestroy)
      : onDestroy_(std::move(onDestroy)) {}
  ~TrackedGain() override {
    if (onDestroy_) {
      onDestroy_();
    }
  }

 private:
  std::function<void()> onDestroy_;
};

// One gain node whose audio input 0 is graph input 0; `inputs` more gain
// nodes add audio inputs 1, 2, ... that feed nothing audible.
std::shared_ptr<INode> gainGraph(float gainDb,
                                 int inputs = 1,
                                 std::function<void()> onDestroy = nullptr) {
  GraphBuilder builder;
  for (int i = 0; i < inputs; ++i) {
    auto gain = std::make_shared<TrackedGain>(i == 0 ? onDestroy : nullptr);
    gain->getParameters().at(0).setPlainValue(i == 0 ? gainDb : 0.0f);
    const std::string id = "gain" + std::to_string(i);
    builder.emplaceNode(id, gain);
    builder.withPort(kInputPortDirection, kAudioPortType, i, {id, 0});
  }
  builder.withPort(kOutputPortDirection, kAudioPortType, 0, {"gain0", 0});
  builder.withPort(kInputPortDirection, kParameterChangePortType, 0,
                   {"gain0", 0});
  return builder.build();
}

float dbToGain(float db) {
  return powf(10.0f, db / 20.0f);
}

class RenderingContextFixture : public ::testing::Test {
 protected:
  void SetUp() override { makeContext(gainGraph(0.0f)); }

  void makeContext(std::shared_ptr<INode> graph,
                   std::shared_ptr<Core::Timer::Clock> clock = nullptr) {
    context_ = std::make_unique<RealtimeRenderingContext>(std::move(graph),
                                                          std::move(clock));
    context_->setAudioSourceCallback(
        0, [](Core::AudioBuffer& buffer, const Core::ProcessingContext& c) {
          for (int32_t i = 0; i < c.numSamples; ++i) {
            buffer.getChannelPointer(0, 0)[i] = 1.0f;
          }
        });
    context_->prepare(480, 48000.0);
  }

  float render(int32_t n = 480) {
    AudioPort& port = context_->process(n);
    return n > 0 ? port.getChannelPointer(0)[n - 1] : 0.0f;
  }

  std::unique_ptr<RealtimeRenderingContext> context_;
};

TEST_F(RenderingContextFixture, NewContextIsStoppedAndRendersAtFullLevel) {
  EXPECT_EQ(context_->getPlaybackState(), RealtimeRenderingContext::Stopped);
  HostTransport* transport = context_->getHostTransport();
  EXPECT_FALSE(transport->playing.load());
  EXPECT_EQ(transport->tempo.load(), 120.0);
  EXPECT_EQ(transport->timeSignatureNumerator.load(), 4);
  EXPECT_EQ(transport->timeSignatureDenominator.load(), 4);
  AudioPort& port = context_->process(480);
  ASSERT_GE(port.getNumChannels(), 1);
  EXPECT_EQ(port.getChannelPointer(0)[0], 1.0f);
  EXPECT_EQ(port.getChannelPointer(0)[479], 1.0f);
}

TEST_F(RenderingContextFixture, TransportCommandsRunAtTheNextBlock) {
  HostTransport* transport = context_->getHostTransport();
  context_->pause();
  render();
  EXPECT_EQ(context_->getPlaybackState(), RealtimeRenderingContext::Stopped);
  context_->play();
  EXPECT_FALSE(transport->playing.load());
  render();
  EXPECT_TRUE(transport->playing.load());
  EXPECT_EQ(transport->samplePosition.load(), 480);
  render();
  EXPECT_EQ(transport->samplePosition.load(), 960);
  context_->pause();
  render();
  EXPECT_EQ(context_->getPlaybackState(), RealtimeRenderingContext::Paused);
  EXPECT_EQ(transport->samplePosition.load(), 960);
  // Two beats at 120 bpm and 48 kHz are 48000 samples.
  context_->setPlayHeadPosition(2.0);
  render();
  EXPECT_EQ(transport->samplePosition.load(), 48000);
  EXPECT_EQ(transport->playHeadPosition.load(), 2.0);
}

TEST_F(RenderingContextFixture, OneHundredTwentyEightCommandsWaitAtMost) {
  for (int i = 0; i < 129; ++i) {
    context_->setTempo(100.0 + i);
  }
  render();
  EXPECT_EQ(context_->getHostTransport()->tempo.load(), 227.0);
}

TEST_F(RenderingContextFixture, StopCompletesAfterTheFadeAndHoldsCommands) {
  context_->play();
  render();
  render();
  context_->stop();
  context_->play();
  context_->setTempo(90.0);
  HostTransport* transport = context_->getHostTransport();
  float previous = 1.0f;
  int blocks = 0;
  while (context_->getPlaybackState() == RealtimeRenderingContext::Stopping ||
         blocks == 0) {
    const float level = render();
    ++blocks;
    if (context_->getPlaybackState() != RealtimeRenderingContext::Stopping) {
      break;
    }
    EXPECT_LE(level, previous) << blocks;
    previous = level;
    EXPECT_EQ(transport->tempo.load(), 120.0) << "commands wait while stopping";
    ASSERT_LT(blocks, 20);
  }
  // 100 ms at 48 kHz are ten blocks of 480; the release reaches 0 at the end
  // of the tenth and turns off on the next sample, so the twelfth block
  // finds the envelope finished and completes the stop.
  EXPECT_EQ(blocks, 12);
  EXPECT_EQ(previous, 0.0f);
  EXPECT_EQ(context_->getPlaybackState(), RealtimeRenderingContext::Stopped);
  EXPECT_FALSE(transport->playing.load());
  EXPECT_EQ(transport->samplePosition.load(), 0);
  EXPECT_EQ(transport->playHeadPosition.load(), 0.0);
  render();
  EXPECT_EQ(context_->getPlaybackState(), RealtimeRenderingContext::Playing);
  EXPECT_EQ(transport->tempo.load(), 90.0);
}

TEST_F(RenderingContextFixture, SeventeenGraphsBetweenTwoBlocks) {
  render();
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(context_->setGraph(gainGraph(-1.0f * (i + 1)))) << i;
  }
  // The queue holds sixteen: the seventeenth is refused and dropped.
  EXPECT_FALSE(context_->setGraph(gainGraph(-40.0f)));
  render();
  // The fifteen graphs that never sounded finish at once; the old current
  // graph fades out.
  EXPECT_EQ(context_->getNumberOfRetiredGraphs(), 1);
  for (int i = 0; i < 10; ++i) {
    render();
  }
  EXPECT_EQ(context_->getNumberOfRetiredGraphs(), 0);
  EXPECT_NEAR(render(), dbToGain(-16.0f), 1e-5);
}

TEST_F(RenderingContextFixture, ACallbackForAMissingInputReachesLaterGraphs) {
  std::atomic<int> calls{0};
  EXPECT_FALSE(context_->setAudioSourceCallback(
      3, [&](Core::AudioBuffer&, const Core::ProcessingContext&) { ++calls; }));
  render();
  EXPECT_EQ(calls.load(), 0);
  // Four mono inputs into one node, so every input is pulled.
  auto recorder = std::make_shared<testing::RecordingProcessor>(
      std::vector<int32_t>{1, 1, 1, 1}, std::vector<int32_t>{1});
  GraphBuilder builder;
  builder.emplaceNode("recorder", recorder);
  for (int32_t i = 0; i < 4; ++i) {
    builder.withPort(kInputPortDirection, kAudioPortType, i, {"recorder", i});
  }
  builder.withPort(kOutputPortDirection, kAudioPortType, 0, {"recorder", 0});
  ASSERT_TRUE(context_->setGraph(builder.build()));
  render();
  EXPECT_EQ(calls.load(), 1);
  render();
  EXPECT_EQ(calls.load(), 2);
}

TEST_F(RenderingContextFixture, PrepareAlsoSizesPendingAndRetiredGraphs) {
  context_->prepare(64, 48000.0);
  render(64);
  ASSERT_TRUE(context_->setGraph(gainGraph(-6.0f)));
  render(64);
  ASSERT_TRUE(context_->setGraph(gainGraph(-12.0f)));
  // One graph fading out, one waiting: both must take the larger blocks.
  EXPECT_EQ(context_->getNumberOfRetiredGraphs(), 1);
  context_->prepare(480, 48000.0);
  EXPECT_NO_THROW(render(480));
  for (int i = 0; i < 12; ++i) {
    render(480);
  }
  EXPECT_NEAR(render(480), dbToGain(-12.0f), 1e-5);
}

TEST_F(RenderingContextFixture, BlocksLongerThanPreparedAreRefusedFirst) {
  context_->play();
  EXPECT_THROW(context_->process(481), std::out_of_range);
  EXPECT_THROW(context_->process(-1), std::out_of_range);
  // Nothing of the refused block ran.
  EXPECT_FALSE(context_->getHostTransport()->playing.load());
  render(0);
  EXPECT_TRUE(context_->getHostTransport()->playing.load());
  EXPECT_EQ(context_->getHostTransport()->samplePosition.load(), 0);
}

TEST_F(RenderingContextFixture, ABadTimeSignatureFailsUntilMended) {
  context_->setTimeSignature(3, 6);
  EXPECT_THROW(render(), std::runtime_error);
  EXPECT_THROW(render(), std::runtime_error);
  context_->setTimeSignature(3, 8);
  EXPECT_NO_THROW(render());
}

TEST_F(RenderingContextFixture, ParameterChangesReachTheGraphInput) {
  EXPECT_FALSE(context_->sendParameterChange(-1, 0, 0.5f, 0.0, 0.0));
  EXPECT_FALSE(context_->sendParameterChange(1, 0, 0.5f, 0.0, 0.0));
  EXPECT_FALSE(context_->sendMidiMessage(0, 0x90, 60, 100, 0, 0.0, 0.0));
  EXPECT_TRUE(context_->sendParameterChange(0, 0, 0.0f, 0.0, 0.0));
  // Normalised 0 is the gain's minimum; the smoothed gain falls.
  render();
  float level = 1.0f;
  for (int i = 0; i < 50; ++i) {
    level = render();
  }
  EXPECT_LT(level, 0.01f);
}

TEST_F(RenderingContextFixture, MidiMessagesReachTheCurrentGraph) {
  auto recorder = std::make_shared<testing::RecordingProcessor>(
      std::vector<int32_t>{1}, std::vector<int32_t>{1});
  GraphBuilder builder;
  builder.emplaceNode("recorder", recorder);
  builder.withPort(kInputPortDirection, kAudioPortType, 0, {"recorder", 0});
  builder.withPort(kInputPortDirection, kMidiPortType, 0, {"recorder", 0});
  builder.withPort(kOutputPortDirection, kAudioPortType, 0, {"recorder", 0});
  makeContext(builder.build());
  context_->play();
  render();
  // Now, at a play-head position inside the next block, and quantised.
  EXPECT_TRUE(context_->sendMidiMessage(0, 0x90, 60, 100, 0, 0.0, 0.0));
  context_->sendMidiMessageAtPosition(0, 0x80, 61, 0, 0, 0.02 + 0.01);
  EXPECT_FALSE(context_->sendMidiMessage(1, 0x90, 62, 100, 0, 0.0, 0.0));
  render();
  ASSERT_EQ(recorder->lastMidi.size(), 2u);
  EXPECT_EQ(recorder->lastMidi[0].data1, 60);
  EXPECT_EQ(recorder->lastMidi[0].time, 0.0);
  EXPECT_EQ(recorder->lastMidi[1].data1, 61);
  EXPECT_EQ(recorder->lastMidi[1].time, 240.0);
  EXPECT_TRUE(context_->sendMidiMessage(0, 0x90, 63, 100, 0, 1.0, 0.5));
  render();
  ASSERT_EQ(recorder->lastMidi.size(), 1u);
  EXPECT_EQ(recorder->lastMidi[0].data1, 63);
  // The context's graphs are the fixture's; release them before the
  // recorder goes.
  context_.reset();
}

TEST_F(RenderingContextFixture, PendingGraphsLeftAtDestructionAreNotRendered) {
  int destroyed = 0;
  ASSERT_TRUE(context_->setGraph(gainGraph(0.0f, 1, [&] { ++destroyed; })));
  context_.reset();
  EXPECT_EQ(destroyed, 1);
}

// Holds the collector until opened, so its queue can be filled.
class HeldCollectorClock : public Core::Timer::Clock {
 public:
  std::chrono::steady_clock::time_point now() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_ > 0 || stopping_; });
    if (open_ > 0) {
      --open_;
    }
    return std::chrono::steady_clock::time_point();
  }
  void waitUntil(std::chrono::steady_clock::time_point,
                 const std::function<bool()>&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++collections_;
    changed_.notify_all();
  }
  void wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  // Lets one collection run and waits until it has.
  void collectOnce() {
    std::unique_lock<std::mutex> lock(mutex_);
    const int before = collections_;
    ++open_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return collections_ > before; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0;
  int collections_ = 0;
  bool stopping_ = false;
};

TEST_F(RenderingContextFixture, TheAudioThreadNeverFreesAGraph) {
  auto clock = std::make_shared<HeldCollectorClock>();
  std::atomic<bool> rendering{false};
  std::atomic<int> freedWhileRendering{0};
  std::atomic<int> freed{0};
  auto onDestroy = [&] {
    ++freed;
    if (rendering.load()) {
      ++freedWhileRendering;
    }
  };
  makeContext(gainGraph(0.0f, 1, onDestroy), clock);
  auto renderTracked = [&] {
    rendering = true;
    const float level = render();
    rendering = false;
    return level;
  };
  context_->play();
  renderTracked();
  // Fill the retired list and the collector's queue: 15 + 16 graphs that
  // never sounded, and the two that did.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 16; ++i) {
      ASSERT_TRUE(context_->setGraph(gainGraph(-1.0f, 1, onDestroy)));
    }
    renderTracked();
  }
  EXPECT_EQ(context_->getNumberOfRetiredGraphs(), 16);
  // Both full: the next swap waits instead of freeing the outgoing graph.
  ASSERT_TRUE(context_->setGraph(gainGraph(-20.0f, 1, onDestroy)));
  for (int i = 0; i < 12; ++i) {
    renderTracked();
  }
  EXPECT_EQ(freed.load(), 0);
  EXPECT_NEAR(renderTracked(), dbToGain(-1.0f), 1e-5);
  // Once the collector has emptied its queue, everything moves on.
  clock->collectOnce();
  for (int i = 0; i < 12; ++i) {
    renderTracked();
  }
  EXPECT_GT(freed.load(), 0);
  EXPECT_NEAR(renderTracked(), dbToGain(-20.0f), 1e-5);
  EXPECT_EQ(freedWhileRendering.load(), 0);
  // The graphs' callbacks refer to this test's counters.
  context_.reset();
}

TEST(RealtimeRenderingContextTest, RefusesGraphsWithoutOneAudioOutput) {
  GraphBuilder none;
  none.emplaceNode("gain", std::make_shared<Processors::GainProcessor>());
  try {
    RealtimeRenderingContext context(none.build());
    FAIL() << "accepted a graph without outputs";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "RealtimeRenderingContext: invalid graph provided with 0 "
                 "output audio ports. Graph must have exactly 1 output audio "
                 "port.");
  }
}

// The control thread posts commands, graphs and events while the audio
// thread renders and the collector frees graphs (run under ThreadSanitizer).
TEST(RealtimeRenderingContextTest, ControlAudioAndCollectorThreadsShareIt) {
  RealtimeRenderingContext context(gainGraph(0.0f));
  context.setAudioSourceCallback(
      0, [](Core::AudioBuffer& buffer, const Core::ProcessingContext& c) {
        for (int32_t i = 0; i < c.numSamples; ++i) {
          buffer.getChannelPointer(0, 0)[i] = 0.5f;
        }
      });
  context.prepare(64, 48000.0);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int block = 0; block < 3000; ++block) {
      context.process(64);
      (void)context.getHostTransport()->samplePosition.load();
    }
    done = true;
  });
  int graphs = 0;
  // At least two rounds of every command, however soon the audio thread
  // finishes its blocks.
  for (int i = 0; !done.load() || i < 12; ++i) {
    switch (i % 6) {
      case 0:
        context.play();
        break;
      case 1:
        context.setTempo(100.0 + i % 40);
        break;
      case 2:
        context.sendParameterChange(0, 0, 0.7f, 0.0, 0.0);
        break;
      case 3:
        context.sendParameterChange(0, 0, 0.6f, 1.0, 0.1);
        context.sendParameterChangeAtPosition(0, 0, 2.0 + i, 0.5f);
        break;
      case 4:
        if (graphs < 200 && context.setGraph(gainGraph(-3.0f))) {
          ++graphs;
        }
        break;
      case 5:
        if (i % 60 == 5) {
          context.pause();
        }
        break;
    }
    std::this_thread::yield();
  }
  audio.join();
  EXPECT_GT(graphs, 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
