// Connectivity checks (USERNAME, PRIORITY, ICE-CONTROLLING,
// MESSAGE-INTEGRITY, FINGERPRINT) built and validated per second, next to
// bare OpenSSL HMAC-SHA1 plus CRC-32 over the same octets; and 1200-octet
// data packets per second from a UDP port through its connection to the
// connection's read signal.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/crc32.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/network.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "benchmark/benchmark.h"
#include "pc/ice/connection.h"
#include "pc/ports/stun_port.h"

namespace {

const char kStunBenchPassword[] = "abcdefghijklmnopqrstuvwx";

std::string BuildStunBenchCheck() {
  vexo::IceMessage msg;
  msg.SetType(vexo::STUN_BINDING_REQUEST);
  msg.SetTransactionID("0123456789ab");
  msg.AddAttribute(std::make_unique<vexo::StunOctetStringAttribute>(
      vexo::STUN_ATTR_USERNAME, "remoteufrag0001:localufrag00001"));
  msg.AddAttribute(std::make_unique<vexo::StunUInt32Attribute>(
      vexo::STUN_ATTR_PRIORITY, 1853824767));
  msg.AddAttribute(std::make_unique<vexo::StunUInt64Attribute>(
      vexo::STUN_ATTR_ICE_CONTROLLING, 0x1234567890abcdefull));
  msg.AddMessageIntegrity(kStunBenchPassword);
  msg.AddFingerprint();
  rtc::BufferWriter writer;
  msg.Write(&writer);
  return std::string(writer.Data(), writer.Length());
}

void BM_StunCheckBuild(benchmark::State& state) {
  for (auto _ : state) {
    std::string octets = BuildStunBenchCheck();
    benchmark::DoNotOptimize(octets);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunCheckBuild);

void BM_StunCheckValidate(benchmark::State& state) {
  const std::string octets = BuildStunBenchCheck();
  for (auto _ : state) {
    vexo::IceMessage msg;
    rtc::BufferReader reader(octets.data(), octets.size());
    bool ok =
        msg.Read(&reader) &&
        vexo::StunMessage::ValidateFingerprint(octets.data(), octets.size()) &&
        vexo::StunMessage::ValidateMessageIntegrity(
            octets.data(), octets.size(), kStunBenchPassword);
    if (!ok)
      state.SkipWithError("check does not validate");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunCheckValidate);

// The cryptographic floor: one HMAC-SHA1 and one CRC-32 over the octets a
// check covers.
void BM_BareHmacSha1PlusCrc32(benchmark::State& state) {
  const std::string octets = BuildStunBenchCheck();
  for (auto _ : state) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    HMAC(EVP_sha1(), kStunBenchPassword, sizeof(kStunBenchPassword) - 1,
         reinterpret_cast<const unsigned char*>(octets.data()),
         octets.size() - 32, mac, &mac_len);
    uint32_t crc = rtc::ComputeCrc32(octets.data(), octets.size() - 8);
    benchmark::DoNotOptimize(mac);
    benchmark::DoNotOptimize(crc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareHmacSha1PlusCrc32);

// Counts what reaches the connection's read signal.
class StunBenchReadCounter : public rtc::SignalReceiver {
 public:
  void OnRead(vexo::Connection*, const char*, size_t size, int64_t) {
    ++packets;
    octets += size;
  }
  uint64_t packets = 0;
  uint64_t octets = 0;
};

void BM_UdpPortDataToConnection(benchmark::State& state) {
  rtc::Thread* thread = rtc::Thread::Current();
  vexo::BasicPacketSocketFactory factory(thread);
  rtc::IPAddress ip;
  rtc::IPFromString("127.0.0.1", &ip);
  rtc::Network network("lo", "lo", ip, 8, rtc::ADAPTER_TYPE_ETHERNET);
  network.AddAddress(rtc::InterfaceAddress(ip));
  auto* port = new vexo::UDPPort(thread, &factory, &network, 0, 0, "ufrag",
                                 "password0123456789012345", "", false);
  if (!port->Init()) {
    state.SkipWithError("no UDP socket");
    delete port;
    return;
  }
  port->PrepareAddress();
  const rtc::SocketAddress remote("127.0.0.1", 9);
  vexo::Candidate candidate(1, "udp", remote, 1, "r", "p", "local", 0, "1");
  vexo::Connection* conn =
      port->CreateConnection(candidate, vexo::PortInterface::ORIGIN_MESSAGE);
  StunBenchReadCounter counter;
  conn->SignalReadPacket.Connect(&counter, &StunBenchReadCounter::OnRead);
  std::string packet(1200, '\0');
  packet[0] = static_cast<char>(0x80);
  packet[1] = 0x60;
  for (auto _ : state) {
    port->HandleIncomingPacket(port->socket(), packet.data(), packet.size(),
                               remote, -1);
  }
  if (counter.packets != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("packets lost on the way");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(counter.octets));
  port->Destroy();
  thread->ProcessMessages(0);
}
BENCHMARK(BM_UdpPortDataToConnection);

}  // namespace
