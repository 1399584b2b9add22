// The engine layer's media streams over a real local audio track (private
// audio engine), doubles of the video tracks, a peer-connection factory that
// makes real tracks and the engine's session mux: the peer tracks a local
// stream makes and registers under its key, start and stop of both kinds,
// the forwarders without tracks and the log lines with the stream names.
#include "engine/media_manager/engine_media_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/engine_log.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/media_manager/video_manager_tracks.h"
#include "features/game/local_audio_track_holder.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/media_stream.h"
#include "pc/media_stream/video_track.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/streams/local_video_track_holder.h"

namespace vexo {
namespace {

// Makes plain tracks (no thread proxies) and counts the sources it made.
class StreamTrackFactory : public PeerConnectionFactoryInterface {
 public:
  rtc::scoped_refptr<AudioSourceInterface> CreateAudioSource(
      const AudioOptions&) override {
    ++audio_sources;
    return nullptr;
  }
  rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<AudioSourceInterface>& source) override {
    if (refuse_tracks)
      return nullptr;
    rtc::scoped_refptr<AudioTrack> track = AudioTrack::Create(track_id, source);
    if (create_disabled)
      track->set_enabled(false);
    return track;
  }
  rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<VideoTrackSourceInterface>& source) override {
    return VideoTrack::Create(track_id, source, nullptr);
  }
  int audio_sources = 0;
  bool refuse_tracks = false;
  bool create_disabled = false;
};

class StreamVideoTrack : public VideoManagerTrack {
 public:
  std::shared_ptr<VideoManagerSource> GetSource() override { return nullptr; }
  void SetFrameDataObserverRegistry(void*) override {}
  void SetProfiles(const std::vector<VideoEncodeProfile>& list) override {
    calls.push_back("profiles " + std::to_string(list.size()));
  }
  void SetSubProfiles(const std::vector<VideoEncodeProfile>& list) override {
    calls.push_back("sub profiles " + std::to_string(list.size()));
  }
  void SetEnabled(bool enabled) override {
    calls.push_back(enabled ? "enabled" : "disabled");
  }
  void StartSource() override { calls.push_back("start source"); }
  void StopSource() override { calls.push_back("stop source"); }
  std::vector<std::string> calls;
};

class StreamRemoteVideoTrack : public VideoManagerRemoteTrack {
 public:
  void Start() override { calls.push_back("start"); }
  void Stop() override { calls.push_back("stop"); }
  void SetFlag(uint8_t) override {}
  std::shared_ptr<VideoManagerRemoteRenderer> GetRenderer() override {
    return nullptr;
  }
  std::shared_ptr<KeyFrameRequester> GetKeyFrameRequester() override {
    return nullptr;
  }
  void AttachSink() override { calls.push_back("attach"); }
  void DetachSink() override { calls.push_back("detach"); }
  void PauseRenderStats() override { calls.push_back("pause"); }
  void ResumeRenderStats() override { calls.push_back("resume"); }
  void SetRenderEnabled(bool on) override {
    calls.push_back(on ? "render on" : "render off");
  }
  std::vector<std::string> calls;
};

class EngineMediaStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    audio_engine_ = new VexoAudioEngineImp(false);
    audio_engine_->init_engine();
    context_.InitRuntime();
    wrapper_ = std::make_shared<PCFactoryWrapper>(context_);
    factory_ = new rtc::RefCountedObject<StreamTrackFactory>();
    wrapper_->SetFactory(factory_.get());
    context_.SetComponent(kSlotPeerConnectionFactory, wrapper_);
    mux_ = std::make_shared<PCSessionMux>(context_);
    SetPCSessionMux(context_, mux_);
    SetEngineLogSink(
        [this](int32_t, const std::string& tag, const SourceLocation& location,
               const std::string& function, const std::string& text) {
          if (tag != "Media" || text.find("MediaStream[") == std::string::npos)
            return;
          std::lock_guard<std::mutex> lock(log_mutex_);
          log_.push_back(std::string(location.file()) + " " + function + " " +
                         text);
        });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    SetPCSessionMux(context_, nullptr);
    mux_.reset();
    wrapper_->SetFactory(nullptr);
    SetWrapper(false);
    wrapper_.reset();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    VexoAudioEngineImp::destroy_engine(audio_engine_);
  }
  std::shared_ptr<audio_tracks::MediaStreamDescription> Description(
      const std::string& key,
      int32_t index) {
    auto d = std::make_shared<audio_tracks::MediaStreamDescription>();
    d->stream_key = key;
    d->user_id = "u1";
    d->stream_id = key;
    d->stream_index = index;
    return d;
  }
  std::shared_ptr<audio_tracks::LocalAudioTrack> AudioTrackOf(int32_t index) {
    return std::make_shared<audio_tracks::LocalAudioTrack>(
        context_, index, audio_engine_, nullptr, nullptr);
  }
  void SetWrapper(bool present) {
    if (present)
      context_.SetComponent(kSlotPeerConnectionFactory, wrapper_);
    else if (context_.HasComponent(kSlotPeerConnectionFactory))
      context_.RemoveComponent(kSlotPeerConnectionFactory);
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    return log_;
  }

  VexoAudioEngineImp* audio_engine_ = nullptr;
  EngineContextRef context_;
  std::shared_ptr<PCFactoryWrapper> wrapper_;
  rtc::scoped_refptr<StreamTrackFactory> factory_;
  std::shared_ptr<PCSessionMux> mux_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(EngineMediaStreamTest, LocalStreamRegistersItsPeerTracksUnderItsKey) {
  auto video = std::make_shared<StreamVideoTrack>();
  {
    audio_tracks::LocalMediaStream stream(context_, Description("k1", 0),
                                          AudioTrackOf(0), video);
    EXPECT_TRUE(stream.registered());
    rtc::scoped_refptr<MediaStream> registered =
        mux_->FindLocalMediaStream("k1");
    ASSERT_TRUE(registered);
    ASSERT_EQ(1u, registered->GetAudioTracks().size());
    EXPECT_EQ("k1-audio", registered->GetAudioTracks()[0]->id());
    ASSERT_EQ(1u, registered->GetVideoTracks().size());
    EXPECT_EQ("k1-video", registered->GetVideoTracks()[0]->id());
    // The peer audio track follows the local track's enabled state.
    ASSERT_NE(nullptr, stream.audio_adapter());
    AudioTrackInterface* peer = stream.audio_adapter()->track();
    ASSERT_NE(nullptr, peer);
    stream.GetAudioTrack()->SetEnabled(false);
    EXPECT_FALSE(peer->enabled());
    // A second stream of the same key is refused by the mux and, going,
    // leaves the first one's registration alone.
    {
      audio_tracks::LocalMediaStream twin(context_, Description("k1", 0),
                                          AudioTrackOf(0), nullptr);
      EXPECT_FALSE(twin.registered());
    }
    EXPECT_EQ(registered.get(), mux_->FindLocalMediaStream("k1").get());
  }
  EXPECT_FALSE(mux_->FindLocalMediaStream("k1"));
}

// The audio track of a stream index is shared by its streams: a stream
// going detaches its own peer track only.
TEST_F(EngineMediaStreamTest, AGoingStreamLeavesALaterStreamsPeerTrack) {
  std::shared_ptr<audio_tracks::LocalAudioTrack> audio = AudioTrackOf(0);
  auto first = std::make_unique<audio_tracks::LocalMediaStream>(
      context_, Description("a1", 0), audio, nullptr);
  EXPECT_NE(nullptr, audio->sink());
  audio_tracks::LocalMediaStream second(context_, Description("a2", 0), audio,
                                        nullptr);
  const std::shared_ptr<audio_tracks::LocalAudioPeerTrack> later =
      audio->sink();
  first.reset();
  EXPECT_EQ(later, audio->sink());
  EXPECT_TRUE(mux_->FindLocalMediaStream("a2"));
  EXPECT_FALSE(mux_->FindLocalMediaStream("a1"));
}

TEST_F(EngineMediaStreamTest, WithoutVideoTrackOnlyTheAudioPeerTrackIsMade) {
  audio_tracks::LocalMediaStream stream(context_, Description("k2", 0),
                                        AudioTrackOf(0), nullptr);
  EXPECT_EQ(nullptr, stream.video_adapter());
  rtc::scoped_refptr<MediaStream> registered = mux_->FindLocalMediaStream("k2");
  ASSERT_TRUE(registered);
  ASSERT_EQ(1u, registered->GetAudioTracks().size());
  EXPECT_EQ("k2-audio", registered->GetAudioTracks()[0]->id());
  EXPECT_TRUE(registered->GetVideoTracks().empty());
  EXPECT_EQ(1, factory_->audio_sources);
}

// Missing factory, missing wrapper, missing mux: the stream exists without
// registration, and the mux keeps nothing.
TEST_F(EngineMediaStreamTest, MissingFactoryWrapperOrMuxRegistersNothing) {
  struct Case {
    const char* name;
    bool factory;
    bool wrapper;
    bool mux;
  } cases[] = {
      {"no factory", false, true, true},
      {"no wrapper", true, false, true},
      {"no mux", true, true, false},
  };
  for (const Case& c : cases) {
    wrapper_->SetFactory(c.factory ? factory_.get() : nullptr);
    SetWrapper(c.wrapper);
    SetPCSessionMux(context_, c.mux ? mux_ : nullptr);
    {
      audio_tracks::LocalMediaStream stream(
          context_, Description("k3", 0), AudioTrackOf(0),
          std::make_shared<StreamVideoTrack>());
      EXPECT_FALSE(stream.registered()) << c.name;
      EXPECT_FALSE(mux_->FindLocalMediaStream("k3")) << c.name;
    }
    EXPECT_FALSE(mux_->FindLocalMediaStream("k3")) << c.name;
  }
  wrapper_->SetFactory(factory_.get());
  SetWrapper(true);
  SetPCSessionMux(context_, mux_);
}

