#include "room/session_mux/pc_session_mux.h"

#include <algorithm>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/audio_track_proxy.h"
#include "pc/media_stream/video_track.h"
#include "pc/media_stream/video_track_proxy.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/connection/signaling_manager.h"
#include "room/manager/room_manager.h"
#include "room/session_mux/create_session_description_observer_mux.h"
#include "room/session_mux/pc_session_mux_streams.h"
#include "room/session_mux/set_session_description_observer_mux.h"
#include "room/session_mux/stats_callback_adapter.h"
#include "room/streams/abstract_stream.h"

namespace vexo {
namespace {

// Bus type of the peer connection's track notices to the session mux.
constexpr int32_t kPcSessionMuxBusType = 0x1000E;

}  // namespace

PCSessionMux::PCSessionMux() : engine_(EngineContextRef::Attach(0)) {}

PCSessionMux::PCSessionMux(const EngineContextRef& engine) : engine_(engine) {}

PCSessionMux::~PCSessionMux() {
  // Tasks that run from now on do nothing; late results of the records are
  // dropped.
  Invalidate();
  DetachObserverRecords();
  ClosePeerConnection();
}

#define SESSMUX_LOG VEXO_ENGINE_LOG(2, "PCSessionMux")

void PCSessionMux::Start() {
  task_runner_ = engine_.GetComponentAs<TaskThread>(kSlotRtcWorkerThread);
  running_ = true;
  Reset();
}

void PCSessionMux::Stop() {
  // The media engine's removals no longer reach a stopped mux: the
  // observers that took receive tracks drop them now.
  {
    std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
    for (ReceiveTrackTakerMap* takers :
         {&video_receive_track_takers_, &audio_receive_track_takers_}) {
      for (const auto& item : *takers) {
        for (const ReceiveTrackTaker& taker : item.second)
          taker.observer->OnTrackRemove(item.first);
      }
      takers->clear();
    }
  }
  DetachObserverRecords();
  media_stream_.clear();
  ssrc_lines_.clear();
  pending_ops_.clear();
  base_stream_observers_.clear();
  base_stream_receive_takers_.clear();
  first_packet_cache_.clear();
  ClosePeerConnection();
  running_ = false;
}

void PCSessionMux::ResetIfStarted() {
  if (running_)
    Reset();
}

void PCSessionMux::Reset() {
  ClosePeerConnection();
  {
    std::lock_guard<std::mutex> lock(session_id_lock_);
    pc_session_id_ = CreateRandomHexString32();
  }
  last_seq_id_ = -1;
  offer_sdp_.clear();
  offer_status_ = kOfferIdle;
  media_stream_.clear();
  ssrc_lines_.clear();
  first_packet_cache_.clear();
  RTCConfiguration config;
  config.bundle_mode = 1;
  config.transport_tag = conn_id_;
  CreatePeerConnectionForMux(config);
  StartInitialOffer();
  if (audio_volume_report_interval_ms_ > 0 && pc_mux_) {
    ReportAudioVolumeParameters parameters;
    parameters.interval_ms = audio_volume_report_interval_ms_;
    pc_mux_->SetReportAudioVolumeParameters(parameters);
  }
}

void PCSessionMux::ClosePeerConnection() {
  if (pc_mux_)
    pc_mux_->Close();
  pc_mux_ = nullptr;
}

void PCSessionMux::DetachObserverRecords() {
  for (auto& item : create_offer_observers_)
    item.second->DetachMux();
  for (auto* map :
       {&local_description_observers_, &early_local_description_observers_,
        &remote_description_observers_}) {
    for (auto& item : *map)
      item.second->DetachMux();
  }
  create_offer_observers_.clear();
  local_description_observers_.clear();
  early_local_description_observers_.clear();
  remote_description_observers_.clear();
}

void PCSessionMux::PostGuarded(std::function<void()> task) {
  std::function<void()> guarded = GuardTask(std::move(task));
  if (task_poster_) {
    task_poster_(std::move(guarded));
    return;
  }
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(VEXO_FROM_HERE, std::move(guarded));
}

void PCSessionMux::PostTask(std::function<void()> task) {
  PostGuarded(std::move(task));
}

void PCSessionMux::SetConnId(const std::string& conn_id) {
  conn_id_ = conn_id;
  if (pc_mux_)
    pc_mux_->SetConnId(conn_id);
}

std::string PCSessionMux::CurrentSessionId() {
  std::lock_guard<std::mutex> lock(session_id_lock_);
  return pc_session_id_;
}

std::string PCSessionMux::RoomKey() const {
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    return rooms->room_key();
  return std::string();
}

const MediaStreamEntry* PCSessionMux::FindMediaStream(
    const std::string& stream_id) const {
  auto it = media_stream_.find(stream_id);
  return it == media_stream_.end() ? nullptr : &it->second;
}

RemoteSsrcLines PCSessionMux::ssrc_lines(const std::string& stream_id) const {
  auto it = ssrc_lines_.find(stream_id);
  return it == ssrc_lines_.end() ? RemoteSsrcLines() : it->second;
}

std::string PCSessionMux::LocalDescriptionText() const {
  std::string text;
  if (pc_mux_) {
    if (const SessionDescriptionInterface* local = pc_mux_->local_description())
      local->ToString(&text);
  }
  return text;
}

// ---------------------------------------------------------------------------
// Publish and subscribe.

int32_t PCSessionMux::Publish(const std::string& stream_id,
                              StreamSdpObserver* stream_observer,
                              TrackObserver* audio_send_observer,
                              TrackObserver* video_send_observer,
                              const std::string& event_session_id,
                              bool use_send_init) {
  auto it = local_streams_.find(stream_id);
  if (it == local_streams_.end() || !it->second)
    return -1;
  return PublishInternal(stream_id, it->second, stream_observer,
                         audio_send_observer, video_send_observer,
                         event_session_id, use_send_init);
}

int32_t PCSessionMux::PublishInternal(const std::string& stream_id,
                                      rtc::scoped_refptr<MediaStream> stream,
                                      StreamSdpObserver* stream_observer,
                                      TrackObserver* audio_send_observer,
                                      TrackObserver* video_send_observer,
                                      const std::string& event_session_id,
                                      bool use_send_init) {
  SESSMUX_LOG << "Publish, stream_id:" << stream_id
              << ", offer_status:" << offer_status_;
  if (!pc_mux_) {
    SESSMUX_LOG << "Publish, pc_mux_ == nullptr, stream_id:" << stream_id;
    return -1;
  }
  if (media_stream_.count(stream_id)) {
    SESSMUX_LOG << "Publish, already in media_stream, stream_id:" << stream_id;
    return -1;
  }
  if (offer_status_ == kOfferCreating || offer_status_ == kOfferCreated ||
      offer_status_ == kLocalDescriptionSetting) {
    PendingStreamOp op;
    op.kind = "pub";
    op.stream_id = stream_id;
    op.stream = stream;
    op.stream_observer = stream_observer;
    op.audio_send_observer = audio_send_observer;
    op.video_send_observer = video_send_observer;
    op.event_session_id = event_session_id;
    op.use_send_init = use_send_init;
    pending_ops_[stream_id] = std::move(op);
    SESSMUX_LOG << "Publish End, stream_id:" << stream_id;
    return 0;
  }
  MediaStreamEntry& entry = media_stream_[stream_id];
  entry = MediaStreamEntry();
  entry.stream = stream;
  entry.stream_observer_ = stream_observer;
  entry.audio_send_observer = audio_send_observer;
  entry.video_send_observer = video_send_observer;
  entry.event_session_id = event_session_id;
  entry.is_publish = true;
  ssrc_lines_[stream_id] = RemoteSsrcLines();
  ssrc_lines_[stream_id].is_publish = true;
  if (stream)
    stream->SetFirstPacketObserver(this);

  const std::vector<std::string> stream_ids = {stream_id};
  AudioTrackVector audio_tracks =
      stream ? stream->GetAudioTracks() : AudioTrackVector();
  if (!audio_tracks.empty()) {
    rtc::scoped_refptr<MediaStreamTrackInterface> track(
        audio_tracks.front().get());
    if (!use_send_init || !audio_send_observer) {
      pc_mux_->AddTrack(track, stream_ids);
    } else {
      SendTrackInit init;
      audio_send_observer->FillSendTrackInit(stream_id, &init);
      pc_mux_->AddTrack(track, init, stream_ids);
    }
  }
  int32_t layer_count = 1;
  if (video_send_observer) {
    SendTrackInit init;
    video_send_observer->FillSendTrackInit(stream_id, &init);
    layer_count = static_cast<int32_t>(init.layers.size());
    VideoTrackVector video_tracks =
        stream ? stream->GetVideoTracks() : VideoTrackVector();
    if (!video_tracks.empty()) {
      rtc::scoped_refptr<MediaStreamTrackInterface> track(
          video_tracks.front().get());
      pc_mux_->AddTrack(track, init, stream_ids);
    }
  }
  if (layer_count <= 0)
    layer_count = 1;
  CreateOfferInternal(stream_id, layer_count);
  SESSMUX_LOG << "Publish End, stream_id:" << stream_id;
  return 0;
}

void PCSessionMux::InsertEntry(const std::string& stream_id,
                               StreamSdpObserver* stream_observer,
                               TrackObserver* audio_receive_observer,
                               TrackObserver* video_receive_observer,
                               const std::string& event_session_id) {
  MediaStreamEntry& entry = media_stream_[stream_id];
  entry = MediaStreamEntry();
  entry.stream_observer_ = stream_observer;
  entry.audio_receive_observer = audio_receive_observer;
  entry.video_receive_observer = video_receive_observer;
  entry.event_session_id = event_session_id;
  entry.is_publish = false;
  ssrc_lines_[stream_id] = RemoteSsrcLines();
}

int32_t PCSessionMux::Subscribe(const std::string& stream_id,
                                StreamSdpObserver* stream_observer,
                                TrackObserver* audio_receive_observer,
                                TrackObserver* video_receive_observer,
                                const std::string& event_session_id) {
  SESSMUX_LOG << "Subscribe, stream_id:" << stream_id
              << ", offer_sdp:" << (offer_sdp_.empty() ? 1 : 0)
              << ", offer_status:" << offer_status_;
  if (!pc_mux_) {
    SESSMUX_LOG << "Subscribe, pc_mux_ == nullptr, stream_id:" << stream_id;
    return -1;
  }
  if (media_stream_.count(stream_id)) {
    SESSMUX_LOG << "Subscribe, already in media_stream, stream_id:"
                << stream_id;
    return -1;
  }
  if (!offer_sdp_.empty()) {
    if (offer_status_ == kOfferIdle && !pc_mux_->local_description())
      SetLocalDescriptionInternal(std::string(), std::string(), true);
    InsertEntry(stream_id, stream_observer, audio_receive_observer,
                video_receive_observer, event_session_id);
    if (stream_observer) {
      stream_observer->OnCreateSessionDescription(
          stream_id, 0, "success", pc_session_id_, event_session_id, conn_id_);
      stream_observer->OnSetSessionDescription(true, stream_id, 0, "success",
                                               pc_session_id_, event_session_id,
                                               conn_id_);
      // The observer may have unsubscribed meanwhile.
      auto it = media_stream_.find(stream_id);
      if (it != media_stream_.end())
        it->second.local_sdp_reported = true;
      stream_observer->OnLocalSdp(stream_id, offer_sdp_, 0, "success",
                                  pc_session_id_, event_session_id, conn_id_);
    }
  } else if (offer_status_ == kOfferCreating) {
    PendingStreamOp op;
    op.kind = "sub";
    op.stream_id = stream_id;
    op.stream_observer = stream_observer;
    op.audio_receive_observer = audio_receive_observer;
    op.video_receive_observer = video_receive_observer;
    op.event_session_id = event_session_id;
    pending_ops_[stream_id] = std::move(op);
  } else {
    InsertEntry(stream_id, stream_observer, audio_receive_observer,
                video_receive_observer, event_session_id);
    CreateOfferInternal(stream_id, 1);
  }
  SESSMUX_LOG << "Subscribe End, stream_id" << stream_id;
  return 0;
}

int32_t PCSessionMux::AttachStream(const std::string& stream_id,
                                   StreamSdpObserver* stream_observer,
                                   TrackObserver* audio_receive_observer,
                                   TrackObserver* video_receive_observer,
                                   const std::string& event_session_id) {
  if (!pc_mux_ || media_stream_.count(stream_id))
    return -1;
  InsertEntry(stream_id, stream_observer, audio_receive_observer,
              video_receive_observer, event_session_id);
  ReplayMeidaStreamCallback(stream_id);
  return 0;
}

int32_t PCSessionMux::Unpublish(const std::string& stream_id) {
  SESSMUX_LOG << "Unpublish, stream_id:" << stream_id;
  pending_ops_.erase(stream_id);
  if (!pc_mux_) {
    SESSMUX_LOG << "Unpublish, pc_mux_ == nullptr, stream_id:" << stream_id;
    return -1;
  }
  auto it = media_stream_.find(stream_id);
  if (it == media_stream_.end()) {
    SESSMUX_LOG << "Unpublish, not in media_stream, stream_id:" << stream_id;
    return -1;
  }
  if (it->second.stream) {
    it->second.stream->SetFirstPacketObserver(nullptr);
    pc_mux_->RemoveStream(it->second.stream.get());
  }
  media_stream_.erase(it);
  ssrc_lines_.erase(stream_id);
  std::string text;
  if (pc_mux_->local_description())
    text = LocalDescriptionText();
  else
    text = offer_sdp_;
  offer_sdp_ = FilterSdpForSignaling(
      RemoveStreamFromSdp(text, stream_id, "both"), transport_mode_);
  offer_status_ = kOfferIdle;
  SESSMUX_LOG << "Unpublish End, stream_id:" << stream_id;
  return 0;
}

int32_t PCSessionMux::Unsubscribe(const std::string& stream_id) {
  SESSMUX_LOG << "Unsubscribe, stream_id:" << stream_id;
  pending_ops_.erase(stream_id);
  if (!pc_mux_) {
    SESSMUX_LOG << "Unsubscribe, pc_mux_ == nullptr, stream_id:" << stream_id;
    return -1;
  }
  if (!media_stream_.count(stream_id)) {
    SESSMUX_LOG << "Unsubscribe, not in media_stream, stream_id:" << stream_id;
    return -1;
  }
  SetRemoteSdpInternal(RemoveMediaStreamFromRemoteSDP(stream_id, "both"),
                       stream_id, "Unsubscribe", false);
  media_stream_.erase(stream_id);
  ssrc_lines_.erase(stream_id);
  first_packet_cache_.erase(stream_id);
  {
    std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
    video_receive_track_cache_.erase(stream_id);
    audio_receive_track_cache_.erase(stream_id);
  }
  SESSMUX_LOG << "Unsubscribe End, stream_id:" << stream_id;
  return 0;
}

void PCSessionMux::ReplayPendingSubscribes() {
  for (auto it = pending_ops_.begin(); it != pending_ops_.end();) {
    if (it->second.kind != "sub") {
      ++it;
      continue;
    }
    PendingStreamOp op = std::move(it->second);
    it = pending_ops_.erase(it);
    Subscribe(op.stream_id, op.stream_observer, op.audio_receive_observer,
              op.video_receive_observer, op.event_session_id);
    // Subscribe may have stored new operations: start over.
    it = pending_ops_.begin();
  }
}

void PCSessionMux::ReplayPendingPublishes() {
  for (auto it = pending_ops_.begin(); it != pending_ops_.end();) {
    if (it->second.kind != "pub" || offer_status_ == kOfferCreating ||
        offer_status_ == kOfferCreated ||
        offer_status_ == kLocalDescriptionSetting) {
      ++it;
      continue;
    }
    PendingStreamOp op = std::move(it->second);
    it = pending_ops_.erase(it);
    PublishInternal(op.stream_id, op.stream, op.stream_observer,
                    op.audio_send_observer, op.video_send_observer,
                    op.event_session_id, op.use_send_init);
    it = pending_ops_.begin();
  }
}

// ---------------------------------------------------------------------------
// Local streams and pass-through settings.

bool PCSessionMux::CreateLocalMediaStream(
    const std::string& stream_id,
    rtc::scoped_refptr<VideoTrack> video_track,
    rtc::scoped_refptr<AudioTrack> audio_track) {
  if (local_streams_.count(stream_id))
    return false;
  rtc::scoped_refptr<MediaStream> stream = MediaStream::Create(stream_id);
  if (audio_track)
    stream->AddTrack(audio_track.get());
  if (video_track)
    stream->AddTrack(video_track.get());
  local_streams_[stream_id] = stream;
  return true;
}

namespace pc_session_mux_local_tracks {

// The track behind a factory's thread proxy, or the track itself.
AudioTrack* AudioTrackOf(AudioTrackInterface* track) {
  if (auto* proxy = dynamic_cast<AudioTrackProxyWithInternal*>(track))
    return dynamic_cast<AudioTrack*>(proxy->internal());
  return dynamic_cast<AudioTrack*>(track);
}

VideoTrack* VideoTrackOf(VideoTrackInterface* track) {
  if (auto* proxy = dynamic_cast<VideoTrackProxyWithInternal*>(track))
    return proxy->internal();
  return dynamic_cast<VideoTrack*>(track);
}

}  // namespace pc_session_mux_local_tracks

bool PCSessionMux::AddLocalMediaStream(const std::string& stream_key,
                                       VideoTrackInterface* video_track,
                                       AudioTrackInterface* audio_track,
                                       TrackObserver* video_send_observer) {
  namespace tracks = pc_session_mux_local_tracks;
  if (local_streams_.count(stream_key))
    return false;
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine_).lock();
  if (!wrapper || !wrapper->GetFactory())
    return false;
  AudioTrack* audio = audio_track ? tracks::AudioTrackOf(audio_track) : nullptr;
  VideoTrack* video = video_track ? tracks::VideoTrackOf(video_track) : nullptr;
  if ((audio_track && !audio) || (video_track && !video)) {
    SESSMUX_LOG << "AddLocalMediaStream, track of unknown kind, stream_key:"
                << stream_key;
    return false;
  }
  if (!CreateLocalMediaStream(stream_key, rtc::scoped_refptr<VideoTrack>(video),
                              rtc::scoped_refptr<AudioTrack>(audio)))
    return false;
  if (video && video_send_observer)
    local_video_send_observers_[stream_key] = video_send_observer;
  return true;
}

