#include "audio/va_audio_aux_interface.h"

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/va_audio_aux_manager.h"
#include "gtest/gtest.h"
#include "tests/audio/mix/aux_fixtures.h"

namespace nbr {
namespace {

using aux_test_fixtures::FfmpegDecode;
using aux_test_fixtures::Fixture;
using aux_test_fixtures::FixtureDir;

class RecordingAuxSink : public IVexoAudioAuxSink {
 public:
  int32_t on_pull_audio_buffer(VexoAudioAuxStream*,
                               VexoAudioStreamBuffer* buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    pulls++;
    if (pull_result != 0)
      return pull_result;
    const size_t n = std::min(pull_samples.size(), buffer->length / 2);
    std::copy(pull_samples.begin(), pull_samples.begin() + n, buffer->data);
    buffer->length = n * 2;
    buffer->format.sample_rate = pull_rate;
    buffer->format.channel_num = pull_channels;
    return 0;
  }
  void on_aux_mixing_begin(VexoAudioAuxStream*) override { begins++; }
  void on_aux_mixing_end(VexoAudioAuxStream*) override { ends++; }
  void on_aux_mixing_progress(VexoAudioAuxStream*, int64_t ms) override {
    std::lock_guard<std::mutex> lock(mutex);
    progress.push_back(ms);
  }
  void on_aux_file_opened(VexoAudioAuxStream*, bool ok) override {
    std::lock_guard<std::mutex> lock(mutex);
    opened.push_back(ok);
  }

  std::mutex mutex;
  std::atomic<int> begins{0};
  std::atomic<int> ends{0};
  int pulls = 0;
  int32_t pull_result = 0;
  std::vector<int16_t> pull_samples;
  int32_t pull_rate = 48000;
  int32_t pull_channels = 2;
  std::vector<int64_t> progress;
  std::vector<bool> opened;
};

NBRAudioFrame FrameOf(int32_t rate, size_t channels) {
  NBRAudioFrame frame;
  if (rate > 0)
    frame.set_sample_rate_hz(rate);
  if (channels > 0)
    frame.set_num_channels(channels);
  return frame;
}

std::vector<int16_t> Samples(const NBRAudioFrame& frame) {
  const size_t n = frame.samples_per_channel() * frame.num_channels();
  return std::vector<int16_t>(frame.data(), frame.data() + n);
}

// Reads playout blocks until the end notice (or `max_blocks` non-empty
// blocks); returns every sample read.
std::vector<int16_t> ReadPlayoutUntilEnd(VaeAuxInterface* aux,
                                         RecordingAuxSink* sink,
                                         int max_blocks) {
  std::vector<int16_t> all;
  int blocks = 0;
  for (long spins = 0; spins < 20000000 && blocks < max_blocks; ++spins) {
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux->read_playout(&frame);
    if (frame.samples_per_channel() > 0) {
      const std::vector<int16_t> s = Samples(frame);
      all.insert(all.end(), s.begin(), s.end());
      ++blocks;
    } else if (sink->ends.load() > 0) {
      break;
    } else {
      std::this_thread::yield();
    }
  }
  return all;
}

std::vector<int16_t> Repeat(const std::vector<int16_t>& v, int times) {
  std::vector<int16_t> out;
  for (int i = 0; i < times; ++i)
    out.insert(out.end(), v.begin(), v.end());
  return out;
}

class AuxInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_FALSE(FixtureDir(&error).empty()) << error;
  }

  std::unique_ptr<VaeAuxInterface> MakeFile(const std::string& name,
                                            bool playout,
                                            bool publish) {
    auto aux = std::make_unique<VaeAuxInterface>(Fixture(name), kAuxStreamFile,
                                                 nullptr, 1);
    aux->set_aux_stream_sink(&sink_);
    aux->set_value(kAuxOptPlayout, VaeValue(playout));
    aux->set_value(kAuxOptPublish, VaeValue(publish));
    return aux;
  }

  RecordingAuxSink sink_;
};

struct PlayCountCase {
  int32_t play_count;
  int plays;  // -1: endless
};

