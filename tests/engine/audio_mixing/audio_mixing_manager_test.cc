#include "engine/audio_mixing/audio_mixing_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {
namespace {

const SourceLocation kMixTestHere("audio_mixing_manager_test", 1);

// An aux stream that keeps its options and records what it was told. A
// started stream counts as running (playing or paused) until it is stopped.
class ScriptedAuxStream : public VexoAudioAuxStream {
 public:
  explicit ScriptedAuxStream(std::string name) : name_(std::move(name)) {}

  const char* get_name() const override { return name_.c_str(); }
  void set_gain(int32_t gain) override {
    std::lock_guard<std::mutex> lock(mutex_);
    gain_ = gain;
  }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (key == kAuxOptionPosition && refuse_position_)
      return -1;
    values_[key] = value;
    return 0;
  }
  int32_t get_value(int32_t key, VaeValue* value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
      return -1;
    *value = it->second;
    return 0;
  }
  int32_t pause_stream() override { return Call("pause"); }
  int32_t resume_stream() override { return Call("resume"); }
  int32_t preload_stream() override {
    Call("preload");
    std::lock_guard<std::mutex> lock(mutex_);
    if (preload_result_ == 0)
      values_[kAuxOptionPreloaded] = VaeValue(true);
    return preload_result_;
  }
  int32_t start_stream() override {
    Call("start");
    std::lock_guard<std::mutex> lock(mutex_);
    values_[kAuxOptionRunning] = VaeValue(true);
    return 0;
  }
  int32_t stop_stream() override {
    Call("stop");
    std::lock_guard<std::mutex> lock(mutex_);
    values_[kAuxOptionRunning] = VaeValue(false);
    return 0;
  }
  void set_aux_stream_sink(IVexoAudioAuxSink* sink) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
  }
  void set_aux_stream_source_path(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
  }
  int32_t push_audio_frame(const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    pushed_.push_back(buffer);
    int32_t kind = -1;
    auto it = values_.find(kAuxOptionKind);
    if (it != values_.end())
      kind = it->second.AsInt32();
    return kind == kAuxKindPcmPushed ? 0 : -1;
  }
  AuxStreamStats get_report_stats() override { return AuxStreamStats(); }

  int32_t Call(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(name);
    return 0;
  }
  void SetOption(int32_t key, const VaeValue& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
  }
  bool HasOption(int32_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.count(key) != 0;
  }
  VaeValue Option(int32_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_[key];
  }

  std::string name_;
  std::mutex mutex_;
  std::map<int32_t, VaeValue> values_;
  std::vector<std::string> calls_;
  std::vector<VaeAudioBuffer> pushed_;
  std::string path_;
  int32_t gain_ = -1;
  int32_t preload_result_ = 0;
  bool refuse_position_ = false;
  IVexoAudioAuxSink* sink_ = nullptr;
};

class ScriptedAuxFactory : public VexoAudioAuxStreamFactory {
 public:
  VexoAudioAuxStream* create_aux_stream(const char* name) override {
    if (refuse)
      return nullptr;
    auto* stream = new ScriptedAuxStream(name);
    ++created;
    last = stream;
    return stream;
  }
  void destroy_aux_stream(VexoAudioAuxStream* stream) override {
    ++destroyed;
    if (last == stream)
      last = nullptr;
    delete stream;
  }

  bool refuse = false;
  int created = 0;
  int destroyed = 0;
  ScriptedAuxStream* last = nullptr;
};

class AudioMixingManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    MessageBus::SubscribeAnonymous(
        kBusEngineCallback,
        [this](const BusMessage& m) {
          Record("state " + std::to_string(BusValueAt<int32_t>(m, 2)) + " " +
                 std::to_string(BusValueAt<int32_t>(m, 3)) + " " +
                 std::to_string(BusValueAt<int32_t>(m, 4)));
        },
        context_);
    MessageBus::SubscribeAnonymous(
        kBusEngineDataCallback,
        [this](const BusMessage& m) {
          Record("progress " + std::to_string(BusValueAt<int32_t>(m, 2)) + " " +
                 std::to_string(BusValueAt<int64_t>(m, 3)));
        },
        context_);
    manager_ = std::make_unique<AudioMixingManager>(context_, &factory_);
  }
  void TearDown() override {
    manager_.reset();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
  }

  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  // Waits for the worker queue, then hands back and forgets the records.
  std::vector<std::string> Take() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(events_);
    return taken;
  }
  void Drain() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    ASSERT_TRUE(queue && queue->PostTaskAndWait(kMixTestHere, [] {}));
  }
  static std::string State(int id, int state, int error) {
    return "state " + std::to_string(id) + " " + std::to_string(state) + " " +
           std::to_string(error);
  }
  // Starts `id` and lets its stream report the file opened.
  ScriptedAuxStream* StartPlaying(int id,
                                  const char* path,
                                  vexortc::AudioMixingConfig config = {}) {
    manager_->startAudioMixing(id, path, config);
    Drain();
    ScriptedAuxStream* stream = factory_.last;
    if (stream != nullptr)
      manager_->on_aux_file_opened(stream, true);
    return stream;
  }

  EngineContextRef context_;
  ScriptedAuxFactory factory_;
  std::unique_ptr<AudioMixingManager> manager_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

using vexortc::kAudioMixingErrorIdNotFound;
using vexortc::kAudioMixingStateFailed;

TEST_F(AudioMixingManagerTest, OperationsOnUnknownIdReportIdNotFound) {
  manager_->stopAudioMixing(4);
  manager_->pauseAudioMixing(4);
  manager_->resumeAudioMixing(4);
  manager_->unloadAudioMixing(4);
  manager_->setAudioMixingPosition(4, 10);
  manager_->disableAudioMixingFrame(4);
  EXPECT_EQ(manager_->getAudioMixingDuration(4), -1);
  EXPECT_EQ(manager_->getAudioMixingCurrentPosition(4), -1);
  EXPECT_EQ(manager_->getAudioTrackCount(4), -1);
  std::vector<std::string> expected(
      9, State(4, kAudioMixingStateFailed, kAudioMixingErrorIdNotFound));
  EXPECT_EQ(Take(), expected);
}

TEST_F(AudioMixingManagerTest, StartWritesOptionsAndPlaysUntilFinished) {
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePublish;
  config.play_count = 1;
  config.position = 0;
  config.callback_on_progress_interval = 0;
  ScriptedAuxStream* stream = StartPlaying(7, "/tmp/tone.wav", config);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(7, 1, 0)}));
  EXPECT_EQ(stream->name_, "/tmp/tone.wav");
  EXPECT_EQ(stream->path_, "/tmp/tone.wav");
  EXPECT_EQ(stream->Option(kAuxOptionKind).AsInt32(), kAuxKindFile);
  EXPECT_EQ(stream->Option(kAuxOptionLoop).AsInt32(), 0);
  EXPECT_TRUE(stream->Option(kAuxOptionPublish).AsBool());
  EXPECT_FALSE(stream->Option(kAuxOptionPlayout).AsBool());
  EXPECT_EQ(stream->Option(kAuxOptionMixId).AsInt32(), 7);
  EXPECT_FALSE(stream->HasOption(kAuxOptionPosition));
  EXPECT_FALSE(stream->HasOption(kAuxOptionProgressInterval));
  EXPECT_EQ(stream->sink_, manager_.get());
  EXPECT_EQ(stream->gain_, -1);  // only a preload sets the gain

  manager_->on_aux_mixing_progress(stream, 1500);
  manager_->on_aux_mixing_end(stream);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"progress 7 1500", State(7, 5, 0)}));
  EXPECT_EQ(factory_.destroyed, 1);
  manager_->stopAudioMixing(7);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(7, 4, 3)}));
}

