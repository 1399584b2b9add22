#include "base/rtc/openssl_utility.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string.h>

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
      RTC_LOG(LS_ERROR) << "ERR_LIB_SSL: " << err << ", " << (file ? file : "")
                        << ":" << line;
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
  return ::inet_pton(AF_INET, host.c_str(), &addr4) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &addr6) == 1;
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

namespace {

int WrapperBioNew(BIO* b) {
  BIO_set_shutdown(b, 0);
  BIO_set_init(b, 1);
  BIO_set_data(b, nullptr);
  return 1;
}

int WrapperBioFree(BIO* b) {
  return b == nullptr ? 0 : 1;
}

int WrapperBioPuts(BIO* b, const char* str) {
  return BIO_write(b, str, static_cast<int>(strlen(str)));
}

}  // namespace

BIO_METHOD* NewWrapperBioMethod(
    const char* name,
    int (*write)(BIO*, const char*, int),
    int (*read)(BIO*, char*, int),
    long (*ctrl)(BIO*, int, long, void*)) {  // NOLINT
  BIO_METHOD* m =
      BIO_meth_new(BIO_TYPE_SOURCE_SINK | BIO_get_new_index(), name);
  if (m == nullptr)
    return nullptr;
  BIO_meth_set_write(m, write);
  BIO_meth_set_read(m, read);
  BIO_meth_set_puts(m, WrapperBioPuts);
  BIO_meth_set_ctrl(m, ctrl);
  BIO_meth_set_create(m, WrapperBioNew);
  BIO_meth_set_destroy(m, WrapperBioFree);
  return m;
}

long WrapperBioCtrl(int cmd, bool at_eof) {  // NOLINT
  switch (cmd) {
    case BIO_CTRL_EOF:
      return at_eof ? 1 : 0;
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_DGRAM_QUERY_MTU:
      return 1200;
    default:
      return 0;
  }
}

}  // namespace openssl
}  // namespace rtc
