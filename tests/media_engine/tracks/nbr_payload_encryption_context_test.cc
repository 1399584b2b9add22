#include "media_engine/tracks/nbr_payload_encryption_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nbr {
namespace nbr_payload_encryption_context_test {

// Records each call as "<encrypt|decrypt> <video|audio>" and answers with a
// payload one octet longer (or null when told to refuse).
class RecordingCipher : public NBRCustomPayloadCipher {
 public:
  std::shared_ptr<NBRCpuMemory> EncryptPayload(
      bool video,
      const std::shared_ptr<NBRCpuMemory>& input) override {
    return Answer(std::string("encrypt ") + (video ? "video" : "audio"), input);
  }
  std::shared_ptr<NBRCpuMemory> DecryptPayload(
      bool video,
      const std::shared_ptr<NBRCpuMemory>& input) override {
    return Answer(std::string("decrypt ") + (video ? "video" : "audio"), input);
  }
  std::vector<std::string> calls;
  bool refuse = false;

 private:
  std::shared_ptr<NBRCpuMemory> Answer(
      const std::string& call,
      const std::shared_ptr<NBRCpuMemory>& input) {
    calls.push_back(call);
    if (refuse)
      return nullptr;
    auto out = std::make_shared<NBRCpuMemory>(input->size() + 1);
    out->set_size(input->size() + 1);
    return out;
  }
};

std::shared_ptr<NBRCpuMemory> Payload(size_t size) {
  auto memory = std::make_shared<NBRCpuMemory>(size);
  memory->set_size(size);
  return memory;
}

TEST(PayloadEncryptionContextTest, PayloadsGoThroughTheEnginesCipher) {
  RecordingCipher cipher;
  std::shared_ptr<NBRPayloadEncryptionContext> audio =
      NBRMakePayloadEncryptionContext(false, "mic", &cipher);
  std::shared_ptr<NBRPayloadEncryptionContext> video =
      NBRMakePayloadEncryptionContext(true, "cam", &cipher);
  std::shared_ptr<NBRCpuMemory> sealed = audio->Encrypt(Payload(10));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->size(), 11u);
  EXPECT_TRUE(video->Decrypt(Payload(3)));
  EXPECT_TRUE(video->Encrypt(Payload(3)));
  EXPECT_TRUE(audio->Decrypt(Payload(3)));
  EXPECT_EQ(cipher.calls,
            (std::vector<std::string>{"encrypt audio", "decrypt video",
                                      "encrypt video", "decrypt audio"}));
  // The cipher's refusal drops the payload.
  cipher.refuse = true;
  EXPECT_EQ(audio->Encrypt(Payload(10)), nullptr);
}

TEST(PayloadEncryptionContextTest, WithoutACipherEveryPayloadIsDropped) {
  std::shared_ptr<NBRPayloadEncryptionContext> audio =
      NBRMakePayloadEncryptionContext(false, "mic", nullptr);
  EXPECT_EQ(audio->Encrypt(Payload(10)), nullptr);
  EXPECT_EQ(audio->Decrypt(Payload(10)), nullptr);
}

}  // namespace nbr_payload_encryption_context_test
}  // namespace nbr
