#include "pc/dtls_srtp/srtp_session.h"

#include <srtp2/auth.h>

#include <cstring>
#include <mutex>

#include "base/rtc/pc_log.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "media_engine/session/media_types.h"
#include "pc/dtls_srtp/external_hmac.h"
#include "pc/dtls_srtp/srtp_aes_icm_cipher.h"
#include "pc/dtls_srtp/srtp_hmac_sha1_auth.h"

namespace vexo {

namespace srtp_session_internal {

// Guards the library usage count and the library's start and stop.
std::mutex& LibraryMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}
int g_library_usage_count = 0;

constexpr int kSrtpReplayWindow = 1024;
constexpr int kSrtcpIndexLength = 4;

}  // namespace srtp_session_internal

SrtpSession::SrtpSession() = default;

SrtpSession::~SrtpSession() {
  if (session_) {
    srtp_set_user_data(session_, nullptr);
    srtp_dealloc(session_);
    session_ = nullptr;
  }
  if (inited_)
    DecrementLibraryUsageCountAndMaybeDeinit();
}

bool SrtpSession::SetSend(int cs,
                          const uint8_t* key,
                          size_t len,
                          const std::vector<int>& extension_ids) {
  return SetKey(ssrc_any_outbound, cs, key, len, extension_ids);
}

bool SrtpSession::UpdateSend(int cs,
                             const uint8_t* key,
                             size_t len,
                             const std::vector<int>& extension_ids) {
  return UpdateKey(ssrc_any_outbound, cs, key, len, extension_ids);
}

bool SrtpSession::SetRecv(int cs,
                          const uint8_t* key,
                          size_t len,
                          const std::vector<int>& extension_ids) {
  return SetKey(ssrc_any_inbound, cs, key, len, extension_ids);
}

bool SrtpSession::UpdateRecv(int cs,
                             const uint8_t* key,
                             size_t len,
                             const std::vector<int>& extension_ids) {
  return UpdateKey(ssrc_any_inbound, cs, key, len, extension_ids);
}

bool SrtpSession::ProtectRtp(void* p, int in_len, int max_len, int* out_len) {
  if (!session_) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to protect SRTP packet: no SRTP Session";
    return false;
  }
  const int need_len = in_len + rtp_auth_tag_len_;
  if (max_len < need_len) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to protect SRTP packet: The buffer length " << max_len
        << " is less than the needed " << need_len;
    return false;
  }
  *out_len = in_len;
  const srtp_err_status_t err = srtp_protect(session_, p, out_len);
  int seq_num = -1;
  RtpSequenceNumberOf(p, in_len, &seq_num);
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to protect SRTP packet, seqnum=" << seq_num
        << ", err=" << err << ", last seqnum=" << last_send_seq_num_;
    return false;
  }
  last_send_seq_num_ = seq_num;
  return true;
}

bool SrtpSession::ProtectRtp(void* p,
                             int in_len,
                             int max_len,
                             int* out_len,
                             int64_t* index) {
  if (!ProtectRtp(p, in_len, max_len, out_len))
    return false;
  if (!index)
    return true;
  uint32_t ssrc = 0;
  int seq_num = 0;
  uint32_t roc = 0;
  if (!RtpSsrcOf(p, in_len, &ssrc) ||
      !RtpSequenceNumberOf(p, in_len, &seq_num) ||
      srtp_get_stream_roc(session_, ssrc, &roc) != srtp_err_status_ok)
    return false;
  const uint64_t packet_index =
      (static_cast<uint64_t>(roc) << 16) | static_cast<uint16_t>(seq_num);
  // Network octet order in the 64-bit word's memory.
  const uint64_t shifted = packet_index << 16;
  uint8_t octets[8];
  for (int i = 0; i < 8; ++i)
    octets[i] = static_cast<uint8_t>(shifted >> (56 - 8 * i));
  std::memcpy(index, octets, sizeof(octets));
  return true;
}

bool SrtpSession::ProtectRtcp(void* p, int in_len, int max_len, int* out_len) {
  if (!session_) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to protect SRTCP packet: no SRTP Session";
    return false;
  }
  const int need_len =
      in_len + srtp_session_internal::kSrtcpIndexLength + rtcp_auth_tag_len_;
  if (max_len < need_len) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to protect SRTCP packet: The buffer length " << max_len
        << " is less than the needed " << need_len;
    return false;
  }
  *out_len = in_len;
  const srtp_err_status_t err = srtp_protect_rtcp(session_, p, out_len);
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to protect SRTCP packet, err=" << err;
    return false;
  }
  return true;
}

