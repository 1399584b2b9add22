#include "pc/dtls_srtp/srtp_transport.h"

#include <string>
#include <utility>

#include "base/rtc/pc_log.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/trace_event.h"
#include "base/rtc/zero_memory.h"
#include "media_engine/session/media_types.h"
#include "pc/dtls_srtp/srtp_filter.h"

#define SRTP_TRANSPORT_LOG(sev) PC_LOG("srtp_transport", sev)

namespace vexo {

namespace srtp_transport_internal {

RTCError LogAndMakeError(RTCErrorType type, const std::string& message) {
  SRTP_TRANSPORT_LOG(LS_ERROR) << message << " (" << ToString(type) << ")";
  return RTCError(type, message);
}

}  // namespace srtp_transport_internal

SrtpTransport::SrtpTransport(bool rtcp_mux_enabled)
    : RtpTransport(rtcp_mux_enabled) {}

SrtpTransport::~SrtpTransport() {
  send_key_.Release();
  recv_key_.Release();
  send_params_.reset();
  recv_params_.reset();
  recv_rtcp_session_.reset();
  send_rtcp_session_.reset();
  recv_session_.reset();
  send_session_.reset();
}

RTCError SrtpTransport::SetSrtpSendKey(const CryptoParams& params) {
  return SetSdesKey(true, params);
}

RTCError SrtpTransport::SetSrtpReceiveKey(const CryptoParams& params) {
  return SetSdesKey(false, params);
}

RTCError SrtpTransport::SetSdesKey(bool send, const CryptoParams& params) {
  namespace sti = srtp_transport_internal;
  std::optional<CryptoParams>& own = send ? send_params_ : recv_params_;
  const std::optional<CryptoParams>& other = send ? recv_params_ : send_params_;
  if (own) {
    return sti::LogAndMakeError(
        RTCErrorType::UNSUPPORTED_OPERATION,
        send ? "Setting the SRTP send key twice is currently unsupported."
             : "Setting the SRTP receive key twice is currently "
               "unsupported.");
  }
  if (other && other->crypto_suite != params.crypto_suite) {
    return sti::LogAndMakeError(
        RTCErrorType::UNSUPPORTED_OPERATION,
        "The send key and receive key must have the same cipher suite.");
  }
  const int suite = rtc::SrtpCryptoSuiteFromName(params.crypto_suite);
  if (suite == rtc::kSrtpInvalidCryptoSuite)
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Invalid SRTP crypto suite");
  int key_len = 0;
  int salt_len = 0;
  if (!rtc::GetSrtpKeyAndSaltLengths(suite, &key_len, &salt_len)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    send ? "Could not get lengths for crypto suite(s): send "
                           "cipher_suite "
                         : "Could not get lengths for crypto suite(s): recv "
                           "cipher_suite ");
  }
  // Decoded into a temporary first, so that a bad key text leaves this
  // direction unset and the other direction cannot complete with it.
  const size_t len = static_cast<size_t>(key_len + salt_len);
  uint8_t octets[64];
  if (!ParseKeyParams(params.key_params, octets, len)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Failed to parse the crypto key params");
  }
  WipedKeyBuffer& key = send ? send_key_ : recv_key_;
  key.SetData(octets, len);
  rtc::ExplicitZeroMemory(octets, sizeof(octets));
  (send ? send_cipher_suite_ : recv_cipher_suite_) = suite;

  if (send_cipher_suite_ && recv_cipher_suite_) {
    if (!SetRtpParams(*send_cipher_suite_, send_key_.data(),
                      static_cast<int>(send_key_.size()), {},
                      *recv_cipher_suite_, recv_key_.data(),
                      static_cast<int>(recv_key_.size()), {})) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to set the crypto key params");
    }
  }
  own = params;
  return RTCError::OK();
}

bool SrtpTransport::IsWritable(bool rtcp) const {
  return IsSrtpActive() && RtpTransport::IsWritable(rtcp);
}

bool SrtpTransport::IsSrtpActive() const {
  return send_session_ != nullptr && recv_session_ != nullptr;
}

