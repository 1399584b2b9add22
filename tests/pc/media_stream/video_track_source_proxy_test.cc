#include "pc/media_stream/video_track_source_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace video_track_source_proxy_test {

// Records the thread of its sink and observer operations.
class ThreadRecordingSource : public VideoTrackSourceInterface {
 public:
  bool remote() const override { return true; }
  bool is_screencast() const override { return false; }
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants&) override {
    sink_thread = rtc::Thread::Current();
    sink_ = sink;
  }
  void RemoveSink(VideoSinkInterface* sink) override {
    sink_thread = rtc::Thread::Current();
    if (sink_ == sink)
      sink_ = nullptr;
  }
  void RegisterObserver(ObserverInterface*) override {
    observer_thread = rtc::Thread::Current();
    ++observers;
  }
  rtc::Thread* sink_thread = nullptr;
  rtc::Thread* observer_thread = nullptr;
  int observers = 0;
  VideoSinkInterface* sink_ = nullptr;
};

class NullSink : public VideoSinkInterface {
 public:
  void OnFrame(const VideoFrame&) override {}
};

class VideoTrackSourceProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primary_ = rtc::Thread::Create();
    secondary_ = rtc::Thread::Create();
    ASSERT_TRUE(primary_->Start());
    ASSERT_TRUE(secondary_->Start());
    source_ = new rtc::RefCountedObject<ThreadRecordingSource>();
    proxy_ = VideoTrackSourceProxyWithInternal::Create(
        primary_.get(), secondary_.get(), source_);
  }
  void TearDown() override {
    proxy_ = nullptr;
    source_ = nullptr;
    primary_->Stop();
    secondary_->Stop();
  }
  std::unique_ptr<rtc::Thread> primary_;
  std::unique_ptr<rtc::Thread> secondary_;
  rtc::scoped_refptr<ThreadRecordingSource> source_;
  rtc::scoped_refptr<VideoTrackSourceProxyWithInternal> proxy_;
};

TEST_F(VideoTrackSourceProxyTest, SinksRunOnSecondaryEvenFromPrimary) {
  NullSink sink;
  primary_->Invoke(RTC_FROM_HERE, [&] {
    proxy_->AddOrUpdateSink(&sink, VideoSinkWants());
    // Returned only after the secondary thread ran it.
    EXPECT_EQ(&sink, source_->sink_);
  });
  EXPECT_EQ(secondary_.get(), source_->sink_thread);
  proxy_->RemoveSink(&sink);
  EXPECT_EQ(nullptr, source_->sink_);
}

TEST_F(VideoTrackSourceProxyTest, NotifierBaseBehavesAsPrimaryTable) {
  NotifierInterface* notifier = proxy_.get();
  notifier->RegisterObserver(nullptr);
  EXPECT_EQ(primary_.get(), source_->observer_thread);
  proxy_->RegisterObserver(nullptr);
  EXPECT_EQ(2, source_->observers);
  EXPECT_TRUE(proxy_->remote());
  EXPECT_EQ(SourceState::kLive, proxy_->state());
  EXPECT_EQ(std::nullopt, proxy_->needs_denoising());
  EXPECT_EQ(nullptr, proxy_->hw_device_context());
}

TEST_F(VideoTrackSourceProxyTest, HasOneRefFollowsHolders) {
  EXPECT_TRUE(proxy_->HasOneRef());
  rtc::scoped_refptr<VideoTrackSourceInterface> second = proxy_;
  EXPECT_FALSE(proxy_->HasOneRef());
}

TEST_F(VideoTrackSourceProxyTest, StoppedSecondaryDoesNotBlockSinkCalls) {
  secondary_->Stop();
  NullSink sink;
  proxy_->AddOrUpdateSink(&sink, VideoSinkWants());
  EXPECT_EQ(nullptr, source_->sink_);
  EXPECT_TRUE(proxy_->remote());  // The primary still serves.
}

}  // namespace video_track_source_proxy_test
}  // namespace vexo
