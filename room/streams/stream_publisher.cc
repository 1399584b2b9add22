#include "room/streams/stream_publisher.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/room_bus_params.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"
#include "room/streams/room_video_tracks.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {

void PostRoomRequest(const EngineContextRef& engine,
                     const std::shared_ptr<SignalingRequest>& request) {
  BusMessage message(roomparam::kRequestObjectType, VEXO_FROM_HERE);
  message.AddParam("request_obj",
                   std::make_shared<BusParam>(
                       request, std::make_shared<std::string>("Obj")));
  message.Post(engine);
}

RemoteAnswer ParseRemoteAnswer(const SignalingSdp& relay) {
  RemoteAnswer answer;
  answer.type = relay.type;
  answer.sdp = relay.sdp;
  answer.value = relay.sequenceId;
  return answer;
}

namespace stream_publisher {

constexpr char kSourceFile[] = "stream_publisher";

// Splits a line at blanks and colons, dropping empty pieces and a final
// carriage return.
std::vector<std::string> SplitSdpLine(const std::string& line) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : line) {
    if (c == ' ' || c == ':' || c == '\r' || c == '\t') {
      if (!piece.empty())
        pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty())
    pieces.push_back(piece);
  return pieces;
}

bool ParseSsrc(const std::string& text, uint32_t* ssrc) {
  if (text.empty() || text.size() > 10)
    return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu)
    return false;
  *ssrc = static_cast<uint32_t>(value);
  return true;
}

}  // namespace stream_publisher

#define PUBLISHER_LOG(severity, function)                                   \
  EngineLogMessage((severity),                                              \
                   SourceLocation(stream_publisher::kSourceFile, __LINE__), \
                   (function), "StreamPublish")

SourceSsrcs ParsePublishSourceSsrcs(const std::string& sdp,
                                    const std::string& media_stream_id) {
  std::vector<uint32_t> simulcast;
  std::vector<uint32_t> lists[2];          // audio, video
  std::map<uint32_t, uint32_t> rtx_of[2];  // audio, video
  int section = 0;
  size_t start = 0;
  while (start <= sdp.size()) {
    size_t end = sdp.find('\n', start);
    if (end == std::string::npos)
      end = sdp.size();
    std::string line = sdp.substr(start, end - start);
    start = end + 1;
    if (line.find("m=audio") != std::string::npos) {
      section = 0;
      continue;
    }
    if (line.find("m=video") != std::string::npos) {
      section = 1;
      continue;
    }
    uint32_t first = 0;
    uint32_t second = 0;
    if (line.find("a=ssrc-group") != std::string::npos) {
      std::vector<std::string> p = stream_publisher::SplitSdpLine(line);
      if (p.size() > 3 && p[1] == "SIM" &&
          stream_publisher::ParseSsrc(p[2], &first))
        simulcast.push_back(first);
      else if (p.size() == 4 && p[1] == "FID" &&
               stream_publisher::ParseSsrc(p[2], &first) &&
               stream_publisher::ParseSsrc(p[3], &second))
        rtx_of[section][first] = second;
    } else if (line.find("a=ssrc") != std::string::npos) {
      std::vector<std::string> p = stream_publisher::SplitSdpLine(line);
      if (p.size() == 5 && p[2] == "msid" && p[3] == media_stream_id &&
          stream_publisher::ParseSsrc(p[1], &first))
        lists[section].push_back(first);
    }
  }
  auto with_rtx = [&](int kind, uint32_t ssrc) {
    auto it = rtx_of[kind].find(ssrc);
    return std::make_pair(ssrc, it == rtx_of[kind].end() ? 0u : it->second);
  };
  auto choose = [&](int kind) -> std::pair<uint32_t, uint32_t> {
    const std::vector<uint32_t>& list = lists[kind];
    if (kind == 1) {
      for (uint32_t ssrc : simulcast) {
        if (std::find(list.begin(), list.end(), ssrc) != list.end())
          return with_rtx(kind, ssrc);
      }
    }
    for (uint32_t ssrc : list) {
      if (rtx_of[kind].count(ssrc))
        return with_rtx(kind, ssrc);
    }
    return list.empty() ? std::make_pair(0u, 0u) : std::make_pair(list[0], 0u);
  };
  SourceSsrcs ssrcs;
  std::tie(ssrcs.audio, ssrcs.audioRtx) = choose(0);
  std::tie(ssrcs.video, ssrcs.videoRtx) = choose(1);
  ssrcs.sourceKind = "ssrc";
  return ssrcs;
}

