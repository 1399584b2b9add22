#include "effects/music_dsp/processors/filter_processors.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/filter_types.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/music_dsp_test_files.h"
#include "tests/effects/music_dsp/processors/processor_test_support.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::configureChannels;
using processor_test::runBlocks;
using processor_test::setPlain;
using processor_test::setText;

constexpr double kFilterPi = 3.14159265358979323846;

std::string soxRaw(double rate) {
  return "-t raw -r " + std::to_string(static_cast<int>(rate)) +
         " -e floating-point -b 32 -c 1 ";
}

// sox-made test signals at -20 dBFS: white noise then a sine sweep.
std::vector<float> soxTestSignal(const music_dsp_test::ScratchFolder& folder,
                                 double rate) {
  std::vector<float> signal;
  const std::string path = folder.file("signal.f32");
  for (const char* synth : {"whitenoise", "sine 20-20000"}) {
    const std::string command = "/usr/bin/sox -D -n " + soxRaw(rate) + path +
                                " synth 0.1 " + synth + " vol 0.1";
    std::string output;
    if (music_dsp_test::runCommand(command, &output) != 0) {
      ADD_FAILURE() << command << ": " << output;
      return {};
    }
    const std::vector<float> part = music_dsp_test::readRaw<float>(path);
    signal.insert(signal.end(), part.begin(), part.end());
  }
  return signal;
}

// sox -D with `effects` on `x`; empty on failure (reported).
std::vector<float> soxFiltered(const music_dsp_test::ScratchFolder& folder,
                               double rate,
                               const std::vector<float>& x,
                               const std::string& effects) {
  const std::string in = folder.file("in.f32");
  const std::string out = folder.file("out.f32");
  if (!music_dsp_test::writeRaw(in, x.data(), x.size())) {
    ADD_FAILURE() << "cannot write " << in;
    return {};
  }
  const std::string command = "/usr/bin/sox -D " + soxRaw(rate) + in + " " +
                              soxRaw(rate) + out + " " + effects;
  std::string output;
  if (music_dsp_test::runCommand(command, &output) != 0) {
    ADD_FAILURE() << command << ": " << output;
    return {};
  }
  return music_dsp_test::readRaw<float>(out);
}

float filterWorstDifference(const std::vector<float>& a,
                            const std::vector<float>& b) {
  if (a.size() != b.size()) {
    return INFINITY;
  }
  float worst = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) {
    worst = std::max(worst, std::fabs(a[i] - b[i]));
  }
  return worst;
}

std::string soxNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}

std::vector<float> runMonoFilter(FilterProcessor& filter,
                                 const std::vector<float>& x) {
  configureChannels(filter, {1}, {1});
  return runBlocks(filter, {x}, 1, 480)[0];
}

// Amplitude of the `hz` component of the last `count` samples.
float filterToneAmplitude(const std::vector<float>& y,
                          double hz,
                          double rate,
                          size_t count) {
  double c = 0.0;
  double s = 0.0;
  const size_t first = y.size() - count;
  for (size_t i = first; i < y.size(); ++i) {
    const double phase = 2.0 * kFilterPi * hz * static_cast<double>(i) / rate;
    c += y[i] * std::cos(phase);
    s += y[i] * std::sin(phase);
  }
  return static_cast<float>(2.0 * std::hypot(c, s) / count);
}

std::vector<float> filterTone(double hz, double rate, size_t length) {
  std::vector<float> x(length);
  for (size_t i = 0; i < length; ++i) {
    x[i] = static_cast<float>(
        0.1 * std::sin(2.0 * kFilterPi * hz * static_cast<double>(i) / rate));
  }
  return x;
}

struct SoxCase {
  const char* mode;
  const char* effect;  // sox effect name and options before the frequency
  bool withGain;
};

const SoxCase kSoxCases[] = {
    {"LowPass", "lowpass -2", false},
    {"HighPass", "highpass -2", false},
    {"BandPass", "bandpass -c", false},
    {"NormalisedBandPass", "bandpass", false},
    {"Notch", "bandreject", false},
    {"AllPass", "allpass", false},
    {"Bell", "equalizer", true},
};

