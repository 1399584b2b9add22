// Arbitrary datagrams as answers to the NAT probes' binding and change
// requests, from a probe server address, another one or a stranger. The
// transaction id of an outstanding request is written into the datagram
// (when it is long enough) so that the STUN parsing and the probe decisions
// are reached, not only the lookup.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/thread.h"
#include "stats/nat_probe/nat_filter_prober.h"
#include "stats/nat_probe/nat_mapping_prober.h"

namespace vexo {
namespace nat_probe_answer_fuzzer {

// Keeps the transaction ids of what the sessions send; sends nothing.
class CapturingSocket : public rtc::AsyncPacketSocket {
 public:
  rtc::SocketAddress GetLocalAddress() const override {
    return rtc::SocketAddress("10.0.0.5", 40000);
  }
  rtc::SocketAddress GetRemoteAddress() const override {
    return rtc::SocketAddress();
  }
  int Send(const void*, size_t size, const rtc::PacketOptions&) override {
    return static_cast<int>(size);
  }
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress&,
             const rtc::PacketOptions&) override {
    if (size >= 20)
      ids.emplace_back(static_cast<const char*>(data) + 8, 12);
    return static_cast<int>(size);
  }
  int Close() override { return 0; }
  State GetState() const override { return STATE_BOUND; }
  int GetOption(rtc::Socket::Option, int*) override { return -1; }
  int SetOption(rtc::Socket::Option, int) override { return -1; }
  int GetError() const override { return 0; }
  void SetError(int) override {}
  bool RebindToNetwork() override { return false; }

  std::vector<std::string> ids;
};

}  // namespace nat_probe_answer_fuzzer
}  // namespace vexo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vexo::nat_probe_answer_fuzzer::CapturingSocket;
  if (size < 2)
    return 0;
  // Not started: the result and timeout tasks are dropped.
  static vexo::TaskQueue* queue = new vexo::TaskQueue(-1, "fuzz_queue");
  rtc::Thread* network = rtc::Thread::Current();
  vexo::ProbeServerInfo info{"192.0.2.1", "192.0.2.2", 3478, 3479};
  const std::vector<rtc::IPAddress> local;
  const rtc::SocketAddress sources[] = {
      rtc::SocketAddress("192.0.2.1", 3478),
      rtc::SocketAddress("192.0.2.2", 3478),
      rtc::SocketAddress("192.0.2.1", 3479),
      rtc::SocketAddress("192.0.2.2", 3479),
      rtc::SocketAddress("198.51.100.1", 3478)};
  CapturingSocket socket;
  std::unique_ptr<vexo::ProbeSession> session;
  if (data[0] & 1) {
    auto filter = std::make_unique<vexo::BasicNatFilterProbeSession>(
        info, queue, network, &socket, &local, 1000);
    filter->Start();
    session = std::move(filter);
  } else {
    auto mapping = std::make_unique<vexo::BasicNatMappingProbeSession>(
        info, queue, network, &socket, &local, 1000);
    mapping->Start();
    session = std::move(mapping);
  }
  // The rest: datagrams, each a length octet, a source octet and the octets.
  size_t pos = 1;
  while (pos + 2 <= size) {
    size_t length = data[pos];
    const rtc::SocketAddress& from = sources[data[pos + 1] % 5];
    pos += 2;
    if (length > size - pos)
      length = size - pos;
    std::string packet(reinterpret_cast<const char*>(data) + pos, length);
    pos += length;
    if (packet.size() >= 20 && !socket.ids.empty())
      packet.replace(8, 12, socket.ids[data[0] / 2 % socket.ids.size()]);
    session->OnReadPacket(&socket, packet.data(), packet.size(), from, 0);
  }
  return 0;
}
