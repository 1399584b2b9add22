#include "effects/music_dsp/dsp/waveform_tables.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "effects/music_dsp/dsp/interpolation.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr float kWaveformPi = 3.14159265358979f;
constexpr char kInvalidGeneratorArguments[] =
    "Invalid arguments to createWaveformGenerator";
// Limits that keep a request from outside input from exhausting memory or
// looping for ever (a step factor that rounds to 1 never reaches the limit).
constexpr double kMaximumWaveformTableLength = 16777216.0;  // 2^24 samples
constexpr double kMaximumWaveformTables = 4096.0;

float powerOfMinusOne(int32_t exponent) {
  return std::pow(-1.0f, static_cast<float>(exponent));
}

uint32_t tableLengthFor(float bandLimit, float top) {
  const double ratio = 2.0 * static_cast<double>(bandLimit) / top;
  if (!(ratio < kMaximumWaveformTableLength))
    throw std::runtime_error(kInvalidGeneratorArguments);
  if (ratio < 1.0)
    return 0;  // refused by the table builder with its length message
  return nextPowerOfTwo(static_cast<uint32_t>(ratio));
}

std::vector<float> makeWindow(int32_t length, double a0, double a1, double a2) {
  if (length < 0)
    throw std::length_error("cannot create std::vector larger than max_size()");
  std::vector<float> window(static_cast<size_t>(length));
  const double n = static_cast<double>(length);
  for (int32_t i = 0; i < length; ++i) {
    const double x = 2.0 * M_PI * static_cast<double>(i) / n;
    window[i] =
        static_cast<float>(a0 - a1 * std::cos(x) + a2 * std::cos(2.0 * x));
  }
  return window;
}

}  // namespace

WaveformGeneratorFunction createSineGenerator() {
  return [](float phase) { return std::sin(phase); };
}

WaveformGeneratorFunction createSawtoothGenerator(int32_t harmonics) {
  return [harmonics](float phase) {
    float sum = 0.0f;
    for (int32_t k = 1; k <= harmonics; ++k) {
      sum += powerOfMinusOne(k + 1) * std::sin(static_cast<float>(k) * phase) /
             static_cast<float>(k);
    }
    return 2.0f / kWaveformPi * sum;
  };
}

WaveformGeneratorFunction createTriangleGenerator(int32_t harmonicLimit) {
  return [harmonicLimit](float phase) {
    float sum = 0.0f;
    for (int32_t k = 1; k <= harmonicLimit; k += 2) {
      const float kf = static_cast<float>(k);
      sum += powerOfMinusOne((k - 1) / 2) * std::sin(kf * phase) / (kf * kf);
    }
    return 8.0f / (kWaveformPi * kWaveformPi) * sum;
  };
}

std::vector<float> makeWaveformTable(
    int32_t length,
    const WaveformGeneratorFunction& generator) {
  if (length <= 0) {
    throw std::runtime_error("Cannot generate waveform of length " +
                             std::to_string(length));
  }
  std::vector<float> table(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    const float phase =
        static_cast<float>(i) / static_cast<float>(length) * 2.0f * kWaveformPi;
    table[i] = generator(phase);
  }
  return table;
}

WaveformTableSet createWaveformGenerator(int32_t type,
                                         float lowestFrequency,
                                         float bandLimit,
                                         float tablesPerOctave) {
  if (!std::isfinite(lowestFrequency) || !std::isfinite(bandLimit) ||
      !std::isfinite(tablesPerOctave) || lowestFrequency <= 0.0f ||
      tablesPerOctave <= 0.0f) {
    throw std::runtime_error(kInvalidGeneratorArguments);
  }
  WaveformTableSet set;
  if (type == Sine) {
    const uint32_t n = tableLengthFor(bandLimit, lowestFrequency);
    set.push_back(
        {makeWaveformTable(static_cast<int32_t>(n), createSineGenerator()),
         bandLimit});
    return set;
  }
  const float step = std::pow(2.0f, 1.0f / tablesPerOctave);
  float top = std::min(bandLimit, step * lowestFrequency);
  if (bandLimit <= lowestFrequency)
    return set;
  if (!(step > 1.0f) ||
      std::log2(static_cast<double>(bandLimit) / lowestFrequency) *
              tablesPerOctave >
          kMaximumWaveformTables) {
    throw std::runtime_error(kInvalidGeneratorArguments);
  }
  const uint32_t n = tableLengthFor(bandLimit, top);
  while (true) {
    const int32_t harmonics = harmonicCount(top, bandLimit);
    WaveformGeneratorFunction generator;
    if (type == Sawtooth) {
      generator = createSawtoothGenerator(harmonics);
    } else if (type == Triangle) {
      generator = createTriangleGenerator(harmonics);
    } else {
      throw std::runtime_error(
          "Unknown WaveformType in createWaveformGenerator");
    }
    set.push_back({makeWaveformTable(static_cast<int32_t>(n), generator), top});
    top = std::min(bandLimit, top * step);
    if (!(bandLimit > top))
      break;
  }
  return set;
}

int32_t harmonicCount(float frequency, float limit) {
  const double count = std::floor(static_cast<double>(limit) / frequency);
  if (std::isnan(count))
    return 0;
  if (count >= 2147483647.0)
    return 2147483647;
  if (count <= -2147483648.0)
    return -2147483647 - 1;
  return static_cast<int32_t>(count);
}

int32_t findTable(const WaveformTableSet& set, float frequency) {
  if (set.empty())
    return -1;
  for (size_t i = 0; i < set.size(); ++i) {
    if (set[i].maximumFrequency > frequency)
      return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(set.size()) - 1;
}

float highestFrequency(const WaveformTableSet& set) {
  return set.empty() ? 0.0f : set.back().maximumFrequency;
}

float readWaveformTable(const std::vector<float>& table, float phase) {
  return readTableWrapped(table.data(), static_cast<int32_t>(table.size()),
                          phase);
}

std::vector<float> makeRectangularWindow(int32_t length) {
  return makeWindow(length, 1.0, 0.0, 0.0);
}

std::vector<float> makeHannWindow(int32_t length) {
  return makeWindow(length, 0.5, 0.5, 0.0);
}

std::vector<float> makeHammingWindow(int32_t length) {
  return makeWindow(length, 0.54, 0.46, 0.0);
}

std::vector<float> makeBlackmanWindow(int32_t length) {
  return makeWindow(length, 0.42, 0.5, 0.08);
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
