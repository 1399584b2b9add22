#include "base/rtc/key_derivation.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace rtc {

ZeroOnFreeBuffer::~ZeroOnFreeBuffer() {
  Wipe();
}

ZeroOnFreeBuffer::ZeroOnFreeBuffer(ZeroOnFreeBuffer&& other) noexcept
    : data_(std::move(other.data_)) {
  other.data_.clear();
}

ZeroOnFreeBuffer& ZeroOnFreeBuffer::operator=(
    ZeroOnFreeBuffer&& other) noexcept {
  if (this != &other) {
    Wipe();
    data_ = std::move(other.data_);
    other.data_.clear();
  }
  return *this;
}

void ZeroOnFreeBuffer::Wipe() {
  if (!data_.empty())
    OPENSSL_cleanse(data_.data(), data_.size());
}

std::unique_ptr<KeyDerivation> KeyDerivation::Create(
    KeyDerivationAlgorithm /*algorithm*/) {
  return std::make_unique<HkdfKeyDerivation>();
}

std::optional<ZeroOnFreeBuffer> HkdfKeyDerivation::DeriveKey(
    std::optional<KeyDerivationInput> secret,
    std::optional<KeyDerivationInput> salt,
    std::optional<KeyDerivationInput> label,
    size_t derived_key_byte_size) {
  if (derived_key_byte_size < kMinKeyByteSize ||
      derived_key_byte_size > kMaxKeyByteSize)
    return std::nullopt;
  if (!secret || secret->size < kMinSecretByteSize || !secret->data)
    return std::nullopt;
  if (!label || label->size == 0 || !label->data)
    return std::nullopt;
  // RFC 5869: a missing salt is HashLen zero octets.
  static const uint8_t kDefaultSalt[32] = {0};
  const uint8_t* salt_data = kDefaultSalt;
  size_t salt_size = sizeof(kDefaultSalt);
  if (salt && salt->size > 0 && salt->data) {
    salt_data = salt->data;
    salt_size = salt->size;
  }

  ZeroOnFreeBuffer key(derived_key_byte_size);
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
  bool ok = pctx && EVP_PKEY_derive_init(pctx) == 1 &&
            EVP_PKEY_CTX_set_hkdf_md(pctx, EVP_sha256()) == 1 &&
            EVP_PKEY_CTX_set1_hkdf_salt(pctx, salt_data,
                                        static_cast<int>(salt_size)) == 1 &&
            EVP_PKEY_CTX_set1_hkdf_key(pctx, secret->data,
                                       static_cast<int>(secret->size)) == 1 &&
            EVP_PKEY_CTX_add1_hkdf_info(pctx, label->data,
                                        static_cast<int>(label->size)) == 1;
  size_t out_len = key.size();
  ok = ok && EVP_PKEY_derive(pctx, key.data(), &out_len) == 1 &&
       out_len == key.size();
  EVP_PKEY_CTX_free(pctx);
  if (!ok) {
    key.Wipe();
    return std::nullopt;
  }
  return std::optional<ZeroOnFreeBuffer>(std::move(key));
}

}  // namespace rtc
