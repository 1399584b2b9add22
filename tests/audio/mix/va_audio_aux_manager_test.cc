#include "audio/va_audio_aux_manager.h"

#include <stdio.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/va_audio_aux_interface.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "tests/audio/mix/aux_fixtures.h"

namespace nbr {
namespace {

using aux_test_fixtures::Fixture;
using aux_test_fixtures::FixtureDir;

std::vector<int16_t> FfmpegAmix(const std::vector<std::string>& paths) {
  std::string command = "ffmpeg -hide_banner -loglevel error ";
  for (const std::string& p : paths)
    command += "-i '" + p + "' ";
  command += "-filter_complex amix=inputs=" + std::to_string(paths.size()) +
             ":normalize=0:duration=longest -f s16le -ar 48000 -ac 2 -";
  std::vector<int16_t> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return samples;
  int16_t block[4096];
  size_t n;
  while ((n = fread(block, sizeof(int16_t), 4096, pipe)) > 0)
    samples.insert(samples.end(), block, block + n);
  pclose(pipe);
  return samples;
}

// A started push stream holding `blocks` 10 ms blocks of `value`.
std::unique_ptr<VaeAuxInterface> PushStream(int16_t value,
                                            int blocks,
                                            bool playout,
                                            bool publish) {
  auto aux =
      std::make_unique<VaeAuxInterface>("", kAuxStreamPcmPush, nullptr, 1);
  aux->set_value(kAuxOptPlayout, VaeValue(playout));
  aux->set_value(kAuxOptPublish, VaeValue(publish));
  EXPECT_EQ(aux->start_aux_stream(), 0);
  std::vector<int16_t> block(960, value);
  for (int i = 0; i < blocks; ++i) {
    VexoAudioStreamBuffer buffer;
    buffer.data = block.data();
    buffer.length = block.size() * 2;
    buffer.format.sample_rate = 48000;
    buffer.format.channel_num = 2;
    EXPECT_EQ(aux->push_pcm(buffer), 0);
  }
  return aux;
}

NBRAudioFrame OutputFrame() {
  NBRAudioFrame frame;
  frame.set_sample_rate_hz(48000);
  frame.set_num_channels(2);
  return frame;
}

TEST(AudioBufferPoolTest, UnitsAreReusedWhenFreeAndCappedByCapacity) {
  NBRAudioBufferPool pool(2, 1920);
  auto a = pool.Get();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->frame()->capacity(), 1920u);
  auto b = pool.Get();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.Get(), nullptr);
  NBRAudioFrameMemory* raw = a.get();
  a.reset();
  EXPECT_EQ(pool.Get().get(), raw);
  // Reserve goes beyond the capacity.
  pool.Reserve(3);
  EXPECT_EQ(pool.created(), 5u);
  std::vector<std::shared_ptr<NBRAudioFrameMemory>> held;
  for (auto u = pool.Get(); u != nullptr; u = pool.Get())
    held.push_back(u);
  EXPECT_EQ(held.size(), 4u);  // b is still held
}

TEST(AudioBufferPoolTest, UnitsOutliveThePool) {
  std::shared_ptr<NBRAudioFrameMemory> kept;
  {
    NBRAudioBufferPool pool(1);
    kept = pool.Get();
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->memory_type(), kMemoryTypeAudio);
}

class AuxManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = VaeAuxManager::instance();
    ASSERT_EQ(manager_->stream_count(), 0u);
  }
  void TearDown() override { EXPECT_EQ(manager_->stream_count(), 0u); }
  VaeAuxManager* manager_ = nullptr;
};

TEST_F(AuxManagerTest, NothingPlayingGives1003AndAMutedFrame) {
  NBRAudioFrame frame = OutputFrame();
  frame.Reserve(1920);
  frame.mutable_data()[0] = 99;
  EXPECT_EQ(manager_->mix_playout(&frame), 1003);
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(frame.data()[0], 0);
  NBRBufferBatch batch;
  NBRAudioPullRequest request;
  EXPECT_EQ(manager_->pull_publish_buffers(batch, request), 0);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(manager_->instance(), VaeAuxManager::instance());
}

TEST_F(AuxManagerTest, OnlyTheFirstTwentyStreamsInStartOrderAreMixed) {
  std::vector<std::unique_ptr<VaeAuxInterface>> streams;
  int expected = 0;
  for (int i = 0; i < 25; ++i) {
    const int16_t value = static_cast<int16_t>(i < 20 ? i + 1 : 500);
    if (i < 20)
      expected += value;
    streams.push_back(PushStream(value, 1, true, false));
  }
  EXPECT_EQ(manager_->stream_count(), 25u);
  NBRAudioFrame frame = OutputFrame();
  ASSERT_EQ(manager_->mix_playout(&frame), 0);
  ASSERT_EQ(frame.samples_per_channel(), 480u);
  EXPECT_EQ(frame.data()[0], expected);
  EXPECT_EQ(frame.data()[959], expected);
  // A stream that gives nothing leaves its place to the next one.
  streams[0]->set_value(kAuxOptHold, VaeValue(true));
  streams[25 - 1]->set_value(kAuxOptHold, VaeValue(true));
  for (auto& s : streams) {
    std::vector<int16_t> block(960, 0);
    VexoAudioStreamBuffer buffer;
    buffer.data = block.data();
    buffer.length = 1920;
    buffer.format.sample_rate = 48000;
    buffer.format.channel_num = 2;
    s->push_pcm(buffer);
  }
  // Streams 1 to 19 give zeros; stream 20 joins with the 500 block it
  // still held.
  ASSERT_EQ(manager_->mix_playout(&frame), 0);
  EXPECT_EQ(frame.data()[0], 500);
  streams.clear();
}

