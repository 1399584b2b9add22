#include "pc/media_stream/media_stream_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"

namespace vexo {
namespace media_stream_proxy_test {

struct FirstPacket {
  std::string stream_id;
  std::string track_id;
  std::string kind;
  int64_t value;
  rtc::Thread* thread;
};

class RecordingStreamObserver : public StreamFirstPacketObserver {
 public:
  void OnFirstPacketArrived(const std::string& stream_id,
                            const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override {
    reports.push_back(
        {stream_id, track_id, kind, value, rtc::Thread::Current()});
  }
  std::vector<FirstPacket> reports;
};

// A stream that tells where it was destroyed.
class DestructionWatchedStream : public MediaStream {
 public:
  DestructionWatchedStream(const std::string& id, std::atomic<bool>* gone)
      : MediaStream(id), gone_(gone) {}
  ~DestructionWatchedStream() override {
    thread_ = rtc::Thread::Current();
    gone_->store(true);
  }
  static rtc::Thread* thread_;

 private:
  std::atomic<bool>* gone_;
};
rtc::Thread* DestructionWatchedStream::thread_ = nullptr;

class MediaStreamProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primary_ = rtc::Thread::Create();
    ASSERT_TRUE(primary_->Start());
    proxy_ = MediaStreamProxyWithInternal::Create(primary_.get(),
                                                  MediaStream::Create("s1"));
  }
  void TearDown() override {
    proxy_ = nullptr;
    primary_->Stop();
  }
  std::unique_ptr<rtc::Thread> primary_;
  rtc::scoped_refptr<MediaStreamInterface> proxy_;
};

TEST_F(MediaStreamProxyTest, FindByKindAndId) {
  rtc::scoped_refptr<AudioTrack> audio = AudioTrack::Create("a1");
  rtc::scoped_refptr<VideoTrack> video = VideoTrack::Create("v1");
  EXPECT_TRUE(proxy_->AddTrack(audio.get()));
  EXPECT_TRUE(proxy_->AddTrack(video.get()));
  EXPECT_EQ(audio, proxy_->FindAudioTrack("a1"));
  EXPECT_EQ(nullptr, proxy_->FindAudioTrack("v1"));
  EXPECT_EQ(nullptr, proxy_->FindAudioTrack("none"));
  EXPECT_EQ(video, proxy_->FindVideoTrack("v1"));
  EXPECT_EQ(1u, proxy_->GetAudioTracks().size());
  EXPECT_TRUE(proxy_->RemoveTrack(audio.get()));
  EXPECT_TRUE(proxy_->GetAudioTracks().empty());
}

TEST_F(MediaStreamProxyTest, FirstPacketReachesLastObserverOnPrimary) {
  RecordingStreamObserver first;
  RecordingStreamObserver second;
  proxy_->OnFirstPacketArrived("a1", "audio", 5);  // No observer: dropped.
  proxy_->SetFirstPacketObserver(&first);
  proxy_->SetFirstPacketObserver(&second);
  proxy_->OnFirstPacketArrived("a1", "audio", 77);
  EXPECT_TRUE(first.reports.empty());
  ASSERT_EQ(1u, second.reports.size());
  EXPECT_EQ("s1", second.reports[0].stream_id);
  EXPECT_EQ("a1", second.reports[0].track_id);
  EXPECT_EQ("audio", second.reports[0].kind);
  EXPECT_EQ(77, second.reports[0].value);
  EXPECT_EQ(primary_.get(), second.reports[0].thread);
  // A track added through the proxy reports to the stream itself, on the
  // reporting thread.
  rtc::scoped_refptr<VideoTrack> video = VideoTrack::Create("v1");
  proxy_->AddTrack(video.get());
  video->OnFirstPacket(9);
  ASSERT_EQ(2u, second.reports.size());
  EXPECT_EQ("video", second.reports[1].kind);
  EXPECT_EQ(rtc::Thread::Current(), second.reports[1].thread);
  proxy_->SetFirstPacketObserver(nullptr);
}

TEST_F(MediaStreamProxyTest, HasOneRefUntilSecondHolder) {
  auto* proxy = static_cast<MediaStreamProxyWithInternal*>(proxy_.get());
  EXPECT_TRUE(proxy->HasOneRef());
  rtc::scoped_refptr<MediaStreamInterface> second = proxy_;
  EXPECT_FALSE(proxy->HasOneRef());
}

TEST_F(MediaStreamProxyTest, LastReleaseElsewhereDestroysOnPrimary) {
  std::atomic<bool> gone{false};
  rtc::scoped_refptr<MediaStreamInterface> proxy =
      MediaStreamProxyWithInternal::Create(
          primary_.get(), rtc::scoped_refptr<MediaStreamInterface>(
                              new DestructionWatchedStream("s2", &gone)));
  std::thread releaser([&proxy] { proxy = nullptr; });
  releaser.join();
  EXPECT_TRUE(gone.load());
  EXPECT_EQ(primary_.get(), DestructionWatchedStream::thread_);
}

TEST_F(MediaStreamProxyTest, StoppedPrimaryAnswersEmptyAndReleases) {
  primary_->Stop();
  EXPECT_EQ("", proxy_->id());
  EXPECT_FALSE(proxy_->AddTrack(AudioTrack::Create("a").get()));
  EXPECT_EQ(nullptr, proxy_->FindVideoTrack("v"));
  proxy_ = nullptr;  // Released on this thread, no wait.
}

}  // namespace media_stream_proxy_test
}  // namespace vexo
