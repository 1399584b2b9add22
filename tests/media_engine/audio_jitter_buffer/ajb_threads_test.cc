// Cross-thread use of the receive-side records: the transport thread feeds
// them while the decoder, RTCP and statistics threads read. Run once under
// ThreadSanitizer.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "gtest/gtest.h"
#include "media_engine/audio_jitter_buffer/delay_manager.h"
#include "media_engine/audio_jitter_buffer/nack_tracker.h"
#include "media_engine/audio_jitter_buffer/neteq_stats.h"
#include "media_engine/audio_jitter_buffer/packet_buffer.h"
#include "media_engine/estimators/nbr_receive_statistics.h"
#include "media_engine/estimators/nbr_remote_ntp_time_estimator.h"
#include "media_engine/estimators/residual_loss_estimator.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

TEST(AjbThreadsTest, PushAndPullThreadsShareTheCore) {
  // The node's pattern: one mutex around the buffer, the delay manager and
  // the NACK tracker; the statistics lock themselves.
  test::AjbFakeClock clock;
  std::recursive_mutex node_mutex;
  PlayoutTickTimer timer(&clock, 10, false);
  AudioJitterBufferConfig config;
  DelayPeakDetector peak(timer, false, config);
  DelayManager dm(150, 0, &peak, timer, config);
  dm.SetPacketAudioLength(20.0f);
  AudioPacketBuffer buffer(150, timer, false, 0);
  auto nack = NackTracker::Create(2, 15, &clock);
  NetEqStats stats;
  auto shared_clock = std::make_shared<test::AjbFakeClock>();
  NBRReceiveStatistics receive(shared_clock);
  SequenceLossWindow window(300, 20, shared_clock);
  NBRRemoteNtpTimeEstimator ntp(shared_clock, shared_clock);
  std::atomic<bool> done{false};

  std::thread push([&] {
    for (uint16_t seq = 1; seq < 3000; ++seq) {
      const uint32_t ts = static_cast<uint32_t>(seq) * 960;
      {
        std::lock_guard<std::recursive_mutex> lock(node_mutex);
        AudioPacket p;
        p.timestamp = ts;
        p.sequence_number = seq;
        p.payload.assign(40, 1);
        buffer.InsertPacket(std::move(p), &stats);
        nack->UpdateLastReceivedPacket(seq, ts, 4);
        dm.Update(seq, ts, 48000, false, false, 1.0);
      }
      receive.IncomingPacket(ts, seq, 0, 4, false, 48);
      window.Insert(seq, seq);
      if (seq % 100 == 0) {
        ntp.UpdateRtcpTimestamp(20, 1000 + seq / 100, 0, ts, 5000 + seq);
      }
    }
    done = true;
  });
  std::thread pull([&] {
    while (!done) {
      std::lock_guard<std::recursive_mutex> lock(node_mutex);
      timer.Increment();
      stats.AdvancePlayout(480, 48000);
      if (auto p = buffer.PopFirst())
        nack->UpdateLastDecodedPacket(p->sequence_number, p->timestamp);
      nack->GetNackList(20, 10);
      int32_t lower, higher, far;
      dm.BufferLimits(&lower, &higher, &far, 12);
    }
  });
  std::thread report([&] {
    while (!done) {
      {
        // The node takes its statistics snapshot on a message, under the
        // node mutex like every other user of the packet counters.
        std::lock_guard<std::recursive_mutex> lock(node_mutex);
        NetEqNetworkStats ns;
        stats.GetNetworkStats(960, &ns);
      }
      receive.CalculateRtcpStatistics();
      window.GetLossPercent();
      ntp.Estimate(48000);
      ntp.GetFilteredOffsetMs();
    }
  });
  push.join();
  pull.join();
  report.join();
  EXPECT_EQ(2999u, receive.packets_received());
}

}  // namespace
}  // namespace nbr