StreamPublisher::StreamPublisher(
    const EngineContextRef& engine,
    std::shared_ptr<StreamIdentity> info,
    std::weak_ptr<PCSessionMux> mux,
    std::weak_ptr<RTCRoomEventSender> sender,
    RoomPublisherOwner* owner,
    PublishRoomHooks* hooks,
    std::shared_ptr<LocalPublishStream> local_stream)
    : AbstractStream(engine,
                     std::move(info),
                     "up",
                     0,
                     std::move(mux),
                     std::move(sender),
                     ""),
      local_stream_(std::move(local_stream)),
      audio_send_relay_(engine, [this] { return FindSendTrace(); }),
      owner_(owner),
      hooks_(hooks) {
  if (local_stream_) {
    audio_track_ = local_stream_->audio_track();
    video_track_ = local_stream_->video_track();
  }
  for (LocalPublishTrack* track :
       {static_cast<LocalPublishTrack*>(audio_track_.get()),
        static_cast<LocalPublishTrack*>(video_track_.get())}) {
    if (!track)
      continue;
    track->RegisterEvents(this);
    track->SetObserverHolder(observer_.Share());
  }
  // The media engine's audio send events reach the relay, which lives and
  // goes with this publisher; the audio track passes its first sent audio
  // on through the events registered above.
  audio_send_relay_.SetAudioSentListener([this] {
    if (audio_track_)
      audio_track_->NotifyFirstFrameSent(1);
  });
  ResetRetry();
}

StreamPublisher::~StreamPublisher() {
  // A retry task still pending finds no stream.
  observer_.Reset();
  StopPublish(true);
  // The send trace outlives the publisher: it must not call into it.
  AttachToSendTrace(nullptr);
  // The tracks may outlive the publisher with whoever else holds the
  // stream: they must not call back into it.
  if (audio_track_)
    audio_track_->RegisterEvents(nullptr);
  if (video_track_)
    video_track_->RegisterEvents(nullptr);
}

void StreamPublisher::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  AttachToSendTrace(nullptr);
  AbstractStream::SetFailReportManager(manager);
  if (audio_track_)
    audio_track_->SetFailReportManager(manager);
  if (video_track_)
    video_track_->SetFailReportManager(manager);
  AttachToSendTrace(this);
}

void StreamPublisher::AttachToSendTrace(FrameTraceListener* listener) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports || !info_)
    return;
  if (SendFrameTrace* trace =
          reports->FindSendFrameTrace(info_->room_id, info_->room_session_id,
                                      info_->user_id, is_screen())) {
    // Only this publisher's own attachment is undone.
    if (listener || trace->listener() == this)
      trace->SetListener(listener);
  }
}

SendFrameTrace* StreamPublisher::FindSendTrace() {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports || !info_)
    return nullptr;
  return reports->FindSendFrameTrace(info_->room_id, info_->room_session_id,
                                     info_->user_id, is_screen());
}

void StreamPublisher::OnFrameEventBegin(int32_t media,
                                        uint16_t event_session_id) {
  ForwardTrackHook1(media, event_session_id);
}

void StreamPublisher::OnFrameEventEnd(int32_t media) {
  ForwardTrackHook2(media, 0);
}

namespace stream_publisher {

std::shared_ptr<LocalPublishTrack> TrackOfKind(
    const std::shared_ptr<LocalAudioTrack>& audio,
    const std::shared_ptr<LocalVideoTrack>& video,
    int32_t kind) {
  if (kind == 1)
    return audio;
  if (kind == 2)
    return video;
  return nullptr;
}

}  // namespace stream_publisher

void StreamPublisher::ForwardTrackHook1(int32_t kind, int32_t value) {
  if (kind == 1)
    audio_send_relay_.SetEventSessionId(static_cast<uint16_t>(value));
  if (auto track =
          stream_publisher::TrackOfKind(audio_track_, video_track_, kind))
    track->FrameTraceHook1(value);
}

void StreamPublisher::ForwardTrackHook2(int32_t kind, int32_t value) {
  if (kind == 1)
    audio_send_relay_.SetEventSessionId(0);
  if (auto track =
          stream_publisher::TrackOfKind(audio_track_, video_track_, kind))
    track->FrameTraceHook2(value);
}

