#include "media_engine/transport/rtp_transport.h"

#include <errno.h>

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/trace_event.h"
#include "media_engine/congestion_control/rtp_extension_uri.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/session/media_types.h"
#include "media_engine/session/rtp_extension.h"

#define RTP_TRANSPORT_LOG(sev) PC_LOG("rtp_transport", sev)

namespace vexo {

namespace rtp_transport_internal {

// The ids under which incoming packets are read until the owner gives the
// negotiated map.
struct DefaultRegistration {
  const char* uri;
  int32_t id;
};
constexpr DefaultRegistration kDefaultRegistrations[] = {
    {RtpExtension::kAudioLevelUri, 1},
    {RtpExtension::kRidUri, 13},
    {RtpExtension::kStreamStartInfoUri, 20},
    {RtpExtension::kTimestampOffsetUri, 2},
    {RtpExtension::kAbsSendTimeUri, 3},
    {RtpExtension::kVideoRotationUri, 4},
    {RtpExtension::kFrameMarkingUri, 10},
    {RtpExtension::kTransportSequenceNumberUri, 5},
    {RtpExtension::kPlayoutDelayUri, 6},
    {RtpExtension::kVideoContentTypeUri, 7},
    {RtpExtension::kVideoTimingUri, 8},
    {RtpExtension::kColorSpaceUri, 12},
};

// b is newer than a: the 16-bit step from a to b is forward; at exactly half
// the circle the numerically larger one counts as newer.
bool IsNewerSequenceNumber(uint16_t b, uint16_t a) {
  const uint16_t diff = static_cast<uint16_t>(b - a);
  if (diff == 0x8000)
    return b > a;
  return diff != 0 && diff < 0x8000;
}

// Insertion sort into wrap-around order. The order is not transitive over
// arbitrary input, so no library sort (which may rely on it) is used; this
// one stays in bounds whatever the numbers are, and lists arrive nearly in
// order, which keeps it close to linear.
void SortBySequenceNumber(std::deque<nbr::NBRNetRtpPacket>* fifo) {
  for (size_t i = 1; i < fifo->size(); ++i) {
    nbr::NBRNetRtpPacket moving = std::move((*fifo)[i]);
    const uint16_t seq = moving.SequenceNumber();
    size_t j = i;
    while (j > 0 &&
           IsNewerSequenceNumber((*fifo)[j - 1].SequenceNumber(), seq)) {
      (*fifo)[j] = std::move((*fifo)[j - 1]);
      --j;
    }
    (*fifo)[j] = std::move(moving);
  }
}

int64_t ArrivalMs(const nbr::NBRNetRtpPacket& packet) {
  const nbr::NBRRtpPacketInfo* info = packet.info();
  return info ? info->arrival_time_ns / 1000000 : 0;
}

}  // namespace rtp_transport_internal

RtpTransport::RtpTransport(bool rtcp_mux_enabled)
    : rtcp_mux_enabled_(rtcp_mux_enabled) {
  std::vector<HeaderExtensionRegistration> registrations;
  for (const auto& r : rtp_transport_internal::kDefaultRegistrations) {
    registrations.emplace_back(
        static_cast<uint8_t>(nbr::RtpExtensionTypeFromUri(r.uri)), r.id);
  }
  RtpTransport::UpdateRtpHeaderExtensionMap(registrations);
}

RtpTransport::~RtpTransport() {
  SignalDestroyed(this);
  DisconnectAll();
}

RTCError RtpTransport::SetParameters(const RtpTransportParameters& parameters) {
  if (parameters_.rtcp.mux && !parameters.rtcp.mux) {
    RTP_TRANSPORT_LOG(LS_ERROR)
        << "Disabling RTCP muxing is not allowed."
        << " (" << ToString(RTCErrorType::INVALID_STATE) << ")";
    return RTCError(RTCErrorType::INVALID_STATE,
                    "Disabling RTCP muxing is not allowed.");
  }
  if (parameters.keepalive != parameters_.keepalive) {
    RTP_TRANSPORT_LOG(LS_ERROR)
        << "RTP keep-alive parameters not supported by this channel."
        << " (" << ToString(RTCErrorType::INVALID_MODIFICATION) << ")";
    return RTCError(RTCErrorType::INVALID_MODIFICATION,
                    "RTP keep-alive parameters not supported by this channel.");
  }
  std::string cname = parameters_.rtcp.cname;
  parameters_ = parameters;
  if (parameters_.rtcp.cname.empty())
    parameters_.rtcp.cname = std::move(cname);
  return RTCError::OK();
}

RtpTransportParameters RtpTransport::GetParameters() const {
  return parameters_;
}

RTCError RtpTransport::SetSrtpSendKey(const CryptoParams& /*params*/) {
  return RTCError::OK();
}

RTCError RtpTransport::SetSrtpReceiveKey(const CryptoParams& /*params*/) {
  return RTCError::OK();
}

void RtpTransport::SetRtcpMuxEnabled(bool enabled) {
  // Multiplexing is switched on when the negotiation turns it on (the owner
  // then drops the RTCP component, so RTCP must go out on the RTP one), but
  // never off again, just as the parameters refuse it.
  if (enabled)
    rtcp_mux_enabled_ = true;
  UpdateReadyToSend();
}

bool RtpTransport::IsWritable(bool rtcp) const {
  PacketTransport* transport = (rtcp && !rtcp_mux_enabled_)
                                   ? rtcp_packet_transport_
                                   : rtp_packet_transport_;
  return transport && transport->writable();
}

void RtpTransport::UpdateReadyToSend() {
  const bool ready =
      rtp_ready_to_send_ && (rtcp_ready_to_send_ || rtcp_mux_enabled_);
  if (ready == ready_to_send_)
    return;
  ready_to_send_ = ready;
  SignalReadyToSend(ready);
}

void RtpTransport::Connect(PacketTransport* t) {
  t->SignalWritableState.connect(this, &RtpTransport::OnWritableState);
  t->SignalReadyToSend.connect(this, &RtpTransport::OnReadyToSend);
  t->SignalReadPacket.connect(this, &RtpTransport::OnReadPacket);
  t->SignalNetworkRouteChanged.connect(this,
                                       &RtpTransport::OnNetworkRouteChanged);
  t->SignalSentPacket.connect(this, &RtpTransport::OnSentPacket);
}

void RtpTransport::Disconnect(PacketTransport* t) {
  t->SignalWritableState.disconnect(this);
  t->SignalReadyToSend.disconnect(this);
  t->SignalReadPacket.disconnect(this);
  t->SignalNetworkRouteChanged.disconnect(this);
  t->SignalSentPacket.disconnect(this);
}

void RtpTransport::SetRtpPacketTransport(PacketTransport* transport) {
  if (transport == rtp_packet_transport_)
    return;
  if (rtp_packet_transport_) {
    Disconnect(rtp_packet_transport_);
    SignalNetworkRouteChanged(std::nullopt);
  }
  if (transport) {
    Connect(transport);
    SignalNetworkRouteChanged(transport->network_route());
    rtp_packet_transport_ = transport;
    rtp_ready_to_send_ = transport->writable();
  } else {
    rtp_packet_transport_ = nullptr;
    rtp_ready_to_send_ = false;
  }
  UpdateReadyToSend();
}

void RtpTransport::SetRtcpPacketTransport(PacketTransport* transport) {
  if (transport == rtcp_packet_transport_)
    return;
  if (rtcp_packet_transport_) {
    Disconnect(rtcp_packet_transport_);
    SignalNetworkRouteChanged(std::nullopt);
  }
  if (transport) {
    Connect(transport);
    SignalNetworkRouteChanged(transport->network_route());
    rtcp_packet_transport_ = transport;
    rtcp_ready_to_send_ = transport->writable();
  } else {
    rtcp_packet_transport_ = nullptr;
    rtcp_ready_to_send_ = false;
  }
  UpdateReadyToSend();
}

void RtpTransport::OnReadyToSend(PacketTransport* transport) {
  if (transport != nullptr && transport == rtcp_packet_transport_)
    rtcp_ready_to_send_ = true;
  else
    rtp_ready_to_send_ = true;
  UpdateReadyToSend();
}

void RtpTransport::OnSentPacket(PacketTransport* /*transport*/,
                                const rtc::SentPacket& sent) {
  SignalPacketSent(sent);
}

void RtpTransport::OnNetworkRouteChanged(std::optional<NetworkRoute> route) {
  SignalNetworkRouteChanged(route);
}

void RtpTransport::OnWritableState(PacketTransport* /*transport*/) {
  const bool writable = rtp_packet_transport_ &&
                        rtp_packet_transport_->writable() &&
                        (rtcp_mux_enabled_ || !rtcp_packet_transport_ ||
                         rtcp_packet_transport_->writable());
  SignalWritableStateChanged(writable);
}

bool RtpTransport::SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                                 const rtc::PacketOptions& options,
                                 int flags) {
  if (!packet_hook_)
    return SendPacket(false, packet, options, flags);
  return SendThroughHook(false, packet, options, flags);
}