class AuxPlayCountTest : public AuxInterfaceTest,
                         public ::testing::WithParamInterface<PlayCountCase> {};

TEST_P(AuxPlayCountTest, FilePlaysTheCountedTimesGaplessAndEndsOnce) {
  const std::vector<int16_t> file = FfmpegDecode(Fixture("short250.wav"));
  ASSERT_EQ(file.size(), 25u * 960u);
  auto aux = MakeFile("short250.wav", true, false);
  aux->set_value(kAuxOptPlayCount, VaeValue(GetParam().play_count));
  ASSERT_EQ(aux->start_aux_stream(), 0);
  EXPECT_EQ(sink_.begins.load(), 1);
  const int plays = GetParam().plays;
  const int max_blocks = plays < 0 ? 25 * 4 : 25 * (plays + 1);
  const std::vector<int16_t> got =
      ReadPlayoutUntilEnd(aux.get(), &sink_, max_blocks);
  if (plays < 0) {
    EXPECT_EQ(got, Repeat(file, 4));
    EXPECT_EQ(sink_.ends.load(), 0);
    EXPECT_TRUE(aux->is_aux_stream_playing());
  } else {
    EXPECT_EQ(got, Repeat(file, plays));
    // Further reads neither read nor notify again.
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux->read_playout(&frame);
    EXPECT_EQ(frame.samples_per_channel(), 0u);
    EXPECT_EQ(sink_.ends.load(), 1);
  }
  EXPECT_EQ(aux->stop_aux_stream(), 0);
  EXPECT_EQ(aux->state(), kAuxStateStopped);
}

INSTANTIATE_TEST_SUITE_P(Counts,
                         AuxPlayCountTest,
                         ::testing::Values(PlayCountCase{0, 1},
                                           PlayCountCase{2, 3},
                                           PlayCountCase{-1, -1}));

