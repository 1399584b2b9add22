// One libsrtp session: turns an SRTP suite and its master key and salt into
// a libsrtp policy, creates or updates the session for any outbound or any
// inbound SSRC, and protects and unprotects RTP and RTCP packets in place.
// The first session that is keyed starts libsrtp for the process (and
// registers the external HMAC module); the last one destroyed shuts it down.
// Keys never reach a log line. Runs on its transport's network thread; only
// the library start and stop take a process-wide lock.
#ifndef PC_DTLS_SRTP_SRTP_SESSION_H_
#define PC_DTLS_SRTP_SRTP_SESSION_H_

#include <srtp2/srtp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexo {

class SrtpSession {
 public:
  SrtpSession();
  // Clears the libsrtp session's user data, deallocates it, and stops the
  // library when this was its last user.
  ~SrtpSession();
  SrtpSession(const SrtpSession&) = delete;
  SrtpSession& operator=(const SrtpSession&) = delete;

  // `key` holds the master key followed by the master salt; `len` must be
  // their sum for `cs`. `extension_ids` are the RTP header extension ids to
  // encrypt (RFC 6904). False (with a log line) on any failure.
  bool SetSend(int cs,
               const uint8_t* key,
               size_t len,
               const std::vector<int>& extension_ids);
  bool UpdateSend(int cs,
                  const uint8_t* key,
                  size_t len,
                  const std::vector<int>& extension_ids);
  bool SetRecv(int cs,
               const uint8_t* key,
               size_t len,
               const std::vector<int>& extension_ids);
  bool UpdateRecv(int cs,
                  const uint8_t* key,
                  size_t len,
                  const std::vector<int>& extension_ids);

  // In place; `max_len` is the room of the buffer, which must hold the tag.
  bool ProtectRtp(void* data, int in_len, int max_len, int* out_len);
  // Also writes the packet's 48-bit SRTP index (RFC 3711) shifted left by 16
  // bits, in network octet order, when `index` is not null.
  bool ProtectRtp(void* data,
                  int in_len,
                  int max_len,
                  int* out_len,
                  int64_t* index);
  bool ProtectRtcp(void* data, int in_len, int max_len, int* out_len);
  bool UnprotectRtp(void* data, int in_len, int* out_len);
  bool UnprotectRtcp(void* data, int in_len, int* out_len);

  // The RTP authentication tag length (0 before a key is set).
  int GetSrtpOverhead() const { return rtp_auth_tag_len_; }
  int rtcp_auth_tag_len() const { return rtcp_auth_tag_len_; }

  // Takes effect when the session is created or updated.
  void EnableExternalAuth() { external_auth_enabled_ = true; }
  bool IsExternalAuthEnabled() const { return external_auth_enabled_; }
  // Outgoing RTP of this session runs through the external HMAC module.
  bool IsExternalAuthActive() const { return external_auth_active_; }
  // The RTP session authentication key of the external module, its length
  // and the RTP tag length. The key points into libsrtp's stream template
  // and stays valid until the session is updated or destroyed.
  bool GetRtpAuthParams(uint8_t** key, int* key_len, int* tag_len);

  int decryption_failure_count() const { return decryption_failure_count_; }

  // Number of live sessions that count as library users (for tests).
  static int LibraryUsageCountForTesting();

 private:
  bool SetKey(int type,
              int cs,
              const uint8_t* key,
              size_t len,
              const std::vector<int>& extension_ids);
  bool UpdateKey(int type,
                 int cs,
                 const uint8_t* key,
                 size_t len,
                 const std::vector<int>& extension_ids);
  bool DoSetKey(int type,
                int cs,
                const uint8_t* key,
                size_t len,
                const std::vector<int>& extension_ids);
  void HandleEvent(const srtp_event_data_t* ev);

  static bool IncrementLibraryUsageCountAndMaybeInit();
  static void DecrementLibraryUsageCountAndMaybeDeinit();
  static void HandleEventThunk(srtp_event_data_t* ev);

  srtp_t session_ = nullptr;
  int rtp_auth_tag_len_ = 0;
  int rtcp_auth_tag_len_ = 0;
  bool inited_ = false;
  int last_send_seq_num_ = -1;
  bool external_auth_active_ = false;
  bool external_auth_enabled_ = false;
  int decryption_failure_count_ = 0;
  // The external HMAC module's context of the RTP authentication, taken
  // right after the session was created or updated; null when the module is
  // not in use.
  const void* external_auth_context_ = nullptr;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_SRTP_SESSION_H_
