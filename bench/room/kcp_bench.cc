// Two KCP control blocks over a seeded simulated link (20 ms one-way delay,
// 0, 5 and 20 % loss) on a virtual clock, in delivery modes 0 (reliable,
// ordered) and 2 (unreliable, ordered), with the settings of the KCP session
// (nodelay, 10 ms interval, fast resend after 2, windows of 4096, mtu 1192).
// The sender keeps up to 512 segments queued of 1,200-octet messages.
//
// Printed per case: delivered MB/s of virtual time, CPU microseconds per
// message, retransmissions per segment sent (timeout and fast), delivered
// share, and the median and 99th-percentile message latency in virtual ms.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "room/kcp/kcp_core.h"
#include "tests/tools/kcp_link_sim/kcp_link_sim.h"

namespace {

struct KcpBenchEndpoint {
  vexo_test::KcpLinkSim* link;
  int index;
  uint64_t* now;
};

int KcpBenchOutput(const char* data,
                   int len,
                   vexo::KcpControlBlock*,
                   void* user) {
  auto* ep = static_cast<KcpBenchEndpoint*>(user);
  ep->link->Send(ep->index, *ep->now, data, static_cast<size_t>(len));
  return 0;
}

void BM_KcpLink(benchmark::State& state) {
  const bool reliable = state.range(0) == 0;
  const double loss = static_cast<double>(state.range(1)) / 100.0;
  const int kMessages = 3000;
  const size_t kSize = 1200;
  double mbps = 0, cpu_us = 0, retrans = 0, delivered_share = 0;
  double p50 = 0, p99 = 0;
  for (auto _ : state) {
    vexo_test::KcpLinkSimConfig config;
    config.loss = loss;
    config.delay_ms = 20;
    config.seed = 7;
    vexo_test::KcpLinkSim link(config);
    uint64_t now = 0;
    KcpBenchEndpoint ea{&link, 0, &now};
    KcpBenchEndpoint eb{&link, 1, &now};
    vexo::KcpControlBlock* a = vexo::KcpCreate(1, &ea, reliable, true);
    vexo::KcpControlBlock* b = vexo::KcpCreate(1, &eb, reliable, true);
    for (vexo::KcpControlBlock* k : {a, b}) {
      vexo::KcpSetOutput(k, &KcpBenchOutput);
      vexo::KcpNoDelay(k, 1, 10, 2, 1);
      vexo::KcpWndSize(k, 4096, 4096);
      vexo::KcpSetMtu(k, 1192);
      vexo::KcpSetSkipWait(k, 100);
    }
    std::vector<uint64_t> sent_at(kMessages, 0);
    std::vector<double> latencies;
    latencies.reserve(kMessages);
    std::vector<char> message(kSize, 'm');
    std::vector<char> buffer(65536);
    int next = 0;
    uint64_t delivered_bytes = 0;
    uint64_t last_delivery = 0;
    std::clock_t cpu_start = std::clock();
    for (; now < 600000; ++now) {
      while (next < kMessages && vexo::KcpWaitSnd(a) < 512) {
        std::memcpy(message.data(), &next, sizeof(next));
        sent_at[next] = now;
        vexo::KcpSend(a, message.data(), static_cast<int>(kSize));
        ++next;
      }
      vexo::KcpUpdate(a, static_cast<uint32_t>(now));
      vexo::KcpUpdate(b, static_cast<uint32_t>(now));
      link.Deliver(now, [&](int to, const std::string& d) {
        vexo::KcpInput(to == 0 ? a : b, d.data(), static_cast<long>(d.size()));
      });
      int n;
      while ((n = vexo::KcpRecv(b, buffer.data(),
                                static_cast<int>(buffer.size()))) >= 0) {
        int index = 0;
        std::memcpy(&index, buffer.data(), sizeof(index));
        latencies.push_back(static_cast<double>(now - sent_at[index]));
        delivered_bytes += static_cast<uint64_t>(n);
        last_delivery = now;
      }
      if (next == kMessages && vexo::KcpWaitSnd(a) == 0 && link.empty())
        break;
    }
    double cpu_seconds =
        static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::sort(latencies.begin(), latencies.end());
    mbps = last_delivery > 0
               ? static_cast<double>(delivered_bytes) /
                     (static_cast<double>(last_delivery) / 1000.0) / 1e6
               : 0.0;
    cpu_us = cpu_seconds * 1e6 / kMessages;
    retrans = a->segments_sent > 0
                  ? static_cast<double>(a->segments_sent - a->snd_next) /
                        static_cast<double>(a->segments_sent)
                  : 0.0;
    delivered_share = static_cast<double>(latencies.size()) / kMessages;
    if (!latencies.empty()) {
      p50 = latencies[latencies.size() / 2];
      p99 = latencies[std::min(latencies.size() - 1,
                               latencies.size() * 99 / 100)];
    }
    vexo::KcpRelease(a);
    vexo::KcpRelease(b);
  }
  state.counters["MB/s"] = mbps;
  state.counters["cpu_us/msg"] = cpu_us;
  state.counters["retx/seg"] = retrans;
  state.counters["delivered"] = delivered_share;
  state.counters["lat_p50_ms"] = p50;
  state.counters["lat_p99_ms"] = p99;
}

BENCHMARK(BM_KcpLink)
    ->ArgNames({"mode", "loss%"})
    ->Args({0, 0})
    ->Args({0, 5})
    ->Args({0, 20})
    ->Args({2, 0})
    ->Args({2, 5})
    ->Args({2, 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
