#ifndef BASE_RTC_OPENSSL_UTILITY_H_
#define BASE_RTC_OPENSSL_UTILITY_H_

#include <openssl/bio.h>
#include <openssl/ossl_typ.h>

#include <string>

namespace rtc {
namespace openssl {

// Drains the library's error queue into the log, one error line per entry,
// each starting with |prefix|.
void LogSSLErrors(const std::string& prefix);

// Logs the first queued error of the SSL part of the library, if any.
void LogFirstSslLibError();

// True when the peer certificate of |ssl| matches |host|, a DNS name (RFC
// 6125 rules of the library) or an IP address. False without a session, a
// host name or a peer certificate.
bool VerifyPeerCertMatchesHost(SSL* ssl, const std::string& host);

// True for a textual IPv4 or IPv6 address.
bool IsIpLiteral(const std::string& host);

// Wraps |data| (not copied, must outlive the result) in a read-only memory
// BIO that reports end-of-data instead of "retry" when read past its end.
BIO* NewReadOnlyMemBio(const void* data, int len);

// The contents of a memory BIO as a text.
std::string MemBioToString(BIO* bio);

// Makes an I/O method named |name| over an object of ours (a stream or a
// socket) that is the BIO's data and is not owned by it. |write|, |read| and
// |ctrl| are the object's own; creation, destruction and puts (a write of
// the text's length) are shared.
BIO_METHOD* NewWrapperBioMethod(
    const char* name,
    int (*write)(BIO*, const char*, int),
    int (*read)(BIO*, char*, int),
    long (*ctrl)(BIO*, int, long, void*));  // NOLINT

// The control answers of such a method: end-of-file query -> |at_eof|,
// flush -> 1, datagram MTU query -> 1200 (the largest datagram DTLS
// handshake flights are cut to), anything else -> 0.
long WrapperBioCtrl(int cmd, bool at_eof);  // NOLINT

}  // namespace openssl
}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_UTILITY_H_
