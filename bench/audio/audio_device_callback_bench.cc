// The AudioUnit capture and render callbacks of the platform devices over the
// simulated HAL (48 kHz, 512-frame callbacks, mono and stereo devices):
// device, fine buffer, device buffer and runtime statistics down to a null
// transport. Reports nanoseconds and heap allocations per callback (after a
// warm-up that grows the caches), beside a plain copy of the same samples.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/mac/audio_device_runtime_stats.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/audio_render_au_mac.h"
#include "bench/common/allocation_counter.h"
#include "tests/audio/device/simulated_core_audio_hal.h"

namespace {

using vexo::AudioBufferList;
using vexo::AudioTimeStamp;
using vexo::AudioUnitRenderActionFlags;
using vexo::UInt32;
using vexo::device_test::SimulatedCoreAudioHal;

constexpr UInt32 kCallbackFrames = 512;

class NullInput : public vexo::AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void*,
                                  size_t,
                                  size_t,
                                  size_t,
                                  uint32_t,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    return 0;
  }
  void on_recording_state(bool) override {}
};

class NullOutput : public vexo::AudioOutputTransport {
 public:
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
    memset(buffer, 0, out * sizeof(int16_t));
    return 0;
  }
  void on_playout_state(bool) override {}
};

void ReportPerCallback(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_callback"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// The device chain of one direction: simulated HAL, device buffer with the
// runtime statistics as its transport, null consumer.
struct CallbackChain {
  explicit CallbackChain(uint32_t channels) {
    hal.AddDevice(SimulatedCoreAudioHal::MakeDevice(10, "mic", "Mic", channels,
                                                    channels));
    stats.attach_audio_input(&null_input);
    stats.attach_audio_output(&null_output);
    buffer.attach_audio_input(stats.input_face());
    buffer.attach_audio_output(stats.output_face());
  }
  SimulatedCoreAudioHal hal;
  vexo::AudioDeviceRuntimeStats stats{nullptr};
  vexo::AudioDeviceBuffer buffer{nullptr};
  NullInput null_input;
  NullOutput null_output;
  vexo::AudioDeviceParameters config;
};

// Argument: device channels.
void BM_CaptureCallback(benchmark::State& state) {
  const auto channels = static_cast<uint32_t>(state.range(0));
  CallbackChain chain(channels);
  vexo::AudioRecordAUMac device(&chain.config, nullptr,
                                std::make_shared<vexo::CoreAudioApi>());
  device.attach_audio_buffer(&chain.buffer);
  device.set_device(1, "10");
  if (device.start(1) != 0) {
    state.SkipWithError("capture did not start");
    return;
  }
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp time_stamp = {};
  for (int i = 0; i < 20; ++i) {  // warm-up: caches reach their size
    vexo::AudioRecordAUMac::capture_callback(&device, &flags, &time_stamp, 1,
                                             kCallbackFrames, nullptr);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    vexo::AudioRecordAUMac::capture_callback(&device, &flags, &time_stamp, 1,
                                             kCallbackFrames, nullptr);
  }
  ReportPerCallback(state, before);
  device.stop(1);
}

// Argument: device channels (the render device plays mono either way).
void BM_RenderCallback(benchmark::State& state) {
  const auto channels = static_cast<uint32_t>(state.range(0));
  CallbackChain chain(channels);
  vexo::AudioRenderAUMac device(&chain.config, nullptr,
                                std::make_shared<vexo::CoreAudioApi>());
  device.attach_audio_buffer(&chain.buffer);
  device.set_device(0, "10");
  if (device.start(0) != 0) {
    state.SkipWithError("render did not start");
    return;
  }
  std::vector<int16_t> samples(kCallbackFrames);
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = 1;
  list.mBuffers[0].mDataByteSize =
      static_cast<UInt32>(samples.size() * sizeof(int16_t));
  list.mBuffers[0].mData = samples.data();
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp time_stamp = {};
  for (int i = 0; i < 20; ++i) {
    vexo::AudioRenderAUMac::render_callback(&device, &flags, &time_stamp, 0,
                                            kCallbackFrames, &list);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    vexo::AudioRenderAUMac::render_callback(&device, &flags, &time_stamp, 0,
                                            kCallbackFrames, &list);
    benchmark::DoNotOptimize(samples.data());
  }
  ReportPerCallback(state, before);
  device.stop(0);
}

// The baseline: one copy of a callback's samples. Argument: channels.
void BM_PlainCopy(benchmark::State& state) {
  const size_t count = kCallbackFrames * static_cast<size_t>(state.range(0));
  std::vector<int16_t> source(count, 3);
  std::vector<int16_t> destination(count);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    memcpy(destination.data(), source.data(), count * sizeof(int16_t));
    benchmark::DoNotOptimize(destination.data());
  }
  ReportPerCallback(state, before);
}

BENCHMARK(BM_CaptureCallback)->Arg(1)->Arg(2);
BENCHMARK(BM_RenderCallback)->Arg(1)->Arg(2);
BENCHMARK(BM_PlainCopy)->Arg(1)->Arg(2);

}  // namespace
