#include "room/streams/stream_subscriber.h"

#include <optional>

#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/streams/room_media_state_reporter.h"
#include "rtc/util/logsdk/engine_config_keys.h"
#include "stats/traces/stream_telemetry.h"

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"
#include "room/streams/room_audio_tracks.h"
#include "room/streams/room_video_tracks.h"
#include "room/streams/stream_publisher.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {

namespace stream_subscriber {

constexpr char kSourceFile[] = "stream_subscriber";

bool IsServerError(int32_t code) {
  return code >= 500 && code <= 599;
}

}  // namespace stream_subscriber

#define SUBSCRIBER_LOG(severity, function)                                   \
  EngineLogMessage((severity),                                               \
                   SourceLocation(stream_subscriber::kSourceFile, __LINE__), \
                   (function), "StreamSubscribe")

RemoteStreamInfo RemoteStreamInfoFromRecord(const SignalingStreamRecord& s) {
  RemoteStreamInfo info;
  info.user_id = s.user_id;
  info.stream_id = s.stream_id;
  info.is_screen = s.is_screen;
  info.has_audio = s.has_audio;
  info.has_video = s.has_video;
  info.audio_stream = s.audio_stream;
  info.video_stream = s.video_stream;
  info.local_audio = s.local_audio;
  info.local_video = s.local_video;
  info.ext_audio = s.ext_audio;
  info.ext_video = s.ext_video;
  info.stream_kind = s.stream_flag;
  info.remote_session_id = s.remote_session_id;
  info.first_frame_session_id = s.first_frame_session_id;
  info.elapse = s.elapse;
  for (const auto& d : s.descriptions) {
    RemoteVideoDescription video;
    video.width = d.width;
    video.height = d.height;
    video.frame_rate = d.fps;
    video.max_kbps = d.max_send_kbps;
    info.video_descriptions.push_back(video);
  }
  return info;
}

bool SameSubscribeConfigInfo(const SubscribeConfigInfo& a,
                             const SubscribeConfigInfo& b) {
  return a.video == b.video && a.audio == b.audio &&
         a.spatialLayer == b.spatialLayer &&
         a.spatialSubLayer == b.spatialSubLayer && a.priority == b.priority &&
         a.temporalLayer == b.temporalLayer && a.framerate == b.framerate;
}

StreamSubscriber::StreamSubscriber(const EngineContextRef& engine,
                                   std::shared_ptr<StreamIdentity> info,
                                   std::weak_ptr<PCSessionMux> mux,
                                   std::weak_ptr<RTCRoomEventSender> sender,
                                   const SignalingStreamRecord& stream)
    : AbstractStream(engine,
                     std::move(info),
                     "down",
                     0,
                     std::move(mux),
                     std::move(sender),
                     ""),
      stream_(stream),
      remote_stream_(RemoteStreamInfoFromRecord(stream)),
      audio_recv_relay_(engine, [this] { return FindRecvTrace(); }) {
  request_config_.spatialSubLayer = -1;
  request_config_.fallbackOption = -1;
  video_track_ = MakeRoomRemoteVideoTrack(engine_, *info_);
  audio_receive_observer_ = MakeRoomRemoteAudioReceiveObserver(engine_, *info_);
  audio_recv_relay_.SetNext(audio_receive_observer_.get());
  // The media engine's audio receive events reach the relay, which lives
  // and goes with this subscriber; the audio track passes the first
  // received audio on through the events registered with it.
  audio_track_.RegisterEvents(this);
  audio_recv_relay_.SetAudioReceivedListener(
      [this] { audio_track_.NotifyFirstFrameReceived(); });
  if (video_track_) {
    video_track_->RegisterEvents(this);
    video_track_->SetRemoteStream(remote_stream_);
  }
  if (auto dispatcher = GetEngineVpaasDispatcher(engine_).lock()) {
    dispatcher->AddObserver(this);
    config_registered_ = true;
  }
}

StreamSubscriber::~StreamSubscriber() {
  StopSubscribe(true);
  // The receive trace outlives the subscriber: it must not call into it.
  AttachToRecvTrace(nullptr);
  audio_track_.RegisterEvents(nullptr);
  // The track may outlive the subscriber with whoever else holds it.
  if (video_track_)
    video_track_->RegisterEvents(nullptr);
  if (config_registered_) {
    if (auto dispatcher = GetEngineVpaasDispatcher(engine_).lock())
      dispatcher->RemoveObserver(this);
  }
}

