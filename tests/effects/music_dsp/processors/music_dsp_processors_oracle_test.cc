// The processors on sox-made tones and espeak-ng speech at 48 kHz: the
// limiter's ceiling and look-ahead delay, the pitch shifter's F0 on each
// stereo channel and the vibrato's instantaneous frequency (numpy measures
// of tests/effects/music_dsp/oracles/music_dsp_engines_oracle.py). The tools
// are installed by scripts/install_deps.sh --tests; a missing one is a
// failure.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/music_dsp/processors/limiter_processor.h"
#include "effects/music_dsp/processors/time_domain_pitch_shifter_processor.h"
#include "effects/music_dsp/processors/vibrato_processor.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/music_dsp_test_files.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using music_dsp_test::readRaw;
using music_dsp_test::runCommand;
using music_dsp_test::ScratchFolder;
using music_dsp_test::toolExists;
using music_dsp_test::writeRaw;

constexpr int32_t kOracleFrames = 480;

std::string processorOracle(const std::string& arguments) {
  return std::string("/usr/bin/python3 '") + VEXO_TEST_DATA_DIR +
         "/../effects/music_dsp/oracles/music_dsp_engines_oracle.py' " +
         arguments;
}

// The channels through the processor in 10 ms blocks (the tail beyond the
// last whole block is dropped).
std::vector<std::vector<float>> runBlocks(
    IProcessor& processor,
    const std::vector<std::vector<float>>& channels) {
  const int32_t n = static_cast<int32_t>(channels.size());
  const size_t length = channels[0].size() / kOracleFrames * kOracleFrames;
  Core::Block input(n, kOracleFrames);
  Core::Block output(n, kOracleFrames);
  std::vector<std::vector<float>> result(n);
  for (size_t start = 0; start < length; start += kOracleFrames) {
    for (int32_t c = 0; c < n; ++c) {
      std::copy(channels[c].begin() + start,
                channels[c].begin() + start + kOracleFrames,
                input.audio.getArrayOfChannels()[c]);
    }
    processor.process(input, output);
    for (int32_t c = 0; c < n; ++c) {
      const float* samples = output.audio.getArrayOfChannels()[c];
      result[c].insert(result[c].end(), samples, samples + kOracleFrames);
    }
  }
  return result;
}

std::vector<float> soxLimiterTone(const ScratchFolder& folder,
                                  int hz,
                                  double gainDb) {
  const std::string path = folder.file("tone" + std::to_string(hz) + ".f32");
  std::string output;
  EXPECT_EQ(runCommand("/usr/bin/sox -n -r 48000 -c 1 -t f32 '" + path +
                           "' synth 2 sine " + std::to_string(hz) + " gain " +
                           std::to_string(gainDb),
                       &output),
            0)
      << output;
  return readRaw<float>(path);
}

std::vector<float> speech(const ScratchFolder& folder,
                          const std::string& name,
                          int pitch,
                          const std::string& words) {
  const std::string wav = folder.file(name + ".wav");
  const std::string path = folder.file(name + ".f32");
  std::string output;
  EXPECT_EQ(
      runCommand("/usr/bin/espeak-ng -v en -s 140 -p " + std::to_string(pitch) +
                     " -w '" + wav + "' '" + words + "'",
                 &output),
      0)
      << output;
  EXPECT_EQ(runCommand("/usr/bin/sox '" + wav + "' -r 48000 -c 1 -t f32 '" +
                           path + "'",
                       &output),
            0)
      << output;
  return readRaw<float>(path);
}