TEST(FilterProcessorTest, ModesMatchSoxSampleForSample) {
  ASSERT_TRUE(music_dsp_test::toolExists("/usr/bin/sox"))
      << "sox is missing (scripts/install_deps.sh installs it)";
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  for (double rate : {44100.0, 48000.0}) {
    const std::vector<float> x = soxTestSignal(folder, rate);
    ASSERT_FALSE(x.empty());
    for (const SoxCase& c : kSoxCases) {
      for (float cutoff : {250.0f, 3750.0f}) {
        for (float q : {0.7071f, 2.5f}) {
          FilterProcessor filter(0);
          setText(filter, "Filter Mode", c.mode);
          setPlain(filter, "Cutoff Freq", cutoff);
          setPlain(filter, "Resonance", q);
          setPlain(filter, "Gain dB", 5.0f);
          filter.prepare(480, rate);
          const float f = filter.getParameters().at(1).getPlainValue();
          const float held = filter.getParameters().at(2).getPlainValue();
          const float gain = filter.getParameters().at(3).getPlainValue();
          std::string effect = std::string(c.effect) + " " + soxNumber(f) +
                               " " + soxNumber(held) + "q";
          if (c.withGain) {
            effect += " " + soxNumber(gain);
          }
          const std::vector<float> theirs =
              soxFiltered(folder, rate, x, effect);
          const std::vector<float> ours = runMonoFilter(filter, x);
          EXPECT_LE(filterWorstDifference(ours, theirs), 1e-5f)
              << effect << " at " << rate;
        }
      }
    }
  }
}

TEST(FilterProcessorTest, ChangesGlideAndSettle) {
  FilterProcessor filter(0);
  ASSERT_TRUE(configureChannels(filter, {1}, {1}));
  filter.prepare(480, 48000.0);
  Core::Block input(1, 480);
  Core::Block output(1, 480);
  Parameter& cutoff = filter.getParameters().at(FilterProcessor::kCutoffIndex);
  const float start = cutoff.getPlainValue();
  input.parameterChanges.addParameterChange(FilterProcessor::kCutoffIndex,
                                            {0.0, 0.25f});
  filter.process(input, output);
  const float target = cutoff.getPlainValue();
  const float c = DSP::smoothingCoefficient(0, 20.0f, 48000.0);
  EXPECT_NEAR(filter.currentSettings().cutoff,
              target + std::pow(c, 480.0f) * (start - target), 0.05f);
  input.parameterChanges.clear();
  for (int block = 0; block < 200; ++block) {
    filter.process(input, output);
  }
  EXPECT_EQ(filter.currentSettings().cutoff, target);
}

TEST(FilterProcessorTest, ShelvesMeetTheirAnalyticGains) {
  const double rate = 48000.0;
  const float cutoff = 1000.0f;
  for (const char* mode : {"HighShelf", "LowShelf"}) {
    for (float db : {-12.0f, 9.0f}) {
      const float v = std::pow(10.0f, db / 20.0f);
      const bool high = std::string(mode) == "HighShelf";
      struct Probe {
        double hz;
        float expected;
      };
      // The ends of the band by a constant and by an alternating signal.
      const Probe probes[] = {
          {0.0, high ? 1.0f : v},
          {rate / 2.0, high ? v : 1.0f},
          {static_cast<double>(cutoff), std::sqrt(v)},
      };
      for (const Probe& probe : probes) {
        FilterProcessor filter(0);
        setText(filter, "Filter Mode", mode);
        setPlain(filter, "Cutoff Freq", cutoff);
        setPlain(filter, "Gain dB", db);
        filter.prepare(480, rate);
        std::vector<float> x(48000);
        for (size_t i = 0; i < x.size(); ++i) {
          x[i] = probe.hz == 0.0 ? 0.1f
                 : probe.hz == rate / 2.0
                     ? (i % 2 == 0 ? 0.1f : -0.1f)
                     : static_cast<float>(
                           0.1 * std::sin(2.0 * kFilterPi * probe.hz *
                                          static_cast<double>(i) / rate));
        }
        const std::vector<float> y = runMonoFilter(filter, x);
        const float measured =
            probe.hz == 0.0 ? y.back() / 0.1f
            : probe.hz == rate / 2.0
                ? std::fabs(y.back()) / 0.1f
                : filterToneAmplitude(y, probe.hz, rate, 4800) / 0.1f;
        EXPECT_NEAR(measured, probe.expected, probe.expected * 2e-3f)
            << mode << " " << db << " dB at " << probe.hz;
      }
    }
  }
}

