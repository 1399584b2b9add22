// Decoder performance notification (APP sub type 4, name PEF + counter).
#ifndef MEDIA_ENGINE_RTP_RTCP_PERFORMANCE_NOTIFY_H_
#define MEDIA_ENGINE_RTP_RTCP_PERFORMANCE_NOTIFY_H_

#include <string>
#include <vector>

#include "media_engine/rtp_rtcp/app.h"

namespace nbr {

struct PerformanceItem {
  uint32_t decoder_kind = 0;
  uint8_t level = 0;
  uint16_t size_k = 0;
};

class PerformanceNotify : public NamedApp {
 public:
  static constexpr uint8_t kSubType = 4;

  // Counter octet as the fourth name character; prefix PEF, sub type 4.
  void SetName(uint8_t counter);
  void AddItem(const std::string& decoder_name,
               int level_source,
               int size_source);
  bool Parse(const CommonHeader& packet);
  const std::vector<PerformanceItem>& items() const { return items_; }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  std::vector<PerformanceItem> items_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_PERFORMANCE_NOTIFY_H_
