#include "engine/audio_mixing/audio_effect_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/va_audio_aux_manager.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"
#include "tests/audio/mix/aux_fixtures.h"

namespace vexo {
namespace {

const SourceLocation kEffectTestHere("audio_effect_player_test", 1);

// An aux stream that keeps its options and records what it is told.
class EffectTestStream : public VexoAudioAuxStream {
 public:
  explicit EffectTestStream(std::string name) : name_(std::move(name)) {}
  const char* get_name() const override { return name_.c_str(); }
  void set_gain(int32_t gain) override {
    std::lock_guard<std::mutex> lock(mutex_);
    gain_ = gain;
  }
  int32_t get_gain() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return gain_;
  }
  int32_t set_stream_format(const VaeAudioFormat& format) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (format.sample_rate == refused_rate_)
      return -2;
    format_ = format;
    return 0;
  }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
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
  int32_t preload_stream() override { return Call("preload"); }
  int32_t start_stream() override {
    Call("start");
    return start_result_;
  }
  int32_t stop_stream() override { return Call("stop"); }
  void set_aux_stream_sink(IVexoAudioAuxSink* sink) override { sink_ = sink; }
  void set_aux_stream_source_path(const char* path) override { path_ = path; }
  int32_t push_audio_frame(const VaeAudioBuffer&) override { return -1; }
  AuxStreamStats get_report_stats() override { return AuxStreamStats(); }

  int32_t Call(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(name);
    return 0;
  }
  VaeValue Option(int32_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_[key];
  }

  std::string name_;
  std::mutex mutex_;
  std::map<int32_t, VaeValue> values_;
  std::vector<std::string> calls_;
  std::string path_;
  int32_t gain_ = 100;
  int32_t start_result_ = 0;
  int32_t refused_rate_ = -1;
  VaeAudioFormat format_;
  IVexoAudioAuxSink* sink_ = nullptr;
};

class EffectTestStreams : public VexoAudioAuxStreamFactory {
 public:
  VexoAudioAuxStream* create_aux_stream(const char* name) override {
    if (refuse)
      return nullptr;
    auto* stream = new EffectTestStream(name);
    stream->start_result_ = start_result;
    stream->refused_rate_ = refused_rate;
    ++created;
    last = stream;
    return stream;
  }
  void destroy_aux_stream(VexoAudioAuxStream* stream) override {
    ++destroyed;
    destroyed_calls = static_cast<EffectTestStream*>(stream)->calls_;
    if (last == stream)
      last = nullptr;
    delete stream;
  }
  bool refuse = false;
  int32_t start_result = 0;
  // set_stream_format gives -2 for this sample rate.
  int32_t refused_rate = -1;
  int created = 0;
  int destroyed = 0;
  // What the stream destroyed last was told.
  std::vector<std::string> destroyed_calls;
  EffectTestStream* last = nullptr;
};

// Records the player's callbacks as "name[ args]" texts.
class EffectPlayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    MessageBus::SubscribeAnonymous(
        kBusEngineCallback,
        [this](const BusMessage& m) {
          const int32_t* name = BusParamByName<int32_t>(m, "callback_name");
          std::string text;
          if (name == nullptr)
            return;
          switch (*name) {
            case kOnAudioMixingStateChanged:
              text = "state " +
                     std::to_string(*BusParamByName<int32_t>(m, "state")) +
                     " " + std::to_string(*BusParamByName<int32_t>(m, "error"));
              break;
            case kOnAudioMixingFinished:
              text = "mixing finished";
              break;
            case kOnAudioEffectFinished:
              text = "effect finished " +
                     std::to_string(*BusParamByName<int32_t>(m, "sound_id"));
              break;
            default:
              return;
          }
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back(text);
        },
        context_);
  }
  void TearDown() override {
    player_.reset();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  void Drain() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    ASSERT_TRUE(queue && queue->PostTaskAndWait(kEffectTestHere, [] {}));
  }
  std::vector<std::string> Take() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(events_);
    return taken;
  }

  EngineContextRef context_;
  std::unique_ptr<AudioEffectPlayer> player_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class EffectPlayerTest : public EffectPlayerFixture {
 protected:
  void SetUp() override {
    EffectPlayerFixture::SetUp();
    streams_ = std::make_shared<EffectTestStreams>();
    player_ = std::make_unique<AudioEffectPlayer>(context_, streams_);
  }
  std::shared_ptr<EffectTestStreams> streams_;
};

