// The allocator set-up the congestion-control benchmarks share: one audio
// sub-pipeline and the rest alternating video and screen, the link at 5 %
// loss and 150 ms round trip, 100 ms between updates.
#ifndef BENCH_CONGESTION_CONTROL_ALLOCATOR_BENCH_RIG_H_
#define BENCH_CONGESTION_CONTROL_ALLOCATOR_BENCH_RIG_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "media_engine/congestion_control/nbr_network_bwa.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/net/nbr_session_observer.h"

namespace nbr_bench {

class AllocatorBenchRig {
 public:
  AllocatorBenchRig(uint8_t desired_bwa, int sub_pipelines)
      : bwa_(MakeConfig(desired_bwa),
             std::make_shared<nbr::ReportBlockStatistics>(),
             std::make_shared<nbr::NetworkStatistics>()) {
    for (int i = 0; i < sub_pipelines; ++i) {
      const int32_t media_type = i == 0 ? 1 : (i % 2 ? 2 : 4);
      auto observer =
          std::make_shared<nbr::NBRSessionObserver>(i + 1, 0, media_type);
      observer->SetState(false, media_type == 1 ? 20000 : 150000,
                         media_type == 1 ? 64000 : 1500000, 0, 0, 0, now_ms_);
      observers_.push_back(observer);
      bwa_.AddSubPipeline(static_cast<uint32_t>(i + 1), media_type, observer);
    }
    target_.target_bitrate_bps = 3000000;
    target_.link_quality.loss = 0.05f;
    target_.link_quality.fraction_loss = 0.05f;
    target_.link_quality.rtt_ms = 150;
    target_.link_quality.measured_rtt_ms = 150;
    target_.pacer_queue_time_ms = 50;
  }

  // Advances 100 ms, feeds each observer a media packet (and a
  // retransmission when asked) and runs one allocation.
  void Step(bool with_retransmission) {
    now_ms_ += 100;
    for (size_t i = 0; i < observers_.size(); ++i) {
      const uint32_t ssrc = static_cast<uint32_t>(1000 + i);
      observers_[i]->OnPacketSent(ssrc, nbr::kSessionPacketMedia, 1200, 1,
                                  now_ms_);
      if (with_retransmission)
        observers_[i]->OnPacketSent(ssrc, nbr::kSessionPacketRetransmission,
                                    1200, 1, now_ms_);
    }
    auto result = bwa_.Update(target_, now_ms_);
    benchmark::DoNotOptimize(result);
  }

 private:
  static nbr::DesiredBwaConfig MakeConfig(uint8_t desired_bwa) {
    nbr::DesiredBwaConfig config;
    config.desired_bwa = desired_bwa;
    config.enable_rate_calibration = 1;
    return config;
  }

  int64_t now_ms_ = 100000;
  nbr::NBRNetworkBwa bwa_;
  std::vector<std::shared_ptr<nbr::NBRSessionObserver>> observers_;
  nbr::TargetRateRecord target_;
};

}  // namespace nbr_bench

#endif  // BENCH_CONGESTION_CONTROL_ALLOCATOR_BENCH_RIG_H_
