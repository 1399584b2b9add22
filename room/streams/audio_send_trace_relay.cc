#include "room/streams/audio_send_trace_relay.h"

#include <utility>

#include "base/engine/vexo_basic_task_queue.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "stats/traces/frame_traces.h"

namespace vexo {

AudioSendTraceRelay::AudioSendTraceRelay(
    const EngineContextRef& engine,
    std::function<SendFrameTrace*()> find_trace)
    : self_(this), engine_(engine), find_trace_(std::move(find_trace)) {}

AudioSendTraceRelay::~AudioSendTraceRelay() {
  // Queued events find the relay gone; the relay stops taking new ones.
  self_.Reset();
  Detach();
}

void AudioSendTraceRelay::Detach() {
  std::shared_ptr<nbr::NBRSendTrackEventRelay> relay;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    relay = std::move(relay_);
    relay_.reset();
    track_ = nullptr;
  }
  // The relay serialises its observer with the events it delivers: once
  // this returns no event reaches this object.
  if (relay && relay->event_observer() == this)
    relay->set_event_observer(nullptr);
}

void AudioSendTraceRelay::SetEventSessionId(uint16_t id) {
  nbr::NBRAudioSendTrackInterface* track = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
    track = track_;
    // The track's own setter is thread-safe and does not wait for the
    // media engine's thread, so it may run under the lock that keeps the
    // track from going.
    if (track)
      track->set_publish_event_session_id(id);
  }
  if (track && id != 0 && find_trace_) {
    if (SendFrameTrace* trace = find_trace_())
      trace->SetTrackSessionId(1, id);
  }
}

uint16_t AudioSendTraceRelay::event_session_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return id_;
}

void AudioSendTraceRelay::OnPrepareTrack(const std::string& /*stream_id*/,
                                         const MuxTrack& track) {
  if (!track.audio_send_params || !track.audio_send_params->event_relay)
    return;
  std::shared_ptr<nbr::NBRSendTrackEventRelay> previous;
  std::shared_ptr<nbr::NBRSendTrackEventRelay> relay =
      track.audio_send_params->event_relay;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(relay_);
    relay_ = relay;
  }
  if (previous && previous != relay && previous->event_observer() == this)
    previous->set_event_observer(nullptr);
  // Events the relay queued before an observer was set are replayed now.
  relay->set_event_observer(this);
}

void AudioSendTraceRelay::OnTrackReady(const std::string& /*stream_id*/,
                                       const MuxTrack& track) {
  uint16_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    track_ = track.audio_send;
    id = id_;
    if (track_ && id != 0)
      track_->set_publish_event_session_id(id);
  }
  // The acknowledgement is the worker queue's business, like every trace
  // call.
  if (id != 0) {
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->PostTask(VEXO_FROM_HERE, self_.Guard([this, id] {
        if (!find_trace_ || event_session_id() != id)
          return;
        if (SendFrameTrace* trace = find_trace_())
          trace->SetTrackSessionId(1, id);
      }));
  }
}

void AudioSendTraceRelay::OnTrackRemove(const std::string& /*stream_id*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  track_ = nullptr;
}

void AudioSendTraceRelay::OnEvent(int32_t /*number*/,
                                  std::unique_ptr<nbr::NBRTrackEvent> event) {
  if (!event)
    return;
  const int32_t kind = event->kind;
  const uint16_t id = event->short_value;
  if (kind != 0 && kind != 1 && kind != 2 && kind != 8)
    return;
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(VEXO_FROM_HERE,
                    self_.Guard([this, kind, id] { HandleEvent(kind, id); }));
}

void AudioSendTraceRelay::HandleEvent(int32_t kind, uint16_t id) {
  // The listener hears of sent audio also when no trace is kept.
  if ((kind == 2 || kind == 8) && audio_sent_listener_)
    audio_sent_listener_();
  SendFrameTrace* trace = find_trace_ ? find_trace_() : nullptr;
  if (!trace)
    return;
  switch (kind) {
    case 0:
      trace->ReportFirstFrameEncoded(1, id);
      break;
    case 1:
      trace->ReportEncodeFirstFrame(1, id);
      break;
    case 2:
      trace->ReportSendFirstPacket(1, id);
      break;
    case 8:
      trace->OnSendFrameSuccess(1, id);
      break;
    default:
      break;
  }
}

}  // namespace vexo
