// ns per received ICMP packet: the traceroute core's classification of an
// echo reply and of a time-exceeded message, the pinger's echo reply check,
// and beside them a plain RFC 1071 checksum over the same octets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/engine/icmp_pinger.h"
#include "stats/detectors/icmp_traceroute.h"

namespace {

constexpr uint16_t kTraceId = 0x8123;
constexpr uint16_t kPingId = 0x1234;

// The octets as a raw socket delivers them: IPv4 header, then ICMP.
std::vector<uint8_t> WithIp(const std::vector<uint8_t>& icmp) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 0x45;
  p[8] = 64;
  p[9] = 1;
  p.insert(p.end(), icmp.begin(), icmp.end());
  return p;
}

std::vector<uint8_t> TraceEchoReply() {
  std::vector<uint8_t> icmp(52, 0);
  vexo::FillEchoProbe(icmp.data(), kTraceId, 7);
  icmp[0] = 0;
  return WithIp(icmp);
}

std::vector<uint8_t> TraceTimeExceeded() {
  std::vector<uint8_t> probe(52, 0);
  vexo::FillEchoProbe(probe.data(), kTraceId, 7);
  std::vector<uint8_t> icmp(8, 0);
  icmp[0] = 11;
  std::vector<uint8_t> quoted =
      WithIp(std::vector<uint8_t>(probe.begin(), probe.begin() + 8));
  icmp.insert(icmp.end(), quoted.begin(), quoted.end());
  return WithIp(icmp);
}

std::vector<uint8_t> PingReply() {
  std::vector<uint8_t> icmp(20, 0);
  icmp[4] = kPingId >> 8;
  icmp[5] = kPingId & 0xff;
  icmp[7] = 9;
  int64_t sent = 1700000000000;
  std::memcpy(&icmp[8], &sent, 8);
  icmp[16] = icmp[4];
  icmp[17] = icmp[5];
  icmp[19] = 9;
  return WithIp(icmp);
}

uint16_t PlainChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2)
    sum += static_cast<uint32_t>((data[i] << 8) | data[i + 1]);
  if (size % 2)
    sum += static_cast<uint32_t>(data[size - 1]) << 8;
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void BM_ClassifyEchoReply(benchmark::State& state) {
  std::vector<uint8_t> packet = TraceEchoReply();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        vexo::ClassifyIcmpReply(packet.data(), packet.size(), kTraceId, 7));
}
BENCHMARK(BM_ClassifyEchoReply);

void BM_ClassifyTimeExceeded(benchmark::State& state) {
  std::vector<uint8_t> packet = TraceTimeExceeded();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        vexo::ClassifyIcmpReply(packet.data(), packet.size(), kTraceId, 7));
}
BENCHMARK(BM_ClassifyTimeExceeded);

void BM_ChecksumTraceReply(benchmark::State& state) {
  std::vector<uint8_t> packet = TraceEchoReply();
  for (auto _ : state)
    benchmark::DoNotOptimize(PlainChecksum(packet.data(), packet.size()));
}
BENCHMARK(BM_ChecksumTraceReply);

void BM_PingerReplyCheck(benchmark::State& state) {
  std::vector<uint8_t> packet = PingReply();
  uint16_t sequence = 0;
  int64_t sent = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(vexo::IcmpPinger::CheckEchoReply(
        packet.data(), packet.size(), true, kPingId, &sequence, &sent));
}
BENCHMARK(BM_PingerReplyCheck);

void BM_ChecksumPingReply(benchmark::State& state) {
  std::vector<uint8_t> packet = PingReply();
  for (auto _ : state)
    benchmark::DoNotOptimize(PlainChecksum(packet.data(), packet.size()));
}
BENCHMARK(BM_ChecksumPingReply);

}  // namespace
