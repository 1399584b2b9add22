// Delivery cost of the frame and data observer registry: raw audio (10 ms of
// 48 kHz stereo) and raw 1080p I420 video with no observer and with an empty
// one, and custom encryption of 1200-octet payloads. Prints deliveries per
// second and heap allocations per delivery.
#include <memory>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/frames/vexo_rtc_audio_frame.h"

namespace {

class BenchAudioFrame : public vexortc::IAudioFrame {
 public:
  BenchAudioFrame() : samples_(960 * 2, 0) {}
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return 48000; }
  int channel() const override { return 2; }
  uint8_t* data() const override {
    return reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples_.data()));
  }
  int dataSize() const override { return 960 * 2 * 2; }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  std::vector<int16_t> samples_;
};

class EmptyAudioObserver : public vexortc::IAudioFrameObserver {
 public:
  void onRecordAudioFrame(const vexortc::IAudioFrame&) override {}
  void onPlaybackAudioFrame(const vexortc::IAudioFrame&) override {}
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey&,
                              const vexortc::IAudioFrame&) override {}
  void onMixedAudioFrame(const vexortc::IAudioFrame&) override {}
  void onRecordScreenAudioFrame(const vexortc::IAudioFrame&) override {}
};

class EmptyVideoObserver : public vexortc::IVideoFrameObserver {
 public:
  bool onLocalScreenFrame(vexortc::IVideoFrame*) override { return true; }
  bool onLocalVideoFrame(vexortc::IVideoFrame*) override { return true; }
  bool onRemoteScreenFrame(const char*,
                           const char*,
                           vexortc::IVideoFrame*) override {
    return true;
  }
  bool onRemoteVideoFrame(const char*,
                          const char*,
                          vexortc::IVideoFrame*) override {
    return true;
  }
  bool onMergeFrame(const char*, const char*, vexortc::IVideoFrame*) override {
    return true;
  }
};

class XorEncryptHandler : public vexortc::IEncryptHandler {
 public:
  int onEncryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int capacity) override {
    if (size > capacity)
      return 0;
    for (int i = 0; i < size; ++i)
      out[i] = data[i] ^ 0x3C;
    return size;
  }
  int onDecryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int capacity) override {
    return onEncryptRawData(data, size, out, capacity);
  }
};

struct BenchRegistry {
  BenchRegistry() : registry(engine, &streams) {}
  vexo::EngineContextRef engine;
  vexo::RtcMediaStreamContext streams;
  vexo::FrameDataObserver registry;
};

void ReportAllocations(benchmark::State& state, int64_t before) {
  const int64_t allocations =
      static_cast<int64_t>(vexo_bench::HeapAllocations()) - before;
  state.counters["deliveries_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["allocs_per_delivery"] =
      static_cast<double>(allocations) / state.iterations();
}

void BM_AudioDelivery(benchmark::State& state) {
  BenchRegistry bench;
  EmptyAudioObserver observer;
  if (state.range(0))
    bench.registry.RegisterAudioFrameObserver(&observer);
  BenchAudioFrame frame;
  bench.registry.OnRecordAudioFrame(frame);  // First-frame trace.
  const int64_t before = static_cast<int64_t>(vexo_bench::HeapAllocations());
  for (auto _ : state)
    bench.registry.OnRecordAudioFrame(frame);
  ReportAllocations(state, before);
}
BENCHMARK(BM_AudioDelivery)->Arg(0)->Arg(1)->ArgName("observer");

void BM_VideoDelivery1080p(benchmark::State& state) {
  BenchRegistry bench;
  EmptyVideoObserver observer;
  if (state.range(0))
    bench.registry.RegisterVideoFrameObserver(&observer);
  std::unique_ptr<nbr::NBRVideoFrame> source =
      nbr::NBRVideoFrame::CreateI420(1920, 1080);
  int64_t allocations = 0;
  for (auto _ : state) {
    // The media side hands over a frame sharing its pixels; making that
    // frame is not the registry's cost.
    state.PauseTiming();
    std::unique_ptr<nbr::NBRVideoFrame> frame = source->ShallowCopy();
    const int64_t before = static_cast<int64_t>(vexo_bench::HeapAllocations());
    state.ResumeTiming();
    bench.registry.OnLocalVideoFrame(0, std::move(frame));
    allocations += static_cast<int64_t>(vexo_bench::HeapAllocations()) - before;
  }
  state.counters["deliveries_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["allocs_per_delivery"] =
      static_cast<double>(allocations) / state.iterations();
}
BENCHMARK(BM_VideoDelivery1080p)->Arg(0)->Arg(1)->ArgName("observer");

void BM_CustomEncryption1200(benchmark::State& state) {
  BenchRegistry bench;
  XorEncryptHandler handler;
  bench.registry.SetCustomizeEncryptHandler(&handler);
  auto payload = std::make_shared<nbr::NBRCpuMemory>(1200);
  payload->set_size(1200);
  const int64_t before = static_cast<int64_t>(vexo_bench::HeapAllocations());
  for (auto _ : state) {
    std::shared_ptr<nbr::NBRCpuMemory> out =
        bench.registry.EncryptVideoFrame(payload);
    benchmark::DoNotOptimize(out);
  }
  ReportAllocations(state, before);
  state.SetBytesProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_CustomEncryption1200);

}  // namespace
