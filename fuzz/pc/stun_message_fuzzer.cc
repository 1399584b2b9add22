// STUN messages from the network: the parse of each message variant, the
// write-back of a parsed message, and the integrity and fingerprint checks on
// the raw octets.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/stun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* octets = reinterpret_cast<const char*>(data);
  std::unique_ptr<vexo::StunMessage> messages[] = {
      std::make_unique<vexo::StunMessage>(),
      std::make_unique<vexo::IceMessage>(),
      std::make_unique<vexo::TurnMessage>(),
      std::make_unique<vexo::RelayMessage>(),
  };
  for (auto& msg : messages) {
    rtc::BufferReader reader(octets, size);
    if (!msg->Read(&reader))
      continue;
    rtc::BufferWriter writer;
    msg->Write(&writer);
    // Every parsed attribute can be copied through its own writer.
    for (const auto& attr : msg->attributes())
      vexo::CopyStunAttribute(*attr);
    msg->GetErrorCodeValue();
    msg->GetAddress(vexo::STUN_ATTR_MAPPED_ADDRESS);
  }
  vexo::StunMessage::ValidateMessageIntegrity(octets, size, "password");
  vexo::StunMessage::ValidateFingerprint(octets, size);
  return 0;
}