TEST_F(AuxInterfaceTest, OnlyPlayoutReadDropsPublishAndPlayoutStaysGapless) {
  const std::vector<int16_t> file = FfmpegDecode(Fixture("len20000.wav"));
  auto aux = MakeFile("len20000.wav", true, true);
  ASSERT_EQ(aux->start_aux_stream(), 0);
  std::vector<int16_t> got;
  int blocks = 0;
  while (blocks < 200) {
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux->read_playout(&frame);
    if (frame.samples_per_channel() == 0) {
      std::this_thread::yield();
      continue;
    }
    const std::vector<int16_t> s = Samples(frame);
    got.insert(got.end(), s.begin(), s.end());
    ++blocks;
  }
  EXPECT_GT(aux->drop_count(), 0);
  ASSERT_LE(got.size(), file.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
  aux->stop_aux_stream();
}

TEST_F(AuxInterfaceTest, NeitherPathEnabledDecodesThroughWithoutWaiting) {
  auto aux = MakeFile("len20000.wav", false, false);
  ASSERT_EQ(aux->start_aux_stream(), 0);
  // Nobody reads, yet the producer reaches the end of the 20 s file: it
  // never waits for the rings of disabled paths.
  for (long spins = 0; spins < 200000000; ++spins) {
    if (aux->get_value(kAuxOptPosition).AsInt32() >= 19990)
      break;
    std::this_thread::yield();
  }
  EXPECT_GE(aux->get_value(kAuxOptPosition).AsInt32(), 19990);
  EXPECT_EQ(aux->drop_count(), 0);
  // What fitted into the rings is the first 240 ms; then the end notice.
  const std::vector<int16_t> file = FfmpegDecode(Fixture("len20000.wav"));
  aux->set_value(kAuxOptPlayout, VaeValue(true));
  const std::vector<int16_t> got = ReadPlayoutUntilEnd(aux.get(), &sink_, 100);
  ASSERT_EQ(got.size(), 24u * 960u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
  EXPECT_EQ(sink_.ends.load(), 1);
}

TEST_F(AuxInterfaceTest, PreloadTakesFilesUpTo20000Ms) {
  auto fits = MakeFile("len20000.wav", true, false);
  EXPECT_EQ(fits->preload_aux_stream(), 0);
  EXPECT_EQ(fits->state(), kAuxStateStopped);
  EXPECT_TRUE(fits->get_value(kAuxOptPreloaded).AsBool());
  EXPECT_EQ(fits->get_value(kAuxOptDuration).AsInt32(), 20000);
  // A second preload is refused in the stopped state.
  EXPECT_EQ(fits->preload_aux_stream(), -3);

  auto too_long = MakeFile("len20001.wav", true, false);
  EXPECT_EQ(too_long->preload_aux_stream(), -1);
  EXPECT_EQ(too_long->state(), kAuxStateReady);

  auto online = std::make_unique<VaeAuxInterface>("https://127.0.0.1/x.mp3",
                                                  kAuxStreamFile, nullptr, 1);
  EXPECT_EQ(online->preload_aux_stream(), -1);
}

TEST_F(AuxInterfaceTest, PreloadedStreamReplaysOnRestartAndEndsOnce) {
  const std::vector<int16_t> file = FfmpegDecode(Fixture("short250.wav"));
  auto aux = MakeFile("short250.wav", true, true);
  // Play count 1: each path plays twice.
  aux->set_value(kAuxOptPlayCount, VaeValue(int32_t{1}));
  ASSERT_EQ(aux->preload_aux_stream(), 0);
  ASSERT_EQ(aux->start_aux_stream(), 0);
  EXPECT_EQ(aux->get_value(kAuxOptPlayCount).AsInt32(), 2);
  // The largest repeat count does not wrap into a negative (endless) one.
  aux->set_value(kAuxOptPlayCount,
                 VaeValue(std::numeric_limits<int32_t>::max()));
  EXPECT_EQ(aux->get_value(kAuxOptPlayCount).AsInt32(),
            std::numeric_limits<int32_t>::max());
  aux->set_value(kAuxOptPlayCount, VaeValue(int32_t{1}));
  std::vector<int16_t> playout;
  int publish_blocks = 0;
  for (int i = 0; i < 60; ++i) {
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux->read_playout(&frame);
    const std::vector<int16_t> s = Samples(frame);
    playout.insert(playout.end(), s.begin(), s.end());
    NBRAudioFrame publish = FrameOf(48000, 2);
    aux->read_publish(&publish);
    if (publish.samples_per_channel() > 0)
      ++publish_blocks;
  }
  EXPECT_EQ(playout, Repeat(file, 2));
  EXPECT_EQ(publish_blocks, 50);
  EXPECT_EQ(sink_.ends.load(), 1);
  aux->stop_aux_stream();

  // Started again, it replays from the start; no second end notice.
  ASSERT_EQ(aux->start_aux_stream(), 0);
  NBRAudioFrame frame = FrameOf(48000, 2);
  aux->read_playout(&frame);
  ASSERT_EQ(frame.samples_per_channel(), 480u);
  EXPECT_TRUE(std::equal(frame.data(), frame.data() + 960, file.begin()));
  for (int i = 0; i < 30; ++i)
    aux->read_playout(&frame);
  EXPECT_EQ(sink_.ends.load(), 1);
}

TEST_F(AuxInterfaceTest, PreloadedSeekMovesOnlyEnabledPaths) {
  const std::vector<int16_t> file = FfmpegDecode(Fixture("short250.wav"));
  auto aux = MakeFile("short250.wav", true, true);
  ASSERT_EQ(aux->preload_aux_stream(), 0);
  ASSERT_EQ(aux->start_aux_stream(), 0);
  aux->set_value(kAuxOptPublish, VaeValue(false));
  aux->set_value(kAuxOptPosition, VaeValue(int32_t{100}));
  EXPECT_EQ(aux->get_value(kAuxOptPosition).AsInt32(), 100);
  // The publish ring did not move.
  aux->set_value(kAuxOptPublish, VaeValue(true));
  aux->set_value(kAuxOptPlayout, VaeValue(false));
  EXPECT_EQ(aux->get_value(kAuxOptPosition).AsInt32(), 0);
  aux->set_value(kAuxOptPlayout, VaeValue(true));
  NBRAudioFrame playout = FrameOf(48000, 2);
  aux->read_playout(&playout);
  EXPECT_TRUE(std::equal(playout.data(), playout.data() + 960,
                         file.begin() + 10 * 960));
  // A position beyond the audio changes nothing.
  aux->set_value(kAuxOptPosition, VaeValue(int32_t{260}));
  EXPECT_EQ(aux->get_value(kAuxOptPosition).AsInt32(), 110);
}

TEST_F(AuxInterfaceTest, FileSeekAtOrPastTheDurationIsIgnored) {
  auto aux = MakeFile("sine48_stereo.wav", true, false);
  aux->set_value(kAuxOptPosition, VaeValue(int32_t{1500}));
  EXPECT_EQ(aux->get_value(kAuxOptPosition).AsInt32(), 1500);
  aux->set_value(kAuxOptPosition, VaeValue(int32_t{2000}));
  EXPECT_EQ(aux->get_value(kAuxOptPosition).AsInt32(), 1500);
  aux->set_value(kAuxOptPosition, VaeValue(int32_t{5000}));
  EXPECT_EQ(aux->get_value(kAuxOptPosition).AsInt32(), 1500);
}

TEST_F(AuxInterfaceTest, MissingFileLeavesStateNotInitialised) {
  auto aux = MakeFile("missing.wav", true, false);
  EXPECT_EQ(aux->state(), kAuxStateNotInitialised);
  EXPECT_EQ(aux->start_aux_stream(), -3);
  EXPECT_EQ(aux->preload_aux_stream(), -3);
  ASSERT_EQ(sink_.opened.size(), 1u);
  EXPECT_FALSE(sink_.opened[0]);
  NBRAudioFrame frame = FrameOf(48000, 2);
  aux->read_playout(&frame);
  EXPECT_EQ(frame.samples_per_channel(), 0u);
}

TEST_F(AuxInterfaceTest, OptionTable) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  EXPECT_EQ(aux.get_value(kAuxOptStreamType).AsInt32(), kAuxStreamPcmPush);
  // Pitch and speed outside their ranges are ignored; neither has a value
  // to read.
  aux.set_value(kAuxOptPitch, VaeValue(int32_t{13}));
  aux.set_value(kAuxOptSpeed, VaeValue(int32_t{40}));
  EXPECT_FALSE(aux.get_value(kAuxOptPitch).is_set());
  EXPECT_FALSE(aux.get_value(kAuxOptSpeed).is_set());
  EXPECT_FALSE(aux.get_value(kAuxOptLoudness).is_set());
  // The play count is a file option.
  aux.set_value(kAuxOptPlayCount, VaeValue(int32_t{5}));
  EXPECT_EQ(aux.get_value(kAuxOptPlayCount).AsInt32(), 1);
  EXPECT_EQ(aux.get_value(kAuxOptTrack).AsInt32(), -1);
  EXPECT_EQ(aux.get_value(kAuxOptTrackCount).AsInt32(), 1);
  EXPECT_EQ(aux.get_value(kAuxOptDuration).AsInt32(), 0);
  aux.set_value(kAuxOptCallerValue, VaeValue(int32_t{77}));
  EXPECT_EQ(aux.get_value(kAuxOptCallerValue).AsInt32(), 77);
  aux.set_value(kAuxOptProgressInterval, VaeValue(int64_t{250}));
  EXPECT_EQ(aux.get_value(kAuxOptProgressInterval).AsInt64(), 250);
  aux.set_value(kAuxOptCallerFlagA, VaeValue(true));
  EXPECT_TRUE(aux.get_value(kAuxOptCallerFlagA).AsBool());
  EXPECT_FALSE(aux.get_value(12345).is_set());

  auto file = MakeFile("three_tracks.m4a", true, false);
  EXPECT_EQ(file->get_value(kAuxOptTrackCount).AsInt32(), 3);
  file->set_value(kAuxOptTrack, VaeValue(int32_t{3}));
  EXPECT_EQ(file->get_value(kAuxOptTrack).AsInt32(), 3);
  file->set_value(kAuxOptPlayCount, VaeValue(int32_t{-5}));
  EXPECT_EQ(file->get_value(kAuxOptPlayCount).AsInt32(), -1);
  auto missing = MakeFile("missing.wav", true, false);
  EXPECT_EQ(missing->get_value(kAuxOptTrackCount).AsInt32(), 1);
}

VexoAudioStreamBuffer PushBuffer(std::vector<int16_t>* samples,
                                 int32_t rate,
                                 int32_t channels) {
  VexoAudioStreamBuffer buffer;
  buffer.data = samples->data();
  buffer.length = samples->size() * 2;
  buffer.format.sample_rate = rate;
  buffer.format.channel_num = channels;
  return buffer;
}

TEST_F(AuxInterfaceTest, PushRefusals) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  std::vector<int16_t> block(960, 5);
  // Not started, then no path enabled.
  EXPECT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), -1);
  ASSERT_EQ(aux.start_aux_stream(), 0);
  EXPECT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), -1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  // Less than one sample per 10 ms, or no format.
  EXPECT_EQ(aux.push_pcm(PushBuffer(&block, 50, 1)), -1);
  EXPECT_EQ(aux.push_pcm(PushBuffer(&block, 0, 2)), -1);
  std::vector<int16_t> empty;
  EXPECT_EQ(aux.push_pcm(PushBuffer(&empty, 48000, 2)), -1);
  EXPECT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
  // A file stream takes no pushes.
  auto file = MakeFile("short250.wav", true, false);
  EXPECT_EQ(file->push_pcm(PushBuffer(&block, 48000, 2)), -1);
}

