#include "pc/dtls_srtp/external_hmac.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "base/rtc/pc_log.h"
#include "base/rtc/zero_memory.h"

namespace vexo {

namespace external_hmac_internal {

constexpr int kSha1BlockSize = 64;
constexpr int kSha1DigestSize = 20;

// The first HMAC-SHA1 case of RFC 2202: a key of twenty 0x0b octets, the
// data "Hi There", and the first 10 octets of the expected digest.
const uint8_t kTestKey[kSha1DigestSize] = {
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
    0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
const uint8_t kTestData[8] = {0x48, 0x69, 0x20, 0x54, 0x68, 0x65, 0x72, 0x65};
const uint8_t kTestTag[10] = {0xb6, 0x17, 0x31, 0x86, 0x55,
                              0x05, 0x72, 0x64, 0xe2, 0x8b};

const srtp_auth_test_case_t kTestCase = {
    sizeof(kTestKey), kTestKey, sizeof(kTestData), kTestData, sizeof(kTestTag),
    kTestTag,         nullptr};

const srtp_auth_type_t kAuthType = {
    external_hmac_alloc,
    external_hmac_dealloc,
    external_hmac_init,
    external_hmac_compute,
    external_hmac_update,
    external_hmac_start,
    "external hmac sha-1 authentication",
    &kTestCase,
    static_cast<srtp_auth_type_id_t>(kExternalHmacSha1)};

thread_local const ExternalHmacContext* g_last_initialized = nullptr;

// Offset of the context inside the block, aligned for its pointers.
constexpr size_t kContextOffset =
    (sizeof(srtp_auth_t) + alignof(ExternalHmacContext) - 1) /
    alignof(ExternalHmacContext) * alignof(ExternalHmacContext);
constexpr size_t kBlockSize = kContextOffset + sizeof(ExternalHmacContext);

bool PadState(EVP_MD_CTX** ctx, const uint8_t* pad) {
  if (*ctx == nullptr)
    *ctx = EVP_MD_CTX_new();
  return *ctx != nullptr && EVP_DigestInit_ex(*ctx, EVP_sha1(), nullptr) == 1 &&
         EVP_DigestUpdate(*ctx, pad, kSha1BlockSize) == 1;
}

}  // namespace external_hmac_internal

srtp_err_status_t external_hmac_alloc(srtp_auth_t** a,
                                      int key_len,
                                      int out_len) {
  namespace ehi = external_hmac_internal;
  if (key_len > kExternalHmacMaxLength || out_len > kExternalHmacMaxLength ||
      key_len < 0 || out_len < 0)
    return srtp_err_status_bad_param;
  uint8_t* block = static_cast<uint8_t*>(std::calloc(1, ehi::kBlockSize));
  if (block == nullptr)
    return srtp_err_status_alloc_fail;
  srtp_auth_t* auth = reinterpret_cast<srtp_auth_t*>(block);
  auth->type = &ehi::kAuthType;
  auth->state = block + ehi::kContextOffset;
  auth->out_len = out_len;
  auth->key_len = key_len;
  auth->prefix_len = 0;
  *a = auth;
  return srtp_err_status_ok;
}

srtp_err_status_t external_hmac_dealloc(srtp_auth_t* a) {
  namespace ehi = external_hmac_internal;
  if (a == nullptr)
    return srtp_err_status_ok;
  ExternalHmacContext* ctx = static_cast<ExternalHmacContext*>(a->state);
  if (ehi::g_last_initialized == ctx)
    ehi::g_last_initialized = nullptr;
  // EVP_MD_CTX_free cleanses the digest states it frees.
  EVP_MD_CTX_free(ctx->inner);
  EVP_MD_CTX_free(ctx->outer);
  EVP_MD_CTX_free(ctx->running);
  rtc::ExplicitZeroMemory(a, ehi::kBlockSize);
  std::free(a);
  return srtp_err_status_ok;
}

srtp_err_status_t external_hmac_init(void* state,
                                     const uint8_t* key,
                                     int key_len) {
  namespace ehi = external_hmac_internal;
  if (key_len > kExternalHmacMaxLength || key_len < 0)
    return srtp_err_status_bad_param;
  ExternalHmacContext* ctx = static_cast<ExternalHmacContext*>(state);
  std::memset(ctx->key, 0, sizeof(ctx->key));
  if (key_len > 0)
    std::memcpy(ctx->key, key, key_len);
  ctx->key_length = key_len;

  uint8_t ipad[ehi::kSha1BlockSize];
  uint8_t opad[ehi::kSha1BlockSize];
  for (int i = 0; i < ehi::kSha1BlockSize; ++i) {
    const uint8_t k = i < key_len ? key[i] : 0;
    ipad[i] = k ^ 0x36;
    opad[i] = k ^ 0x5c;
  }
  const bool ok = ehi::PadState(&ctx->inner, ipad) &&
                  ehi::PadState(&ctx->outer, opad) &&
                  (ctx->running != nullptr ||
                   (ctx->running = EVP_MD_CTX_new()) != nullptr) &&
                  EVP_MD_CTX_copy_ex(ctx->running, ctx->inner) == 1;
  rtc::ExplicitZeroMemory(ipad, sizeof(ipad));
  rtc::ExplicitZeroMemory(opad, sizeof(opad));
  if (!ok)
    return srtp_err_status_init_fail;
  ehi::g_last_initialized = ctx;
  return srtp_err_status_ok;
}

srtp_err_status_t external_hmac_start(void* state) {
  ExternalHmacContext* ctx = static_cast<ExternalHmacContext*>(state);
  if (ctx->inner == nullptr || ctx->running == nullptr ||
      EVP_MD_CTX_copy_ex(ctx->running, ctx->inner) != 1)
    return srtp_err_status_auth_fail;
  return srtp_err_status_ok;
}

srtp_err_status_t external_hmac_update(void* state,
                                       const uint8_t* message,
                                       int msg_octets) {
  ExternalHmacContext* ctx = static_cast<ExternalHmacContext*>(state);
  if (msg_octets < 0 || ctx->running == nullptr)
    return srtp_err_status_bad_param;
  if (msg_octets > 0 &&
      EVP_DigestUpdate(ctx->running, message, msg_octets) != 1)
    return srtp_err_status_auth_fail;
  return srtp_err_status_ok;
}

srtp_err_status_t external_hmac_compute(void* state,
                                        const uint8_t* message,
                                        int msg_octets,
                                        int tag_len,
                                        uint8_t* result) {
  namespace ehi = external_hmac_internal;
  ExternalHmacContext* ctx = static_cast<ExternalHmacContext*>(state);
  if (tag_len < 0 || tag_len > ehi::kSha1DigestSize || ctx->outer == nullptr)
    return srtp_err_status_bad_param;
  srtp_err_status_t status = external_hmac_update(state, message, msg_octets);
  if (status != srtp_err_status_ok)
    return status;
  uint8_t inner_digest[ehi::kSha1DigestSize];
  uint8_t digest[ehi::kSha1DigestSize];
  unsigned int n = 0;
  bool ok = EVP_DigestFinal_ex(ctx->running, inner_digest, &n) == 1 &&
            EVP_MD_CTX_copy_ex(ctx->running, ctx->outer) == 1 &&
            EVP_DigestUpdate(ctx->running, inner_digest, n) == 1 &&
            EVP_DigestFinal_ex(ctx->running, digest, &n) == 1;
  if (ok)
    std::memcpy(result, digest, tag_len);
  rtc::ExplicitZeroMemory(inner_digest, sizeof(inner_digest));
  rtc::ExplicitZeroMemory(digest, sizeof(digest));
  return ok ? srtp_err_status_ok : srtp_err_status_auth_fail;
}

const srtp_auth_type_t* ExternalHmacAuthType() {
  return &external_hmac_internal::kAuthType;
}

int ExternalCryptoInit() {
  const srtp_err_status_t status = srtp_replace_auth_type(
      &external_hmac_internal::kAuthType,
      static_cast<srtp_auth_type_id_t>(kExternalHmacSha1));
  if (status != srtp_err_status_ok) {
    PC_LOG("external_hmac", LS_ERROR)
        << "Error in replacing default auth module, error: " << status;
    return 1;
  }
  return 0;
}

const ExternalHmacContext* ExternalHmacLastInitializedContext() {
  return external_hmac_internal::g_last_initialized;
}

void ExternalHmacClearLastInitializedContext() {
  external_hmac_internal::g_last_initialized = nullptr;
}

}  // namespace vexo