bool RtpTransport::SendRtcpPacket(rtc::CopyOnWriteBuffer* packet,
                                  const rtc::PacketOptions& options,
                                  int flags) {
  if (!packet_hook_)
    return SendPacket(true, packet, options, flags);
  return SendThroughHook(true, packet, options, flags);
}

bool RtpTransport::SendThroughHook(bool rtcp,
                                   rtc::CopyOnWriteBuffer* packet,
                                   const rtc::PacketOptions& options,
                                   int flags) {
  if (!packet)
    return false;
  nbr::RtpPacketHookRecord record{*packet, options, flags, rtcp, 0};
  SignalPacketSent(rtc::SentPacket(options.packet_id, rtc::TimeMillis()));
  std::vector<nbr::RtpPacketHookRecord> out =
      packet_hook_->OnOutgoingPacket(std::move(record));
  bool all_sent = true;
  for (nbr::RtpPacketHookRecord& r : out) {
    // The hook's packets are not the one the caller's packet id names.
    r.options.packet_id = -1;
    all_sent = SendPacket(r.is_rtcp, &r.packet, r.options, r.flags) && all_sent;
  }
  return all_sent;
}

bool RtpTransport::SendPacket(bool rtcp,
                              rtc::CopyOnWriteBuffer* packet,
                              const rtc::PacketOptions& options,
                              int flags) {
  PacketTransport* transport = (rtcp && !rtcp_mux_enabled_)
                                   ? rtcp_packet_transport_
                                   : rtp_packet_transport_;
  if (!transport || !packet)
    return false;
  const int sent = transport->SendPacket(packet->cdata<char>(), packet->size(),
                                         options, flags);
  if (sent >= 0 && static_cast<size_t>(sent) == packet->size()) {
    sent_since_last_failure_ = true;
    return true;
  }
  if (transport->GetError() == ENOTCONN && sent_since_last_failure_) {
    RTP_TRANSPORT_LOG(LS_WARNING) << "Got ENOTCONN from transport.";
    if (rtcp)
      rtcp_ready_to_send_ = false;
    else
      rtp_ready_to_send_ = false;
    UpdateReadyToSend();
    sent_since_last_failure_ = false;
  }
  return false;
}