TEST(MusicDspProcessorsOracleTest, LimiterHoldsSteadyTonesUnderTheCeiling) {
  ASSERT_TRUE(toolExists("/usr/bin/sox"))
      << "sox is missing: run scripts/install_deps.sh --tests";
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  // 100, 500 and 1000 Hz repeat within 10 ms, so the look-ahead's delayed
  // sample equals the one the detector sees.
  for (int hz : {100, 500, 1000}) {
    const std::vector<float> tone = soxLimiterTone(folder, hz, -1.0);
    ASSERT_EQ(tone.size(), 96000u);
    for (float lookAhead : {0.0f, 10.0f}) {
      SCOPED_TRACE(std::to_string(hz) + " Hz, look-ahead " +
                   std::to_string(lookAhead));
      LimiterProcessor limiter;
      processor_test::setMainLayouts(limiter, 1, 1);
      processor_test::setPlain(limiter, "Input Gain dB", 6.0f);
      processor_test::setPlain(limiter, "Ceiling dB", -3.0f);
      processor_test::setPlain(limiter, "Lookahead", lookAhead);
      limiter.prepare(kOracleFrames, 48000.0);
      const std::vector<float> out = runBlocks(limiter, {tone})[0];
      float peak = 0.0f;
      for (float v : out) {
        peak = std::max(peak, std::fabs(v));
      }
      const float ceiling = std::pow(10.0f, (-3.0f + 0.01f) / 20.0f);
      EXPECT_LE(peak, ceiling);
      // The tone is limited, not silenced.
      EXPECT_GT(peak, std::pow(10.0f, -4.0f / 20.0f));
    }
  }
  // Below the ceiling the tone leaves exactly 480 samples late.
  const std::vector<float> quiet = soxLimiterTone(folder, 500, -20.0);
  LimiterProcessor limiter;
  processor_test::setMainLayouts(limiter, 1, 1);
  processor_test::setPlain(limiter, "Lookahead", 10.0f);
  limiter.prepare(kOracleFrames, 48000.0);
  EXPECT_EQ(limiter.getLatencySamples(), 480);
  const std::vector<float> late = runBlocks(limiter, {quiet})[0];
  for (size_t n = 0; n + 480 < late.size(); ++n) {
    ASSERT_EQ(late[n + 480], quiet[n]) << n;
  }
}

TEST(MusicDspProcessorsOracleTest, PitchShifterF0BandOnEachChannel) {
  ASSERT_TRUE(toolExists("/usr/bin/sox"))
      << "sox is missing: run scripts/install_deps.sh --tests";
  ASSERT_TRUE(toolExists("/usr/bin/espeak-ng"))
      << "espeak-ng is missing: run scripts/install_deps.sh --tests";
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  std::vector<std::vector<float>> voices = {
      speech(folder, "low", 30, "The quick brown fox jumps over the lazy dog."),
      speech(folder, "high", 75, "A rainbow appears after the rain today.")};
  const size_t length = std::max(voices[0].size(), voices[1].size());
  ASSERT_GT(length, 48000u);
  for (auto& voice : voices) {
    voice.resize(length, 0.0f);
  }
  TimeDomainPitchShifterProcessor shifter(1024, 256, false, 2.0f);
  processor_test::setPlain(shifter, "Pitch Ratio", 1.5f);
  shifter.prepare(kOracleFrames, 48000.0);
  const std::vector<std::vector<float>> shifted = runBlocks(shifter, voices);
  const double effective = 512.0 / shifter.engine(0).outputFrameLength();
  for (int32_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const std::string in = folder.file("in" + std::to_string(c) + ".f32");
    const std::string out = folder.file("out" + std::to_string(c) + ".f32");
    ASSERT_TRUE(writeRaw(in, voices[c].data(), voices[c].size()));
    ASSERT_TRUE(writeRaw(out, shifted[c].data(), shifted[c].size()));
    std::string text;
    const int status = runCommand(
        processorOracle("pitch_speech 48000 " + std::to_string(effective) +
                        " " + std::to_string(shifter.getLatencySamples()) +
                        " '" + in + "' '" + out + "'"),
        &text);
    std::printf("%s", text.c_str());
    EXPECT_EQ(status, 0) << text;
  }
}

TEST(MusicDspProcessorsOracleTest, VibratoInstantaneousFrequency) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  VibratoProcessor vibrato;
  processor_test::setMainLayouts(vibrato, 1, 1);
  processor_test::setPlain(vibrato, "Rate Hz", 5.0f);
  processor_test::setPlain(vibrato, "Depth Semitone", 0.5f);
  vibrato.prepare(kOracleFrames, 48000.0);
  std::vector<float> carrier(3 * 48000);
  for (size_t n = 0; n < carrier.size(); ++n) {
    carrier[n] = static_cast<float>(
        std::sin(2.0 * 3.14159265358979323846 * 1000.0 * n / 48000.0));
  }
  const std::vector<float> out = runBlocks(vibrato, {carrier})[0];
  const std::string path = folder.file("vibrato.f32");
  ASSERT_TRUE(writeRaw(path, out.data(), out.size()));
  std::string text;
  const int status = runCommand(
      processorOracle("vibrato 48000 1000 5 0.5 4800 '" + path + "'"), &text);
  std::printf("%s", text.c_str());
  EXPECT_EQ(status, 0) << text;
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