TEST_F(AudioMixingManagerTest, StartConfigTable) {
  struct Case {
    int play_count;
    int position;
    int64_t interval;
    int loop;
    bool has_position;
    bool has_interval;
  };
  const Case cases[] = {
      {1, 0, 0, 0, false, false},
      {0, 1, 100, -1, true, true},
      {-5, 2000, -1, -6, true, false},
  };
  int id = 0;
  for (const Case& c : cases) {
    vexortc::AudioMixingConfig config;
    config.play_count = c.play_count;
    config.position = c.position;
    config.callback_on_progress_interval = c.interval;
    manager_->startAudioMixing(++id, "a.wav", config);
    Drain();
    ScriptedAuxStream* stream = factory_.last;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Option(kAuxOptionLoop).AsInt32(), c.loop);
    EXPECT_EQ(stream->HasOption(kAuxOptionPosition), c.has_position);
    if (c.has_position) {
      EXPECT_EQ(stream->Option(kAuxOptionPosition).AsInt32(), c.position);
    }
    EXPECT_EQ(stream->HasOption(kAuxOptionProgressInterval), c.has_interval);
  }
}

TEST_F(AudioMixingManagerTest, RestartWhilePlayingReusesTheStream) {
  ScriptedAuxStream* stream = StartPlaying(1, "a.wav");
  Take();
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePlayout;
  manager_->startAudioMixing(1, "b.wav", config);
  Drain();
  EXPECT_EQ(factory_.created, 1);
  EXPECT_EQ(stream->path_, "b.wav");
  EXPECT_TRUE(stream->Option(kAuxOptionPlayout).AsBool());
  manager_->on_aux_file_opened(stream, true);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(1, 3, 0), State(1, 1, 0)}));
}

TEST_F(AudioMixingManagerTest, PreloadThenStartSameOrOtherPath) {
  manager_->preloadAudioMixing(2, "p.wav");
  Drain();
  ScriptedAuxStream* stream = factory_.last;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->gain_, 100);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(2, 0, 0)}));
  // Not started yet: the getters need a running mixing.
  EXPECT_EQ(manager_->getAudioMixingDuration(2), -1);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(2, 4, 10)}));

  manager_->startAudioMixing(2, "other.wav", {});
  EXPECT_EQ(Take(), (std::vector<std::string>{State(2, 4, 6)}));
  EXPECT_EQ(factory_.last, stream);

  manager_->startAudioMixing(2, "p.wav", {});
  Drain();
  manager_->on_aux_file_opened(stream, true);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(2, 1, 0)}));
  EXPECT_EQ(factory_.created, 1);
}

TEST_F(AudioMixingManagerTest, PreloadAndStartFailures) {
  factory_.refuse = true;
  manager_->preloadAudioMixing(1, "x.wav");
  manager_->startAudioMixing(2, nullptr, {});
  manager_->enableAudioMixingFrame(3, vexortc::kAudioMixingTypePublish);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(1, 4, 1), State(2, 4, 2),
                                              State(3, 4, 2)}));
  factory_.refuse = false;
  // The stream cannot open the (empty) path: the entry goes.
  manager_->startAudioMixing(2, nullptr, {});
  Drain();
  ScriptedAuxStream* stream = factory_.last;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->path_, "");
  manager_->on_aux_file_opened(stream, false);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(2, 4, 2)}));
  EXPECT_EQ(factory_.destroyed, 1);
}

