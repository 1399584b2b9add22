// The media manager as the media side of the streams outside rooms: its four
// stream operations (make and forget a send or a receive stream by stream
// id), the engine handing it to the stream manager from its start to its
// shut-down, and the push publisher and public stream subscriber driving the
// engine's media streams and their parts. Over a real media manager (private
// audio engine, recording video tracks) and the stream manager's test
// engine (room manager, session mux double, the test plays the signaling
// manager on the bus).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/vexo_audio_engine_component.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/engine_media_stream.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "room/signaling/signaling_request.h"
#include "room/stream_manager/rtc_stream_manager.h"
#include "tests/engine/media_manager/video_manager_doubles.h"
#include "tests/room/rtc_stream_test_fixture.h"

namespace vexo {
namespace {

using media_manager_test::RecordingTrackFactory;
using rtc_stream_test::StreamTestEngine;

class PushStreamVideoFactory : public VideoManagerFactory {
 public:
  explicit PushStreamVideoFactory(std::shared_ptr<RecordingTrackFactory> t)
      : tracks_(std::move(t)) {}
  std::shared_ptr<DarEvuroManager> Create(
      const EngineContextRef& engine) override {
    return std::make_shared<DarEvuroManager>(engine, tracks_);
  }

 private:
  std::shared_ptr<RecordingTrackFactory> tracks_;
};

// A media manager that is not the engine's.
class OtherMediaManager : public StreamMediaManager {
 public:
  std::shared_ptr<LocalMediaStream> AddSendStream(
      const std::shared_ptr<MediaStreamDescription>&) override {
    return nullptr;
  }
  std::shared_ptr<RemoteMediaStream> AddReceiveStream(
      const std::shared_ptr<MediaStreamDescription>&) override {
    return nullptr;
  }
  void RemoveSendStream(const std::string&) override {}
  void RemoveReceiveStream(const std::string&) override {}
};

class PushStreamMediaTest : public ::testing::Test {
 protected:
  PushStreamMediaTest() : tracks_(std::make_shared<RecordingTrackFactory>()) {
    CreateMediaControlConfigerComponent(engine());
    // A private audio engine, so the audio manager's tracks exist.
    CreateAudioEngineComponent(engine(), true, false);
    media_ = std::make_shared<RtcMediaManager>(
        engine(), MakeDefaultAudioManagerFactory(engine()),
        std::make_unique<PushStreamVideoFactory>(tracks_));
    engine().SetComponent(kSlotMediaManager, media_);
    env_.OnWorker([this] {
      CreateStreamManager(engine());
      StartMediaManagerComponent(engine());
      StartStreamManager(engine());
    });
    streams_ = GetStreamManager(engine());
  }
  ~PushStreamMediaTest() override {
    env_.OnWorker([this] {
      StopStreamManager(engine());
      if (!media_stopped_)
        StopMediaManagerComponent(engine());
    });
    streams_.reset();
    env_.OnWorker([this] { DestroyStreamManager(engine()); });
    if (engine().HasComponent(kSlotMediaManager))
      engine().RemoveComponent(kSlotMediaManager);
    media_.reset();
    DestroyAudioEngineComponent(engine());
    DestroyMediaControlConfigerComponent(engine());
  }

  EngineContextRef& engine() { return env_.engine(); }
  void StopMedia() {
    env_.OnWorker([this] { StopMediaManagerComponent(engine()); });
    media_stopped_ = true;
  }
  void StartPush(const std::string& id) {
    env_.OnWorker([&] { streams_->StartPushStream(id, "tok"); });
  }
  void StopPush() {
    env_.OnWorker([&] { streams_->StopPushStream(); });
  }
  void Play(const std::string& id, const PublicStreamPlayOptions& options) {
    env_.OnWorker([&] { streams_->StartPlayPublicStream(id, "", options); });
  }
  std::string PushId() {
    std::string id;
    env_.OnWorker([&] { id = streams_->push_stream_id(); });
    return id;
  }
  // Hands the stream object its offer, as the session mux would.
  void OfferReady(RtcBaseStream* stream) {
    env_.OnWorker([stream] {
      stream->OnLocalOfferReady(stream->description()->stream_key, "v=0 offer",
                                0, "success",
                                stream->description()->pc_session_id);
    });
  }
  std::shared_ptr<MediaStreamDescription> Description(const std::string& id) {
    auto d = std::make_shared<MediaStreamDescription>();
    d->stream_key = id;
    d->stream_id = id;
    return d;
  }

