#include "room/stream_manager/rtc_publisher.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {
namespace rtc_publisher {

int32_t TelemetryCode(int32_t code) {
  return code == 200 ? 0 : code;
}

}  // namespace rtc_publisher

RtcPublisher::RtcPublisher(const EngineContextRef& engine,
                           std::shared_ptr<MediaStreamDescription> description,
                           std::weak_ptr<PCSessionMux> session_mux)
    : RtcBaseStream(engine, 0, std::move(description), std::move(session_mux)) {
  SubscribeOwn(kStreamAckType,
               [this](const BusMessage& message) { OnSignalingAck(message); });
  SubscribeOwn(kStreamPushType,
               [this](const BusMessage& message) { OnSignalingPush(message); });
}

RtcPublisher::~RtcPublisher() {
  CloseGuard();
  UnsubscribeOwn(kStreamAckType);
  UnsubscribeOwn(kStreamPushType);
}

void RtcPublisher::SetMediaStream(
    std::shared_ptr<LocalMediaStream> media_stream) {
  media_stream_ = std::move(media_stream);
  if (!media_stream_)
    return;
  audio_ = media_stream_->audio();
  video_ = media_stream_->video();
}

void RtcPublisher::SetPublishInfo(const std::string& stream_key,
                                  const std::string& token) {
  if (publish_info_)
    return;
  publish_info_.reset(new PublishInfo{stream_key, token});
  Start();
}

void RtcPublisher::ClearPublishInfo() {
  publish_info_.reset();
  Stop();
}

void RtcPublisher::Start() {
  if (!publish_info_ || no_connection_ != 0 || state_ != kStreamIdle)
    return;
  NewPcSession();
  state_ = kStreamStarting;
  start_time_ns_ = SteadyNowNs();
  if (media_stream_)
    media_stream_->StartMediaStream();
  if (std::shared_ptr<PCSessionMux> mux = session_mux()) {
    mux->Publish(
        description()->stream_key, this, audio_ ? audio_->track() : nullptr,
        video_ ? video_->track() : nullptr, description()->pc_session_id, 0);
  }
  BeginFirstFrameCycle();
}

void RtcPublisher::Stop() {
  EndFirstFrameCycle();
  if (media_stream_)
    media_stream_->StopMediaStream();
  if (std::shared_ptr<PCSessionMux> mux = session_mux())
    mux->Unpublish(*description());
  if (no_connection_ == 0 && state_ >= 2)
    SendStopRequest();
  state_ = kStreamIdle;
}

void RtcPublisher::SendStartRequest(const std::string& sdp) {
  auto request = std::make_shared<StartPushStreamRequest>();
  request->connectionId = connection_id();
  request->eventSessionId = description()->pc_session_id;
  request->appId = app_id();
  request->streamId = description()->stream_key;
  request->timestamp = WallClockNowMs();
  request->Authorization =
      BuildAuthorization(publish_info_ ? publish_info_->token : std::string(),
                         description()->stream_key);
  request->sdpInfo.sdp = sdp;
  request->sdpInfo.type = "offer";
  request->sdpInfo.mode = 1;
  request->params = BuildClientParams();
  if (audio_)
    audio_->FillAttributes(&request->attributes);
  if (video_)
    video_->FillAttributes(&request->attributes);
  request->audio = true;
  request->video = true;
  request->screen = true;
  ReportAndPostRequest(std::move(request),
                       RTCSIGNALING_SIGNALINGEVENT_CALL_STARTPUSHSTREAM);
}

void RtcPublisher::SendStopRequest() {
  auto request = std::make_shared<StopPushStreamRequest>();
  request->eventSessionId = description()->pc_session_id;
  request->appId = app_id();
  request->streamId = description()->stream_key;
  ReportAndPostRequest(std::move(request),
                       RTCSIGNALING_SIGNALINGEVENT_CALL_STOPPUSHSTREAM);
}

