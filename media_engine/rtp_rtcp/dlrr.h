// DLRR report block of an extended report (RFC 3611 section 4.5).
#ifndef MEDIA_ENGINE_RTP_RTCP_DLRR_H_
#define MEDIA_ENGINE_RTP_RTCP_DLRR_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

struct DlrrItem {
  DlrrItem() = default;
  DlrrItem(uint32_t ssrc, uint32_t last_rr, uint32_t delay)
      : ssrc(ssrc), last_rr(last_rr), delay_since_last_rr(delay) {}
  uint32_t ssrc = 0;
  uint32_t last_rr = 0;
  uint32_t delay_since_last_rr = 0;
};

class Dlrr {
 public:
  static constexpr uint8_t kBlockType = 5;

  // `buffer` points at the block header; `block_length_32bits` is its length
  // field and the caller checked that the block lies inside the packet.
  bool Parse(const uint8_t* buffer, uint16_t block_length_32bits);
  size_t BlockLength() const;
  void Create(uint8_t* buffer) const;

  void ClearItems() { sub_blocks_.clear(); }
  void AddDlrrItem(const DlrrItem& item) { sub_blocks_.push_back(item); }
  const std::vector<DlrrItem>& sub_blocks() const { return sub_blocks_; }
  bool empty() const { return sub_blocks_.empty(); }

 private:
  static constexpr size_t kSubBlockLength = 12;
  std::vector<DlrrItem> sub_blocks_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_DLRR_H_
