// Carries the RTP and RTCP packets of one transport (a BUNDLE group or one
// m-section) between one or two packet transports of the ICE/DTLS layer and
// the media engine.
//
// Sending: packets go out on the RTP component, or on the RTCP component for
// RTCP without multiplexing, through the media engine's packet hook when one
// is installed. Readiness: ready to send when the RTP component is ready and
// either RTCP is multiplexed or the RTCP component is ready too; the event
// fires only on changes.
//
// Receiving: each datagram is classified as RTP or RTCP, size-checked and
// passed through the packet hook. RTCP is raised to the listeners; RTP is
// parsed into the media engine's packet unit and demultiplexed by SSRC to the
// sinks the receive pipelines registered. While the pipeline of an SSRC is
// not built yet its packets wait in a bounded list (at most 100 SSRCs, 512
// packets and 1000 ms each) and are delivered in sequence-number order once
// the sink is ready; streams that senders announce in the stream start info
// header extension are reported to the demux event callback so its owner
// can build their pipelines.
//
// Lives on the network thread of its packet transports: their events arrive
// there and every caller reaches it there. No locks. The packet transports,
// the hook and the callback are references, never owned; destruction frees
// the held packets and ends the subscriptions.
#ifndef MEDIA_ENGINE_TRANSPORT_RTP_TRANSPORT_H_
#define MEDIA_ENGINE_TRANSPORT_RTP_TRANSPORT_H_

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/time_utils.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/session_description.h"
#include "media_engine/transport/packet_transport.h"
#include "media_engine/transport/rtp_packet_hook.h"

namespace vexo {

// Keep-alive settings of an RTP transport; only the defaults are supported.
struct RtpKeepAliveConfig {
  bool operator==(const RtpKeepAliveConfig& o) const {
    return timeout_interval_ms == o.timeout_interval_ms &&
           payload_type == o.payload_type;
  }
  bool operator!=(const RtpKeepAliveConfig& o) const { return !(*this == o); }

  int64_t timeout_interval_ms = -1;
  uint8_t payload_type = 20;
};

struct RtpTransportParameters {
  RtcpParameters rtcp;
  RtpKeepAliveConfig keepalive;
};

// One receive stream that a sender announced in its stream start info.
struct ReceiveStreamInfo {
  int32_t media_kind = 0;  // 1 audio, 2 video
  std::string stream_id;
  uint32_t ssrc = 0;
  uint32_t next_ssrc = 0;
  uint32_t fid_ssrc = 0;
  bool content_type_present = false;
  int32_t high_bits = 0;
  bool middle_bits_set = false;
  bool middle_bits_clear = false;
};
// The peer connection's name of the same record: a stream that arrived
// before the description announcing it.
using UnknownStreamEntry = ReceiveStreamInfo;

// How an RTP transport asks its owner for receive pipelines. Called on the
// transport's network thread; the transport never deletes it.
class RtpDemuxEventCallback {
 public:
  // Build receive pipelines for these streams.
  virtual void CreateReceiveStreams(
      const std::vector<ReceiveStreamInfo>& streams) = 0;
  // A packet of an SSRC without a ready sink arrived.
  virtual void OnPacketActiveStream(uint32_t ssrc) = 0;

 protected:
  ~RtpDemuxEventCallback() = default;
};

class RtpTransport : public rtc::SignalReceiver {
 public:
  // (media engine extension type, id)
  using HeaderExtensionRegistration = std::pair<uint8_t, int32_t>;

  // Limits of the receive path.
  static constexpr size_t kMaxWaitingSsrcs = 100;
  static constexpr size_t kMaxWaitingPacketsPerSsrc = 512;
  static constexpr int64_t kMaxWaitingPacketAgeMs = 1000;
  static constexpr int64_t kPipelineWaitTimeoutMs = 2000;
  static constexpr size_t kMaxAnnouncedSsrcs = 100;
  static constexpr size_t kMaxLoggedSsrcs = 50;

  explicit RtpTransport(bool rtcp_mux_enabled);
  ~RtpTransport() override;
  RtpTransport(const RtpTransport&) = delete;
  RtpTransport& operator=(const RtpTransport&) = delete;

  // Fails with INVALID_STATE when RTCP mux would be turned off and with
  // INVALID_MODIFICATION when the keep-alive settings change; an empty CNAME
  // keeps the stored one.
  virtual RTCError SetParameters(const RtpTransportParameters& parameters);
  virtual RtpTransportParameters GetParameters() const;

  // SDES keys; a plain RTP transport has none and accepts both.
  virtual RTCError SetSrtpSendKey(const CryptoParams& params);
  virtual RTCError SetSrtpReceiveKey(const CryptoParams& params);

