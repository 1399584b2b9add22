// Drives the audio jitter buffer core (packet buffer, delay manager, peak
// detector, NACK tracker, statistics and receive-side estimators) with
// packets and pulls built from the input, on a virtual clock.
//
// Record layout: op (1), sequence step (2: 0xff and the high octet of an
// absolute number, or any other octet and a signed step), timestamp (4),
// payload length (1, also the low octet of an absolute number), then that
// many payload octets for an insert.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"
#include "media_engine/audio_jitter_buffer/buffer_level_smoother.h"
#include "media_engine/audio_jitter_buffer/delay_manager.h"
#include "media_engine/audio_jitter_buffer/multi_level_peak_detector.h"
#include "media_engine/audio_jitter_buffer/nack_tracker.h"
#include "media_engine/audio_jitter_buffer/packet_buffer.h"
#include "media_engine/estimators/nbr_receive_statistics.h"
#include "media_engine/estimators/residual_loss_estimator.h"

namespace {

class AjbFuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 1000000000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  AjbFuzzClock clock;
  nbr::PlayoutTickTimer timer(&clock, 10, (data[0] & 1) != 0);
  nbr::AudioJitterBufferConfig config;
  config.enable_quick_respond_histogram = (data[0] & 2) != 0;
  config.enable_jb_hold_in_dtx = (data[0] & 4) != 0;
  config.enable_target_level_unit_ms = (data[0] & 8) != 0;
  config.enable_adapt_scale = (data[0] & 16) != 0;
  config.quick_respond_histogram_version = (data[0] >> 5) & 3;
  config.jb_adapt_aging = (data[0] & 128) != 0;
  config.adapt_reordered_hist_pct = (data[1] & 1) != 0;
  config.level_shift_threshold = (data[1] & 2) ? 8 : 0;
  config.enable_multi_check_peak = (data[1] & 4) != 0;
  config.outlier_index_threshold = (data[1] & 8) ? 20 : 0;
  config.max_span_delay_ms = (data[1] & 16) ? 200 : 0;
  config.payload_extensions = (data[1] & 32) != 0;
  std::unique_ptr<nbr::PeakDetectorInterface> peak;
  if (config.enable_multi_check_peak)
    peak = std::make_unique<nbr::MultiLevelPeakDetector>(timer, false, config);
  else
    peak = std::make_unique<nbr::DelayPeakDetector>(timer, false, config);
  nbr::DelayManager dm(20, 0, peak.get(), timer, config);
  dm.SetMaximumDelay(2000);
  dm.SetPacketAudioLength(20.0f);
  nbr::BufferLevelSmoother smoother(config);
  nbr::NetEqStats stats;
  nbr::AudioPacketBuffer buffer(20, timer, (data[1] & 64) != 0,
                                config.max_span_delay_ms);
  auto nack = nbr::NackTracker::Create(2, 15, &clock);
  nack->SetMaxNackListSize(250);
  auto shared_clock = std::make_shared<AjbFuzzClock>();
  nbr::NBRReceiveStatistics receive(shared_clock);
  nbr::InterarrivalJitter jitter;
  nbr::ResidualLossEstimator residual;
  nbr::SequenceLossWindow window(300, 20, shared_clock);
  nbr::TimeWindowLossEstimator time_window(500, 1000);