void SubscriberConfigObserver::OnConfigUpdated(
    const nbr::NBRMessageFieldMap& config) {
  std::map<int32_t, bool> entries;
  if (std::optional<bool> mute = config.get_bool(kEngineKeyMuteStatusToNimbra))
    entries[kEngineKeyMuteStatusToNimbra] = *mute;
  OnEngineConfig(entries);
}

std::string StreamSubscriber::Ids() const {
  return info_->room_id + ", user_id:" + info_->user_id +
         ", session_id:" + info_->room_session_id +
         ", event_session_id:" + info_->event_session_id;
}

SubscribeConfigInfo StreamSubscriber::ComputeRequestConfig(
    bool recompute) const {
  SubscribeConfigInfo config;
  config.spatialSubLayer = -1;
  config.fallbackOption = -1;
  audio_track_.FillSubscribeConfig(&config);
  if (video_track_)
    video_track_->FillSubscribeConfig(&config, recompute);
  return config;
}

int32_t StreamSubscriber::Start(const SubscribeConfig& config,
                                int32_t media_mask) {
  if (state_ != 0) {
    UpdateSubscribeConfig(config);
    return -1;
  }
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnSubscribe(info_->user_id.c_str(), false);
  media_mask_ = media_mask;
  audio_track_.SetSubscribeConfig(config);
  if (video_track_)
    video_track_->SetSubscribeConfig(config);
  RestartNegotiation();
  return 0;
}

void StreamSubscriber::Start() {
  SubscribeConfig config;
  config.is_screen = is_screen();
  config.sub_audio = (media_mask_ & 1) != 0;
  config.sub_video = (media_mask_ & 2) != 0;
  Start(config, media_mask_);
}

void StreamSubscriber::Stop(int32_t reason) {
  (void)reason;
  StopSubscribe(true);
}

void StreamSubscriber::SetWantedMedia(bool audio, bool video) {
  media_mask_ = (audio ? 1 : 0) | (video ? 2 : 0);
}

void StreamSubscriber::UpdateStreamRecord(const SignalingStreamRecord& stream) {
  stream_ = stream;
  RemoteStreamInfo info = RemoteStreamInfoFromRecord(stream);
  info.stream_kind = remote_stream_.stream_kind;
  info.is_local = remote_stream_.is_local;
  info.auto_subscribe_audio = remote_stream_.auto_subscribe_audio;
  info.auto_subscribe_video = remote_stream_.auto_subscribe_video;
  info.sub_video_descriptions = remote_stream_.sub_video_descriptions;
  remote_stream_ = info;
  if (video_track_)
    video_track_->SetRemoteStream(remote_stream_);
}

void StreamSubscriber::SetClientRole(int32_t role) {
  if (video_track_)
    video_track_->SetClientRole(role == 1 ? 1 : role == 2 ? 2 : 0);
}

void StreamSubscriber::RestartNegotiation() {
  EnsureEventSessionId("");
  first_frame_kinds_ = 0;
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    if (RecvFrameTrace* trace =
            reports->FindRecvFrameTrace(info_->room_id, info_->room_session_id,
                                        info_->user_id, is_screen()))
      trace->SetPcSessionId(info_->event_session_id);
  }
  StartCreateSessionDescription();
}

void StreamSubscriber::VideoReceiveObserver::OnPrepareTrack(
    const std::string& /*stream_id*/,
    const MuxTrack& track) {
  nbr::VideoReceiveTrackParams* params = track.video_receive_params.get();
  if (!params || params->video_sink || params->video_renderer)
    return;
  params->video_renderer = MakeRoomRemoteVideoRenderer(
      owner_->engine_, owner_->info_->room_id, owner_->info_->user_id,
      owner_->info_->stream_index);
  if (owner_->video_track_)
    owner_->video_track_->PrepareReceiveTrack(params);
}

void StreamSubscriber::VideoReceiveObserver::OnTrackReady(
    const std::string& /*stream_id*/,
    const MuxTrack& track) {
  if (track.video_receive && owner_->video_track_) {
    owner_->video_track_->SetReceiveTrack(track.video_receive);
    owner_->video_track_->StartRender();
    owner_->video_track_->AttachRender();
  }
}

