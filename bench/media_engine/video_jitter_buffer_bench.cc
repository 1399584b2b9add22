// Seeded network traces of a 30 fps, about 1.5 Mb/s video stream (generic
// payloads, a key frame every 2 s) through the video jitter buffer node on a
// virtual clock, pulled like a decoder that peeks for the next due frame.
// The traces follow the relay's impairment model: random or bursty loss
// (0 to 20 %), reordering, jitter 0 to 100 ms and RTT 20 to 200 ms. Packets
// that the node NACKs are sent again and arrive one RTT later, lost again
// with the trace's loss rate.
//
// Printed per trace: frame completion delay (first packet sent to frame
// out; mean and 95th percentile), NACK requests per lost packet, share of
// losses recovered, key-frame requests per minute, frames out per frame
// sent, microseconds per packet and per pull. Anchors printed beside: about
// one request per lost packet when resends come within an RTT, no key-frame
// request while NACK recovers every loss, a repaired frame about one RTT plus
// the reordering wait late.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

namespace {

struct VjbTraceSpec {
  const char* name;
  double loss;
  bool bursty;
  double reorder;  // chance that a packet is held back 5..15 ms
  int jitter_ms;
  int rtt_ms;
};

const VjbTraceSpec kVjbTraces[] = {
    {"clean", 0.0, false, 0.0, 0, 20},
    {"loss2_rtt50", 0.02, false, 0.0, 10, 50},
    {"loss5_jitter30_rtt100", 0.05, false, 0.02, 30, 100},
    {"burst10_rtt100", 0.10, true, 0.0, 20, 100},
    {"loss20_jitter100_rtt200", 0.20, false, 0.05, 100, 200},
};

class VjbClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 1000000;
};

class VjbNackTap : public nbr::NBRMessageHandler {
 public:
  int32_t on_message(const nbr::NBRMessage& message) override {
    if (message.type() == 1002) {
      ++keyframe_requests;
      return 0;
    }
    const nbr::NbrMessageValue* value = message.find_value(1001);
    if (!value || !value->GetData(nullptr))
      return 0;
    std::vector<uint16_t> list(static_cast<size_t>(value->size()) /
                               sizeof(uint16_t));
    std::memcpy(list.data(), value->GetData(nullptr),
                list.size() * sizeof(uint16_t));
    requested.insert(requested.end(), list.begin(), list.end());
    return 0;
  }
  std::vector<uint16_t> requested;
  int keyframe_requests = 0;
};

struct VjbSent {
  int64_t arrival_ms;
  uint64_t order;
  uint16_t seq;
  bool resend;
  bool operator>(const VjbSent& o) const {
    return arrival_ms != o.arrival_ms ? arrival_ms > o.arrival_ms
                                      : order > o.order;
  }
};

struct VjbPacketRecord {
  uint32_t timestamp = 0;
  bool key = false;
  bool first = false;
  bool last = false;
  size_t size = 0;
};

struct VjbResult {
  std::vector<int64_t> completion_ms;
  int frames_sent = 0;
  int frames_out = 0;
  int lost = 0;
  int recovered = 0;
  size_t requests = 0;
  int keyframe_requests = 0;
  double us_per_packet = 0;
  double us_per_pull = 0;
  double minutes = 0;
};

