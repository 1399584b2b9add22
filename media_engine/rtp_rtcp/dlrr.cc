#include "media_engine/rtp_rtcp/dlrr.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool Dlrr::Parse(const uint8_t* buffer, uint16_t block_length_32bits) {
  if (block_length_32bits % 3 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Invalid size for dlrr block.";
    return false;
  }
  size_t blocks_count = block_length_32bits / 3;
  const uint8_t* read_at = buffer + 4;
  sub_blocks_.resize(blocks_count);
  for (DlrrItem& sub_block : sub_blocks_) {
    sub_block.ssrc = ReadBe32(&read_at[0]);
    sub_block.last_rr = ReadBe32(&read_at[4]);
    sub_block.delay_since_last_rr = ReadBe32(&read_at[8]);
    read_at += kSubBlockLength;
  }
  return true;
}

size_t Dlrr::BlockLength() const {
  if (sub_blocks_.empty())
    return 0;
  return 4 + kSubBlockLength * sub_blocks_.size();
}

void Dlrr::Create(uint8_t* buffer) const {
  if (sub_blocks_.empty())
    return;
  buffer[0] = kBlockType;
  buffer[1] = 0;
  WriteBe16(&buffer[2], static_cast<uint16_t>(3 * sub_blocks_.size()));
  uint8_t* write_at = buffer + 4;
  for (const DlrrItem& sub_block : sub_blocks_) {
    WriteBe32(&write_at[0], sub_block.ssrc);
    WriteBe32(&write_at[4], sub_block.last_rr);
    WriteBe32(&write_at[8], sub_block.delay_since_last_rr);
    write_at += kSubBlockLength;
  }
}

}  // namespace nbr
