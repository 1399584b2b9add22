// The engines against numpy measurements: reverb decay times per octave,
// pitch-shifted tones and speech (sox and espeak-ng fixtures, sox pitch and
// rubberband beside them) and the vibrato's instantaneous frequency. The
// tools are installed by scripts/install_deps.sh --tests; a missing one is
// a failure.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/music_dsp/dsp/feedback_delay_network_reverb.h"
#include "effects/music_dsp/dsp/time_domain_pitch_shifter.h"
#include "effects/music_dsp/dsp/vibrato_engine.h"
#include "tests/effects/music_dsp/music_dsp_test_files.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

using music_dsp_test::readRaw;
using music_dsp_test::runCommand;
using music_dsp_test::ScratchFolder;
using music_dsp_test::toolExists;
using music_dsp_test::writeRaw;

constexpr double kOracleRate = 48000.0;

std::string engineOracle(const std::string& arguments) {
  return std::string("/usr/bin/python3 '") + VEXO_TEST_DATA_DIR +
         "/../effects/music_dsp/oracles/music_dsp_engines_oracle.py' " +
         arguments;
}

void requireTool(const std::string& path) {
  ASSERT_TRUE(toolExists(path))
      << path << " is missing: run scripts/install_deps.sh --tests";
}

bool writeFloats(const std::string& path, const std::vector<float>& data) {
  return writeRaw(path, data.data(), data.size());
}

std::vector<float> shiftAll(const std::vector<float>& input,
                            float ratio,
                            int32_t type,
                            int32_t quality) {
  TimeDomainPitchShifter engine(1024, 256, type, quality, ratio, 2.0f);
  std::vector<float> output(input.size());
  for (size_t n = 0; n < input.size(); ++n)
    output[n] = engine.processSample(input[n]);
  return output;
}

TEST(MusicDspEnginesOracleTest, ReverbDecayTimesPerOctave) {
  requireTool("/usr/bin/sox");
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  auto reverb = std::make_unique<FeedbackDelayNetworkReverb>();
  reverb->prepare(kOracleRate);
  reverb->setMix(1.0f);
  const size_t length = static_cast<size_t>(7 * kOracleRate);
  std::vector<float> ir(length), impulse(length, 0.0f);
  impulse[0] = 1.0f;
  for (size_t n = 0; n < length; ++n)
    ir[n] = reverb->processMono(impulse[n]);
  const std::string irPath = folder.file("ir.f32");
  const std::string impulsePath = folder.file("impulse.f32");
  const std::string soxPath = folder.file("sox_ir.f32");
  ASSERT_TRUE(writeFloats(irPath, ir));
  ASSERT_TRUE(writeFloats(impulsePath, impulse));
  std::string output;
  ASSERT_EQ(runCommand("/usr/bin/sox -t f32 -r 48000 -c 1 '" + impulsePath +
                           "' -t f32 '" + soxPath + "' reverb -w",
                       &output),
            0)
      << output;
  const int status = runCommand(
      engineOracle("reverb_rt60 48000 '" + irPath + "' '" + soxPath + "'"),
      &output);
  std::printf("%s", output.c_str());
  EXPECT_EQ(status, 0) << output;
}

TEST(MusicDspEnginesOracleTest, ShiftedSawtoothsKeepLengthAndMoveTheirPitch) {
  requireTool("/usr/bin/sox");
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  for (int f0 : {110, 220, 440}) {
    const std::string sawPath = folder.file("saw" + std::to_string(f0));
    std::string output;
    ASSERT_EQ(
        runCommand("/usr/bin/sox -n -r 48000 -c 1 -t f32 '" + sawPath +
                       "' synth 3 sawtooth " + std::to_string(f0) + " gain -6",
                   &output),
        0)
        << output;
    const std::vector<float> saw = readRaw<float>(sawPath);
    ASSERT_EQ(saw.size(), 144000u);
    for (float ratio : {0.5f, 0.75f, 1.5f, 2.0f}) {
      TimeDomainPitchShifter probe(1024, 256, Lagrange4, Moderate, ratio, 2.0f);
      const double expected = 512.0 / probe.outputFrameLength();
      const std::vector<float> shifted =
          shiftAll(saw, ratio, Lagrange4, Moderate);
      ASSERT_EQ(shifted.size(), saw.size());
      const std::string shiftedPath = folder.file("shifted.f32");
      ASSERT_TRUE(writeFloats(shiftedPath, shifted));
      const int status =
          runCommand(engineOracle("pitch_tone 48000 " + std::to_string(f0) +
                                  " " + std::to_string(expected) + " 12000 '" +
                                  shiftedPath + "'"),
                     &output);
      std::printf("%s", output.c_str());
      EXPECT_EQ(status, 0) << "f0 " << f0 << " ratio " << ratio << ": "
                           << output;
    }
  }
}

