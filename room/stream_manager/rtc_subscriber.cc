#include "room/stream_manager/rtc_subscriber.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "room/room_bus_params.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {
namespace rtc_subscriber {

int32_t TelemetryCode(int32_t code) {
  return code == 200 ? 0 : code;
}

// The stream id of the pull requests.
std::string RequestStreamId(const SignalingRequest& request) {
  switch (request.Kind()) {
    case kRequestStartPullStream:
      return static_cast<const StartPullStreamRequest&>(request).streamId;
    case kRequestUpdatePullStream:
      return static_cast<const UpdatePullStreamRequest&>(request).streamId;
    case kRequestStopPullStream:
      return static_cast<const StopPullStreamRequest&>(request).streamId;
    default:
      return std::string();
  }
}

}  // namespace rtc_subscriber

RtcSubscriber::RtcSubscriber(
    const EngineContextRef& engine,
    std::shared_ptr<MediaStreamDescription> description,
    std::weak_ptr<PCSessionMux> session_mux)
    : RtcBaseStream(engine, 1, std::move(description), std::move(session_mux)),
      config_(InitialConfig()) {
  SubscribeOwn(kStreamAckType,
               [this](const BusMessage& message) { OnSignalingAck(message); });
}

RtcSubscriber::~RtcSubscriber() {
  CloseGuard();
  UnsubscribeOwn(kStreamAckType);
}

SignalingSubscribeConfig RtcSubscriber::InitialConfig() {
  SignalingSubscribeConfig config;
  config.video = false;
  config.audio = false;
  config.spatialLayer = 0;
  config.spatialSubLayer = -1;
  config.fallbackOption = -1;
  config.priority = 0;
  config.temporalLayer = 0;
  config.framerate = 0;
  return config;
}

void RtcSubscriber::SetMediaStream(
    std::shared_ptr<RemoteMediaStream> media_stream) {
  media_stream_ = std::move(media_stream);
  if (!media_stream_)
    return;
  audio_ = media_stream_->audio();
  video_ = media_stream_->video();
}

void RtcSubscriber::SetPlayOptions(const PublicStreamPlayOptions& options) {
  RemoteMediaPlayOptions media_options;
  media_options.flag0 = false;
  media_options.play_audio = options.play_audio;
  media_options.play_video = options.play_video;
  media_options.layer = options.layer;
  if (audio_)
    audio_->SetPlayOptions(media_options);
  if (video_)
    video_->SetPlayOptions(media_options);
  SignalingSubscribeConfig config = InitialConfig();
  if (audio_)
    audio_->ReadSubscribeConfig(&config);
  if (video_)
    video_->ReadSubscribeConfig(&config);
  if (config.video == config_.video && config.audio == config_.audio &&
      config.spatialLayer == config_.spatialLayer)
    return;
  config_ = config;
  if (no_connection_ == 0 && state_ == kStreamAnswered)
    SendUpdateRequest();
}

void RtcSubscriber::StartPlay(const std::string& public_stream_id,
                              const std::string& token) {
  if (play_info_)
    return;
  play_info_.reset(new PublicStreamPlayInfo{public_stream_id, token});
  Start();
}

void RtcSubscriber::StopPlay() {
  play_info_.reset();
  Stop();
}

void RtcSubscriber::Start() {
  if (!play_info_ || no_connection_ == 1 || state_ != kStreamIdle)
    return;
  NewPcSession();
  state_ = kStreamStarting;
  start_time_ns_ = SteadyNowNs();
  if (media_stream_)
    media_stream_->Start();
  if (std::shared_ptr<PCSessionMux> mux = session_mux()) {
    StreamReceiveSink* audio_sink = audio_ ? audio_->receive_sink() : nullptr;
    StreamReceiveSink* video_sink = video_ ? video_->receive_sink() : nullptr;
    mux->GetExistingRtpReceiver(*description(), audio_sink, video_sink);
    mux->Subscribe(*description(), this, audio_sink, video_sink,
                   description()->pc_session_id);
  }
  BeginFirstFrameCycle();
}

void RtcSubscriber::Stop() {
  bool was_answered = state_ == kStreamAnswered;
  EndFirstFrameCycle();
  state_ = kStreamIdle;
  if (media_stream_)
    media_stream_->Stop();
  if (std::shared_ptr<PCSessionMux> mux = session_mux())
    mux->Unsubscribe(*description());
  if (no_connection_ == 0 && was_answered)
    SendStopRequest();
}

