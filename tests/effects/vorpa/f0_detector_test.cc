#include "effects/vorpa/f0_detector.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "effects/vorpa/any_value.h"
#include "effects/vorpa/extractor_parameters.h"
#include "effects/vorpa/pitch_tracker.h"
#include "effects/vorpa/result_queue.h"

namespace Vorpa {
namespace {

// A mono block over the test's samples, as the effect core hands it over.
struct Block {
  explicit Block(std::vector<float> samples)
      : samples(std::move(samples)), pointer(this->samples.data()) {
    buffers.emplace_back("master", &pointer, 1,
                         static_cast<int32_t>(this->samples.size()));
  }
  std::vector<float> samples;
  float* pointer;
  std::vector<NamedAudioBuffer> buffers;
};

std::vector<float> sine(float hz, int rate, size_t count) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = 0.5f * std::sin(2.0f * 3.14159265f * hz * i / rate);
  return out;
}

// The f0 events of a feature set, by value (sets are temporaries).
std::vector<FeatureEvent> f0Events(const FeatureSet& set) {
  auto it = set.find(kFeatureKindF0);
  return it == set.end() ? std::vector<FeatureEvent>() : it->second;
}

TEST(VorpaF0Detector, FreshParametersAndTheirRange) {
  F0DetectorX detector(16000);
  // The defaults look swapped, but they are only stored.
  EXPECT_EQ(detector.getParameterText("f0_max"), "45.000000");
  EXPECT_EQ(detector.getParameterText("f0_min"), "650.000000");
  EXPECT_EQ(detector.getParameterText("unknown"), "");
  const auto values = detector.getParameterValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values.at("f0_max"), "45.000000");
  EXPECT_EQ(detector.getParameterInfos().size(), 2u);
  float minimum = 0, maximum = 0;
  ASSERT_TRUE(detector.trackerRange(&minimum, &maximum));
  EXPECT_EQ(minimum, 650.0f);
  EXPECT_EQ(maximum, 45.0f);

  try {
    detector.setParameter("f0_min", 2000.5f);
    ADD_FAILURE() << "2000.5 was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Value out of range");
  }
  EXPECT_EQ(detector.getParameterText("f0_min"), "650.000000");
  detector.setParameter("f0_min", 2000.0f);
  EXPECT_EQ(detector.getParameterText("f0_min"), "2000.000000");
  ASSERT_TRUE(detector.trackerRange(&minimum, &maximum));
  EXPECT_EQ(minimum, 2000.0f);
  EXPECT_EQ(detector.getSampleRate(), 16000);
}

TEST(VorpaF0Detector, FramesQueueAsHertzAndEveryRebuildRestartsTheClock) {
  F0DetectorX detector(16000);
  Block shortBlock(sine(250.0f, 16000, 2047));
  EXPECT_EQ(detector.process(shortBlock.buffers), 2047);
  EXPECT_TRUE(detector.getFeatures().empty());  // no entry at all

  Block rest(sine(250.0f, 16000, 320 * 6 + 1));
  detector.process(rest.buffers);
  const FeatureSet set = detector.getFeatures();
  ASSERT_EQ(set.size(), 1u);
  const auto events = f0Events(set);
  ASSERT_EQ(events.size(), 7u);
  for (size_t k = 0; k < events.size(); ++k) {
    EXPECT_FLOAT_EQ(events[k].seconds(), 0.02f * k);
    EXPECT_EQ(events[k].time[1], 0u);
    ASSERT_EQ(events[k].values.size(), 1u);
  }
  EXPECT_EQ(events[2].values[0], -1.0f);
  EXPECT_NEAR(events[6].values[0], 250.0f, 3.0f);

  // An undeclared name stores nothing but rebuilds the tracker.
  detector.setParameter("unknown", 1.0f);
  Block again(sine(250.0f, 16000, 2048));
  detector.process(again.buffers);
  const auto restarted = f0Events(detector.getFeatures());
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_EQ(restarted[0].seconds(), 0.0f);
  EXPECT_EQ(detector.getParameterValues().count("unknown"), 0u);

  // reset drops what is queued.
  detector.process(again.buffers);
  detector.reset();
  EXPECT_TRUE(detector.getFeatures().empty());
}

TEST(VorpaF0Detector, AFullQueueKeepsTheFirst255Results) {
  F0DetectorX detector(16000);
  Block block(std::vector<float>(2048 + 320 * 299, 0.0f));
  detector.process(block.buffers);
  const auto events = f0Events(detector.getFeatures());
  ASSERT_EQ(events.size(), 255u);
  for (size_t k = 0; k < events.size(); ++k) {
    EXPECT_EQ(events[k].values[0], -1.0f);  // silence, never converted
    EXPECT_NEAR(events[k].seconds(), 0.02f * k, 1e-4) << k;
  }
  EXPECT_TRUE(detector.getFeatures().empty());
}

