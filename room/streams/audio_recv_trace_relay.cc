#include "room/streams/audio_recv_trace_relay.h"

#include <utility>

#include "base/engine/vexo_basic_task_queue.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_track_hub_observers.h"
#include "stats/traces/frame_traces.h"

namespace vexo {

AudioRecvTraceRelay::AudioRecvTraceRelay(
    const EngineContextRef& engine,
    std::function<RecvFrameTrace*()> find_trace)
    : self_(this), engine_(engine), find_trace_(std::move(find_trace)) {}

AudioRecvTraceRelay::~AudioRecvTraceRelay() {
  // Queued events find the relay gone; the track stops handing new ones.
  self_.Reset();
  Detach();
}

// The receive track's own operations behind its thread proxy are
// thread-safe (a posted engine message, the event relay's own lock): they
// are called directly, under the lock that keeps the track from going, so
// that no caller ever waits for the media engine's thread while holding it.
void AudioRecvTraceRelay::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (track_)
    track_->set_event_observer(nullptr);
  track_ = nullptr;
}

void AudioRecvTraceRelay::SetNext(TrackObserver* next) {
  next_ = next;
  next_events_ = dynamic_cast<nbr::NBRTrackEventObserver*>(next);
}

void AudioRecvTraceRelay::SetEventSessionId(uint16_t id) {
  bool handed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
    if (track_) {
      track_->set_subscribe_event_session_id(id);
      handed = true;
    }
  }
  if (handed && id != 0 && find_trace_) {
    if (RecvFrameTrace* trace = find_trace_())
      trace->SetTrackSessionId(1, id);
  }
}

uint16_t AudioRecvTraceRelay::event_session_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return id_;
}

void AudioRecvTraceRelay::OnPrepareTrack(const std::string& stream_id,
                                         const MuxTrack& track) {
  if (next_)
    next_->OnPrepareTrack(stream_id, track);
}

void AudioRecvTraceRelay::OnTrackReady(const std::string& stream_id,
                                       const MuxTrack& track) {
  // The next observer may take the track's events for itself; the relay
  // takes them after it and passes them on.
  if (next_)
    next_->OnTrackReady(stream_id, track);
  nbr::NBRAudioReceiveTrackInterface* internal =
      track.audio_receive ? track.audio_receive->internal() : nullptr;
  if (!internal)
    return;
  uint16_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (track_ && track_ != internal)
      track_->set_event_observer(nullptr);
    track_ = internal;
    track_->set_event_observer(this);
    id = id_;
    if (id != 0)
      track_->set_subscribe_event_session_id(id);
  }
  if (id == 0)
    return;
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(VEXO_FROM_HERE, self_.Guard([this, id] {
      if (!find_trace_ || event_session_id() != id)
        return;
      if (RecvFrameTrace* trace = find_trace_())
        trace->SetTrackSessionId(1, id);
    }));
}

void AudioRecvTraceRelay::OnTrackRemove(const std::string& stream_id) {
  if (next_)
    next_->OnTrackRemove(stream_id);
  Detach();
}

void AudioRecvTraceRelay::OnEvent(int32_t number,
                                  std::unique_ptr<nbr::NBRTrackEvent> event) {
  const auto* hub = dynamic_cast<const nbr::NBRReceiveHubEvent*>(event.get());
  const int32_t kind = hub ? hub->record().kind : -1;
  if (kind == 0 || kind == 3) {
    // Field 10 of the engine's report is the sender's id, field 11 the id
    // the frames were marked with here.
    const uint16_t remote_id = hub->record().width16;
    const uint16_t local_id = hub->record().height16;
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
      queue->PostTask(VEXO_FROM_HERE,
                      self_.Guard([this, kind, local_id, remote_id] {
                        HandleEvent(kind, local_id, remote_id);
                      }));
  }
  if (next_events_)
    next_events_->OnEvent(number, std::move(event));
}

void AudioRecvTraceRelay::HandleEvent(int32_t kind,
                                      uint16_t local_id,
                                      uint16_t remote_id) {
  // The listener hears of received audio also when no trace is kept.
  if ((kind == 0 || kind == 3) && audio_received_listener_)
    audio_received_listener_();
  RecvFrameTrace* trace = find_trace_ ? find_trace_() : nullptr;
  if (!trace)
    return;
  if (kind == 0)
    trace->ReportRecvFirstPacket(1, local_id, remote_id);
  else if (kind == 3)
    trace->OnRecvFrameSuccess(1, local_id, remote_id);
}

}  // namespace vexo