void RtcSubscriber::SendStartRequest(const std::string& sdp) {
  auto request = std::make_shared<StartPullStreamRequest>();
  request->connectionId = connection_id();
  request->eventSessionId = description()->pc_session_id;
  request->appId = app_id();
  request->streamId = description()->stream_key;
  request->Authorization =
      BuildAuthorization(play_info_ ? play_info_->token : std::string(),
                         description()->stream_key);
  request->timestamp = WallClockNowMs();
  request->sdpInfo.sdp = sdp;
  request->sdpInfo.type = "offer";
  request->sdpInfo.mode = 1;
  request->params = BuildClientParams();
  request->config = config_;
  request->audio = true;
  request->video = true;
  request->screen = true;
  ReportAndPostRequest(std::move(request),
                       RTCSIGNALING_SIGNALINGEVENT_CALL_STARTPULLSTREAM);
}

void RtcSubscriber::SendUpdateRequest() {
  auto request = std::make_shared<UpdatePullStreamRequest>();
  request->connectionId = connection_id();
  request->eventSessionId = description()->pc_session_id;
  request->appId = app_id();
  request->streamId = description()->stream_key;
  request->config = config_;
  ReportAndPostRequest(std::move(request),
                       RTCSIGNALING_SIGNALINGEVENT_CALL_UPDATEPULLSTREAM);
}

void RtcSubscriber::SendStopRequest() {
  auto request = std::make_shared<StopPullStreamRequest>();
  request->eventSessionId = description()->pc_session_id;
  request->appId = app_id();
  request->streamId = description()->stream_key;
  ReportAndPostRequest(std::move(request),
                       RTCSIGNALING_SIGNALINGEVENT_CALL_STOPPULLSTREAM);
}

void RtcSubscriber::OnSignalingAck(const BusMessage& message) {
  std::shared_ptr<SignalingAck> ack =
      StreamBusParam<SignalingAck>(message, "ack_name");
  if (!ack)
    return;
  int32_t kind = ack->Kind();
  if (kind != kAckStartPullStream && kind != kAckUpdatePullStream &&
      kind != kAckStopPullStream)
    return;
  BusMessage copy = message;
  PostGuardedTask(
      [this, copy, kind] {
        std::shared_ptr<SignalingAck> ack =
            StreamBusParam<SignalingAck>(copy, "ack_name");
        std::shared_ptr<SignalingRequest> request =
            StreamBusParam<SignalingRequest>(copy, "request_obj");
        if (!ack || !request)
          return;
        bool own = request->eventSessionId == description()->pc_session_id;
        if (kind == kAckStartPullStream && own)
          OnStartPullStreamAck(*ack, *request);
        else if (kind == kAckUpdatePullStream && own)
          OnUpdatePullStreamAck(*ack, *request);
        else if (kind == kAckStopPullStream)
          OnStopPullStreamAck(*ack, *request);
      },
      VEXO_FROM_HERE);
}

void RtcSubscriber::OnStartPullStreamAck(const SignalingAck& ack,
                                         const SignalingRequest& request) {
  if (request.Kind() != kRequestStartPullStream ||
      request.eventSessionId != description()->pc_session_id)
    return;
  const auto& start = static_cast<const StartPullStreamRequest&>(request);
  ReportSignaling(rtc_subscriber::TelemetryCode(ack.code),
                  MaskedStreamJsonText(ack.body),
                  RTCSIGNALING_SIGNALINGEVENT_STARTPULLSTREAM,
                  start.eventSessionId, start.streamId);
  if (ack.code == 200) {
    state_ = kStreamAnswered;
    answer_time_ns_ = SteadyNowNs();
    ResetRetry();
    bool applied =
        ApplyAnswer(static_cast<const StreamStartAck&>(ack).relayMessage);
    PostPlayResult(start.streamId,
                   applied ? 200 : kPlayPublicStreamAnswerNotApplied);
    return;
  }
  PostPlayResult(start.streamId, ack.code);
  if (ack.code >= 500 && ack.code <= 599)
    RetryStartRequest(start.sdpInfo.sdp);
}

void RtcSubscriber::OnUpdatePullStreamAck(const SignalingAck& ack,
                                          const SignalingRequest& request) {
  ReportSignaling(
      rtc_subscriber::TelemetryCode(ack.code), MaskedStreamJsonText(ack.body),
      RTCSIGNALING_SIGNALINGEVENT_UPDATEPULLSTREAM, request.eventSessionId,
      rtc_subscriber::RequestStreamId(request));
}

