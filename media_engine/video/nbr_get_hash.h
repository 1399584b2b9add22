// Digests of octet ranges with the TLS library's standard algorithms.
#ifndef MEDIA_ENGINE_VIDEO_NBR_GET_HASH_H_
#define MEDIA_ENGINE_VIDEO_NBR_GET_HASH_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace nbr {

enum HashType : int32_t {
  kHashMd5 = 0,
  kHashSha1 = 1,
  kHashSha224 = 2,
  kHashSha256 = 3,
  kHashSha512 = 4,
};

// The digest of the octets; empty for an unknown type or a failure.
std::vector<uint8_t> ComputeHash(const uint8_t* data,
                                 size_t length,
                                 int32_t hash_type);
std::vector<uint8_t> ComputeStringHash(const std::string& text,
                                       int32_t hash_type);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_GET_HASH_H_
