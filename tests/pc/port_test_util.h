// Test doubles of the port tests: a clock that moves only when told, a port
// kind whose "socket" records what it sends, and helpers that build the
// STUN messages a peer would send.
#ifndef TESTS_PC_PORT_TEST_UTIL_H_
#define TESTS_PC_PORT_TEST_UTIL_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/network.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"
#include "pc/ice/port.h"

namespace vexo {
namespace port_test_util {

class ManualClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return nanos_; }
  void AdvanceMs(int64_t ms) { nanos_ += ms * 1000000; }

 private:
  int64_t nanos_ = 1000000000000;
};

// Installs a ManualClock for the lifetime of the object.
class ScopedManualClock {
 public:
  ScopedManualClock() : previous_(rtc::SetInjectedClock(&clock_)) {}
  ~ScopedManualClock() { rtc::SetInjectedClock(previous_); }
  ManualClock& clock() { return clock_; }
  void AdvanceMs(int64_t ms) { clock_.AdvanceMs(ms); }

 private:
  ManualClock clock_;
  rtc::ClockInterface* previous_;
};

struct SentPacketCopy {
  std::string data;
  rtc::SocketAddress to;
  bool payload;
  int packet_type;
};

// A port kind on a pretend socket: SendTo records the packet and returns
// `send_result` (the packet size when it is 0).
class RecordingPort : public Port {
 public:
  RecordingPort(rtc::Thread* thread,
                rtc::Network* network,
                const rtc::SocketAddress& local,
                const std::string& ufrag,
                const std::string& password)
      : Port(thread, LOCAL_PORT_TYPE, nullptr, network, 0, 0, ufrag, password),
        local_(local) {}

  bool SupportsProtocol(const std::string& protocol) const override {
    return protocol == UDP_PROTOCOL_NAME;
  }
  void PrepareAddress() override {
    AddAddress(local_, local_, rtc::SocketAddress(), UDP_PROTOCOL_NAME, "", "",
               LOCAL_PORT_TYPE, ICE_TYPE_PREFERENCE_HOST, 0, true);
  }
  Connection* CreateConnection(const Candidate& remote,
                               CandidateOrigin /*origin*/) override {
    auto* conn = new ProxyConnection(this, 0, remote);
    AddOrReplaceConnection(conn);
    return conn;
  }
  int SetOption(rtc::Socket::Option, int) override { return 0; }
  int GetOption(rtc::Socket::Option, int*) override { return -1; }
  int GetError() override { return error; }
  ProtocolType GetProtocol() const override { return PROTO_UDP; }
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options,
             bool payload) override {
    sent.push_back(
        SentPacketCopy{std::string(static_cast<const char*>(data), size), addr,
                       payload, options.info_signaled_after_sent.packet_type});
    return send_result != 0 ? send_result : static_cast<int>(size);
  }

  // A packet from `addr`: to its connection when there is one, else to the
  // port's unknown-address handling.
  void Receive(const std::string& data, const rtc::SocketAddress& addr) {
    Connection* conn = GetConnection(addr);
    if (conn)
      conn->OnReadPacket(data.data(), data.size(), -1);
    else
      OnReadPacket(data.data(), data.size(), addr, PROTO_UDP);
  }

  using Port::AddAddress;
  using Port::AddOrReplaceConnection;
  using Port::OnReadPacket;

  std::vector<SentPacketCopy> sent;
  int send_result = 0;
  int error = 0;

 private:
  rtc::SocketAddress local_;
};

inline std::unique_ptr<IceMessage> ParseIce(const std::string& data) {
  auto msg = std::make_unique<IceMessage>();
  rtc::BufferReader reader(data.data(), data.size());
  if (!msg->Read(&reader))
    return nullptr;
  return msg;
}

inline std::string WriteMessage(const StunMessage& msg) {
  rtc::BufferWriter writer;
  if (!msg.Write(&writer))
    return std::string();
  return std::string(writer.Data(), writer.Length());
}

// A binding request as a peer sends it, before Seal; an empty `username`
// leaves USERNAME out.
inline std::unique_ptr<IceMessage> MakeBindingRequest(
    const std::string& username) {
  auto msg = std::make_unique<IceMessage>();
  msg->SetType(STUN_BINDING_REQUEST);
  msg->SetTransactionID("0123456789ab");
  if (!username.empty()) {
    msg->AddAttribute(std::make_unique<StunOctetStringAttribute>(
        STUN_ATTR_USERNAME, username));
  }
  return msg;
}

inline std::string Seal(IceMessage* msg, const std::string& password) {
  if (!password.empty())
    msg->AddMessageIntegrity(password);
  msg->AddFingerprint();
  return WriteMessage(*msg);
}

// A success response to the ping in `ping` (octets as sent), mapping to
// `mapped`, keyed with `password`.
inline std::string MakePingResponse(const std::string& ping,
                                    const rtc::SocketAddress& mapped,
                                    const std::string& password) {
  std::unique_ptr<IceMessage> request = ParseIce(ping);
  IceMessage response;
  response.SetType(STUN_BINDING_RESPONSE);
  response.SetTransactionID(request ? request->transaction_id()
                                    : std::string("000000000000"));
  response.AddAttribute(std::make_unique<StunXorAddressAttribute>(
      STUN_ATTR_XOR_MAPPED_ADDRESS, mapped));
  return Seal(&response, password);
}

inline std::string MakePingErrorResponse(const std::string& ping,
                                         int code,
                                         const std::string& password) {
  std::unique_ptr<IceMessage> request = ParseIce(ping);
  IceMessage response;
  response.SetType(STUN_BINDING_ERROR_RESPONSE);
  response.SetTransactionID(request ? request->transaction_id()
                                    : std::string("000000000000"));
  auto error = StunAttribute::CreateErrorCode();
  error->SetCode(code);
  error->SetReason("test");
  response.AddAttribute(std::move(error));
  return Seal(&response, password);
}

inline rtc::Network* NewLoopbackNetwork() {
  rtc::IPAddress ip;
  rtc::IPFromString("127.0.0.1", &ip);
  auto* network =
      new rtc::Network("lo", "lo", ip, 8, rtc::ADAPTER_TYPE_ETHERNET);
  network->AddAddress(rtc::InterfaceAddress(ip));
  network->set_id(7);
  return network;
}

// Sends a plain binding request from a blocking socket until the server at
// 127.0.0.1:`port` answers (bounded number of tries).
inline bool WaitForStunServer(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0)
    return false;
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  StunMessage request;
  request.SetType(STUN_BINDING_REQUEST);
  request.SetTransactionID("readinessxyz");
  const std::string octets = WriteMessage(request);
  bool answered = false;
  for (int i = 0; i < 100 && !answered; ++i) {
    sendto(fd, octets.data(), octets.size(), 0,
           reinterpret_cast<sockaddr*>(&to), sizeof(to));
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[1500];
      answered = recv(fd, buf, sizeof(buf), 0) > 0;
    }
  }
  close(fd);
  return answered;
}

}  // namespace port_test_util
}  // namespace vexo

#endif  // TESTS_PC_PORT_TEST_UTIL_H_
