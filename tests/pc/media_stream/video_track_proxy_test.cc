#include "pc/media_stream/video_track_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace video_track_proxy_test {

// A video track that records where its sink operations run.
class SinkThreadTrack : public VideoTrack {
 public:
  static rtc::scoped_refptr<SinkThreadTrack> Create() {
    return rtc::make_ref_counted<SinkThreadTrack>();
  }
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override {
    sink_threads.push_back(rtc::Thread::Current());
    wants_seen = &wants;
    VideoTrack::AddOrUpdateSink(sink, wants);
  }
  void RemoveSink(VideoSinkInterface* sink) override {
    sink_threads.push_back(rtc::Thread::Current());
    VideoTrack::RemoveSink(sink);
  }
  std::vector<rtc::Thread*> sink_threads;
  const VideoSinkWants* wants_seen = nullptr;

 protected:
  SinkThreadTrack() : VideoTrack("cam", nullptr, nullptr) {}
  ~SinkThreadTrack() override = default;
};

class VideoTrackProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    worker_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    ASSERT_TRUE(worker_->Start());
    track_ = SinkThreadTrack::Create();
    proxy_ = VideoTrackProxyWithInternal::Create(
        signaling_.get(), worker_.get(),
        rtc::scoped_refptr<VideoTrack>(track_.get()));
  }
  void TearDown() override {
    proxy_ = nullptr;
    track_ = nullptr;
    worker_->Stop();
    signaling_->Stop();
  }
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> worker_;
  rtc::scoped_refptr<SinkThreadTrack> track_;
  rtc::scoped_refptr<VideoTrackProxyWithInternal> proxy_;
};

TEST_F(VideoTrackProxyTest, SinksOnSecondaryEverythingElseOnPrimary) {
  VideoSinkWants wants;
  // From the primary thread: still carried to the secondary thread, and
  // returns only once it has run there.
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    proxy_->AddOrUpdateSink(nullptr, wants);
    EXPECT_EQ(1u, track_->sink_threads.size());
    EXPECT_EQ("video", proxy_->kind());
  });
  std::thread caller([&] {
    proxy_->RemoveSink(nullptr);
    EXPECT_EQ("cam", proxy_->id());
    proxy_->set_content_hint(ContentHint::kText);
    EXPECT_EQ(ContentHint::kText, proxy_->content_hint());
    EXPECT_EQ(nullptr, proxy_->hw_device_context());
  });
  caller.join();
  ASSERT_EQ(2u, track_->sink_threads.size());
  EXPECT_EQ(worker_.get(), track_->sink_threads[0]);
  EXPECT_EQ(worker_.get(), track_->sink_threads[1]);
  // The wishes reach the track as a copy made on the secondary thread.
  EXPECT_NE(&wants, track_->wants_seen);
}

TEST_F(VideoTrackProxyTest, StoppedSecondaryDoesNotBlockSinkCalls) {
  worker_->Stop();
  proxy_->AddOrUpdateSink(nullptr, VideoSinkWants());
  EXPECT_TRUE(track_->sink_threads.empty());
  EXPECT_EQ("cam", proxy_->id());
}

}  // namespace video_track_proxy_test
}  // namespace vexo