void StreamSubscriber::VideoReceiveObserver::OnTrackRemove(
    const std::string& /*stream_id*/) {
  if (owner_->video_track_)
    owner_->video_track_->SetReceiveTrack(nullptr);
}

void StreamSubscriber::ReleaseReceiveTracks() {
  if (video_track_)
    video_track_->SetReceiveTrack(nullptr);
  if (std::shared_ptr<PCSessionMux> mux = LockMux()) {
    mux->ReleaseReceiveTrackObserver(&video_receive_observer_);
    mux->ReleaseReceiveTrackObserver(&audio_recv_relay_);
  }
  audio_recv_relay_.Detach();
}

RecvFrameTrace* StreamSubscriber::FindRecvTrace() {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports || !info_)
    return nullptr;
  return reports->FindRecvFrameTrace(info_->room_id, info_->room_session_id,
                                     remote_stream_.user_id,
                                     remote_stream_.is_screen);
}

void StreamSubscriber::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  AttachToRecvTrace(nullptr);
  AbstractStream::SetFailReportManager(manager);
  if (video_track_)
    video_track_->SetFailReportManager(std::move(manager));
  AttachToRecvTrace(this);
}

void StreamSubscriber::AttachToRecvTrace(FrameTraceListener* listener) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports || !info_)
    return;
  if (RecvFrameTrace* trace = reports->FindRecvFrameTrace(
          info_->room_id, info_->room_session_id, remote_stream_.user_id,
          remote_stream_.is_screen)) {
    // Only this subscriber's own attachment is undone.
    if (listener || trace->listener() == this)
      trace->SetListener(listener);
  }
}

void StreamSubscriber::OnFrameEventBegin(int32_t media,
                                         uint16_t event_session_id) {
  ForwardTrackHook1(media, event_session_id);
}

void StreamSubscriber::OnFrameEventEnd(int32_t media) {
  ForwardTrackHook2(media);
}

void StreamSubscriber::DetachFromMux() {
  // The mux must not tell this subscriber about tracks once it cannot reach
  // the mux any more to release itself.
  ReleaseReceiveTracks();
  AbstractStream::DetachFromMux();
}

void StreamSubscriber::TakeReadyReceiveTracks() {
  const bool want_video = video_track_ && !video_track_->receive_track();
  if (std::shared_ptr<PCSessionMux> mux = LockMux())
    mux->GetExistingRtpReceiver(
        info_->media_stream_id, &audio_recv_relay_,
        want_video ? &video_receive_observer_ : nullptr);
}

void StreamSubscriber::RequestOffer() {
  // A new negotiation brings new receive tracks.
  if (video_track_)
    video_track_->SetReceiveTrack(nullptr);
  audio_recv_relay_.Detach();
  if (std::shared_ptr<PCSessionMux> mux = LockMux()) {
    if (!local_sdp_.empty()) {
      local_sdp_.clear();
      mux->DetachStream(this);
    }
    mux->AttachStream(this);
    // The receive side is negotiated on the shared peer connection under
    // the remote stream's id; a new request replaces an earlier one.
    ReleaseFromMux(mux.get());
    mux->Subscribe(info_->media_stream_id, sdp_observer(), &audio_recv_relay_,
                   &video_receive_observer_, info_->event_session_id);
  }
}

int32_t StreamSubscriber::StopSubscribe(bool send_unsubscribe) {
  ReleaseReceiveTracks();
  if (!IsActive())
    return -1;
  if (std::shared_ptr<PCSessionMux> mux = LockMux()) {
    local_sdp_.clear();
    mux->DetachStream(this);
  }
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnUnSubscribe(info_->user_id.c_str(), state_ != 0);
  if (send_unsubscribe)
    SendUnSubscribeMessage((media_mask_ & 2) != 0, (media_mask_ & 1) != 0);
  DetachFromMux();
  return 0;
}

void StreamSubscriber::SendSignalingRequest() {
  if (state_ != 2)
    return;
  SetState(3);
  SendSubscribeMessage(true, true);
}