void PCSessionMux::RemoveLocalMediaStream(const std::string& stream_id) {
  local_streams_.erase(stream_id);
  local_video_send_observers_.erase(stream_id);
}

void PCSessionMux::SetStreamVideoDecoderConfig(const std::string& stream_id,
                                               int32_t type) {
  if (!pc_mux_) {
    SESSMUX_LOG << "SetStreamVideoDecoderConfig, pc_mux_ == nullptr, "
                   "stream_id:"
                << stream_id;
    return;
  }
  int32_t mapped = (type == 2) ? 2 : (type == 1 ? 1 : 0);
  SESSMUX_LOG << "SetStreamVideoDecoderConfig, stream_id:" << stream_id
              << " type:" << mapped;
  pc_mux_->SetStreamSubscribeType(stream_id, mapped);
}

void PCSessionMux::SetReportAudioVolumeParameters(const int32_t& interval) {
  if (pc_mux_) {
    ReportAudioVolumeParameters parameters;
    parameters.interval_ms = interval;
    pc_mux_->SetReportAudioVolumeParameters(parameters);
  }
  audio_volume_report_interval_ms_ = interval;
}

void PCSessionMux::RescaleRecvStreamVolume(const std::string& stream_id,
                                           int32_t fade_in_interval,
                                           double volume_rescale) {
  if (pc_mux_)
    pc_mux_->RescaleRecvStreamVolumeByMsid(stream_id, volume_rescale,
                                           fade_in_interval);
}

