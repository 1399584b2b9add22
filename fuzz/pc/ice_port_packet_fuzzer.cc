// Packets from the network as a UDP port sees them: to its connection or to
// the unknown-address checks, raw or wrapped as a binding message with a
// valid FINGERPRINT (and, when asked, a valid MESSAGE-INTEGRITY), so that the
// checks behind the fingerprint are reached.
//
// Input: octet 0 selects the route (bit 0: connection or unknown address;
// bit 1: raw or wrapped; bit 2: add integrity) and, when wrapped, octet 1
// selects the message type; the rest is the packet or the attributes.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/crc32.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/message_digest.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/ice/connection.h"
#include "pc/ports/stun_port.h"

namespace {

const char kIcePortFuzzPassword[] = "localpassword0123456789a";
const char kIcePortFuzzRemotePassword[] = "remotepassword0123456789";

void PutU16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v & 0xFF));
}

void PutU32(std::string* out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v >> 16));
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
}

void SetLength(std::string* msg) {
  const uint16_t len = static_cast<uint16_t>(msg->size() - 20);
  (*msg)[2] = static_cast<char>(len >> 8);
  (*msg)[3] = static_cast<char>(len & 0xFF);
}

std::string Wrap(uint8_t selector,
                 const uint8_t* attrs,
                 size_t size,
                 bool integrity,
                 const std::string& key) {
  static const uint16_t kTypes[] = {0x0001, 0x0101, 0x0111, 0x0011, 0x0003};
  std::string msg;
  PutU16(&msg, kTypes[selector % 5]);
  PutU16(&msg, 0);
  PutU32(&msg, 0x2112A442);
  msg.append("fuzztransact", 12);
  msg.append(reinterpret_cast<const char*>(attrs), size);
  while (msg.size() % 4)
    msg.push_back('\0');
  if (integrity) {
    msg.resize(msg.size() + 24);
    SetLength(&msg);
    const size_t mi_at = msg.size() - 24;
    msg[mi_at] = 0x00;
    msg[mi_at + 1] = 0x08;
    msg[mi_at + 2] = 0x00;
    msg[mi_at + 3] = 0x14;
    char mac[20];
    if (rtc::ComputeHmac("sha-1", key.data(), key.size(), msg.data(), mi_at,
                         mac, sizeof(mac)) == sizeof(mac)) {
      msg.replace(mi_at + 4, 20, mac, 20);
    }
  }
  msg.resize(msg.size() + 8);
  SetLength(&msg);
  const size_t fp_at = msg.size() - 8;
  msg[fp_at] = static_cast<char>(0x80);
  msg[fp_at + 1] = 0x28;
  msg[fp_at + 2] = 0x00;
  msg[fp_at + 3] = 0x04;
  const uint32_t crc = rtc::ComputeCrc32(msg.data(), fp_at) ^ 0x5354554E;
  std::string fp;
  PutU32(&fp, crc);
  msg.replace(fp_at + 4, 4, fp);
  return msg;
}

struct IcePortFuzzSetup {
  IcePortFuzzSetup()
      : thread(rtc::Thread::Current()),
        factory(thread),
        network("lo", "lo", Loopback(), 8, rtc::ADAPTER_TYPE_ETHERNET) {
    network.AddAddress(rtc::InterfaceAddress(Loopback()));
  }
  static rtc::IPAddress Loopback() {
    rtc::IPAddress ip;
    rtc::IPFromString("127.0.0.1", &ip);
    return ip;
  }
  rtc::Thread* thread;
  vexo::BasicPacketSocketFactory factory;
  rtc::Network network;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IcePortFuzzSetup* setup = new IcePortFuzzSetup();
  if (size < 2)
    return 0;
  auto* port =
      new vexo::UDPPort(setup->thread, &setup->factory, &setup->network, 0, 0,
                        "lfrag", kIcePortFuzzPassword, "", false);
  if (!port->Init()) {
    delete port;
    return 0;
  }
  port->SetIceRole((data[0] & 8) ? vexo::ICEROLE_CONTROLLED
                                 : vexo::ICEROLE_CONTROLLING);
  port->PrepareAddress();
  const rtc::SocketAddress remote("127.0.0.1", 9);
  vexo::Candidate candidate(1, "udp", remote, 1, "rfrag",
                            kIcePortFuzzRemotePassword, "local", 0, "1");
  vexo::Connection* conn =
      port->CreateConnection(candidate, vexo::PortInterface::ORIGIN_MESSAGE);
  if (conn)
    conn->Ping(0);
  const rtc::SocketAddress from =
      (data[0] & 1) ? remote : rtc::SocketAddress("127.0.0.1", 10);
  std::string packet;
  if (data[0] & 2) {
    const bool to_conn = (data[0] & 1) != 0;
    const std::string key = to_conn && data[1] % 5 != 0
                                ? kIcePortFuzzRemotePassword
                                : kIcePortFuzzPassword;
    packet = Wrap(data[1], data + 2, size - 2, (data[0] & 4) != 0, key);
  } else {
    packet.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  port->HandleIncomingPacket(port->socket(), packet.data(), packet.size(), from,
                             -1);
  if (conn)
    conn->UpdateState(0);
  port->Destroy();
  setup->thread->ProcessMessages(0);
  return 0;
}