TEST_F(EffectPlayerTest, ResultsWithoutStreamsAndOutOfRangeVolumes) {
  struct Case {
    const char* what;
    int (*call)(AudioEffectPlayer*);
    int expected;
  };
  const Case cases[] = {
      {"pause", [](AudioEffectPlayer* p) { return p->pauseAudioMixing(); }, -6},
      {"resume", [](AudioEffectPlayer* p) { return p->resumeAudioMixing(); },
       -6},
      {"volume",
       [](AudioEffectPlayer* p) { return p->adjustAudioMixingVolume(50); }, -4},
      {"playout",
       [](AudioEffectPlayer* p) {
         return p->adjustAudioMixingPlayoutVolume(50);
       },
       -6},
      {"publish",
       [](AudioEffectPlayer* p) {
         return p->adjustAudioMixingPublishVolume(50);
       },
       -4},
      {"volume 401",
       [](AudioEffectPlayer* p) { return p->adjustAudioMixingVolume(401); },
       -2},
      {"playout -1",
       [](AudioEffectPlayer* p) {
         return p->adjustAudioMixingPlayoutVolume(-1);
       },
       -2},
      {"publish 1000",
       [](AudioEffectPlayer* p) {
         return p->adjustAudioMixingPublishVolume(1000);
       },
       -2},
      {"position",
       [](AudioEffectPlayer* p) { return p->setAudioMixingPosition(10); }, -6},
      {"duration",
       [](AudioEffectPlayer* p) { return p->getAudioMixingDuration(); }, -1},
      {"current",
       [](AudioEffectPlayer* p) { return p->getAudioMixingCurrentPosition(); },
       -1},
      {"effect volume",
       [](AudioEffectPlayer* p) { return p->getEffectVolume(2); }, -1},
      {"set effect volume",
       [](AudioEffectPlayer* p) { return p->setVolumeOfEffect(2, 10); }, -6},
      {"set effect volume 401",
       [](AudioEffectPlayer* p) { return p->setVolumeOfEffect(2, 401); }, -2},
      {"unload", [](AudioEffectPlayer* p) { return p->unloadEffect(2); }, -6},
      {"stop", [](AudioEffectPlayer* p) { return p->stopEffect(2); }, -6},
      {"pause effect", [](AudioEffectPlayer* p) { return p->pauseEffect(2); },
       -6},
      {"resume effect", [](AudioEffectPlayer* p) { return p->resumeEffect(2); },
       -6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.call(player_.get()), c.expected) << c.what;
  // Only the mixing pause and resume report, each as failed with 701.
  EXPECT_EQ(Take(), (std::vector<std::string>{"state 4 701", "state 4 701"}));
  player_->stopAudioMixing();
  EXPECT_EQ(Take(), std::vector<std::string>());
  EXPECT_EQ(streams_->created, 0);
}

TEST_F(EffectPlayerTest, MixingStartsRestartsAndStops) {
  ASSERT_EQ(player_->startAudioMixing("/music/a.mp3", true, false, 3), 0);
  EffectTestStream* stream = streams_->last;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->name_, "/music/a.mp3");
  EXPECT_EQ(stream->path_, "/music/a.mp3");
  EXPECT_EQ(stream->Option(20000).AsInt32(), 0);
  EXPECT_FALSE(stream->Option(20021).AsBool());
  EXPECT_EQ(stream->Option(20022).AsInt32(), 0);
  EXPECT_EQ(stream->Option(20008).AsInt32(), 3);
  EXPECT_FALSE(stream->Option(20001).AsBool());  // loopback: not published
  EXPECT_TRUE(stream->Option(20002).AsBool());
  EXPECT_EQ(stream->gain_, 100);
  EXPECT_EQ(stream->sink_, player_.get());

  // A second start restarts the same stream with the new path.
  ASSERT_EQ(player_->startAudioMixing("/music/b.mp3", false, true, -1), 0);
  EXPECT_EQ(streams_->created, 1);
  EXPECT_EQ(stream->name_, "/music/a.mp3");
  EXPECT_EQ(stream->path_, "/music/b.mp3");
  EXPECT_TRUE(stream->Option(20001).AsBool());
  EXPECT_EQ(stream->Option(20008).AsInt32(), -1);
  EXPECT_EQ(stream->calls_,
            (std::vector<std::string>{"start", "stop", "start"}));

  EXPECT_EQ(player_->adjustAudioMixingVolume(250), 0);
  EXPECT_EQ(stream->gain_, 250);
  EXPECT_EQ(player_->adjustAudioMixingPlayoutVolume(30), 0);
  EXPECT_EQ(player_->adjustAudioMixingPublishVolume(40), 0);
  EXPECT_EQ(stream->Option(20004).AsInt32(), 30);
  EXPECT_EQ(stream->Option(20003).AsInt32(), 40);
  stream->set_value(20006, VaeValue(int32_t{5000}));
  EXPECT_EQ(player_->getAudioMixingDuration(), 5000);
  EXPECT_EQ(player_->setAudioMixingPosition(1200), 0);
  EXPECT_EQ(player_->getAudioMixingCurrentPosition(), 1200);
  EXPECT_EQ(player_->pauseAudioMixing(), 0);
  EXPECT_EQ(player_->resumeAudioMixing(), 0);

  player_->stopAudioMixing();
  EXPECT_EQ(streams_->destroyed, 1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"state 1 0", "state 1 0",
                                              "state 2 0", "state 1 0",
                                              "mixing finished", "state 3 0"}));
}

