// Packets per second of SRTP protect and unprotect for 1200-octet RTP
// packets, AES_CM_128_HMAC_SHA1_80 and AEAD_AES_128_GCM, through
// SrtpTransport (send path and unprotect) and through raw libsrtp calls on
// the same packets; the program ends with the ratio of each pair.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/dtls_srtp/srtp_session.h"
#include "pc/dtls_srtp/srtp_transport.h"

namespace srtp_bench {

constexpr size_t kPacketSize = 1200;
constexpr size_t kRing = 4096;

std::vector<uint8_t> Key(int suite) {
  std::vector<uint8_t> key(suite == 1 ? 30 : 28);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(3 * i + 1);
  return key;
}

void Plain(uint8_t* p, uint16_t seq) {
  std::memset(p, 0x5a, kPacketSize);
  p[0] = 0x80;
  p[1] = 0x60;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  p[8] = 0x11;
  p[9] = 0x22;
  p[10] = 0x33;
  p[11] = 0x44;
}

// Counts and drops what the SRTP transport sends.
class NullPacketTransport : public vexo::PacketTransport {
 public:
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return true; }
  std::optional<vexo::NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char*,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    ++sent;
    return static_cast<int>(len);
  }
  int64_t sent = 0;

 private:
  std::string name_ = "null";
};

void RawPolicy(int suite,
               uint8_t* key,
               srtp_ssrc_type_t type,
               srtp_policy_t* policy) {
  std::memset(policy, 0, sizeof(*policy));
  if (suite == 1) {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtcp);
  } else {
    srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy->rtp);
    srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy->rtcp);
  }
  policy->ssrc.type = type;
  policy->key = key;
  policy->window_size = 1024;
  policy->allow_repeat_tx = 1;
}

void BM_TransportProtect(benchmark::State& state) {
  const int suite = static_cast<int>(state.range(0));
  std::vector<uint8_t> key = Key(suite);
  vexo::SrtpTransport transport(true);
  NullPacketTransport net;
  transport.SetRtpPacketTransport(&net);
  if (!transport.SetRtpParams(suite, key.data(), static_cast<int>(key.size()),
                              {}, suite, key.data(),
                              static_cast<int>(key.size()), {})) {
    state.SkipWithError("keys refused");
    return;
  }
  uint8_t plain[kPacketSize];
  uint16_t seq = 0;
  for (auto _ : state) {
    Plain(plain, seq++);
    rtc::CopyOnWriteBuffer packet(plain, kPacketSize, kPacketSize + 16);
    benchmark::DoNotOptimize(
        transport.SendRtpPacket(&packet, rtc::PacketOptions(), 0));
  }
  state.counters["packets/s"] = benchmark::Counter(
      static_cast<double>(net.sent), benchmark::Counter::kIsRate);
}

void BM_RawProtect(benchmark::State& state) {
  const int suite = static_cast<int>(state.range(0));
  std::vector<uint8_t> key = Key(suite);
  // A session keeps the library up for the raw calls.
  vexo::SrtpSession keeper;
  keeper.SetSend(suite, key.data(), key.size(), {});
  srtp_policy_t policy;
  RawPolicy(suite, key.data(), ssrc_any_outbound, &policy);
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) {
    state.SkipWithError("srtp_create failed");
    return;
  }
  std::vector<uint8_t> buf(kPacketSize + 16);
  uint16_t seq = 0;
  int64_t done = 0;
  for (auto _ : state) {
    Plain(buf.data(), seq++);
    int len = kPacketSize;
    done += srtp_protect(session, buf.data(), &len) == srtp_err_status_ok;
  }
  srtp_dealloc(session);
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(done),
                                                   benchmark::Counter::kIsRate);
}

// Protected packets with sequence numbers 0..kRing-1.
std::vector<std::vector<uint8_t>> ProtectedRing(int suite) {
  std::vector<uint8_t> key = Key(suite);
  vexo::SrtpSession send;
  send.SetSend(suite, key.data(), key.size(), {});
  std::vector<std::vector<uint8_t>> ring(kRing);
  for (size_t i = 0; i < kRing; ++i) {
    ring[i].resize(kPacketSize + 16);
    Plain(ring[i].data(), static_cast<uint16_t>(i));
    int len = 0;
    send.ProtectRtp(ring[i].data(), kPacketSize,
                    static_cast<int>(ring[i].size()), &len);
    ring[i].resize(len);
  }
  return ring;
}