void RtcSubscriber::OnStopPullStreamAck(const SignalingAck& ack,
                                        const SignalingRequest& request) {
  ReportSignaling(rtc_subscriber::TelemetryCode(ack.code),
                  MaskedStreamJsonText(request.ToJson()),
                  RTCSIGNALING_SIGNALINGEVENT_STOPPULLSTREAM,
                  request.eventSessionId,
                  rtc_subscriber::RequestStreamId(request));
}

void RtcSubscriber::PostPlayResult(const std::string& public_stream_id,
                                   int32_t code) {
  BusMessage record(kStreamCallbackType, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  roomparam::MakeCallbackNameParam(kOnPlayPublicStreamResult));
  record.AddParam("public_stream_id",
                  roomparam::MakeTextParam(public_stream_id));
  record.AddParam("error_code", roomparam::MakeIntParam(code));
  record.Post(engine_);
}

void RtcSubscriber::OnMediaStateReport(int32_t status) {
  ReportRtcSubscribe(engine_, "", 0, "", description()->stream_key,
                     description()->pc_session_id, 0, "",
                     (SteadyNowNs() - local_offer_time_ns_) / 1000000,
                     status != 1, "", 0, "");
}

void RtcSubscriber::ReportFirstFrame(int32_t event_type,
                                     int32_t media_type,
                                     bool received) {
  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(event_type);
  args.media_type = MakeEventSlot<int32_t>(media_type);
  args.event_session_id = MakeEventSlot<uint32_t>(cycle_);
  args.begin_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_TYPE_SUBSCRIBE);
  args.begin_time_ms = MakeEventSlot<int64_t>(cycle_start_ms_);
  if (received) {
    args.success = MakeEventSlot(true);
    args.pc_session_id = MakeEventSlot(description()->pc_session_id);
  }
  args.value_1431 = MakeEventSlot(true);
  args.stream_id = MakeEventSlot(description()->stream_key);
  ReportRtcFirstFrame(engine_, telemetry_key(), args);
}

void RtcSubscriber::BeginFirstFrameCycle() {
  ++cycle_;
  ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_BEGIN_RECV,
                   FIRSTFRAMEINFO_MEDIATYPE_AUDIO, false);
  ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_BEGIN_RECV,
                   FIRSTFRAMEINFO_MEDIATYPE_VIDEO, false);
  cycle_start_ms_ = WallClockNowMs();
  if (audio_)
    audio_->BeginFirstFrameCycle(cycle_, cycle_start_ms_);
  if (video_)
    video_->BeginFirstFrameCycle(cycle_, 0);
  audio_pending_ = true;
  video_pending_ = true;
}

void RtcSubscriber::EndFirstFrameCycle() {
  if (audio_pending_) {
    audio_pending_ = false;
    ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_RECV_END,
                     FIRSTFRAMEINFO_MEDIATYPE_AUDIO, false);
  }
  if (video_pending_) {
    video_pending_ = false;
    ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_RECV_END,
                     FIRSTFRAMEINFO_MEDIATYPE_VIDEO, false);
  }
  if (audio_)
    audio_->EndFirstFrameCycle();
  if (video_)
    video_->EndFirstFrameCycle();
}

void RtcSubscriber::OnFirstFrame(int32_t media_kind) {
  if (media_kind == 1)
    ReportFirstAudio();
  else if (media_kind == 2)
    ReportFirstVideo();
}

void RtcSubscriber::ReportFirstAudio() {
  if (!audio_pending_)
    return;
  audio_pending_ = false;
  ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_RECV_END,
                   FIRSTFRAMEINFO_MEDIATYPE_AUDIO, true);
}

void RtcSubscriber::ReportFirstVideo() {
  if (!video_pending_)
    return;
  video_pending_ = false;
  ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_RECV_END,
                   FIRSTFRAMEINFO_MEDIATYPE_VIDEO, true);
}

void RtcSubscriber::FillStreamStats(StreamStatsMap* stats) {
  const MediaStreamDescription& d = *description();
  StreamStatsEntry& entry = StreamStatsMapFindOrInsert(stats, d.stream_key);
  entry.room_id = d.room_id;
  entry.user_id = d.session_id;
  entry.stream_id = d.stream_key;
  entry.media_stream_id = d.stream_key;
  entry.stream_user_id = d.user_id;
  entry.pc_session_id = d.pc_session_id;
  entry.stream_uuid = d.stream_uuid;
  entry.direction = 1;
  entry.is_screen = false;
  entry.is_active = true;
  entry.audio_ready = true;
  entry.video_ready = true;
  if (video_)
    video_->FillStats(&entry);
  if (audio_)
    audio_->FillStats(&entry);
}

}  // namespace vexo