TEST_F(AuxInterfaceTest, PushedRateChangeDiscardsBufferedAudio) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  std::vector<int16_t> block(960, 100);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
  EXPECT_EQ(aux.playout_ring_samples(), 3 * 960);
  std::vector<int16_t> mono(441, 7);
  ASSERT_EQ(aux.push_pcm(PushBuffer(&mono, 44100, 1)), 0);
  EXPECT_EQ(aux.playout_ring_samples(), 441);
  // A frame without format gets the stream's own.
  NBRAudioFrame frame;
  aux.read_playout(&frame);
  EXPECT_EQ(frame.sample_rate_hz(), 44100);
  EXPECT_EQ(frame.num_channels(), 1u);
  EXPECT_EQ(Samples(frame), mono);
}

TEST_F(AuxInterfaceTest, PushIntoFullRingTimesOut) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  aux.set_push_wait_ms_for_testing(1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  std::vector<int16_t> block(960, 1);
  int accepted = 0;
  while (aux.push_pcm(PushBuffer(&block, 48000, 2)) == 0 && accepted < 100)
    ++accepted;
  // The rings hold 24 blocks.
  EXPECT_EQ(accepted, 24);
  EXPECT_EQ(aux.playout_ring_samples(), 24 * 960);
}

TEST_F(AuxInterfaceTest, DualMonoModes) {
  struct Case {
    int32_t mode;
    int16_t left, right;
  } cases[] = {
      {0, 100, -51}, {1, 100, 100}, {2, -51, -51}, {3, 24, 24}, {7, 100, -51}};
  for (const Case& c : cases) {
    VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
    aux.set_value(kAuxOptPlayout, VaeValue(true));
    aux.set_value(kAuxOptDualMonoMode, VaeValue(c.mode));
    ASSERT_EQ(aux.start_aux_stream(), 0);
    std::vector<int16_t> block;
    for (int i = 0; i < 480; ++i) {
      block.push_back(100);
      block.push_back(-51);
    }
    ASSERT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux.read_playout(&frame);
    ASSERT_EQ(frame.samples_per_channel(), 480u) << c.mode;
    EXPECT_EQ(frame.data()[0], c.left) << c.mode;
    EXPECT_EQ(frame.data()[1], c.right) << c.mode;
  }
  // The mean is floored: (-3 + 0) / 2 -> -2.
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  aux.set_value(kAuxOptDualMonoMode, VaeValue(int32_t{3}));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  std::vector<int16_t> odd(960, 0);
  odd[0] = -3;
  ASSERT_EQ(aux.push_pcm(PushBuffer(&odd, 48000, 2)), 0);
  NBRAudioFrame frame = FrameOf(48000, 2);
  aux.read_playout(&frame);
  EXPECT_EQ(frame.data()[0], -2);
}