TEST(MusicDspEnginesOracleTest, ShiftedSpeechMedianF0Error) {
  requireTool("/usr/bin/sox");
  requireTool("/usr/bin/espeak-ng");
  requireTool("/usr/bin/rubberband");
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string wav = folder.file("speech.wav");
  const std::string speechPath = folder.file("speech.f32");
  std::string output;
  ASSERT_EQ(runCommand("/usr/bin/espeak-ng -v en -s 140 -w '" + wav +
                           "' 'The quick brown fox jumps over the lazy dog. "
                           "A rainbow appears after the rain.'",
                       &output),
            0)
      << output;
  ASSERT_EQ(runCommand("/usr/bin/sox '" + wav + "' -r 48000 -c 1 -t f32 '" +
                           speechPath + "'",
                       &output),
            0)
      << output;
  const std::vector<float> speech = readRaw<float>(speechPath);
  ASSERT_GT(speech.size(), 48000u);
  for (float ratio : {0.75f, 1.5f}) {
    TimeDomainPitchShifter probe(1024, 256, Lagrange4, Moderate, ratio, 2.0f);
    const double effective = 512.0 / probe.outputFrameLength();
    const std::vector<float> shifted =
        shiftAll(speech, ratio, Lagrange4, Moderate);
    const std::string shiftedPath = folder.file("shifted.f32");
    ASSERT_TRUE(writeFloats(shiftedPath, shifted));
    const double cents = 1200.0 * std::log2(ratio);
    const std::string soxPath = folder.file("sox.f32");
    const std::string peerWav = folder.file("peer.wav");
    const std::string rubberbandWav = folder.file("rubberband.wav");
    const std::string rubberbandPath = folder.file("rubberband.f32");
    ASSERT_EQ(runCommand("/usr/bin/sox -t f32 -r 48000 -c 1 '" + speechPath +
                             "' -t f32 '" + soxPath + "' pitch " +
                             std::to_string(cents),
                         &output),
              0)
        << output;
    ASSERT_EQ(runCommand("/usr/bin/sox -t f32 -r 48000 -c 1 '" + speechPath +
                             "' '" + peerWav + "'",
                         &output),
              0)
        << output;
    ASSERT_EQ(runCommand("/usr/bin/rubberband -q -p " +
                             std::to_string(cents / 100.0) + " '" + peerWav +
                             "' '" + rubberbandWav + "'",
                         &output),
              0)
        << output;
    ASSERT_EQ(runCommand("/usr/bin/sox '" + rubberbandWav + "' -t f32 '" +
                             rubberbandPath + "'",
                         &output),
              0)
        << output;
    TimeDomainPitchShifter latencyProbe(1024, 256, Lagrange4, Moderate, ratio,
                                        2.0f);
    const int status = runCommand(
        engineOracle("pitch_speech 48000 " + std::to_string(effective) + " " +
                     std::to_string(latencyProbe.latency()) + " '" +
                     speechPath + "' '" + shiftedPath + "' 'sox pitch' '" +
                     soxPath + "' 'rubberband -p' '" + rubberbandPath + "'"),
        &output);
    std::printf("%s", output.c_str());
    EXPECT_EQ(status, 0) << "ratio " << ratio << ": " << output;
  }
}

TEST(MusicDspEnginesOracleTest, VibratoInstantaneousFrequency) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  const struct {
    float rate, semitones;
  } cases[] = {{5.0f, 0.5f}, {2.0f, 1.0f}, {6.5f, 0.25f}};
  for (const auto& c : cases) {
    VibratoEngine engine;
    engine.prepare(kOracleRate);
    engine.setRate(c.rate);
    engine.setDepth(c.semitones);
    const size_t length = static_cast<size_t>(3 * kOracleRate);
    std::vector<float> output(length);
    for (size_t n = 0; n < length; ++n) {
      const float x = static_cast<float>(
          std::sin(2.0 * 3.14159265358979323846 * 1000.0 * n / kOracleRate));
      output[n] = engine.processMono(x).first;
    }
    const std::string path = folder.file("vibrato.f32");
    ASSERT_TRUE(writeFloats(path, output));
    std::string text;
    const int status = runCommand(
        engineOracle("vibrato 48000 1000 " + std::to_string(c.rate) + " " +
                     std::to_string(c.semitones) + " 4800 '" + path + "'"),
        &text);
    std::printf("%s", text.c_str());
    EXPECT_EQ(status, 0) << text;
  }
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
