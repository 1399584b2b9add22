#include "effects/music_dsp/core/audio_buffer.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

template <typename E, typename F>
void expectMessage(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

AudioBuffer rampBuffer(int32_t channels, int32_t samples) {
  AudioBuffer buffer(channels, samples);
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t i = 0; i < samples; ++i) {
      buffer.getArrayOfChannels()[c][i] = static_cast<float>(c * 1000 + i);
    }
  }
  return buffer;
}

TEST(AudioBufferTest, ConstructionAndQueries) {
  const AudioBuffer noChannels(0, 100);
  EXPECT_EQ(noChannels.getNumChannels(), 0);
  EXPECT_EQ(noChannels.getNumSamples(), 0);
  const AudioBuffer noSamples(2, 0);
  EXPECT_EQ(noSamples.getNumChannels(), 2);
  EXPECT_TRUE(noSamples.isEmpty());
  expectMessage<std::invalid_argument>(
      [] { AudioBuffer(-1, -1); },
      "AudioBuffer: cannot be constructed with negative number of channels.");
  expectMessage<std::invalid_argument>(
      [] { AudioBuffer(1, -1); },
      "AudioBuffer: cannot be constructed with negative number of samples.");
  AudioBuffer::ChannelSequence uneven;
  uneven.emplace_back(3, 0.0f);
  uneven.emplace_back(4, 0.0f);
  expectMessage<std::invalid_argument>(
      [&] { AudioBuffer(std::move(uneven)); },
      "VuzezAVO::AudioBuffer has an internal audio buffer that has a "
      "different number of samples in different channels.");
}

TEST(AudioBufferTest, ChannelPointerChecks) {
  AudioBuffer buffer = rampBuffer(2, 8);
  EXPECT_EQ(*buffer.getChannelPointer(1, 7), 1007.0f);
  expectMessage<std::out_of_range>([&] { buffer.getChannelPointer(0, 8); },
                                   "Invalid sample offset (8) requested from "
                                   "AudioBuffer::getChannelPointer");
  expectMessage<std::out_of_range>([&] { buffer.getChannelPointer(2, 99); },
                                   "Invalid channel index (2) requested from "
                                   "AudioBuffer::getChannelPointer");
  AudioBuffer empty(1, 0);
  EXPECT_THROW(empty.getChannelPointer(0, 0), std::out_of_range);
  EXPECT_EQ(buffer.getSample(5, 0), 0.0f);
  EXPECT_EQ(buffer.getSample(0, -1), 0.0f);
  EXPECT_EQ(buffer.getSample(1, 3), 1003.0f);
}

TEST(AudioBufferTest, ResizingKeepsOtherChannelsInPlace) {
  AudioBuffer buffer = rampBuffer(2, 64);
  float* const first = buffer.getArrayOfChannels()[0];
  float* const second = buffer.getArrayOfChannels()[1];
  buffer.setNumChannels(3);
  EXPECT_EQ(buffer.getArrayOfChannels()[0], first);
  EXPECT_EQ(buffer.getArrayOfChannels()[1], second);
  EXPECT_EQ(buffer.getNumSamples(), 64);
  EXPECT_TRUE(AudioBuffer(buffer).getPeakMagnitude() > 0.0f);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(buffer.getSample(2, i), 0.0f);
  }
  buffer.setNumSamples(32);
  EXPECT_EQ(buffer.getNumSamples(), 32);
  EXPECT_EQ(buffer.getSample(1, 31), 1031.0f);
  buffer.setNumChannels(1);
  EXPECT_EQ(buffer.getArrayOfChannels()[0], first);

  AudioBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.getArrayOfChannels()[0], first);
  EXPECT_EQ(buffer.getNumChannels(), 0);  // NOLINT(bugprone-use-after-move)
  AudioBuffer copy = moved;
  EXPECT_NE(copy.getArrayOfChannels()[0], first);
  EXPECT_EQ(copy, moved);
}