void RtcPublisher::OnSignalingAck(const BusMessage& message) {
  std::shared_ptr<SignalingAck> ack =
      StreamBusParam<SignalingAck>(message, "ack_name");
  if (!ack)
    return;
  int32_t kind = ack->Kind();
  if (kind != kAckStartPushStream && kind != kAckStopPushStream)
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
        if (kind == kAckStartPushStream)
          OnStartPushStreamAck(*ack, *request);
        else
          OnStopPushStreamAck(*ack, *request);
      },
      VEXO_FROM_HERE);
}

void RtcPublisher::OnStartPushStreamAck(const SignalingAck& ack,
                                        const SignalingRequest& request) {
  if (request.Kind() != kRequestStartPushStream ||
      request.eventSessionId != description()->pc_session_id)
    return;
  const auto& start = static_cast<const StartPushStreamRequest&>(request);
  ReportSignaling(rtc_publisher::TelemetryCode(ack.code),
                  MaskedStreamJsonText(ack.body),
                  RTCSIGNALING_SIGNALINGEVENT_STARTPUSHSTREAM,
                  start.eventSessionId, start.streamId);
  if (ack.code == 200) {
    ResetRetry();
    state_ = kStreamAnswered;
    answer_time_ns_ = SteadyNowNs();
    ApplyAnswer(static_cast<const StreamStartAck&>(ack).relayMessage);
  } else if (ack.code >= 500 && ack.code <= 599) {
    RetryStartRequest(start.sdpInfo.sdp);
  }
}

void RtcPublisher::OnStopPushStreamAck(const SignalingAck& ack,
                                       const SignalingRequest& request) {
  if (request.Kind() != kRequestStopPushStream)
    return;
  const auto& stop = static_cast<const StopPushStreamRequest&>(request);
  ReportSignaling(rtc_publisher::TelemetryCode(ack.code),
                  MaskedStreamJsonText(request.ToJson()),
                  RTCSIGNALING_SIGNALINGEVENT_STOPPUSHSTREAM,
                  stop.eventSessionId, stop.streamId);
}

void RtcPublisher::OnSignalingPush(const BusMessage& message) {
  std::shared_ptr<SignalingEvent> event =
      StreamBusParam<SignalingEvent>(message, "push_name");
  if (!event || event->Kind() != kEventStreamPushedByOther)
    return;
  BusMessage copy = message;
  PostGuardedTask(
      [this, copy] {
        std::shared_ptr<SignalingEvent> event =
            StreamBusParam<SignalingEvent>(copy, "push_name");
        if (event && event->Kind() == kEventStreamPushedByOther)
          OnStreamPushedByOtherEvent(
              static_cast<const StreamPushedByOtherEvent&>(*event));
      },
      VEXO_FROM_HERE);
}

void RtcPublisher::OnStreamPushedByOtherEvent(
    const StreamPushedByOtherEvent& event) {
  if (event.streamId != description()->stream_key)
    return;
  ReportSignaling(0, MaskedStreamJsonText(event.body),
                  RTCSIGNALING_SIGNALINGEVENT_ON_ONSTREAMPUSHEDBYOTHER, "",
                  event.streamId);
  state_ = kStreamIdle;
  Stop();
  if (event_sink_)
    event_sink_->OnStreamPushedByOther();
}

void RtcPublisher::OnMediaStateReport(int32_t state) {
  ReportRtcPublish(engine_, telemetry_key(), 0, "", description()->stream_key,
                   "", 0, description()->pc_session_id,
                   (SteadyNowNs() - local_offer_time_ns_) / 1000000, state != 1,
                   "", 0);
}

