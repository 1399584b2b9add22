#include "voice/dsp/vv_time_pitch_modifier.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

constexpr double kTpmTestPi = 3.14159265358979323846;

// A frame of `length` samples per channel; every channel carries
// `source(channel, index)`.
template <typename Source>
NBRAudioFrame TpmFrame(int32_t rate,
                       size_t channels,
                       size_t length,
                       Source source) {
  std::vector<int16_t> samples(length * channels);
  for (size_t i = 0; i < length; ++i) {
    for (size_t c = 0; c < channels; ++c)
      samples[i * channels + c] = source(c, i);
  }
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.UpdateData(samples.data(), samples.size() * 2,
                               NBRAudioFrame::kInt16, rate, channels));
  return frame;
}

int32_t InputLength(const VVTimePitchModifier& tpm) {
  int32_t length = -1;
  EXPECT_EQ(tpm.get_input_length(&length), 0);
  return length;
}

// Feeds a `hz` tone at `amplitude` through the modifier for `frames` calls
// and returns the left channel of the output.
std::vector<float> RunTone(VVTimePitchModifier* tpm,
                           double hz,
                           double amplitude,
                           int frames) {
  VVTimePitchConfig config;
  tpm->get_config(&config);
  const size_t channels = static_cast<size_t>(config.channel_num);
  std::vector<float> out;
  size_t t = 0;
  for (int f = 0; f < frames; ++f) {
    const size_t length = static_cast<size_t>(InputLength(*tpm));
    NBRAudioFrame frame =
        TpmFrame(config.sample_rate, channels, length, [&](size_t, size_t i) {
          return static_cast<int16_t>(
              amplitude *
              std::sin(2 * kTpmTestPi * hz * (t + i) / config.sample_rate));
        });
    t += length;
    EXPECT_EQ(tpm->tpm_process_frame(&frame), 0);
    for (size_t i = 0; i < frame.samples_per_channel(); ++i)
      out.push_back(frame.data()[i * channels]);
  }
  return out;
}

// The numpy oracle's strongest frequency and its share of the energy.
bool PeakOf(const std::vector<float>& signal,
            int32_t rate,
            double* hz,
            double* share) {
  voice_test::OracleFolder dir;
  const std::string path = dir.File("signal.f32");
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  fwrite(signal.data(), sizeof(float), signal.size(), f);
  fclose(f);
  std::string output;
  const int status = voice_test::RunVoiceOracle(
      "tpm_peak_oracle.py", "'" + path + "' " + std::to_string(rate), &output);
  EXPECT_EQ(status, 0) << output;
  return status == 0 && sscanf(output.c_str(), "%lf %lf", hz, share) == 2;
}

TEST(VVTimePitchModifierTest, RefusedConfigurationsGiveNoModifier) {
  const VVTimePitchConfig cases[] = {
      {48000, 1, 13, 100}, {48000, 1, -13, 100}, {48000, 0, 0, 100},
      {0, 1, 0, 100},      {99, 1, 0, 100},      {-48000, 2, 0, 100},
  };
  for (const VVTimePitchConfig& c : cases) {
    voice_log_test::VoiceLogCapture log;
    EXPECT_EQ(create_vv_time_pitch_modifier(c), nullptr) << c.sample_rate;
    ASSERT_EQ(log.lines().size(), 2u);
    char expected[256];
    snprintf(expected, sizeof(expected),
             "[VexoVoice][VVTimePitchModifierImpl][::tpm_init_with_config] "
             "tpm param invalid, sample_rate=%d, channel_num=%d,pitch_shift=%d,"
             " speed_rate_percentage=%d",
             c.sample_rate, c.channel_num, c.pitch_shift,
             c.speed_rate_percentage);
    EXPECT_EQ(log.lines()[0].text, expected);
    EXPECT_EQ(log.lines()[0].level, nimbra::kVoiceLogError);
    EXPECT_EQ(log.lines()[1].text,
              "[VexoVoice][VVTimePitchModifierFactory]"
              "[::create_vv_time_pitch_modifier] init tpm failed: -1");
  }
  // The lowest accepted rate makes frames of one sample.
  auto tpm = create_vv_time_pitch_modifier({100, 1, 2, 100});
  ASSERT_NE(tpm, nullptr);
  EXPECT_EQ(InputLength(*tpm), 1);
}