void StreamSubscriber::SendSubscribeMessage(bool sub_video, bool sub_audio) {
  SUBSCRIBER_LOG(kEngineLogInfo, "SendSubscribeMessage")
      << "SendSubscribeMessage, room_id:" << Ids();
  request_config_ = ComputeRequestConfig(true);
  int64_t now = SteadyNowNs();
  auto request = std::make_shared<SubscribeRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->audio =
      remote_stream_.has_audio && sub_audio && (media_mask_ & 1) != 0;
  request->video =
      remote_stream_.has_video && sub_video && (media_mask_ & 2) != 0;
  request->data = true;
  request->screen = remote_stream_.is_screen;
  request->streamId = info_->media_stream_id;
  request->ipType = ip_family_ == 1   ? "ipv4"
                    : ip_family_ == 2 ? "ipv6"
                                      : "both";
  if (std::shared_ptr<PCSessionMux> mux = LockMux())
    request->peerConnectionId = mux_session_;
  request->sdpInfo.sdp = local_sdp_;
  request->sdpInfo.type = "offer";
  request->config = request_config_;
  request->config.fallbackOption = fallback_option_;
  SUBSCRIBER_LOG(kEngineLogInfo, "SendSubscribeMessage")
      << "SendSubscribeMessage, video_index:" << request_config_.spatialLayer
      << ", sub_video_index: " << request_config_.spatialSubLayer
      << ", is screen:" << is_screen();
  request_ns_ = now;
  if (video_track_)
    video_track_->SetSubscribeStartTime(MonotonicNowMs());
  ReportSignalingRequest(0, "call-subscribe", JsonToText(request->ToJson()),
                         SteadyElapsedMs(offer_start_ns_));
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    SubscribeResultRecord sent = ResultRecord();
    sent.start_time = static_cast<uint64_t>(WallClockNowMs());
    reports->OnSubscribeRequest(sent);
  }
  if (joined_)
    PostRoomRequest(engine_, request);
  if (video_track_)
    video_track_->ApplySubscribeResolution();
}

void StreamSubscriber::SendUnSubscribeMessage(bool unsub_video,
                                              bool unsub_audio) {
  SUBSCRIBER_LOG(kEngineLogInfo, "SendUnSubscribeMessage")
      << "SendUnSubscribeMessage, room_id:" << Ids()
      << ", unsub_video:" << unsub_video << ", unsub_audio:" << unsub_audio;
  auto request = std::make_shared<UnsubscribeRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamId = remote_stream_.stream_id;
  request->audio = unsub_audio;
  request->video = unsub_video;
  ReportSignalingRequest(0, "call-unsubscribe", info_->media_stream_id, 0);
  PostRoomRequest(engine_, request);
}

void StreamSubscriber::UpdateSubscribeConfig(const SubscribeConfig& c) {
  SUBSCRIBER_LOG(kEngineLogInfo, "UpdateSubscribeConfig")
      << "UpdateSubscribeConfig, sub_video:" << c.sub_video
      << ", sub_audio:" << c.sub_audio << ", video_index:" << c.video_index
      << ", priority:" << c.priority << ", svc_layer:" << c.svc_layer
      << ", frame_rate:" << c.framerate
      << ", sub_video_index:" << c.sub_video_index
      << ", sub_width:" << c.sub_width << ", sub_height:" << c.sub_height;
  audio_track_.SetSubscribeConfig(c);
  if (video_track_)
    video_track_->SetSubscribeConfig(c);
  if (state_ < 3)
    return;
  SubscribeConfigInfo computed = ComputeRequestConfig(true);
  if (SameSubscribeConfigInfo(computed, request_config_))
    return;
  request_config_ = computed;
  SendUpdateSubscribeMesage();
}

void StreamSubscriber::SyncSubscribeConfig(int32_t media_mask,
                                           const SubscribeConfig& c) {
  SUBSCRIBER_LOG(kEngineLogInfo, "SyncSubscribeConfig")
      << "SyncSubscribeConfig, sub_video:" << c.sub_video
      << ", sub_audio:" << c.sub_audio << ", video_index:" << c.video_index
      << ", priority:" << c.priority << ", svc_layer:" << c.svc_layer
      << ", frame_rate:" << c.framerate
      << ", sub_video_index:" << c.sub_video_index
      << ", sub_width:" << c.sub_width << ", sub_height:" << c.sub_height
      << ", media_type:" << media_mask;
  if (media_mask & 1)
    audio_track_.SetSubscribeConfig(c);
  if ((media_mask & 2) && video_track_)
    video_track_->SetSubscribeConfig(c);
  if (media_mask == 3 && state_ >= 4) {
    request_config_ = ComputeRequestConfig(true);
    SendUpdateSubscribeMesage();
  }
}