TEST_F(EffectPlayerTest, FailedCreationOrStartGivesMinusFour) {
  streams_->refuse = true;
  EXPECT_EQ(player_->startAudioMixing("a.wav", false, false, 1), -4);
  EXPECT_EQ(player_->playEffect(1, "b.wav", false, 1, 100), -4);
  EXPECT_EQ(player_->preloadEffect(1, "b.wav"), -4);
  streams_->refuse = false;
  streams_->start_result = -1;
  EXPECT_EQ(player_->startAudioMixing("a.wav", false, false, 1), -4);
  EXPECT_EQ(player_->playEffect(1, "b.wav", false, 1, 100), -4);
  EXPECT_EQ(streams_->created, 2);
  EXPECT_EQ(streams_->destroyed, 2);
  // Only the mixing file reports its failures.
  EXPECT_EQ(Take(), (std::vector<std::string>{"state 4 701", "state 4 701"}));

  // A failed restart drops the stream.
  streams_->start_result = 0;
  ASSERT_EQ(player_->startAudioMixing("a.wav", false, false, 1), 0);
  streams_->last->start_result_ = -1;
  EXPECT_EQ(player_->startAudioMixing("c.wav", false, false, 1), -4);
  EXPECT_EQ(streams_->destroyed, 3);
  EXPECT_EQ(player_->getAudioMixingDuration(), -1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"state 1 0", "state 4 701"}));
}