bool SrtpSession::UnprotectRtp(void* p, int in_len, int* out_len) {
  if (!session_) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to unprotect SRTP packet: no SRTP Session";
    return false;
  }
  *out_len = in_len;
  const srtp_err_status_t err = srtp_unprotect(session_, p, out_len);
  if (err != srtp_err_status_ok) {
    if (decryption_failure_count_ % 100 == 0) {
      PC_LOG("srtp_session", LS_WARNING)
          << "Failed to unprotect SRTP packet, err=" << err
          << ", previous failure count: " << decryption_failure_count_;
    }
    ++decryption_failure_count_;
    return false;
  }
  return true;
}

bool SrtpSession::UnprotectRtcp(void* p, int in_len, int* out_len) {
  if (!session_) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to unprotect SRTCP packet: no SRTP Session";
    return false;
  }
  *out_len = in_len;
  const srtp_err_status_t err = srtp_unprotect_rtcp(session_, p, out_len);
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to unprotect SRTCP packet, err=" << err;
    return false;
  }
  return true;
}

bool SrtpSession::GetRtpAuthParams(uint8_t** key, int* key_len, int* tag_len) {
  if (!external_auth_active_)
    return false;
  const ExternalHmacContext* ctx =
      static_cast<const ExternalHmacContext*>(external_auth_context_);
  if (!ctx) {
    PC_LOG("srtp_session", LS_ERROR)
        << "Failed to get auth keys from libsrtp!.";
    return false;
  }
  *key = const_cast<uint8_t*>(ctx->key);
  *key_len = ctx->key_length;
  *tag_len = rtp_auth_tag_len_;
  return true;
}

bool SrtpSession::SetKey(int type,
                         int cs,
                         const uint8_t* key,
                         size_t len,
                         const std::vector<int>& extension_ids) {
  if (session_) {
    PC_LOG("srtp_session", LS_ERROR)
        << "Failed to create SRTP session: SRTP session already created";
    return false;
  }
  // A session counts itself as a library user once, however often its
  // creation is tried, so that its destruction balances the count.
  if (!inited_) {
    if (!IncrementLibraryUsageCountAndMaybeInit())
      return false;
    inited_ = true;
  }
  return DoSetKey(type, cs, key, len, extension_ids);
}

bool SrtpSession::UpdateKey(int type,
                            int cs,
                            const uint8_t* key,
                            size_t len,
                            const std::vector<int>& extension_ids) {
  if (!session_) {
    PC_LOG("srtp_session", LS_ERROR)
        << "Failed to update non-existing SRTP session";
    return false;
  }
  return DoSetKey(type, cs, key, len, extension_ids);
}

bool SrtpSession::DoSetKey(int type,
                           int cs,
                           const uint8_t* key,
                           size_t len,
                           const std::vector<int>& extension_ids) {
  const char* const action = session_ ? "update" : "create";
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  switch (cs) {
    case rtc::kSrtpAes128CmSha1_80:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
      break;
    case rtc::kSrtpAes128CmSha1_32:
      // RTCP keeps the 80-bit tag (RFC 5764 4.1.2).
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
      break;
    case rtc::kSrtpAeadAes128Gcm:
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtp);
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtcp);
      break;
    case rtc::kSrtpAeadAes256Gcm:
      srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtp);
      srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtcp);
      break;
    default:
      PC_LOG("srtp_session", LS_WARNING)
          << "Failed to " << action
          << " SRTP session: unsupported cipher_suite " << cs;
      return false;
  }
  int expected_key_len = 0;
  int expected_salt_len = 0;
  if (!rtc::GetSrtpKeyAndSaltLengths(cs, &expected_key_len,
                                     &expected_salt_len)) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to " << action
        << " SRTP session: unsupported cipher_suite without length "
           "information"
        << cs;
    return false;
  }
  if (!key ||
      len != static_cast<size_t>(expected_key_len + expected_salt_len)) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to " << action << " SRTP session: invalid key";
    return false;
  }
  policy.ssrc.type = static_cast<srtp_ssrc_type_t>(type);
  policy.ssrc.value = 0;
  policy.key = const_cast<uint8_t*>(key);
  policy.window_size = srtp_session_internal::kSrtpReplayWindow;
  policy.allow_repeat_tx = 1;
  if (type == ssrc_any_outbound && external_auth_enabled_ &&
      !rtc::IsGcmCryptoSuite(cs)) {
    policy.rtp.auth_type = static_cast<srtp_auth_type_id_t>(kExternalHmacSha1);
  }
  std::vector<int> ids(extension_ids);
  if (!ids.empty()) {
    policy.enc_xtn_hdr = ids.data();
    policy.enc_xtn_hdr_count = static_cast<int>(ids.size());
  }
  policy.next = nullptr;

  ExternalHmacClearLastInitializedContext();
  if (!session_) {
    const srtp_err_status_t err = srtp_create(&session_, &policy);
    if (err != srtp_err_status_ok) {
      session_ = nullptr;
      PC_LOG("srtp_session", LS_ERROR)
          << "Failed to create SRTP session, err=" << err;
      return false;
    }
    srtp_set_user_data(session_, this);
  } else {
    const srtp_err_status_t err = srtp_update(session_, &policy);
    if (err != srtp_err_status_ok) {
      PC_LOG("srtp_session", LS_ERROR)
          << "Failed to update SRTP session, err=" << err;
      return false;
    }
  }
  rtp_auth_tag_len_ = policy.rtp.auth_tag_len;
  rtcp_auth_tag_len_ = policy.rtcp.auth_tag_len;
  external_auth_active_ = policy.rtp.auth_type ==
                          static_cast<srtp_auth_type_id_t>(kExternalHmacSha1);
  external_auth_context_ =
      external_auth_active_ ? ExternalHmacLastInitializedContext() : nullptr;
  ExternalHmacClearLastInitializedContext();
  return true;
}