TEST_F(EngineMediaStreamTest, LocalStartAndStopDriveBothSourcesAndLog) {
  auto video = std::make_shared<StreamVideoTrack>();
  audio_tracks::LocalMediaStream stream(context_, Description("k4", 1),
                                        AudioTrackOf(1), video);
  EXPECT_EQ(nullptr, stream.GetAudioInputStream());
  stream.StartMediaStream();
  EXPECT_NE(nullptr, stream.GetAudioInputStream());
  stream.StopMediaStream();
  EXPECT_EQ(nullptr, stream.GetAudioInputStream());
  stream.StartMediaStream();
  EXPECT_NE(nullptr, stream.GetAudioInputStream());
  stream.SetVideoEnabled(false);
  stream.SetVideoProfiles(std::vector<VideoEncodeProfile>(2));
  stream.SetVideoSubProfiles(std::vector<VideoEncodeProfile>(1));
  EXPECT_EQ(
      (std::vector<std::string>{"start source", "stop source", "start source",
                                "disabled", "profiles 2", "sub profiles 1"}),
      video->calls);
  EXPECT_EQ((std::vector<std::string>{
                "local_media_stream Start StartMediaStream[VTX_SCR_u1]",
                "local_media_stream Stop StopMediaStream[VTX_SCR_u1]",
                "local_media_stream Start StartMediaStream[VTX_SCR_u1]"}),
            Log());
}

TEST_F(EngineMediaStreamTest, RemoteStartAndStopDriveTheVideoTrack) {
  auto video = std::make_shared<StreamRemoteVideoTrack>();
  audio_tracks::RemoteMediaStream stream(context_, Description("r1", 0),
                                         nullptr, video);
  stream.StartMediaStream();
  stream.PauseVideoRenderStats();
  stream.ResumeVideoRenderStats();
  stream.SetVideoRenderEnabled(false);
  stream.StopMediaStream();
  EXPECT_EQ((std::vector<std::string>{"attach", "start", "pause", "resume",
                                      "render off", "detach", "stop"}),
            video->calls);
  EXPECT_EQ((std::vector<std::string>{
                "remote_media_stream Start StartMediaStream[VRX_u1]",
                "remote_media_stream Stop StopMediaStream[VRX_u1]"}),
            Log());
}

// Streams without tracks: start and stop only log, forwarders do nothing
// and answer empty.
TEST_F(EngineMediaStreamTest, StreamsWithoutTracksOnlyLog) {
  audio_tracks::RemoteMediaStream remote(context_, Description("r2", 1),
                                         nullptr, nullptr);
  remote.StartMediaStream();
  remote.PauseVideoRenderStats();
  remote.SetVideoRenderEnabled(true);
  EXPECT_EQ(nullptr, remote.GetVideoRenderer());
  remote.StopMediaStream();
  audio_tracks::LocalMediaStream local(context_, Description("k5", 0), nullptr,
                                       nullptr);
  EXPECT_TRUE(local.registered());
  local.StartMediaStream();
  local.SetVideoEnabled(true);
  EXPECT_EQ(nullptr, local.GetVideoSource());
  EXPECT_EQ(nullptr, local.GetAudioInputStream());
  local.StopMediaStream();
  EXPECT_EQ((std::vector<std::string>{
                "remote_media_stream Start StartMediaStream[VRX_SCR_u1]",
                "remote_media_stream Stop StopMediaStream[VRX_SCR_u1]",
                "local_media_stream Start StartMediaStream[VTX_u1]",
                "local_media_stream Stop StopMediaStream[VTX_u1]"}),
            Log());
}

// The audio track holder: one source and track however often it is asked,
// a disabled track enabled, none without a factory's track.
TEST_F(EngineMediaStreamTest, AudioTrackHolderMakesOneEnabledTrack) {
  factory_->create_disabled = true;
  {
    LocalAudioTrackHolder holder;
    rtc::scoped_refptr<AudioTrackInterface> first =
        holder.CreateTrack(context_, "t-audio");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->enabled());
    EXPECT_EQ(first.get(), holder.GetOrCreateTrack(context_, "other").get());
    EXPECT_EQ(1, factory_->audio_sources);
  }
  factory_->refuse_tracks = true;
  LocalAudioTrackHolder refused;
  EXPECT_FALSE(refused.GetOrCreateTrack(context_, "t-audio"));
  EXPECT_EQ(nullptr, refused.track());
  SetWrapper(false);
  LocalAudioTrackHolder without_wrapper;
  EXPECT_FALSE(without_wrapper.GetOrCreateTrack(context_, "t-audio"));
  EXPECT_EQ(2, factory_->audio_sources);
  SetWrapper(true);
}

}  // namespace
}  // namespace vexo