void PCSessionMux::OnVideoSubscribeStatusUpdated(const std::string& stream_id,
                                                 bool subscribed) {
  if (pc_mux_)
    pc_mux_->OnVideoSubscribeStatusUpdated(stream_id, subscribed);
}

void PCSessionMux::SetStreamMuteStatus(const std::string& stream_id,
                                       bool video) {
  SESSMUX_LOG << "SetStreamMuteStatus, stream_id:" << stream_id
              << ", video:" << (video ? 1 : 0);
  if (pc_mux_)
    pc_mux_->OnVideoSubscribeStatusUpdated(stream_id, video);
}

void PCSessionMux::DestroyAllTransports() {
  last_seq_id_ = -1;
  if (pc_mux_)
    pc_mux_->DestroyAllTransports();
}

int32_t PCSessionMux::GetHalfRtt() {
  if (std::shared_ptr<SignalingManager> signaling =
          GetSignalingManager(engine_))
    return signaling->GetRttEstimate() / 2;
  return 0;
}

int32_t PCSessionMux::GetStats(StatsCallback callback) {
  if (!pc_mux_)
    return -1;
  rtc::scoped_refptr<StatsCallbackAdapter> adapter(
      new rtc::RefCountedObject<StatsCallbackAdapter>(std::move(callback),
                                                      pc_session_id_));
  pc_mux_->GetStats(adapter.get());
  return 0;
}