TEST(VorpaF0Detector, RatesItDoesNotAllowAndEmptyInput) {
  for (int rate : {8000, 96000}) {
    EXPECT_THROW(F0DetectorX detector(rate), std::logic_error) << rate;
  }
  F0DetectorX detector(48000);
  EXPECT_EQ(detector.process({}), -1);
  std::vector<NamedAudioBuffer> noBuffer(1);
  EXPECT_EQ(detector.process(noBuffer), -1);
  EXPECT_THROW(detector.setSampleRate(8000), std::logic_error);
  Block block(sine(200.0f, 48000, 4096));
  EXPECT_EQ(detector.process(block.buffers), -1);  // no tracker left
  EXPECT_TRUE(detector.getFeatures().empty());
  detector.setSampleRate(48000);
  EXPECT_EQ(detector.process(block.buffers), 4096);
  EXPECT_EQ(f0Events(detector.getFeatures()).size(), 3u);
}

TEST(VorpaF0Detector, AnswersOfTheOtherOperations) {
  F0DetectorX detector(44100);
  EXPECT_TRUE(detector.getExtraFeatures().empty());
  EXPECT_EQ(detector.getModelFileName(), "_.model");
  const auto descriptors = detector.getFeatureDescriptors();
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].kind, 2);
  EXPECT_EQ(descriptors[0].sampleRate, 44100);
  EXPECT_EQ(descriptors[0].name, "f0");
  EXPECT_EQ(detector.setDataBlock(nullptr, 99), 0);
  EXPECT_EQ(detector.getPreferredBlockSize(), 0);
}

TEST(VorpaPitchTrackerHandle, StatusCodes) {
  PitchTracker* tracker = nullptr;
  PitchTracker::ResultList out;
  float minimum = 0, maximum = 0;
  EXPECT_EQ(PitchTracker::destroy(&tracker), -1);
  EXPECT_EQ(PitchTracker::reset(&tracker), -1);
  EXPECT_EQ(PitchTracker::process(&tracker, nullptr, 0, &out), -1);
  EXPECT_EQ(PitchTracker::getF0Range(&tracker, &minimum, &maximum), -1);
  EXPECT_THROW(PitchTracker::create(&tracker, 8000, 1, 2), std::logic_error);
  EXPECT_EQ(tracker, nullptr);
  ASSERT_EQ(PitchTracker::create(&tracker, 16000, 60.0f, 900.0f), 0);
  EXPECT_EQ(PitchTracker::create(&tracker, 16000, 60.0f, 900.0f), -1);
  EXPECT_EQ(tracker->settings.hop, 320u);
  EXPECT_EQ(PitchTracker::getF0Range(&tracker, &minimum, &maximum), 0);
  EXPECT_EQ(minimum, 60.0f);
  EXPECT_EQ(maximum, 900.0f);
  EXPECT_EQ(PitchTracker::process(&tracker, std::vector<float>(), &out), 2);
  EXPECT_EQ(PitchTracker::process(&tracker, std::vector<float>(100), &out), 2);
  std::vector<int16_t> pcm(2048 + 320 * 5);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(12000 *
                                  std::sin(2 * 3.14159265 * 330 * i / 16000.0));
  EXPECT_EQ(PitchTracker::processInt16(&tracker, pcm, &out), 0);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_NEAR(out.back().second, 330.0f, 4.0f);
  EXPECT_EQ(PitchTracker::reset(&tracker), 0);
  EXPECT_EQ(PitchTracker::destroy(&tracker), 0);
  EXPECT_EQ(tracker, nullptr);
  for (const auto& [rate, hop] : {std::pair<int, uint64_t>{16000, 320},
                                  {44100, 882},
                                  {48000, 960},
                                  {22050, 441}}) {
    EXPECT_EQ(f0DetectionSettings(rate).hop, hop) << rate;
  }
}

TEST(VorpaResultQueue, BoundsAndOrder) {
  EXPECT_THROW(ResultQueue(1), std::invalid_argument);
  try {
    ResultQueue tiny(0);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "size < 2");
  }
  ResultQueue queue(4);
  EXPECT_TRUE(queue.push({1, 1}));
  EXPECT_TRUE(queue.push({2, 2}));
  EXPECT_TRUE(queue.push({3, 3}));
  EXPECT_FALSE(queue.push({4, 4}));  // one slot stays free
  EXPECT_EQ(queue.pending(), 3u);
  ResultQueue::Pair pair;
  ASSERT_TRUE(queue.pop(&pair));
  EXPECT_EQ(pair.first, 1);
  EXPECT_TRUE(queue.push({5, 5}));  // wraps around
  std::vector<float> order;
  while (queue.pop(&pair))
    order.push_back(pair.first);
  EXPECT_EQ(order, (std::vector<float>{2, 3, 5}));
  EXPECT_FALSE(queue.pop(&pair));
}

