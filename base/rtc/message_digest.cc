#include "base/rtc/message_digest.h"

#include <string.h>

#include <memory>
#include <vector>

#include "base/rtc/openssl_digest.h"
#include "base/rtc/string_encode.h"

namespace rtc {

const char kDigestMd5[] = "md5";
const char kDigestSha1[] = "sha-1";
const char kDigestSha224[] = "sha-224";
const char kDigestSha256[] = "sha-256";
const char kDigestSha384[] = "sha-384";
const char kDigestSha512[] = "sha-512";

namespace {

constexpr size_t kBlockSize = 64;

}  // namespace

bool IsFips180DigestAlgorithm(const std::string& alg) {
  return alg == kDigestSha1 || alg == kDigestSha224 || alg == kDigestSha256 ||
         alg == kDigestSha384 || alg == kDigestSha512;
}

size_t ComputeDigest(MessageDigest* digest,
                     const void* input,
                     size_t in_len,
                     void* output,
                     size_t out_len) {
  digest->Update(input, in_len);
  return digest->Finish(output, out_len);
}

size_t ComputeDigest(const std::string& alg,
                     const void* input,
                     size_t in_len,
                     void* output,
                     size_t out_len) {
  OpenSSLDigest digest(alg);
  if (digest.Size() == 0)
    return 0;
  return ComputeDigest(&digest, input, in_len, output, out_len);
}

std::string ComputeDigest(MessageDigest* digest, const std::string& input) {
  std::vector<unsigned char> output(digest->Size());
  size_t len = ComputeDigest(digest, input.data(), input.size(), output.data(),
                             output.size());
  return hex_encode(reinterpret_cast<const char*>(output.data()), len);
}

bool ComputeDigest(const std::string& alg,
                   const std::string& input,
                   std::string* output) {
  OpenSSLDigest digest(alg);
  if (digest.Size() == 0)
    return false;
  *output = ComputeDigest(&digest, input);
  return true;
}

std::string ComputeDigest(const std::string& alg, const std::string& input) {
  std::string output;
  ComputeDigest(alg, input, &output);
  return output;
}

size_t ComputeHmac(MessageDigest* digest,
                   const void* key,
                   size_t key_len,
                   const void* input,
                   size_t in_len,
                   void* output,
                   size_t out_len) {
  // Only digests whose block is 64 octets are handled here.
  size_t block_len = kBlockSize;
  if (digest->Size() > 32)
    return 0;
  std::unique_ptr<uint8_t[]> new_key(new uint8_t[block_len]);
  if (key_len > block_len) {
    ComputeDigest(digest, key, key_len, new_key.get(), block_len);
    memset(new_key.get() + digest->Size(), 0, block_len - digest->Size());
  } else {
    if (key_len)
      memcpy(new_key.get(), key, key_len);
    memset(new_key.get() + key_len, 0, block_len - key_len);
  }
  std::unique_ptr<uint8_t[]> o_pad(new uint8_t[block_len]);
  std::unique_ptr<uint8_t[]> i_pad(new uint8_t[block_len]);
  for (size_t i = 0; i < block_len; ++i) {
    o_pad[i] = 0x5c ^ new_key[i];
    i_pad[i] = 0x36 ^ new_key[i];
  }
  memset(new_key.get(), 0, block_len);
  std::unique_ptr<uint8_t[]> inner(new uint8_t[digest->Size()]);
  digest->Update(i_pad.get(), block_len);
  digest->Update(input, in_len);
  digest->Finish(inner.get(), digest->Size());
  digest->Update(o_pad.get(), block_len);
  digest->Update(inner.get(), digest->Size());
  memset(i_pad.get(), 0, block_len);
  memset(o_pad.get(), 0, block_len);
  return digest->Finish(output, out_len);
}

size_t ComputeHmac(const std::string& alg,
                   const void* key,
                   size_t key_len,
                   const void* input,
                   size_t in_len,
                   void* output,
                   size_t out_len) {
  OpenSSLDigest digest(alg);
  if (digest.Size() == 0)
    return 0;
  return ComputeHmac(&digest, key, key_len, input, in_len, output, out_len);
}

std::string ComputeHmac(MessageDigest* digest,
                        const std::string& key,
                        const std::string& input) {
  std::vector<unsigned char> output(digest->Size());
  size_t len = ComputeHmac(digest, key.data(), key.size(), input.data(),
                           input.size(), output.data(), output.size());
  return hex_encode(reinterpret_cast<const char*>(output.data()), len);
}

bool ComputeHmac(const std::string& alg,
                 const std::string& key,
                 const std::string& input,
                 std::string* output) {
  OpenSSLDigest digest(alg);
  if (digest.Size() == 0)
    return false;
  *output = ComputeHmac(&digest, key, input);
  return true;
}

std::string ComputeHmac(const std::string& alg,
                        const std::string& key,
                        const std::string& input) {
  std::string output;
  ComputeHmac(alg, key, input, &output);
  return output;
}

}  // namespace rtc
