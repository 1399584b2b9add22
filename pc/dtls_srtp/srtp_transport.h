// The RTP transport with SRTP (RFC 3711): every outgoing RTP and RTCP packet
// is protected and every incoming one unprotected with up to four SRTP
// sessions (send, receive, and optionally send and receive for RTCP without
// mux; RTCP otherwise uses the RTP sessions). Keys come either from SDES
// crypto attributes (SetSrtpSendKey / SetSrtpReceiveKey, kept until both are
// known) or directly from the owner (SetRtpParams; DTLS-SRTP). Writable only
// while SRTP is active and the packet transports are writable; the network
// route it reports carries the SRTP tag in its overhead.
//
// Keys live in wiped buffers and never reach a log line. Lives on the network
// thread of its packet transports; no locks.
#ifndef PC_DTLS_SRTP_SRTP_TRANSPORT_H_
#define PC_DTLS_SRTP_SRTP_TRANSPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media_engine/transport/rtp_transport.h"
#include "pc/dtls_srtp/srtp_session.h"
#include "pc/dtls_srtp/wiped_key_buffer.h"

namespace vexo {

class SrtpTransport : public RtpTransport {
 public:
  explicit SrtpTransport(bool rtcp_mux_enabled);
  ~SrtpTransport() override;

  // SDES keys. Each direction may be set once; both must name the same
  // suite. SRTP becomes active when both are set.
  RTCError SetSrtpSendKey(const CryptoParams& params) override;
  RTCError SetSrtpReceiveKey(const CryptoParams& params) override;

  bool IsWritable(bool rtcp) const override;
  bool SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                     const rtc::PacketOptions& options,
                     int flags) override;
  bool SendRtcpPacket(rtc::CopyOnWriteBuffer* packet,
                      const rtc::PacketOptions& options,
                      int flags) override;
  // The send and the receive session both exist.
  bool IsSrtpActive() const override;

  // Creates the send and receive sessions (or updates them in place when
  // they exist). On failure every session is reset and false returned.
  bool SetRtpParams(int send_cs,
                    const uint8_t* send_key,
                    int send_key_len,
                    const std::vector<int>& send_extension_ids,
                    int recv_cs,
                    const uint8_t* recv_key,
                    int recv_key_len,
                    const std::vector<int>& recv_extension_ids);
  // Creates separate RTCP sessions; refused while they exist.
  bool SetRtcpParams(int send_cs,
                     const uint8_t* send_key,
                     int send_key_len,
                     const std::vector<int>& send_extension_ids,
                     int recv_cs,
                     const uint8_t* recv_key,
                     int recv_key_len,
                     const std::vector<int>& recv_extension_ids);
  // Drops the four sessions (the SDES keys stay) and updates writability.
  void ResetParams();
  // The same without updating writability, for a switch that installs the
  // keys again at once.
  void ResetParamsWithoutNotify();

  bool ProtectRtp(void* data, int in_len, int max_len, int* out_len);
  bool ProtectRtp(void* data,
                  int in_len,
                  int max_len,
                  int* out_len,
                  int64_t* index);
  bool ProtectRtcp(void* data, int in_len, int max_len, int* out_len);
  bool UnprotectRtp(void* data, int in_len, int* out_len);
  bool UnprotectRtcp(void* data, int in_len, int* out_len);

  // The send session's RTP tag length.
  bool GetSrtpOverhead(int* srtp_overhead) const;
  // Takes effect when the sessions are created.
  void EnableExternalAuth() { external_auth_enabled_ = true; }
  bool IsExternalAuthEnabled() const { return external_auth_enabled_; }
  bool IsExternalAuthActive() const;
  bool GetRtpAuthParams(uint8_t** key, int* key_len, int* tag_len);

  void CacheRtpAbsSendTimeHeaderExtension(int rtp_abs_sendtime_extn_id) {
    rtp_abs_sendtime_extn_id_ = rtp_abs_sendtime_extn_id;
  }
  int rtp_abs_sendtime_extn_id() const { return rtp_abs_sendtime_extn_id_; }
  bool writable() const { return writable_; }

 protected:
  void OnNetworkRouteChanged(std::optional<NetworkRoute> route) override;
  void OnRtpPacketReceived(rtc::CopyOnWriteBuffer packet,
                           int64_t packet_time_us) override;
  void OnRtcpPacketReceived(rtc::CopyOnWriteBuffer packet,
                            int64_t packet_time_us) override;
  void OnWritableState(PacketTransport* transport) override;

  // Raises SignalWritableStateChanged when writability changed.
  void MaybeUpdateWritableState();

 private:
  void CreateSrtpSessions();
  bool SendSrtpPacket(bool rtcp,
                      rtc::CopyOnWriteBuffer* packet,
                      const rtc::PacketOptions& options,
                      int flags);
  RTCError SetSdesKey(bool send, const CryptoParams& params);

  std::unique_ptr<SrtpSession> send_session_;
  std::unique_ptr<SrtpSession> recv_session_;
  std::unique_ptr<SrtpSession> send_rtcp_session_;
  std::unique_ptr<SrtpSession> recv_rtcp_session_;

  std::optional<CryptoParams> send_params_;
  std::optional<CryptoParams> recv_params_;
  std::optional<int> send_cipher_suite_;
  std::optional<int> recv_cipher_suite_;
  WipedKeyBuffer send_key_;
  WipedKeyBuffer recv_key_;

  bool writable_ = false;
  bool external_auth_enabled_ = false;
  int rtp_abs_sendtime_extn_id_ = -1;
  int decryption_failure_count_ = 0;
  int rtcp_decryption_failure_count_ = 0;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_SRTP_TRANSPORT_H_