int32_t StreamPublisher::Start() {
  if (state_ == 0) {
    StartPublish();
    return 0;
  }
  PUBLISHER_LOG(kEngineLogError, "Start")
      << "StreamPublisher Start Return, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", room_session_id:" << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id;
  ReportRtcInvokeStatus(engine_, info_->room_id, std::to_string(state_), 0,
                        "Start::Return", info_->stream_id, 0);
  return -1;
}

void StreamPublisher::StartPublish() {
  EnsureEventSessionId("");
  media_started_ = false;
  first_frame_kinds_ = 0;
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    if (SendFrameTrace* trace =
            reports->FindSendFrameTrace(info_->room_id, info_->room_session_id,
                                        info_->user_id, is_screen()))
      trace->SetPcSessionId(info_->event_session_id);
  }
  if (local_stream_)
    local_stream_->Start();
  StartCreateSessionDescription();
}

void StreamPublisher::RequestOffer() {
  local_sdp_.clear();
  std::shared_ptr<PCSessionMux> mux = LockMux();
  if (!mux)
    return;
  mux->AttachStream(this);
  if (!local_stream_)
    return;
  // The mux negotiates the stream on the shared peer connection under the
  // media stream id; its tracks are named "<id>-audio" and "<id>-video",
  // as the mux's SDP tools expect. A new offer replaces the earlier one.
  const std::string& id = info_->media_stream_id;
  ReleaseFromMux(mux.get());
  mux->RemoveLocalMediaStream(id);
  rtc::scoped_refptr<AudioTrack> audio;
  if (audio_)
    audio = AudioTrack::Create(id + "-audio");
  // The video goes with the engine's local video track of the stream index,
  // which hands the media engine its input pipeline and hears of the send
  // track; without one the stream carries no video.
  rtc::scoped_refptr<VideoTrack> video;
  TrackObserver* video_observer =
      video_ ? FindRoomVideoSendObserver(engine_, info_->stream_index)
             : nullptr;
  if (video_observer)
    video = VideoTrack::Create(id + "-video");
  mux->CreateLocalMediaStream(id, video, audio);
  mux->Publish(id, sdp_observer(), audio ? &audio_send_relay_ : nullptr,
               video_observer, info_->event_session_id, false);
}

void StreamPublisher::SendPublishIfReady() {
  if (state_ != 2)
    return;
  SetState(3);
  SendPublishMessage();
}

void StreamPublisher::FillAttributes(SignalingStreamMedia* attributes) const {
  attributes->audiostream = audio_;
  attributes->videostream = video_;
  attributes->localaudio = audio_;
  attributes->localvideo = video_;
  attributes->audioSyncClientId = audio_sync_client_id_;
  if (audio_track_)
    audio_track_->FillAttributes(attributes);
  if (video_track_)
    video_track_->FillInLocalVideoProperty(attributes);
}

void StreamPublisher::PostRequest(
    const std::shared_ptr<SignalingRequest>& request,
    const std::string& operation) {
  ReportSignalingRequest(0, operation, JsonToText(request->ToJson()), 0);
  PostRoomRequest(engine_, request);
}

void StreamPublisher::SendPublishMessage() {
  PUBLISHER_LOG(kEngineLogInfo, "SendPublishMessage")
      << "SendPublishMessage, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", session_id:" << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id;
  attributes_pending_ = false;
  int64_t now_ns = SteadyNowNs();
  auto request = std::make_shared<PublishRequest>();
  request->connectionId = mux_session_;
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->audio = true;
  request->video = true;
  request->data = true;
  request->screen = is_screen();
  request->streamId = info_->stream_id;
  request->state = "relay";
  if (ip_family_ == 1)
    request->ipType = "ipv4";
  else if (ip_family_ == 2)
    request->ipType = "ipv6";
  else if (ip_family_ != 0)
    request->ipType = "both";
  if (std::shared_ptr<PCSessionMux> mux = LockMux())
    request->peerConnectionId = mux_session_;
  request->sdpInfo.sdp = local_sdp_;
  request->sdpInfo.type = "offer";
  request->sdpInfo.msid = info_->media_stream_id;
  request->sdpInfo.mode = 1;
  FillAttributes(&request->attributes);
  request->attributes.channelName = channel_name_;
  if (stream_flag_ != 1)
    request->attributes.streamFlag = stream_flag_;
  // The ssrc lines name the local stream's own id when there is one.
  request->attributes.sourceSsrcs = ParsePublishSourceSsrcs(
      local_sdp_, local_stream_ ? local_stream_->id() : info_->media_stream_id);
  request->initStreamId = info_->media_stream_id;
  request->sharedClientId = text_b_;
  request->sharedStreamId = text_c_;
  request_ns_ = now_ns;
  ReportSignalingRequest(0, "call-publish", JsonToText(request->ToJson()),
                         SteadyElapsedMs(offer_start_ns_));
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    PublishResultRecord sent = StateRecord();
    sent.event_session_id = info_->event_session_id;
    sent.start_time = static_cast<uint64_t>(WallClockNowMs());
    reports->OnPublishRequest(sent);
  }
  // Before the room joins, the request is dropped after its telemetry.
  if (joined_)
    PostRoomRequest(engine_, request);
}