TEST_F(EffectPlayerTest, PreloadedEffectPlaysWithoutSinkAndAllEffectsStop) {
  EXPECT_EQ(player_->preloadEffect(3, "/fx/ding.wav"), 0);
  EXPECT_EQ(player_->preloadEffect(3, "/fx/ding.wav"), -5);
  EffectTestStream* preloaded = streams_->last;
  ASSERT_NE(preloaded, nullptr);
  EXPECT_EQ(preloaded->calls_, (std::vector<std::string>{"preload"}));
  EXPECT_EQ(preloaded->Option(20022).AsInt32(), 3);
  EXPECT_TRUE(preloaded->Option(20021).AsBool());
  EXPECT_EQ(player_->playEffect(3, "/fx/ding.wav", false, 1, 70), 0);
  EXPECT_EQ(streams_->created, 1);
  EXPECT_EQ(preloaded->sink_, nullptr);
  EXPECT_EQ(player_->getEffectVolume(3), 70);

  ASSERT_EQ(player_->playEffect(4, "/fx/pop.wav", true, 2, 90), 0);
  EffectTestStream* pop = streams_->last;
  EXPECT_EQ(pop->sink_, player_.get());
  EXPECT_EQ(pop->Option(20022).AsInt32(), 4);
  EXPECT_EQ(pop->gain_, 90);
  ASSERT_EQ(player_->startAudioMixing("/music/a.mp3", false, false, 1), 0);
  player_->setEffectsVolume(20);
  EXPECT_EQ(player_->getEffectVolume(3), 20);
  EXPECT_EQ(player_->getEffectVolume(4), 20);
  EXPECT_EQ(streams_->last->gain_, 100);  // the mixing file keeps its gain
  Take();

  player_->stopAllEffects();
  EXPECT_EQ(Take(), (std::vector<std::string>{"effect finished 3",
                                              "effect finished 4"}));
  EXPECT_EQ(streams_->destroyed, 2);
  EXPECT_EQ(player_->getEffectVolume(3), -1);
  EXPECT_EQ(player_->pauseAudioMixing(), 0);  // the mixing file still plays
}

TEST_F(EffectPlayerTest, StopUnloadAndEndOfAnEffect) {
  ASSERT_EQ(player_->playEffect(5, "/fx/a.wav", false, 1, 100), 0);
  EXPECT_EQ(player_->stopEffect(5), 0);
  EXPECT_EQ(Take(), (std::vector<std::string>{"effect finished 5"}));
  // Stopping removed it.
  EXPECT_EQ(player_->unloadEffect(5), -6);

  ASSERT_EQ(player_->playEffect(6, "/fx/b.wav", false, 1, 100), 0);
  EXPECT_EQ(player_->unloadEffect(6), 0);
  EXPECT_EQ(Take(), std::vector<std::string>());

  // An end reports at once and removes the stream on the worker queue.
  ASSERT_EQ(player_->playEffect(7, "/fx/c.wav", false, 1, 100), 0);
  player_->on_aux_mixing_end(streams_->last);
  EXPECT_EQ(Take(), (std::vector<std::string>{"effect finished 7"}));
  EXPECT_EQ(player_->getEffectVolume(7), -1);
  ASSERT_EQ(player_->startAudioMixing("/music/a.mp3", false, false, 1), 0);
  Take();
  player_->on_aux_mixing_end(streams_->last);
  // The end of the mixing file brings no state change.
  EXPECT_EQ(Take(), (std::vector<std::string>{"mixing finished"}));
  EXPECT_EQ(player_->getAudioMixingDuration(), -1);
  EXPECT_EQ(streams_->destroyed, 4);
}

TEST_F(EffectPlayerTest, EffectStartedAgainBeforeItsRemovalPlaysOn) {
  ASSERT_EQ(player_->playEffect(7, "/fx/c.wav", false, 0, 100), 0);
  EffectTestStream* stream = streams_->last;
  // Hold the worker queue so the removal after the end waits.
  std::mutex gate;
  std::unique_lock<std::mutex> held(gate);
  std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
  queue->PostTask(kEffectTestHere,
                  [&gate] { std::lock_guard<std::mutex> l(gate); });
  player_->on_aux_mixing_end(stream);
  ASSERT_EQ(player_->playEffect(7, "/fx/c.wav", false, 0, 60), 0);
  held.unlock();
  EXPECT_EQ(Take(), (std::vector<std::string>{"effect finished 7"}));
  EXPECT_EQ(player_->getEffectVolume(7), 60);
  EXPECT_EQ(streams_->destroyed, 0);
  // An end without a later start removes it.
  player_->on_aux_mixing_end(stream);
  Drain();
  EXPECT_EQ(player_->getEffectVolume(7), -1);
  EXPECT_EQ(streams_->destroyed, 1);
}