  // First, so that it outlives everything the test makes on its engine.
  StreamTestEngine env_;
  std::shared_ptr<RecordingTrackFactory> tracks_;
  std::shared_ptr<RtcMediaManager> media_;
  std::shared_ptr<StreamManager> streams_;
  bool media_stopped_ = false;
};

// A push stream: the publisher's media stream is the media manager's local
// stream of the push stream id over the same description, with an audio and
// a video part; it starts with the push, its parts fill the request's
// attributes and follow the first-frame cycle, and it is removed with the
// push.
TEST_F(PushStreamMediaTest, PushStreamRunsTheMediaManagersLocalStream) {
  env_.Notice(2, "conn-1");
  StartPush("push-1");
  ASSERT_EQ(PushId(), "push-1");
  std::shared_ptr<RtcPublisher> publisher;
  env_.OnWorker([&] { publisher = streams_->FindPublisher("push-1"); });
  ASSERT_TRUE(publisher);

  std::shared_ptr<audio_tracks::LocalMediaStream> stream =
      media_->GetLocalStream("push-1");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->description(), publisher->description());
  // The description is shared: the media side sees the pc session id the
  // publisher made at its start.
  EXPECT_EQ(stream->description()->pc_session_id.size(), 32u);
  ASSERT_TRUE(stream->GetAudioTrack());
  ASSERT_TRUE(stream->GetVideoTrack());
  auto audio = std::dynamic_pointer_cast<audio_tracks::LocalStreamAudioPart>(
      stream->audio());
  auto video = std::dynamic_pointer_cast<audio_tracks::LocalStreamVideoPart>(
      stream->video());
  ASSERT_TRUE(audio);
  ASSERT_TRUE(video);
  EXPECT_EQ(audio->audio_track(), stream->GetAudioTrack());
  EXPECT_EQ(video->video_track(), stream->GetVideoTrack());
  // The publisher opened cycle 1 on both parts, with its start time on the
  // audio part only.
  EXPECT_EQ(audio->cycle_state().cycle, 1);
  EXPECT_TRUE(audio->cycle_state().open);
  EXPECT_GT(audio->cycle_state().start_ms, 0);
  EXPECT_EQ(video->cycle_state().cycle, 1);
  EXPECT_EQ(video->cycle_state().start_ms, 0);
  EXPECT_EQ(env_.mux()->CountCalls("Publish:push-1"), 1u);
  // The main stream of the engine is the push stream now.
  EXPECT_EQ(media_->GetLocalMainStreamHolder().lock()->Get(),
            stream->description());

  env_.OnWorker([&] { stream->SetVideoEnabled(false); });
  OfferReady(publisher.get());
  auto requests = env_.Requests("startPushStream");
  ASSERT_EQ(requests.size(), 1u);
  const auto& start = static_cast<const StartPushStreamRequest&>(*requests[0]);
  EXPECT_TRUE(start.attributes.audiostream);
  EXPECT_EQ(start.attributes.localaudio, stream->GetAudioTrack()->IsEnabled());
  EXPECT_TRUE(start.attributes.videostream);
  EXPECT_FALSE(start.attributes.localvideo);