TEST(VVTimePitchModifierTest, ARefusedConfigurationKeepsThePreviousOne) {
  auto tpm = create_vv_time_pitch_modifier({48000, 2, 3, 150});
  ASSERT_NE(tpm, nullptr);
  voice_log_test::VoiceLogCapture log;
  EXPECT_EQ(tpm->tpm_init_with_config({48000, 2, 14, 100}), -1);
  EXPECT_EQ(tpm->tpm_init_with_config({50, 2, 0, 100}), -1);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "tpm param invalid"), 2u);
  VVTimePitchConfig config;
  tpm->get_config(&config);
  EXPECT_EQ(config, (VVTimePitchConfig{48000, 2, 3, 150}));
  EXPECT_EQ(InputLength(*tpm), 720);
  NBRAudioFrame frame = TpmFrame(
      48000, 2, 720, [](size_t, size_t i) { return static_cast<int16_t>(i); });
  EXPECT_EQ(tpm->tpm_process_frame(&frame), 0);
  EXPECT_EQ(frame.samples_per_channel(), 480u);
}

TEST(VVTimePitchModifierTest, EveryFrameLeavesAsTenMilliseconds) {
  for (int32_t rate : {8000, 16000, 22050, 32000, 44100, 48000, 96000}) {
    for (int32_t speed : {50, 80, 100, 150, 200}) {
      for (size_t channels : {1u, 2u}) {
        auto tpm = create_vv_time_pitch_modifier(
            {rate, static_cast<int32_t>(channels), -4, speed});
        ASSERT_NE(tpm, nullptr);
        const int32_t out = rate / 100;
        const int32_t in = InputLength(*tpm);
        EXPECT_EQ(in, std::lround(static_cast<float>(out) * (speed / 100.0f)))
            << rate << " " << speed;
        for (int f = 0; f < 3; ++f) {
          NBRAudioFrame frame = TpmFrame(
              rate, channels, static_cast<size_t>(in), [](size_t c, size_t i) {
                return static_cast<int16_t>((i * 37 + c * 11) % 4000);
              });
          ASSERT_EQ(tpm->tpm_process_frame(&frame), 0);
          ASSERT_EQ(frame.samples_per_channel(), static_cast<size_t>(out))
              << rate << " " << speed << " " << channels;
          EXPECT_EQ(frame.num_channels(), channels);
        }
      }
    }
  }
}

TEST(VVTimePitchModifierTest, AFrameOfAnotherShapeIsRefusedUntouched) {
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 0, 100});
  ASSERT_NE(tpm, nullptr);
  EXPECT_EQ(InputLength(*tpm), 480);
  struct Case {
    int32_t rate;
    size_t channels;
    size_t length;
    const char* line;
  };
  const Case cases[] = {
      {48000, 1, 441,
       "tmp error, ch=1(e:1), len=441(e:480), fs=48000(e:48000)"},
      {44100, 1, 480,
       "tmp error, ch=1(e:1), len=480(e:480), fs=44100(e:48000)"},
      {48000, 2, 480,
       "tmp error, ch=2(e:1), len=480(e:480), fs=48000(e:48000)"},
  };
  for (const Case& c : cases) {
    voice_log_test::VoiceLogCapture log;
    NBRAudioFrame frame =
        TpmFrame(c.rate, c.channels, c.length,
                 [](size_t, size_t i) { return static_cast<int16_t>(i * 5); });
    EXPECT_EQ(tpm->tpm_process_frame(&frame), -1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, nimbra::kVoiceLogError);
    EXPECT_EQ(log.lines()[0].text,
              std::string("[VexoVoice][VVTimePitchModifierImpl]"
                          "[::tpm_process_frame] ") +
                  c.line);
    EXPECT_EQ(frame.samples_per_channel(), c.length);
    for (size_t i = 0; i < c.length; ++i)
      ASSERT_EQ(frame.data()[i * c.channels], static_cast<int16_t>(i * 5));
  }
  // A buffer smaller than the frame's own shape is not read.
  NBRAudioFrame short_buffer =
      TpmFrame(48000, 1, 100, [](size_t, size_t) { return int16_t{1}; });
  short_buffer.set_samples_per_channel(480);
  EXPECT_EQ(tpm->tpm_process_frame(&short_buffer), -1);
  EXPECT_EQ(tpm->tpm_process_frame(nullptr), -1);
}