TEST_F(EffectPlayerTest, PcmMixingRing) {
  std::vector<int16_t> pcm(960 * 3);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(i);
  EXPECT_FALSE(player_->pushAudioMixingStreamData(pcm.data(), 480));
  // Invalid formats do nothing.
  player_->setAudioPlayoutMixStream(true, 0, 2);
  player_->setAudioPlayoutMixStream(true, 48000, 3);
  EXPECT_EQ(streams_->created, 0);

  player_->setAudioPlayoutMixStream(true, 48000, 2);
  EffectTestStream* stream = streams_->last;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->name_, "pcm stream");
  EXPECT_EQ(stream->Option(20000).AsInt32(), 1);
  EXPECT_TRUE(stream->Option(20002).AsBool());
  EXPECT_EQ(stream->format_.sample_rate, 48000);
  EXPECT_EQ(stream->format_.channel_num, 2);
  EXPECT_EQ(stream->format_.codec_type, 10000);
  player_->setAudioPlayoutMixStream(true, 16000, 1);  // already enabled
  EXPECT_EQ(streams_->created, 1);

  EXPECT_FALSE(player_->pushAudioMixingStreamData(nullptr, 480));
  EXPECT_TRUE(player_->pushAudioMixingStreamData(pcm.data(), 480));
  EXPECT_EQ(player_->getAudioMixingStreamCachedFrameNum(), 960);

  std::vector<int16_t> out(960 * 2);
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(out.data());
  buffer.capacity = out.size() * 2;
  // 960 samples buffered is not more than one 10 ms block.
  EXPECT_EQ(player_->on_pull_audio_buffer(stream, &buffer), -1);
  EXPECT_TRUE(player_->pushAudioMixingStreamData(pcm.data() + 960, 1));
  EffectTestStream other("x");
  EXPECT_EQ(player_->on_pull_audio_buffer(&other, &buffer), -1);
  ASSERT_EQ(player_->on_pull_audio_buffer(stream, &buffer), 0);
  EXPECT_EQ(buffer.length, 1920u);
  EXPECT_EQ(buffer.format.sample_rate, 48000);
  EXPECT_EQ(buffer.format.channel_num, 2);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 960, pcm.begin()));
  EXPECT_EQ(player_->getAudioMixingStreamCachedFrameNum(), 2);

  // 20 seconds fit in all; a push beyond the free room writes nothing.
  std::vector<int16_t> second(96000);
  int pushed = 0;
  while (player_->pushAudioMixingStreamData(second.data(), 48000))
    ++pushed;
  EXPECT_EQ(pushed, 19);
  EXPECT_EQ(player_->getAudioMixingStreamCachedFrameNum(), 19 * 96000 + 2);

  player_->setAudioPlayoutMixStream(false, 0, 0);
  EXPECT_EQ(streams_->destroyed, 1);
  EXPECT_EQ(player_->getAudioMixingStreamCachedFrameNum(), 0);
  EXPECT_FALSE(player_->pushAudioMixingStreamData(pcm.data(), 480));
}