int32_t PCSessionMux::GetVexoStats(const std::string& argument,
                                   StatsCallback callback) {
  if (!pc_mux_)
    return -1;
  rtc::scoped_refptr<StatsCallbackAdapter> adapter(
      new rtc::RefCountedObject<StatsCallbackAdapter>(std::move(callback),
                                                      pc_session_id_));
  pc_mux_->GetVexoStats(argument, adapter.get());
  return 0;
}

// ---------------------------------------------------------------------------
// The older stream list.

void PCSessionMux::AttachStream(AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
    streams_.push_back(stream);
}

void PCSessionMux::DetachStream(AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream),
                 streams_.end());
}

bool PCSessionMux::HasStream(const AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(streams_.begin(), streams_.end(), stream) != streams_.end();
}

std::vector<AbstractStream*> PCSessionMux::streams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_;
}

bool PCSessionMux::FireCreateSessionDescription(AbstractStream* stream,
                                                int code,
                                                const std::string& message) {
  if (!HasStream(stream))
    return false;
  stream->OnCreateSessionDescription("", code, message);
  return true;
}

bool PCSessionMux::FireLocalSdp(AbstractStream* stream,
                                const std::string& media_stream_id,
                                const std::string& sdp,
                                const std::string& event_session_id,
                                const std::string& mux_session) {
  if (!HasStream(stream))
    return false;
  stream->OnLocalSdp(media_stream_id, sdp, 0, 0, 0, event_session_id,
                     mux_session);
  return true;
}