TEST(VVTimePitchModifierTest, OnlyARateOrChannelChangeRebuildsTheCore) {
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 0, 100});
  ASSERT_NE(tpm, nullptr);
  // Ten frames of tone fill the vocoder's history.
  RunTone(tpm.get(), 440, 8000, 10);
  auto energy = [](const std::vector<float>& v) {
    double sum = 0;
    for (float x : v)
      sum += static_cast<double>(x) * x;
    return sum / (v.empty() ? 1 : v.size());
  };
  // Quick path: pitch and speed change, the history carries on, so the very
  // next frame is loud and already 1.5 times as long on input.
  ASSERT_EQ(tpm->tpm_init_with_config({48000, 1, 3, 150}), 0);
  EXPECT_EQ(InputLength(*tpm), 720);
  EXPECT_GT(energy(RunTone(tpm.get(), 440, 8000, 1)), 1e6);
  float pitch = 0, speed = 0;
  tpm->get_current_state(&pitch, &speed);
  EXPECT_NEAR(pitch, 3.0f, 0.01f);
  EXPECT_FLOAT_EQ(speed, 1.5f);
  // Full path: a new rate starts from an empty history, so the first
  // frame comes out nearly silent (the output lags by N - H samples; only
  // the phase rotations smear a little of the new input forward).
  ASSERT_EQ(tpm->tpm_init_with_config({44100, 1, 3, 150}), 0);
  EXPECT_EQ(InputLength(*tpm), 662);  // nearest(441 x 1.5)
  EXPECT_LT(energy(RunTone(tpm.get(), 440, 8000, 1)), 100.0);
  // A new channel count rebuilds it too.
  ASSERT_EQ(tpm->tpm_init_with_config({44100, 2, 3, 150}), 0);
  VVTimePitchConfig config;
  tpm->get_config(&config);
  EXPECT_EQ(config, (VVTimePitchConfig{44100, 2, 3, 150}));
  EXPECT_LT(energy(RunTone(tpm.get(), 440, 8000, 1)), 100.0);
}

TEST(VVTimePitchModifierTest, ASpeedTheCoreRefusesLeavesThePreviousOne) {
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 0, 150});
  ASSERT_NE(tpm, nullptr);
  EXPECT_EQ(tpm->tpm_init_with_config({48000, 1, 0, 250}), 0);
  EXPECT_EQ(InputLength(*tpm), 720);
  // On a rebuilt core the previous speed is the neutral one.
  EXPECT_EQ(tpm->tpm_init_with_config({16000, 1, 0, 30}), 0);
  EXPECT_EQ(InputLength(*tpm), 160);
}

TEST(VVTimePitchModifierTest, OutputIsClampedToPlusMinus32767) {
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 5, 100});
  ASSERT_NE(tpm, nullptr);
  int16_t lowest = 0, highest = 0;
  for (int f = 0; f < 30; ++f) {
    NBRAudioFrame frame = TpmFrame(48000, 1, 480, [&](size_t, size_t i) {
      return static_cast<int16_t>(((f * 480 + i) / 60) % 2 ? 32767 : -32768);
    });
    ASSERT_EQ(tpm->tpm_process_frame(&frame), 0);
    for (size_t i = 0; i < 480; ++i) {
      lowest = std::min(lowest, frame.data()[i]);
      highest = std::max(highest, frame.data()[i]);
    }
  }
  // The shifted square wave overshoots full scale and is held at the
  // symmetric limit.
  EXPECT_EQ(lowest, -32767);
  EXPECT_EQ(highest, 32767);
}

