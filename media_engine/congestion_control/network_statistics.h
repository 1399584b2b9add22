// Condenses the RTCP report blocks the remote side sends, with the rtt and
// the max-loss value that come with them, into windowed loss, rtt and
// remote-indicator values over the last 10 s, read as one packed summary.
//
// A loss sample is taken once the reports since the last sample advanced the
// streams by at least 20 packets: the loss is the packet-weighted average of
// the blocks' fractions lost (1/255 units), rounded up to a multiple of 10.
// The sums are 64-bit, since a single block may advance a stream by up to
// 2^31 - 1 packets.
//
// Threads: the controller's RTCP path writes, other threads read Summary;
// both take the object's recursive lock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NETWORK_STATISTICS_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NETWORK_STATISTICS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "base/rtc/critical_section.h"
#include "media_engine/rtp_rtcp/report_block.h"

namespace nbr {

// 8 octets, in this order.
struct NetworkStatisticsSummary {
  uint8_t indicator_max1 = 0;
  uint8_t indicator_max2 = 0;
  uint8_t indicator_max3 = 0;
  uint8_t reserved = 0;
  uint16_t smoothed_rtt_ms = 1;
  uint8_t average_loss = 0;
  uint8_t max_loss = 0;
};
static_assert(sizeof(NetworkStatisticsSummary) == 8, "the summary is 8 octets");

struct LossSample {
  int64_t time_ms = -1;
  int32_t loss = 0;
  int64_t packets = 0;
};

class NetworkStatistics {
 public:
  static constexpr size_t kWindowSize = 10;
  // A sample older than this many ms leaves the windows.
  static constexpr int64_t kWindowMs = 9999;
  static constexpr int64_t kMinPackets = 20;

  NetworkStatistics() = default;
  NetworkStatistics(const NetworkStatistics&) = delete;
  NetworkStatistics& operator=(const NetworkStatistics&) = delete;

  // `rtt_ms` and `max_loss_value` are 0 when the receive node has none.
  void OnReportBlocks(const std::vector<ReportBlock>& blocks,
                      int64_t rtt_ms,
                      uint32_t max_loss_value,
                      int64_t now_ms);

  NetworkStatisticsSummary Summary() const;

 private:
  struct IndicatorSample {
    int64_t time_ms = -1;
    uint8_t values[3] = {0, 0, 0};
  };
  struct RttSample {
    int64_t time_ms = -1;
    int32_t value = 1;
  };

  void AddLossSample(const LossSample& sample, int64_t now_ms);
  void AddIndicatorSample(const IndicatorSample& sample, int64_t now_ms);
  void AddRttSample(const RttSample& sample, int64_t now_ms);

  rtc::CriticalSection lock_;
  std::map<uint32_t, uint32_t> sequence_numbers_;
  std::deque<LossSample> loss_window_;
  std::deque<IndicatorSample> indicator_window_;
  std::deque<RttSample> rtt_window_;
  int32_t max_loss_ = 0;
  int32_t average_loss_ = 0;
  uint8_t indicator_max_[3] = {0, 0, 0};
  int32_t smoothed_rtt_ms_ = 1;
  // Sums since the last loss sample.
  int64_t weighted_loss_ = 0;
  int64_t packets_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NETWORK_STATISTICS_H_