void StreamSubscriber::RefreshRequestConfig() {
  SubscribeConfigInfo computed = ComputeRequestConfig(false);
  if (state_ < 4)
    return;
  request_config_ = computed;
  SendUpdateSubscribeMesage();
}

void StreamSubscriber::SendUpdateSubscribeMesage() {
  auto request = std::make_shared<UpdateSubscribeRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamList = {info_->media_stream_id};
  request->config = request_config_;
  SUBSCRIBER_LOG(kEngineLogInfo, "SendUpdateSubscribeMesage")
      << "SendUpdateSubscribeMesage, room_id:" << Ids()
      << ", framerate:" << request_config_.framerate
      << ", video_index:" << request_config_.spatialLayer
      << ", sub_video_index:" << request_config_.spatialSubLayer
      << ", is screen:" << is_screen();
  ReportSignalingRequest(0, "call-updateSubscribe",
                         JsonToText(request->ToJson()), 0);
  if (joined_)
    PostRoomRequest(engine_, request);
  if (mute_status_flag_) {
    if (std::shared_ptr<PCSessionMux> mux = LockMux())
      mux->SetStreamMuteStatus(info_->media_stream_id, request_config_.video);
  }
  if (video_track_) {
    video_track_->ApplySubscribeResolution();
    video_track_->UpdateSubscribeVideoParams();
  }
}

void StreamSubscriber::OnSignalingSubscribeAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  SUBSCRIBER_LOG(kEngineLogInfo, "OnSignalingSubscribeAck")
      << "OnSignalingSubscribeAck, room_id:" << Ids()
      << ", ack.raw_msg:" << ack.bodyText;
  // The answer to a predecessor's request (same stream, other event
  // session) is not this subscriber's.
  if (request.eventSessionId != info_->event_session_id)
    return;
  SetState(4);
  const SubscribeAck* subscribe = dynamic_cast<const SubscribeAck*>(&ack);
  const SubscribeRequest* sent =
      dynamic_cast<const SubscribeRequest*>(&request);
  SignalingSdp relay;
  if (subscribe)
    relay = subscribe->relayMessage;
  ReportSignalingResponse(ack.code, "", ack.bodyText, "subscribe", request_ns_);
  vexortc::SubscribeConfig reported;
  reported.is_screen = is_screen();
  if (sent) {
    reported.sub_video = sent->config.video;
    reported.sub_audio = sent->config.audio;
    reported.video_index = sent->config.spatialLayer;
  }
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (stream_subscriber::IsServerError(ack.code)) {
    OnSignalingRequestFailed(ack.code);
  } else if (ack.code == 425) {
    if (sender) {
      sender->OnStreamSubscribed(3, info_->user_id.c_str(), reported);
      sender->OnRoomError(-1070);
      sender->OnStreamStateChanged(info_->room_id.c_str(),
                                   info_->user_id.c_str(), -1070, "");
    }
  } else if (ack.code == 200) {
    ResetRetry();
    if (!info_->media_stream_id.empty() && sender)
      sender->OnStreamSubscribed(0, remote_stream_.user_id.c_str(), reported);
    if (sent && !SameSubscribeConfigInfo(sent->config, request_config_))
      SendUpdateSubscribeMesage();
  } else {
    ReportSubscribeFailed(1);
  }
  OnSignalingAckCode(ack.code);
  if (ack.code == 425) {
    if (delegate_)
      delegate_->OnSubscriberUnsubscribe(info_->media_stream_id);
  } else if (ack.code == 200 && !relay.type.empty() && (media_mask_ & 2)) {
    ApplyRelayedSdp(relay, 3, false);
  }
}

