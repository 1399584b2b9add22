// Test doubles of the TURN port tests: a packet socket that records what is
// sent through it, and helpers that read the recorded TURN messages and
// build the answers a TURN server gives.
#ifndef TESTS_PC_PORTS_TURN_PORT_TEST_UTIL_H_
#define TESTS_PC_PORTS_TURN_PORT_TEST_UTIL_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/stun.h"

namespace vexo {
namespace turn_port_test_util {

struct RecordedPacket {
  std::string data;
  rtc::SocketAddress to;
  rtc::PacketOptions options;
};

// A bound UDP-like socket that sends nothing on the wire.
class RecordingSocket : public rtc::AsyncPacketSocket {
 public:
  explicit RecordingSocket(const rtc::SocketAddress& local) : local_(local) {}

  rtc::SocketAddress GetLocalAddress() const override { return local_; }
  rtc::SocketAddress GetRemoteAddress() const override {
    return rtc::SocketAddress();
  }
  int Send(const void* pv, size_t cb, const rtc::PacketOptions& o) override {
    return SendTo(pv, cb, rtc::SocketAddress(), o);
  }
  int SendTo(const void* pv,
             size_t cb,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options) override {
    if (fail_sends)
      return -1;
    sent.push_back(RecordedPacket{std::string(static_cast<const char*>(pv), cb),
                                  addr, options});
    return static_cast<int>(cb);
  }
  int Close() override { return 0; }
  State GetState() const override { return STATE_BOUND; }
  int GetOption(rtc::Socket::Option, int* value) override {
    *value = 0;
    return 0;
  }
  int SetOption(rtc::Socket::Option opt, int value) override {
    options_set.push_back({opt, value});
    return 0;
  }
  int GetError() const override { return 0; }
  void SetError(int) override {}
  bool RebindToNetwork() override { return false; }

  std::vector<RecordedPacket> sent;
  std::vector<std::pair<rtc::Socket::Option, int>> options_set;
  bool fail_sends = false;

 private:
  rtc::SocketAddress local_;
};

inline std::unique_ptr<TurnMessage> ParseTurn(const std::string& data) {
  auto msg = std::make_unique<TurnMessage>();
  rtc::BufferReader reader(data.data(), data.size());
  if (!msg->Read(&reader))
    return nullptr;
  return msg;
}

inline std::string Write(const StunMessage& msg) {
  rtc::BufferWriter writer;
  if (!msg.Write(&writer))
    return std::string();
  return std::string(writer.Data(), writer.Length());
}

inline std::string LongTermKey(const std::string& user,
                               const std::string& realm,
                               const std::string& password) {
  std::string key;
  ComputeStunCredentialHash(user, realm, password, &key);
  return key;
}

// An answer to `request` of `type`; `fill` adds attributes; a non-empty
// `key` adds MESSAGE-INTEGRITY.
inline std::string Answer(const StunMessage& request,
                          int type,
                          const std::function<void(TurnMessage*)>& fill,
                          const std::string& key) {
  TurnMessage answer;
  answer.SetType(type);
  answer.SetTransactionID(request.transaction_id());
  if (fill)
    fill(&answer);
  if (!key.empty())
    answer.AddMessageIntegrity(key.data(), key.size());
  return Write(answer);
}

inline void AddErrorCode(TurnMessage* msg, int code) {
  auto error = StunAttribute::CreateErrorCode();
  error->SetCode(code);
  error->SetReason("test");
  msg->AddAttribute(std::move(error));
}

inline void AddString(TurnMessage* msg, int type, const std::string& value) {
  msg->AddAttribute(std::make_unique<StunOctetStringAttribute>(type, value));
}

inline void AddXorAddress(TurnMessage* msg,
                          int type,
                          const rtc::SocketAddress& addr) {
  msg->AddAttribute(std::make_unique<StunXorAddressAttribute>(
      static_cast<uint16_t>(type), addr));
}

inline void AddAddress(TurnMessage* msg,
                       int type,
                       const rtc::SocketAddress& addr) {
  msg->AddAttribute(std::make_unique<StunAddressAttribute>(
      static_cast<uint16_t>(type), addr));
}

inline void AddUInt32(TurnMessage* msg, int type, uint32_t value) {
  msg->AddAttribute(std::make_unique<StunUInt32Attribute>(
      static_cast<uint16_t>(type), value));
}

inline std::string ChannelData(int channel, const std::string& payload) {
  std::string out;
  out.push_back(static_cast<char>(channel >> 8));
  out.push_back(static_cast<char>(channel & 0xFF));
  out.push_back(static_cast<char>(payload.size() >> 8));
  out.push_back(static_cast<char>(payload.size() & 0xFF));
  return out + payload;
}

}  // namespace turn_port_test_util
}  // namespace vexo

#endif  // TESTS_PC_PORTS_TURN_PORT_TEST_UTIL_H_