void StreamPublisher::OnSignalingPublishAck(const SignalingAck& ack,
                                            const SignalingRequest& request) {
  PUBLISHER_LOG(kEngineLogInfo, "OnSignalingPublishAck")
      << "OnSignalingPublishAck, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", session_id:" << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id
      << ", ack.raw_msg:" << ack.bodyText;
  if (request.eventSessionId != info_->event_session_id) {
    PUBLISHER_LOG(kEngineLogError, "OnSignalingPublishAck")
        << "OnSignalingPublishAck error, room_id:" << info_->room_id
        << ", event_session_id:" << info_->event_session_id
        << ", req event_session_id:" << request.eventSessionId;
    return;
  }
  SetState(4);
  const PublishAck* publish = dynamic_cast<const PublishAck*>(&ack);
  if (publish && !publish->streamId.empty())
    info_->stream_id = publish->streamId;
  RemoteAnswer answer =
      publish ? ParseRemoteAnswer(publish->relayMessage) : RemoteAnswer();
  ReportSignalingResponse(ack.code, info_->stream_id, ack.bodyText, "publish",
                          request_ns_);
  if (ack.code == 200) {
    ResetRetry();
    if (attributes_pending_)
      SendUpdateStreamAttrMessage();
    const auto* sent = dynamic_cast<const PublishRequest*>(&request);
    if (sent && sent->attributes.channelName != channel_name_ && joined_ &&
        !info_->stream_id.empty())
      SendUpdatePublishStreamChannelMessage();
  } else if (ack.code >= 500 && ack.code <= 599) {
    OnSignalingRequestFailed(ack.code);
  } else {
    ReportPublishFailed(1);
  }
  OnPublishResult(ack.code);
  if (local_stream_)
    local_stream_->SetServerStreamId(info_->stream_id);
  if (ack.code == 200 && !answer.type.empty()) {
    ApplyRemoteSDP(answer, 3, 0);
    media_started_ = true;
  } else if ((ack.code == 427 || ack.code == 428) && hooks_) {
    if (is_screen())
      hooks_->OnScreenPublishRefused();
    else
      hooks_->OnMainPublishRefused();
  }
}

void StreamPublisher::OnPublishResult(int32_t code) {
  AbstractStream::OnSignalingAckCode(code);
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  int32_t state = 0;
  if (code == 200) {
    sender->OnStreamPublishSucceed(info_->user_id.c_str(), is_screen());
    return;
  }
  if (code >= 500 && code <= 599) {
    sender->OnRoomWarning(-2002);
    state = -2002;
  } else if (code == 414) {
    sender->OnRoomWarning(-2007);
    state = -2007;
  } else if (code == 403) {
    sender->OnRoomError(-1002);
    state = -1002;
  } else if (code == 427 || code == 428) {
    sender->OnRoomError(-1080);
    state = -1080;
  } else {
    return;
  }
  sender->OnStreamStateChanged(info_->room_id.c_str(), info_->user_id.c_str(),
                               state, "");
}

int32_t StreamPublisher::StopPublish(bool send_unpublish) {
  if (!IsActive())
    return -1;
  if (send_unpublish)
    SendUnPublishMessage();
  else
    ReportPublishFailed(5);
  local_sdp_.clear();
  if (local_stream_)
    local_stream_->Stop();
  DetachFromMux();
  return 0;
}

void StreamPublisher::Stop(int32_t reason) {
  stop_reason_ = reason;
  StopPublish(true);
}

int32_t StreamPublisher::Restart() {
  PUBLISHER_LOG(kEngineLogInfo, "Restart")
      << "Restart. room_id:" << info_->room_id
      << ", user_id:" << info_->user_id;
  if (state_ != 0)
    ReportPublishFailed(6);
  state_ = 0;
  OnPublishResult(0);
  StartPublish();
  return 0;
}

