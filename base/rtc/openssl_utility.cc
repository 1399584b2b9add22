#include "base/rtc/openssl_utility.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/rtc/logging.h"

namespace rtc {
namespace openssl {

void LogSSLErrors(const std::string& prefix) {
  char error_buf[200];
  unsigned long err;  // NOLINT
  while ((err = ERR_get_error()) != 0) {
    ERR_error_string_n(err, error_buf, sizeof(error_buf));
    RTC_LOG(LS_ERROR) << prefix << ": " << error_buf << "\n";
  }
}

void LogFirstSslLibError() {
  const char* file = nullptr;
  int line = 0;
  unsigned long err;  // NOLINT
  while ((err = ERR_get_error_all(&file, &line, nullptr, nullptr, nullptr)) !=
         0) {
    if (ERR_GET_LIB(err) == ERR_LIB_SSL) {
      RTC_LOG(LS_ERROR) << "ERR_LIB_SSL: " << err << ", "
                        << (file ? file : "") << ":" << line;
      break;
    }
  }
}

bool VerifyPeerCertMatchesHost(SSL* ssl, const std::string& host) {
  if (!ssl || host.empty())
    return false;
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (!cert)
    return false;
  bool match =
      IsIpLiteral(host)
          ? X509_check_ip_asc(cert, host.c_str(), 0) == 1
          : X509_check_host(cert, host.data(), host.size(), 0, nullptr) == 1;
  X509_free(cert);
  return match;
}

bool IsIpLiteral(const std::string& host) {
  in6_addr addr6;
  in_addr addr4;
  return inet_pton(AF_INET, host.c_str(), &addr4) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &addr6) == 1;
}

BIO* NewReadOnlyMemBio(const void* data, int len) {
  BIO* bio = BIO_new_mem_buf(data, len);
  if (bio)
    BIO_set_mem_eof_return(bio, 0);
  return bio;
}

std::string MemBioToString(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);  // NOLINT
  if (len <= 0 || !data)
    return std::string();
  return std::string(data, static_cast<size_t>(len));
}

}  // namespace openssl
}  // namespace rtc