bool SrtpSession::IncrementLibraryUsageCountAndMaybeInit() {
  std::lock_guard<std::mutex> lock(srtp_session_internal::LibraryMutex());
  if (srtp_session_internal::g_library_usage_count > 0) {
    ++srtp_session_internal::g_library_usage_count;
    return true;
  }
  srtp_err_status_t err = srtp_init();
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_ERROR) << "Failed to init SRTP, err=" << err;
    return false;
  }
  err = srtp_install_event_handler(&SrtpSession::HandleEventThunk);
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_ERROR)
        << "Failed to install SRTP event handler, err=" << err;
    return false;
  }
  err = static_cast<srtp_err_status_t>(ExternalCryptoInit());
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_ERROR)
        << "Failed to initialize fake auth, err=" << err;
    return false;
  }
  // libsrtp's own AES and HMAC stay in use when ours cannot be registered.
  err = SrtpAesIcmCipherInit();
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to register the AES counter mode cipher, err=" << err;
  }
  err = SrtpHmacSha1AuthInit();
  if (err != srtp_err_status_ok) {
    PC_LOG("srtp_session", LS_WARNING)
        << "Failed to register the HMAC-SHA1 authentication, err=" << err;
  }
  srtp_session_internal::g_library_usage_count = 1;
  return true;
}

void SrtpSession::DecrementLibraryUsageCountAndMaybeDeinit() {
  std::lock_guard<std::mutex> lock(srtp_session_internal::LibraryMutex());
  if (--srtp_session_internal::g_library_usage_count == 0) {
    const srtp_err_status_t err = srtp_shutdown();
    if (err != srtp_err_status_ok) {
      PC_LOG("srtp_session", LS_ERROR) << "srtp_shutdown failed. err=" << err;
    }
  }
}

int SrtpSession::LibraryUsageCountForTesting() {
  std::lock_guard<std::mutex> lock(srtp_session_internal::LibraryMutex());
  return srtp_session_internal::g_library_usage_count;
}

void SrtpSession::HandleEvent(const srtp_event_data_t* ev) {
  switch (ev->event) {
    case event_ssrc_collision:
      PC_LOG("srtp_session", LS_INFO) << "SRTP event: SSRC collision";
      break;
    case event_key_soft_limit:
      PC_LOG("srtp_session", LS_INFO)
          << "SRTP event: reached soft key usage limit";
      break;
    case event_key_hard_limit:
      PC_LOG("srtp_session", LS_INFO)
          << "SRTP event: reached hard key usage limit";
      break;
    case event_packet_index_limit:
      PC_LOG("srtp_session", LS_INFO)
          << "SRTP event: reached hard packet limit (2^48 packets)";
      break;
    default:
      PC_LOG("srtp_session", LS_INFO)
          << "SRTP event: unknown " << static_cast<int>(ev->event);
      break;
  }
}

void SrtpSession::HandleEventThunk(srtp_event_data_t* ev) {
  if (!ev || !ev->session)
    return;
  SrtpSession* session =
      static_cast<SrtpSession*>(srtp_get_user_data(ev->session));
  if (session)
    session->HandleEvent(ev);
}

}  // namespace vexo