bool SrtpTransport::SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                                  const rtc::PacketOptions& options,
                                  int flags) {
  if (!packet_hook())
    return SendSrtpPacket(false, packet, options, flags);
  nbr::RtpPacketHookRecord record{*packet, options, flags, false, 0};
  bool all_sent = true;
  for (nbr::RtpPacketHookRecord& r :
       packet_hook()->OnOutgoingPacket(std::move(record))) {
    all_sent =
        SendSrtpPacket(r.is_rtcp, &r.packet, r.options, r.flags) && all_sent;
  }
  return all_sent;
}

bool SrtpTransport::SendRtcpPacket(rtc::CopyOnWriteBuffer* packet,
                                   const rtc::PacketOptions& options,
                                   int flags) {
  if (!packet_hook())
    return SendSrtpPacket(true, packet, options, flags);
  nbr::RtpPacketHookRecord record{*packet, options, flags, true, 0};
  bool all_sent = true;
  for (nbr::RtpPacketHookRecord& r :
       packet_hook()->OnOutgoingPacket(std::move(record))) {
    all_sent =
        SendSrtpPacket(r.is_rtcp, &r.packet, r.options, r.flags) && all_sent;
  }
  return all_sent;
}

bool SrtpTransport::SendSrtpPacket(bool rtcp,
                                   rtc::CopyOnWriteBuffer* packet,
                                   const rtc::PacketOptions& options,
                                   int flags) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_ERROR)
        << "Failed to send the packet because SRTP transport is inactive.";
    return false;
  }
  if (!packet)
    return false;
  rtc::PacketOptions updated_options = options;
  TRACE_EVENT0("webrtc", "SRTP Encode");
  // Private storage with room for the trailer: a packet whose buffer is
  // exactly full is still sent.
  const int len = static_cast<int>(packet->size());
  SrtpSession* session = rtcp && send_rtcp_session_ ? send_rtcp_session_.get()
                                                    : send_session_.get();
  const size_t trailer =
      rtcp ? 4 + static_cast<size_t>(session->rtcp_auth_tag_len())
           : static_cast<size_t>(session->GetSrtpOverhead());
  packet->UnshareAndEnsureCapacity(packet->size() + trailer);
  uint8_t* data = packet->MutableData<uint8_t>();
  const int max_len = static_cast<int>(packet->capacity());
  int out_len = 0;
  const bool ok = rtcp ? ProtectRtcp(data, len, max_len, &out_len)
                       : ProtectRtp(data, len, max_len, &out_len);
  if (!ok) {
    if (rtcp) {
      int type = -1;
      RtcpTypeOf(data, len, &type);
      SRTP_TRANSPORT_LOG(LS_ERROR)
          << "Failed to protect RTCP packet: size=" << len << ", type=" << type;
    } else {
      int seq_num = -1;
      uint32_t ssrc = 0;
      RtpSequenceNumberOf(data, len, &seq_num);
      RtpSsrcOf(data, len, &ssrc);
      SRTP_TRANSPORT_LOG(LS_ERROR)
          << "Failed to protect RTP packet: size=" << len
          << ", seqnum=" << seq_num << ", SSRC=" << ssrc;
    }
    return false;
  }
  packet->SetSize(out_len);
  return SendPacket(rtcp, packet, updated_options, flags);
}

void SrtpTransport::OnRtpPacketReceived(rtc::CopyOnWriteBuffer packet,
                                        int64_t packet_time_us) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING)
        << "Inactive SRTP transport received an RTP packet. Drop it.";
    return;
  }
  TRACE_EVENT0("webrtc", "SRTP Decode");
  uint8_t* data = packet.MutableData<uint8_t>();
  const int len = static_cast<int>(packet.size());
  int out_len = 0;
  if (!UnprotectRtp(data, len, &out_len)) {
    int seq_num = -1;
    uint32_t ssrc = 0;
    RtpSequenceNumberOf(data, len, &seq_num);
    RtpSsrcOf(data, len, &ssrc);
    if (decryption_failure_count_ % 100 == 0) {
      SRTP_TRANSPORT_LOG(LS_ERROR)
          << "Failed to unprotect RTP packet: size=" << len
          << ", seqnum=" << seq_num << ", SSRC=" << ssrc
          << ", previous failure count: " << decryption_failure_count_;
    }
    ++decryption_failure_count_;
    SignalRtpDecryptionFailed(decryption_failure_count_);
    return;
  }
  packet.SetSize(out_len);
  DemuxPacket(std::move(packet), packet_time_us);
}