bool PCSessionMux::FireSetSessionDescription(AbstractStream* stream,
                                             bool is_local,
                                             int code,
                                             const std::string& message) {
  if (!HasStream(stream))
    return false;
  stream->OnSetSessionDescription(is_local, "", code, message);
  return true;
}

void PCSessionMux::SetRemoteSdp(const std::string& sdp,
                                const StreamIdentity& info,
                                int32_t answer_int,
                                const std::string& answer_text,
                                bool incremental,
                                uint8_t value_b,
                                int32_t value_a) {
  std::lock_guard<std::mutex> lock(mutex_);
  remote_sdp_calls_.push_back({sdp, info.media_stream_id, answer_int,
                               answer_text, incremental, value_b, value_a});
}

std::vector<PCSessionMux::RemoteSdpCall> PCSessionMux::remote_sdp_calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return remote_sdp_calls_;
}

void PCSessionMux::RaiseListenerEvent(int32_t event, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_events_.emplace_back(event, value);
}

std::vector<std::pair<int32_t, int32_t>> PCSessionMux::listener_events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return listener_events_;
}

void PCSessionMux::SetScreenPublishMediaStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_publish_id_ = id;
}

void PCSessionMux::SetScreenSubscribeMediaStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_subscribe_id_ = id;
}

