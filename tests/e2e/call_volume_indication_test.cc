// The speakers' volume indication in a call between two whole engines
// through the local service on 127.0.0.1: alice pushes a tone and then
// silence as external audio, bob renders externally; both set an
// indication interval. Bob's handler must hear alice's volume above 0 while
// the tone plays and at 0 once she pushes silence; alice's own handler
// hears her own (local) entry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {
namespace call_volume_indication_test {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms, mono.

// The call handler that also keeps the volume indications: per user the
// last linear volume, and how many indications arrived.
class VolumeHandler : public call_events::CallHandler {
 public:
  void onAudioVolumeIndication(const vexortc::AudioVolumeInfo* speakers,
                               int speaker_number,
                               int total_vol) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++indications_;
    last_total_ = total_vol;
    for (int i = 0; speakers && i < speaker_number; ++i) {
      const std::string uid = speakers[i].uid ? speakers[i].uid : "";
      Sample sample{uid, speakers[i].linear_volume,
                    speakers[i].nonlinear_volume};
      samples_.push_back(sample);
    }
  }
  // The last linear and non-linear volume of `uid` after `from` samples;
  // false when none came.
  bool Last(const std::string& uid, size_t from, int* linear, int* nonlinear) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    for (size_t i = from; i < samples_.size(); ++i) {
      if (samples_[i].uid != uid)
        continue;
      *linear = samples_[i].linear;
      *nonlinear = samples_[i].nonlinear;
      found = true;
    }
    return found;
  }
  size_t sample_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
  }
  int indications() {
    std::lock_guard<std::mutex> lock(mutex_);
    return indications_;
  }

 private:
  struct Sample {
    std::string uid;
    int linear;
    int nonlinear;
  };
  std::mutex mutex_;
  std::vector<Sample> samples_;
  int indications_ = 0;
  int last_total_ = 0;
};

// Pushes 10 ms blocks into `source` (a 440 Hz tone at half scale while
// `tone` is set, else silence) and pulls as much from `sink`, on the
// 10 ms grid of the steady clock.
class TonePump {
 public:
  TonePump(vexortc::IRtcEngine* source, vexortc::IRtcEngine* sink)
      : source_(source), sink_(sink) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TonePump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  void set_tone(bool tone) { tone_ = tone; }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    int64_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      const bool tone = tone_.load();
      for (int16_t& sample : block) {
        sample = tone ? static_cast<int16_t>(
                            16000 * std::sin(2 * M_PI * 440.0 * at / kRate))
                      : 0;
        ++at;
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        source_->pushExternalAudioFrame(frame);
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        sink_->pullExternalAudioFrame(out);
        out->release();
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* source_;
  vexortc::IRtcEngine* sink_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> tone_{true};
  std::thread thread_;
};

class CallVolumeIndicationTest : public TwoEngineCall<VolumeHandler> {
 protected:
  void SetUp() override {
    // Each engine gets an audio engine of its own, so that each meters only
    // its own capture and playout.
    CallSetup setup;
    setup.own_audio_engines = true;
    setup.pipeline_video_tracks = false;
    ASSERT_NO_FATAL_FAILURE(StartService(setup));
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
  }

  std::unique_ptr<TonePump> pump_;
};

TEST_F(CallVolumeIndicationTest, ToneIsHeardAndSilenceIsZero) {
  room_ = "call-volume";
  ASSERT_NO_FATAL_FAILURE(JoinAlice(false));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [](vexortc::IRtcEngine*) {}));
  alice_->setAudioVolumeIndicationInterval(200);
  bob_->setAudioVolumeIndicationInterval(200);
  pump_ = std::make_unique<TonePump>(alice_, bob_);
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));

  // The tone (16000 of 32767, 124 on the linear scale): bob hears alice
  // well above 0 on both scales, and alice hears her own entry.
  int linear = 0;
  int nonlinear = -127;
  ASSERT_TRUE(WaitUntil(
      [&] {
        return bob_events_.Last("alice", 0, &linear, &nonlinear) && linear > 50;
      },
      30000))
      << "bob got " << bob_events_.indications() << " indications";
  std::printf("tone: bob hears alice at %d (%d dB)\n", linear, nonlinear);
  EXPECT_GT(linear, 50);
  EXPECT_GT(nonlinear, -20);
  int own = 0;
  int own_db = -127;
  ASSERT_TRUE(WaitUntil(
      [&] { return alice_events_.Last("alice", 0, &own, &own_db) && own > 0; },
      30000))
      << "alice got " << alice_events_.indications() << " indications";
  std::printf("tone: alice hears herself at %d (%d dB)\n", own, own_db);
  EXPECT_GE(own, 110);

  // Silence: within a few periods both fall to 0; the decoded silence is
  // not exactly zero, but below the speaking threshold (-59 dB).
  pump_->set_tone(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t from = bob_events_.sample_count();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return bob_events_.Last("alice", from, &linear, &nonlinear) &&
               linear == 0;
      },
      15000))
      << "bob still hears alice at " << linear;
  EXPECT_LT(nonlinear, -59);
  const size_t own_from = alice_events_.sample_count();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return alice_events_.Last("alice", own_from, &own, &own_db) && own == 0;
      },
      15000))
      << "alice still hears herself at " << own;
  // The pushed silence passes the capture's voice processing, which may
  // leave a few least significant bits: below the speaking threshold too.
  EXPECT_LT(own_db, -59);

  // Interval 0 ends the indication.
  bob_->setAudioVolumeIndicationInterval(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int before = bob_events_.indications();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(bob_events_.indications(), before);
}

}  // namespace call_volume_indication_test
}  // namespace e2e