TEST_F(AuxInterfaceTest, ReadConvertsToTheCallersFormatAndAppliesVolume) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  aux.set_value(kAuxOptPlayoutVolume, VaeValue(int32_t{50}));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  std::vector<int16_t> block(960, 1000);
  ASSERT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
  ASSERT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
  NBRAudioFrame frame = FrameOf(48000, 2);
  aux.read_playout(&frame);
  EXPECT_EQ(frame.data()[10], 500);
  NBRAudioFrame mono16 = FrameOf(16000, 1);
  aux.read_playout(&mono16);
  EXPECT_EQ(mono16.sample_rate_hz(), 16000);
  EXPECT_EQ(mono16.num_channels(), 1u);
  EXPECT_EQ(mono16.samples_per_channel(), 160u);
}

// The aux loudness gain and the publish path's 30 ms delay process the
// blocks read (they used to be checked only as stand-alone objects).
TEST_F(AuxInterfaceTest, LoudnessGainAndPublishDelayProcessTheBlocks) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  aux.set_value(kAuxOptPublish, VaeValue(true));
  aux.set_value(kAuxOptLoudness, VaeValue(-30.0f));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  // After the start: the manager hands its own settings to a new stream.
  VaeLoudnormSettings settings;
  settings.enabled = true;  // target -20, gain limited to +6 dB
  aux.apply_loudnorm_settings(settings);
  std::vector<int16_t> block(960, 1000);
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
  NBRAudioFrame playout = FrameOf(48000, 2);
  aux.read_playout(&playout);
  ASSERT_EQ(playout.samples_per_channel(), 480u);
  EXPECT_EQ(playout.data()[10], 1995);  // +6 dB of the +10 wanted
  // 30 ms at 48 kHz: three blocks of silence, then the gained samples.
  std::vector<int16_t> published;
  for (int i = 0; i < 4; ++i) {
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux.read_publish(&frame);
    ASSERT_EQ(frame.samples_per_channel(), 480u);
    const std::vector<int16_t> s = Samples(frame);
    published.insert(published.end(), s.begin(), s.end());
  }
  EXPECT_EQ(published[2 * 1439], 0);
  EXPECT_EQ(published[2 * 1439 + 1], 0);
  EXPECT_EQ(published[2 * 1440], 1995);
  EXPECT_EQ(aux.get_aux_stream_stats().publish_delay_ms, 30);
  EXPECT_EQ(aux.get_aux_stream_stats().loudness, -30.0f);
}