  size_t pos = 2;
  uint16_t last_seq = 0;
  while (pos + 8 <= size) {
    const uint8_t op = data[pos];
    // Mostly small steps from the previous sequence number, so that inputs
    // look like streams; a marker octet of 0xff takes an absolute number
    // (jumps make the NACK tracker list up to half the sequence circle).
    if (data[pos + 1] == 0xff)
      last_seq = static_cast<uint16_t>(data[pos + 2] << 8 | data[pos + 7]);
    else
      last_seq =
          static_cast<uint16_t>(last_seq + static_cast<int8_t>(data[pos + 2]));
    const uint16_t seq = last_seq;
    const uint32_t ts = static_cast<uint32_t>(data[pos + 3]) << 24 |
                        static_cast<uint32_t>(data[pos + 4]) << 16 |
                        static_cast<uint32_t>(data[pos + 5]) << 8 |
                        data[pos + 6];
    const size_t len = data[pos + 7];
    pos += 8;
    const int64_t now_ms = clock.now_ns / 1000000;
    switch (op & 3) {
      case 0:
      case 1: {  // Insert a packet.
        const size_t take = len < size - pos ? len : size - pos;
        nbr::AudioPacket packet;
        packet.timestamp = ts;
        packet.sequence_number = seq;
        packet.payload.assign(data + pos, data + pos + take);
        packet.priority.level = (op >> 2) & 3;
        packet.frame_role = (op >> 4) % 3;
        pos += take;
        const nbr::AudioCodecShape shape{10001, 48000, 1};
        const int32_t duration =
            nbr::PacketDuration(shape, packet.payload.data(),
                                static_cast<int32_t>(packet.payload.size()),
                                false, config.payload_extensions);
        const bool dtx = packet.payload.size() < 3;
        const nbr::PacketBufferResult r =
            buffer.InsertPacket(std::move(packet), &stats);
        const int kind = 4 + ((op >> 6) % 3);
        nack->UpdateLastReceivedPacket(seq, ts, kind);
        if (config.enable_quick_respond_histogram) {
          dm.UpdateWithRelativeDelay(seq, ts, 48000,
                                     duration > 0 ? duration : 960, dtx, 1.0,
                                     r == nbr::PacketBufferResult::Duplicate);
        } else {
          dm.Update(seq, ts, 48000, dtx,
                    r == nbr::PacketBufferResult::Duplicate, 1.0);
        }
        receive.IncomingPacket(ts, seq, 10, kind == 6 ? 2 : 4, (op & 0x80) != 0,
                               48);
        jitter.Update(ts, now_ms, 48);
        residual.Insert(seq, ts, now_ms, 48);
        window.Insert(seq, now_ms);
        time_window.Update(50, seq, ts, 48, now_ms);
        break;
      }
      case 2: {  // A 10 ms pull.
        timer.Increment();
        clock.now_ns += 10000000;
        stats.AdvancePlayout(480, 48000);
        buffer.DropOlderThan(ts, len * 96u, &stats);
        int32_t lower = 0, higher = 0, far = 0, low = 0;
        dm.BufferLimits(&lower, &higher, &far, 12);
        dm.BufferLimitsForAdaptScale(
            &low, &lower, &higher, &far, 12, len % 13,
            static_cast<int32_t>(buffer.PacketCount()));
        smoother.Update(static_cast<int32_t>(buffer.PacketCount()),
                        static_cast<int8_t>(len) * 10, 960);
        buffer.SpanSamples(960, 48000);
        buffer.DtxWaitExcess(960, 48000, 0);
        if (auto p = buffer.PopFirst()) {
          nack->UpdateLastDecodedPacket(p->sequence_number, p->timestamp);
          stats.SequenceReceived(p->sequence_number);
          if (p->waiting_time)
            stats.RecordWaitingTime(
                static_cast<int32_t>(p->waiting_time->ElapsedMs()));
        } else {
          dm.OnConcealment(len % 12);
        }
        nack->GetNackList(len, len / 2);
        dm.RecordDelaySample(len);
        break;
      }
      default: {  // Time passes; reports are taken.
        clock.now_ns += static_cast<int64_t>(len) * 7000000;
        shared_clock->now_ns = clock.now_ns;
        timer.Increment(len / 10);
        nbr::NetEqNetworkStats ns;
        stats.GetNetworkStats(960, &ns);
        receive.CalculateRtcpStatistics();
        receive.GetStatistics();
        residual.UpdateWait(len * 5, (op >> 2) * 10);
        window.GetLossPercent();
        dm.SetLongTermMute((op & 4) != 0, false);
        if (op & 8)
          dm.Reset();
        break;
      }
    }
  }
  return 0;
}
