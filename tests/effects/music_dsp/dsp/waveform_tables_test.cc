#include "effects/music_dsp/dsp/waveform_tables.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/effects/music_dsp/music_dsp_test_files.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

std::string runtimeErrorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(WaveformGenerators, ShapesAtKeyPhases) {
  const float pi = 3.14159265f;
  auto saw1 = createSawtoothGenerator(1);
  for (float phi : {0.3f, 1.0f, 2.5f})
    EXPECT_NEAR(saw1(phi), 2.0f / pi * std::sin(phi), 1e-6);
  auto triangle = createTriangleGenerator(2);  // only k = 1
  EXPECT_NEAR(triangle(pi / 2), 8.0f / (pi * pi), 1e-6);
  auto fine = createTriangleGenerator(999);
  EXPECT_NEAR(fine(0.0f), 0.0f, 1e-6);
  EXPECT_NEAR(fine(pi / 2), 1.0f, 2e-3);
  EXPECT_NEAR(fine(3 * pi / 2), -1.0f, 2e-3);
  EXPECT_EQ(createSawtoothGenerator(0)(1.0f), 0.0f);
  EXPECT_EQ(createTriangleGenerator(-3)(1.0f), 0.0f);
}

TEST(WaveformTable, LengthErrors) {
  EXPECT_EQ(
      runtimeErrorText([] { makeWaveformTable(0, createSineGenerator()); }),
      "Cannot generate waveform of length 0");
  EXPECT_EQ(
      runtimeErrorText([] { makeWaveformTable(-4, createSineGenerator()); }),
      "Cannot generate waveform of length -4");
  auto table = makeWaveformTable(4, createSineGenerator());
  ASSERT_EQ(table.size(), 4u);
  EXPECT_NEAR(table[1], 1.0f, 1e-6);
}

TEST(BandLimitedSet, SawtoothSetFrom40To10240Hz) {
  WaveformTableSet set = createWaveformGenerator(Sawtooth, 20, 20000, 1);
  const float tops[] = {40, 80, 160, 320, 640, 1280, 2560, 5120, 10240};
  const int32_t harmonics[] = {500, 250, 125, 62, 31, 15, 7, 3, 1};
  ASSERT_EQ(set.size(), 9u);
  for (size_t i = 0; i < set.size(); ++i) {
    EXPECT_EQ(set[i].maximumFrequency, tops[i]);
    EXPECT_EQ(set[i].table.size(), 1024u);
    EXPECT_EQ(harmonicCount(set[i].maximumFrequency, 20000), harmonics[i]);
  }
  EXPECT_EQ(findTable(set, 30), 0);
  EXPECT_EQ(findTable(set, 40), 1);
  EXPECT_EQ(findTable(set, 15000), 8);
  EXPECT_EQ(highestFrequency(set), 10240.0f);
  EXPECT_EQ(harmonicCount(0.0f, 20000), 2147483647);
  EXPECT_EQ(harmonicCount(std::nanf(""), 20000), 0);
  EXPECT_EQ(findTable(WaveformTableSet(), 100), -1);
  EXPECT_EQ(highestFrequency(WaveformTableSet()), 0.0f);
}

TEST(BandLimitedSet, SineAndEmptySets) {
  WaveformTableSet sine = createWaveformGenerator(Sine, 20, 20000, 1);
  ASSERT_EQ(sine.size(), 1u);
  EXPECT_EQ(sine[0].table.size(), 2048u);
  EXPECT_EQ(sine[0].maximumFrequency, 20000.0f);
  EXPECT_TRUE(createWaveformGenerator(Triangle, 100, 50, 2).empty());
  EXPECT_EQ(runtimeErrorText([] { createWaveformGenerator(7, 20, 20000, 1); }),
            "Unknown WaveformType in createWaveformGenerator");
  EXPECT_EQ(runtimeErrorText([] { createWaveformGenerator(Sine, 100, 40, 1); }),
            "Cannot generate waveform of length 0");
}

TEST(BandLimitedSet, BadArgumentsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    int32_t type;
    float low, high, perOctave;
  } cases[] = {
      {Sawtooth, 20, 20000, -1},  // used to loop for ever
      {Sawtooth, 20, 20000, 0},      {Triangle, 0, 20000, 1},
      {Sine, -5, 20000, 1},          {Sawtooth, nan, 20000, 1},
      {Sawtooth, 20, inf, 1},        {Sine, 20, 20000, nan},
      {Sine, 1e-30f, 1e30f, 1},     // a table beyond any memory
      {Sawtooth, 20, 20000, 1e9f},  // a step that rounds to 1
      {Sawtooth, 1e-6f, 20000, 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtimeErrorText([&] {
                createWaveformGenerator(c.type, c.low, c.high, c.perOctave);
              }),
              "Invalid arguments to createWaveformGenerator")
        << c.type << " " << c.low << " " << c.high << " " << c.perOctave;
  }
}

TEST(BandLimitedSet, TableSpectraMatchTheFourierSeries) {
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  struct {
    const char* shape;
    int32_t k;
  } cases[] = {
      {"sawtooth", 7}, {"sawtooth", 62}, {"triangle", 15}, {"triangle", 1}};
  for (const auto& c : cases) {
    auto generator = std::string(c.shape) == "sawtooth"
                         ? createSawtoothGenerator(c.k)
                         : createTriangleGenerator(c.k);
    std::vector<float> table = makeWaveformTable(1024, generator);
    const std::string path = folder.file(std::string(c.shape) + ".f32");
    ASSERT_TRUE(music_dsp_test::writeRaw(path, table.data(), table.size()));
    std::string output;
    EXPECT_EQ(music_dsp_test::runCommand(
                  music_dsp_test::oracleCommand(
                      "table_spectrum " + std::string(c.shape) + " " +
                      std::to_string(c.k) + " " + path),
                  &output),
              0)
        << output;
  }
}

TEST(Windows, MatchNumpyWindows) {
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  struct {
    const char* name;
    std::vector<float> (*make)(int32_t);
  } windows[] = {{"hann", makeHannWindow},
                 {"hamming", makeHammingWindow},
                 {"blackman", makeBlackmanWindow}};
  for (const auto& w : windows) {
    for (int32_t n : {1, 2, 7, 512, 1001}) {
      std::vector<float> window = w.make(n);
      ASSERT_EQ(window.size(), static_cast<size_t>(n));
      const std::string path = folder.file(w.name);
      ASSERT_TRUE(music_dsp_test::writeRaw(path, window.data(), window.size()));
      std::string output;
      EXPECT_EQ(
          music_dsp_test::runCommand(music_dsp_test::oracleCommand(
                                         std::string("window ") + w.name + " " +
                                         std::to_string(n) + " " + path),
                                     &output),
          0)
          << output;
    }
  }
  EXPECT_EQ(makeRectangularWindow(3), std::vector<float>(3, 1.0f));
  EXPECT_TRUE(makeHannWindow(0).empty());
  EXPECT_THROW(makeHannWindow(-1), std::length_error);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