TEST(AudioBufferTest, CropInPlaceBounds) {
  struct Case {
    int64_t start;
    int64_t end;
    bool valid;
  } const cases[] = {{0, 64, true},   {16, 48, true},  {63, 64, true},
                     {10, 10, false}, {-1, 10, false}, {0, 65, false},
                     {64, 64, false}, {20, 10, false}, {0, -1, false}};
  for (const Case& c : cases) {
    AudioBuffer buffer = rampBuffer(2, 64);
    float* const data = buffer.getArrayOfChannels()[1];
    if (!c.valid) {
      expectMessage<std::runtime_error>(
          [&] { buffer.cropInPlace(c.start, c.end); },
          "AudioBuffer::cropInPlace: Invalid indices [" +
              std::to_string(c.start) + ", " + std::to_string(c.end) +
              "] for buffer of length 64");
      EXPECT_EQ(buffer, rampBuffer(2, 64));
      continue;
    }
    buffer.cropInPlace(c.start, c.end);
    ASSERT_EQ(buffer.getNumSamples(), c.end - c.start);
    EXPECT_EQ(buffer.getArrayOfChannels()[1], data);
    for (int64_t i = 0; i < c.end - c.start; ++i) {
      EXPECT_EQ(buffer.getSample(1, int32_t(i)), 1000.0f + c.start + i);
    }
  }
  AudioBuffer empty;
  EXPECT_THROW(empty.cropInPlace(0, 0), std::runtime_error);
}

TEST(AudioBufferTest, CopyChecksComeBeforeAnyCopy) {
  AudioBuffer buffer(2, 64);
  EXPECT_NO_THROW(
      buffer.copyFrom(static_cast<const float* const*>(nullptr), 2, 0, 0, 0));
  expectMessage<std::invalid_argument>(
      [&] {
        buffer.copyFrom(static_cast<const float* const*>(nullptr), 2, 1, 0, 0);
      },
      "AudioBuffer::copyFrom => source_channels_array is a nullptr.");
  const AudioBuffer source = rampBuffer(2, 64);
  expectMessage<std::runtime_error>(
      [&] { buffer.copyFrom(source.getArrayOfChannels(), 2, 64, 0, 1); },
      "AudioBuffer::copyFrom: Attempting to copy too many samples (64) into "
      "AudioBuffer of size 64, where sample_offset_in_destination = 1");
  EXPECT_TRUE(buffer.isSilent(0.0f));
  expectMessage<std::invalid_argument>(
      [&] {
        buffer.copyFrom(static_cast<const AudioBuffer*>(nullptr), 1, 0, 0);
      },
      "AudioBuffer::copyFrom => source_buffer is a nullptr.");
  const AudioBuffer mono(1, 64);
  expectMessage<std::runtime_error>(
      [&] { buffer.copyFrom(&mono, 1, 0, 0); },
      "AudioBuffer::copyFrom: Cannot copy from AudioBuffer instance with a "
      "different number of audio channels (1) to this buffer (2).");
  expectMessage<std::runtime_error>(
      [&] { buffer.copyFrom(&source, 10, 60, 0); },
      "AudioBuffer::copyFrom: Cannot copy 10 samples, starting from sample "
      "offset 60, from AudioBuffer instance with only 64 samples.");
  buffer.copyFrom(&source, 4, 60, 10);
  EXPECT_EQ(buffer.getSample(1, 10), 1060.0f);
  EXPECT_EQ(buffer.getSample(1, 14), 0.0f);

  std::vector<float> out(64);
  float* outChannels[] = {out.data()};
  expectMessage<std::invalid_argument>(
      [&] { source.copyTo(nullptr, 1, 1); },
      "AudioBuffer::copyTo => channels_array is a nullptr.");
  expectMessage<std::runtime_error>(
      [&] { source.copyTo(outChannels, 1, 65); },
      "AudioBuffer::copyTo: Attempting to copy too many samples (65) from "
      "AudioBuffer of size 64");
  source.copyTo(outChannels, 1, 64);
  EXPECT_EQ(out[63], 63.0f);
}

TEST(AudioBufferTest, LevelsAndEquality) {
  AudioBuffer buffer(1, 4);
  buffer.getArrayOfChannels()[0][2] = -0.25f;
  EXPECT_EQ(buffer.getPeakMagnitude(), 0.25f);
  buffer.normalise();
  EXPECT_EQ(buffer.getSample(0, 2), -1.0f);
  buffer.applyGain(0.5f);
  EXPECT_EQ(buffer.getSample(0, 2), -0.5f);
  EXPECT_FALSE(buffer.isSilent(0.4f));
  EXPECT_TRUE(buffer.isSilent(0.5f));
  AudioBuffer zeros(2, 3);
  zeros.normalise();
  EXPECT_TRUE(zeros.isSilent(0.0f));
  AudioBuffer nan(1, 2);
  nan.getArrayOfChannels()[0][0] = NAN;
  EXPECT_TRUE(nan.isSilent(0.0f));
  EXPECT_NE(nan, AudioBuffer(nan));
  buffer.fillWithSquareCycle(0.5f);
  AudioBuffer odd(1, 5);
  odd.fillWithSquareCycle(1.0f);
  EXPECT_EQ(odd.getSample(0, 1), 1.0f);
  EXPECT_EQ(odd.getSample(0, 2), -1.0f);
  odd.clear();
  EXPECT_TRUE(odd.isSilent(0.0f));
  EXPECT_NE(AudioBuffer(1, 5), AudioBuffer(1, 4));
}

