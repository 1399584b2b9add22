#include "voice/signal/sinc_resampler.h"

#include <gtest/gtest.h>
#include <math.h>
#include <soxr.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/push_sinc_resampler.h"

namespace nbr {
namespace {

// soxr at very high quality: the reference every output is measured against.
std::vector<float> SoxrResample(const std::vector<float>& in,
                                double in_rate,
                                double out_rate) {
  std::vector<float> out(static_cast<size_t>(in.size() * out_rate / in_rate) +
                         16);
  size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_error_t error =
      soxr_oneshot(in_rate, out_rate, 1, in.data(), in.size(), nullptr,
                   out.data(), out.size(), &done, &io, &quality, nullptr);
  EXPECT_EQ(nullptr, error) << error;
  out.resize(done);
  return out;
}

// Output samples our resampler lags soxr's (which is delay-free): half a
// kernel (16 input samples) plus what the priming chunk rounds off.
size_t ExpectedLag(int in_rate, int out_rate) {
  const size_t request = static_cast<size_t>(in_rate / 100);
  const double ratio = static_cast<double>(request) / (out_rate / 100);
  const size_t chunk = static_cast<size_t>((request - 16) / ratio);
  return static_cast<size_t>(out_rate / 100) - chunk;
}

// SNR of `out` against `ref` delayed by `lag`, from `skip` on.
double SnrDb(const std::vector<int16_t>& out,
             const std::vector<float>& ref,
             size_t lag,
             size_t skip) {
  double signal = 0;
  double noise = 0;
  for (size_t k = skip; k < out.size() && k >= lag && k - lag < ref.size();
       ++k) {
    const double r = ref[k - lag];
    signal += r * r;
    noise += (out[k] - r) * (out[k] - r);
  }
  return 10 * log10(signal / std::max(noise, 1e-9));
}

// Runs `in` through a MultiChannelResampler in 10 ms mono chunks.
std::vector<int16_t> ResampleInChunks(const std::vector<int16_t>& in,
                                      int in_rate,
                                      int out_rate) {
  MultiChannelResampler resampler;
  EXPECT_EQ(0, resampler.InitializeIfNeeded(in_rate, out_rate, 1));
  const size_t in_chunk = static_cast<size_t>(in_rate / 100);
  const size_t out_chunk = static_cast<size_t>(out_rate / 100);
  std::vector<int16_t> out;
  std::vector<int16_t> block(out_chunk);
  for (size_t pos = 0; pos + in_chunk <= in.size(); pos += in_chunk) {
    EXPECT_EQ(out_chunk, resampler.Resample(in.data() + pos, in_chunk,
                                            block.data(), block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::vector<int16_t> ToS16(const std::vector<float>& in) {
  std::vector<int16_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i)
    out[i] = static_cast<int16_t>(
        lrintf(std::min(32767.0f, std::max(-32768.0f, in[i]))));
  return out;
}

// Every rate pair the nodes use, with the SNR floors against soxr: a few dB
// under the first measurement (this resampler, 10 ms chunks, int16 out).
// Tones at 0.1, 0.5 and 0.85 of the lower Nyquist frequency, then speech.
// The 32-tap kernel spans 32 input samples whatever the ratio, so large
// down-sampling ratios (48 and 44.1 kHz to 8 kHz) lose most, and the
// highest tone sits in the kernel's roll-off for every pair.
struct PairBand {
  int in_rate;
  int out_rate;
  double sine_db[3];
  double speech_db;
};
const PairBand kPairBands[] = {
    {8000, 16000, {81, 65, 11}, 26},  {8000, 32000, {79, 65, 11}, 26},
    {8000, 44100, {78, 64, 11}, 26},  {8000, 48000, {79, 64, 11}, 26},
    {16000, 8000, {76, 63, 6}, 24},   {16000, 32000, {83, 68, 11}, 27},
    {16000, 44100, {79, 66, 11}, 27}, {16000, 48000, {81, 66, 11}, 27},
    {32000, 8000, {76, 25, 4}, 21},   {32000, 16000, {77, 66, 6}, 26},
    {32000, 44100, {80, 68, 11}, 76}, {32000, 48000, {83, 66, 11}, 78},
    {44100, 8000, {48, 16, 4}, 20},   {44100, 16000, {79, 48, 5}, 25},
    {44100, 32000, {82, 69, 8}, 77},  {44100, 48000, {80, 68, 11}, 77},
    {48000, 8000, {40, 15, 4}, 19},   {48000, 16000, {80, 40, 5}, 25},
    {48000, 32000, {85, 70, 7}, 77},  {48000, 44100, {82, 72, 10}, 77},
};
const double kToneFractions[3] = {0.1, 0.5, 0.85};

TEST(PushSincResamplerTest, PrimingStartsSilentAndDelaysBySixteenInputSamples) {
  struct Case {
    size_t source_frames;
    size_t destination_frames;
  };
  // Ratios whose priming chunk is whole: the lag is exactly 16 input
  // samples.
  for (const Case& c : {Case{160, 480}, Case{80, 160}, Case{160, 320}}) {
    SCOPED_TRACE(c.source_frames);
    PushSincResampler resampler(c.source_frames, c.destination_frames);
    std::vector<int16_t> impulse(c.source_frames, 0);
    impulse[0] = 20000;
    std::vector<int16_t> out(c.destination_frames, 7);
    ASSERT_EQ(c.destination_frames,
              resampler.Resample(impulse.data(), impulse.size(), out.data(),
                                 out.size()));
    const size_t peak = static_cast<size_t>(
        std::max_element(out.begin(), out.end()) - out.begin());
    const size_t factor = c.destination_frames / c.source_frames;
    EXPECT_EQ(16 * factor, peak);
    // Before the impulse's kernel reaches it the output is the primed
    // silence.
    EXPECT_EQ(0, out[0]);
  }
}

TEST(PushSincResamplerTest, EveryCallPullsOneChunkAndRefusesOthers) {
  PushSincResampler resampler(441, 480);
  PushSincResampler twin(441, 480);
  std::vector<int16_t> dc(441, 1000);
  std::vector<int16_t> out(480);
  std::vector<int16_t> twin_out(480);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(480u, resampler.Resample(dc.data(), 441, out.data(), 480)) << i;
    twin.Resample(dc.data(), 441, twin_out.data(), 480);
  }
  EXPECT_NEAR(1000, out[200], 2);  // DC passes at unit gain
  // A chunk of another length, or too small a destination: refused,
  // nothing written, and the stream goes on as if the call never happened.
  std::vector<int16_t> tone(441);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(8000 * sin(2 * M_PI * 1000.0 * i / 44100));
  std::vector<int16_t> marked(480, -7);
  {
    // Each refusal is one failed-check report naming both sides.
    voice_log_test::VoiceLogCapture log;
    EXPECT_EQ(0u, resampler.Resample(tone.data(), 440, marked.data(), 480));
    EXPECT_EQ(0u, resampler.Resample(tone.data(), 441, marked.data(), 479));
    ASSERT_EQ(2u, log.lines().size());
    EXPECT_EQ(1u, log.Count(nimbra::kVoiceLogError,
                            "Check failed: source_length == "
                            "resampler_->request_frames() (440 vs. 441)"));
    EXPECT_EQ(1u, log.Count(nimbra::kVoiceLogError,
                            "Check failed: destination_capacity >= "
                            "destination_frames_ (479 vs. 480)"));
  }
  EXPECT_TRUE(std::all_of(marked.begin(), marked.end(),
                          [](int16_t v) { return v == -7; }));
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(480u, resampler.Resample(tone.data(), 441, out.data(), 480));
    twin.Resample(tone.data(), 441, twin_out.data(), 480);
    EXPECT_EQ(twin_out, out) << i;
  }
}

// A request shorter than the kernel cannot be served: the resampler is
// invalid, reported once, and its push wrapper refuses every chunk.
TEST(SincResamplerTest, RequestShorterThanTheKernelIsAFailedCheck) {
  voice_log_test::VoiceLogCapture log;
  PushSincResampler resampler(16, 48);
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(1u, log.Count(nimbra::kVoiceLogError,
                          "Check failed: request_frames >= kKernelSize (16 "
                          "vs. 32)"));
  std::vector<int16_t> in(16, 100);
  std::vector<int16_t> out(48, -7);
  EXPECT_EQ(0u, resampler.Resample(in.data(), 16, out.data(), 48));
  EXPECT_EQ(1u, log.Count(nimbra::kVoiceLogError,
                          "Check failed: resampler_->valid()"));
  EXPECT_TRUE(
      std::all_of(out.begin(), out.end(), [](int16_t v) { return v == -7; }));
}

TEST(SincResamplerTest, SetRatioRebuildsTheKernelsOfANewResampler) {
  struct NoInput : SincResamplerCallback {
    void Run(size_t frames, float* destination) override {
      std::fill(destination, destination + frames, 0.0f);
    }
  } callback;
  SincResampler changed(0.5, 480, &callback);
  changed.SetRatio(3.0);
  SincResampler fresh(3.0, 480, &callback);
  for (size_t i = 0; i < SincResampler::kKernelStorageSize; ++i)
    ASSERT_FLOAT_EQ(fresh.kernels()[i], changed.kernels()[i]) << i;
  // Up-sampling kernels do not depend on the ratio.
  SincResampler up(0.25, 480, &callback);
  SincResampler half(0.5, 480, &callback);
  for (size_t i = 0; i < SincResampler::kKernelStorageSize; ++i)
    ASSERT_EQ(up.kernels()[i], half.kernels()[i]) << i;
  // A request shorter than the kernel makes a resampler that gives silence.
  SincResampler tiny(1.0, 16, &callback);
  EXPECT_FALSE(tiny.valid());
  std::vector<float> out(8, 5.0f);
  tiny.Resample(out.size(), out.data());
  EXPECT_EQ(0.0f, out[3]);
}

// Sines up to 0.85 of the lower Nyquist frequency, against soxr, aligned on
// the resampler's own lag.
TEST(SincResamplerOracleTest, SinesMatchSoxrForEveryNodeRatePair) {
  for (const PairBand& pair : kPairBands) {
    for (size_t t = 0; t < 3; ++t) {
      const double hz =
          kToneFractions[t] * std::min(pair.in_rate, pair.out_rate) / 2;
      SCOPED_TRACE(std::to_string(pair.in_rate) + " -> " +
                   std::to_string(pair.out_rate) + " Hz at " +
                   std::to_string(hz) + " Hz");
      std::vector<float> sine(static_cast<size_t>(pair.in_rate / 2));
      for (size_t i = 0; i < sine.size(); ++i)
        sine[i] =
            static_cast<float>(10000 * sin(2 * M_PI * hz * i / pair.in_rate));
      const std::vector<int16_t> in = ToS16(sine);
      const std::vector<float> ref =
          SoxrResample(std::vector<float>(in.begin(), in.end()), pair.in_rate,
                       pair.out_rate);
      const std::vector<int16_t> out =
          ResampleInChunks(in, pair.in_rate, pair.out_rate);
      const double snr =
          SnrDb(out, ref, ExpectedLag(pair.in_rate, pair.out_rate),
                static_cast<size_t>(pair.out_rate / 20));
      EXPECT_GT(snr, pair.sine_db[t]);
    }
  }
}

class SpeechOracleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir_buffer = vexo_test::TempRoot() + "/voice_sinc_speechXXXXXX";
    char* dir = dir_buffer.data();
    if (mkdtemp(dir) == nullptr)
      return;
    const std::string wav = std::string(dir) + "/speech.wav";
    const std::string raw = std::string(dir) + "/speech.raw";
    const std::string cmd =
        "espeak-ng -w '" + wav +
        "' 'The quick brown fox jumps over the lazy dog. Seven silver "
        "swans sing softly.' >/dev/null 2>&1 && sox '" +
        wav + "' -r 48000 -b 16 -e signed-integer -c 1 -t raw '" + raw +
        "' >/dev/null 2>&1";
    if (system(cmd.c_str()) == 0) {
      FILE* f = fopen(raw.c_str(), "rb");
      if (f != nullptr) {
        int16_t buffer[4096];
        size_t got;
        while ((got = fread(buffer, 2, 4096, f)) > 0)
          speech_48k_->insert(speech_48k_->end(), buffer, buffer + got);
        fclose(f);
      }
    }
    unlink(wav.c_str());
    unlink(raw.c_str());
    rmdir(dir);
  }
  static std::vector<int16_t>* speech_48k_;
};

std::vector<int16_t>* SpeechOracleTest::speech_48k_ =
    new std::vector<int16_t>();

// espeak-ng speech at each node rate (made from 48 kHz by soxr) through every
// rate pair, aligned on the best lag, which must be the resampler's own.
TEST_F(SpeechOracleTest, SpeechMatchesSoxrForEveryNodeRatePair) {
  ASSERT_GT(speech_48k_->size(), 48000u)
      << "espeak-ng and sox are needed (Debian packages espeak-ng, sox)";
  const std::vector<float> speech(speech_48k_->begin(), speech_48k_->end());
  for (const PairBand& pair : kPairBands) {
    SCOPED_TRACE(std::to_string(pair.in_rate) + " -> " +
                 std::to_string(pair.out_rate));
    const std::vector<int16_t> in =
        pair.in_rate == 48000
            ? *speech_48k_
            : ToS16(SoxrResample(speech, 48000, pair.in_rate));
    const std::vector<float> in_f(in.begin(), in.end());
    const std::vector<float> ref =
        SoxrResample(in_f, pair.in_rate, pair.out_rate);
    const std::vector<int16_t> out =
        ResampleInChunks(in, pair.in_rate, pair.out_rate);
    const size_t skip = static_cast<size_t>(pair.out_rate / 20);
    size_t best_lag = 0;
    double best = -1e9;
    for (size_t lag = 0; lag < 120; ++lag) {
      const double snr = SnrDb(out, ref, lag, skip);
      if (snr > best) {
        best = snr;
        best_lag = lag;
      }
    }
    EXPECT_EQ(ExpectedLag(pair.in_rate, pair.out_rate), best_lag);
    EXPECT_GT(best, pair.speech_db);
  }
}

}  // namespace
}  // namespace nbr
