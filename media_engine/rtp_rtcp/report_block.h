// One RTCP reception report block (RFC 3550 section 6.4.1), 24 octets.
#ifndef MEDIA_ENGINE_RTP_RTCP_REPORT_BLOCK_H_
#define MEDIA_ENGINE_RTP_RTCP_REPORT_BLOCK_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

class ReportBlock {
 public:
  static constexpr size_t kLength = 24;

  ReportBlock() = default;

  // False (with an error line) when fewer than 24 octets are given.
  bool Parse(const uint8_t* buffer, size_t length);
  // Writes 24 octets.
  void Create(uint8_t* buffer) const;

  void SetMediaSsrc(uint32_t ssrc) { source_ssrc_ = ssrc; }
  void SetFractionLost(uint8_t fraction_lost) {
    fraction_lost_ = fraction_lost;
  }
  // False when the value does not fit 24 signed bits.
  bool SetCumulativeLost(int32_t cumulative_lost);
  void SetExtHighestSeqNum(uint32_t ext_highest_seq_num) {
    extended_high_seq_num_ = ext_highest_seq_num;
  }
  void SetJitter(uint32_t jitter) { jitter_ = jitter; }
  void SetLastSr(uint32_t last_sr) { last_sr_ = last_sr; }
  void SetDelayLastSr(uint32_t delay_last_sr) {
    delay_since_last_sr_ = delay_last_sr;
  }

  uint32_t source_ssrc() const { return source_ssrc_; }
  uint8_t fraction_lost() const { return fraction_lost_; }
  int32_t cumulative_lost_signed() const { return cumulative_lost_; }
  // Negative values read as 0.
  uint32_t cumulative_lost() const;
  uint32_t extended_high_seq_num() const { return extended_high_seq_num_; }
  uint32_t jitter() const { return jitter_; }
  uint32_t last_sr() const { return last_sr_; }
  uint32_t delay_since_last_sr() const { return delay_since_last_sr_; }

 private:
  uint32_t source_ssrc_ = 0;
  uint8_t fraction_lost_ = 0;
  int32_t cumulative_lost_ = 0;
  uint32_t extended_high_seq_num_ = 0;
  uint32_t jitter_ = 0;
  uint32_t last_sr_ = 0;
  uint32_t delay_since_last_sr_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_REPORT_BLOCK_H_