void RtpTransport::UpdateRtpHeaderExtensionMap(
    const std::vector<HeaderExtensionRegistration>& extensions) {
  header_extension_registrations_ = extensions;
  extension_map_.clear();
  for (const auto& r : extensions) {
    // The parser keys extensions by their one-octet element id; an id that
    // cannot appear in a packet matches nothing.
    if (r.second < 0 || r.second > 255)
      continue;
    extension_map_.emplace_back(static_cast<nbr::RtpExtensionType>(r.first),
                                static_cast<uint8_t>(r.second));
  }
}

void RtpTransport::SetRtpTransportConfig(bool wait_pipeline,
                                         bool stream_start_info,
                                         bool report_unknown_ssrc) {
  wait_pipeline_ = wait_pipeline;
  stream_start_info_ = stream_start_info;
  report_unknown_ssrc_ = report_unknown_ssrc;
}

void RtpTransport::set_transport_enabled(bool enabled) {
  transport_enabled_ = enabled;
  RTP_TRANSPORT_LOG(LS_WARNING)
      << "set_transport_enabled: " << static_cast<const void*>(this)
      << ", to: " << enabled;
}

void RtpTransport::OnReadPacket(PacketTransport* transport,
                                const char* data,
                                size_t len,
                                int64_t packet_time_us,
                                int /*flags*/) {
  TRACE_EVENT0("webrtc", "RtpTransport::OnReadPacket");
  bool rtcp;
  if (transport != nullptr && transport == rtcp_packet_transport_)
    rtcp = true;
  else if (LooksLikeRtcp(data, len))
    rtcp = true;
  else if (LooksLikeRtp(data, len))
    rtcp = false;
  else
    return;
  if (!IsValidRtpRtcpPacketSize(rtcp, len)) {
    RTP_TRANSPORT_LOG(LS_ERROR) << "Dropping incoming " << RtpRtcpName(rtcp)
                                << " packet: wrong size=" << len;
    return;
  }
  rtc::CopyOnWriteBuffer packet(data, len);
  if (!packet_hook_) {
    DeliverIncoming(rtcp, std::move(packet), packet_time_us);
    return;
  }
  nbr::RtpPacketHookRecord record{std::move(packet), rtc::PacketOptions(), 0,
                                  rtcp, packet_time_us};
  std::vector<nbr::RtpPacketHookRecord> in =
      packet_hook_->OnIncomingPacket(std::move(record));
  for (nbr::RtpPacketHookRecord& r : in)
    DeliverIncoming(r.is_rtcp, std::move(r.packet), r.packet_time_us);
}

