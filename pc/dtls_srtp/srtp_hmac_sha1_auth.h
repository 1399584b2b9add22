// HMAC-SHA1 (RFC 2104) for libsrtp's packet authentication through the TLS
// library's SHA-1. The libsrtp build the system ships clones a digest
// context from its backend for every packet it authenticates; this module
// keeps the hash states after the inner and outer key pads in its own block
// and copies them as plain values per packet, so checking and making tags
// allocate nothing. It takes the place of libsrtp's HMAC-SHA1 type (id 3)
// and produces the same tags.
#ifndef PC_DTLS_SRTP_SRTP_HMAC_SHA1_AUTH_H_
#define PC_DTLS_SRTP_SRTP_HMAC_SHA1_AUTH_H_

#include <srtp2/auth.h>

namespace vexo {

// The module's record, as handed to libsrtp.
const srtp_auth_type_t* SrtpHmacSha1AuthType();

// Registers the record with libsrtp, which runs its self-test (the first
// case of RFC 2202) first. Call after srtp_init. Returns srtp_err_status_ok,
// or the failure, after which libsrtp keeps its own type.
srtp_err_status_t SrtpHmacSha1AuthInit();

}  // namespace vexo

#endif  // PC_DTLS_SRTP_SRTP_HMAC_SHA1_AUTH_H_
