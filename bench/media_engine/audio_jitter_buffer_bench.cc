// Seeded network traces of 20 ms Opus-framed audio packets played out
// through the audio jitter buffer core (packet buffer, delay manager with
// its peak detector, level smoother, NACK tracker, statistics) on a virtual
// clock, with the speexdsp jitter buffer as the peer on the same traces.
//
// Two runs of ours: the node itself (RTP packets pushed into
// NBRNetAudioJitterBufferNode, pulled every 10 ms by the least audio decoder
// node, NACK lists from the node's callback), and the core alone with a
// simple playout loop: every 10 ms it drops packets playout has passed, then
// plays the packet due (normal), plays and shortens (accelerate, the
// filtered level above the delay manager's upper limit), plays and stretches
// (preemptive expand, below the lower limit) or conceals (expand). NACKed
// packets that the trace lost are sent again and arrive one RTT later (lost
// again with the trace's loss rate).
//
// Printed per trace: added delay (mean, p95), concealment ratio (concealed
// over played 10 ms blocks), late-loss ratio (arrived but dropped as late),
// NACK requests per lost packet, target delay at the end of each phase,
// microseconds per insertion and per pull. The published anchors of adaptive
// audio jitter buffers are printed beside them as labels.
#include <speex/speex_jitter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/media_engine/ajb_decoder_model.h"
#include "benchmark/benchmark.h"
#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/audio_jitter_buffer/buffer_level_smoother.h"
#include "media_engine/audio_jitter_buffer/delay_manager.h"
#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"
#include "media_engine/audio_jitter_buffer/nack_tracker.h"
#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/audio_jitter_buffer/packet_buffer.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace {

struct AjbTraceSpec {
  const char* name;
  double loss;        // Packet loss probability.
  bool bursty;        // Gilbert-Elliott bursts instead of random loss.
  int jitter_ms;      // Uniform extra delay 0..jitter.
  double spike_prob;  // Chance of a delay spike per packet.
  bool step;          // Jitter 20 -> 100 -> 20 ms in three phases.
  int rtt_ms;
};

const AjbTraceSpec kAjbTraces[] = {
    {"clean", 0.0, false, 0, 0, false, 100},
    {"loss5_random", 0.05, false, 20, 0, false, 100},
    {"loss20_random", 0.20, false, 20, 0, false, 100},
    {"loss10_bursty", 0.10, true, 20, 0, false, 100},
    {"jitter60_spikes", 0.01, false, 60, 0.01, false, 100},
    {"jitter150", 0.02, false, 150, 0.0, false, 100},
    {"jitter_step_20_100_20", 0.01, false, 20, 0.0, true, 100},
};

constexpr int kAjbPacketMs = 20;
constexpr int kAjbPackets = 3000;  // 60 s
constexpr int kAjbBaseDelayMs = 40;

struct AjbArrival {
  int64_t at_ms;
  uint16_t seq;
  uint32_t ts;
  bool resent;
};

struct AjbTrace {
  std::vector<AjbArrival> arrivals;  // Sorted by arrival time.
  std::vector<bool> lost;            // Per sequence number, first send.
};

int AjbJitterAt(const AjbTraceSpec& spec, int seq) {
  if (!spec.step)
    return spec.jitter_ms;
  const int phase = seq * 3 / kAjbPackets;
  return phase == 1 ? 100 : 20;
}

AjbTrace AjbMakeTrace(const AjbTraceSpec& spec, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  AjbTrace trace;
  trace.lost.resize(kAjbPackets);
  bool bad = false;
  for (int i = 0; i < kAjbPackets; ++i) {
    bool lost;
    if (spec.bursty) {
      // Mean burst of 4 packets at the requested average loss.
      const double p_bad_to_good = 0.25;
      const double p_good_to_bad = spec.loss * p_bad_to_good / (1 - spec.loss);
      bad = bad ? u(rng) > p_bad_to_good : u(rng) < p_good_to_bad;
      lost = bad;
    } else {
      lost = u(rng) < spec.loss;
    }
    trace.lost[i] = lost;
    if (lost)
      continue;
    double delay = kAjbBaseDelayMs + u(rng) * AjbJitterAt(spec, i);
    if (u(rng) < spec.spike_prob)
      delay += 200 + u(rng) * 300;
    trace.arrivals.push_back(
        {static_cast<int64_t>(i) * kAjbPacketMs + static_cast<int64_t>(delay),
         static_cast<uint16_t>(i), static_cast<uint32_t>(i) * 960, false});
  }
  std::stable_sort(trace.arrivals.begin(), trace.arrivals.end(),
                   [](const AjbArrival& a, const AjbArrival& b) {
                     return a.at_ms < b.at_ms;
                   });
  return trace;
}

class AjbClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 0;
};

struct AjbResult {
  std::vector<double> added_delay_ms;
  int64_t played_blocks = 0;
  int64_t concealed_blocks = 0;
  int64_t arrived = 0;
  int64_t late = 0;
  int64_t nack_requests = 0;
  int64_t lost = 0;
  std::vector<int> phase_targets_ms;
  double insert_us = 0;
  int64_t inserts = 0;
  double pull_us = 0;
  int64_t pulls = 0;
};

double AjbPercentile(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}

AjbResult AjbRunOurs(const AjbTraceSpec& spec,
                     const AjbTrace& trace,
                     uint32_t seed) {
  using Clock = std::chrono::steady_clock;
  AjbResult r;
  AjbClock clock;
  nbr::PlayoutTickTimer timer(&clock, 10, false);
  nbr::AudioJitterBufferConfig config;
  nbr::DelayPeakDetector peak(timer, false, config);
  nbr::DelayManager dm(config.max_packets_in_buffer, 0, &peak, timer, config);
  dm.SetMaximumDelay(static_cast<int32_t>(config.max_delay_ms));
  dm.SetPacketAudioLength(20.0f);
  nbr::BufferLevelSmoother smoother(config);
  nbr::NetEqStats stats;
  nbr::AudioPacketBuffer buffer(config.max_packets_in_buffer, timer, false, 0);
  auto nack = nbr::NackTracker::Create(config.nack_threshold_packets,
                                       config.max_nack_request_times, &clock);
  nack->SetMaxNackListSize(config.max_nack_list_size);
  std::map<uint16_t, int64_t> arrival_of;
  std::mt19937 rng(seed ^ 0x5eed);
  std::uniform_real_distribution<double> u(0, 1);

  std::vector<AjbArrival> pending = trace.arrivals;
  std::vector<AjbArrival> resends;
  size_t next = 0;
  bool started = false;
  uint32_t playout_ts = 0;
  int remaining_blocks = 0;  // 10 ms blocks left of the packet playing.
  bool conceal_half = false;
  const int64_t end_ms =
      static_cast<int64_t>(kAjbPackets) * kAjbPacketMs + 2000;
  for (int i = 0; i < kAjbPackets; ++i)
    r.lost += trace.lost[i] ? 1 : 0;

  for (clock.now_ms = 0; clock.now_ms < end_ms; ++clock.now_ms) {
    // Arrivals of this millisecond, first sends and resends.
    auto insert = [&](const AjbArrival& a) {
      const auto t0 = Clock::now();
      nbr::AudioPacket p;
      p.timestamp = a.ts;
      p.sequence_number = a.seq;
      p.payload.assign(60, 0x42);
      p.payload[0] = 0x08;  // SILK NB 20 ms, code 0.
      p.priority.sublevel = a.resent ? 1 : 0;
      buffer.InsertPacket(std::move(p), &stats);
      nack->UpdateLastReceivedPacket(a.seq, a.ts, a.resent ? 6 : 4);
      if (!started || nbr::IsNewerTimestamp(a.ts + 4800, playout_ts))
        dm.Update(a.seq, a.ts, 48000, false, false, 1.0);
      r.insert_us +=
          std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      ++r.inserts;
      ++r.arrived;
      arrival_of[a.seq] = clock.now_ms;
    };
    while (next < pending.size() && pending[next].at_ms <= clock.now_ms)
      insert(pending[next++]);
    for (auto it = resends.begin(); it != resends.end();) {
      if (it->at_ms <= clock.now_ms) {
        insert(*it);
        it = resends.erase(it);
      } else {
        ++it;
      }
    }

    if (clock.now_ms % 10 != 0)
      continue;
    // One 10 ms pull.
    const auto t0 = Clock::now();
    timer.Increment();
    stats.AdvancePlayout(480, 48000);
    if (!started) {
      uint32_t first = 0;
      if (buffer.FirstTimestamp(&first) == nbr::PacketBufferResult::Ok) {
        started = true;
        playout_ts = first;
      }
    }
    const bool counted =
        clock.now_ms < static_cast<int64_t>(kAjbPackets) * kAjbPacketMs;
    if (started && !counted) {
      // The stream has ended; what is left is not scored.
    } else if (started) {
      if (remaining_blocks > 0) {
        --remaining_blocks;
        ++r.played_blocks;
      } else {
        const uint64_t before = buffer.PacketCount();
        buffer.DropOlderThan(playout_ts, 0, &stats);
        r.late += static_cast<int64_t>(before - buffer.PacketCount());
        const nbr::AudioPacket* head = buffer.PeekFirst();
        smoother.Update(static_cast<int32_t>(buffer.PacketCount()), 0, 960);
        int32_t lower = 0, higher = 0, far = 0;
        dm.BufferLimits(&lower, &higher, &far,
                        static_cast<int32_t>(config.buffer_level));
        const int32_t level = smoother.FilteredLevel();
        if (head && head->timestamp == playout_ts) {
          auto p = buffer.PopFirst();
          nack->UpdateLastDecodedPacket(p->sequence_number, p->timestamp);
          r.added_delay_ms.push_back(static_cast<double>(
              clock.now_ms - arrival_of[p->sequence_number]));
          // Normal: two blocks; accelerate: one; stretch: three.
          int blocks = 2;
          if (level >= higher && buffer.PacketCount() > 1)
            blocks = 1;
          else if (level < lower)
            blocks = 3;
          remaining_blocks = blocks - 1;
          ++r.played_blocks;
          playout_ts += 960;
        } else {
          ++r.concealed_blocks;
          // Conceal 10 ms; the missing packet's slot passes after two.
          conceal_half = !conceal_half;
          if (!conceal_half)
            playout_ts += 960;
        }
      }
    }
    if (clock.now_ms % 20 == 0) {
      const std::vector<uint16_t> list =
          nack->GetNackList(spec.rtt_ms, AjbJitterAt(spec, 0));
      r.nack_requests += static_cast<int64_t>(list.size());
      for (uint16_t seq : list) {
        if (seq < kAjbPackets && trace.lost[seq] && u(rng) >= spec.loss) {
          resends.push_back({clock.now_ms + spec.rtt_ms, seq,
                             static_cast<uint32_t>(seq) * 960, true});
        }
      }
    }
    r.pull_us +=
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ++r.pulls;
    if (spec.step) {
      const int64_t phase_end =
          static_cast<int64_t>(kAjbPackets) * kAjbPacketMs / 3;
      if (clock.now_ms > 0 && clock.now_ms % phase_end == 0)
        r.phase_targets_ms.push_back((dm.TargetLevel() >> 8) * 20);
    }
  }
  r.phase_targets_ms.push_back((dm.TargetLevel() >> 8) * 20);
  return r;
}