  StopPush();
  EXPECT_FALSE(audio->cycle_state().open);
  EXPECT_FALSE(video->cycle_state().open);
  EXPECT_FALSE(media_->GetLocalStream("push-1"));
  EXPECT_FALSE(media_->GetLocalMainStreamHolder().lock()->Get());
  // The id is free for the next push.
  StartPush("push-1");
  EXPECT_TRUE(media_->GetLocalStream("push-1"));
}

// A played public stream: the subscriber's media stream is the media
// manager's remote stream of the public stream id; its parts take the play
// options and answer the subscribe configuration of the start request; it
// starts and stops the remote video track and goes with the stop.
TEST_F(PushStreamMediaTest, PlayedStreamRunsTheMediaManagersRemoteStream) {
  struct Case {
    const char* id;
    PublicStreamPlayOptions options;
  };
  const Case cases[] = {
      {"pub-both", {true, true, 0}},
      {"pub-video", {false, true, 2}},
  };
  env_.Notice(2, "conn-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Play(c.id, c.options);
    std::shared_ptr<RtcSubscriber> subscriber;
    env_.OnWorker([&] { subscriber = streams_->FindSubscriber(c.id); });
    ASSERT_TRUE(subscriber);
    std::shared_ptr<audio_tracks::RemoteMediaStream> stream =
        media_->GetRemoteStream(c.id);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->description(), subscriber->description());
    ASSERT_TRUE(stream->GetAudioTrack());
    EXPECT_EQ(stream->GetAudioTrack()->IsEnabled(), c.options.play_audio);
    auto remote_video = tracks_->remote[c.id];
    ASSERT_TRUE(remote_video);
    // Started by the video manager when it made the track and by the
    // stream's start.
    EXPECT_EQ(remote_video->starts, 2);
    auto audio = std::dynamic_pointer_cast<audio_tracks::RemoteStreamAudioPart>(
        stream->audio());
    auto video = std::dynamic_pointer_cast<audio_tracks::RemoteStreamVideoPart>(
        stream->video());
    ASSERT_TRUE(audio);
    ASSERT_TRUE(video);
    EXPECT_EQ(audio->receive_sink(), audio.get());
    EXPECT_EQ(video->receive_sink(), video.get());
    EXPECT_EQ(audio->cycle_state().cycle, 1);
    EXPECT_TRUE(video->cycle_state().open);

    OfferReady(subscriber.get());
    std::shared_ptr<StartPullStreamRequest> start;
    for (const auto& r : env_.Requests("startPullStream")) {
      auto pull = std::static_pointer_cast<StartPullStreamRequest>(r);
      if (pull->streamId == c.id)
        start = pull;
    }
    ASSERT_TRUE(start);
    EXPECT_EQ(start->config.audio, c.options.play_audio);
    EXPECT_EQ(start->config.video, c.options.play_video);
    EXPECT_EQ(start->config.spatialLayer, c.options.layer);

    env_.OnWorker([&] { streams_->StopPlayPublicStream(c.id); });
    // Stopped by the stream's stop and by the video manager removing it.
    EXPECT_EQ(remote_video->stops, 2);
    EXPECT_FALSE(audio->cycle_state().open);
    EXPECT_FALSE(media_->GetRemoteStream(c.id));
  }
}

