// Multi-link packets: copies of one packet sent over two candidate pairs,
// framed as marker 0xC8, a 16-bit big-endian sequence number, one reserved
// octet and then the packet itself. The writer frames outgoing packets; the
// receive window tells first copies from duplicates over the whole 16-bit
// sequence space.
#ifndef PC_ICE_MULTI_LINK_PACKET_H_
#define PC_ICE_MULTI_LINK_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexo {

constexpr uint8_t kMultiLinkMarker = 0xC8;
constexpr size_t kMultiLinkHeaderSize = 4;
// The send buffer's usual size; longer packets grow it.
constexpr size_t kMultiLinkSendBufferSize = 2048;

// Frames packets into one reused buffer.
class MultiLinkPacketWriter {
 public:
  MultiLinkPacketWriter();
  ~MultiLinkPacketWriter();

  // Frames `data` with the next sequence number (1 for the first packet,
  // wrapping after 65535). The result stays valid until the next call.
  const uint8_t* Frame(const void* data, size_t len);
  size_t framed_size() const { return framed_size_; }
  uint16_t last_sequence_number() const { return sequence_number_; }
  size_t buffer_capacity() const { return buffer_.size(); }

 private:
  std::vector<uint8_t> buffer_;
  size_t framed_size_ = 0;
  uint16_t sequence_number_ = 0;
};

// Duplicate detection over the 16-bit sequence space: one bit per sequence
// number, with the window's left half (32768 numbers behind the latest)
// cleared as the latest advances.
class MultiLinkReceiveWindow {
 public:
  enum class Result {
    kInvalid,    // three octets or fewer
    kFirst,      // the first packet seen; delivered
    kLatest,     // advanced the window; delivered
    kNormal,     // older than the latest, not seen before; delivered
    kDuplicate,  // seen before; dropped
  };

  MultiLinkReceiveWindow();
  ~MultiLinkReceiveWindow();

  // Reads the header of `data` (which must start with the marker to be a
  // multi-link packet; the caller checks it) and records its sequence number.
  // Delivered packets (kFirst, kLatest, kNormal) carry their payload at
  // data + kMultiLinkHeaderSize.
  Result Receive(const uint8_t* data, size_t len);

  uint16_t sequence_number() const { return sequence_number_; }
  uint16_t latest() const { return latest_; }
  uint16_t left_edge() const { return left_edge_; }
  int step() const { return step_; }
  bool started() const { return !bitmap_.empty(); }

 private:
  bool TestBit(uint16_t seq) const;
  void SetBit(uint16_t seq);
  void ClearBit(uint16_t seq);

  std::vector<uint8_t> bitmap_;
  uint16_t latest_ = 0;
  uint16_t left_edge_ = 0;
  uint16_t sequence_number_ = 0;
  int step_ = 0;
};

}  // namespace vexo

#endif  // PC_ICE_MULTI_LINK_PACKET_H_
