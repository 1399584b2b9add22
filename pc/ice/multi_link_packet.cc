#include "pc/ice/multi_link_packet.h"

#include <cstring>

namespace vexo {

namespace {
constexpr size_t kMultiLinkBitmapOctets = 65536 / 8;
constexpr uint16_t kMultiLinkHalfSpace = 32768;
}  // namespace

MultiLinkPacketWriter::MultiLinkPacketWriter() = default;
MultiLinkPacketWriter::~MultiLinkPacketWriter() = default;

const uint8_t* MultiLinkPacketWriter::Frame(const void* data, size_t len) {
  // A packet longer than the usual buffer grows it; the framing stays the
  // same whatever the size.
  const size_t needed = len + kMultiLinkHeaderSize;
  if (buffer_.empty() || buffer_.size() < needed) {
    buffer_.resize(
        needed > kMultiLinkSendBufferSize ? needed : kMultiLinkSendBufferSize);
    buffer_[0] = kMultiLinkMarker;
  }
  ++sequence_number_;
  buffer_[1] = static_cast<uint8_t>(sequence_number_ >> 8);
  buffer_[2] = static_cast<uint8_t>(sequence_number_ & 0xFF);
  buffer_[3] = 0;
  if (len > 0)
    std::memcpy(buffer_.data() + kMultiLinkHeaderSize, data, len);
  framed_size_ = needed;
  return buffer_.data();
}

MultiLinkReceiveWindow::MultiLinkReceiveWindow() = default;
MultiLinkReceiveWindow::~MultiLinkReceiveWindow() = default;

bool MultiLinkReceiveWindow::TestBit(uint16_t seq) const {
  return (bitmap_[seq >> 3] >> (seq & 7)) & 1;
}

void MultiLinkReceiveWindow::SetBit(uint16_t seq) {
  bitmap_[seq >> 3] |= static_cast<uint8_t>(1u << (seq & 7));
}

void MultiLinkReceiveWindow::ClearBit(uint16_t seq) {
  bitmap_[seq >> 3] &= static_cast<uint8_t>(~(1u << (seq & 7)));
}

MultiLinkReceiveWindow::Result MultiLinkReceiveWindow::Receive(
    const uint8_t* data,
    size_t len) {
  if (data == nullptr || len <= 3)
    return Result::kInvalid;
  const uint16_t seq = static_cast<uint16_t>((data[1] << 8) | data[2]);
  sequence_number_ = seq;
  step_ = 0;
  Result delivered = Result::kNormal;
  if (bitmap_.empty()) {
    bitmap_.assign(kMultiLinkBitmapOctets, 0);
    latest_ = seq;
    left_edge_ = static_cast<uint16_t>(seq - kMultiLinkHalfSpace);
    delivered = Result::kFirst;
  } else {
    step_ = static_cast<int16_t>(static_cast<uint16_t>(seq - latest_));
    if (step_ > 0) {
      // Whole octets at a time where the range allows: a peer jumping far
      // ahead costs a few kilobytes of clearing, not tens of thousands of
      // single-bit steps.
      int i = 0;
      while (i < step_) {
        const uint16_t seq_i = static_cast<uint16_t>(left_edge_ + i);
        if ((seq_i & 7) == 0 && step_ - i >= 8) {
          bitmap_[seq_i >> 3] = 0;
          i += 8;
        } else {
          ClearBit(seq_i);
          ++i;
        }
      }
      latest_ = seq;
      left_edge_ = static_cast<uint16_t>(seq - kMultiLinkHalfSpace);
      delivered = Result::kLatest;
    }
  }
  if (TestBit(seq))
    return Result::kDuplicate;
  SetBit(seq);
  return delivered;
}

}  // namespace vexo
