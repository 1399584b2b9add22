/*
 * NBREncryptionProcessor: the cipher work of the media payload encryption
 * node. Encrypt and Decrypt take a block of octets and return a block: null
 * means failure (the caller drops the buffer), the input returned unchanged
 * means nothing to do. A processor is used by one node on its pipeline's
 * thread; it needs no lock.
 *
 * NBREncryptionChain runs the built-in cipher and an application adapter in
 * turn: encrypt = cipher then adapter, decrypt = adapter then cipher.
 */
#ifndef MEDIA_ENGINE_NET_ENCRYPTION_NBR_ENCRYPTION_PROCESSOR_H_
#define MEDIA_ENGINE_NET_ENCRYPTION_NBR_ENCRYPTION_PROCESSOR_H_

#include <memory>

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

class NBREncryptionProcessor {
 public:
  virtual ~NBREncryptionProcessor() = default;
  virtual std::shared_ptr<NBRCpuMemory> Encrypt(
      const std::shared_ptr<NBRCpuMemory>& input) = 0;
  virtual std::shared_ptr<NBRCpuMemory> Decrypt(
      const std::shared_ptr<NBRCpuMemory>& input) = 0;
};

class NBREncryptionChain : public NBREncryptionProcessor {
 public:
  NBREncryptionChain(std::shared_ptr<NBREncryptionProcessor> cipher,
                     std::shared_ptr<NBREncryptionProcessor> adapter)
      : cipher_(std::move(cipher)), adapter_(std::move(adapter)) {}

  std::shared_ptr<NBRCpuMemory> Encrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override {
    std::shared_ptr<NBRCpuMemory> out = cipher_->Encrypt(input);
    return out ? adapter_->Encrypt(out) : nullptr;
  }
  std::shared_ptr<NBRCpuMemory> Decrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override {
    std::shared_ptr<NBRCpuMemory> out = adapter_->Decrypt(input);
    return out ? cipher_->Decrypt(out) : nullptr;
  }

 private:
  std::shared_ptr<NBREncryptionProcessor> cipher_;
  std::shared_ptr<NBREncryptionProcessor> adapter_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_ENCRYPTION_NBR_ENCRYPTION_PROCESSOR_H_
