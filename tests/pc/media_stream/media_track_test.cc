#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/remote_audio_source.h"
#include "pc/media_stream/video_track.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/pc_test_drain.h"

namespace vexo {
namespace media_track_test_impl {

class CountingObserver : public ObserverInterface {
 public:
  void OnChanged() override { ++calls; }
  int calls = 0;
};

class SelfRemovingObserver : public ObserverInterface {
 public:
  explicit SelfRemovingObserver(NotifierInterface* notifier)
      : notifier_(notifier) {}
  void OnChanged() override {
    ++calls;
    notifier_->UnregisterObserver(this);
  }
  int calls = 0;

 private:
  NotifierInterface* notifier_;
};

// A concrete video source that records what the track asks of it.
class RecordingVideoSource : public VideoTrackSource {
 public:
  RecordingVideoSource() : VideoTrackSource(false) {}
  struct Recorder : public VideoSourceBase {
    void AddOrUpdateSink(VideoSinkInterface* sink,
                         const VideoSinkWants& wants) override {
      (void)sink;
      calls.push_back(wants.black_frames ? "add:black" : "add:real");
    }
    void RemoveSink(VideoSinkInterface*) override { calls.push_back("remove"); }
    std::vector<std::string> calls;
  } recorder;

 protected:
  VideoSourceBase* source() override { return &recorder; }
};

class NullSink : public VideoSinkInterface {
 public:
  void OnFrame(const VideoFrame&) override {}
};

TEST(MediaTrackTest, AudioTrackFollowsItsSourceAndEndsOnce) {
  auto source = RemoteAudioSource::Create(rtc::Thread::Current());
  auto track = AudioTrack::Create("a", source);
  CountingObserver observer;
  track->RegisterObserver(&observer);
  EXPECT_EQ(track->state(), TrackState::kLive);

  source->OnAudioChannelGone();
  EXPECT_EQ(track->state(), TrackState::kLive);  // posted
  test::DrainCurrentThread();
  EXPECT_EQ(track->state(), TrackState::kEnded);
  EXPECT_EQ(observer.calls, 1);
  track->OnChanged();  // ending again changes nothing
  EXPECT_EQ(observer.calls, 1);

  // A track made on an ended source starts ended.
  auto late = AudioTrack::Create("b", source);
  EXPECT_EQ(late->state(), TrackState::kEnded);
  track->UnregisterObserver(&observer);
}

TEST(MediaTrackTest, AudioTrackEndsOnDestructionAndNotifiesOnce) {
  CountingObserver observer;
  {
    auto track = AudioTrack::Create("a");
    track->RegisterObserver(&observer);
    EXPECT_FALSE(track->set_enabled(true));
    EXPECT_EQ(observer.calls, 0);
    EXPECT_TRUE(track->set_enabled(false));
    EXPECT_EQ(observer.calls, 1);
  }
  EXPECT_EQ(observer.calls, 2);
}

TEST(MediaTrackTest, ObserverMayUnregisterItselfWhileNotified) {
  auto track = AudioTrack::Create("a");
  SelfRemovingObserver first(track.get());
  CountingObserver second;
  track->RegisterObserver(&first);
  track->RegisterObserver(&second);
  track->set_enabled(false);
  track->set_enabled(true);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 2);
  track->UnregisterObserver(&second);
}

TEST(MediaTrackTest, VideoTrackAsksForBlackFramesWhileDisabled) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  auto source = rtc::make_ref_counted<RecordingVideoSource>();
  auto track = VideoTrack::Create("v", source, worker.get());
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->state(), TrackState::kLive);  // whatever the source's state
  NullSink one, two, three;
  track->AddOrUpdateSink(&one, VideoSinkWants());
  track->AddOrUpdateSink(&two, VideoSinkWants());
  CountingObserver observer;
  track->RegisterObserver(&observer);

  EXPECT_TRUE(track->set_enabled(false));
  track->AddOrUpdateSink(&three, VideoSinkWants());
  EXPECT_FALSE(track->set_enabled(false));  // still re-registers
  EXPECT_EQ(source->recorder.calls,
            (std::vector<std::string>{"add:real", "add:real", "add:black",
                                      "add:black", "add:black", "add:black",
                                      "add:black", "add:black"}));
  EXPECT_EQ(observer.calls, 1);
  source->recorder.calls.clear();
  track->RemoveSink(&two);
  EXPECT_TRUE(track->set_enabled(true));
  EXPECT_EQ(source->recorder.calls,
            (std::vector<std::string>{"remove", "add:real", "add:real"}));

  // The track ends with its source.
  source->SetState(SourceState::kEnded);
  EXPECT_EQ(track->state(), TrackState::kEnded);
  track->UnregisterObserver(&observer);
  track = nullptr;
  worker->Stop();
}

