#include "room/streams/local_video_track_holder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace local_video_track_holder_test {

// A video track that counts its enable calls.
class CountingVideoTrack : public VideoTrackInterface {
 public:
  CountingVideoTrack(std::string id, VideoTrackSourceInterface* source)
      : id_(std::move(id)), source_(source) {}
  std::string kind() const override { return "video"; }
  std::string id() const override { return id_; }
  bool enabled() const override { return enabled_; }
  bool set_enabled(bool enable) override {
    ++set_enabled_calls;
    bool changed = enabled_ != enable;
    enabled_ = enable;
    return changed;
  }
  void SetFirstPacketReceived(FirstPacketObserver*) override {}
  void OnFristPacketReceived(int64_t) override {}
  VideoTrackSourceInterface* GetSource() const override {
    return source_.get();
  }
  ContentHint content_hint() const override { return ContentHint::kNone; }
  void set_content_hint(ContentHint) override {}

  int set_enabled_calls = 0;

 private:
  std::string id_;
  rtc::scoped_refptr<VideoTrackSourceInterface> source_;
  bool enabled_ = true;
};

class TrackFactory : public PeerConnectionFactoryInterface {
 public:
  rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<VideoTrackSourceInterface>& source) override {
    ++tracks_made;
    last =
        new rtc::RefCountedObject<CountingVideoTrack>(track_id, source.get());
    return last;
  }

  int tracks_made = 0;
  rtc::scoped_refptr<CountingVideoTrack> last;
};

class LocalVideoTrackHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = new rtc::RefCountedObject<TrackFactory>();
    CreatePCFactoryWrapperComponent(env_.engine());
  }
  void UseFactory() {
    GetPCFactoryWrapper(env_.engine()).lock()->SetFactory(factory_.get());
  }
  void TearDown() override {
    if (auto wrapper = GetPCFactoryWrapper(env_.engine()).lock())
      wrapper->SetFactory(nullptr);
  }

  room_test::RoomTestEngine env_;
  rtc::scoped_refptr<TrackFactory> factory_;
};

TEST_F(LocalVideoTrackHolderTest, WithoutAFactoryThereIsNoTrack) {
  LocalVideoTrackHolder holder;
  EXPECT_EQ(holder.GetOrCreateTrack(env_.engine(), "s-video"), nullptr);
  EXPECT_EQ(holder.source(), nullptr);
  EXPECT_TRUE(holder.enabled());
}

TEST_F(LocalVideoTrackHolderTest, SecondCallReturnsTheSameTrackAndSource) {
  UseFactory();
  LocalVideoTrackHolder holder;
  rtc::scoped_refptr<VideoTrackInterface> first =
      holder.GetOrCreateTrack(env_.engine(), "s-video");
  ASSERT_NE(first, nullptr);
  LocalVideoTrackSource* source = holder.source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(first->id(), "s-video");
  EXPECT_EQ(first->GetSource(), source);
  EXPECT_FALSE(source->remote());
  EXPECT_FALSE(source->is_screencast());
  EXPECT_EQ(static_cast<int32_t>(source->state()), 0);
  EXPECT_EQ(holder.GetOrCreateTrack(env_.engine(), "s-video"), first);
  EXPECT_EQ(holder.source(), source);
  EXPECT_EQ(factory_->tracks_made, 1);
}

TEST_F(LocalVideoTrackHolderTest, TeardownDisablesOnlyAnEnabledTrack) {
  UseFactory();
  for (bool disabled_before : {false, true}) {
    SCOPED_TRACE(disabled_before);
    rtc::scoped_refptr<CountingVideoTrack> track;
    {
      LocalVideoTrackHolder holder;
      ASSERT_NE(holder.GetOrCreateTrack(env_.engine(), "v"), nullptr);
      track = factory_->last;
      if (disabled_before)
        track->set_enabled(false);
      int calls_before = track->set_enabled_calls;
      holder.Teardown();
      EXPECT_FALSE(holder.enabled());
      EXPECT_EQ(holder.source(), nullptr);
      EXPECT_EQ(track->set_enabled_calls - calls_before,
                disabled_before ? 0 : 1);
    }
    EXPECT_FALSE(track->enabled());
  }
}

// Observers: newest first; unregistering removes one entry.
TEST_F(LocalVideoTrackHolderTest, SourceObserversAndSinks) {
  struct Observer : ObserverInterface {
    void OnChanged() override {}
  } a, b;
  rtc::scoped_refptr<LocalVideoTrackSource> source(
      new rtc::RefCountedObject<LocalVideoTrackSource>(true));
  EXPECT_TRUE(source->is_screencast());
  source->RegisterObserver(&a);
  source->RegisterObserver(&b);
  source->RegisterObserver(&a);
  source->UnregisterObserver(&a);
  EXPECT_EQ(source->observer_count(), 2u);
  source->UnregisterObserver(&b);
  source->UnregisterObserver(&b);
  EXPECT_EQ(source->observer_count(), 1u);

  struct Sink : VideoSinkInterface {
    void OnFrame(const VideoFrame&) override { ++frames; }
    int frames = 0;
  } sink;
  source->AddOrUpdateSink(&sink, VideoSinkWants());
  EXPECT_TRUE(source->broadcaster()->frame_wanted());
  source->RemoveSink(&sink);
  EXPECT_FALSE(source->broadcaster()->frame_wanted());
}

}  // namespace local_video_track_holder_test
}  // namespace vexo