TEST_F(AudioMixingManagerTest, ChecksOfTheTuningOperations) {
  ScriptedAuxStream* stream = StartPlaying(1, "a.wav");
  stream->SetOption(kAuxOptionTrackCount, VaeValue(int32_t{2}));
  stream->SetOption(kAuxOptionDuration, VaeValue(int32_t{9000}));
  Take();
  manager_->setAudioMixingVolume(1, 0, vexortc::kAudioMixingTypePlayout);
  manager_->setAudioMixingVolume(1, 400, vexortc::kAudioMixingTypePublish);
  manager_->setAudioMixingVolume(1, 401, vexortc::kAudioMixingTypePublish);
  manager_->setAudioMixingVolume(1, -1, vexortc::kAudioMixingTypePublish);
  manager_->setAudioMixingVolume(1, 50,
                                 static_cast<vexortc::AudioMixingType>(3));
  manager_->setAudioMixingPitch(1, -12);
  manager_->setAudioMixingPitch(1, 13);
  manager_->selectAudioTrack(1, 0);
  manager_->selectAudioTrack(1, 3);
  manager_->selectAudioTrack(1, 2);
  manager_->setAudioMixingDualMonoMode(
      1, static_cast<vexortc::AudioMixingDualMonoMode>(4));
  EXPECT_EQ(Take(), (std::vector<std::string>{State(1, 4, 5), State(1, 4, 5),
                                              State(1, 4, 8), State(1, 4, 9),
                                              State(1, 4, 9)}));
  EXPECT_EQ(stream->Option(kAuxOptionPlayoutVolume).AsInt32(), 0);
  EXPECT_EQ(stream->Option(kAuxOptionPublishVolume).AsInt32(), 400);
  EXPECT_EQ(stream->gain_, -1);
  EXPECT_EQ(stream->Option(kAuxOptionPitch).AsInt32(), -12);
  EXPECT_EQ(stream->Option(kAuxOptionAudioTrack).AsInt32(), 2);
  EXPECT_EQ(stream->Option(kAuxOptionDualMonoMode).AsInt32(), 0);

  EXPECT_EQ(manager_->setAudioMixingPlaybackSpeed(1, 49), 11);
  EXPECT_EQ(manager_->setAudioMixingPlaybackSpeed(1, 201), 11);
  EXPECT_EQ(manager_->setAudioMixingPlaybackSpeed(1, 50), 0);
  EXPECT_EQ(manager_->setAudioMixingPlaybackSpeed(1, 200), 0);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{State(1, 4, 11), State(1, 4, 11)}));
  EXPECT_EQ(stream->Option(kAuxOptionSpeed).AsInt32(), 200);

  stream->refuse_position_ = true;
  manager_->setAudioMixingPosition(1, 100);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(1, 4, 4)}));

  // Paused still counts as running: the getters answer.
  manager_->pauseAudioMixing(1);
  manager_->pauseAudioMixing(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(1, 2, 0), State(1, 2, 0)}));
  EXPECT_EQ(manager_->getAudioMixingDuration(1), 9000);
  EXPECT_EQ(manager_->getAudioTrackCount(1), 2);
}

TEST_F(AudioMixingManagerTest, GetterOnTheWorkerQueueRunsInline) {
  ScriptedAuxStream* stream = StartPlaying(1, "a.wav");
  stream->SetOption(kAuxOptionPosition, VaeValue(int32_t{1234}));
  int seen = 0;
  std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
  ASSERT_TRUE(queue->PostTaskAndWait(kMixTestHere, [&] {
    seen = manager_->getAudioMixingCurrentPosition(1);
  }));
  EXPECT_EQ(seen, 1234);
}

TEST_F(AudioMixingManagerTest, GettersAfterTheWorkerQueueStoppedFail) {
  ScriptedAuxStream* stream = StartPlaying(1, "a.wav");
  stream->SetOption(kAuxOptionDuration, VaeValue(int32_t{0}));
  Take();
  context_.GetWorkerQueue().lock()->Stop();
  // -1, not 0 (a duration): nothing ran.
  EXPECT_EQ(manager_->getAudioMixingDuration(1), -1);
  EXPECT_EQ(manager_->setAudioMixingPlaybackSpeed(1, 100), -1);
}

