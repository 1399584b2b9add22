// Feeds arbitrary datagrams to KCP control blocks of every delivery mode and
// to the KCP access reply check. The first octet picks the mode; the rest is
// cut into datagrams, each preceded by one length octet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "room/kcp/kcp_core.h"
#include "room/kcp/kcp_get_access_client.h"

namespace {

int KcpFuzzOutput(const char*, int, vexo::KcpControlBlock*, void*) {
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t mode = data[0] & 3;
  vexo::KcpControlBlock* kcp =
      vexo::KcpCreate(data[0] >> 4, nullptr, mode < 2, (mode & 1) == 0);
  if (!kcp)
    return 0;
  vexo::KcpSetOutput(kcp, &KcpFuzzOutput);
  vexo::KcpNoDelay(kcp, 1, 10, 2, 1);
  vexo::KcpSetSkipWait(kcp, 30);
  size_t at = 1;
  uint32_t now = 0;
  std::vector<char> buffer(1 << 16);
  while (at < size) {
    size_t len = data[at++];
    if (len > size - at)
      len = size - at;
    const char* datagram = reinterpret_cast<const char*>(data + at);
    vexo::KcpInput(kcp, datagram, static_cast<long>(len));
    std::vector<char> kcp_part;
    vexo::kcp_access::UnwrapReply(datagram, len, &kcp_part);
    if (len > 0 && (datagram[0] & 1))
      vexo::KcpSend(kcp, datagram, static_cast<int>(len));
    now += 17;
    vexo::KcpUpdate(kcp, now);
    while (vexo::KcpRecv(kcp, buffer.data(), static_cast<int>(buffer.size())) >=
           0) {
    }
    at += len;
  }
  vexo::KcpRelease(kcp);
  return 0;
}