TEST(AudioBufferTest, TextForm) {
  AudioBuffer buffer(1, 3);
  buffer.getArrayOfChannels()[0][0] = 0.5f;
  buffer.getArrayOfChannels()[0][1] = -1.0f;
  buffer.getArrayOfChannels()[0][2] = 2.0f;
  EXPECT_EQ(buffer.toString(),
            "\n    AudioBuffer (\n        {0.50, -1.00, 2.00})\n");
  EXPECT_EQ(AudioBuffer().toString(), "\n    AudioBuffer ()\n");
  const std::string long_text = AudioBuffer(1, 30).toString();
  EXPECT_NE(long_text.find("0.00, 0.00... }"), std::string::npos) << long_text;
  EXPECT_EQ(long_text.find("0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, "
                           "0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, "
                           "0.00, 0.00, 0.00, 0.00, 0.00"),
            std::string::npos);
}

// Views over plain arrays: `channels` arrays of `samples` values, channel c
// holding c + 1 everywhere, destinations holding 10.
struct ViewFixture {
  ViewFixture(int32_t channels, int32_t samples, float base)
      : data(channels, std::vector<float>(samples)) {
    for (int32_t c = 0; c < channels; ++c) {
      std::fill(data[c].begin(), data[c].end(), base < 0 ? c + 1.0f : base);
      pointers.push_back(data[c].data());
    }
  }
  AudioBufferView view() {
    return {static_cast<int32_t>(data.size()),
            data.empty() ? 0 : static_cast<int32_t>(data[0].size()),
            pointers.data()};
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

TEST(AudioBufferTest, AdaptingCopyAndAddTable) {
  struct Case {
    int32_t sourceChannels;
    int32_t destinationChannels;
    std::vector<float> copied;  // per destination channel
  } const cases[] = {
      {2, 1, {1.5f}},
      {3, 1, {2.0f}},
      {1, 1, {1.0f}},
      {1, 2, {1.0f, 1.0f}},
      {3, 2, {1.0f, 2.0f}},
      {1, 4, {1.0f, 1.0f, 1.0f, 1.0f}},
      {2, 4, {1.0f, 2.0f, 10.0f, 10.0f}},
      {4, 3, {1.0f, 2.0f, 3.0f}},
      {0, 2, {10.0f, 10.0f}},
      {0, 1, {10.0f}},
  };
  for (const Case& c : cases) {
    for (bool add : {false, true}) {
      ViewFixture source(c.sourceChannels, 8, -1.0f);
      ViewFixture destination(c.destinationChannels, 8, 10.0f);
      AudioBufferView sourceView = source.view();
      sourceView.numSamples = 8;
      if (add) {
        addAdaptingChannels(sourceView, destination.view());
      } else {
        copyAdaptingChannels(sourceView, destination.view());
      }
      for (int32_t d = 0; d < c.destinationChannels; ++d) {
        const bool untouched = c.copied[d] == 10.0f;
        const float expected =
            add && !untouched ? c.copied[d] + 10.0f : c.copied[d];
        for (float sample : destination.data[d]) {
          ASSERT_FLOAT_EQ(sample, expected)
              << c.sourceChannels << "->" << c.destinationChannels
              << " channel " << d << (add ? " add" : " copy");
        }
      }
    }
  }
}

TEST(AudioBufferTest, AdaptingMovesTheShorterLength) {
  ViewFixture source(1, 100, 2.0f);
  ViewFixture destination(1, 64, 0.0f);
  destination.data[0].resize(80, 7.0f);  // samples past the view stay
  destination.pointers[0] = destination.data[0].data();
  AudioBufferView shorter = destination.view();
  shorter.numSamples = 64;
  copyAdaptingChannels(source.view(), shorter);
  EXPECT_EQ(destination.data[0][63], 2.0f);
  EXPECT_EQ(destination.data[0][64], 7.0f);
  AudioBufferView none = source.view();
  none.numSamples = 0;
  copyAdaptingChannels(none, shorter);
  EXPECT_EQ(destination.data[0][0], 2.0f);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