TEST(FilterProcessorTest, MorphEndsAndNegativeHalf) {
  const double rate = 48000.0;
  std::vector<float> x(4800);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(0.1 * std::sin(0.37 * i) +
                              0.05 * std::sin(0.011 * i));
  }
  const auto filtered = [&](const char* mode, float morph) {
    FilterProcessor filter(0);
    setText(filter, "Filter Mode", mode);
    setPlain(filter, "Cutoff Freq", 800.0f);
    setPlain(filter, "Resonance", 1.3f);
    setPlain(filter, "Morph", morph);
    filter.prepare(480, rate);
    return runMonoFilter(filter, x);
  };
  EXPECT_LE(filterWorstDifference(filtered("Morph", 0.0f),
                                  filtered("NormalisedBandPass", 0.0f)),
            1e-7f);
  EXPECT_LE(filterWorstDifference(filtered("Morph", 1.0f),
                                  filtered("HighPass", 0.0f)),
            1e-6f);
  // m = -1: (-LP - 2R BP) x -1 + 2R BP = LP + 2 x (2R BP).
  const std::vector<float> low = filtered("LowPass", 0.0f);
  const std::vector<float> band = filtered("NormalisedBandPass", 0.0f);
  const std::vector<float> negative = filtered("Morph", -1.0f);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_NEAR(negative[i], low[i] + 2.0f * band[i], 1e-6f) << i;
  }
}

TEST(FilterProcessorTest, ModeTextsCoefficientAndTail) {
  FilterProcessor filter(0);
  const struct {
    const char* text;
    int32_t index;
  } texts[] = {{"Bell", 4}, {"Notch", 8},     {"bell", 7},
               {"Foo", 7},  {"Undefined", 9}, {"LowPass", 0}};
  for (const auto& t : texts) {
    const std::string document =
        std::string("{\"parameters\":{\"Filter Mode\":\"") + t.text +
        "\"},\"version\":\"13.0.0\"}";
    ASSERT_TRUE(
        filter.setState(Core::StateData(document.begin(), document.end())));
    EXPECT_EQ(filter.getParameters().at(0).getIntValue(), t.index) << t.text;
  }
  const Core::StateData state = filter.getState();
  EXPECT_NE(std::string(state.begin(), state.end())
                .find("\"Filter Mode\":\"LowPass\""),
            std::string::npos);

  setPlain(filter, "Cutoff Freq", 20000.0f);
  filter.prepare(64, 44100.0);
  // The filters take their settings sample by sample.
  runBlocks(filter, {std::vector<float>(1), std::vector<float>(1)}, 2, 1);
  EXPECT_NEAR(filter.filter(0).coefficient(),
              std::tan(kFilterPi * 20000.0 / 44100.0), 1e-3);
  EXPECT_NEAR(filter.filter(0).coefficient(), 6.79f, 0.01f);
  EXPECT_EQ(filter.getTailSamples(), 131072);
  filter.prepare(64, 48000.0);
  EXPECT_EQ(filter.getTailSamples(), 131072);
  EXPECT_EQ(FilterProcessor(0).getTailSamples(), 0);
  EXPECT_EQ(filterTailSamples(8000.0), 16384);
}

TEST(FilterProcessorTest,
     StereoIntoMonoOutputIsTheMeanAndUnpreparedIsUntouched) {
  const std::vector<float> a = filterTone(300.0, 48000.0, 2400);
  const std::vector<float> b = filterTone(5000.0, 48000.0, 2400);
  FilterProcessor mono(0);
  ASSERT_TRUE(configureChannels(mono, {2}, {1}));
  mono.prepare(480, 48000.0);
  FilterProcessor stereo(0);
  stereo.prepare(480, 48000.0);
  const auto m = runBlocks(mono, {a, b}, 1, 480);
  const auto s = runBlocks(stereo, {a, b}, 2, 480);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(m[0][i], (s[0][i] + s[1][i]) * 0.5f, 1e-7f);
  }

  FilterProcessor unprepared(0);
  Core::Block input(2, 8);
  Core::Block output(2, 8);
  output.audio.getArrayOfChannels()[1][7] = 0.5f;
  unprepared.process(input, output);
  EXPECT_EQ(output.audio.getSample(1, 7), 0.5f);
}

