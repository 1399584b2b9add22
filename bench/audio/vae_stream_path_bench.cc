// The audio path through the device buffer: nanoseconds and heap
// allocations per 10 ms block pushed as recorded audio and pulled as
// playout, beside a plain copy of the same block in the same run.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "bench/common/allocation_counter.h"

namespace {

class StreamPathBenchSink : public vexo::AudioInputTransport,
                            public vexo::AudioOutputTransport {
 public:
  explicit StreamPathBenchSink(size_t samples) : block_(samples, 7) {}
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t spc,
                                  size_t,
                                  size_t channels,
                                  uint32_t,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    memcpy(block_.data(), samples, spc * channels * sizeof(int16_t));
    return 0;
  }
  void on_recording_state(bool) override {}
  int32_t FillPlayoutData(size_t spc,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    out = spc * channels;
    memcpy(buffer, block_.data(), out * sizeof(int16_t));
    return 0;
  }
  void on_playout_state(bool) override {}

 private:
  std::vector<int16_t> block_;
};

void ReportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Arguments: sample rate, channels.
void BM_DeviceBufferPush(benchmark::State& state) {
  const size_t spc = static_cast<size_t>(state.range(0) / 100);
  const size_t channels = static_cast<size_t>(state.range(1));
  vexo::AudioDeviceBuffer buffer(nullptr);
  StreamPathBenchSink sink(spc * channels);
  buffer.attach_audio_input(&sink);
  buffer.SetRecordingSampleRate(static_cast<int32_t>(state.range(0)));
  buffer.SetRecordingChannels(channels);
  std::vector<int16_t> block(spc * channels, 3);
  buffer.StoreRecordedSamples(block.data(), spc);  // warm-up
  buffer.PushRecordedData(true);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    buffer.StoreRecordedSamples(block.data(), spc);
    buffer.PushRecordedData(true);
  }
  ReportAllocations(state, before);
}

void BM_DeviceBufferPull(benchmark::State& state) {
  const size_t spc = static_cast<size_t>(state.range(0) / 100);
  const size_t channels = static_cast<size_t>(state.range(1));
  vexo::AudioDeviceBuffer buffer(nullptr);
  StreamPathBenchSink source(spc * channels);
  buffer.attach_audio_output(&source);
  buffer.SetPlayoutSampleRate(static_cast<int32_t>(state.range(0)));
  buffer.SetPlayoutChannels(channels);
  std::vector<int16_t> out(spc * channels);
  buffer.PullPlayoutData(spc, nullptr);  // warm-up
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    buffer.PullPlayoutData(spc, nullptr);
    benchmark::DoNotOptimize(buffer.CopyPlayoutData(out.data()));
  }
  ReportAllocations(state, before);
}

// The same block copied twice (in and out) with nothing around it.
void BM_PlainBlockCopy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0) / 100 * state.range(1));
  std::vector<int16_t> a(n, 3), b(n), c(n);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    memcpy(b.data(), a.data(), n * sizeof(int16_t));
    memcpy(c.data(), b.data(), n * sizeof(int16_t));
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
}

BENCHMARK(BM_DeviceBufferPush)->Args({48000, 1})->Args({48000, 2});
BENCHMARK(BM_DeviceBufferPull)->Args({48000, 1})->Args({48000, 2});
BENCHMARK(BM_PlainBlockCopy)->Args({48000, 1})->Args({48000, 2});

}  // namespace
