#include "media_engine/transport/nbr_net_rtp_transport_adapter.h"

#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "media_engine/transport/rtp_transport.h"

namespace nbr {

template <typename Fn>
void NBRNetRtpTransportAdapter::OnThread(const char* location, Fn fn) {
  if (thread_ && !thread_->IsCurrent())
    thread_->Invoke<void>(RTC_FROM_HERE_WITH_FUNCTION(location), fn);
  else
    fn();
}

NBRNetRtpTransportAdapter::NBRNetRtpTransportAdapter(
    vexo::RtpTransport* rtp_transport,
    rtc::Thread* thread)
    : pipeline_ids_(std::make_shared<PipelineIdSet>()),
      rtp_transport_(rtp_transport),
      thread_(thread) {
  pipeline_ids_->max_load_factor(1.0f);
  if (!rtp_transport_)
    return;
  OnThread("NBRNetRtpTransportAdapter", [this] {
    rtp_transport_->SignalRtcpPacketReceived.Connect(
        this, &NBRNetRtpTransportAdapter::OnRtcpPacketReceived);
    rtp_transport_->SignalPacketSent.Connect(
        this, &NBRNetRtpTransportAdapter::OnPacketSent);
    rtp_transport_->SignalRtcpDecryptionFailed.Connect(
        this, &NBRNetRtpTransportAdapter::OnRtcpUnprotectFailures);
    rtp_transport_->SignalRtpDecryptionFailed.Connect(
        this, &NBRNetRtpTransportAdapter::OnRtpUnprotectFailures);
    rtp_transport_->SignalDestroyed.Connect(
        this, &NBRNetRtpTransportAdapter::OnTransportDestroyed);
  });
}

NBRNetRtpTransportAdapter::~NBRNetRtpTransportAdapter() {
  if (!rtp_transport_)
    return;
  // Only this adapter's connections go; other adapters on the transport keep
  // theirs.
  OnThread("~NBRNetRtpTransportAdapter", [this] {
    if (!rtp_transport_)
      return;
    rtp_transport_->SignalRtcpPacketReceived.Disconnect(this);
    rtp_transport_->SignalPacketSent.Disconnect(this);
    rtp_transport_->SignalRtcpDecryptionFailed.Disconnect(this);
    rtp_transport_->SignalRtpDecryptionFailed.Disconnect(this);
    rtp_transport_->SignalDestroyed.Disconnect(this);
    for (auto& [id, sink] : sinks_)
      rtp_transport_->UnregisterRtpDemuxerSink(sink.get());
    sinks_.clear();
  });
}

void NBRNetRtpTransportAdapter::OnTransportDestroyed(
    vexo::RtpTransport* rtp_transport) {
  if (rtp_transport != rtp_transport_)
    return;
  rtp_transport_ = nullptr;
  sinks_.clear();
}

void NBRNetRtpTransportAdapter::set_rtcp_received_callback(
    RtcpReceivedCallback callback) {
  rtcp_received_ = std::move(callback);
}

void NBRNetRtpTransportAdapter::set_packet_sent_callback(
    PacketSentCallback callback) {
  packet_sent_ = std::move(callback);
}

void NBRNetRtpTransportAdapter::set_rtcp_unprotect_failures_callback(
    FailureCountCallback callback) {
  rtcp_unprotect_failures_ = std::move(callback);
}

void NBRNetRtpTransportAdapter::set_rtp_unprotect_failures_callback(
    FailureCountCallback callback) {
  rtp_unprotect_failures_ = std::move(callback);
}

void NBRNetRtpTransportAdapter::SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                                              const rtc::PacketOptions& options,
                                              int flags) {
  if (rtp_transport_)
    rtp_transport_->SendRtpPacket(packet, options, flags);
}

void NBRNetRtpTransportAdapter::SendRtcpPacket(
    rtc::CopyOnWriteBuffer* packet,
    const rtc::PacketOptions& options,
    int flags) {
  if (rtp_transport_)
    rtp_transport_->SendRtcpPacket(packet, options, flags);
}

bool NBRNetRtpTransportAdapter::RegisterSink(
    const RtpDemuxerCriteria& criteria,
    std::unique_ptr<RtpPacketSink> sink,
    uint32_t pipeline_id) {
  RtpPacketSink* raw = sink.get();
  auto found = sinks_.find(pipeline_id);
  if (found != sinks_.end()) {
    // The transport must not keep a pointer to the sink being deleted.
    if (rtp_transport_ && found->second)
      rtp_transport_->UnregisterRtpDemuxerSink(found->second.get());
    found->second = std::move(sink);
  } else {
    sinks_.emplace(pipeline_id, std::move(sink));
  }
  if (!rtp_transport_ || !raw)
    return false;
  return rtp_transport_->RegisterRtpDemuxerSink(criteria, raw);
}

bool NBRNetRtpTransportAdapter::UnregisterSink(uint32_t pipeline_id) {
  auto found = sinks_.find(pipeline_id);
  RtpPacketSink* sink = found != sinks_.end() ? found->second.get() : nullptr;
  const bool result =
      rtp_transport_ ? rtp_transport_->UnregisterRtpDemuxerSink(sink) : false;
  if (found != sinks_.end())
    sinks_.erase(found);
  return result;
}

void NBRNetRtpTransportAdapter::AddPipeline(uint32_t pipeline_id) {
  pipeline_ids_->insert(pipeline_id);
}

void NBRNetRtpTransportAdapter::RemovePipeline(uint32_t pipeline_id) {
  pipeline_ids_->erase(pipeline_id);
}

void NBRNetRtpTransportAdapter::OnRtcpPacketReceived(
    rtc::CopyOnWriteBuffer* packet,
    int64_t packet_time_us) {
  if (!rtcp_received_)
    return;
  // The set stays alive for the call even if the node drops the adapter.
  std::shared_ptr<PipelineIdSet> ids = pipeline_ids_;
  rtcp_received_(packet, packet_time_us, ids);
}

void NBRNetRtpTransportAdapter::OnPacketSent(
    const rtc::SentPacket& sent_packet) {
  if (packet_sent_)
    packet_sent_(sent_packet);
}

void NBRNetRtpTransportAdapter::OnRtcpUnprotectFailures(int32_t count) {
  if (rtcp_unprotect_failures_)
    rtcp_unprotect_failures_(count);
}

void NBRNetRtpTransportAdapter::OnRtpUnprotectFailures(int32_t count) {
  if (rtp_unprotect_failures_)
    rtp_unprotect_failures_(count);
}

}  // namespace nbr