// The track's own list keeps each sink once, with the wishes as the sink
// gave them; the source hears of every add and remove.
TEST(MediaTrackTest, VideoTrackOwnSinkListKeepsTheSinksWishes) {
  auto source = rtc::make_ref_counted<RecordingVideoSource>();
  auto track = VideoTrack::Create("v", source, nullptr);
  ASSERT_NE(track, nullptr);
  NullSink sink, stranger;
  VideoSinkWants black;
  black.black_frames = true;
  black.max_framerate_fps = 15;
  track->AddOrUpdateSink(&sink, black);  // enabled: passed on cleared
  VideoSinkWants second;
  second.max_framerate_fps = 30;
  track->set_enabled(false);
  track->AddOrUpdateSink(&sink, second);  // disabled: passed on set
  ASSERT_EQ(track->sink_pairs().size(), 1u);
  EXPECT_EQ(track->sink_pairs()[0].sink, &sink);
  EXPECT_FALSE(track->sink_pairs()[0].wants.black_frames);
  EXPECT_EQ(track->sink_pairs()[0].wants.max_framerate_fps, 30);
  EXPECT_EQ(source->recorder.calls,
            (std::vector<std::string>{"add:real", "add:black", "add:black"}));

  source->recorder.calls.clear();
  track->RemoveSink(&stranger);
  EXPECT_EQ(track->sink_pairs().size(), 1u);
  track->RemoveSink(&sink);
  EXPECT_TRUE(track->sink_pairs().empty());
  EXPECT_EQ(source->recorder.calls,
            (std::vector<std::string>{"remove", "remove"}));
}

TEST(MediaTrackTest, VideoTrackContentHintNotifiesOnChangeOnly) {
  auto source = rtc::make_ref_counted<RecordingVideoSource>();
  auto track = VideoTrack::Create("v", source, nullptr);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->kind(), "video");
  EXPECT_EQ(track->content_hint(), ContentHint::kNone);
  CountingObserver counted;
  SelfRemovingObserver leaving(track.get());
  track->RegisterObserver(&leaving);
  track->RegisterObserver(&counted);
  track->RegisterObserver(&counted);  // twice: told twice
  track->set_content_hint(ContentHint::kNone);
  EXPECT_EQ(counted.calls, 0);
  EXPECT_EQ(leaving.calls, 0);
  track->set_content_hint(ContentHint::kText);
  EXPECT_EQ(track->content_hint(), ContentHint::kText);
  EXPECT_EQ(counted.calls, 2);
  EXPECT_EQ(leaving.calls, 1);
  track->set_content_hint(ContentHint::kDetailed);
  EXPECT_EQ(counted.calls, 4);
  EXPECT_EQ(leaving.calls, 1);
  track->UnregisterObserver(&counted);
  track->UnregisterObserver(&counted);
}

TEST(MediaTrackTest, VideoTrackNeedsASource) {
  rtc::test::CapturingLogSink log;
  EXPECT_EQ(VideoTrack::Create("v", nullptr, nullptr), nullptr);
}

class RecordSink : public AudioTrackSinkInterface {
 public:
  void OnData(const void*,
              int bits,
              int rate,
              size_t channels,
              size_t frames) override {
    calls.push_back("data:" + std::to_string(bits) + "," +
                    std::to_string(rate) + "," + std::to_string(channels) +
                    "," + std::to_string(frames));
  }
  void OnDataRecord(const AudioSinkData& data) override {
    calls.push_back("record:" + std::to_string(data.extra));
  }
  std::vector<std::string> calls;
};

TEST(MediaTrackTest, RemoteAudioSourceFansRecordsOutAndRefusesSinksAfterEnd) {
  auto source = RemoteAudioSource::Create(rtc::Thread::Current());
  RecordSink a, b;
  source->AddSink(&a);
  source->AddSink(&b);
  AudioSinkData data;
  data.samples_per_channel = 480;
  data.sample_rate = 48000;
  data.channels = 2;
  data.extra = 7;
  source->OnData(data);
  EXPECT_EQ(a.calls,
            (std::vector<std::string>{"data:16,48000,2,480", "record:7"}));
  EXPECT_EQ(b.calls, a.calls);
  source->RemoveSink(&b);
  source->OnData(data);
  EXPECT_EQ(b.calls.size(), 2u);

  source->OnAudioChannelGone();
  test::DrainCurrentThread();
  EXPECT_EQ(source->state(), SourceState::kEnded);
  source->OnData(data);
  EXPECT_EQ(a.calls.size(), 4u);  // the sink list was cleared
  rtc::test::CapturingLogSink log;
  RecordSink late;
  source->AddSink(&late);
  EXPECT_TRUE(log.Contains("Can't register sink as the source isn't live."));
  source->OnData(data);
  EXPECT_TRUE(late.calls.empty());
}

TEST(MediaTrackTest, RemoteAudioSourceLivesUntilItsEndIsHandled) {
  RemoteAudioSource* raw = nullptr;
  CountingObserver observer;
  {
    auto source = RemoteAudioSource::Create(rtc::Thread::Current());
    raw = source.get();
    source->RegisterObserver(&observer);
    source->OnAudioChannelGone();
  }
  // The posted end holds the last reference.
  test::DrainCurrentThread();
  EXPECT_EQ(observer.calls, 1);
  (void)raw;
}

TEST(MediaTrackTest, TrackWithoutSsrcsNeedsIdAndStreams) {
  std::vector<StreamParams> tracks;
  AddTrackWithoutSsrcs({}, "t", {}, &tracks);
  AddTrackWithoutSsrcs({"s"}, "", {}, &tracks);
  EXPECT_TRUE(tracks.empty());
  AddTrackWithoutSsrcs({"s"}, "t", {}, &tracks);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].id, "t");
  EXPECT_TRUE(tracks[0].ssrcs.empty());
}

}  // namespace media_track_test_impl
}  // namespace vexo
