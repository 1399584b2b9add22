#include "media_engine/congestion_control/remote_estimator_proxy.h"

#include <atomic>
#include <cstdlib>

#include "base/rtc/logging.h"
#include "media_engine/transport/rtp_transport.h"

namespace nbr {

namespace remote_estimator_proxy {

std::atomic<int32_t> g_default_interval_ms{100};
std::atomic<float> g_default_factor{1.0f};

}  // namespace remote_estimator_proxy

RemoteEstimatorProxy::RemoteEstimatorProxy(std::shared_ptr<NbrClock> clock)
    : RemoteEstimatorProxy(std::move(clock), nullptr) {}

RemoteEstimatorProxy::RemoteEstimatorProxy(std::shared_ptr<NbrClock> clock,
                                           vexo::RtpTransport* transport)
    : clock_(std::move(clock)),
      transport_(transport),
      last_process_time_ms_(NowMs()),
      feedback_interval_ms_(DefaultFeedbackIntervalMs()) {}

void RemoteEstimatorProxy::SetFeedbackIntervalDefaults(int32_t interval_ms,
                                                       float factor) {
  remote_estimator_proxy::g_default_interval_ms.store(interval_ms);
  remote_estimator_proxy::g_default_factor.store(factor);
}

int32_t RemoteEstimatorProxy::DefaultFeedbackIntervalMs() {
  return remote_estimator_proxy::g_default_interval_ms.load();
}

float RemoteEstimatorProxy::DefaultIntervalFactor() {
  return remote_estimator_proxy::g_default_factor.load();
}

int64_t RemoteEstimatorProxy::NowMs() const {
  return clock_->NowNs() / 1000000;
}

void RemoteEstimatorProxy::IncomingPacket(
    int64_t arrival_ms,
    const RtpHeaderRecord& header,
    bool use_ssrc,
    TransportFeedbackSenderInterface* sender) {
  if (!header.has_transport_sequence_number) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "RemoteEstimatorProxy: Incoming packet is missing the transport "
           "sequence number extension!";
    return;
  }
  rtc::CritScope scope(&lock_);
  if (jump_count_ >= kMaxJumps) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "remote estimator reset!";
    ResetLocked();
  }
  if (use_ssrc)
    media_ssrc_ = header.ssrc;
  OnPacketArrival(header.transport_sequence_number, arrival_ms);

  const int64_t now_ms = NowMs();
  const int64_t interval_ms = static_cast<int64_t>(
      static_cast<float>(feedback_interval_ms_) * interval_factor_);
  if (now_ms - last_process_time_ms_ <= interval_ms)
    return;
  if (transport_ && transport_->waiting_ssrc_count() > 0)
    return;
  last_process_time_ms_ = now_ms;
  while (true) {
    TransportFeedback packet;
    if (!BuildFeedbackPacket(&packet))
      break;
    if (sender)
      sender->SendTransportFeedback(&packet);
  }
}

void RemoteEstimatorProxy::ResetLocked() {
  last_process_time_ms_ = -1;
  media_ssrc_ = 0;
  feedback_sequence_number_ = 0;
  last_unwrapped_ = -1;
  window_start_ = -1;
  arrival_times_.clear();
  feedback_interval_ms_ = DefaultFeedbackIntervalMs();
  interval_factor_ = 1.0f;
  factor_time_ms_ = -1;
  jump_count_ = 0;
}

int64_t RemoteEstimatorProxy::UnwrapLocked(uint16_t s) {
  if (last_unwrapped_ == -1) {
    last_unwrapped_ = s;
    return s;
  }
  const int64_t last = last_unwrapped_;
  const int64_t l = last % 65536;
  int64_t d = static_cast<int64_t>(s) - l;
  const uint16_t forward = static_cast<uint16_t>(s - l);
  const bool newer =
      (forward == 0x8000 && s > l) || (forward >= 1 && forward < 0x8000);
  if (newer && d < 0)
    d += 65536;
  else if (!newer && d > 0 && last + d > 65535)
    d -= 65536;
  last_unwrapped_ = last + d;
  return last_unwrapped_;
}