void StreamPublisher::SendUnPublishMessage() {
  PUBLISHER_LOG(kEngineLogInfo, "SendUnPublishMessage")
      << "SendUnPublishMessage, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id << ", session_id"
      << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id;
  auto request = std::make_shared<UnpublishRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamId = info_->stream_id;
  request->initStreamId = info_->media_stream_id;
  PostRequest(request, "call-unpublish");
}

void StreamPublisher::SetChannelName(const std::string& name) {
  if (state_ <= 3) {
    channel_name_ = name;
    return;
  }
  if (name == channel_name_)
    return;
  channel_name_ = name;
  if (joined_ && !info_->stream_id.empty())
    SendUpdatePublishStreamChannelMessage();
}

void StreamPublisher::SendUpdatePublishStreamChannelMessage() {
  PUBLISHER_LOG(kEngineLogInfo, "SendUpdatePublishStreamChannelMessage")
      << "SendUpdatePublishStreamChannelMessage, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id << ", session_id"
      << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id;
  if (info_->stream_id.empty())
    return;
  auto request = std::make_shared<UpdatePublishStreamChannelRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->pubChannel = channel_name_;
  request->streamId = info_->stream_id;
  PostRequest(request, "call-updatePublishStreamChannel");
}

void StreamPublisher::SetStreamFlags(bool audio, bool video) {
  audio_ = audio;
  video_ = video;
  if (video_track_)
    video_track_->SetStreamFlag(video);
  if (audio_track_)
    audio_track_->SetStreamFlag(audio);
  OnAttributesChanged();
}

void StreamPublisher::SetAudioSyncClientId(const std::string& client_id) {
  if (client_id == audio_sync_client_id_)
    return;
  audio_sync_client_id_ = client_id;
  if (state_ == 3)
    attributes_pending_ = true;
  else if (state_ > 3)
    SendUpdateStreamAttrMessage();
}

void StreamPublisher::OnAttributesChanged() {
  if (state_ == 3)
    attributes_pending_ = true;
  else if (state_ > 3 && joined_ && !info_->stream_id.empty())
    SendUpdateStreamAttrMessage();
}

void StreamPublisher::SendUpdateStreamAttrMessage() {
  PUBLISHER_LOG(kEngineLogInfo, "SendUpdateStreamAttrMessage")
      << "SendUpdateStreamAttrMessage, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", session_id:" << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id;
  attributes_pending_ = false;
  if (info_->stream_id.empty())
    return;
  auto request = std::make_shared<UpdateStreamAttributesRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamId = info_->stream_id;
  FillAttributes(&request->attributes);
  PostRequest(request, "call-updateStreamAttributes");
}

void StreamPublisher::OnSignalingUnPublishAck(const SignalingAck& ack,
                                              const SignalingRequest& request) {
  PUBLISHER_LOG(kEngineLogInfo, "OnSignalingUnPublishAck")
      << "OnSignalingUnPublishAck, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id << ", raw_msg:" << ack.bodyText;
  ReportSignalingResponse(ack.code, info_->stream_id, ack.bodyText, "unpublish",
                          request.sendTime);
}

void StreamPublisher::OnSignalingUpdatePubStreamChannelAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  PUBLISHER_LOG(kEngineLogInfo, "OnSignalingUpdatePubStreamChannelAck")
      << "OnSignalingUpdatePubStreamChannelAck, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id << ", raw_msg:" << ack.bodyText;
  ReportSignalingResponse(ack.code, info_->stream_id, ack.bodyText,
                          "updatePublishStreamChannel", request.sendTime);
}

void StreamPublisher::OnSignalingUpdateStreamAttrAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  PUBLISHER_LOG(kEngineLogInfo, "OnSignalingUpdateStreamAttrAck")
      << "OnSignalingUpdateStreamAttrAck, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id << ", raw_msg:" << ack.bodyText;
  ReportSignalingResponse(ack.code, info_->stream_id, ack.bodyText,
                          "updateStreamAttributes", request.sendTime);
  if (ack.code != 428)
    return;
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    sender->OnRoomError(-1082);
    sender->OnStreamStateChanged(info_->room_id.c_str(), info_->user_id.c_str(),
                                 -1082, "");
  }
  // The server refuses the video: the engine mutes the local video.
  BusMessage mute(roomparam::kEngineApiType,
                  SourceLocation(stream_publisher::kSourceFile, __LINE__));
  mute.AddParam("api_name", std::make_shared<BusParam>(
                                std::make_shared<int32_t>(52),
                                std::make_shared<std::string>(ApiIdName(52))));
  mute.AddParam("mute", roomparam::MakeBoolParam(true));
  mute.Post(engine_);
}