AjbResult AjbRunNode(const AjbTraceSpec& spec,
                     const AjbTrace& trace,
                     uint32_t seed) {
  using Clock = std::chrono::steady_clock;
  constexpr uint32_t kPipeline = 5;
  AjbResult r;
  AjbClock clock;
  clock.now_ms = 1000;  // zero means "never" in several components
  nbr::NBRGlobalContext context(0);
  context.add_audio_recv_pipeline(kPipeline);
  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description{static_cast<int32_t>(kPipeline), 1};
  nbr::NBRPipeline pipeline(&registry, &context, "audio", &manager,
                            &description);
  nbr::AudioJitterBufferConfig config;
  config.pipeline_id = kPipeline;
  nbr::NBRNetAudioJitterBufferNode node(&config, &clock);
  node.set_pipeline(&pipeline);
  nbr::AudioCodecInfo opus;
  opus.codec_id = 10001;
  opus.sample_rate = 48000;
  node.RegisterCodec(111, opus);
  if (node.set_state(nbr::kReady) != 0 || node.set_state(nbr::kPlaying) != 0)
    return r;
  nbr::AjbDecoderModel decoder(48000);
  decoder.SetSource(&node);

  std::mt19937 rng(seed ^ 0x5eed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<AjbArrival> resends;
  node.SetNackListCallback([&](uint32_t, const std::vector<uint16_t>& list) {
    r.nack_requests += static_cast<int64_t>(list.size());
    for (uint16_t seq : list) {
      if (seq < kAjbPackets && trace.lost[seq] && u(rng) >= spec.loss) {
        resends.push_back({clock.now_ms + spec.rtt_ms, seq,
                           static_cast<uint32_t>(seq) * 960, true});
      }
    }
  });
  std::map<uint16_t, int64_t> arrival_of;
  for (int i = 0; i < kAjbPackets; ++i)
    r.lost += trace.lost[i] ? 1 : 0;
  const int64_t start_ms = clock.now_ms;
  const int64_t stream_ms = static_cast<int64_t>(kAjbPackets) * kAjbPacketMs;
  auto insert = [&](const AjbArrival& a) {
    nbr::NBRNetRtpPacket packet = nbr::NBRNetRtpPacket::Create();
    packet.SetPayloadType(111);
    packet.SetSequenceNumber(a.seq);
    packet.SetTimestamp(a.ts);
    packet.SetSsrc(0x77);
    uint8_t* payload = packet.AllocatePayload(60);
    std::fill(payload, payload + 60, 0x42);
    payload[0] = 0x08;  // SILK NB 20 ms, code 0
    packet.info()->packet_type = a.resent ? 6 : 4;
    const auto t0 = Clock::now();
    node.OnPush(nullptr, packet.Release());
    r.insert_us +=
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ++r.inserts;
    ++r.arrived;
    arrival_of[a.seq] = clock.now_ms;
  };
  size_t next = 0;
  std::vector<bool> played(kAjbPackets, false);
  bool started = false;
  uint64_t last_concealed = 0;
  for (; clock.now_ms - start_ms < stream_ms + 2000; ++clock.now_ms) {
    const int64_t t = clock.now_ms - start_ms;
    while (next < trace.arrivals.size() && trace.arrivals[next].at_ms <= t)
      insert(trace.arrivals[next++]);
    for (auto it = resends.begin(); it != resends.end();) {
      if (it->at_ms <= clock.now_ms) {
        insert(*it);
        it = resends.erase(it);
      } else {
        ++it;
      }
    }
    if (t % 10 != 0)
      continue;
    std::unique_ptr<nbr::NBRBuffer> frame;
    const auto t0 = Clock::now();
    decoder.Pull(&frame);
    r.pull_us +=
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ++r.pulls;
    const uint64_t concealed = decoder.counters().concealed_samples;
    if (frame)
      started = true;
    if (started && t < stream_ms) {
      // A 10 ms block the decoder had to conceal, or one it played.
      if (concealed > last_concealed)
        ++r.concealed_blocks;
      else
        ++r.played_blocks;
    }
    last_concealed = concealed;
    if (frame && frame->encoded_audio_info() && t < stream_ms) {
      const uint16_t seq = frame->encoded_audio_info()->sequence_number;
      if (seq < kAjbPackets && !played[seq]) {
        played[seq] = true;
        r.added_delay_ms.push_back(
            static_cast<double>(clock.now_ms - arrival_of[seq]));
      }
    }
    if (spec.step && t > 0 && t % (stream_ms / 3) == 0)
      r.phase_targets_ms.push_back(node.TargetDelayMs());
  }
  r.phase_targets_ms.push_back(node.TargetDelayMs());
  int64_t arrived_unique = 0;
  for (const auto& entry : arrival_of)
    arrived_unique += entry.first < kAjbPackets ? 1 : 0;
  r.late = std::max<int64_t>(
      0, arrived_unique - static_cast<int64_t>(r.added_delay_ms.size()));
  r.arrived = arrived_unique;
  return r;
}

AjbResult AjbRunSpeex(const AjbTraceSpec& spec, const AjbTrace& trace) {
  using Clock = std::chrono::steady_clock;
  AjbResult r;
  JitterBuffer* jb = jitter_buffer_init(kAjbPacketMs);
  std::map<uint32_t, int64_t> arrival_of;
  size_t next = 0;
  char data[64] = {0};
  char out[64];
  bool started = false;
  const int64_t end_ms =
      static_cast<int64_t>(kAjbPackets) * kAjbPacketMs + 2000;
  for (int i = 0; i < kAjbPackets; ++i)
    r.lost += trace.lost[i] ? 1 : 0;
  for (int64_t now = 0; now < end_ms; ++now) {
    while (next < trace.arrivals.size() && trace.arrivals[next].at_ms <= now) {
      const AjbArrival& a = trace.arrivals[next++];
      const auto t0 = Clock::now();
      JitterBufferPacket p;
      p.data = data;
      p.len = sizeof(data);
      p.timestamp = static_cast<spx_uint32_t>(a.seq) * kAjbPacketMs;
      p.span = kAjbPacketMs;
      p.sequence = a.seq;
      p.user_data = 0;
      jitter_buffer_put(jb, &p);
      r.insert_us +=
          std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      ++r.inserts;
      ++r.arrived;
      arrival_of[p.timestamp] = now;
      started = true;
    }
    if (now % kAjbPacketMs != 0 || !started ||
        now >= static_cast<int64_t>(kAjbPackets) * kAjbPacketMs) {
      continue;
    }
    const auto t0 = Clock::now();
    JitterBufferPacket p;
    p.data = out;
    p.len = sizeof(out);
    spx_int32_t offset = 0;
    const int ret = jitter_buffer_get(jb, &p, kAjbPacketMs, &offset);
    if (ret == JITTER_BUFFER_OK) {
      r.played_blocks += 2;
      r.added_delay_ms.push_back(
          static_cast<double>(now - arrival_of[p.timestamp]));
    } else {
      r.concealed_blocks += 2;
    }
    jitter_buffer_tick(jb);
    r.pull_us +=
        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ++r.pulls;
    if (spec.step) {
      const int64_t phase_end =
          static_cast<int64_t>(kAjbPackets) * kAjbPacketMs / 3;
      if (now > 0 && now % phase_end == 0) {
        r.phase_targets_ms.push_back(
            static_cast<int>(AjbPercentile(r.added_delay_ms, 0.5)));
      }
    }
  }
  r.late = r.arrived - static_cast<int64_t>(r.added_delay_ms.size());
  r.phase_targets_ms.push_back(
      static_cast<int>(AjbPercentile(r.added_delay_ms, 0.5)));
  jitter_buffer_destroy(jb);
  return r;
}

void AjbReport(benchmark::State& state, const AjbResult& r) {
  double sum = 0;
  for (double d : r.added_delay_ms)
    sum += d;
  state.counters["delay_mean_ms"] =
      r.added_delay_ms.empty() ? 0 : sum / r.added_delay_ms.size();
  state.counters["delay_p95_ms"] = AjbPercentile(r.added_delay_ms, 0.95);
  const double blocks =
      static_cast<double>(r.played_blocks + r.concealed_blocks);
  state.counters["conceal_ratio"] =
      blocks > 0 ? r.concealed_blocks / blocks : 0;
  state.counters["late_loss_ratio"] =
      r.arrived > 0 ? static_cast<double>(r.late) / r.arrived : 0;
  state.counters["nack_per_lost"] =
      r.lost > 0 ? static_cast<double>(r.nack_requests) / r.lost : 0;
  for (size_t i = 0; i < r.phase_targets_ms.size(); ++i)
    state.counters["target_ms_" + std::to_string(i)] = r.phase_targets_ms[i];
  state.counters["us_per_insert"] = r.inserts ? r.insert_us / r.inserts : 0;
  state.counters["us_per_pull"] = r.pulls ? r.pull_us / r.pulls : 0;
}

void BM_AudioJitterBuffer(benchmark::State& state) {
  const AjbTraceSpec& spec = kAjbTraces[state.range(0)];
  const AjbTrace trace =
      AjbMakeTrace(spec, 1000 + static_cast<uint32_t>(state.range(0)));
  AjbResult r;
  for (auto _ : state)
    r = AjbRunOurs(spec, trace, 77);
  AjbReport(state, r);
  state.SetLabel(std::string(spec.name) +
                 " | anchor: concealment <= loss (<5% at 5% random loss with "
                 "NACK/FEC repair); target follows the jitter's upper "
                 "percentile within seconds, falls back slowly");
}

void BM_AudioJitterBufferNode(benchmark::State& state) {
  const AjbTraceSpec& spec = kAjbTraces[state.range(0)];
  const AjbTrace trace =
      AjbMakeTrace(spec, 1000 + static_cast<uint32_t>(state.range(0)));
  AjbResult r;
  for (auto _ : state)
    r = AjbRunNode(spec, trace, 77);
  AjbReport(state, r);
  state.SetLabel(std::string(spec.name) +
                 " | node + least decoder | anchor: concealment <= loss (<5% "
                 "at 5% random loss with NACK/FEC repair); target follows the "
                 "jitter's upper percentile within seconds, falls back slowly");
}

void BM_SpeexJitterBufferPeer(benchmark::State& state) {
  const AjbTraceSpec& spec = kAjbTraces[state.range(0)];
  const AjbTrace trace =
      AjbMakeTrace(spec, 1000 + static_cast<uint32_t>(state.range(0)));
  AjbResult r;
  for (auto _ : state)
    r = AjbRunSpeex(spec, trace);
  AjbReport(state, r);
  state.SetLabel(std::string(spec.name) +
                 " | speexdsp peer, no NACK; target_ms_i = median added delay");
}

}  // namespace

BENCHMARK(BM_AudioJitterBuffer)
    ->DenseRange(0, 6)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioJitterBufferNode)
    ->DenseRange(0, 6)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeexJitterBufferPeer)
    ->DenseRange(0, 6)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