void RemoteEstimatorProxy::OnPacketArrival(uint16_t s, int64_t arrival_ms) {
  if (static_cast<uint64_t>(arrival_ms) >
      static_cast<uint64_t>(kMaxArrivalTimeMs)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Arrival time out of bounds: " << arrival_ms;
    return;
  }
  const int64_t u = UnwrapLocked(s);
  if (window_start_ != -1) {
    if (u > window_start_ + kMaxSkipAhead) {
      ++jump_count_;
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Skipping this sequence number (wrap is: " << s
          << ", unwrap is: " << u
          << ") since it likely is reordered, but the unwrapperfailed to "
             "handle it. Feedback window starts at "
          << window_start_ << ". Current total jump number: " << jump_count_;
      return;
    }
    if (std::llabs(u - window_start_) >= kJumpDistance) {
      ++jump_count_;
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Warning: this sequence number (wrap is: " << s
          << ", unwrap is: " << u
          << ") since it likely is reordered, but the unwrappertry to handle "
             "it. Feedback window starts at "
          << window_start_ << ". Current total jump number: " << jump_count_;
    } else {
      jump_count_ = 0;
    }
  } else {
    jump_count_ = 0;
  }

  // Once everything recorded was reported, forget what is old enough.
  if (arrival_times_.lower_bound(window_start_) == arrival_times_.end()) {
    for (auto it = arrival_times_.begin();
         it != arrival_times_.end() && it->first < u &&
         arrival_ms - it->second >= kKeepReportedMs;) {
      it = arrival_times_.erase(it);
    }
  }

  if (window_start_ == -1)
    window_start_ = s;
  else if (u < window_start_)
    window_start_ = u;

  arrival_times_.emplace(u, arrival_ms);  // A duplicate keeps its first time.
}

bool RemoteEstimatorProxy::BuildFeedbackPacket(TransportFeedback* packet) {
  auto it = arrival_times_.lower_bound(window_start_);
  if (it == arrival_times_.end())
    return false;
  packet->SetMediaSsrc(media_ssrc_);
  packet->SetBase(static_cast<uint16_t>(window_start_ & 0xffff),
                  it->second * 1000);
  packet->SetFeedbackCount(feedback_sequence_number_++);
  bool added = false;
  for (; it != arrival_times_.end(); ++it) {
    if (!packet->AddReceivedPacket(static_cast<uint16_t>(it->first & 0xffff),
                                   it->second * 1000)) {
      break;
    }
    window_start_ = it->first + 1;
    added = true;
  }
  // A packet that takes no arrival would be built again forever.
  return added;
}

void RemoteEstimatorProxy::UpdateIntervalFactor(int64_t now_ms,
                                                bool condition) {
  rtc::CritScope scope(&lock_);
  if (condition) {
    factor_time_ms_ = now_ms;
    interval_factor_ = DefaultIntervalFactor();
  } else if (factor_time_ms_ == -1 ||
             (factor_time_ms_ > 0 &&
              now_ms - factor_time_ms_ > kFactorHoldMs)) {
    interval_factor_ = 1.0f;
    factor_time_ms_ = -1;
  }
}

void RemoteEstimatorProxy::AttachPipeline(uint32_t pipeline_id) {
  rtc::CritScope scope(&lock_);
  pipelines_.insert(pipeline_id);
}

void RemoteEstimatorProxy::DetachPipeline(uint32_t pipeline_id) {
  rtc::CritScope scope(&lock_);
  pipelines_.erase(pipeline_id);
}

bool RemoteEstimatorProxy::HasNoPipelines() const {
  rtc::CritScope scope(&lock_);
  return pipelines_.empty();
}

int64_t RemoteEstimatorProxy::window_start() const {
  rtc::CritScope scope(&lock_);
  return window_start_;
}

int64_t RemoteEstimatorProxy::jump_count() const {
  rtc::CritScope scope(&lock_);
  return jump_count_;
}

uint8_t RemoteEstimatorProxy::feedback_sequence_number() const {
  rtc::CritScope scope(&lock_);
  return feedback_sequence_number_;
}

size_t RemoteEstimatorProxy::recorded_count() const {
  rtc::CritScope scope(&lock_);
  return arrival_times_.size();
}

float RemoteEstimatorProxy::interval_factor() const {
  rtc::CritScope scope(&lock_);
  return interval_factor_;
}

int64_t RemoteEstimatorProxy::feedback_interval_ms() const {
  rtc::CritScope scope(&lock_);
  return feedback_interval_ms_;
}

SharedRemoteEstimatorProxies::SharedRemoteEstimatorProxies(
    std::shared_ptr<NbrClock> clock)
    : clock_(std::move(clock)) {}

std::shared_ptr<RemoteEstimatorProxy>
SharedRemoteEstimatorProxies::AcquireSharedProxy(
    uint32_t pipeline_id,
    vexo::RtpTransport* transport) {
  rtc::CritScope scope(&lock_);
  for (Entry& entry : entries_) {
    if (entry.transport == transport) {
      entry.proxy->AttachPipeline(pipeline_id);
      return entry.proxy;
    }
  }
  Entry entry;
  entry.proxy = std::make_shared<RemoteEstimatorProxy>(clock_, transport);
  entry.transport = transport;
  entry.proxy->AttachPipeline(pipeline_id);
  entries_.push_back(entry);
  return entry.proxy;
}

void SharedRemoteEstimatorProxies::ReleaseSharedProxy(
    uint32_t pipeline_id,
    vexo::RtpTransport* transport) {
  rtc::CritScope scope(&lock_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->transport != transport)
      continue;
    it->proxy->DetachPipeline(pipeline_id);
    if (it->proxy->HasNoPipelines())
      entries_.erase(it);
    return;
  }
}

size_t SharedRemoteEstimatorProxies::size() const {
  rtc::CritScope scope(&lock_);
  return entries_.size();
}

}  // namespace nbr
