#include "engine/media_manager/engine_media_stream.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/media_manager/video_manager_tracks.h"
#include "engine/video_manager/remote_video_sink_relay.h"
#include "features/game/local_audio_track_holder.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/streams/local_video_track_holder.h"

namespace vexo {
namespace audio_tracks {

namespace engine_media_stream_internal {

const SourceLocation kLocalStreamHere("local_media_stream", 1);
const SourceLocation kRemoteStreamHere("remote_media_stream", 1);

// The local audio track's view of the stream's peer-connection audio track.
class PeerAudioTrack : public LocalAudioPeerTrack {
 public:
  explicit PeerAudioTrack(rtc::scoped_refptr<AudioTrackInterface> track)
      : track_(std::move(track)) {}
  void set_enabled(bool enabled) override { track_->set_enabled(enabled); }

 private:
  const rtc::scoped_refptr<AudioTrackInterface> track_;
};

void LogStreamStep(const SourceLocation& location,
                   const char* function,
                   const char* step,
                   const std::string& name) {
  EngineLogMessage(2, location, function, "Media")
      << step << "[" << name << "]";
}

// The renderer maker of a remote stream's video part: a played public
// stream (no room, no user) shows its pictures in the sink set for its
// public stream id, a room's stream in the remote video sink of its room,
// user and stream index.
RemoteStreamVideoPart::RendererMaker StreamRendererMaker(
    const EngineContextRef& engine,
    const std::shared_ptr<MediaStreamDescription>& d) {
  if (!d)
    return nullptr;
  const std::string room_id = d->room_id;
  const std::string user_id = d->user_id;
  const std::string stream_id = d->stream_id;
  const int32_t stream_index = d->stream_index;
  return [engine, room_id, user_id, stream_id, stream_index] {
    if (room_id.empty() && user_id.empty())
      return MakePublicStreamVideoSinkRelay(engine, stream_id);
    return MakeRemoteVideoSinkRelay(engine, room_id, user_id, stream_index);
  };
}

}  // namespace engine_media_stream_internal

namespace ems = engine_media_stream_internal;

LocalStreamAudioPart::LocalStreamAudioPart(
    std::shared_ptr<LocalAudioTrack> track,
    rtc::scoped_refptr<AudioTrackInterface> peer_track)
    : track_(std::move(track)), peer_track_(std::move(peer_track)) {}

void LocalStreamAudioPart::FillStats(StreamStatsEntry* entry) {
  if (entry && track_)
    entry->audio.device_ready = track_->IsStarted();
}

void LocalStreamAudioPart::FillAttributes(SignalingStreamMedia* attributes) {
  if (!attributes)
    return;
  attributes->audiostream = true;
  attributes->localaudio = track_ && track_->IsEnabled();
}

void LocalStreamAudioPart::BeginFirstFrameCycle(uint16_t cycle,
                                                int64_t start_ms) {
  cycle_.Begin(cycle, start_ms);
}

void LocalStreamAudioPart::EndFirstFrameCycle() {
  cycle_.End();
}

LocalStreamVideoPart::LocalStreamVideoPart(
    std::shared_ptr<VideoManagerTrack> track,
    rtc::scoped_refptr<VideoTrackInterface> peer_track)
    : track_(std::move(track)), peer_track_(std::move(peer_track)) {}

void LocalStreamVideoPart::FillAttributes(SignalingStreamMedia* attributes) {
  if (!attributes)
    return;
  attributes->videostream = true;
  attributes->localvideo = enabled_;
}

void LocalStreamVideoPart::BeginFirstFrameCycle(uint16_t cycle,
                                                int64_t start_ms) {
  cycle_.Begin(cycle, start_ms);
}

void LocalStreamVideoPart::EndFirstFrameCycle() {
  cycle_.End();
}

RemoteStreamAudioPart::RemoteStreamAudioPart(
    std::shared_ptr<RemoteAudioTrack> track)
    : track_(std::move(track)), clock_(&MonotonicNowMs) {}

void RemoteStreamAudioPart::SetPlayOptions(
    const RemoteMediaPlayOptions& options) {
  play_ = options.play_audio;
  if (track_)
    track_->SetEnabled(play_);
}

void RemoteStreamAudioPart::ReadSubscribeConfig(
    SignalingSubscribeConfig* config) {
  if (config)
    config->audio = play_;
}

void RemoteStreamAudioPart::BeginFirstFrameCycle(uint16_t cycle,
                                                 int64_t start_ms) {
  cycle_.Begin(cycle, start_ms);
  // The cycle's start is wall-clock time; the track measures its first
  // frame on its steady clock.
  if (track_)
    track_->SetSubscribeStartTime(clock_());
}

void RemoteStreamAudioPart::EndFirstFrameCycle() {
  cycle_.End();
}

void RemoteStreamAudioPart::FillStats(StreamStatsEntry* entry) {
  if (entry && track_)
    entry->audio.device_ready = track_->IsEnabled();
}

RemoteStreamVideoPart::RemoteStreamVideoPart(
    std::shared_ptr<VideoManagerRemoteTrack> t,
    RendererMaker renderer_maker)
    : track_(std::move(t)), renderer_maker_(std::move(renderer_maker)) {}

void RemoteStreamVideoPart::OnPrepareTrack(const std::string& /*stream_id*/,
                                           const MuxTrack& track) {
  nbr::VideoReceiveTrackParams* params = track.video_receive_params.get();
  if (!params || params->video_sink || params->video_renderer || !track_)
    return;
  if (renderer_maker_)
    params->video_renderer = renderer_maker_();
  track_->PrepareReceiveTrack(params);
}

void RemoteStreamVideoPart::OnTrackReady(const std::string& /*stream_id*/,
                                         const MuxTrack& track) {
  if (track.video_receive && track_)
    track_->SetReceiveTrack(track.video_receive);
}

void RemoteStreamVideoPart::OnTrackRemove(const std::string& /*stream_id*/) {
  if (track_)
    track_->SetReceiveTrack(nullptr);
}

void RemoteStreamVideoPart::SetPlayOptions(
    const RemoteMediaPlayOptions& options) {
  play_ = options.play_video;
  layer_ = options.layer;
  if (track_)
    track_->SetRenderEnabled(play_);
}

void RemoteStreamVideoPart::ReadSubscribeConfig(
    SignalingSubscribeConfig* config) {
  if (!config)
    return;
  config->video = play_;
  config->spatialLayer = layer_;
}

void RemoteStreamVideoPart::BeginFirstFrameCycle(uint16_t cycle,
                                                 int64_t start_ms) {
  cycle_.Begin(cycle, start_ms);
}

void RemoteStreamVideoPart::EndFirstFrameCycle() {
  cycle_.End();
}

std::string EngineMediaStream::StreamName(bool local) const {
  std::string name = local ? "VTX" : "VRX";
  if (description_ && description_->stream_index == 1)
    name += "_SCR";
  name += "_";
  if (description_)
    name += description_->user_id;
  return name;
}

LocalMediaStream::LocalMediaStream(const EngineContextRef& engine,
                                   std::shared_ptr<MediaStreamDescription> d,
                                   std::shared_ptr<LocalAudioTrack> audio,
                                   std::shared_ptr<VideoManagerTrack> video)
    : EngineMediaStream(std::move(d)),
      engine_(engine),
      audio_(std::move(audio)),
      video_(std::move(video)),
      session_mux_(GetPCSessionMux(engine)) {
  rtc::scoped_refptr<AudioTrackInterface> audio_track;
  rtc::scoped_refptr<VideoTrackInterface> video_track;
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine_).lock();
  if (wrapper && wrapper->GetFactory()) {
    const std::string key = description() ? description()->stream_key : "";
    if (audio_) {
      audio_adapter_ = std::make_unique<LocalAudioTrackHolder>();
      audio_track = audio_adapter_->CreateTrack(engine_, key + "-audio");
      if (audio_track) {
        peer_sink_ = std::make_shared<ems::PeerAudioTrack>(audio_track);
        audio_->SetSink(peer_sink_);
      }
    }
    if (video_) {
      video_adapter_ = std::make_unique<LocalVideoTrackHolder>();
      video_track = video_adapter_->CreateTrack(engine_, key + "-video");
    }
    // The mux refuses a key it holds already; the stream then stays without
    // registration (and so removes none when it goes). The video track's
    // send observer hands the media engine the track's input pipeline when
    // the stream's video send track is made: without it the stream's video
    // is negotiated but no picture reaches it.
    if (std::shared_ptr<PCSessionMux> mux = session_mux_.lock()) {
      TrackObserver* video_observer =
          video_track && video_ ? video_->GetSendTrackObserver() : nullptr;
      registered_ = mux->AddLocalMediaStream(key, video_track.get(),
                                             audio_track.get(), video_observer);
    }
  }
  if (audio_)
    audio_part_ = std::make_shared<LocalStreamAudioPart>(audio_, audio_track);
  if (video_)
    video_part_ = std::make_shared<LocalStreamVideoPart>(video_, video_track);
}

LocalMediaStream::~LocalMediaStream() {
  // The parts hold the peer tracks: release them before the holders tear
  // the tracks down.
  video_part_.reset();
  audio_part_.reset();
  if (registered_) {
    if (std::shared_ptr<PCSessionMux> mux = session_mux_.lock())
      mux->RemoveLocalMediaStream(description() ? description()->stream_key
                                                : std::string());
  }
  // The audio track of a stream index serves every stream of that index: a
  // later stream's peer track stays attached.
  if (audio_ && peer_sink_ && audio_->sink() == peer_sink_)
    audio_->SetSink(nullptr);
  peer_sink_.reset();
  session_mux_.reset();
  video_adapter_.reset();
  audio_adapter_.reset();
  video_.reset();
  audio_.reset();
}

void LocalMediaStream::StartMediaStream() {
  ems::LogStreamStep(ems::kLocalStreamHere, "Start", "StartMediaStream",
                     StreamName(true));
  if (audio_)
    audio_->StartSource();
  if (video_)
    video_->StartSource();
}

void LocalMediaStream::StopMediaStream() {
  ems::LogStreamStep(ems::kLocalStreamHere, "Stop", "StopMediaStream",
                     StreamName(true));
  if (audio_)
    audio_->StopSource();
  if (video_)
    video_->StopSource();
}

void LocalMediaStream::SetVideoEnabled(bool enabled) {
  if (video_)
    video_->SetEnabled(enabled);
  if (video_part_)
    video_part_->set_enabled(enabled);
}

void LocalMediaStream::SetVideoProfiles(
    const std::vector<VideoEncodeProfile>& list) {
  if (video_)
    video_->SetProfiles(list);
}

void LocalMediaStream::SetVideoSubProfiles(
    const std::vector<VideoEncodeProfile>& list) {
  if (video_)
    video_->SetSubProfiles(list);
}

std::shared_ptr<VideoManagerSource> LocalMediaStream::GetVideoSource() const {
  return video_ ? video_->GetSource() : nullptr;
}

std::shared_ptr<VexoAudioInputStream> LocalMediaStream::GetAudioInputStream()
    const {
  return audio_ ? audio_->GetInputStream() : nullptr;
}

RemoteMediaStream::RemoteMediaStream(
    const EngineContextRef& engine,
    std::shared_ptr<MediaStreamDescription> d,
    std::shared_ptr<RemoteAudioTrack> audio,
    std::shared_ptr<VideoManagerRemoteTrack> video)
    : EngineMediaStream(std::move(d)),
      engine_(engine),
      audio_(std::move(audio)),
      video_(std::move(video)),
      audio_part_(audio_ ? std::make_shared<RemoteStreamAudioPart>(audio_)
                         : nullptr),
      video_part_(video_ ? std::make_shared<RemoteStreamVideoPart>(
                               video_,
                               ems::StreamRendererMaker(engine_, description()))
                         : nullptr) {}

void RemoteMediaStream::StartMediaStream() {
  ems::LogStreamStep(ems::kRemoteStreamHere, "Start", "StartMediaStream",
                     StreamName(false));
  if (!video_)
    return;
  video_->AttachSink();
  video_->Start();
}

void RemoteMediaStream::StopMediaStream() {
  ems::LogStreamStep(ems::kRemoteStreamHere, "Stop", "StopMediaStream",
                     StreamName(false));
  if (!video_)
    return;
  video_->DetachSink();
  video_->Stop();
}

void RemoteMediaStream::PauseVideoRenderStats() {
  if (video_)
    video_->PauseRenderStats();
}

void RemoteMediaStream::ResumeVideoRenderStats() {
  if (video_)
    video_->ResumeRenderStats();
}

void RemoteMediaStream::SetVideoRenderEnabled(bool on) {
  if (video_)
    video_->SetRenderEnabled(on);
}

std::shared_ptr<VideoManagerRemoteRenderer>
RemoteMediaStream::GetVideoRenderer() const {
  return video_ ? video_->GetRenderer() : nullptr;
}

}  // namespace audio_tracks

void LocalMainStreamHolder::Offer(const Description& d) {
  if (!d || d->stream_index == 1)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = d;
}

void LocalMainStreamHolder::ClearIf(const std::string& stream_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ && held_->stream_id == stream_id)
    held_.reset();
}

LocalMainStreamHolder::Description LocalMainStreamHolder::Get() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

}  // namespace vexo