void SrtpTransport::OnRtcpPacketReceived(rtc::CopyOnWriteBuffer packet,
                                         int64_t packet_time_us) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING)
        << "Inactive SRTP transport received an RTCP packet. Drop it.";
    return;
  }
  TRACE_EVENT0("webrtc", "SRTP Decode");
  uint8_t* data = packet.MutableData<uint8_t>();
  const int len = static_cast<int>(packet.size());
  int out_len = 0;
  if (!UnprotectRtcp(data, len, &out_len)) {
    int type = -1;
    RtcpTypeOf(data, len, &type);
    SRTP_TRANSPORT_LOG(LS_ERROR)
        << "Failed to unprotect RTCP packet: size=" << len << ", type=" << type;
    ++rtcp_decryption_failure_count_;
    SignalRtcpDecryptionFailed(rtcp_decryption_failure_count_);
    return;
  }
  packet.SetSize(out_len);
  SignalRtcpPacketReceived(&packet, packet_time_us);
}

void SrtpTransport::OnNetworkRouteChanged(std::optional<NetworkRoute> route) {
  if (route && IsSrtpActive())
    route->packet_overhead += send_session_->GetSrtpOverhead();
  SignalNetworkRouteChanged(route);
}

void SrtpTransport::OnWritableState(PacketTransport* /*transport*/) {
  SignalWritableStateChanged(IsWritable(true) && IsWritable(false));
}

void SrtpTransport::MaybeUpdateWritableState() {
  const bool writable = IsWritable(true) && IsWritable(false);
  if (writable == writable_)
    return;
  writable_ = writable;
  SignalWritableStateChanged(writable_);
}

void SrtpTransport::CreateSrtpSessions() {
  send_session_ = std::make_unique<SrtpSession>();
  recv_session_ = std::make_unique<SrtpSession>();
  if (external_auth_enabled_)
    send_session_->EnableExternalAuth();
}

bool SrtpTransport::SetRtpParams(int send_cs,
                                 const uint8_t* send_key,
                                 int send_key_len,
                                 const std::vector<int>& send_extension_ids,
                                 int recv_cs,
                                 const uint8_t* recv_key,
                                 int recv_key_len,
                                 const std::vector<int>& recv_extension_ids) {
  const bool new_sessions = !send_session_;
  if (new_sessions)
    CreateSrtpSessions();
  const size_t send_len =
      static_cast<size_t>(send_key_len < 0 ? 0 : send_key_len);
  const size_t recv_len =
      static_cast<size_t>(recv_key_len < 0 ? 0 : recv_key_len);
  const bool ok =
      new_sessions ? send_session_->SetSend(send_cs, send_key, send_len,
                                            send_extension_ids) &&
                         recv_session_->SetRecv(recv_cs, recv_key, recv_len,
                                                recv_extension_ids)
                   : send_session_->UpdateSend(send_cs, send_key, send_len,
                                               send_extension_ids) &&
                         recv_session_->UpdateRecv(recv_cs, recv_key, recv_len,
                                                   recv_extension_ids);
  if (!ok) {
    ResetParams();
    return false;
  }
  SRTP_TRANSPORT_LOG(LS_INFO)
      << "SRTP " << (new_sessions ? "activated" : "updated")
      << " with negotiated parameters: send cipher_suite " << send_cs
      << " recv cipher_suite " << recv_cs;
  MaybeUpdateWritableState();
  return true;
}