// The four operations keep the streams by the description's stream id: a
// second stream of an id is refused, a null description too, the send and
// receive tables are apart, removing an unknown id changes nothing, and a
// removed stream stays usable for whoever holds it while its id is free
// again.
TEST_F(PushStreamMediaTest, FourOperationsKeepStreamsByStreamId) {
  env_.OnWorker([&] {
    std::shared_ptr<LocalMediaStream> local =
        media_->AddSendStream(Description("s1"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local.get(), static_cast<LocalMediaStream*>(
                               media_->GetLocalStream("s1").get()));
    EXPECT_FALSE(media_->AddSendStream(Description("s1")));
    EXPECT_FALSE(media_->AddSendStream(nullptr));
    std::shared_ptr<RemoteMediaStream> remote =
        media_->AddReceiveStream(Description("s1"));
    ASSERT_TRUE(remote);
    EXPECT_FALSE(media_->AddReceiveStream(Description("s1")));
    EXPECT_FALSE(media_->AddReceiveStream(nullptr));

    media_->RemoveSendStream("absent");
    media_->RemoveReceiveStream("absent");
    EXPECT_TRUE(media_->GetLocalStream("s1"));
    EXPECT_TRUE(media_->GetRemoteStream("s1"));

    media_->RemoveSendStream("s1");
    EXPECT_FALSE(media_->GetLocalStream("s1"));
    EXPECT_TRUE(media_->GetRemoteStream("s1"));
    // The stream that went from the manager still works for its holder.
    local->StartMediaStream();
    StreamStatsEntry entry;
    SignalingStreamMedia attributes;
    ASSERT_TRUE(local->audio());
    local->audio()->FillStats(&entry);
    local->audio()->FillAttributes(&attributes);
    EXPECT_TRUE(attributes.audiostream);
    local->StopMediaStream();
    std::shared_ptr<LocalMediaStream> again =
        media_->AddSendStream(Description("s1"));
    EXPECT_TRUE(again);
    EXPECT_NE(again, local);

    media_->RemoveReceiveStream("s1");
    EXPECT_FALSE(media_->GetRemoteStream("s1"));
    remote->Start();
    remote->Stop();
    EXPECT_TRUE(media_->AddReceiveStream(Description("s1")));
    media_->RemoveSendStream("s1");
    media_->RemoveReceiveStream("s1");
  });
}

// The engine's component steps hand the media manager to the stream manager
// at its start and take it back at its shut-down: a push stream then finds
// no media manager ("not available"), gets no publisher and leaves the id
// and the claim free. Taking back another media manager leaves it.
TEST_F(PushStreamMediaTest, EngineInstallsTheMediaManagerFromStartToStop) {
  auto other = std::make_shared<OtherMediaManager>();
  env_.OnWorker([&] { streams_->ClearMediaManager(other.get()); });
  StartPush("push-1");
  EXPECT_TRUE(media_->GetLocalStream("push-1"));
  StopPush();

  StopMedia();
  StartPush("push-2");
  EXPECT_EQ(PushId(), "");
  EXPECT_FALSE(media_->GetLocalStream("push-2"));
  env_.OnWorker([&] { EXPECT_FALSE(streams_->FindPublisher("push-2")); });
  EXPECT_TRUE(env_.stream_owner()->ClaimMainStream("room"));
  EXPECT_TRUE(env_.stream_owner()->ReleaseMainStreamClaim("room"));
}

// The media manager goes while a push stream and a played stream run: both
// stream objects keep their media streams, stop them and are removed
// without it; later streams are refused.
TEST_F(PushStreamMediaTest, StreamsOutliveTheMediaManager) {
  env_.Notice(2, "conn-1");
  StartPush("push-1");
  Play("pub-1", PublicStreamPlayOptions());
  std::shared_ptr<audio_tracks::LocalMediaStream> local =
      media_->GetLocalStream("push-1");
  ASSERT_TRUE(local);
  auto remote_video = tracks_->remote["pub-1"];
  ASSERT_TRUE(remote_video);
  std::weak_ptr<audio_tracks::LocalMediaStream> weak_local = local;
  local.reset();

  // The engine's order: the media manager stops and is destroyed; the
  // stream manager lives on.
  StopMedia();
  std::weak_ptr<RtcMediaManager> weak_media = media_;
  engine().RemoveComponent(kSlotMediaManager);
  media_.reset();
  EXPECT_TRUE(weak_media.expired());
  EXPECT_FALSE(weak_local.expired());

  env_.OnWorker([&] {
    StreamStatsMap stats;
    streams_->FillStreamStats(&stats);
    EXPECT_EQ(stats.count("push-1"), 1u);
    EXPECT_EQ(stats.count("pub-1"), 1u);
  });
  StopPush();
  EXPECT_TRUE(weak_local.expired());
  // The stream's stop only: no video manager removes the track.
  int stops = remote_video->stops;
  env_.OnWorker([&] { streams_->StopPlayPublicStream("pub-1"); });
  EXPECT_EQ(remote_video->stops, stops + 1);

  StartPush("push-2");
  EXPECT_EQ(PushId(), "");
  Play("pub-2", PublicStreamPlayOptions());
  env_.OnWorker([&] {
    EXPECT_FALSE(streams_->FindPublisher("push-2"));
    EXPECT_FALSE(streams_->FindSubscriber("pub-2"));
  });
}

}  // namespace
}  // namespace vexo
