// A relay server of the legacy relay protocol for the relay port and
// allocator tests.
#ifndef TESTS_PC_PORTS_RELAY_PORT_TEST_UTIL_H_
#define TESTS_PC_PORTS_RELAY_PORT_TEST_UTIL_H_

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "pc/ports/relay_port.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace relay_port_test_util {

// A relay server of the legacy protocol on a loopback UDP socket: answers
// allocate requests with the mapped address it is given, records send
// requests and raw datagrams, and answers lock requests as told.
class StubRelayServer : public rtc::SignalReceiver {
 public:
  enum Mode { kAnswer, kSilent, kError };

  StubRelayServer(rtc::Thread* thread, Mode mode) : mode_(mode) {
    socket_.reset(rtc::AsyncUDPSocket::Create(
        thread->socketserver(), rtc::SocketAddress("127.0.0.1", 0)));
    socket_->SignalReadPacket.Connect(this, &StubRelayServer::OnRead);
  }

  rtc::SocketAddress address() const { return socket_->GetLocalAddress(); }
  void set_mapped(const rtc::SocketAddress& mapped) { mapped_ = mapped; }
  void set_grant_lock(bool grant) { grant_lock_ = grant; }

  // A data indication from `source` to the last client.
  void SendDataIndication(const rtc::SocketAddress& source,
                          const std::string& data) {
    RelayMessage msg;
    msg.SetType(STUN_DATA_INDICATION);
    msg.AddAttribute(std::make_unique<StunOctetStringAttribute>(
        STUN_ATTR_MAGIC_COOKIE, kRelayMagicCookie, sizeof(kRelayMagicCookie)));
    auto src = StunAttribute::CreateAddress(STUN_ATTR_SOURCE_ADDRESS2);
    src->SetAddress(source);
    msg.AddAttribute(std::move(src));
    msg.AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_RELAY_DATA, data));
    SendRaw(port_test_util::WriteMessage(msg));
  }
  void SendRaw(const std::string& octets) {
    socket_->SendTo(octets.data(), octets.size(), client_,
                    rtc::PacketOptions());
  }

  struct SendRequest {
    rtc::SocketAddress destination;
    std::string data;
    bool lock;
  };
  std::vector<int64_t> allocate_times;
  std::vector<std::string> allocate_usernames;
  std::vector<SendRequest> sends;
  std::vector<std::string> raw;

 private:
  void OnRead(rtc::AsyncPacketSocket*,
              const char* data,
              size_t size,
              const rtc::SocketAddress& from,
              int64_t) {
    client_ = from;
    RelayMessage msg;
    rtc::BufferReader reader(data, size);
    if (size < 28 || !msg.Read(&reader)) {
      raw.emplace_back(data, size);
      return;
    }
    if (msg.type() == STUN_ALLOCATE_REQUEST) {
      allocate_times.push_back(rtc::TimeMillis());
      const StunOctetStringAttribute* user =
          msg.GetByteString(STUN_ATTR_USERNAME);
      allocate_usernames.push_back(user ? user->GetString() : "");
      if (mode_ == kSilent)
        return;
      RelayMessage response;
      response.SetTransactionID(msg.transaction_id());
      // Every relay message starts with the magic cookie attribute.
      response.AddAttribute(std::make_unique<StunOctetStringAttribute>(
          STUN_ATTR_MAGIC_COOKIE, kRelayMagicCookie,
          sizeof(kRelayMagicCookie)));
      if (mode_ == kError) {
        response.SetType(STUN_ALLOCATE_ERROR_RESPONSE);
        response.AddAttribute(std::make_unique<StunErrorCodeAttribute>(
            STUN_ATTR_ERROR_CODE, 500, "Server Error"));
      } else {
        response.SetType(STUN_ALLOCATE_RESPONSE);
        response.AddAttribute(std::make_unique<StunAddressAttribute>(
            STUN_ATTR_MAPPED_ADDRESS, mapped_));
      }
      SendRaw(port_test_util::WriteMessage(response));
    } else if (msg.type() == STUN_SEND_REQUEST) {
      const StunAddressAttribute* dest =
          msg.GetAddress(STUN_ATTR_DESTINATION_ADDRESS);
      const StunOctetStringAttribute* payload =
          msg.GetByteString(STUN_ATTR_RELAY_DATA);
      const StunUInt32Attribute* options = msg.GetUInt32(STUN_ATTR_OPTIONS);
      sends.push_back(
          SendRequest{dest ? dest->GetAddress() : rtc::SocketAddress(),
                      payload ? payload->GetString() : "", options != nullptr});
      if (options && grant_lock_) {
        RelayMessage response;
        response.SetType(STUN_SEND_RESPONSE);
        response.SetTransactionID(msg.transaction_id());
        response.AddAttribute(std::make_unique<StunOctetStringAttribute>(
            STUN_ATTR_MAGIC_COOKIE, kRelayMagicCookie,
            sizeof(kRelayMagicCookie)));
        response.AddAttribute(
            std::make_unique<StunUInt32Attribute>(STUN_ATTR_OPTIONS, 1));
        SendRaw(port_test_util::WriteMessage(response));
      }
    } else {
      raw.emplace_back(data, size);
    }
  }

  Mode mode_;
  std::unique_ptr<rtc::AsyncPacketSocket> socket_;
  rtc::SocketAddress mapped_{"198.51.100.7", 40000};
  rtc::SocketAddress client_;
  bool grant_lock_ = true;
};

}  // namespace relay_port_test_util
}  // namespace vexo

#endif  // TESTS_PC_PORTS_RELAY_PORT_TEST_UTIL_H_