TEST_F(AuxInterfaceTest, HoldAndPauseStopReading) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  std::vector<int16_t> block(960, 3);
  ASSERT_EQ(aux.push_pcm(PushBuffer(&block, 48000, 2)), 0);
  NBRAudioFrame frame = FrameOf(48000, 2);
  aux.set_value(kAuxOptHold, VaeValue(true));
  aux.read_playout(&frame);
  EXPECT_EQ(frame.samples_per_channel(), 0u);
  aux.set_value(kAuxOptHold, VaeValue(false));
  aux.pause_aux_stream();
  EXPECT_TRUE(aux.is_aux_stream_playing());
  aux.read_playout(&frame);
  EXPECT_EQ(frame.samples_per_channel(), 0u);
  aux.resume_aux_stream();
  aux.read_playout(&frame);
  EXPECT_EQ(frame.samples_per_channel(), 480u);
}

TEST_F(AuxInterfaceTest, SpeedTwoHundredDrainsTwiceAsFast) {
  auto aux = MakeFile("short250.wav", true, false);
  ASSERT_EQ(aux->preload_aux_stream(), 0);
  aux->set_value(kAuxOptSpeed, VaeValue(int32_t{200}));
  ASSERT_EQ(aux->start_aux_stream(), 0);
  int blocks = 0;
  for (int i = 0; i < 40; ++i) {
    NBRAudioFrame frame = FrameOf(48000, 2);
    aux->read_playout(&frame);
    if (frame.samples_per_channel() > 0) {
      EXPECT_EQ(frame.samples_per_channel(), 480u);
      ++blocks;
    }
  }
  EXPECT_EQ(blocks, 13);
}