void RtcPublisher::FillStats(StreamStatsMap* stats) {
  const MediaStreamDescription& d = *description();
  StreamStatsEntry entry;
  entry.room_id = d.room_id;
  entry.user_id = d.user_id;
  entry.stream_id = d.stream_key;
  entry.media_stream_id = d.stream_id;
  entry.stream_user_id = d.user_id;
  entry.pc_session_id = d.pc_session_id;
  entry.extra_text.clear();
  entry.stream_uuid = d.stream_uuid;
  entry.direction = 0;
  entry.is_screen = d.stream_index == 1;
  entry.is_active = true;
  entry.value_after_sections = 0;
  entry.stream_kind = 3;
  if (audio_)
    audio_->FillStats(&entry);
  if (video_)
    video_->FillStats(&entry);
  entry.audio_ready =
      entry.audio.has_sent_or_received && entry.audio.device_ready;
  entry.video_ready =
      entry.video.stalled_count == 0 && entry.video.frame_count != 0;
  StreamStatsMapEmplace(stats, d.stream_key, entry);
}

void RtcPublisher::ReportFirstFrame(int32_t event_type,
                                    int32_t media_type,
                                    int64_t time_ms,
                                    const bool* flag8,
                                    bool with_pc_session) {
  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(event_type);
  args.media_type = MakeEventSlot<int32_t>(media_type);
  args.event_session_id = MakeEventSlot<uint32_t>(cycle_);
  args.begin_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_TYPE_PUBLISH);
  args.begin_time_ms = MakeEventSlot<int64_t>(time_ms);
  if (flag8)
    args.success = MakeEventSlot(*flag8);
  if (with_pc_session)
    args.pc_session_id = MakeEventSlot(description()->pc_session_id);
  args.source_type =
      MakeEventSlot<int32_t>(FIRSTFRAMEINFO_SOURCETYPE_EXTERNAL_CAPTURE);
  args.value_1431 = MakeEventSlot(true);
  args.stream_id = MakeEventSlot(description()->stream_key);
  ReportRtcFirstFrame(engine_, telemetry_key(), args);
}

void RtcPublisher::BeginFirstFrameCycle() {
  ++cycle_;
  ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND,
                   FIRSTFRAMEINFO_MEDIATYPE_AUDIO, cycle_start_ms_, nullptr,
                   false);
  ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND,
                   FIRSTFRAMEINFO_MEDIATYPE_VIDEO, cycle_start_ms_, nullptr,
                   false);
  cycle_start_ms_ = WallClockNowMs();
  audio_pending_ = true;
  video_pending_ = true;
  if (audio_)
    audio_->BeginFirstFrameCycle(cycle_, cycle_start_ms_);
  if (video_)
    video_->BeginFirstFrameCycle(cycle_, 0);
}

void RtcPublisher::OnFirstFrame(int32_t media_kind) {
  const bool sent = true;
  if (media_kind == 1 && audio_pending_) {
    audio_pending_ = false;
    ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_SENT_END,
                     FIRSTFRAMEINFO_MEDIATYPE_AUDIO, cycle_start_ms_, &sent,
                     true);
  } else if (media_kind == 2 && video_pending_) {
    video_pending_ = false;
    ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_SENT_END,
                     FIRSTFRAMEINFO_MEDIATYPE_VIDEO, cycle_start_ms_, &sent,
                     true);
  }
}

void RtcPublisher::EndFirstFrameCycle() {
  const bool sent = false;
  if (audio_pending_) {
    audio_pending_ = false;
    ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_SENT_END,
                     FIRSTFRAMEINFO_MEDIATYPE_AUDIO, cycle_start_ms_, &sent,
                     false);
  }
  if (video_pending_) {
    video_pending_ = false;
    ReportFirstFrame(FIRSTFRAMEINFO_EVENTTYPE_SENT_END,
                     FIRSTFRAMEINFO_MEDIATYPE_VIDEO, cycle_start_ms_, &sent,
                     false);
  }
  if (audio_)
    audio_->EndFirstFrameCycle();
  if (video_)
    video_->EndFirstFrameCycle();
}

}  // namespace vexo
