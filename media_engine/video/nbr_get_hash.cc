#include "media_engine/video/nbr_get_hash.h"

#include <openssl/evp.h>

namespace nbr {

std::vector<uint8_t> ComputeHash(const uint8_t* data,
                                 size_t length,
                                 int32_t hash_type) {
  const EVP_MD* md = nullptr;
  switch (hash_type) {
    case kHashMd5:
      md = EVP_md5();
      break;
    case kHashSha1:
      md = EVP_sha1();
      break;
    case kHashSha224:
      md = EVP_sha224();
      break;
    case kHashSha256:
      md = EVP_sha256();
      break;
    case kHashSha512:
      md = EVP_sha512();
      break;
    default:
      return {};
  }
  if (data == nullptr && length != 0)
    return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(data, length, digest, &digest_length, md, nullptr) != 1)
    return {};
  return std::vector<uint8_t>(digest, digest + digest_length);
}

std::vector<uint8_t> ComputeStringHash(const std::string& text,
                                       int32_t hash_type) {
  return ComputeHash(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                     hash_type);
}

}  // namespace nbr