void StreamPublisher::OnFirstFrameSent(int32_t kind) {
  // Each kind counts once per publication (the tracks may tell of later
  // frames too), and only while the stream is being published.
  if ((kind != 1 && kind != 2) || state_ == 0)
    return;
  const uint32_t bit = 1u << kind;
  if (first_frame_kinds_ & bit)
    return;
  first_frame_kinds_ |= bit;
  media_started_ = true;
  ReportRtcPublish(engine_, RoomKey(), 0, "", info_->media_stream_id,
                   info_->user_id, 0, info_->event_session_id,
                   SteadyElapsedMs(request_ns_), kind == 2,
                   ReadIceConnectionEngineInfo(engine_).media_server_ip,
                   is_screen() ? 1 : 0);
  NotifySuccess();
}

void StreamPublisher::NotifyLog(const char* function) const {
  PUBLISHER_LOG(kEngineLogInfo, function)
      << function << ", room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", session_id:" << info_->room_session_id
      << ", event_session_id:" << info_->event_session_id
      << ", media_stream_id:" << info_->media_stream_id;
}

PublishResultRecord StreamPublisher::StateRecord() const {
  PublishResultRecord record;
  record.is_screen = is_screen();
  record.room_id = info_->room_id;
  record.session_id = info_->room_session_id;
  record.user_id = info_->user_id;
  record.stream_state = state_;
  return record;
}

void StreamPublisher::ReportPublishFailed(int32_t reason) {
  std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock();
  if (!reports)
    return;
  PublishResultRecord record = StateRecord();
  record.event_session_id = info_->event_session_id;
  record.reason = PublishFailReasonName(reason);
  reports->OnPublishFailed(record);
}

void StreamPublisher::NotifyInit() {
  NotifyLog("NotifyInit");
  if (std::shared_ptr<FailReportManager> reports = fail_report_manager_.lock())
    reports->OnPublishInit(StateRecord());
}

void StreamPublisher::NotifySetRemoteAnswerSdpFailed() {
  NotifyLog("NotifySetRemoteAnswerSdpFailed");
  ReportPublishFailed(2);
}

void StreamPublisher::NotifySuccess() {
  NotifyLog("NotifySuccess");
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    PublishResultRecord record = StateRecord();
    record.event_session_id = info_->event_session_id;
    reports->OnPublishSuccess(record);
  }
}

void StreamPublisher::NotifyIceFailed() {
  NotifyLog("NotifyIceFailed");
  ReportPublishFailed(3);
}

void StreamPublisher::NotifyStreamFailed() {
  NotifyLog("NotifyStreamFailed");
  ReportPublishFailed(4);
}

void StreamPublisher::NotifyStreamStateChange(int32_t state) {
  states_.push_back(state);
  if (std::shared_ptr<FailReportManager> reports =
          fail_report_manager_.lock()) {
    PublishResultRecord record = StateRecord();
    record.stream_state = state;
    reports->OnPublishStateChange(record);
  }
}

void StreamPublisher::FillStreamStats(StreamStatsMap* stats) const {
  StreamStatsEntry& entry =
      StreamStatsMapFindOrInsert(stats, info_->media_stream_id);
  if (video_track_)
    video_track_->FillStats(&entry);
  if (audio_track_)
    audio_track_->FillStats(&entry);
  entry.room_id = info_->room_id;
  entry.user_id = info_->user_id;
  entry.stream_user_id = info_->user_id;
  entry.media_stream_id = info_->media_stream_id;
  entry.stream_id = info_->stream_id;
  entry.pc_session_id = info_->event_session_id;
  entry.extra_text = info_->room_session_id;
  entry.stream_uuid = text_a_;
  entry.direction = 0;
  entry.is_screen = is_screen();
  entry.is_active = media_started_;
  // Frames counted and none of them stalled.
  entry.video_ready =
      entry.video.stalled_count == 0 && entry.video.frame_count != 0;
  entry.audio_ready = entry.audio.device_ready;
  entry.value_after_sections = 0;
}

#undef PUBLISHER_LOG

}  // namespace vexo
