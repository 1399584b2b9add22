// Packets from a TURN server as a ready TURN port sees them: ChannelData
// (the length field against the octets given, the channel lookup), Data
// indications (peer address, permission, DATA) and answers to the port's
// pending requests. The port is made ready by a scripted 401 challenge and
// allocate success on a socket that sends nothing, and has one peer entry
// (channel 0x4000) with a connection.
//
// Input: octet 0 selects the framing (0: raw; 1: ChannelData header on
// channel 0x4000 with the right length; 2: Data indication from the peer
// with the rest as attributes after XOR-PEER-ADDRESS); the rest is the
// packet or its body.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/ice/connection.h"
#include "pc/ports/turn_port.h"

namespace {

const char kTurnFuzzUser[] = "fuzzuser";
const char kTurnFuzzPassword[] = "fuzzpassword";
const char kTurnFuzzRealm[] = "fuzzrealm";

// Keeps the last packet the port sent; sends nothing.
class TurnFuzzSocket : public rtc::AsyncPacketSocket {
 public:
  rtc::SocketAddress GetLocalAddress() const override {
    return rtc::SocketAddress("127.0.0.1", 50000);
  }
  rtc::SocketAddress GetRemoteAddress() const override {
    return rtc::SocketAddress();
  }
  int Send(const void* pv, size_t cb, const rtc::PacketOptions& o) override {
    return SendTo(pv, cb, rtc::SocketAddress(), o);
  }
  int SendTo(const void* pv,
             size_t cb,
             const rtc::SocketAddress&,
             const rtc::PacketOptions&) override {
    last.assign(static_cast<const char*>(pv), cb);
    return static_cast<int>(cb);
  }
  int Close() override { return 0; }
  State GetState() const override { return STATE_BOUND; }
  int GetOption(rtc::Socket::Option, int*) override { return -1; }
  int SetOption(rtc::Socket::Option, int) override { return 0; }
  int GetError() const override { return 0; }
  void SetError(int) override {}
  bool RebindToNetwork() override { return false; }

  std::string last;
};

struct TurnFuzzSetup {
  TurnFuzzSetup()
      : thread(rtc::Thread::Current()),
        factory(thread),
        network("lo", "lo", Loopback(), 8, rtc::ADAPTER_TYPE_ETHERNET) {
    network.AddAddress(rtc::InterfaceAddress(Loopback()));
    vexo::ComputeStunCredentialHash(kTurnFuzzUser, kTurnFuzzRealm,
                                    kTurnFuzzPassword, &key);
  }
  static rtc::IPAddress Loopback() {
    rtc::IPAddress ip;
    rtc::IPFromString("127.0.0.1", &ip);
    return ip;
  }
  rtc::Thread* thread;
  vexo::BasicPacketSocketFactory factory;
  rtc::Network network;
  std::string key;
};

std::string TurnFuzzWrite(const vexo::StunMessage& msg) {
  rtc::BufferWriter writer;
  msg.Write(&writer);
  return std::string(writer.Data(), writer.Length());
}

// An answer to the last request the socket saw.
std::string TurnFuzzAnswer(const std::string& request_octets,
                           bool challenge,
                           const std::string& key) {
  vexo::TurnMessage request;
  rtc::BufferReader reader(request_octets.data(), request_octets.size());
  if (!request.Read(&reader))
    return std::string();
  vexo::TurnMessage answer;
  answer.SetTransactionID(request.transaction_id());
  if (challenge) {
    answer.SetType(vexo::STUN_ALLOCATE_ERROR_RESPONSE);
    auto error = vexo::StunAttribute::CreateErrorCode();
    error->SetCode(401);
    answer.AddAttribute(std::move(error));
    answer.AddAttribute(std::make_unique<vexo::StunOctetStringAttribute>(
        vexo::STUN_ATTR_REALM, kTurnFuzzRealm));
    answer.AddAttribute(std::make_unique<vexo::StunOctetStringAttribute>(
        vexo::STUN_ATTR_NONCE, "fuzznonce"));
  } else {
    answer.SetType(vexo::STUN_ALLOCATE_RESPONSE);
    answer.AddAttribute(std::make_unique<vexo::StunXorAddressAttribute>(
        vexo::STUN_ATTR_XOR_MAPPED_ADDRESS,
        rtc::SocketAddress("127.0.0.1", 50000)));
    answer.AddAttribute(std::make_unique<vexo::StunXorAddressAttribute>(
        vexo::STUN_ATTR_XOR_RELAYED_ADDRESS,
        rtc::SocketAddress("127.0.0.1", 60000)));
    answer.AddAttribute(std::make_unique<vexo::StunUInt32Attribute>(
        vexo::STUN_ATTR_TURN_LIFETIME, 600));
    answer.AddMessageIntegrity(key.data(), key.size());
  }
  return TurnFuzzWrite(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TurnFuzzSetup* setup = new TurnFuzzSetup();
  if (size < 1)
    return 0;
  const rtc::SocketAddress server("127.0.0.1", 3478);
  const rtc::SocketAddress peer("127.0.0.1", 40000);
  TurnFuzzSocket socket;
  auto* port = new vexo::TurnPort(
      setup->thread, &setup->factory, &setup->network, &socket, "lfrag",
      "localpassword0123456789a",
      vexo::ProtocolAddress(server, vexo::PROTO_UDP),
      vexo::RelayCredentials(kTurnFuzzUser, kTurnFuzzPassword), 0, "", nullptr);
  port->PrepareAddress();
  for (bool challenge : {true, false}) {
    const std::string answer =
        TurnFuzzAnswer(socket.last, challenge, setup->key);
    port->HandleIncomingPacket(&socket, answer.data(), answer.size(), server,
                               -1);
  }
  vexo::Candidate candidate;
  candidate.set_address(peer);
  candidate.set_protocol("udp");
  candidate.set_type("local");
  candidate.set_component(1);
  port->CreateConnection(candidate, vexo::PortInterface::ORIGIN_MESSAGE);

  const char* body = reinterpret_cast<const char*>(data + 1);
  const size_t body_size = size - 1;
  std::string packet;
  switch (data[0] % 3) {
    case 1: {
      const size_t len = body_size > 0xFFFF ? 0xFFFF : body_size;
      packet.push_back(0x40);
      packet.push_back(0x00);
      packet.push_back(static_cast<char>(len >> 8));
      packet.push_back(static_cast<char>(len & 0xFF));
      packet.append(body, body_size);
      break;
    }
    case 2: {
      vexo::TurnMessage indication;
      indication.SetType(vexo::TURN_DATA_INDICATION);
      indication.SetTransactionID("fuzztransact");
      indication.AddAttribute(std::make_unique<vexo::StunXorAddressAttribute>(
          vexo::STUN_ATTR_XOR_PEER_ADDRESS, peer));
      packet = TurnFuzzWrite(indication);
      packet.append(body, body_size);
      // The header's length covers what was appended.
      const size_t len = packet.size() - 20;
      packet[2] = static_cast<char>((len >> 8) & 0xFF);
      packet[3] = static_cast<char>(len & 0xFF);
      break;
    }
    default:
      packet.assign(body, body_size);
  }
  port->HandleIncomingPacket(&socket, packet.data(), packet.size(), server, -1);
  port->Destroy();
  setup->thread->ProcessMessages(0);
  return 0;
}