TEST(EqualiserProcessorTest, DefaultsPassTheInputUnchanged) {
  EqualiserProcessor equaliser;
  ASSERT_EQ(equaliser.getParameters().size(), 41u);
  EXPECT_EQ(equaliser.getParameters().at(12).getName(), "Filter 3 Freq");
  EXPECT_EQ(equaliser.getParameters().at(11).getName(), "Filter 3 Mode");
  EXPECT_EQ(equaliser.getParameters().at(40).getName(), "Gain dB");
  EXPECT_NEAR(equaliser.getParameters().at(37).getPlainValue(), 8000.0f, 0.01f);
  equaliser.prepare(480, 48000.0);
  const std::vector<float> a = filterTone(440.0, 48000.0, 4800);
  const std::vector<float> b = filterTone(3000.0, 48000.0, 4800);
  const auto y = runBlocks(equaliser, {a, b}, 2, 480);
  EXPECT_EQ(y[0], a);
  EXPECT_EQ(y[1], b);
}

TEST(EqualiserProcessorTest, BellRaisesItsBandAndZeroGainBellsPass) {
  EqualiserProcessor equaliser;
  setText(equaliser, "Filter 1 Bypass", "false");
  setPlain(equaliser, "Filter 1 Freq", 1000.0f);
  setPlain(equaliser, "Filter 1 Q", 1.0f);
  setPlain(equaliser, "Filter 1 Gain dB", 6.0f);
  setText(equaliser, "Filter 2 Bypass", "false");  // a 0 dB bell at 150 Hz
  equaliser.prepare(480, 48000.0);
  const std::vector<float> x = filterTone(1000.0, 48000.0, 48000);
  const auto y = runBlocks(equaliser, {x, x}, 2, 480);
  for (int32_t c = 0; c < 2; ++c) {
    const float gainDb =
        20.0f *
        std::log10(filterToneAmplitude(y[c], 1000.0, 48000.0, 4800) / 0.1f);
    EXPECT_NEAR(gainDb, 6.0f, 0.02f) << c;
  }
}

TEST(EqualiserProcessorTest, BellBandsMatchASoxEqualizerChain) {
  ASSERT_TRUE(music_dsp_test::toolExists("/usr/bin/sox"))
      << "sox is missing (scripts/install_deps.sh installs it)";
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  const struct {
    int32_t band;
    float hz;
    float q;
    float db;
  } bands[] = {{1, 120.74f, 1.4665f, 4.0f},
               {3, 1877.7f, 0.45914f, 3.0137f},
               {6, 2700.0f, 1.3f, -5.0f}};
  for (double rate : {44100.0, 48000.0}) {
    const std::vector<float> x = soxTestSignal(folder, rate);
    ASSERT_FALSE(x.empty());
    EqualiserProcessor equaliser;
    ASSERT_TRUE(configureChannels(equaliser, {1}, {1}));
    std::string chain;
    for (const auto& b : bands) {
      const std::string prefix = "Filter " + std::to_string(b.band) + " ";
      setText(equaliser, prefix + "Bypass", "false");
      setPlain(equaliser, prefix + "Freq", b.hz);
      setPlain(equaliser, prefix + "Q", b.q);
      setPlain(equaliser, prefix + "Gain dB", b.db);
      const int32_t first = 5 * (b.band - 1);
      chain +=
          "equalizer " +
          soxNumber(equaliser.getParameters().at(first + 2).getPlainValue()) +
          " " +
          soxNumber(equaliser.getParameters().at(first + 3).getPlainValue()) +
          "q " +
          soxNumber(equaliser.getParameters().at(first + 4).getPlainValue()) +
          " ";
    }
    equaliser.prepare(480, rate);
    const std::vector<float> theirs = soxFiltered(folder, rate, x, chain);
    const std::vector<float> ours = runBlocks(equaliser, {x}, 1, 480)[0];
    EXPECT_LE(filterWorstDifference(ours, theirs), 1e-5f)
        << chain << " at " << rate;
  }
}

TEST(EqualiserProcessorTest, OutputGainOnEveryChannel) {
  for (int32_t channels : {1, 2}) {
    EqualiserProcessor equaliser;
    ASSERT_TRUE(configureChannels(equaliser, {channels}, {channels}));
    setPlain(equaliser, "Gain dB", -6.0f);
    equaliser.prepare(480, 48000.0);
    std::vector<std::vector<float>> x(static_cast<size_t>(channels),
                                      std::vector<float>(480, 0.5f));
    const auto y = runBlocks(equaliser, x, channels, 480);
    for (int32_t c = 0; c < channels; ++c) {
      EXPECT_NEAR(y[c][100], 0.5f * std::pow(10.0f, -0.3f), 1e-6f) << c;
    }
  }
  EXPECT_EQ(EqualiserProcessor().getTailSamples(), 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
