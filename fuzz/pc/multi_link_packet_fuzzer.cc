// Multi-link packets from the network: the input is a run of packets, each
// preceded by one length octet, fed to one receive window in turn. A
// delivered packet's payload is read whole so that a wrong length shows.
#include <stddef.h>
#include <stdint.h>

#include "pc/multi_link_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::MultiLinkReceiveWindow window;
  size_t pos = 0;
  unsigned sum = 0;
  while (pos < size) {
    const size_t len = data[pos++];
    const size_t take = len < size - pos ? len : size - pos;
    const uint8_t* packet = data + pos;
    const vexo::MultiLinkReceiveWindow::Result result =
        window.Receive(packet, take);
    if (result == vexo::MultiLinkReceiveWindow::Result::kFirst ||
        result == vexo::MultiLinkReceiveWindow::Result::kLatest ||
        result == vexo::MultiLinkReceiveWindow::Result::kNormal) {
      for (size_t i = vexo::kMultiLinkHeaderSize; i < take; ++i)
        sum += packet[i];
    }
    pos += take;
  }
  return static_cast<int>(sum & 0);
}
