// Received encrypted payloads: the first octet picks the encryption type
// (2 to 5), the rest is the payload handed to the decrypting side.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/net/encryption/nbr_net_aes_encryption_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static const std::vector<uint8_t> kFuzzKey(36, 0x42);
  const int32_t type = 2 + data[0] % 4;
  nbr::NBRNetAesEncryptionInterface decryptor(type, kFuzzKey, false);
  auto block = std::make_shared<nbr::NBRCpuMemory>(size);
  if (size > 1)
    block->append(data + 1, size - 1);
  std::shared_ptr<nbr::NBRCpuMemory> out = decryptor.Decrypt(block);
  if (out && out != block && out->size() > block->size())
    __builtin_trap();  // clear text never outgrows its ciphertext
  return 0;
}
