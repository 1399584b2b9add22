// Records per second and ns per 200-octet record through a mapped record
// file and the memory ring buffer, beside write(2) of the same octets to a
// plain file and a memcpy into a ring; MB/s of Md5Hex beside OpenSSL's MD5.
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "rtc/util/logsdk/src/memory_record_buffer.h"

namespace {

constexpr uint32_t kRecord = 200;
constexpr int32_t kFileSize = 1048576;

std::string BenchDir() {
  static std::string* dir = [] {
    char pattern[] = "/tmp/vexo_record_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return new std::string(made ? made : "/tmp");
  }();
  return *dir;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (kRecord + 4));
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MappedRecordFileWrite(benchmark::State& state) {
  std::vector<uint8_t> record(kRecord, 0x5a);
  const std::string path = BenchDir() + "/records";
  vexo::MappedRecordFile file;
  file.Open(path, true, kFileSize);
  for (auto _ : state) {
    if (!file.Append(record.data(), kRecord)) {
      state.PauseTiming();
      file.Open(path, true, kFileSize);
      state.ResumeTiming();
      file.Append(record.data(), kRecord);
    }
  }
  file.Close();
  vexo::logsdk::RemoveFile(path);
  Report(state);
}
BENCHMARK(BM_MappedRecordFileWrite);

void BM_MemoryRecordBufferWrite(benchmark::State& state) {
  std::vector<uint8_t> record(kRecord, 0x5a);
  vexo::MemoryRecordBuffer ring;
  ring.Open("", true, 0);
  for (auto _ : state) {
    if (!ring.Append(record.data(), kRecord)) {
      ring.SetConfirmedPosition(ring.WritePosition());
      ring.Append(record.data(), kRecord);
    }
  }
  Report(state);
}
BENCHMARK(BM_MemoryRecordBufferWrite);

void BM_PlainFileWrite(benchmark::State& state) {
  std::vector<uint8_t> record(kRecord + 4, 0x5a);
  const std::string path = BenchDir() + "/plain";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  size_t written = 0;
  for (auto _ : state) {
    if (written + record.size() > static_cast<size_t>(kFileSize)) {
      lseek(fd, 0, SEEK_SET);
      written = 0;
    }
    benchmark::DoNotOptimize(write(fd, record.data(), record.size()));
    written += record.size();
  }
  close(fd);
  unlink(path.c_str());
  Report(state);
}
BENCHMARK(BM_PlainFileWrite);

void BM_MemcpyRing(benchmark::State& state) {
  std::vector<uint8_t> record(kRecord, 0x5a);
  std::vector<uint8_t> ring(kFileSize);
  size_t at = 0;
  for (auto _ : state) {
    if (at + kRecord + 4 > ring.size())
      at = 0;
    uint32_t length = kRecord;
    memcpy(&ring[at], &length, 4);
    memcpy(&ring[at + 4], record.data(), kRecord);
    at += kRecord + 4;
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_MemcpyRing);

const std::string& DigestInput() {
  static std::string* text = new std::string(1 << 20, 'm');
  return *text;
}

void BM_Md5Hex(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(vexo::logsdk::Md5Hex(DigestInput()));
  state.SetBytesProcessed(state.iterations() * DigestInput().size());
}
BENCHMARK(BM_Md5Hex);

void BM_OpensslMd5(benchmark::State& state) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(DigestInput().data(), DigestInput().size(), digest, &size,
               EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * DigestInput().size());
}
BENCHMARK(BM_OpensslMd5);

}  // namespace
