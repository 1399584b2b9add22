// Throughput of the octet encodings and the byte buffer on packet-sized
// inputs.

#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/crc32.h"
#include "base/rtc/string_encode.h"
#include "benchmark/benchmark.h"

namespace {

std::string Octets(size_t n) {
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i)
    data[i] = static_cast<char>(i * 131 + 7);
  return data;
}

void BM_Crc32(benchmark::State& state) {
  const std::string data = Octets(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(rtc::ComputeCrc32(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(100)->Arg(1200);

void BM_Base64RoundTrip(benchmark::State& state) {
  const std::string data = Octets(static_cast<size_t>(state.range(0)));
  std::string encoded;
  std::string decoded;
  for (auto _ : state) {
    rtc::Base64::EncodeFromArray(data.data(), data.size(), &encoded);
    rtc::Base64::DecodeFromArray(encoded.data(), encoded.size(),
                                 rtc::Base64::DO_STRICT, &decoded, nullptr);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(100)->Arg(1200);

void BM_HexFingerprint(benchmark::State& state) {
  const std::string digest = Octets(32);  // A SHA-256 fingerprint.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rtc::hex_encode_with_delimiter(digest.data(), digest.size(), ':'));
}
BENCHMARK(BM_HexFingerprint);

void BM_BufferWriterStunLike(benchmark::State& state) {
  const std::string payload = Octets(64);
  for (auto _ : state) {
    rtc::BufferWriter writer;
    writer.WriteUInt16(0x0001);
    writer.WriteUInt16(static_cast<uint16_t>(payload.size()));
    writer.WriteUInt32(0x2112A442);
    writer.WriteString(payload);
    rtc::BufferReader reader(writer);
    uint16_t type = 0;
    uint32_t cookie = 0;
    reader.ReadUInt16(&type);
    reader.Consume(2);
    reader.ReadUInt32(&cookie);
    benchmark::DoNotOptimize(cookie);
  }
}
BENCHMARK(BM_BufferWriterStunLike);

}  // namespace
