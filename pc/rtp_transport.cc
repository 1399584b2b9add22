#include "pc/rtp_transport.h"

#include "media_engine/congestion_control/rtp_extension_uri.h"
#include "pc/media_types.h"
#include "pc/rtp_extension.h"

namespace vexo {

namespace rtp_transport_internal {

// The ids under which incoming packets are read, whatever was negotiated.
struct FixedRegistration {
  const char* uri;
  int32_t id;
};
constexpr FixedRegistration kFixedRegistrations[] = {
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

}  // namespace rtp_transport_internal

RtpTransport::RtpTransport(bool rtcp_mux_enabled)
    : rtcp_mux_enabled_(rtcp_mux_enabled) {
  for (const auto& r : rtp_transport_internal::kFixedRegistrations) {
    header_extension_registrations_.emplace_back(
        static_cast<uint8_t>(nbr::RtpExtensionTypeFromUri(r.uri)), r.id);
  }
}

RtpTransport::~RtpTransport() {
  DisconnectAll();
}

bool RtpTransport::IsWritable() const {
  PacketTransport* rtcp = rtcp_mux_enabled_ ? nullptr : rtcp_packet_transport_;
  return rtp_packet_transport_ && rtp_packet_transport_->writable() &&
         (!rtcp || rtcp->writable());
}

void RtpTransport::UpdateReadyToSend() {
  MaybeSignalReadyToSend(rtp_ready_to_send_ &&
                         (rtcp_ready_to_send_ || rtcp_mux_enabled_));
}

void RtpTransport::MaybeSignalReadyToSend(bool ready) {
  if (ready == ready_to_send_)
    return;
  ready_to_send_ = ready;
  SignalReadyToSend(ready);
}

void RtpTransport::Connect(PacketTransport* t) {
  t->SignalReadyToSend.connect(this, &RtpTransport::OnReadyToSend);
  t->SignalReadPacket.connect(this, &RtpTransport::OnReadPacket);
  t->SignalNetworkRouteChanged.connect(this,
                                       &RtpTransport::OnNetworkRouteChanged);
  t->SignalWritableState.connect(this, &RtpTransport::OnWritableState);
  t->SignalSentPacket.connect(this, &RtpTransport::OnSentPacket);
}

void RtpTransport::Disconnect(PacketTransport* t) {
  t->SignalReadyToSend.disconnect(this);
  t->SignalReadPacket.disconnect(this);
  t->SignalNetworkRouteChanged.disconnect(this);
  t->SignalWritableState.disconnect(this);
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
  if (rtcp_packet_transport_)
    Disconnect(rtcp_packet_transport_);
  rtcp_packet_transport_ = transport;
  if (transport) {
    Connect(transport);
    rtcp_ready_to_send_ = transport->writable();
  } else {
    rtcp_ready_to_send_ = false;
  }
  UpdateReadyToSend();
}

void RtpTransport::SetRtcpMuxEnabled(bool enabled) {
  rtcp_mux_enabled_ = enabled;
  UpdateReadyToSend();
}

void RtpTransport::OnReadyToSend(PacketTransport* transport) {
  if (transport == rtcp_packet_transport_)
    rtcp_ready_to_send_ = true;
  else
    rtp_ready_to_send_ = true;
  UpdateReadyToSend();
}

void RtpTransport::OnReadPacket(PacketTransport* /*transport*/,
                                const char* data,
                                size_t len,
                                int64_t packet_time_us,
                                int /*flags*/) {
  const bool rtcp = LooksLikeRtcp(data, len);
  if (!IsValidRtpRtcpPacketSize(rtcp, len))
    return;
  rtc::CopyOnWriteBuffer packet(data, len);
  if (rtcp)
    SignalRtcpPacketReceived(&packet, packet_time_us);
  else if (LooksLikeRtp(data, len))
    SignalRtpPacketReceived(&packet, packet_time_us);
}

void RtpTransport::OnNetworkRouteChanged(std::optional<NetworkRoute> route) {
  SignalNetworkRouteChanged(route);
}

void RtpTransport::OnWritableState(PacketTransport* /*transport*/) {
  SignalWritableState(IsWritable());
}

void RtpTransport::OnSentPacket(PacketTransport* /*transport*/,
                                const rtc::SentPacket& sent) {
  SignalSentPacket(sent);
}

}  // namespace vexo