void StreamSubscriber::OnSignalingUpdateSubAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  // An answer to a predecessor's update (same stream, other event session)
  // is not this subscriber's.
  if (request.eventSessionId != info_->event_session_id)
    return;
  const UpdateSubscribeRequest* sent =
      dynamic_cast<const UpdateSubscribeRequest*>(&request);
  SubscribeConfigInfo config = sent ? sent->config : SubscribeConfigInfo();
  SUBSCRIBER_LOG(kEngineLogInfo, "OnSignalingUpdateSubAck")
      << "OnSignalingUpdateSubAck, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", session_id:" << info_->room_session_id
      << ", event_session_id: " << info_->event_session_id
      << ", ack.raw_msg:" << ack.bodyText
      << ", req.video_index:" << config.spatialLayer
      << ", req.svc_layer:" << config.temporalLayer
      << ", req.framerate:" << config.framerate;
  ReportSignalingResponse(ack.code, "", ack.bodyText, "updateSubscribe",
                          request.sendTime);
  if (stream_subscriber::IsServerError(ack.code)) {
    SendUpdateSubscribeMesage();
  } else if (ack.code == 200) {
    std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
    if (!info_->media_stream_id.empty() && sender) {
      vexortc::SubscribeConfig reported;
      reported.is_screen = is_screen();
      reported.sub_video = config.video;
      reported.sub_audio = config.audio;
      reported.video_index = config.spatialLayer;
      sender->OnStreamSubscribed(0, remote_stream_.user_id.c_str(), reported);
    }
  }
  OnSignalingAckCode(ack.code);
}

void StreamSubscriber::OnSignalingUnSubscribeAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  if (request.eventSessionId != info_->event_session_id)
    return;
  SUBSCRIBER_LOG(kEngineLogInfo, "OnSignalingUnSubscribeAck")
      << "OnSignalingUnSubscribeAck, room_id:" << Ids()
      << ", ack.raw_msg:" << ack.bodyText;
  ReportSignalingResponse(ack.code, "", ack.bodyText, "unsubscribe",
                          request.sendTime);
}

void StreamSubscriber::OnSignalingAckCode(int32_t code) {
  AbstractStream::OnSignalingAckCode(code);
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  int32_t warning = 0;
  int32_t error = 0;
  if (stream_subscriber::IsServerError(code))
    warning = -2004;
  else if (code == 414)
    warning = -2007;
  else if (code == 404)
    warning = -2003;
  else if (code == 403)
    error = -1003;
  else
    return;
  OnNegotiationFailed();
  if (warning != 0)
    sender->OnRoomWarning(warning);
  else
    sender->OnRoomError(error);
  sender->OnStreamStateChanged(info_->room_id.c_str(), info_->user_id.c_str(),
                               warning != 0 ? warning : error, "");
}

void StreamSubscriber::ReportMediaFailed() {
  ++failures_;
  SharedObserverReadLock<RoomMediaStateReporter> lock(media_state_reporter_);
  RoomMediaStateReporter* reporter = lock.get();
  if (!reporter)
    return;
  if (request_config_.video)
    reporter->OnRemoteVideoFailed(info_->user_id, info_->media_stream_id,
                                  false);
  if (request_config_.audio)
    reporter->OnRemoteAudioFailed(info_->user_id, info_->media_stream_id,
                                  false);
}

void RemoteAudioTrack::NotifyFirstFrameReceived() {
  if (events_)
    events_->OnFirstFrameReceived(1);
}

void StreamSubscriber::OnFirstFrameReceived(int32_t kind) {
  // Video arrived: a receive track the mux made before anyone asked for it
  // is taken now (each time, for a track that came back).
  if (kind == 2)
    TakeReadyReceiveTracks();
  // Each kind counts once per subscription (the tracks may tell of later
  // frames too), and only while the stream is subscribed.
  if ((kind != 1 && kind != 2) || state_ == 0)
    return;
  const uint32_t bit = 1u << kind;
  if (first_frame_kinds_ & bit)
    return;
  first_frame_kinds_ |= bit;
  media_started_ = true;
  ReportRtcSubscribe(engine_, RoomKey(), 0, "", info_->media_stream_id,
                     info_->user_id, 0, info_->event_session_id,
                     SteadyElapsedMs(request_ns_), kind != 1,
                     ReadIceConnectionEngineInfo(engine_).media_server_ip,
                     is_screen() ? 1 : 0, info_->audio_session_id);
  NotifySuccess();
}