// Run under ThreadSanitizer: one producer, one consumer.
TEST(VorpaResultQueue, OneProducerAndOneConsumerOnTwoThreads) {
  ResultQueue queue(256);
  constexpr int kCount = 20000;
  std::atomic<bool> done{false};
  std::vector<float> received;
  std::thread consumer([&] {
    ResultQueue::Pair pair;
    while (true) {
      const bool finished = done.load(std::memory_order_acquire);
      while (queue.pop(&pair))
        received.push_back(pair.first);
      if (finished)
        break;
      std::this_thread::yield();
    }
  });
  int pushed = 0;
  while (pushed < kCount) {
    if (queue.push({static_cast<float>(pushed), 0.0f}))
      ++pushed;
    else
      std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  consumer.join();
  ASSERT_EQ(received.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(received[i], static_cast<float>(i));
}

// Run under ThreadSanitizer: process on one thread, getFeatures on another.
TEST(VorpaF0Detector, ProcessAndFeatureReadsOnTwoThreads) {
  F0DetectorX detector(16000);
  std::atomic<bool> done{false};
  std::vector<float> times;
  std::thread reader([&] {
    while (true) {
      const bool finished = done.load(std::memory_order_acquire);
      for (const FeatureEvent& event : f0Events(detector.getFeatures()))
        times.push_back(event.seconds());
      if (finished)
        break;
      std::this_thread::yield();
    }
  });
  Block block(sine(220.0f, 16000, 320));
  for (int b = 0; b < 200; ++b)
    detector.process(block.buffers);
  done.store(true, std::memory_order_release);
  reader.join();
  // 64000 samples: frames at 2048 + 320 k, none lost with a reader.
  ASSERT_EQ(times.size(), 194u);
  for (size_t k = 0; k < times.size(); ++k)
    EXPECT_NEAR(times[k], 0.02f * k, 1e-4) << k;
}

TEST(VorpaAnyValue, HoldsFloatsIntegersAndTexts) {
  AnyValue empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.type(), typeid(void));
  AnyValue number(2.5f);
  AnyValue integer(int32_t{7});
  AnyValue text(std::string("hello"));
  EXPECT_EQ(number.type(), typeid(float));
  EXPECT_EQ(integer.asInt(), 7);
  EXPECT_EQ(text.asText(), "hello");
  try {
    number.asInt();
    ADD_FAILURE() << "a float read as an integer";
  } catch (const bad_any_cast& e) {
    EXPECT_STREQ(e.what(), "bad any_cast");
  }
  EXPECT_THROW(text.asFloat(), bad_any_cast);
  EXPECT_THROW(empty.asText(), std::bad_cast);

  AnyValue copy = text;
  EXPECT_EQ(copy.asText(), "hello");
  AnyValue moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT: the moved-from state is specified
  EXPECT_EQ(moved.asText(), "hello");
  moved.swap(number);
  EXPECT_EQ(moved.asFloat(), 2.5f);
  EXPECT_EQ(number.asText(), "hello");
  number = integer;
  EXPECT_EQ(number.asInt(), 7);
  number = AnyValue("x");
  EXPECT_EQ(number.asText(), "x");
}

TEST(VorpaExtractorParameters, DeclaredTypesDecideWhatIsAccepted) {
  ExtractorParameters parameters;
  parameters.declare({"gain", 0, "1.5", "0", "10", "", ""});
  parameters.declare({"frames", 1, "960", "1", "4096", "", ""});
  parameters.declare({"mode", 2, "fast", "", "", "", ""});
  parameters.declare({"gain", 0, "9", "0", "10", "", ""});  // kept first
  EXPECT_EQ(parameters.getFloat("gain"), 1.5f);
  EXPECT_EQ(parameters.getText("frames"), "960");
  EXPECT_EQ(parameters.getText("mode"), "fast");
  EXPECT_EQ(parameters.getFloat("never"), 0.0f);
  EXPECT_THROW(parameters.getFloat("frames"), bad_any_cast);
  EXPECT_THROW(parameters.setFromFloat("frames", 12.0f), bad_any_cast);
  EXPECT_EQ(parameters.getText("frames"), "960");
  EXPECT_THROW(parameters.setFromFloat("gain", 10.5f), std::invalid_argument);
  EXPECT_TRUE(parameters.setFromFloat("gain", 10.0f));
  EXPECT_FALSE(parameters.setFromFloat("never", 1.0f));
  EXPECT_TRUE(parameters.setFromFloat("mode", 3.0f));
  EXPECT_THROW(parameters.getText("mode"), bad_any_cast);
  EXPECT_THROW(parameters.declare({"bad", 0, "1.5x", "0", "1", "", ""}),
               std::invalid_argument);
  float value = 0;
  int32_t integer = 0;
  EXPECT_FALSE(parseParameterFloat("", &value));
  EXPECT_FALSE(parseParameterFloat("1e99", &value));
  EXPECT_TRUE(parseParameterFloat("-2.25", &value));
  EXPECT_EQ(value, -2.25f);
  EXPECT_FALSE(parseParameterInteger("12.5", &integer));
  EXPECT_FALSE(parseParameterInteger("99999999999", &integer));
  EXPECT_TRUE(parseParameterInteger("-12", &integer));
  EXPECT_EQ(integer, -12);
}

}  // namespace
}  // namespace Vorpa
