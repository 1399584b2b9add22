#include "media_engine/tracks/nbr_payload_encryption_context.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_payload_encryption_context {

std::mutex& ContextMakerMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

NBRPayloadEncryptionContextMaker& ContextMaker() {
  static auto* maker = new NBRPayloadEncryptionContextMaker;
  return *maker;
}

// Once per operation: a media engine made without a cipher was asked for
// custom encryption, so its media is dropped.
void WarnNoCipher(const char* operation) {
  static std::atomic<bool> warned_encrypt{false};
  static std::atomic<bool> warned_decrypt{false};
  std::atomic<bool>& warned =
      operation[0] == 'E' ? warned_encrypt : warned_decrypt;
  if (warned.exchange(true))
    return;
  RTC_LOG_M(LM_ENGINE, LS_WARNING)
      << "payload encryption context without a custom cipher, " << operation
      << " drops the payload";
}

}  // namespace nbr_payload_encryption_context

NBRPayloadEncryptionContext::NBRPayloadEncryptionContext(bool video,
                                                         std::string stream_id,
                                                         void* custom_handler)
    : video_(video),
      stream_id_(std::move(stream_id)),
      custom_handler_(custom_handler) {}

NBRPayloadEncryptionContext::~NBRPayloadEncryptionContext() = default;

std::shared_ptr<NBRCpuMemory> NBRPayloadEncryptionContext::Encrypt(
    const std::shared_ptr<NBRCpuMemory>& input) {
  if (!custom_handler_) {
    nbr_payload_encryption_context::WarnNoCipher("Encrypt");
    return nullptr;
  }
  return static_cast<NBRCustomPayloadCipher*>(custom_handler_)
      ->EncryptPayload(video_, input);
}

std::shared_ptr<NBRCpuMemory> NBRPayloadEncryptionContext::Decrypt(
    const std::shared_ptr<NBRCpuMemory>& input) {
  if (!custom_handler_) {
    nbr_payload_encryption_context::WarnNoCipher("Decrypt");
    return nullptr;
  }
  return static_cast<NBRCustomPayloadCipher*>(custom_handler_)
      ->DecryptPayload(video_, input);
}

void NBRInstallPayloadEncryptionContextMaker(
    NBRPayloadEncryptionContextMaker maker) {
  std::lock_guard<std::mutex> lock(
      nbr_payload_encryption_context::ContextMakerMutex());
  nbr_payload_encryption_context::ContextMaker() = std::move(maker);
}

std::shared_ptr<NBRPayloadEncryptionContext> NBRMakePayloadEncryptionContext(
    bool video,
    const std::string& stream_id,
    void* custom_handler) {
  NBRPayloadEncryptionContextMaker maker;
  {
    std::lock_guard<std::mutex> lock(
        nbr_payload_encryption_context::ContextMakerMutex());
    maker = nbr_payload_encryption_context::ContextMaker();
  }
  if (maker) {
    if (std::shared_ptr<NBRPayloadEncryptionContext> context =
            maker(video, stream_id, custom_handler)) {
      return context;
    }
  }
  if (video) {
    return std::make_shared<NBRVideoPayloadEncryptionContext>(stream_id,
                                                              custom_handler);
  }
  return std::make_shared<NBRAudioPayloadEncryptionContext>(stream_id,
                                                            custom_handler);
}

}  // namespace nbr
