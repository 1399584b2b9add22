// Reed-Solomon FEC throughput: encode and decode of k = 4 sources, m = 2
// parity blocks, 1200-octet packets, for every kernel the processor runs,
// next to ISA-L's ec_encode_data with the same matrix in the same run (and
// its AVX2 and SSE entry points beside the kernels of the same width). Rates
// count source octets; "vs_isal" is our rate over ISA-L's dispatching
// encode.
#include <isa-l/erasure_code.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench/common/ratio_report.h"
#include "benchmark/benchmark.h"
#include "media_engine/net/fec/nbr_net_rs_fec_generator.h"
#include "media_engine/net/fec/nbr_net_rs_fec_receiver.h"
#include "media_engine/net/fec/rs_codec.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {
namespace rs_fec_bench {

constexpr int kK = 4;
constexpr int kM = 2;
constexpr int kLen = 1200;

double g_isal_encode_rate = 0;
double g_isal_decode_rate = 0;

struct Group {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::vector<uint8_t>> parity;
  Group()
      : blocks(kK, std::vector<uint8_t>(kLen)),
        parity(kM, std::vector<uint8_t>(kLen)) {
    std::mt19937 rng(1);
    for (auto& b : blocks)
      for (auto& x : b)
        x = static_cast<uint8_t>(rng());
  }
};

double Rate(benchmark::State& state) {
  return static_cast<double>(state.iterations()) * kK * kLen;
}

// Wall-clock source octets per second of the loop just run.
class RateClock {
 public:
  RateClock() : start_(std::chrono::steady_clock::now()) {}
  double OctetsPerSecond(benchmark::State& state) const {
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    return s > 0 ? Rate(state) / s : 0;
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

using IsalEncodeFn =
    void (*)(int, int, int, unsigned char*, unsigned char**, unsigned char**);

// ISA-L's encode through `encode`, its tables prepared once before the loop
// as its API intends (ec_init_tables once, the encode per call); ours keeps
// its prepared tables in the codec the same way.
void IsalEncodeWith(benchmark::State& state, IsalEncodeFn encode) {
  RsCodec codec;
  const RsCodeMatrix* m = codec.GetCodeMatrix(kK, kK + kM);
  Group g;
  std::vector<uint8_t> tables(32 * kK * kM);
  std::vector<uint8_t> rows(m->rows.begin() + kK * kK, m->rows.end());
  ec_init_tables(kK, kM, rows.data(), tables.data());
  uint8_t* data[kK];
  uint8_t* coding[kM];
  for (int i = 0; i < kK; ++i)
    data[i] = g.blocks[i].data();
  for (int i = 0; i < kM; ++i)
    coding[i] = g.parity[i].data();
  RateClock clock;
  for (auto _ : state) {
    encode(kLen, kK, kM, tables.data(), data, coding);
    benchmark::DoNotOptimize(coding[0][0]);
  }
  if (encode == &ec_encode_data)
    g_isal_encode_rate = clock.OctetsPerSecond(state);
  state.SetBytesProcessed(static_cast<int64_t>(Rate(state)));
}

// The dispatching entry point: the widest vectors the processor has (AVX-512
// where present).
void BM_IsalEncode(benchmark::State& state) {
  IsalEncodeWith(state, &ec_encode_data);
}

// The same vector width as our kernels, for a like-for-like comparison.
void BM_IsalEncodeAvx2(benchmark::State& state) {
  if (!RsCodec::KernelSupported(RsKernel::kNibbleShuffle2)) {
    state.SkipWithError("AVX2 not supported here");
    return;
  }
  IsalEncodeWith(state, &ec_encode_data_avx2);
}

void BM_IsalEncodeSse(benchmark::State& state) {
  if (!RsCodec::KernelSupported(RsKernel::kNibbleShuffle)) {
    state.SkipWithError("SSSE3 not supported here");
    return;
  }
  IsalEncodeWith(state, &ec_encode_data_sse);
}

void BM_IsalDecode(benchmark::State& state) {
  RsCodec codec;
  const RsCodeMatrix* m = codec.GetCodeMatrix(kK, kK + kM);
  Group g;
  // Sources 2, 3 and both parities rebuild 0 and 1.
  const int rows[kK] = {2, 3, 4, 5};
  uint8_t* data[kK] = {g.blocks[2].data(), g.blocks[3].data(),
                       g.parity[0].data(), g.parity[1].data()};
  std::vector<std::vector<uint8_t>> out(2, std::vector<uint8_t>(kLen));
  uint8_t* outs[2] = {out[0].data(), out[1].data()};
  std::vector<uint8_t> d(kK * kK), inv(kK * kK), want(2 * kK),
      tables(32 * kK * 2);
  RateClock clock;
  for (auto _ : state) {
    for (int j = 0; j < kK; ++j)
      for (int c = 0; c < kK; ++c)
        d[j * kK + c] = m->Row(rows[j])[c];
    gf_invert_matrix(d.data(), inv.data(), kK);
    for (int w = 0; w < 2; ++w)
      for (int c = 0; c < kK; ++c)
        want[w * kK + c] = inv[w * kK + c];
    ec_init_tables(kK, 2, want.data(), tables.data());
    ec_encode_data(kLen, kK, 2, tables.data(), data, outs);
    benchmark::DoNotOptimize(outs[0][0]);
  }
  g_isal_decode_rate = clock.OctetsPerSecond(state);
  state.SetBytesProcessed(static_cast<int64_t>(Rate(state)));
}

void BM_RsEncode(benchmark::State& state) {
  const RsKernel kernel = static_cast<RsKernel>(state.range(0));
  if (!RsCodec::KernelSupported(kernel)) {
    state.SkipWithError("kernel not supported here");
    return;
  }
  RsCodec codec(kernel);
  const RsCodeMatrix* m = codec.GetCodeMatrix(kK, kK + kM);
  Group g;
  const uint8_t* src[kK];
  size_t lens[kK];
  for (int i = 0; i < kK; ++i) {
    src[i] = g.blocks[i].data();
    lens[i] = kLen;
  }
  uint8_t* outs[kM];
  for (int r = 0; r < kM; ++r)
    outs[r] = g.parity[r].data();
  RateClock clock;
  for (auto _ : state) {
    // Both parity rows in one pass, as the FEC generator encodes them.
    codec.EncodeRows(m, src, lens, kK, kM, outs);
    benchmark::DoNotOptimize(g.parity[0][0]);
  }
  if (g_isal_encode_rate > 0)
    state.counters["vs_isal"] =
        clock.OctetsPerSecond(state) / g_isal_encode_rate;
  state.SetBytesProcessed(static_cast<int64_t>(Rate(state)));
}

void BM_RsDecode(benchmark::State& state) {
  const RsKernel kernel = static_cast<RsKernel>(state.range(0));
  if (!RsCodec::KernelSupported(kernel)) {
    state.SkipWithError("kernel not supported here");
    return;
  }
  RsCodec codec(kernel);
  const RsCodeMatrix* m = codec.GetCodeMatrix(kK, kK + kM);
  Group g;
  const uint8_t* src[kK];
  size_t lens[kK];
  for (int i = 0; i < kK; ++i) {
    src[i] = g.blocks[i].data();
    lens[i] = kLen;
  }
  for (int r = 0; r < kM; ++r)
    codec.EncodeRow(m, src, lens, kK + r, g.parity[r].data());
  const uint8_t* dsrc[kK] = {g.blocks[2].data(), g.blocks[3].data(),
                             g.parity[0].data(), g.parity[1].data()};
  const int rows[kK] = {2, 3, 4, 5};
  std::vector<std::vector<uint8_t>> out(2, std::vector<uint8_t>(kLen));
  uint8_t* outs[2] = {out[0].data(), out[1].data()};
  const int wanted[2] = {0, 1};
  RateClock clock;
  for (auto _ : state) {
    codec.DecodeBlocks(m, dsrc, lens, rows, outs, wanted, 2);
    benchmark::DoNotOptimize(outs[0][0]);
  }
  if (g_isal_decode_rate > 0)
    state.counters["vs_isal"] =
        clock.OctetsPerSecond(state) / g_isal_decode_rate;
  state.SetBytesProcessed(static_cast<int64_t>(Rate(state)));
}

// Frames of 4 media packets of 1200 octets, protected at rate 128 (2 FEC
// packets per group), through the generator and into a receiver that loses
// the first media packet of every frame and rebuilds it; packets cross the
// "wire" as octets. Counts media packets.
void BM_FecGeneratorAndReceiver(benchmark::State& state) {
  const RtpExtensionMap map = {{kRtpExtensionAbsoluteSendTime, 3}};
  NBRNetRsFecGenerator gen(map, 0x77, false);
  gen.SetRedPayloadType(116);
  gen.SetFecPayloadType(117);
  FecProtectionParams params;
  params.rate = 128;
  params.frame_threshold = 1;
  params.rate_cap = kRsFecMaxRate;
  gen.SetFecParameters(params);
  NBRNetRsFecReceiver receiver(0x77, 0x77, 117, map, false);
  std::vector<uint8_t> payload(1200 - 12, 0x5A);
  uint16_t seq = 0;
  int64_t rebuilt = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<NBRBuffer>> wire;
    for (int i = 0; i < kK; ++i) {
      NBRNetRtpPacket p = NBRNetRtpPacket::Create(map, 1450);
      p.SetPayloadType(96);
      p.SetSsrc(0x77);
      p.SetSequenceNumber(seq++);
      p.SetMarker(i == kK - 1);
      memcpy(p.AllocatePayload(payload.size()), payload.data(), payload.size());
      std::unique_ptr<NBRBuffer> b = p.Release();
      gen.AddPacket(&b);
      if (i > 0)
        wire.push_back(std::move(b));
    }
    gen.GenerateFec(false);
    for (auto& b : gen.TakeFecPackets())
      wire.push_back(std::move(b));
    for (auto& b : wire) {
      // As the transport hands it over: parsed from the wire octets.
      NBRNetRtpPacket sent(std::move(b));
      const std::vector<uint8_t> octets = sent.Serialize();
      NBRNetRtpPacket received =
          NBRNetRtpPacket::CreateWithDefaultCapacity(map);
      received.Parse(octets.data(), octets.size());
      std::unique_ptr<NBRBuffer> in = received.Release();
      receiver.AddReceivedPacket(&in);
      receiver.Process();
    }
    rebuilt += static_cast<int64_t>(receiver.TakeRecoveredPackets().size());
  }
  state.SetItemsProcessed(state.iterations() * kK);
  state.counters["rebuilt_per_frame"] =
      static_cast<double>(rebuilt) / std::max<int64_t>(state.iterations(), 1);
}

BENCHMARK(BM_IsalEncode);
BENCHMARK(BM_IsalEncodeAvx2);
BENCHMARK(BM_IsalEncodeSse);
BENCHMARK(BM_IsalDecode);
BENCHMARK(BM_RsEncode)
    ->Arg(static_cast<int>(RsKernel::kOctetTable))
    ->Arg(static_cast<int>(RsKernel::kNibbleShuffle))
    ->Arg(static_cast<int>(RsKernel::kNibbleShuffle2))
    ->Arg(static_cast<int>(RsKernel::kNibbleShuffle4))
    ->ArgName("kernel");
BENCHMARK(BM_RsDecode)
    ->Arg(static_cast<int>(RsKernel::kOctetTable))
    ->Arg(static_cast<int>(RsKernel::kNibbleShuffle))
    ->Arg(static_cast<int>(RsKernel::kNibbleShuffle2))
    ->Arg(static_cast<int>(RsKernel::kNibbleShuffle4))
    ->ArgName("kernel");
BENCHMARK(BM_FecGeneratorAndReceiver);

}  // namespace rs_fec_bench
}  // namespace nbr

VEXO_BENCH_RATIO_MAIN({
    {"BM_RsEncode/kernel:0", "BM_IsalEncode"},
    {"BM_RsEncode/kernel:1", "BM_IsalEncode"},
    {"BM_RsEncode/kernel:2", "BM_IsalEncode"},
    {"BM_RsEncode/kernel:3", "BM_IsalEncode"},
    {"BM_RsEncode/kernel:1", "BM_IsalEncodeSse"},
    {"BM_RsEncode/kernel:2", "BM_IsalEncodeAvx2"},
    {"BM_RsDecode/kernel:0", "BM_IsalDecode"},
    {"BM_RsDecode/kernel:1", "BM_IsalDecode"},
    {"BM_RsDecode/kernel:2", "BM_IsalDecode"},
    {"BM_RsDecode/kernel:3", "BM_IsalDecode"},
})