VjbResult RunVjbTrace(const VjbTraceSpec& spec, int seconds) {
  VjbResult result;
  auto clock = std::make_shared<VjbClock>();
  nbr::NBRGlobalContext context(0);
  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description{51, 6};
  nbr::NBRPipeline pipeline(&registry, &context, "video", &manager,
                            &description);
  VjbNackTap tap;
  manager.subscribe(&tap, nbr::NBRMessageFilter(1002));
  manager.subscribe(&tap, nbr::NBRMessageFilter(1003));
  nbr::VideoJitterBufferParams settings;
  auto node = std::make_unique<nbr::NBRNetVideoJitterBufferNode>(
      nullptr, settings, clock, [clock](rtc::Event*, int64_t wait_ms) {
        clock->now_ms += wait_ms;
        return false;
      });
  node->set_pipeline(&pipeline);
  node->AddPayloadType(98, 1, {});
  node->set_state(nbr::kReady);
  node->set_state(nbr::kPlaying);

  std::mt19937 random(1234);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  bool burst = false;
  auto lose = [&]() {
    if (!spec.bursty)
      return unit(random) < spec.loss;
    // Gilbert-Elliott: mean burst of 4 packets at the trace's mean loss.
    const double leave = 0.25;
    const double enter = spec.loss * leave / (1.0 - spec.loss);
    burst = burst ? unit(random) >= leave : unit(random) < enter;
    return burst;
  };
  auto one_way = [&]() {
    int64_t d = spec.rtt_ms / 2;
    if (spec.jitter_ms > 0)
      d += static_cast<int64_t>(unit(random) * spec.jitter_ms);
    if (unit(random) < spec.reorder)
      d += 5 + static_cast<int64_t>(unit(random) * 10);
    return d;
  };

  std::map<uint16_t, VjbPacketRecord> packets;
  std::map<uint32_t, int64_t> first_send_ms;
  std::priority_queue<VjbSent, std::vector<VjbSent>, std::greater<VjbSent>>
      network;
  std::set<uint16_t> lost_now;
  std::set<uint16_t> ever_lost;
  uint64_t order = 0;
  uint16_t seq = 1;
  const int64_t start = clock->now_ms;
  const int frames = seconds * 30;
  for (int f = 0; f < frames; ++f) {
    const int64_t send = start + f * 1000 / 30;
    const uint32_t timestamp = 90000u + static_cast<uint32_t>(f) * 3000u;
    const bool key = f % 60 == 0;
    const int count = key ? 20 : 6;
    first_send_ms[timestamp] = send;
    for (int p = 0; p < count; ++p) {
      VjbPacketRecord record{timestamp, key, p == 0, p == count - 1, 1000};
      packets[seq] = record;
      if (lose()) {
        lost_now.insert(seq);
        ever_lost.insert(seq);
      } else {
        network.push({send + one_way(), order++, seq, false});
      }
      ++seq;
    }
  }
  result.frames_sent = frames;

  std::map<uint32_t, bool> out_timestamps;
  size_t requests_seen = 0;
  int64_t pushes = 0, pulls = 0;
  std::chrono::nanoseconds push_time{0}, pull_time{0};
  int64_t next_tick = start;
  const int64_t end = start + seconds * 1000 + 2000;
  while (clock->now_ms < end) {
    const int64_t next_arrival =
        network.empty() ? end
                        : std::max(network.top().arrival_ms, clock->now_ms);
    const int64_t step = std::min(next_arrival, next_tick);
    clock->now_ms = std::max(clock->now_ms, step);
    if (clock->now_ms >= next_tick) {
      node->OnPeriodicTick();
      next_tick += 20;
      // Every newly requested packet that the sender still has goes out
      // again; it may be lost again.
      for (; requests_seen < tap.requested.size(); ++requests_seen) {
        const uint16_t s = tap.requested[requests_seen];
        ++result.requests;
        if (!lost_now.count(s))
          continue;
        if (lose())
          continue;
        lost_now.erase(s);
        network.push(
            {clock->now_ms + spec.rtt_ms / 2 + one_way(), order++, s, true});
      }
    }
    while (!network.empty() && network.top().arrival_ms <= clock->now_ms) {
      const VjbSent sent = network.top();
      network.pop();
      const VjbPacketRecord& r = packets[sent.seq];
      nbr::NBRNetRtpPacket rtp = nbr::NBRNetRtpPacket::Create();
      rtp.SetPayloadType(98);
      rtp.SetSequenceNumber(sent.seq);
      rtp.SetTimestamp(r.timestamp);
      rtp.SetSsrc(0x4321);
      rtp.SetMarker(r.last);
      uint8_t* payload = rtp.AllocatePayload(r.size);
      std::memset(payload, 0x5a, r.size);
      payload[0] = static_cast<uint8_t>((r.key ? 1 : 0) | (r.first ? 2 : 0));
      rtp.info()->packet_type = sent.resend ? 6 : 4;
      if (sent.resend && ever_lost.count(sent.seq))
        ++result.recovered;
      std::unique_ptr<nbr::NBRBuffer> buffer = rtp.Release();
      const auto t0 = std::chrono::steady_clock::now();
      node->on_push(nullptr, buffer);
      push_time += std::chrono::steady_clock::now() - t0;
      ++pushes;
    }
    // The decoder takes every frame that is due.
    for (int guard = 0; guard < 50; ++guard) {
      nbr::VideoPullRequest request;
      request.peek = true;
      request.peek_now = true;
      std::unique_ptr<nbr::NBRBuffer> out;
      const auto t0 = std::chrono::steady_clock::now();
      const int32_t r = node->on_pull(nullptr, out, request);
      pull_time += std::chrono::steady_clock::now() - t0;
      ++pulls;
      if (out) {
        const uint32_t ts = out->encoded_video_info()->rtp_timestamp;
        if (!out_timestamps.count(ts)) {
          out_timestamps[ts] = true;
          result.completion_ms.push_back(clock->now_ms - first_send_ms[ts]);
        }
        continue;
      }
      (void)r;
      break;
    }
    if (network.empty() && clock->now_ms < next_tick)
      clock->now_ms = next_tick;
  }
  result.frames_out = static_cast<int>(out_timestamps.size());
  result.lost = static_cast<int>(ever_lost.size());
  result.keyframe_requests = tap.keyframe_requests;
  result.us_per_packet =
      pushes ? std::chrono::duration<double, std::micro>(push_time).count() /
                   static_cast<double>(pushes)
             : 0;
  result.us_per_pull =
      pulls ? std::chrono::duration<double, std::micro>(pull_time).count() /
                  static_cast<double>(pulls)
            : 0;
  result.minutes = seconds / 60.0;
  node.reset();
  manager.unsubscribe_all(&tap);
  return result;
}

