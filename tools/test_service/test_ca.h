// A test certificate authority made fresh at start: an EC P-256 CA and a
// server certificate it signs for "localhost" and 127.0.0.1. The HTTPS
// front serves the server certificate; the server node uses it for DTLS and
// announces its SHA-256 fingerprint. Clients trust the CA through the HTTP
// client's CA file setting.
#ifndef TOOLS_TEST_SERVICE_TEST_CA_H_
#define TOOLS_TEST_SERVICE_TEST_CA_H_

#include <string>

namespace corvane_test_service {

struct TestCertificates {
  std::string ca_pem;
  std::string cert_pem;
  std::string key_pem;
  // "AA:BB:..." (upper-case hex) of SHA-256 over the server certificate.
  std::string fingerprint;
};

// Makes a new CA and server certificate; false (with `error` set) when
// OpenSSL fails.
bool MakeTestCertificates(TestCertificates* out, std::string* error);

// Writes ca.pem, server.pem and server.key (mode 0600) below `dir`; false
// when a file cannot be written.
bool WriteTestCertificates(const TestCertificates& certs,
                           const std::string& dir,
                           std::string* error);

// SHA-256 fingerprint text of a PEM certificate; empty when it does not
// parse.
std::string CertificateFingerprint(const std::string& cert_pem);

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_TEST_CA_H_
