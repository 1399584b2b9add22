// Multi-link packets from the network: the input is a run of packets, each
// preceded by one length octet, fed to one receive window in turn. Every
// verdict is checked against a plain one-bit-at-a-time model of the window,
// and a delivered packet's payload is read whole so that a wrong length
// shows.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <vector>

#include "pc/ice/multi_link_packet.h"

namespace {

using MultiLinkFuzzResult = vexo::MultiLinkReceiveWindow::Result;

// The window as the algorithm states it, without shortcuts.
class MultiLinkFuzzModel {
 public:
  MultiLinkFuzzResult Receive(const uint8_t* data, size_t len) {
    if (len <= 3)
      return MultiLinkFuzzResult::kInvalid;
    const uint16_t seq = static_cast<uint16_t>((data[1] << 8) | data[2]);
    MultiLinkFuzzResult delivered = MultiLinkFuzzResult::kNormal;
    if (bits_.empty()) {
      bits_.assign(65536, false);
      latest_ = seq;
      left_ = static_cast<uint16_t>(seq - 32768);
      delivered = MultiLinkFuzzResult::kFirst;
    } else {
      const int step =
          static_cast<int16_t>(static_cast<uint16_t>(seq - latest_));
      if (step > 0) {
        for (int i = 0; i < step; ++i)
          bits_[static_cast<uint16_t>(left_ + i)] = false;
        latest_ = seq;
        left_ = static_cast<uint16_t>(seq - 32768);
        delivered = MultiLinkFuzzResult::kLatest;
      }
    }
    if (bits_[seq])
      return MultiLinkFuzzResult::kDuplicate;
    bits_[seq] = true;
    return delivered;
  }

 private:
  std::vector<bool> bits_;
  uint16_t latest_ = 0;
  uint16_t left_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::MultiLinkReceiveWindow window;
  MultiLinkFuzzModel model;
  size_t pos = 0;
  unsigned sum = 0;
  while (pos < size) {
    const size_t len = data[pos++];
    const size_t take = len < size - pos ? len : size - pos;
    const uint8_t* packet = data + pos;
    const MultiLinkFuzzResult result = window.Receive(packet, take);
    if (result != model.Receive(packet, take))
      std::abort();
    if (result == MultiLinkFuzzResult::kFirst ||
        result == MultiLinkFuzzResult::kLatest ||
        result == MultiLinkFuzzResult::kNormal) {
      for (size_t i = vexo::kMultiLinkHeaderSize; i < take; ++i)
        sum += packet[i];
    }
    pos += take;
  }
  return static_cast<int>(sum & 0);
}
