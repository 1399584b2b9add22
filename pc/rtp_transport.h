// Carries the RTP and RTCP packets of one transport (a BUNDLE group or one
// m-section) between a packet transport of the ICE layer and the media
// pipelines, reads incoming packets under a fixed list of header-extension
// ids, and announces when it is ready to send: the RTP side is writable
// and either RTCP is multiplexed or the RTCP side is ready too. The
// ready-to-send signal fires only on changes. Lives on the network thread;
// no locks.
#ifndef PC_RTP_TRANSPORT_H_
#define PC_RTP_TRANSPORT_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/sigslot.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"
#include "pc/packet_transport.h"
#include "pc/rtp_parameters.h"

namespace vexo {

class RtpTransport : public rtc::SignalReceiver {
 public:
  // (media engine extension type, id)
  using HeaderExtensionRegistration = std::pair<uint8_t, int32_t>;

  explicit RtpTransport(bool rtcp_mux_enabled);
  ~RtpTransport() override;
  RtpTransport(const RtpTransport&) = delete;
  RtpTransport& operator=(const RtpTransport&) = delete;

  virtual void UpdateReadyToSend();
  virtual void SetRtpPacketTransport(PacketTransport* transport);
  virtual void SetRtcpPacketTransport(PacketTransport* transport);
  virtual void SetRtcpMuxEnabled(bool enabled);

  bool rtcp_mux_enabled() const { return rtcp_mux_enabled_; }
  bool IsReadyToSend() const { return ready_to_send_; }
  bool IsWritable() const;
  PacketTransport* rtp_packet_transport() const {
    return rtp_packet_transport_;
  }
  PacketTransport* rtcp_packet_transport() const {
    return rtcp_packet_transport_;
  }
  const RtcpParameters& rtcp_parameters() const { return parameters_; }
  const std::vector<HeaderExtensionRegistration>&
  header_extension_registrations() const {
    return header_extension_registrations_;
  }
  const nbr::RtpDemuxer& demuxer() const { return demuxer_; }

  rtc::Signal<bool> SignalReadyToSend;
  rtc::Signal<rtc::CopyOnWriteBuffer*, int64_t> SignalRtcpPacketReceived;
  rtc::Signal<std::optional<NetworkRoute>> SignalNetworkRouteChanged;
  rtc::Signal<bool> SignalWritableState;
  rtc::Signal<const rtc::SentPacket&> SignalSentPacket;
  rtc::Signal<rtc::CopyOnWriteBuffer*, int64_t> SignalRtpPacketReceived;
  rtc::Signal<rtc::CopyOnWriteBuffer*> SignalUndemuxableRtpPacket;
  rtc::Signal<> SignalRtcpMuxChanged;

 protected:
  void OnReadyToSend(PacketTransport* transport);
  void OnReadPacket(PacketTransport* transport,
                    const char* data,
                    size_t len,
                    int64_t packet_time_us,
                    int flags);
  void OnNetworkRouteChanged(std::optional<NetworkRoute> route);
  void OnWritableState(PacketTransport* transport);
  void OnSentPacket(PacketTransport* transport, const rtc::SentPacket& sent);

 private:
  void Connect(PacketTransport* transport);
  void Disconnect(PacketTransport* transport);
  void MaybeSignalReadyToSend(bool ready);

  bool rtcp_mux_enabled_;
  PacketTransport* rtp_packet_transport_ = nullptr;
  PacketTransport* rtcp_packet_transport_ = nullptr;
  bool ready_to_send_ = false;
  bool rtp_ready_to_send_ = false;
  bool rtcp_ready_to_send_ = false;
  RtcpParameters parameters_;
  // Keep-alive settings; only these values are accepted.
  int64_t keepalive_timeout_ms_ = -1;
  uint8_t keepalive_payload_type_ = 20;
  nbr::RtpDemuxer demuxer_;
  std::vector<HeaderExtensionRegistration> header_extension_registrations_;
};

}  // namespace vexo

#endif  // PC_RTP_TRANSPORT_H_