TEST_F(AuxManagerTest, PlayoutMixEqualsFfmpegAmix) {
  std::string error;
  ASSERT_FALSE(FixtureDir(&error).empty()) << error;
  const std::vector<std::string> paths = {Fixture("tone660.wav"),
                                          Fixture("short250.wav")};
  std::vector<std::unique_ptr<VaeAuxInterface>> streams;
  for (const std::string& path : paths) {
    auto aux =
        std::make_unique<VaeAuxInterface>(path, kAuxStreamFile, nullptr, 1);
    aux->set_value(kAuxOptPlayout, VaeValue(true));
    ASSERT_EQ(aux->preload_aux_stream(), 0);
    ASSERT_EQ(aux->start_aux_stream(), 0);
    streams.push_back(std::move(aux));
  }
  std::vector<int16_t> mixed;
  for (;;) {
    NBRAudioFrame frame = OutputFrame();
    if (manager_->mix_playout(&frame) != 0)
      break;
    mixed.insert(mixed.end(), frame.data(),
                 frame.data() + frame.samples_per_channel() * 2);
  }
  const std::vector<int16_t> expected = FfmpegAmix(paths);
  ASSERT_EQ(mixed.size(), expected.size());
  EXPECT_TRUE(mixed == expected);
  streams.clear();
}