void BM_TransportUnprotect(benchmark::State& state) {
  const int suite = static_cast<int>(state.range(0));
  std::vector<uint8_t> key = Key(suite);
  const std::vector<std::vector<uint8_t>> ring = ProtectedRing(suite);
  auto transport = std::make_unique<vexo::SrtpTransport>(true);
  transport->SetRtpParams(suite, key.data(), static_cast<int>(key.size()), {},
                          suite, key.data(), static_cast<int>(key.size()), {});
  std::vector<uint8_t> buf(kPacketSize + 16);
  size_t i = 0;
  int64_t done = 0;
  for (auto _ : state) {
    if (i == kRing) {
      // A fresh receiver: the ring's indices would be replays otherwise.
      state.PauseTiming();
      transport = std::make_unique<vexo::SrtpTransport>(true);
      transport->SetRtpParams(suite, key.data(), static_cast<int>(key.size()),
                              {}, suite, key.data(),
                              static_cast<int>(key.size()), {});
      i = 0;
      state.ResumeTiming();
    }
    std::memcpy(buf.data(), ring[i].data(), ring[i].size());
    int len = 0;
    done += transport->UnprotectRtp(buf.data(),
                                    static_cast<int>(ring[i].size()), &len);
    ++i;
  }
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(done),
                                                   benchmark::Counter::kIsRate);
}

void BM_RawUnprotect(benchmark::State& state) {
  const int suite = static_cast<int>(state.range(0));
  std::vector<uint8_t> key = Key(suite);
  const std::vector<std::vector<uint8_t>> ring = ProtectedRing(suite);
  vexo::SrtpSession keeper;
  keeper.SetRecv(suite, key.data(), key.size(), {});
  srtp_policy_t policy;
  RawPolicy(suite, key.data(), ssrc_any_inbound, &policy);
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) {
    state.SkipWithError("srtp_create failed");
    return;
  }
  std::vector<uint8_t> buf(kPacketSize + 16);
  size_t i = 0;
  int64_t done = 0;
  for (auto _ : state) {
    if (i == kRing) {
      state.PauseTiming();
      srtp_dealloc(session);
      srtp_create(&session, &policy);
      i = 0;
      state.ResumeTiming();
    }
    std::memcpy(buf.data(), ring[i].data(), ring[i].size());
    int len = static_cast<int>(ring[i].size());
    done += srtp_unprotect(session, buf.data(), &len) == srtp_err_status_ok;
    ++i;
  }
  srtp_dealloc(session);
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(done),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TransportProtect)->Arg(1)->Arg(7);
BENCHMARK(BM_RawProtect)->Arg(1)->Arg(7);
BENCHMARK(BM_TransportUnprotect)->Arg(1)->Arg(7);
BENCHMARK(BM_RawUnprotect)->Arg(1)->Arg(7);

// Keeps each run's packets/s to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the run.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
        continue;
      auto it = run.counters.find("packets/s");
      if (it != run.counters.end())
        rates[run.run_name.str()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace srtp_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  srtp_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* kSuiteNames[] = {"1", "7"};
  for (const char* op : {"Protect", "Unprotect"}) {
    for (const char* suite : kSuiteNames) {
      const std::string ours = std::string("BM_Transport") + op + "/" + suite;
      const std::string raw = std::string("BM_Raw") + op + "/" + suite;
      auto a = reporter.rates.find(ours);
      auto b = reporter.rates.find(raw);
      if (a == reporter.rates.end() || b == reporter.rates.end() ||
          b->second <= 0)
        continue;
      std::printf(
          "%s suite %s: SrtpTransport %.0f packets/s, libsrtp %.0f "
          "packets/s, ratio %.3f\n",
          op,
          std::string(suite) == "1" ? "AES_CM_128_HMAC_SHA1_80"
                                    : "AEAD_AES_128_GCM",
          a->second, b->second, a->second / b->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
