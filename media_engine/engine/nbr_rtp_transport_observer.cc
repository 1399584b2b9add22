#include "media_engine/engine/nbr_rtp_transport_observer.h"

#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_engine_event_hub.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/transport/rtp_transport.h"

namespace nbr {

NBRRtpTransportObserver::NBRRtpTransportObserver(rtc::Thread* transport_thread,
                                                 rtc::Thread* engine_thread,
                                                 NBRMediaEngine* engine,
                                                 uint32_t pipeline_id,
                                                 int32_t kind,
                                                 vexo::RtpTransport* transport)
    : transport_thread_(transport_thread),
      engine_thread_(engine_thread),
      engine_(engine),
      pipeline_id_(pipeline_id),
      kind_(kind),
      transport_(transport),
      guard_(std::make_shared<Guard>()) {
  (void)kind_;
  guard_->observer = this;
  OnTransportThread([this] { connect_rtp_transport(); });
}

NBRRtpTransportObserver::~NBRRtpTransportObserver() {
  {
    std::lock_guard<std::mutex> lock(guard_->mutex);
    guard_->observer = nullptr;
  }
  OnTransportThread([this] { disconnect_rtp_transport(); });
}

template <typename Fn>
void NBRRtpTransportObserver::OnTransportThread(Fn fn) {
  if (transport_thread_ && !transport_thread_->IsCurrent())
    transport_thread_->Invoke<void>(RTC_FROM_HERE, fn);
  else
    fn();
}

void NBRRtpTransportObserver::connect_rtp_transport() {
  if (!connected_.load() && transport_) {
    transport_->SignalReadyToSend.connect(
        this, &NBRRtpTransportObserver::OnReadyToSend);
    transport_->SignalWritableStateChanged.connect(
        this, &NBRRtpTransportObserver::on_writable_state);
    transport_->SignalNetworkRouteChanged.connect(
        this, &NBRRtpTransportObserver::on_network_route_changed);
    transport_->SignalPacketSent.connect(
        this, &NBRRtpTransportObserver::OnSentPacket);
    last_report_ = 0;
    if (transport_->IsWritable(false)) {
      last_report_ = 1;
      PostWritable(kWritableState);
    } else {
      RTC_LOG_M(LM_ENGINE, LS_ERROR)
          << "rtp transport is not writable, track_id :" << pipeline_id_;
    }
  }
  connected_ = true;
}

void NBRRtpTransportObserver::disconnect_rtp_transport() {
  if (transport_) {
    transport_->SignalReadyToSend.disconnect(this);
    transport_->SignalWritableStateChanged.disconnect(this);
    transport_->SignalNetworkRouteChanged.disconnect(this);
    transport_->SignalPacketSent.disconnect(this);
  }
  connected_ = false;
}

void NBRRtpTransportObserver::OnReadyToSend(bool ready) {
  (void)ready;
}

void NBRRtpTransportObserver::OnSentPacket(const rtc::SentPacket& packet) {
  (void)packet;
  if (NBRGlobalContext* context = engine_ ? engine_->global_context() : nullptr)
    ++context->sent_packets;
}

void NBRRtpTransportObserver::on_writable_state(bool writable) {
  const int32_t report = writable ? 1 : 2;
  if (report == last_report_)
    return;
  last_report_ = report;
  PostWritable(writable ? kWritableState : kNotWritableState);
}

void NBRRtpTransportObserver::PostWritable(int32_t state) {
  std::weak_ptr<Guard> weak = guard_;
  auto task = [weak, state] {
    auto guard = weak.lock();
    if (!guard)
      return;
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (guard->observer)
      guard->observer->ApplyWritable(state);
  };
  if (engine_thread_)
    engine_thread_->PostTask(RTC_FROM_HERE, std::move(task));
  else
    task();
}

void NBRRtpTransportObserver::ApplyWritable(int32_t state) {
  NBRTrack* track = engine_ ? engine_->GetTrackInternal(pipeline_id_) : nullptr;
  if (!track) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "rtp transport state change to " << (state == kWritableState ? 1 : 0)
        << ", but pipeline_id has been removed:" << pipeline_id_;
    return;
  }
  transport_state_ = state;
  track->set_state(state);
}

void NBRRtpTransportObserver::reapply_state() {
  NBRTrack* track = engine_ ? engine_->GetTrackInternal(pipeline_id_) : nullptr;
  if (track)
    track->set_state(transport_state_.load());
}

void NBRRtpTransportObserver::on_network_route_changed(
    std::optional<vexo::NetworkRoute> route) {
  if (!route)
    return;
  const uint32_t id = pipeline_id_;
  std::weak_ptr<Guard> weak = guard_;
  const int64_t now_us = SteadyNowNs() / 1000;
  auto task = [weak, id, now_us] {
    auto guard = weak.lock();
    if (!guard)
      return;
    std::lock_guard<std::mutex> lock(guard->mutex);
    NBRRtpTransportObserver* observer = guard->observer;
    if (!observer || !observer->engine_ || !observer->engine_->event_hub())
      return;
    NBRMessage message(1016);
    message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(id));
    message.fields().set(5, NbrMessageValue::FromInt64(now_us));
    observer->engine_->event_hub()->on_message(message);
  };
  if (engine_thread_)
    engine_thread_->PostTask(RTC_FROM_HERE, std::move(task));
  else
    task();
}

}  // namespace nbr