  // Turns RTCP mux on (never off again) and re-evaluates readiness.
  virtual void SetRtcpMuxEnabled(bool enabled);
  virtual bool rtcp_mux_enabled() const { return rtcp_mux_enabled_; }

  virtual PacketTransport* rtp_packet_transport() const {
    return rtp_packet_transport_;
  }
  virtual void SetRtpPacketTransport(PacketTransport* transport);
  virtual PacketTransport* rtcp_packet_transport() const {
    return rtcp_packet_transport_;
  }
  virtual void SetRtcpPacketTransport(PacketTransport* transport);

  virtual bool IsReadyToSend() const { return ready_to_send_; }
  // Ready when RTP is ready and either RTCP is multiplexed or RTCP is ready;
  // raises SignalReadyToSend when that changes.
  void UpdateReadyToSend();
  // The component's packet transport exists and is writable; the RTCP
  // component is the RTCP packet transport only without RTCP mux.
  virtual bool IsWritable(bool rtcp) const;

  // False when the packet (or any packet the hook returns) was not sent.
  virtual bool SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                             const rtc::PacketOptions& options,
                             int flags);
  virtual bool SendRtcpPacket(rtc::CopyOnWriteBuffer* packet,
                              const rtc::PacketOptions& options,
                              int flags);

  // Received packets are parsed with this map from now on.
  virtual void UpdateRtpHeaderExtensionMap(
      const std::vector<HeaderExtensionRegistration>& extensions);
  virtual bool IsSrtpActive() const { return false; }

  virtual void SetPacketHook(nbr::RtpPacketHook* hook) { packet_hook_ = hook; }
  virtual void SetDemuxEventCallback(RtpDemuxEventCallback* callback) {
    demux_event_callback_ = callback;
  }
  virtual void SetRtpTransportConfig(bool wait_pipeline,
                                     bool stream_start_info,
                                     bool report_unknown_ssrc);
  virtual void set_transport_enabled(bool enabled);
  // SSRCs announced without a sink that still wait for their pipeline.
  virtual size_t waiting_ssrc_count() const { return waiting_ssrcs_.size(); }
  // The media engine linked a receive pipeline of this SSRC.
  virtual void RegisterPipeline(uint32_t ssrc);
  // A sink is bound to one set of criteria at a time: registering it again
  // replaces its criteria.
  virtual bool RegisterRtpDemuxerSink(const nbr::RtpDemuxerCriteria& criteria,
                                      nbr::RtpPacketSink* sink);
  virtual bool UnregisterRtpDemuxerSink(nbr::RtpPacketSink* sink);

  // Subscriber of the packet transports' packet-received event; the owner
  // may also call it to inject a packet it kept.
  void OnReadPacket(PacketTransport* transport,
                    const char* data,
                    size_t len,
                    int64_t packet_time_us,
                    int flags);

  nbr::RtpPacketHook* packet_hook() const { return packet_hook_; }
  RtpDemuxEventCallback* demux_event_callback() const {
    return demux_event_callback_;
  }
  bool wait_pipeline() const { return wait_pipeline_; }
  bool stream_start_info() const { return stream_start_info_; }
  bool report_unknown_ssrc() const { return report_unknown_ssrc_; }
  bool transport_enabled() const { return transport_enabled_; }
  const RtcpParameters& rtcp_parameters() const { return parameters_.rtcp; }
  const std::vector<HeaderExtensionRegistration>&
  header_extension_registrations() const {
    return header_extension_registrations_;
  }
  const nbr::RtpDemuxer& demuxer() const { return demuxer_; }
  uint64_t dropped_unknown_packets() const { return dropped_unknown_packets_; }
  // Packets held for an SSRC (0 when none).
  size_t waiting_packet_count(uint32_t ssrc) const;
  size_t waiting_packet_ssrc_count() const { return waiting_packets_.size(); }

  // The steady clock that times the pipeline waits (the engine's steady
  // clock by default); tests inject their own. Not owned.
  void SetSteadyClock(const rtc::ClockInterface* clock) {
    steady_clock_ = clock;
  }

