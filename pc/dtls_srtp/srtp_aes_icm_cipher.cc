#include "pc/dtls_srtp/srtp_aes_icm_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <srtp2/crypto_types.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace vexo {

namespace srtp_aes_icm_cipher_internal {

constexpr int kSaltLength = 14;
constexpr int kBlockLength = 16;
constexpr int kAes128KeyLength = 16;
constexpr int kAes256KeyLength = 32;

struct AesIcmState {
  EVP_CIPHER_CTX* context;
  int aes_key_length;
  // The salt in the first 14 octets and two zero octets: the counter of a
  // packet is this offset XOR its IV.
  uint8_t offset[kBlockLength];
};

srtp_err_status_t Alloc(srtp_cipher_pointer_t* cp, int key_len, int tag_len);
srtp_err_status_t Dealloc(srtp_cipher_pointer_t c);
srtp_err_status_t Init(void* state, const uint8_t* key);
srtp_err_status_t SetIv(void* state,
                        uint8_t* iv,
                        srtp_cipher_direction_t direction);
srtp_err_status_t Encrypt(void* state, uint8_t* buffer, unsigned int* octets);

// RFC 3711 B.2: the session key and salt of the example, a zero IV, and the
// first 32 octets of its key stream (the cipher text of zeros).
const uint8_t kKey128[kAes128KeyLength + kSaltLength] = {
    0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7,
    0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c, 0xf0, 0xf1, 0xf2, 0xf3,
    0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
const uint8_t kStream128[32] = {0xe0, 0x3e, 0xad, 0x09, 0x35, 0xc9, 0x5e, 0x80,
                                0xe1, 0x66, 0xb1, 0x6d, 0xd9, 0x2b, 0x4e, 0xb4,
                                0xd2, 0x35, 0x13, 0x16, 0x2b, 0x02, 0xd0, 0xf7,
                                0x2a, 0x43, 0xa2, 0xfe, 0x4a, 0x5f, 0x97, 0xab};
// RFC 6188 7.1, the same for a 256-bit key.
const uint8_t kKey256[kAes256KeyLength + kSaltLength] = {
    0x57, 0xf8, 0x2f, 0xe3, 0x61, 0x3f, 0xd1, 0x70, 0xa8, 0x5e, 0xc9, 0x3c,
    0x40, 0xb1, 0xf0, 0x92, 0x2e, 0xc4, 0xcb, 0x0d, 0xc0, 0x25, 0xb5, 0x82,
    0x72, 0x14, 0x7c, 0xc4, 0x38, 0x94, 0x4a, 0x98, 0xf0, 0xf1, 0xf2, 0xf3,
    0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
const uint8_t kStream256[32] = {0x92, 0xbd, 0xd2, 0x8a, 0x93, 0xc3, 0xf5, 0x25,
                                0x11, 0xc6, 0x77, 0xd0, 0x8b, 0x55, 0x15, 0xa4,
                                0x9d, 0xa7, 0x1b, 0x23, 0x78, 0xa8, 0x54, 0xf6,
                                0x70, 0x50, 0x75, 0x6d, 0xed, 0x16, 0x5b, 0xac};
uint8_t kZeroIv[kBlockLength] = {0};
const uint8_t kZeros[32] = {0};

const srtp_cipher_test_case_t kTest128 = {sizeof(kKey128), kKey128,
                                          kZeroIv,         sizeof(kZeros),
                                          kZeros,          sizeof(kStream128),
                                          kStream128,      0,
                                          nullptr,         0,
                                          nullptr};
const srtp_cipher_test_case_t kTest256 = {sizeof(kKey256), kKey256,
                                          kZeroIv,         sizeof(kZeros),
                                          kZeros,          sizeof(kStream256),
                                          kStream256,      0,
                                          nullptr,         0,
                                          nullptr};

const srtp_cipher_type_t kType128 = {
    Alloc,
    Dealloc,
    Init,
    nullptr,
    Encrypt,
    Encrypt,
    SetIv,
    nullptr,
    "AES-128 counter mode (TLS library)",
    &kTest128,
    static_cast<srtp_cipher_type_id_t>(SRTP_AES_ICM_128)};
const srtp_cipher_type_t kType256 = {
    Alloc,
    Dealloc,
    Init,
    nullptr,
    Encrypt,
    Encrypt,
    SetIv,
    nullptr,
    "AES-256 counter mode (TLS library)",
    &kTest256,
    static_cast<srtp_cipher_type_id_t>(SRTP_AES_ICM_256)};

srtp_err_status_t Alloc(srtp_cipher_pointer_t* cp,
                        int key_len,
                        int /*tag_len*/) {
  const srtp_cipher_type_t* type;
  int aes_key_length;
  int algorithm;
  if (key_len == kAes128KeyLength + kSaltLength) {
    type = &kType128;
    aes_key_length = kAes128KeyLength;
    algorithm = SRTP_AES_ICM_128;
  } else if (key_len == kAes256KeyLength + kSaltLength) {
    type = &kType256;
    aes_key_length = kAes256KeyLength;
    algorithm = SRTP_AES_ICM_256;
  } else {
    return srtp_err_status_bad_param;
  }
  auto* cipher =
      static_cast<srtp_cipher_t*>(std::calloc(1, sizeof(srtp_cipher_t)));
  auto* state = static_cast<AesIcmState*>(std::calloc(1, sizeof(AesIcmState)));
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!cipher || !state || !context) {
    EVP_CIPHER_CTX_free(context);
    std::free(state);
    std::free(cipher);
    return srtp_err_status_alloc_fail;
  }
  state->context = context;
  state->aes_key_length = aes_key_length;
  cipher->type = type;
  cipher->state = state;
  cipher->key_len = key_len;
  cipher->algorithm = algorithm;
  *cp = cipher;
  return srtp_err_status_ok;
}

srtp_err_status_t Dealloc(srtp_cipher_pointer_t c) {
  if (!c)
    return srtp_err_status_bad_param;
  auto* state = static_cast<AesIcmState*>(c->state);
  if (state) {
    // EVP_CIPHER_CTX_free cleanses the key schedule it frees.
    EVP_CIPHER_CTX_free(state->context);
    OPENSSL_cleanse(state, sizeof(*state));
    std::free(state);
  }
  OPENSSL_cleanse(c, sizeof(*c));
  std::free(c);
  return srtp_err_status_ok;
}

srtp_err_status_t Init(void* raw_state, const uint8_t* key) {
  auto* state = static_cast<AesIcmState*>(raw_state);
  const EVP_CIPHER* cipher = state->aes_key_length == kAes256KeyLength
                                 ? EVP_aes_256_ctr()
                                 : EVP_aes_128_ctr();
  std::memset(state->offset, 0, sizeof(state->offset));
  std::memcpy(state->offset, key + state->aes_key_length, kSaltLength);
  if (EVP_CIPHER_CTX_reset(state->context) != 1 ||
      EVP_EncryptInit_ex(state->context, cipher, nullptr, key, nullptr) != 1) {
    return srtp_err_status_init_fail;
  }
  return srtp_err_status_ok;
}

srtp_err_status_t SetIv(void* raw_state,
                        uint8_t* iv,
                        srtp_cipher_direction_t /*direction*/) {
  auto* state = static_cast<AesIcmState*>(raw_state);
  uint8_t counter[kBlockLength];
  for (int i = 0; i < kBlockLength; ++i)
    counter[i] = state->offset[i] ^ iv[i];
  // Only the counter changes: the key schedule stays in the context.
  if (EVP_EncryptInit_ex(state->context, nullptr, nullptr, nullptr, counter) !=
      1) {
    return srtp_err_status_cipher_fail;
  }
  return srtp_err_status_ok;
}

// Counter mode: encryption and decryption are the same key stream XOR.
srtp_err_status_t Encrypt(void* raw_state,
                          uint8_t* buffer,
                          unsigned int* octets) {
  auto* state = static_cast<AesIcmState*>(raw_state);
  if (*octets > static_cast<unsigned int>(INT_MAX))
    return srtp_err_status_bad_param;
  int written = 0;
  if (EVP_EncryptUpdate(state->context, buffer, &written, buffer,
                        static_cast<int>(*octets)) != 1) {
    return srtp_err_status_cipher_fail;
  }
  int final_written = 0;
  if (EVP_EncryptFinal_ex(state->context, buffer + written, &final_written) !=
      1) {
    return srtp_err_status_cipher_fail;
  }
  *octets = static_cast<unsigned int>(written + final_written);
  return srtp_err_status_ok;
}

}  // namespace srtp_aes_icm_cipher_internal

const srtp_cipher_type_t* SrtpAesIcm128CipherType() {
  return &srtp_aes_icm_cipher_internal::kType128;
}

const srtp_cipher_type_t* SrtpAesIcm256CipherType() {
  return &srtp_aes_icm_cipher_internal::kType256;
}

srtp_err_status_t SrtpAesIcmCipherInit() {
  srtp_err_status_t status = srtp_replace_cipher_type(
      SrtpAesIcm128CipherType(),
      static_cast<srtp_cipher_type_id_t>(SRTP_AES_ICM_128));
  if (status != srtp_err_status_ok)
    return status;
  return srtp_replace_cipher_type(
      SrtpAesIcm256CipherType(),
      static_cast<srtp_cipher_type_id_t>(SRTP_AES_ICM_256));
}

}  // namespace vexo
