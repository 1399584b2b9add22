#include "pc/dtls_srtp/srtp_hmac_sha1_auth.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <srtp2/crypto_types.h>

#include <cstdlib>
#include <cstring>

// The one-shot SHA-1 functions are the only form of the TLS library whose
// states copy as plain values (its EVP contexts duplicate through the heap);
// they are marked deprecated in its 3.x headers but stay supported there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace vexo {

namespace srtp_hmac_sha1_auth_internal {

constexpr int kSha1BlockLength = 64;
constexpr int kSha1DigestLength = 20;

struct HmacSha1State {
  SHA_CTX inner;    // After the inner pad.
  SHA_CTX outer;    // After the outer pad.
  SHA_CTX running;  // Over the current message.
};

// The first HMAC-SHA1 case of RFC 2202: a key of twenty 0x0b octets, the
// data "Hi There", and the full digest.
const uint8_t kTestKey[kSha1DigestLength] = {
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
const uint8_t kTestData[8] = {0x48, 0x69, 0x20, 0x54, 0x68, 0x65, 0x72, 0x65};
const uint8_t kTestTag[kSha1DigestLength] = {
    0xb6, 0x17, 0x31, 0x86, 0x55, 0x05, 0x72, 0x64, 0xe2, 0x8b,
    0xc0, 0xb6, 0xfb, 0x37, 0x8c, 0x8e, 0xf1, 0x46, 0xbe, 0x00};

srtp_err_status_t Alloc(srtp_auth_pointer_t* ap, int key_len, int out_len);
srtp_err_status_t Dealloc(srtp_auth_pointer_t a);
srtp_err_status_t Init(void* state, const uint8_t* key, int key_len);
srtp_err_status_t Start(void* state);
srtp_err_status_t Update(void* state, const uint8_t* message, int octets);
srtp_err_status_t Compute(void* state,
                          const uint8_t* message,
                          int octets,
                          int tag_len,
                          uint8_t* result);

const srtp_auth_test_case_t kTestCase = {
    sizeof(kTestKey), kTestKey, sizeof(kTestData), kTestData, sizeof(kTestTag),
    kTestTag,         nullptr};

const srtp_auth_type_t kAuthType = {
    Alloc,
    Dealloc,
    Init,
    Compute,
    Update,
    Start,
    "HMAC-SHA1 (TLS library)",
    &kTestCase,
    static_cast<srtp_auth_type_id_t>(SRTP_HMAC_SHA1)};

// One block: libsrtp's object, then the state at an aligned offset.
constexpr size_t kStateOffset =
    (sizeof(srtp_auth_t) + alignof(HmacSha1State) - 1) /
    alignof(HmacSha1State) * alignof(HmacSha1State);
constexpr size_t kBlockLength = kStateOffset + sizeof(HmacSha1State);

srtp_err_status_t Alloc(srtp_auth_pointer_t* ap, int key_len, int out_len) {
  if (key_len < 0 || key_len > kSha1DigestLength || out_len < 0 ||
      out_len > kSha1DigestLength) {
    return srtp_err_status_bad_param;
  }
  auto* block = static_cast<uint8_t*>(std::calloc(1, kBlockLength));
  if (!block)
    return srtp_err_status_alloc_fail;
  auto* auth = reinterpret_cast<srtp_auth_t*>(block);
  auth->type = &kAuthType;
  auth->state = block + kStateOffset;
  auth->out_len = out_len;
  auth->key_len = key_len;
  auth->prefix_len = 0;
  *ap = auth;
  return srtp_err_status_ok;
}

srtp_err_status_t Dealloc(srtp_auth_pointer_t a) {
  if (!a)
    return srtp_err_status_bad_param;
  // The hash states hold what the key became: wipe them with the block.
  OPENSSL_cleanse(a, kBlockLength);
  std::free(a);
  return srtp_err_status_ok;
}

srtp_err_status_t Init(void* raw_state, const uint8_t* key, int key_len) {
  if (key_len < 0 || key_len > kSha1DigestLength)
    return srtp_err_status_bad_param;
  auto* state = static_cast<HmacSha1State*>(raw_state);
  uint8_t ipad[kSha1BlockLength];
  uint8_t opad[kSha1BlockLength];
  for (int i = 0; i < kSha1BlockLength; ++i) {
    const uint8_t k = i < key_len ? key[i] : 0;
    ipad[i] = k ^ 0x36;
    opad[i] = k ^ 0x5c;
  }
  const bool ok = SHA1_Init(&state->inner) == 1 &&
                  SHA1_Update(&state->inner, ipad, sizeof(ipad)) == 1 &&
                  SHA1_Init(&state->outer) == 1 &&
                  SHA1_Update(&state->outer, opad, sizeof(opad)) == 1;
  OPENSSL_cleanse(ipad, sizeof(ipad));
  OPENSSL_cleanse(opad, sizeof(opad));
  if (!ok)
    return srtp_err_status_init_fail;
  state->running = state->inner;
  return srtp_err_status_ok;
}

srtp_err_status_t Start(void* raw_state) {
  auto* state = static_cast<HmacSha1State*>(raw_state);
  state->running = state->inner;
  return srtp_err_status_ok;
}

srtp_err_status_t Update(void* raw_state, const uint8_t* message, int octets) {
  if (octets < 0)
    return srtp_err_status_bad_param;
  auto* state = static_cast<HmacSha1State*>(raw_state);
  if (octets > 0 && SHA1_Update(&state->running, message, octets) != 1)
    return srtp_err_status_auth_fail;
  return srtp_err_status_ok;
}

srtp_err_status_t Compute(void* raw_state,
                          const uint8_t* message,
                          int octets,
                          int tag_len,
                          uint8_t* result) {
  if (tag_len < 0 || tag_len > kSha1DigestLength)
    return srtp_err_status_bad_param;
  const srtp_err_status_t status = Update(raw_state, message, octets);
  if (status != srtp_err_status_ok)
    return status;
  auto* state = static_cast<HmacSha1State*>(raw_state);
  uint8_t inner_digest[kSha1DigestLength];
  uint8_t digest[kSha1DigestLength];
  SHA_CTX outer = state->outer;
  const bool ok =
      SHA1_Final(inner_digest, &state->running) == 1 &&
      SHA1_Update(&outer, inner_digest, sizeof(inner_digest)) == 1 &&
      SHA1_Final(digest, &outer) == 1;
  if (ok)
    std::memcpy(result, digest, static_cast<size_t>(tag_len));
  OPENSSL_cleanse(inner_digest, sizeof(inner_digest));
  OPENSSL_cleanse(digest, sizeof(digest));
  OPENSSL_cleanse(&outer, sizeof(outer));
  return ok ? srtp_err_status_ok : srtp_err_status_auth_fail;
}

}  // namespace srtp_hmac_sha1_auth_internal

const srtp_auth_type_t* SrtpHmacSha1AuthType() {
  return &srtp_hmac_sha1_auth_internal::kAuthType;
}

srtp_err_status_t SrtpHmacSha1AuthInit() {
  return srtp_replace_auth_type(
      SrtpHmacSha1AuthType(), static_cast<srtp_auth_type_id_t>(SRTP_HMAC_SHA1));
}

}  // namespace vexo

#pragma GCC diagnostic pop
