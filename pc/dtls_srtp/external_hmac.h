// An SRTP authentication type of our own, registered with libsrtp under id 4
// (one above libsrtp's HMAC-SHA1, 3). It computes HMAC-SHA1 itself, keeps
// the session authentication key that libsrtp derived in a context that the
// SRTP session can read back, and so lets a sender take over the tag
// computation when it needs to. SRTP sessions use it for outgoing RTP when
// external authentication is switched on.
//
// One heap block holds libsrtp's authentication object followed by an
// `ExternalHmacContext`; the block is wiped before it is freed.
#ifndef PC_DTLS_SRTP_EXTERNAL_HMAC_H_
#define PC_DTLS_SRTP_EXTERNAL_HMAC_H_

#include <srtp2/auth.h>
#include <srtp2/srtp.h>

#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace vexo {

// libsrtp's authentication type id of this module.
constexpr int kExternalHmacSha1 = 4;
// Longest key and tag this module accepts, in octets.
constexpr int kExternalHmacMaxLength = 20;

struct ExternalHmacContext {
  uint8_t key[kExternalHmacMaxLength];
  int32_t key_length;
  // HMAC-SHA1 states: after the inner pad, after the outer pad, and the one
  // that runs over the current message. Null until the key is set.
  EVP_MD_CTX* inner;
  EVP_MD_CTX* outer;
  EVP_MD_CTX* running;
};

srtp_err_status_t external_hmac_alloc(srtp_auth_t** a,
                                      int key_len,
                                      int out_len);
srtp_err_status_t external_hmac_dealloc(srtp_auth_t* a);
srtp_err_status_t external_hmac_init(void* state,
                                     const uint8_t* key,
                                     int key_len);
srtp_err_status_t external_hmac_start(void* state);
srtp_err_status_t external_hmac_update(void* state,
                                       const uint8_t* message,
                                       int msg_octets);
srtp_err_status_t external_hmac_compute(void* state,
                                        const uint8_t* message,
                                        int msg_octets,
                                        int tag_len,
                                        uint8_t* result);

// The module's record, as handed to libsrtp.
const srtp_auth_type_t* ExternalHmacAuthType();

// Registers the module with libsrtp (which runs its self-test, the first
// HMAC-SHA1 case of RFC 2202). 0 on success; otherwise logs "Error in
// replacing default auth module, error: " + status and returns 1.
int ExternalCryptoInit();

// The context that the module's init step set up last on this thread, or
// null. An SRTP session reads it right after creating or updating its
// libsrtp session, where init runs for the RTP authentication of the stream
// template.
const ExternalHmacContext* ExternalHmacLastInitializedContext();
void ExternalHmacClearLastInitializedContext();

}  // namespace vexo

#endif  // PC_DTLS_SRTP_EXTERNAL_HMAC_H_
