#include "media_engine/net/encryption/nbr_net_aes_encryption_interface.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "base/rtc/logging.h"

namespace nbr {
namespace nbr_net_aes_encryption_interface {

const EVP_CIPHER* CipherOf(int32_t type) {
  switch (type) {
    case NBRNetAesEncryptionInterface::kTypeAes128Cbc:
      return EVP_aes_128_cbc();
    case NBRNetAesEncryptionInterface::kTypeAes256Cbc:
      return EVP_aes_256_cbc();
    case NBRNetAesEncryptionInterface::kTypeAes128Ecb:
      return EVP_aes_128_ecb();
    case NBRNetAesEncryptionInterface::kTypeAes256Ecb:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

// The text of the library's oldest queued error (the queue is emptied).
std::string LibraryError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return "unknown";
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

}  // namespace nbr_net_aes_encryption_interface

namespace aesenc = nbr_net_aes_encryption_interface;

size_t NBRNetAesEncryptionInterface::KeyLengthOf(int32_t type) {
  const EVP_CIPHER* cipher = aesenc::CipherOf(type);
  return cipher ? static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)) : 0;
}

NBRNetAesEncryptionInterface::NBRNetAesEncryptionInterface(
    int32_t type,
    const std::vector<uint8_t>& key,
    bool encrypt)
    : encrypt_(encrypt), type_(type), cipher_(aesenc::CipherOf(type)) {
  // Never read past the configured key; complete it with zeros.
  if (!key.empty())
    memcpy(key_, key.data(), std::min(key.size(), sizeof(key_)));
  const size_t needed = KeyLengthOf(type);
  if (key.size() < needed) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "AES key of " << key.size() << " octets is shorter than the "
        << needed << " octets of encryption type " << type
        << "; completed with zeros";
  }
  if (type > kTypeAes256Ecb) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "unknown encryption type " << type
        << ": media is dropped rather than sent in the clear";
  }
  if (cipher_)
    iv_.assign(static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher_)), 0);
  Reset();
}

NBRNetAesEncryptionInterface::~NBRNetAesEncryptionInterface() {
  EVP_CIPHER_CTX_free(context_);
  OPENSSL_cleanse(key_, sizeof(key_));
  if (!iv_.empty())
    OPENSSL_cleanse(iv_.data(), iv_.size());
}

void NBRNetAesEncryptionInterface::Reset() {
  EVP_CIPHER_CTX_free(context_);
  context_ = nullptr;
  if (!cipher_)
    return;
  context_ = EVP_CIPHER_CTX_new();
  if (!context_)
    return;
  if (EVP_CipherInit_ex(context_, cipher_, nullptr, key_,
                        iv_.empty() ? nullptr : iv_.data(),
                        encrypt_ ? 1 : 0) != 1) {
    EVP_CIPHER_CTX_free(context_);
    context_ = nullptr;
  }
}

std::shared_ptr<NBRCpuMemory> NBRNetAesEncryptionInterface::Encrypt(
    const std::shared_ptr<NBRCpuMemory>& input) {
  if (type_ > kTypeAes256Ecb)
    return nullptr;
  if (!context_ || !input)
    return input;
  const size_t n = static_cast<size_t>(input->size());
  auto output = std::make_shared<NBRCpuMemory>(iv_.size() + n + 128);
  if (!output->mutable_data()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "AES encyption memory error";
    return nullptr;
  }
  uint8_t* out = output->mutable_data();
  if (!iv_.empty()) {
    if (RAND_bytes(iv_.data(), static_cast<int>(iv_.size())) != 1) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "AES encyption error no random IV: " << aesenc::LibraryError();
      return nullptr;
    }
    Reset();
    if (!context_) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "AES encyption error " << aesenc::LibraryError();
      return nullptr;
    }
    memcpy(out, iv_.data(), iv_.size());
  }
  int written = 0;
  if (EVP_CipherUpdate(context_, out + iv_.size(), &written,
                       n ? input->data() : out, static_cast<int>(n)) != 1) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "AES encyption error " << aesenc::LibraryError();
    Reset();
    return nullptr;
  }
  int final_written = 0;
  if (EVP_CipherFinal_ex(context_, out + iv_.size() + written,
                         &final_written) != 1) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "AES encyption final error " << aesenc::LibraryError();
    Reset();
    return nullptr;
  }
  output->set_size(iv_.size() + written + final_written);
  Reset();
  return output;
}

std::shared_ptr<NBRCpuMemory> NBRNetAesEncryptionInterface::Decrypt(
    const std::shared_ptr<NBRCpuMemory>& input) {
  if (type_ > kTypeAes256Ecb)
    return nullptr;
  if (!context_ || !input)
    return input;
  const size_t n = static_cast<size_t>(input->size());
  if (n < iv_.size()) {
    // A payload without its IV cannot be clear media of this stream:
    // handing it on would pass damaged or forged data as decrypted.
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "AES Decyption error payload of " << n
                                    << " octets is shorter than the IV";
    return nullptr;
  }
  if (!iv_.empty()) {
    memcpy(iv_.data(), input->data(), iv_.size());
    Reset();
    if (!context_) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "AES Decyption error " << aesenc::LibraryError();
      return nullptr;
    }
  }
  auto output = std::make_shared<NBRCpuMemory>(n + 16);
  if (!output->mutable_data()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "AES Decyption memory error";
    return nullptr;
  }
  uint8_t* out = output->mutable_data();
  int written = 0;
  const size_t body = n - iv_.size();
  if (EVP_CipherUpdate(context_, out, &written,
                       body ? input->data() + iv_.size() : out,
                       static_cast<int>(body)) != 1) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "AES Decyption error " << aesenc::LibraryError();
    Reset();
    return nullptr;
  }
  int final_written = 0;
  if (EVP_CipherFinal_ex(context_, out + written, &final_written) != 1) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "AES Decyption final error " << aesenc::LibraryError();
    Reset();
    return nullptr;
  }
  output->set_size(written + final_written);
  // ECB has no IV to reload: start the next payload from a fresh context.
  if (iv_.empty())
    Reset();
  return output;
}

std::shared_ptr<NBREncryptionProcessor> CreateEncryptionProcessor(
    int32_t type,
    const std::vector<uint8_t>& key,
    bool encrypt,
    std::shared_ptr<NBREncryptionProcessor> custom_adapter) {
  if (type <= 0)
    return nullptr;
  if (type > NBRNetAesEncryptionInterface::kTypeAes256Ecb && custom_adapter) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "unknown encryption type " << type
        << ": only the custom encryption handler acts";
    return custom_adapter;
  }
  std::shared_ptr<NBREncryptionProcessor> aes;
  if (type > 1)
    aes = std::make_shared<NBRNetAesEncryptionInterface>(type, key, encrypt);
  if (aes && custom_adapter)
    return std::make_shared<NBREncryptionChain>(aes, custom_adapter);
  return aes ? aes : custom_adapter;
}

}  // namespace nbr
