// The persistent cache's read and write paths: a get answered by the memory
// table, a first get from the file store (file read, decipher, checksum and
// the store rewrites that consume the entries), a set (encipher and file
// rewrite), and OpenSSL's EVP AES-256-CBC of the same value alone.
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/engine/persistent_cache.h"
#include "benchmark/benchmark.h"

namespace {

const std::string& BenchValue() {
  static const std::string value =
      "{\"access\":[\"10.0.0.1:443\",\"10.0.0.2:443\"],\"ttl\":3600,"
      "\"region\":\"eu-west\"}";
  return value;
}

std::string BenchFolder() {
  static const std::string folder = [] {
    char dir[] = "/tmp/persistent_cache_bench_XXXXXX";
    return std::string(mkdtemp(dir) ? dir : "/tmp");
  }();
  return folder;
}

void InstallStore() {
  vexo::SetPersistentStore(
      std::make_shared<vexo::FileStore>(BenchFolder() + "/cache.json"));
}

void BM_GetFromMemory(benchmark::State& state) {
  InstallStore();
  vexo::persistentcache_set_value("bench_memory", BenchValue(), 0, -1);
  for (auto _ : state)
    benchmark::DoNotOptimize(vexo::persistentcache_get_value("bench_memory"));
}
BENCHMARK(BM_GetFromMemory);

// Argument: the number of values in the store file.
void BM_FirstGetFromFileStore(benchmark::State& state) {
  const std::string path = BenchFolder() + "/first_get.json";
  vexo::SetPersistentStore(std::make_shared<vexo::FileStore>(path));
  vexo::persistentcache_set_value("bench_seed", BenchValue(), 0, -1);
  vexo::FileStore store(path);
  const std::string v1 = store.Get("bench_seed.v1");
  const std::string meta = store.Get("bench_seed.meta");
  int64_t index = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    for (int64_t i = 0; i < state.range(0); ++i) {
      const std::string key = "bench_first_" + std::to_string(index++);
      store.Set(key + ".v1", v1);
      store.Set(key + ".meta", meta);
    }
    const std::string key = "bench_first_" + std::to_string(index - 1);
    state.ResumeTiming();
    benchmark::DoNotOptimize(vexo::persistentcache_get_value(key));
  }
}
BENCHMARK(BM_FirstGetFromFileStore)->Arg(1)->Arg(20)->Iterations(300);

// Argument: the number of values in the store file.
void BM_SetToFileStore(benchmark::State& state) {
  const std::string path = BenchFolder() + "/set.json";
  std::remove(path.c_str());
  vexo::SetPersistentStore(std::make_shared<vexo::FileStore>(path));
  for (int64_t i = 0; i < state.range(0); ++i)
    vexo::persistentcache_set_value("bench_fill_" + std::to_string(i),
                                    BenchValue(), 0, -1);
  for (auto _ : state)
    vexo::persistentcache_set_value("bench_set", BenchValue(), 0, -1);
}
BENCHMARK(BM_SetToFileStore)->Arg(1)->Arg(20);

void BM_EncipherAndDecipherOnly(benchmark::State& state) {
  const std::string key(32, '5');
  const std::string iv(16, '9');
  for (auto _ : state) {
    benchmark::DoNotOptimize(vexo::persistent_cache::DecryptCacheValue(
        vexo::persistent_cache::EncryptCacheValue(BenchValue(), key, iv), key,
        iv));
  }
}
BENCHMARK(BM_EncipherAndDecipherOnly);

// The peer: OpenSSL's EVP AES-256-CBC (no padding) of the same zero-filled
// value, one encipher and one decipher.
void BM_OpensslEvpAes256Cbc(benchmark::State& state) {
  const std::string key(32, '5');
  const std::string iv(16, '9');
  std::string padded = BenchValue();
  padded.resize((padded.size() + 15) / 16 * 16, '\0');
  std::string out(padded.size(), '\0');
  std::string back(padded.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    for (int encrypt = 1; encrypt >= 0; --encrypt) {
      EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                        reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()),
                        encrypt);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      const std::string& in = encrypt ? padded : out;
      std::string& to = encrypt ? out : back;
      EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&to[0]), &n,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size()));
    }
    benchmark::DoNotOptimize(back);
  }
  EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_OpensslEvpAes256Cbc);

}  // namespace