TEST(VVTimePitchModifierTest, AShiftOfKSemitonesMovesATone) {
  struct Case {
    int32_t pitch;
    int32_t speed;
  };
  const Case cases[] = {{-12, 100}, {-5, 100}, {3, 100}, {7, 100},
                        {12, 100},  {0, 150},  {3, 150}, {-3, 70}};
  const double bin = 48000.0 / 2048;  // one analysis bin of the vocoder
  for (const Case& c : cases) {
    auto tpm = create_vv_time_pitch_modifier({48000, 1, c.pitch, c.speed});
    ASSERT_NE(tpm, nullptr);
    std::vector<float> out = RunTone(tpm.get(), 440, 8000, 150);
    // Past the start-up latency.
    out.erase(out.begin(), out.begin() + 48000);
    double hz = 0, share = 0;
    ASSERT_TRUE(PeakOf(out, 48000, &hz, &share));
    const double expected = 440 * std::pow(2.0, c.pitch / 12.0);
    EXPECT_NEAR(hz, expected, bin) << c.pitch << " " << c.speed;
    // Closer still: the ratio is that of the rounded synthesis hop.
    const double hop_ratio =
        std::lround(std::pow(2.0f, c.pitch / 12.0f) * 480.0f) / 480.0;
    EXPECT_NEAR(hz, 440 * hop_ratio, 0.1) << c.pitch << " " << c.speed;
    // A clean tone, not a smear of partials.
    EXPECT_GT(share, 0.9) << c.pitch << " " << c.speed;
  }
}

TEST(VVTimePitchModifierTest, Speed150ConsumesOneAndAHalfTimesTheOutput) {
  // Clicks every 7200 input samples (0.15 s) come out every 4800 output
  // samples (0.1 s) at speed 150.
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 0, 150});
  ASSERT_NE(tpm, nullptr);
  ASSERT_EQ(InputLength(*tpm), 720);
  std::vector<float> out;
  size_t t = 0;
  for (int f = 0; f < 100; ++f) {
    NBRAudioFrame frame = TpmFrame(48000, 1, 720, [&](size_t, size_t i) {
      return static_cast<int16_t>((t + i) % 7200 < 8 ? 20000 : 0);
    });
    t += 720;
    ASSERT_EQ(tpm->tpm_process_frame(&frame), 0);
    for (size_t i = 0; i < 480; ++i)
      out.push_back(std::fabs(static_cast<float>(frame.data()[i])));
  }
  ASSERT_EQ(t, 72000u);
  ASSERT_EQ(out.size(), 48000u);
  // The loudest sample of each 4800-sample slot sits at the same place in
  // its slot (the constant latency), once the start-up is over.
  std::vector<size_t> where;
  for (size_t slot = 1; slot < 10; ++slot) {
    size_t best = slot * 4800;
    for (size_t i = slot * 4800; i < (slot + 1) * 4800; ++i)
      best = out[i] > out[best] ? i : best;
    where.push_back(best - slot * 4800);
  }
  for (size_t k = 1; k < where.size(); ++k)
    EXPECT_NEAR(static_cast<double>(where[k]), where[0], 240.0) << k;
}

