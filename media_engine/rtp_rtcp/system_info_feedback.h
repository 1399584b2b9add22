// System information feedback (APP sub type 8, name SYS + counter): typed
// 16-bit values of the sender's load (1 process CPU x100, 2 system CPU
// x100, 3 memory footprint in MiB).
#ifndef MEDIA_ENGINE_RTP_RTCP_SYSTEM_INFO_FEEDBACK_H_
#define MEDIA_ENGINE_RTP_RTCP_SYSTEM_INFO_FEEDBACK_H_

#include <vector>

#include "media_engine/rtp_rtcp/app.h"

namespace nbr {

class SystemInfoFeedback : public NamedApp {
 public:
  struct Item {
    uint16_t type = 0;
    uint16_t value = 0;
  };
  static constexpr uint8_t kSubType = 8;
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

  void SetCounter(uint8_t counter);
  // Type 0 is ignored.
  void AddItem(uint16_t type, uint16_t value);
  uint32_t ValueOf(uint16_t type) const;
  uint32_t ProcessCpu() const { return ValueOf(1); }
  uint32_t SystemCpu() const { return ValueOf(2); }
  uint32_t MemoryMb() const { return ValueOf(3); }
  const std::vector<Item>& items() const { return items_; }

  bool Parse(const CommonHeader& packet);
  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  std::vector<Item> items_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_SYSTEM_INFO_FEEDBACK_H_