// A rate the PCM stream refuses (or a failed start) leaves nothing
// half-started: the stream is destroyed unstarted, pushes are refused, and
// a later enable with a format it takes starts mixing.
TEST_F(EffectPlayerTest, RefusedPcmFormatOrStartLeavesMixingOff) {
  std::vector<int16_t> pcm(960);
  const struct {
    const char* name;
    int32_t refused_rate;
    int32_t start_result;
    std::vector<std::string> calls;
  } kCases[] = {
      {"refused rate", 12345, 0, {}},
      {"failed start", -1, -1, {"start"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    streams_->refused_rate = c.refused_rate;
    streams_->start_result = c.start_result;
    const int created = streams_->created;
    const int destroyed = streams_->destroyed;
    player_->setAudioPlayoutMixStream(true, 12345, 2);
    EXPECT_EQ(streams_->created, created + 1);
    EXPECT_EQ(streams_->destroyed, destroyed + 1);
    EXPECT_EQ(streams_->last, nullptr);
    EXPECT_EQ(streams_->destroyed_calls, c.calls);
    EXPECT_FALSE(player_->pushAudioMixingStreamData(pcm.data(), 480));
    EXPECT_EQ(player_->getAudioMixingStreamCachedFrameNum(), 0);
  }
  streams_->refused_rate = 12345;
  streams_->start_result = 0;
  player_->setAudioPlayoutMixStream(true, 48000, 2);
  EffectTestStream* stream = streams_->last;
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->calls_, (std::vector<std::string>{"start"}));
  EXPECT_EQ(stream->format_.sample_rate, 48000);
  EXPECT_TRUE(player_->pushAudioMixingStreamData(pcm.data(), 480));
  player_->setAudioPlayoutMixStream(false, 0, 0);
}

// Over the real aux sources: a played effect reaches the playout mix to its
// end, and pushed PCM is pulled into it.
class EffectPlayerOverAuxSourcesTest : public EffectPlayerFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_FALSE(aux_test_fixtures::FixtureDir(&error).empty()) << error;
    EffectPlayerFixture::SetUp();
    player_ = std::make_unique<AudioEffectPlayer>(
        context_, std::make_shared<MixingAuxStreamFactory>());
  }
  void TearDown() override {
    EffectPlayerFixture::TearDown();
    EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
  }
  bool SeenAll(const std::vector<std::string>& wanted) {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    size_t found = 0;
    for (const std::string& w : wanted) {
      for (const std::string& e : events_) {
        if (e == w) {
          ++found;
          break;
        }
      }
    }
    return found == wanted.size();
  }
  // One 10 ms playout mix; empty when nothing played.
  static std::vector<int16_t> MixBlock() {
    nbr::NBRAudioFrame frame;
    frame.set_sample_rate_hz(48000);
    frame.set_num_channels(2);
    if (nbr::VaeAuxManager::instance()->mix_playout(&frame) != 0)
      return {};
    return std::vector<int16_t>(frame.data(),
                                frame.data() + frame.samples_per_channel() * 2);
  }
};

TEST_F(EffectPlayerOverAuxSourcesTest, EffectPlaysToItsEndIntoThePlayout) {
  const std::string path = aux_test_fixtures::Fixture("short250.wav");
  // The cycle is the aux stream's loop value: 0 plays the file once.
  ASSERT_EQ(player_->playEffect(9, path, true, 0, 100), 0);
  std::vector<int16_t> played;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end &&
         !SeenAll({"effect finished 9"})) {
    std::vector<int16_t> block = MixBlock();
    if (block.empty())
      std::this_thread::yield();
    played.insert(played.end(), block.begin(), block.end());
  }
  ASSERT_TRUE(SeenAll({"effect finished 9"}));
  const std::vector<int16_t> expected = aux_test_fixtures::FfmpegDecode(path);
  ASSERT_EQ(played.size(), expected.size());
  EXPECT_TRUE(played == expected);
  Drain();
  EXPECT_EQ(player_->getEffectVolume(9), -1);
  EXPECT_EQ(player_->playEffect(10, "/nonexistent/x.wav", false, 1, 100), -4);
}

TEST_F(EffectPlayerOverAuxSourcesTest, PushedPcmIsPulledIntoThePlayout) {
  player_->setAudioPlayoutMixStream(true, 48000, 2);
  std::vector<int16_t> pcm(960 * 3);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(100 + i);
  ASSERT_TRUE(player_->pushAudioMixingStreamData(pcm.data(), 480 * 3));
  // Two blocks leave the player's ring (a pull needs more than one block
  // waiting); the third stays.
  std::vector<int16_t> played;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end && played.size() < 1920) {
    std::vector<int16_t> block = MixBlock();
    if (block.empty())
      std::this_thread::yield();
    played.insert(played.end(), block.begin(), block.end());
  }
  ASSERT_EQ(played.size(), 1920u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), pcm.begin()));
  EXPECT_EQ(player_->getAudioMixingStreamCachedFrameNum(), 960);
  player_->setAudioPlayoutMixStream(false, 0, 0);
}

}  // namespace
}  // namespace vexo