int32_t VolumeIndicationPeriod(int32_t interval_ms) {
  if (interval_ms <= 0)
    return 0;
  return std::max(interval_ms, kMinVolumeIndicationIntervalMs);
}

void PCSessionMux::SetAudioVolumeIndicationInterval(int32_t interval_ms) {
  const int32_t period = VolumeIndicationPeriod(interval_ms);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_interval_ = period;
  }
  // The peer connection's volume report drives the indication: its series
  // ends with 0 and restarts with the new period otherwise.
  SetReportAudioVolumeParameters(period);
}

int32_t PCSessionMux::audio_volume_indication_interval() {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_interval_;
}

std::shared_ptr<PCSessionMux> GetPCSessionMux(const EngineContextRef& engine) {
  return engine.GetComponentAs<PCSessionMux>(kSlotSessionMux);
}

void SetPCSessionMux(const EngineContextRef& engine,
                     std::shared_ptr<PCSessionMux> mux) {
  if (mux)
    engine.SetComponent(kSlotSessionMux, std::move(mux));
  else if (engine.HasComponent(kSlotSessionMux))
    engine.RemoveComponent(kSlotSessionMux);
}

void CreateSessionMuxComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotSessionMux))
    engine.SetComponent(kSlotSessionMux,
                        std::make_shared<PCSessionMux>(engine));
}