void StreamSubscriber::OnRemoteVideoStarting() {
  SharedObserverReadLock<RoomMediaStateReporter> lock(media_state_reporter_);
  if (RoomMediaStateReporter* reporter = lock.get())
    reporter->OnRemoteVideoStarting(info_->user_id, info_->media_stream_id);
}

void StreamSubscriber::OnRemoteVideoDecoding() {
  SharedObserverReadLock<RoomMediaStateReporter> lock(media_state_reporter_);
  if (RoomMediaStateReporter* reporter = lock.get())
    reporter->OnRemoteVideoDecoding(info_->user_id, info_->media_stream_id);
}

void StreamSubscriber::ForwardTrackHook1(int32_t kind, uint16_t value) {
  if (kind == 1) {
    audio_track_.SetFrameTraceValue(value);
    audio_recv_relay_.SetEventSessionId(value);
  } else if (kind == 2 && video_track_)
    video_track_->SetFrameTraceValue(value);
}

void StreamSubscriber::ForwardTrackHook2(int32_t kind) {
  if (kind == 1) {
    audio_track_.ClearFrameTraceValue();
    audio_recv_relay_.SetEventSessionId(0);
  } else if (kind == 2 && video_track_)
    video_track_->ClearFrameTraceValue();
}

void StreamSubscriber::ForwardTrackHook3() {
  if (video_track_)
    video_track_->OnFrameTraceHook3();
}

void StreamSubscriber::ForwardTrackHook4() {
  if (video_track_)
    video_track_->OnFrameTraceHook4();
}

void StreamSubscriber::SubscribeVideoWithOffer(const SubscribeConfig& c,
                                               const std::string& offer) {
  if (offer.empty() || (media_mask_ & 2)) {
    UpdateSubscribeConfig(c);
    return;
  }
  local_sdp_ = offer;
  media_mask_ |= 2;
  audio_track_.SetSubscribeConfig(c);
  if (video_track_)
    video_track_->SetSubscribeConfig(c);
  SendSubscribeMessage(true, false);
}

void StreamSubscriber::UnsubscribeVideo() {
  media_mask_ &= ~2;
  SendUnSubscribeMessage(true, false);
  if (LockMux()) {
    SignalingSdp relay;
    relay.type = "answer";
    relay.peerConnectionId = mux_session_;
    ApplyRelayedSdp(relay, 2, true);
  }
}

void StreamSubscriber::ApplyRelayedSdp(const SignalingSdp& relay,
                                       int32_t mask,
                                       bool remove) {
  ApplyRemoteSDP(ParseRemoteAnswer(relay), mask, remove ? 1 : 0);
}

void StreamSubscriber::OnSignalingPushStream(int32_t media_mask,
                                             const SubscribeConfig& config,
                                             const SignalingSdp& relay,
                                             const std::string& event_id) {
  SUBSCRIBER_LOG(kEngineLogInfo, "OnSignalingPushStream")
      << "OnSignalingPushStream, room_id:" << Ids()
      << ", media_type:" << media_mask;
  if (!LockMux() || info_->media_stream_id.empty()) {
    SUBSCRIBER_LOG(kEngineLogError, "OnSignalingPushStream")
        << "OnSignalingAddSubTrack error, stream_id:" << info_->media_stream_id;
    return;
  }
  state_ = 4;
  request_ns_ = SteadyNowNs();
  if (media_mask == 1)
    info_->audio_session_id = event_id;
  SyncSubscribeConfig(media_mask, config);
  EnsureEventSessionId("");
  if (std::shared_ptr<PCSessionMux> mux = LockMux()) {
    if (!mux->HasStream(this))
      mux->AttachStream(this);
    // A stream the server pushes without an offer of ours: the mux carries
    // it on the offer it already has.
    if (!mux->HasMediaStream(info_->media_stream_id))
      mux->AttachStream(info_->media_stream_id, sdp_observer(),
                        &audio_recv_relay_, &video_receive_observer_,
                        info_->event_session_id);
  }
  media_mask_ |= media_mask;
  ApplyRelayedSdp(relay, media_mask, false);
}

