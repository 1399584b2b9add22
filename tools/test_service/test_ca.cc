#include "tools/test_service/test_ca.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace corvane_test_service {
namespace test_ca {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext)
    return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `common_name`, signed by `signer` (issuer
// `issuer`, or self-signed when null), valid from a day ago for two days.
CertPtr MakeCertificate(EVP_PKEY* key,
                        const char* common_name,
                        X509* issuer,
                        EVP_PKEY* signer,
                        bool is_ca) {
  CertPtr cert(X509_new());
  if (!cert)
    return nullptr;
  X509_set_version(cert.get(), 2);
  uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof(serial));
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()),
                          serial & 0x7fffffffffffffffULL);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* issuer_cert = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer_cert));
  bool ok = true;
  if (is_ca) {
    ok = ok && AddExtension(cert.get(), issuer_cert, NID_basic_constraints,
                            "critical,CA:TRUE");
    ok = ok && AddExtension(cert.get(), issuer_cert, NID_key_usage,
                            "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && AddExtension(cert.get(), issuer_cert, NID_basic_constraints,
                            "CA:FALSE");
    ok = ok && AddExtension(cert.get(), issuer_cert, NID_subject_alt_name,
                            "DNS:localhost,IP:127.0.0.1");
    ok = ok && AddExtension(cert.get(), issuer_cert, NID_ext_key_usage,
                            "serverAuth,clientAuth");
  }
  if (!ok || X509_sign(cert.get(), signer, EVP_sha256()) <= 0)
    return nullptr;
  return cert;
}

std::string CertToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string out;
  if (bio && PEM_write_bio_X509(bio, cert) == 1) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    out.assign(data, static_cast<size_t>(len));
  }
  BIO_free(bio);
  return out;
}

std::string KeyToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string out;
  if (bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr,
                                      nullptr) == 1) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    out.assign(data, static_cast<size_t>(len));
  }
  BIO_free(bio);
  return out;
}

std::string Fingerprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &size) != 1)
    return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    if (i)
      text += ':';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  fchmod(fd, mode);
  return close(fd) == 0;
}

}  // namespace test_ca

bool MakeTestCertificates(TestCertificates* out, std::string* error) {
  test_ca::KeyPtr ca_key(EVP_EC_gen("P-256"));
  test_ca::KeyPtr server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) {
    *error = "key generation failed";
    return false;
  }
  test_ca::CertPtr ca = test_ca::MakeCertificate(
      ca_key.get(), "Corvane Test Service CA", nullptr, ca_key.get(), true);
  if (!ca) {
    *error = "CA certificate failed";
    return false;
  }
  test_ca::CertPtr server = test_ca::MakeCertificate(
      server_key.get(), "localhost", ca.get(), ca_key.get(), false);
  if (!server) {
    *error = "server certificate failed";
    return false;
  }
  out->ca_pem = test_ca::CertToPem(ca.get());
  out->cert_pem = test_ca::CertToPem(server.get());
  out->key_pem = test_ca::KeyToPem(server_key.get());
  out->fingerprint = test_ca::Fingerprint(server.get());
  if (out->ca_pem.empty() || out->cert_pem.empty() || out->key_pem.empty() ||
      out->fingerprint.empty()) {
    *error = "PEM encoding failed";
    return false;
  }
  return true;
}

bool WriteTestCertificates(const TestCertificates& certs,
                           const std::string& dir,
                           std::string* error) {
  const struct {
    const char* name;
    const std::string* text;
    mode_t mode;
  } files[] = {{"ca.pem", &certs.ca_pem, 0644},
               {"server.pem", &certs.cert_pem, 0644},
               {"server.key", &certs.key_pem, 0600}};
  for (const auto& file : files) {
    if (!test_ca::WriteFile(dir + "/" + file.name, *file.text, file.mode)) {
      *error = std::string("cannot write ") + dir + "/" + file.name;
      return false;
    }
  }
  return true;
}

std::string CertificateFingerprint(const std::string& cert_pem) {
  BIO* bio =
      BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  if (!bio)
    return std::string();
  test_ca::CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert ? test_ca::Fingerprint(cert.get()) : std::string();
}

}  // namespace corvane_test_service
