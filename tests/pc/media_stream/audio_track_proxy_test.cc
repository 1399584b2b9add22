#include "pc/media_stream/audio_track_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"
#include "pc/media_stream/audio_track.h"

namespace vexo {
namespace audio_track_proxy_test {

// Records the thread and the track state of every change it is told.
class StateObserver : public ObserverInterface {
 public:
  explicit StateObserver(AudioTrackInterface* track) : track_(track) {}
  void OnChanged() override {
    threads.push_back(rtc::Thread::Current());
    states.push_back(track_ ? track_->state() : TrackState::kLive);
  }
  std::vector<rtc::Thread*> threads;
  std::vector<TrackState> states;
  AudioTrackInterface* track_;
};

class RecordingFirstPacket : public FirstPacketObserver {
 public:
  void OnFirstPacketArrived(const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override {
    seen = track_id + "/" + kind + "/" + std::to_string(value);
    thread = rtc::Thread::Current();
  }
  std::string seen;
  rtc::Thread* thread = nullptr;
};

class AudioTrackProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primary_ = rtc::Thread::Create();
    ASSERT_TRUE(primary_->Start());
    track_ = AudioTrack::Create("mic");
    proxy_ = AudioTrackProxyWithInternal::Create(
        primary_.get(), rtc::scoped_refptr<AudioTrackInterface>(track_.get()));
  }
  void TearDown() override {
    proxy_ = nullptr;
    track_ = nullptr;
    primary_->Stop();
  }
  std::unique_ptr<rtc::Thread> primary_;
  rtc::scoped_refptr<AudioTrack> track_;
  rtc::scoped_refptr<AudioTrackProxyWithInternal> proxy_;
};

TEST_F(AudioTrackProxyTest, OperationsRunOnPrimaryThread) {
  StateObserver observer(nullptr);
  RecordingFirstPacket first;
  std::thread caller([&] {
    EXPECT_EQ("audio", proxy_->kind());
    EXPECT_EQ("mic", proxy_->id());
    proxy_->RegisterObserver(&observer);
    EXPECT_TRUE(proxy_->set_enabled(false));
    EXPECT_FALSE(proxy_->enabled());
    EXPECT_EQ(TrackState::kLive, proxy_->state());
    int level = 42;
    EXPECT_FALSE(proxy_->GetSignalLevel(&level));
    EXPECT_EQ(42, level);
    EXPECT_EQ(nullptr, proxy_->GetAudioProcessor());
    EXPECT_EQ(nullptr, proxy_->GetSource());
    proxy_->SetFirstPacketReceived(&first);
    proxy_->OnFristPacketReceived(9);
    proxy_->UnregisterObserver(&observer);
    EXPECT_TRUE(proxy_->set_enabled(true));
  });
  caller.join();
  ASSERT_EQ(1u, observer.threads.size());
  EXPECT_EQ(primary_.get(), observer.threads[0]);
  EXPECT_EQ("mic/audio/9", first.seen);
  EXPECT_EQ(primary_.get(), first.thread);
}

TEST_F(AudioTrackProxyTest, LastReleaseEndsTrackOnPrimaryAndTellsOnce) {
  StateObserver observer(track_.get());
  proxy_->RegisterObserver(&observer);
  proxy_->RegisterObserver(&observer);  // twice: told twice
  track_ = nullptr;
  EXPECT_TRUE(proxy_->HasOneRef());
  std::thread releaser([&] { proxy_ = nullptr; });
  releaser.join();
  ASSERT_EQ(2u, observer.threads.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(primary_.get(), observer.threads[i]);
    EXPECT_EQ(TrackState::kEnded, observer.states[i]);
  }
}

TEST_F(AudioTrackProxyTest, StoppedPrimaryAnswersEmptyValues) {
  primary_->Stop();
  EXPECT_EQ("", proxy_->id());
  EXPECT_FALSE(proxy_->enabled());
  EXPECT_FALSE(proxy_->set_enabled(false));
  EXPECT_TRUE(track_->enabled());
  EXPECT_EQ(nullptr,
            AudioTrackProxyWithInternal::Create(primary_.get(), nullptr));
}

}  // namespace audio_track_proxy_test
}  // namespace vexo
