#include "media_engine/rtp_rtcp/report_block.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool ReportBlock::Parse(const uint8_t* buffer, size_t length) {
  if (length < kLength) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "Report Block should be 24 bytes long";
    return false;
  }
  source_ssrc_ = ReadBe32(&buffer[0]);
  fraction_lost_ = buffer[4];
  uint32_t lost = ReadBe24(&buffer[5]);
  cumulative_lost_ = (lost & 0x800000) ? static_cast<int32_t>(lost) - 0x1000000
                                       : static_cast<int32_t>(lost);
  extended_high_seq_num_ = ReadBe32(&buffer[8]);
  jitter_ = ReadBe32(&buffer[12]);
  last_sr_ = ReadBe32(&buffer[16]);
  delay_since_last_sr_ = ReadBe32(&buffer[20]);
  return true;
}

void ReportBlock::Create(uint8_t* buffer) const {
  WriteBe32(&buffer[0], source_ssrc_);
  buffer[4] = fraction_lost_;
  WriteBe24(&buffer[5], static_cast<uint32_t>(cumulative_lost_) & 0xFFFFFF);
  WriteBe32(&buffer[8], extended_high_seq_num_);
  WriteBe32(&buffer[12], jitter_);
  WriteBe32(&buffer[16], last_sr_);
  WriteBe32(&buffer[20], delay_since_last_sr_);
}

bool ReportBlock::SetCumulativeLost(int32_t cumulative_lost) {
  if (cumulative_lost < -(1 << 23) || cumulative_lost > (1 << 23) - 1) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Cumulative lost is too big to fit into Report Block";
    return false;
  }
  cumulative_lost_ = cumulative_lost;
  return true;
}

uint32_t ReportBlock::cumulative_lost() const {
  if (cumulative_lost_ < 0) {
    RTC_LOG_M(LM_NETWORK, LS_VERBOSE)
        << "Ignoring negative value of cumulative_lost";
    return 0;
  }
  return static_cast<uint32_t>(cumulative_lost_);
}

}  // namespace nbr
