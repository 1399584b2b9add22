#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "pc/media_stream/local_audio_source.h"
#include "pc/media_stream/remote_audio_source.h"

namespace vexo {
namespace audio_source_test {

class CountingSink : public AudioTrackSinkInterface {
 public:
  void OnData(const void*, int, int, size_t, size_t) override { ++calls; }
  int calls = 0;
};

class CountingAudioObserver : public AudioObserver {
 public:
  void OnSetVolume(double volume) override { volumes.push_back(volume); }
  void SetOutputDirection(float x1, float y1, float x2, float y2) override {
    directions.push_back({x1, y1, x2, y2});
  }
  std::vector<double> volumes;
  std::vector<std::vector<float>> directions;
};

class CountingObserver : public ObserverInterface {
 public:
  void OnChanged() override { ++changes; }
  int changes = 0;
};

TEST(LocalAudioSourceTest, LiveLocalAndKeepsOptions) {
  AudioOptions options;
  options.aec = true;
  auto source = LocalAudioSource::Create(options);
  EXPECT_EQ(SourceState::kLive, source->state());
  EXPECT_FALSE(source->remote());
  EXPECT_EQ(options, source->options());
  EXPECT_TRUE(source->HasOneRef());
}

TEST(LocalAudioSourceTest, DuplicateSinksAreKeptAndRemovedTogether) {
  auto source = LocalAudioSource::Create(AudioOptions());
  CountingSink sink;
  source->AddSink(&sink);
  source->AddSink(&sink);
  int16_t samples[4] = {};
  source->DeliverAudio(samples, 16, 48000, 1, 4);
  EXPECT_EQ(2, sink.calls);
  source->RemoveSink(&sink);
  source->DeliverAudio(samples, 16, 48000, 1, 4);
  EXPECT_EQ(2, sink.calls);
}

TEST(RemoteAudioSourceTest, NewSourceIsLiveRemoteOnCurrentThread) {
  auto source = RemoteAudioSource::Create(nullptr);
  EXPECT_EQ(SourceState::kLive, source->state());
  EXPECT_TRUE(source->remote());
  EXPECT_EQ(rtc::Thread::Current(), source->main_thread());
  EXPECT_EQ(AudioOptions(), source->options());
  source->SetVolume(0.5);  // No observer: nothing happens.
}

TEST(RemoteAudioSourceTest, AudioObserversFanOutPerEntry) {
  auto source = RemoteAudioSource::Create(nullptr);
  CountingAudioObserver a;
  CountingAudioObserver b;
  source->RegisterAudioObserver(&a);
  source->RegisterAudioObserver(&b);
  source->RegisterAudioObserver(&a);
  source->SetVolume(0.25);
  source->SetOutputDirection(1.f, 2.f, 3.f, 4.f);
  EXPECT_EQ((std::vector<double>{0.25, 0.25}), a.volumes);
  EXPECT_EQ((std::vector<double>{0.25}), b.volumes);
  ASSERT_EQ(1u, b.directions.size());
  EXPECT_EQ((std::vector<float>{1.f, 2.f, 3.f, 4.f}), b.directions[0]);
  source->UnregisterAudioObserver(&a);
  source->SetVolume(1.0);
  EXPECT_EQ(2u, a.volumes.size());
  EXPECT_EQ(2u, b.volumes.size());
}

TEST(RemoteAudioSourceTest, UnregisterObserverRemovesOneEntry) {
  auto source = RemoteAudioSource::Create(nullptr);
  CountingObserver observer;
  source->RegisterObserver(&observer);
  source->RegisterObserver(&observer);
  source->UnregisterObserver(&observer);
  // The end of the source tells the one remaining entry.
  source->OnMessage(nullptr);
  EXPECT_EQ(1, observer.changes);
  EXPECT_EQ(SourceState::kEnded, source->state());
  CountingSink sink;
  source->AddSink(&sink);  // Refused once ended (logged).
}

}  // namespace audio_source_test
}  // namespace vexo