TEST_F(AuxInterfaceTest, ProgressOnTheInjectedClockIsFlooredAtZero) {
  auto aux = MakeFile("sine48_stereo.wav", true, false);
  int64_t now = 1000;
  aux->set_clock_for_testing([&now] { return now; });
  aux->set_value(kAuxOptProgressInterval, VaeValue(int64_t{100}));
  ASSERT_EQ(aux->start_aux_stream(), 0);
  std::vector<int16_t> unused =
      ReadPlayoutUntilEnd(aux.get(), &sink_, 1);  // first block
  now += 100;
  unused = ReadPlayoutUntilEnd(aux.get(), &sink_, 1);
  now += 50;
  unused = ReadPlayoutUntilEnd(aux.get(), &sink_, 1);
  aux->stop_aux_stream();
  std::lock_guard<std::mutex> lock(sink_.mutex);
  // One report per interval; the reader runs ahead of playout by what the
  // rings hold, which the report takes off (never below 0).
  ASSERT_EQ(sink_.progress.size(), 2u);
  for (int64_t p : sink_.progress) {
    EXPECT_GE(p, 0);
    EXPECT_LE(p, 2000);
  }
}

TEST_F(AuxInterfaceTest, PulledPcmFillsTheRingsAndBadPullsAreRetried) {
  VaeAuxInterface aux("", kAuxStreamPcmPull, nullptr, 1);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  EXPECT_EQ(aux.start_aux_stream(), -1);  // no sink
  {
    std::lock_guard<std::mutex> lock(sink_.mutex);
    sink_.pull_samples.assign(960, 42);
    // A format of less than one sample per 10 ms is refused.
    sink_.pull_rate = 40;
    sink_.pull_channels = 1;
  }
  aux.set_aux_stream_sink(&sink_);
  ASSERT_EQ(aux.start_aux_stream(), 0);
  for (;;) {
    std::lock_guard<std::mutex> lock(sink_.mutex);
    if (sink_.pulls >= 2)
      break;
  }
  EXPECT_EQ(aux.playout_ring_samples(), 0);
  {
    std::lock_guard<std::mutex> lock(sink_.mutex);
    sink_.pull_rate = 48000;
    sink_.pull_channels = 2;
  }
  NBRAudioFrame frame = FrameOf(48000, 2);
  for (long i = 0; i < 50000000 && frame.samples_per_channel() == 0; ++i) {
    aux.read_playout(&frame);
    std::this_thread::yield();
  }
  ASSERT_EQ(frame.samples_per_channel(), 480u);
  EXPECT_EQ(frame.data()[0], 42);
  aux.stop_aux_stream();
  EXPECT_EQ(aux.state(), kAuxStateStopped);
}

TEST_F(AuxInterfaceTest, FormatIsRefusedOnceStartedAndIgnoredForFiles) {
  VaeAuxInterface aux("", kAuxStreamPcmPush, nullptr, 1);
  VexoAudioStreamFormat format;
  format.sample_rate = 16000;
  format.channel_num = 1;
  EXPECT_EQ(aux.set_aux_stream_format(format), 0);
  EXPECT_EQ(aux.get_aux_stream_format().sample_rate, 16000);
  EXPECT_EQ(aux.get_aux_stream_format().frame_duration_ms, 20);
  aux.set_value(kAuxOptPlayout, VaeValue(true));
  ASSERT_EQ(aux.start_aux_stream(), 0);
  EXPECT_EQ(aux.set_aux_stream_format(format), -3);
  auto file = MakeFile("sine44.wav", true, false);
  EXPECT_EQ(file->set_aux_stream_format(format), 0);
  EXPECT_EQ(file->get_aux_stream_format().sample_rate, 48000);
}

}  // namespace
}  // namespace nbr