  rtc::Signal<bool> SignalReadyToSend;
  rtc::Signal<rtc::CopyOnWriteBuffer*, int64_t> SignalRtcpPacketReceived;
  rtc::Signal<std::optional<NetworkRoute>> SignalNetworkRouteChanged;
  rtc::Signal<bool> SignalWritableStateChanged;
  rtc::Signal<const rtc::SentPacket&> SignalPacketSent;
  rtc::Signal<> SignalUnknownPacketDropped;
  // Raised only by the SRTP transport, with the failure count so far.
  rtc::Signal<int32_t> SignalRtcpDecryptionFailed;
  rtc::Signal<int32_t> SignalRtpDecryptionFailed;
  // Raised first in the destructor, so holders of the transport's address
  // (the media engine's transport adapters) stop using it.
  rtc::Signal<RtpTransport*> SignalDestroyed;

 protected:
  virtual void OnNetworkRouteChanged(std::optional<NetworkRoute> route);
  // Demultiplexes the packet; the SRTP transport unprotects first.
  virtual void OnRtpPacketReceived(rtc::CopyOnWriteBuffer packet,
                                   int64_t packet_time_us);
  // Raises SignalRtcpPacketReceived; the SRTP transport unprotects first.
  virtual void OnRtcpPacketReceived(rtc::CopyOnWriteBuffer packet,
                                    int64_t packet_time_us);
  virtual void OnWritableState(PacketTransport* transport);

  void OnReadyToSend(PacketTransport* transport);
  void OnSentPacket(PacketTransport* transport, const rtc::SentPacket& sent);

  // The common send step: the RTCP packet transport for RTCP without mux,
  // the RTP one otherwise.
  bool SendPacket(bool rtcp,
                  rtc::CopyOnWriteBuffer* packet,
                  const rtc::PacketOptions& options,
                  int flags);
  // Parses one RTP packet (-1: no packet time) and demultiplexes it.
  void DemuxPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us);

 private:
  using WaitingFifo = std::deque<nbr::NBRNetRtpPacket>;

  void Connect(PacketTransport* transport);
  void Disconnect(PacketTransport* transport);
  bool SendThroughHook(bool rtcp,
                       rtc::CopyOnWriteBuffer* packet,
                       const rtc::PacketOptions& options,
                       int flags);
  void DeliverIncoming(bool rtcp,
                       rtc::CopyOnWriteBuffer packet,
                       int64_t packet_time_us);

  int64_t SteadyNowMs() const;
  void Demux(nbr::NBRNetRtpPacket packet, int64_t now_ms);
  void LogFirstPackets(const nbr::NBRNetRtpPacket& packet, int64_t now_ms);
  void ExpireWaitingSsrcs();
  bool HasReadySink(uint32_t ssrc) const;
  void ReportUnknownSsrc(uint32_t ssrc, int64_t now_ms);
  void AnnounceStreams(const nbr::NBRNetRtpPacket& packet, int64_t now_ms);
  // Appends the packet to its SSRC's list and trims that list.
  void HoldPacket(nbr::NBRNetRtpPacket packet, int64_t now_ms);
  // Returns true when the current packet was consumed by the flush.
  bool FlushWaitingPackets(nbr::NBRNetRtpPacket* current, int64_t now_ms);
  void DeliverToDemuxer(nbr::NBRNetRtpPacket packet);

  nbr::RtpPacketHook* packet_hook_ = nullptr;
  bool rtcp_mux_enabled_;
  PacketTransport* rtp_packet_transport_ = nullptr;
  PacketTransport* rtcp_packet_transport_ = nullptr;
  bool ready_to_send_ = false;
  bool rtp_ready_to_send_ = false;
  bool rtcp_ready_to_send_ = false;
  RtpTransportParameters parameters_;
  nbr::RtpDemuxer demuxer_;
  std::vector<HeaderExtensionRegistration> header_extension_registrations_;
  // The same registrations in the packet parser's form.
  nbr::RtpExtensionMap extension_map_;
  RtpDemuxEventCallback* demux_event_callback_ = nullptr;
  // SSRC -> time in ms of the sink's unregistration; -1 while announced
  // and pending.
  std::map<uint32_t, int64_t> announced_ssrcs_;
  std::vector<ReceiveStreamInfo> stream_records_;
  bool wait_pipeline_ = false;
  bool stream_start_info_ = false;
  bool report_unknown_ssrc_ = false;
  bool transport_enabled_ = false;
  std::map<uint32_t, WaitingFifo> waiting_packets_;
  uint64_t dropped_unknown_packets_ = 0;
  std::set<uint32_t> logged_ssrcs_;
  int64_t first_packet_time_ms_ = 0;
  // SSRC -> steady-clock ms at which waiting for its pipeline began.
  std::map<uint32_t, int64_t> waiting_ssrcs_;
  bool sent_since_last_failure_ = false;
  const rtc::ClockInterface* steady_clock_ = nullptr;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_TRANSPORT_RTP_TRANSPORT_H_