TEST_F(AudioMixingManagerTest, PcmMixingLifecycle) {
  std::vector<uint8_t> samples(1920, 1);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 48000;
  builder.channel = 2;
  builder.data = samples.data();
  builder.data_size = static_cast<int64_t>(samples.size());
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  ASSERT_NE(frame, nullptr);

  EXPECT_EQ(manager_->pushAudioMixingFrame(5, frame), -1);
  manager_->enableAudioMixingFrame(5, vexortc::kAudioMixingTypePublish);
  manager_->enableAudioMixingFrame(5, vexortc::kAudioMixingTypePlayout);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(5, 6, 0), State(5, 6, 0)}));
  ScriptedAuxStream* stream = factory_.last;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(factory_.created, 1);
  EXPECT_EQ(stream->name_, "pcm_mixing_stream_5");
  EXPECT_FALSE(stream->Option(kAuxOptionPublish).AsBool());
  EXPECT_TRUE(stream->Option(kAuxOptionPlayout).AsBool());
  EXPECT_EQ(stream->calls_, (std::vector<std::string>{"start"}));

  EXPECT_EQ(manager_->pushAudioMixingFrame(5, nullptr), -1);
  EXPECT_EQ(manager_->pushAudioMixingFrame(5, frame), 0);
  ASSERT_EQ(stream->pushed_.size(), 1u);
  const VaeAudioBuffer& pushed = stream->pushed_[0];
  EXPECT_EQ(pushed.length, 1920u);
  EXPECT_EQ(pushed.format.sample_rate, 48000);
  EXPECT_EQ(pushed.format.channel_num, 2);
  EXPECT_EQ(pushed.format.codec_type, 10000);
  EXPECT_EQ(pushed.format.bitrate_bps, 64000);

  // File operations refuse a PCM mixing; volume acts on it.
  manager_->stopAudioMixing(5);
  manager_->startAudioMixing(5, "a.wav", {});
  manager_->setAudioMixingVolume(5, 80, vexortc::kAudioMixingTypePlayout);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(5, 4, 7), State(5, 4, 7)}));
  EXPECT_EQ(stream->Option(kAuxOptionPlayoutVolume).AsInt32(), 80);

  manager_->disableAudioMixingFrame(5);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(5, 7, 0)}));
  EXPECT_EQ(factory_.destroyed, 1);
  EXPECT_EQ(manager_->pushAudioMixingFrame(5, frame), -1);

  // A file mixing refuses the PCM operations and a pushed frame.
  StartPlaying(6, "a.wav");
  Take();
  manager_->enableAudioMixingFrame(6, vexortc::kAudioMixingTypePublish);
  manager_->disableAudioMixingFrame(6);
  EXPECT_EQ(Take(), (std::vector<std::string>{State(6, 4, 7), State(6, 4, 7)}));
  EXPECT_NE(manager_->pushAudioMixingFrame(6, frame), 0);
  frame->release();
}

// Pushes on an application thread while the worker queue enables and
// disables the mixing: each push either reaches a live stream or fails.
TEST_F(AudioMixingManagerTest, PushRacesEnableAndDisable) {
  std::vector<uint8_t> samples(1920, 0);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 48000;
  builder.channel = 2;
  builder.data = samples.data();
  builder.data_size = static_cast<int64_t>(samples.size());
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  ASSERT_NE(frame, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> other_results{0};
  std::thread pusher([&] {
    while (!done) {
      const int result = manager_->pushAudioMixingFrame(9, frame);
      if (result != 0 && result != -1)
        ++other_results;
    }
  });
  for (int i = 0; i < 50; ++i) {
    manager_->enableAudioMixingFrame(9, vexortc::kAudioMixingTypePublish);
    manager_->disableAudioMixingFrame(9);
  }
  Drain();
  done = true;
  pusher.join();
  EXPECT_EQ(other_results.load(), 0);
  EXPECT_EQ(factory_.created, 50);
  EXPECT_EQ(factory_.destroyed, 50);
  EXPECT_EQ(manager_->pushAudioMixingFrame(9, frame), -1);
  frame->release();
}

TEST_F(AudioMixingManagerTest, DestructionDestroysStreamsSilently) {
  StartPlaying(1, "a.wav");
  manager_->enableAudioMixingFrame(2, vexortc::kAudioMixingTypePublish);
  Take();
  std::vector<AuxStreamStats> stats(5);
  manager_->CollectAuxStreamStats(&stats);
  EXPECT_EQ(stats.size(), 2u);
  ScriptedAuxStream* stream = factory_.last;
  manager_.reset();
  EXPECT_EQ(factory_.destroyed, 2);
  (void)stream;
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace vexo