void BM_VideoJitterBufferNode(benchmark::State& state) {
  const VjbTraceSpec& spec = kVjbTraces[state.range(0)];
  VjbResult result;
  for (auto _ : state)
    result = RunVjbTrace(spec, 20);
  std::vector<int64_t> delays = result.completion_ms;
  std::sort(delays.begin(), delays.end());
  double mean = 0;
  for (int64_t d : delays)
    mean += static_cast<double>(d);
  mean = delays.empty() ? 0 : mean / static_cast<double>(delays.size());
  const double p95 =
      delays.empty()
          ? 0
          : static_cast<double>(
                delays[std::min(delays.size() - 1, delays.size() * 95 / 100)]);
  state.SetLabel(spec.name);
  state.counters["delay_mean_ms"] = mean;
  state.counters["delay_p95_ms"] = p95;
  state.counters["nack_per_loss"] =
      result.lost ? static_cast<double>(result.requests) / result.lost : 0;
  state.counters["recovered_share"] =
      result.lost ? static_cast<double>(result.recovered) / result.lost : 1;
  state.counters["kf_req_per_min"] =
      result.minutes > 0 ? result.keyframe_requests / result.minutes : 0;
  state.counters["frames_out_per_sent"] =
      result.frames_sent
          ? static_cast<double>(result.frames_out) / result.frames_sent
          : 0;
  state.counters["us_per_packet"] = result.us_per_packet;
  state.counters["us_per_pull"] = result.us_per_pull;
  state.counters["anchor_nack_per_loss"] = 1.0;
  state.counters["anchor_kf_req_per_min"] = 0.0;
  state.counters["anchor_repair_late_ms"] = spec.rtt_ms + 15;
}

}  // namespace

BENCHMARK(BM_VideoJitterBufferNode)
    ->DenseRange(0, sizeof(kVjbTraces) / sizeof(kVjbTraces[0]) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