void RtpTransport::DeliverIncoming(bool rtcp,
                                   rtc::CopyOnWriteBuffer packet,
                                   int64_t packet_time_us) {
  if (rtcp)
    OnRtcpPacketReceived(std::move(packet), packet_time_us);
  else
    OnRtpPacketReceived(std::move(packet), packet_time_us);
}

void RtpTransport::OnRtpPacketReceived(rtc::CopyOnWriteBuffer packet,
                                       int64_t packet_time_us) {
  DemuxPacket(std::move(packet), packet_time_us);
}

void RtpTransport::OnRtcpPacketReceived(rtc::CopyOnWriteBuffer packet,
                                        int64_t packet_time_us) {
  SignalRtcpPacketReceived(&packet, packet_time_us);
}

// ---------------------------------------------------------------------------
// Receive half: parsing, demultiplexing and the pipeline waiting list.

int64_t RtpTransport::SteadyNowMs() const {
  if (steady_clock_)
    return steady_clock_->TimeNanos() / 1000000;
  return SteadyNowNs() / 1000000;
}

void RtpTransport::DemuxPacket(rtc::CopyOnWriteBuffer packet,
                               int64_t packet_time_us) {
  nbr::NBRNetRtpPacket unit =
      nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(extension_map_);
  if (!unit.Parse(packet.cdata(), packet.size())) {
    RTP_TRANSPORT_LOG(LS_ERROR)
        << "Failed to parse the incoming RTP packet before demuxing. Drop it.";
    return;
  }
  int64_t now_ms = 0;
  if (packet_time_us != -1) {
    now_ms = (packet_time_us + 500) / 1000;
    unit.info()->arrival_time_ns = now_ms * 1000000;
  }
  Demux(std::move(unit), now_ms);
}

void RtpTransport::Demux(nbr::NBRNetRtpPacket packet, int64_t now_ms) {
  const uint32_t ssrc = packet.Ssrc();
  LogFirstPackets(packet, now_ms);
  ExpireWaitingSsrcs();

  if (HasReadySink(ssrc) && transport_enabled_) {
    if (wait_pipeline_ && FlushWaitingPackets(&packet, now_ms))
      return;
    DeliverToDemuxer(std::move(packet));
    return;
  }

  if (report_unknown_ssrc_)
    ReportUnknownSsrc(ssrc, now_ms);
  if (stream_start_info_)
    AnnounceStreams(packet, now_ms);

  if (!wait_pipeline_) {
    DeliverToDemuxer(std::move(packet));
    return;
  }
  if (waiting_packets_.size() >= kMaxWaitingSsrcs) {
    if (FlushWaitingPackets(&packet, now_ms))
      return;
    DeliverToDemuxer(std::move(packet));
    return;
  }
  HoldPacket(std::move(packet), now_ms);
}

void RtpTransport::LogFirstPackets(const nbr::NBRNetRtpPacket& packet,
                                   int64_t now_ms) {
  const uint32_t ssrc = packet.Ssrc();
  if ((first_packet_time_ms_ == 0 || now_ms - first_packet_time_ms_ <= 1999) &&
      logged_ssrcs_.count(ssrc) == 0) {
    RTP_TRANSPORT_LOG(LS_INFO)
        << "++++rtp transport recv ssrc: " << ssrc
        << ", tsp: " << packet.Timestamp()
        << ", seq: " << packet.SequenceNumber()
        << ", len: " << nbr::MediaUnitRtpPacketSize(packet)
        << ", transport enabled: " << transport_enabled_;
    logged_ssrcs_.insert(ssrc);
    if (logged_ssrcs_.size() > kMaxLoggedSsrcs)
      logged_ssrcs_.erase(logged_ssrcs_.begin());
  }
  if (first_packet_time_ms_ == 0)
    first_packet_time_ms_ = now_ms;
}