bool SrtpTransport::SetRtcpParams(int send_cs,
                                  const uint8_t* send_key,
                                  int send_key_len,
                                  const std::vector<int>& send_extension_ids,
                                  int recv_cs,
                                  const uint8_t* recv_key,
                                  int recv_key_len,
                                  const std::vector<int>& recv_extension_ids) {
  if (send_rtcp_session_ || recv_rtcp_session_) {
    SRTP_TRANSPORT_LOG(LS_ERROR)
        << "Tried to set SRTCP Params when filter already active";
    return false;
  }
  send_rtcp_session_ = std::make_unique<SrtpSession>();
  if (!send_rtcp_session_->SetSend(
          send_cs, send_key,
          static_cast<size_t>(send_key_len < 0 ? 0 : send_key_len),
          send_extension_ids))
    return false;
  recv_rtcp_session_ = std::make_unique<SrtpSession>();
  if (!recv_rtcp_session_->SetRecv(
          recv_cs, recv_key,
          static_cast<size_t>(recv_key_len < 0 ? 0 : recv_key_len),
          recv_extension_ids))
    return false;
  SRTP_TRANSPORT_LOG(LS_INFO)
      << "SRTCP activated with negotiated parameters: send cipher_suite "
      << send_cs << " recv cipher_suite " << recv_cs;
  MaybeUpdateWritableState();
  return true;
}

void SrtpTransport::ResetParams() {
  send_session_.reset();
  recv_session_.reset();
  send_rtcp_session_.reset();
  recv_rtcp_session_.reset();
  MaybeUpdateWritableState();
  SRTP_TRANSPORT_LOG(LS_INFO) << "The params in SRTP transport are reset.";
}

void SrtpTransport::ResetParamsWithoutNotify() {
  send_session_.reset();
  recv_session_.reset();
  send_rtcp_session_.reset();
  recv_rtcp_session_.reset();
  SRTP_TRANSPORT_LOG(LS_INFO)
      << "The params in SRTP transport are reset without notify state.";
}

bool SrtpTransport::ProtectRtp(void* p, int in_len, int max_len, int* out_len) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING) << "Failed to ProtectRtp: SRTP not active";
    return false;
  }
  return send_session_->ProtectRtp(p, in_len, max_len, out_len);
}

bool SrtpTransport::ProtectRtp(void* p,
                               int in_len,
                               int max_len,
                               int* out_len,
                               int64_t* index) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING) << "Failed to ProtectRtp: SRTP not active";
    return false;
  }
  return send_session_->ProtectRtp(p, in_len, max_len, out_len, index);
}

bool SrtpTransport::ProtectRtcp(void* p,
                                int in_len,
                                int max_len,
                                int* out_len) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING) << "Failed to ProtectRtcp: SRTP not active";
    return false;
  }
  SrtpSession* session =
      send_rtcp_session_ ? send_rtcp_session_.get() : send_session_.get();
  return session->ProtectRtcp(p, in_len, max_len, out_len);
}

bool SrtpTransport::UnprotectRtp(void* p, int in_len, int* out_len) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING) << "Failed to UnprotectRtp: SRTP not active";
    return false;
  }
  return recv_session_->UnprotectRtp(p, in_len, out_len);
}

bool SrtpTransport::UnprotectRtcp(void* p, int in_len, int* out_len) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING)
        << "Failed to UnprotectRtcp: SRTP not active";
    return false;
  }
  SrtpSession* session =
      recv_rtcp_session_ ? recv_rtcp_session_.get() : recv_session_.get();
  return session->UnprotectRtcp(p, in_len, out_len);
}

bool SrtpTransport::GetSrtpOverhead(int* srtp_overhead) const {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING)
        << "Failed to GetSrtpOverhead: SRTP not active";
    return false;
  }
  *srtp_overhead = send_session_->GetSrtpOverhead();
  return true;
}

bool SrtpTransport::IsExternalAuthActive() const {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING)
        << "Failed to check IsExternalAuthActive: SRTP not active";
    return false;
  }
  return send_session_->IsExternalAuthActive();
}

bool SrtpTransport::GetRtpAuthParams(uint8_t** key,
                                     int* key_len,
                                     int* tag_len) {
  if (!IsSrtpActive()) {
    SRTP_TRANSPORT_LOG(LS_WARNING)
        << "Failed to GetRtpAuthParams: SRTP not active";
    return false;
  }
  return send_session_->GetRtpAuthParams(key, key_len, tag_len);
}

}  // namespace vexo

#undef SRTP_TRANSPORT_LOG