void StartSessionMuxComponent(const EngineContextRef& engine) {
  std::shared_ptr<PCSessionMux> mux = GetPCSessionMux(engine);
  if (!mux)
    return;
  // The room manager hears of the offer made in advance and of the ICE
  // state; it outlives the mux's start and stop steps.
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine).lock())
    mux->SetListener(rooms.get());
  mux->Start();
  // The mux hears of the media engine's tracks: it hands their parameters
  // to the stream's track observers and tells them of the tracks made.
  if (auto wrapper =
          engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory)) {
    wrapper->SetTrackObserver(mux);
    wrapper->RegisterNBRTrackObserver(mux.get());
  }
}

void StopSessionMuxComponent(const EngineContextRef& engine) {
  std::shared_ptr<PCSessionMux> mux = GetPCSessionMux(engine);
  if (!mux)
    return;
  if (auto wrapper =
          engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory)) {
    wrapper->RegisterNBRTrackObserver(nullptr);
    wrapper->SetTrackObserver(std::weak_ptr<PCSessionMux>());
  }
  char address[32];
  snprintf(address, sizeof(address), "0x%016lx",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mux.get())));
  MessageBus::Unsubscribe(kPcSessionMuxBusType, address, engine);
  MessageBus::Unsubscribe(kPcSessionMuxBusType, "PCSessionMux", engine);
  mux->Stop();
  mux->SetListener(nullptr);
}

void DestroySessionMuxComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotSessionMux))
    engine.RemoveComponent(kSlotSessionMux);
}

#undef SESSMUX_LOG

}  // namespace vexo
