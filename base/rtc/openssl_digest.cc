#include "base/rtc/openssl_digest.h"

#include <openssl/obj_mac.h>

namespace rtc {

OpenSSLDigest::OpenSSLDigest(const std::string& algorithm) {
  ctx_ = EVP_MD_CTX_new();
  if (!ctx_)
    return;
  if (GetDigestEVP(algorithm, &md_)) {
    if (EVP_DigestInit_ex(ctx_, md_, nullptr) != 1)
      md_ = nullptr;
  } else {
    md_ = nullptr;
  }
}

OpenSSLDigest::~OpenSSLDigest() {
  EVP_MD_CTX_free(ctx_);
}

size_t OpenSSLDigest::Size() const {
  if (!md_)
    return 0;
  return EVP_MD_size(md_);
}

void OpenSSLDigest::Update(const void* buf, size_t len) {
  if (!md_)
    return;
  EVP_DigestUpdate(ctx_, buf, len);
}

size_t OpenSSLDigest::Finish(void* buf, size_t len) {
  if (!md_ || len < Size())
    return 0;
  unsigned int md_len = 0;
  EVP_DigestFinal_ex(ctx_, static_cast<unsigned char*>(buf), &md_len);
  // Ready for the next digest with the same algorithm.
  EVP_DigestInit_ex(ctx_, md_, nullptr);
  return md_len;
}

bool OpenSSLDigest::GetDigestEVP(const std::string& algorithm,
                                 const EVP_MD** mdp) {
  const EVP_MD* md = nullptr;
  if (algorithm == kDigestMd5) {
    md = EVP_md5();
  } else if (algorithm == kDigestSha1) {
    md = EVP_sha1();
  } else if (algorithm == kDigestSha224) {
    md = EVP_sha224();
  } else if (algorithm == kDigestSha256) {
    md = EVP_sha256();
  } else if (algorithm == kDigestSha384) {
    md = EVP_sha384();
  } else if (algorithm == kDigestSha512) {
    md = EVP_sha512();
  } else {
    return false;
  }
  *mdp = md;
  return true;
}

bool OpenSSLDigest::GetDigestName(const EVP_MD* md, std::string* algorithm) {
  switch (md ? EVP_MD_type(md) : NID_undef) {
    case NID_md5:
      *algorithm = kDigestMd5;
      return true;
    case NID_sha1:
      *algorithm = kDigestSha1;
      return true;
    case NID_sha224:
      *algorithm = kDigestSha224;
      return true;
    case NID_sha256:
      *algorithm = kDigestSha256;
      return true;
    case NID_sha384:
      *algorithm = kDigestSha384;
      return true;
    case NID_sha512:
      *algorithm = kDigestSha512;
      return true;
    default:
      algorithm->clear();
      return false;
  }
}

bool OpenSSLDigest::GetDigestSize(const std::string& algorithm, size_t* len) {
  const EVP_MD* md = nullptr;
  if (!GetDigestEVP(algorithm, &md))
    return false;
  *len = EVP_MD_size(md);
  return true;
}

}  // namespace rtc