void StreamSubscriber::OnSignalingAddSubTrack(int32_t media_mask,
                                              const SignalingSdp& relay,
                                              const std::string& event_id) {
  SUBSCRIBER_LOG(kEngineLogInfo, "OnSignalingAddSubTrack")
      << "OnSignalingAddSubTrack, room_id:" << Ids()
      << ", media_type:" << media_mask;
  if (!LockMux() || info_->media_stream_id.empty()) {
    SUBSCRIBER_LOG(kEngineLogError, "OnSignalingAddSubTrack")
        << "OnSignalingAddSubTrack error, stream_id:" << info_->media_stream_id;
    return;
  }
  media_mask_ |= media_mask;
  info_->audio_session_id = event_id;
  ApplyRelayedSdp(relay, media_mask, false);
}

void StreamSubscriber::OnSignalingRemoveSubTrack(int32_t media_mask,
                                                 const SignalingSdp& relay) {
  SUBSCRIBER_LOG(kEngineLogInfo, "OnSignalingRemoveSubTrack")
      << "OnSignalingRemoveSubTrack, room_id:" << Ids()
      << ", media_type:" << media_mask;
  if (!LockMux() || info_->media_stream_id.empty()) {
    SUBSCRIBER_LOG(kEngineLogError, "OnSignalingRemoveSubTrack")
        << "OnSignalingRemoveSubTrack error, stream_id:"
        << info_->media_stream_id;
    return;
  }
  media_mask_ &= ~media_mask;
  ApplyRelayedSdp(relay, media_mask, true);
  info_->audio_session_id.clear();
}

void StreamSubscriber::OnEngineConfig(const std::map<int32_t, bool>& config) {
  auto it = config.find(19);
  if (it != config.end())
    mute_status_flag_ = it->second;
}

void StreamSubscriber::UpdateStreamArribute(const RemoteStreamInfo& stream) {
  SUBSCRIBER_LOG(kEngineLogInfo, "UpdateStreamArribute")
      << "UpdateRemoteStreamArribute, room_id:" << Ids()
      << ", media_stream_id:" << info_->media_stream_id;
  remote_stream_ = stream;
  if (video_track_)
    video_track_->SetRemoteStream(stream);
  if (std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock())
    reports->OnSubscribeAttributesUpdate(ResultRecord());
}

void StreamSubscriber::NotifyStreamStateChange(int32_t state) {
  states_.push_back(state);
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    SubscribeResultRecord record = ResultRecord();
    record.stream_state = state;
    reports->OnSubscribeStateChange(record);
  }
}

SubscribeResultRecord StreamSubscriber::ResultRecord() const {
  SubscribeResultRecord record;
  record.stream_id = info_->media_stream_id;
  record.stream_user_id = info_->user_id;
  record.event_session_id = info_->event_session_id;
  record.room_id = info_->room_id;
  record.session_id = info_->room_session_id;
  record.stream_state = state_;
  record.attributes.audiostream = remote_stream_.audio_stream;
  record.attributes.videostream = remote_stream_.video_stream;
  record.attributes.localaudio = remote_stream_.local_audio;
  record.attributes.localvideo = remote_stream_.local_video;
  return record;
}

void StreamSubscriber::ReportSubscribeFailed(int32_t reason) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  SubscribeResultRecord record = ResultRecord();
  record.reason = SubscribeFailReasonName(reason);
  reports->OnSubscribeFailed(record);
}

void StreamSubscriber::NotifyInit() {
  if (std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock())
    reports->OnSubscribeInit(ResultRecord());
}

void StreamSubscriber::NotifySuccess() {
  if (std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock())
    reports->OnSubscribeSuccess(ResultRecord());
}

#undef SUBSCRIBER_LOG

void StreamSubscriber::FillStreamStats(StreamStatsMap* stats) const {
  StreamStatsEntry& entry = StreamStatsMapFindOrInsert(stats, GetStreamId());
  entry.room_id = info_->room_id;
  entry.user_id = info_->local_user_id;
  entry.stream_user_id = info_->user_id;
  entry.media_stream_id = info_->media_stream_id;
  entry.stream_id = info_->stream_id;
  entry.pc_session_id = info_->event_session_id;
  entry.extra_text = info_->room_session_id;
  entry.stream_uuid = text_a_;
  entry.direction = 1;
  entry.is_screen = is_screen();
  entry.is_active = media_started_;
}

}  // namespace vexo
