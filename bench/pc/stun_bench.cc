// Connectivity checks (USERNAME, PRIORITY, ICE-CONTROLLING,
// MESSAGE-INTEGRITY, FINGERPRINT) built and validated per second, next to
// bare OpenSSL HMAC-SHA1 plus CRC-32 over the same octets.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/crc32.h"
#include "benchmark/benchmark.h"
#include "pc/stun.h"

namespace {

const char kStunBenchPassword[] = "abcdefghijklmnopqrstuvwx";

std::string BuildStunBenchCheck() {
  vexo::IceMessage msg;
  msg.SetType(vexo::STUN_BINDING_REQUEST);
  msg.SetTransactionID("0123456789ab");
  msg.AddAttribute(std::make_unique<vexo::StunByteStringAttribute>(
      vexo::STUN_ATTR_USERNAME, "remoteufrag0001:localufrag00001"));
  msg.AddAttribute(std::make_unique<vexo::StunUInt32Attribute>(
      vexo::STUN_ATTR_PRIORITY, 1853824767));
  msg.AddAttribute(std::make_unique<vexo::StunUInt64Attribute>(
      vexo::STUN_ATTR_ICE_CONTROLLING, 0x1234567890abcdefull));
  msg.AddMessageIntegrity(kStunBenchPassword);
  msg.AddFingerprint();
  rtc::BufferWriter writer;
  msg.Write(&writer);
  return std::string(writer.Data(), writer.Length());
}

void BM_StunCheckBuild(benchmark::State& state) {
  for (auto _ : state) {
    std::string octets = BuildStunBenchCheck();
    benchmark::DoNotOptimize(octets);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunCheckBuild);

void BM_StunCheckValidate(benchmark::State& state) {
  const std::string octets = BuildStunBenchCheck();
  for (auto _ : state) {
    vexo::IceMessage msg;
    rtc::BufferReader reader(octets.data(), octets.size());
    bool ok =
        msg.Read(&reader) &&
        vexo::StunMessage::ValidateFingerprint(octets.data(), octets.size()) &&
        vexo::StunMessage::ValidateMessageIntegrity(
            octets.data(), octets.size(), kStunBenchPassword);
    if (!ok)
      state.SkipWithError("check does not validate");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StunCheckValidate);

// The cryptographic floor: one HMAC-SHA1 and one CRC-32 over the octets a
// check covers.
void BM_BareHmacSha1PlusCrc32(benchmark::State& state) {
  const std::string octets = BuildStunBenchCheck();
  for (auto _ : state) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    HMAC(EVP_sha1(), kStunBenchPassword, sizeof(kStunBenchPassword) - 1,
         reinterpret_cast<const unsigned char*>(octets.data()),
         octets.size() - 32, mac, &mac_len);
    uint32_t crc = rtc::ComputeCrc32(octets.data(), octets.size() - 8);
    benchmark::DoNotOptimize(mac);
    benchmark::DoNotOptimize(crc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareHmacSha1PlusCrc32);

}  // namespace