void RtpTransport::ExpireWaitingSsrcs() {
  if (waiting_ssrcs_.empty())
    return;
  const int64_t now = SteadyNowMs();
  for (auto it = waiting_ssrcs_.begin(); it != waiting_ssrcs_.end();) {
    if (now - it->second > kPipelineWaitTimeoutMs) {
      RTP_TRANSPORT_LOG(LS_ERROR)
          << "wait pipeline init too log, waiting number is "
          << waiting_ssrcs_.size() << " remove ssrc: " << it->first;
      it = waiting_ssrcs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool RtpTransport::HasReadySink(uint32_t ssrc) const {
  return demuxer_.IsSsrcSinkActive(ssrc);
}

void RtpTransport::ReportUnknownSsrc(uint32_t ssrc, int64_t now_ms) {
  auto it = announced_ssrcs_.find(ssrc);
  const bool report =
      it == announced_ssrcs_.end() ||
      (it->second != -1 && now_ms - it->second > kPipelineWaitTimeoutMs);
  if (report && demux_event_callback_)
    demux_event_callback_->OnPacketActiveStream(ssrc);
}

void RtpTransport::AnnounceStreams(const nbr::NBRNetRtpPacket& packet,
                                   int64_t now_ms) {
  std::string stream_id;
  nbr::NBRRtpSpan span = packet.GetExtension(nbr::kRtpExtensionRtpStreamId);
  if (span.empty() ||
      !nbr::StreamIdExtension::Parse(span.data, span.size, &stream_id) ||
      stream_id.empty()) {
    return;
  }
  nbr::StreamStartInfo start_info;
  span = packet.GetExtension(nbr::kRtpExtensionStreamStartInfo);
  if (span.empty() || !nbr::StreamStartInfoExtension::Parse(
                          span.data, span.size, &start_info)) {
    return;
  }
  uint8_t content_type = 0;
  span = packet.GetExtension(nbr::kRtpExtensionVideoContentType);
  const bool content_type_present =
      !span.empty() && nbr::VideoContentTypeExtension::Parse(
                           span.data, span.size, &content_type);
  if (announced_ssrcs_.size() >= kMaxAnnouncedSsrcs)
    return;

  const uint32_t announced = start_info.second.value_a;
  auto it = announced_ssrcs_.find(announced);
  if (it != announced_ssrcs_.end() &&
      (it->second == -1 || now_ms - it->second <= kMaxWaitingPacketAgeMs)) {
    return;
  }
  announced_ssrcs_[announced] = -1;

  stream_records_.clear();
  for (const nbr::StreamStartInfoGroup* group :
       {&start_info.second, &start_info.first}) {
    ReceiveStreamInfo info;
    info.media_kind = group->bits_c;
    info.stream_id = stream_id;
    info.ssrc = group->value_a;
    info.next_ssrc = group->value_a + 1;
    info.fid_ssrc = group->value_b;
    info.content_type_present = content_type_present;
    info.high_bits = group->bits_a;
    info.middle_bits_set = group->bits_b != 0;
    info.middle_bits_clear = group->bits_b == 0;
    stream_records_.push_back(std::move(info));
  }

  if (!demux_event_callback_)
    return;
  for (const ReceiveStreamInfo& info : stream_records_) {
    if (info.ssrc != 0 && demuxer_.FindSinkBySsrc(info.ssrc) != nullptr)
      continue;
    waiting_ssrcs_.emplace(info.ssrc, SteadyNowMs());
    RTP_TRANSPORT_LOG(LS_WARNING)
        << "start to wait pipeline to build, wait ssrc: " << info.ssrc;
  }
  demux_event_callback_->CreateReceiveStreams(stream_records_);
}

void RtpTransport::HoldPacket(nbr::NBRNetRtpPacket packet, int64_t now_ms) {
  const uint32_t ssrc = packet.Ssrc();
  WaitingFifo& fifo = waiting_packets_[ssrc];
  fifo.push_back(std::move(packet));
  size_t dropped = 0;
  while (!fifo.empty() &&
         (fifo.size() > kMaxWaitingPacketsPerSsrc ||
          now_ms - rtp_transport_internal::ArrivalMs(fifo.front()) >
              kMaxWaitingPacketAgeMs)) {
    fifo.pop_front();
    ++dropped;
  }
  if (dropped > 0) {
    RTP_TRANSPORT_LOG(LS_WARNING)
        << "drop packet as packet too old, ssrc: " << ssrc
        << ", count: " << dropped;
  }
  if (fifo.empty())
    waiting_packets_.erase(ssrc);
}

bool RtpTransport::FlushWaitingPackets(nbr::NBRNetRtpPacket* current,
                                       int64_t now_ms) {
  const uint32_t current_ssrc = current->Ssrc();
  bool consumed = false;
  std::vector<uint32_t> ssrcs;
  ssrcs.reserve(waiting_packets_.size());
  for (const auto& entry : waiting_packets_)
    ssrcs.push_back(entry.first);

  for (uint32_t ssrc : ssrcs) {
    // A sink may reach back into this transport while packets are handed
    // over, so every SSRC is looked up afresh.
    auto it = waiting_packets_.find(ssrc);
    if (it == waiting_packets_.end())
      continue;
    WaitingFifo& fifo = it->second;
    size_t dropped = 0;
    while (!fifo.empty() &&
           now_ms - rtp_transport_internal::ArrivalMs(fifo.front()) >
               kMaxWaitingPacketAgeMs) {
      fifo.pop_front();
      ++dropped;
    }
    if (dropped > 0) {
      RTP_TRANSPORT_LOG(LS_WARNING)
          << "drop packet as packet too old" << ssrc << ", count: " << dropped;
    }
    if (fifo.empty()) {
      waiting_packets_.erase(it);
      continue;
    }
    if (!HasReadySink(ssrc) || !transport_enabled_)
      continue;

    WaitingFifo ready = std::move(fifo);
    waiting_packets_.erase(it);
    if (ssrc == current_ssrc && !consumed) {
      ready.push_back(std::move(*current));
      consumed = true;
    }
    rtp_transport_internal::SortBySequenceNumber(&ready);
    for (nbr::NBRNetRtpPacket& packet : ready) {
      const uint32_t packet_ssrc = packet.Ssrc();
      if (!demuxer_.OnRtpPacket(&packet)) {
        RTP_TRANSPORT_LOG(LS_WARNING)
            << "drop unknown packet, ssrc: " << packet_ssrc;
        SignalUnknownPacketDropped();
      }
    }
  }
  return consumed;
}

void RtpTransport::DeliverToDemuxer(nbr::NBRNetRtpPacket packet) {
  const uint32_t ssrc = packet.Ssrc();
  if (demuxer_.OnRtpPacket(&packet))
    return;
  SignalUnknownPacketDropped();
  ++dropped_unknown_packets_;
  if (dropped_unknown_packets_ < 500 || dropped_unknown_packets_ % 100 == 1) {
    RTP_TRANSPORT_LOG(LS_WARNING)
        << "drop unknown packet, ssrc: " << ssrc
        << ", total dropped packets: " << dropped_unknown_packets_;
  }
}

size_t RtpTransport::waiting_packet_count(uint32_t ssrc) const {
  auto it = waiting_packets_.find(ssrc);
  return it == waiting_packets_.end() ? 0 : it->second.size();
}

void RtpTransport::RegisterPipeline(uint32_t ssrc) {
  auto it = waiting_ssrcs_.find(ssrc);
  if (it == waiting_ssrcs_.end())
    return;
  RTP_TRANSPORT_LOG(LS_WARNING)
      << "regist pipeline from init, waiting number is "
      << waiting_ssrcs_.size() << " regist ssrc: " << ssrc;
  waiting_ssrcs_.erase(it);
}

bool RtpTransport::RegisterRtpDemuxerSink(
    const nbr::RtpDemuxerCriteria& criteria,
    nbr::RtpPacketSink* sink) {
  demuxer_.RemoveSink(sink);
  if (!demuxer_.AddSink(criteria, sink)) {
    RTP_TRANSPORT_LOG(LS_ERROR)
        << "Failed to register the sink for RTP demuxer.";
    return false;
  }
  return true;
}

bool RtpTransport::UnregisterRtpDemuxerSink(nbr::RtpPacketSink* sink) {
  const uint32_t ssrc = demuxer_.SsrcOfSink(sink);
  auto it = announced_ssrcs_.find(ssrc);
  if (it != announced_ssrcs_.end())
    it->second = rtc::TimeMillis();
  if (!demuxer_.RemoveSink(sink)) {
    RTP_TRANSPORT_LOG(LS_ERROR)
        << "Failed to unregister the sink for RTP demuxer.";
    return false;
  }
  return true;
}

}  // namespace vexo

#undef RTP_TRANSPORT_LOG
