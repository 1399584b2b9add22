// Packets per second through the paced sender: EnqueuePacket, the pacing
// pass and the sink call, on a virtual clock (1200-octet packets, three
// streams, pacing at 50 Mbit/s), and the cost of the round-robin queue alone.
// BM_PacedSenderOwnerPasses drives the sender as its owner's task does, on
// the virtual clock, with sparse traffic (arg 0: none, arg 20: one audio
// packet every 20 ms) and reports the passes (thread wakes) per second of
// the idle-sleeping sender beside the one polled every 5 ms (the earlier
// behaviour, the peer of this run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "base/media/nbr_clock.h"
#include "media_engine/net/paced_sender.h"
#include "media_engine/net/pacer_packet_queue.h"

namespace nbr {
namespace {

class PacerBenchClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 1000000000000;
};

class PacerBenchSink : public PacingSink {
 public:
  bool time_to_send_packet(uint64_t,
                           uint16_t,
                           int64_t,
                           bool,
                           const PacingInfo&,
                           int32_t* sent_size,
                           bool) override {
    *sent_size = 1200;
    ++sent;
    return true;
  }
  uint64_t time_to_send_padding(uint64_t octets, const PacingInfo&) override {
    return octets;
  }
  uint64_t sent = 0;
};

// Each iteration queues one 5 ms interval of traffic at 50 Mbit/s (about 26
// packets over three streams) and runs one pass.
void BM_PacedSenderEnqueueAndProcess(benchmark::State& state) {
  PacerBenchClock clock;
  PacerBenchSink sink;
  PacedSender pacer(&clock, &sink);
  pacer.SetPacingRatesAndTag(50000000, 0, 0);
  uint16_t seq = 0;
  uint64_t carry = 0;
  for (auto _ : state) {
    // 50 Mbit/s x 5 ms = 31 250 octets.
    carry += 31250;
    while (carry >= 1200) {
      carry -= 1200;
      const uint64_t key = (uint64_t{1} << 32) | (seq % 3);
      pacer.EnqueuePacket(1, 1, key, seq, -1, 1200, false, true, 0, 0);
      ++seq;
    }
    clock.now_ns += 5000000;
    pacer.Process();
  }
  state.SetItemsProcessed(static_cast<int64_t>(sink.sent));
  state.counters["queued_at_end"] =
      static_cast<double>(pacer.QueueSizePackets());
}
BENCHMARK(BM_PacedSenderEnqueueAndProcess);

// One simulated second per iteration.
void RunOwnerPasses(benchmark::State& state, bool idle_sleep) {
  PacerBenchClock clock;
  PacerBenchSink sink;
  PacedSender pacer(&clock, &sink);
  pacer.SetPacingRatesAndTag(800000, 0, 0);
  int64_t wake_delay_ms = -1;
  if (idle_sleep) {
    pacer.SetWakeCallback(
        [&wake_delay_ms](int64_t delay_ms) { wake_delay_ms = delay_ms; });
  }
  const int64_t packet_interval_ns = state.range(0) * 1000000;
  int64_t next_pass_ns = clock.now_ns;
  int64_t next_packet_ns = packet_interval_ns > 0 ? clock.now_ns : INT64_MAX;
  uint16_t seq = 0;
  int64_t passes = 0;
  int64_t seconds = 0;
  for (auto _ : state) {
    const int64_t end_ns = clock.now_ns + 1000000000;
    while (true) {
      const int64_t next_ns = std::min(next_pass_ns, next_packet_ns);
      if (next_ns >= end_ns) {
        clock.now_ns = end_ns;
        break;
      }
      clock.now_ns = next_ns;
      if (next_packet_ns <= next_pass_ns) {
        pacer.EnqueuePacket(0, 0, uint64_t{1} << 32, seq++, -1, 160, false,
                            true, 0, 0);
        next_packet_ns += packet_interval_ns;
        if (wake_delay_ms >= 0) {
          next_pass_ns = clock.now_ns + wake_delay_ms * 1000000;
          wake_delay_ms = -1;
        }
        continue;
      }
      pacer.Process();
      ++passes;
      int64_t wait_ms = pacer.TimeUntilNextProcess();
      // The owner caps every wait but an idle sleep at 5 ms.
      if (!pacer.idle_sleep())
        wait_ms = std::min<int64_t>(wait_ms, 5);
      next_pass_ns = clock.now_ns + wait_ms * 1000000;
    }
    ++seconds;
  }
  state.counters["passes_per_s"] =
      seconds > 0 ? static_cast<double>(passes) / seconds : 0;
  state.counters["sent_per_s"] =
      seconds > 0 ? static_cast<double>(sink.sent) / seconds : 0;
}

void BM_PacedSenderOwnerPassesIdleSleep(benchmark::State& state) {
  RunOwnerPasses(state, true);
}
BENCHMARK(BM_PacedSenderOwnerPassesIdleSleep)->Arg(0)->Arg(20);

void BM_PacedSenderOwnerPassesPolled(benchmark::State& state) {
  RunOwnerPasses(state, false);
}
BENCHMARK(BM_PacedSenderOwnerPassesPolled)->Arg(0)->Arg(20);

void BM_PacerPacketQueuePushPop(benchmark::State& state) {
  PacerPacketQueue queue(0);
  uint64_t order = 0;
  const int streams = static_cast<int>(state.range(0));
  for (auto _ : state) {
    QueuedPacket packet;
    packet.priority = 1;
    packet.stream_key = order % static_cast<uint64_t>(streams);
    packet.octets = 1200;
    packet.enqueue_order = order;
    packet.enqueue_time_ms = static_cast<int64_t>(order / 64);
    ++order;
    queue.Push(packet);
    if (queue.SizeInPackets() > 64) {
      queue.BeginPop();
      queue.FinalizePop();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacerPacketQueuePushPop)->Arg(3)->Arg(30);

}  // namespace
}  // namespace nbr
