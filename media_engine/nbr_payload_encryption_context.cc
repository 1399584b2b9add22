#include "media_engine/nbr_payload_encryption_context.h"

#include <mutex>
#include <utility>

#include "base/engine/not_available.h"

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

}  // namespace nbr_payload_encryption_context

NBRPayloadEncryptionContext::NBRPayloadEncryptionContext(bool video,
                                                         std::string stream_id,
                                                         void* custom_handler)
    : video_(video),
      stream_id_(std::move(stream_id)),
      custom_handler_(custom_handler) {}

NBRPayloadEncryptionContext::~NBRPayloadEncryptionContext() = default;

std::shared_ptr<NBRCpuMemory> NBRPayloadEncryptionContext::Encrypt(
    const std::shared_ptr<NBRCpuMemory>& /*input*/) {
  return vexo::NotAvailable<std::shared_ptr<NBRCpuMemory>>(
      "payload encryption context", "Encrypt");
}

std::shared_ptr<NBRCpuMemory> NBRPayloadEncryptionContext::Decrypt(
    const std::shared_ptr<NBRCpuMemory>& /*input*/) {
  return vexo::NotAvailable<std::shared_ptr<NBRCpuMemory>>(
      "payload encryption context", "Decrypt");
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
