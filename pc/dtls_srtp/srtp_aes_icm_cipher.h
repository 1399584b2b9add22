// AES counter mode (AES-ICM, RFC 3711 4.1.1) for libsrtp through the TLS
// library's AES. The libsrtp build the system ships runs its AES through a
// backend that makes and frees a cipher context for every packet; this
// module keeps one context per cipher for its whole life and only reloads
// the counter per packet, so protecting and unprotecting allocate nothing.
// It takes the place of libsrtp's AES-ICM-128 and AES-ICM-256 types (ids 1
// and 5) and produces the same key stream.
#ifndef PC_DTLS_SRTP_SRTP_AES_ICM_CIPHER_H_
#define PC_DTLS_SRTP_SRTP_AES_ICM_CIPHER_H_

#include <srtp2/cipher.h>

namespace vexo {

// The module's records for AES-128 and AES-256 keys, as handed to libsrtp.
const srtp_cipher_type_t* SrtpAesIcm128CipherType();
const srtp_cipher_type_t* SrtpAesIcm256CipherType();

// Registers both records with libsrtp, which runs each one's self-test (the
// key stream cases of RFC 3711 B.2 and RFC 6188 7.1) first. Call after
// srtp_init. Returns srtp_err_status_ok, or the first failure, after which
// libsrtp keeps its own type for that key size.
srtp_err_status_t SrtpAesIcmCipherInit();

}  // namespace vexo

#endif  // PC_DTLS_SRTP_SRTP_AES_ICM_CIPHER_H_
