/*
 * NBRNetAesEncryptionInterface: the built-in payload cipher (OpenSSL EVP,
 * PKCS#7 padding). Types: 2 AES-128-CBC, 3 AES-256-CBC, 4 AES-128-ECB,
 * 5 AES-256-ECB. A CBC payload is a fresh random IV (16 octets, from
 * RAND_bytes) followed by the ciphertext; each payload is encrypted with a
 * fresh context, so payloads decrypt independently. An ECB payload is the
 * ciphertext alone.
 *
 * Types 0 and 1 carry no cipher here and pass data through (the custom
 * handler, if any, does the work). Types above 5 are unknown: they would
 * send media in the clear, so this processor refuses (null) every payload.
 * The key is never logged and is wiped when the processor goes.
 * One processor per node and direction; no lock.
 */
#ifndef MEDIA_ENGINE_NET_ENCRYPTION_NBR_NET_AES_ENCRYPTION_INTERFACE_H_
#define MEDIA_ENGINE_NET_ENCRYPTION_NBR_NET_AES_ENCRYPTION_INTERFACE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/net/encryption/nbr_encryption_processor.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

namespace nbr {

class NBRNetAesEncryptionInterface : public NBREncryptionProcessor {
 public:
  static constexpr int32_t kTypeAes128Cbc = 2;
  static constexpr int32_t kTypeAes256Cbc = 3;
  static constexpr int32_t kTypeAes128Ecb = 4;
  static constexpr int32_t kTypeAes256Ecb = 5;

  // `encrypt`: direction. At most 32 key octets are used; a key shorter than
  // the cipher needs is completed with zeros (with a warning).
  NBRNetAesEncryptionInterface(int32_t type,
                               const std::vector<uint8_t>& key,
                               bool encrypt);
  ~NBRNetAesEncryptionInterface() override;
  NBRNetAesEncryptionInterface(const NBRNetAesEncryptionInterface&) = delete;
  NBRNetAesEncryptionInterface& operator=(const NBRNetAesEncryptionInterface&) =
      delete;

  std::shared_ptr<NBRCpuMemory> Encrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override;
  std::shared_ptr<NBRCpuMemory> Decrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override;

  // Frees the context and makes a fresh one for the direction with the key
  // and the current IV.
  void Reset();

  // Octets of key the cipher of `type` uses (0 without cipher).
  static size_t KeyLengthOf(int32_t type);
  size_t iv_length() const { return iv_.size(); }

 private:
  EVP_CIPHER_CTX* context_ = nullptr;
  uint8_t key_[32] = {};
  std::vector<uint8_t> iv_;
  bool encrypt_;
  int32_t type_;
  const EVP_CIPHER* cipher_ = nullptr;
};

// The processor of an encryption node: the AES processor for types 2 to 5,
// chained with the custom adapter when one is given; the adapter alone for
// type 1, and for unknown types above 5 (logged; without an adapter such a
// node gets the AES processor that refuses every payload rather than send it
// in the clear). Null (buffers pass through) for type 1 without an adapter
// and for type 0.
std::shared_ptr<NBREncryptionProcessor> CreateEncryptionProcessor(
    int32_t type,
    const std::vector<uint8_t>& key,
    bool encrypt,
    std::shared_ptr<NBREncryptionProcessor> custom_adapter);

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_ENCRYPTION_NBR_NET_AES_ENCRYPTION_INTERFACE_H_