TEST_F(AuxManagerTest, PublishBuffersCarryTheirNameSetsInStep) {
  auto a = PushStream(11, 2, false, true);
  a->add_input_stream_name_for_mix("main");
  a->add_input_stream_name_for_mix("screen");
  a->add_input_stream_name_for_mix("main");
  auto silent = PushStream(0, 0, false, true);  // enabled, ring empty
  silent->add_input_stream_name_for_mix("never");
  auto playout_only = PushStream(5, 2, true, false);
  auto b = PushStream(22, 2, false, true);
  b->add_input_stream_name_for_mix("main");

  NBRBufferBatch batch;
  NBRAudioPullRequest request;
  request.sample_rate = 16000;
  request.channels = 1;
  ASSERT_EQ(manager_->pull_publish_buffers(batch, request), 0);
  ASSERT_EQ(batch.size(), 2u);
  ASSERT_EQ(request.name_sets.size(), 2u);
  EXPECT_EQ(request.name_sets[0], (std::set<std::string>{"main", "screen"}));
  EXPECT_EQ(request.name_sets[1], (std::set<std::string>{"main"}));
  const NBRBuffer& first = *batch.front();
  EXPECT_EQ(first.kind(), kRawAudio);
  NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(first.memory(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->sample_rate_hz(), 16000);
  EXPECT_EQ(frame->num_channels(), 1u);
  EXPECT_EQ(frame->samples_per_channel(), 160u);
  batch.clear();
  a->clear_input_stream_name_for_mix();
  EXPECT_TRUE(a->input_stream_names_for_mix().empty());
}

TEST_F(AuxManagerTest, HeldPoolUnitsLimitPublishBuffers) {
  std::vector<std::unique_ptr<VaeAuxInterface>> streams;
  for (int i = 0; i < 22; ++i)
    streams.push_back(PushStream(1, 3, false, true));
  NBRBufferBatch held;
  NBRAudioPullRequest request;
  ASSERT_EQ(manager_->pull_publish_buffers(held, request), 0);
  EXPECT_EQ(held.size(), 20u);
  NBRBufferBatch more;
  NBRAudioPullRequest again;
  ASSERT_EQ(manager_->pull_publish_buffers(more, again), 0);
  EXPECT_TRUE(more.empty());
  // Released units serve the next pull; the skipped streams kept their
  // audio.
  held.clear();
  ASSERT_EQ(manager_->pull_publish_buffers(more, again), 0);
  EXPECT_EQ(more.size(), 20u);
  more.clear();
  streams.clear();
}

TEST_F(AuxManagerTest, LoudnessSettingsReachPlayingAndLaterStreams) {
  VaeLoudnormSettings settings;
  settings.enabled = true;
  settings.aux_target_loudness = -20;
  settings.aux_max_gain = 6;
  settings.aux_min_gain = -12;
  settings.vocal_target_loudness = -5;  // not taken by the manager
  auto before = PushStream(1000, 1, true, false);
  before->set_value(kAuxOptLoudness, VaeValue(-30.0f));
  manager_->set_loudnorm_settings(settings);
  EXPECT_EQ(manager_->loudnorm_settings().vocal_target_loudness, -16);
  auto after = PushStream(1000, 1, true, false);
  after->set_value(kAuxOptLoudness, VaeValue(-30.0f));
  // +10 dB wanted, clamped to +6 dB: x1.995 on both streams.
  NBRAudioFrame frame = OutputFrame();
  ASSERT_EQ(manager_->mix_playout(&frame), 0);
  EXPECT_NEAR(frame.data()[0], 2 * 1995, 4);
  settings.enabled = false;
  manager_->set_loudnorm_settings(settings);
}

// The manager's pull thread mixes and pulls while streams start, receive
// pushes, change options and stop on other threads (run under TSan).
TEST_F(AuxManagerTest, ConcurrentStreamsAndPulls) {
  std::string error;
  ASSERT_FALSE(FixtureDir(&error).empty()) << error;
  std::atomic<bool> stop{false};
  std::thread puller([&] {
    while (!stop.load()) {
      NBRAudioFrame frame = OutputFrame();
      manager_->mix_playout(&frame);
      NBRBufferBatch batch;
      NBRAudioPullRequest request;
      manager_->pull_publish_buffers(batch, request);
    }
  });
  std::thread pusher([&] {
    for (int round = 0; round < 20; ++round) {
      auto aux = PushStream(static_cast<int16_t>(round), 3, true, true);
      aux->set_value(kAuxOptPlayoutVolume, VaeValue(int32_t{80}));
      aux->set_value(kAuxOptDualMonoMode, VaeValue(int32_t{3}));
      aux->pause_aux_stream();
      aux->resume_aux_stream();
      aux->stop_aux_stream();
    }
  });
  for (int round = 0; round < 5; ++round) {
    auto file = std::make_unique<VaeAuxInterface>(Fixture("short250.wav"),
                                                  kAuxStreamFile, nullptr, 1);
    file->set_value(kAuxOptPlayout, VaeValue(true));
    file->set_value(kAuxOptPublish, VaeValue(true));
    ASSERT_EQ(file->start_aux_stream(), 0);
    file->set_value(kAuxOptPosition, VaeValue(int32_t{100}));
    file->get_value(kAuxOptPosition);
    file->get_aux_stream_stats();
    file->stop_aux_stream();
  }
  pusher.join();
  stop.store(true);
  puller.join();
}

// A puller that hands its buffers back gets the same buffer objects again,
// refilled and reset; buffers of another kind are dropped; the recycled
// buffers hold no frame units, so the pool serves the next pull in full.
TEST_F(AuxManagerTest, RecycledPublishBuffersAreRefilledAndFreeTheirUnits) {
  std::vector<std::unique_ptr<VaeAuxInterface>> streams;
  for (int i = 0; i < 22; ++i)
    streams.push_back(PushStream(static_cast<int16_t>(i + 1), 3, false, true));
  NBRBufferBatch recycled;
  NBRBufferBatch batch;
  NBRAudioPullRequest request;
  request.recycled = &recycled;
  ASSERT_EQ(manager_->pull_publish_buffers(batch, request), 0);
  ASSERT_EQ(batch.size(), 20u);
  std::vector<const NBRBuffer*> first;
  for (const auto& buffer : batch)
    first.push_back(buffer.get());
  RecyclePulledBuffers(&batch, &recycled);
  EXPECT_TRUE(batch.empty());
  ASSERT_EQ(recycled.size(), 20u);
  for (const auto& buffer : recycled)
    EXPECT_TRUE(buffer->memories().empty());
  // Stale state on a recycled buffer, and a buffer of another kind first.
  recycled.back()->set_timestamp_ns(77);
  recycled.back()->set_side_data(5, 6);
  recycled.back()->raw_audio_info()->spare_value = 9;
  recycled.push_front(std::make_unique<NBRBuffer>(kRawVideo));
  request.name_sets.clear();
  ASSERT_EQ(manager_->pull_publish_buffers(batch, request), 0);
  ASSERT_EQ(batch.size(), 20u);
  EXPECT_TRUE(recycled.empty());
  size_t n = 0;
  for (const auto& buffer : batch) {
    EXPECT_EQ(buffer.get(), first[n]) << n;
    EXPECT_EQ(buffer->kind(), kRawAudio);
    EXPECT_EQ(buffer->timestamp_ns(), 0);
    EXPECT_TRUE(buffer->side_data_ref().empty());
    EXPECT_EQ(buffer->raw_audio_info()->spare_value, 0);
    EXPECT_EQ(buffer->raw_audio_info()->sample_rate, 48000);
    EXPECT_EQ(buffer->raw_audio_info()->channels, 2);
    ASSERT_EQ(buffer->memories().size(), 1u);
    NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(buffer->memory(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->samples_per_channel(), 480u);
    EXPECT_EQ(frame->data()[0], static_cast<int16_t>(n + 1));
    ++n;
  }
  // A bound on what is kept; without a place to keep them they are freed.
  RecyclePulledBuffers(&batch, &recycled, 4);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(recycled.size(), 4u);
  batch.push_back(std::make_unique<NBRBuffer>(kRawAudio));
  RecyclePulledBuffers(&batch, nullptr);
  EXPECT_TRUE(batch.empty());
  streams.clear();
}

}  // namespace
}  // namespace nbr