TEST(VVTimePitchModifierTest, AnUninitialisedModifierPassesFramesThrough) {
  VVTimePitchModifierImpl bare;
  EXPECT_FALSE(bare.initialized());
  NBRAudioFrame frame =
      TpmFrame(48000, 1, 333, [](size_t, size_t i) { return int16_t(i); });
  EXPECT_EQ(bare.tpm_process_frame(&frame), 0);
  EXPECT_EQ(frame.samples_per_channel(), 333u);
  EXPECT_EQ(frame.data()[300], 300);
  EXPECT_EQ(bare.reset(), 0);

  // A rebuild whose core cannot be allocated leaves the instance
  // uninitialised: frames of 10 ms pass untouched.
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 4, 100});
  ASSERT_NE(tpm, nullptr);
  voice_log_test::VoiceLogCapture log;
  PhaseVocoderFailAllocationForTesting(0);
  EXPECT_EQ(tpm->tpm_init_with_config({16000, 1, 4, 100}), -1);
  PhaseVocoderFailAllocationForTesting(-1);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError,
                      "[VexoVoice][VVTimePitchModifierImpl]"
                      "[::tpm_init_with_config] tpm init failed"),
            1u);
  EXPECT_EQ(InputLength(*tpm), 160);
  NBRAudioFrame pass =
      TpmFrame(16000, 1, 160, [](size_t, size_t i) { return int16_t(i); });
  EXPECT_EQ(tpm->tpm_process_frame(&pass), 0);
  EXPECT_EQ(pass.data()[150], 150);
  // The next good configuration brings it back.
  EXPECT_EQ(tpm->tpm_init_with_config({16000, 1, 4, 100}), 0);
  EXPECT_GT(RunTone(tpm.get(), 300, 8000, 20).size(), 0u);
}

TEST(VVTimePitchModifierTest, ChannelsKeepTheirOwnContent) {
  auto tpm = create_vv_time_pitch_modifier({48000, 2, 7, 100});
  ASSERT_NE(tpm, nullptr);
  double right_energy = 0, left_energy = 0;
  for (int f = 0; f < 20; ++f) {
    NBRAudioFrame frame = TpmFrame(48000, 2, 480, [&](size_t c, size_t i) {
      return c == 0 ? static_cast<int16_t>(9000 *
                                           std::sin(2 * kTpmTestPi * 500 *
                                                    (f * 480 + i) / 48000.0))
                    : int16_t{0};
    });
    ASSERT_EQ(tpm->tpm_process_frame(&frame), 0);
    for (size_t i = 0; i < 480; ++i) {
      left_energy += std::fabs(frame.data()[2 * i]);
      right_energy += std::fabs(frame.data()[2 * i + 1]);
    }
  }
  EXPECT_GT(left_energy, 1e6);
  EXPECT_EQ(right_energy, 0.0);
}

// Configuration on one thread while another processes, as the nodes do;
// run under the thread sanitizer to check the locking.
TEST(VVTimePitchModifierTest, ConfigurationAndProcessingOnTwoThreads) {
  auto tpm = create_vv_time_pitch_modifier({48000, 1, 0, 100});
  ASSERT_NE(tpm, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> processed{0};
  std::thread audio([&] {
    int16_t sample = 0;
    while (!stop.load()) {
      VVTimePitchConfig config;
      tpm->get_config(&config);
      int32_t length = InputLength(*tpm);
      float pitch = 0, speed = 0;
      tpm->get_current_state(&pitch, &speed);
      NBRAudioFrame frame =
          TpmFrame(config.sample_rate, static_cast<size_t>(config.channel_num),
                   static_cast<size_t>(length),
                   [&](size_t, size_t) { return sample += 97; });
      // The configuration may change between the reads and the call; a
      // refused frame is fine, a processed one has the 10 ms of its rate.
      if (tpm->tpm_process_frame(&frame) == 0 && frame.sample_rate_hz() > 0 &&
          frame.samples_per_channel() ==
              static_cast<size_t>(frame.sample_rate_hz() / 100)) {
        processed.fetch_add(1);
      }
    }
  });
  const VVTimePitchConfig configs[] = {
      {48000, 1, 3, 100}, {48000, 1, -2, 150}, {16000, 1, 5, 80},
      {16000, 2, 0, 200}, {48000, 2, 12, 50},  {48000, 1, 0, 100},
  };
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(tpm->tpm_init_with_config(configs[round % 6]), 0);
    if (round % 7 == 0)
      tpm->reset();
    std::this_thread::yield();
  }
  // Let the audio thread finish a few frames on the last configuration.
  const int before = processed.load();
  while (processed.load() < before + 3)
    std::this_thread::yield();
  stop.store(true);
  audio.join();
  EXPECT_GT(processed.load(), 0);
}

}  // namespace
}  // namespace nbr
