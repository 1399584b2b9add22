// pushAudioMixingFrame: 10 ms of 48 kHz stereo pushed into a PCM mixing
// stream whose samples the playout mix drains every 10 ms. Reports calls per
// second and heap allocations per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/media/sample_ring_buffer.h"
#include "bench/common/allocation_counter.h"
#include "engine/audio_mixing_manager.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr size_t kSamplesPer10Ms = kRate / 100 * kChannels;

// A pushed-PCM aux stream queueing into a sample ring of 200 ms, as the
// audio engine's aux streams do; Drain10Ms is the playout mix's pull.
class RingPcmStream : public vexo::VexoAudioAuxStream {
 public:
  RingPcmStream()
      : ring_(vexo::sample_ring::Create(kSamplesPer10Ms * 20, 2)),
        mix_(kSamplesPer10Ms) {}
  ~RingPcmStream() override { vexo::sample_ring::Free(ring_); }

  const char* get_name() const override { return "pcm"; }
  void set_gain(int32_t) override {}
  int32_t set_value(int32_t, const VaeValue&) override { return 0; }
  int32_t get_value(int32_t, VaeValue*) override { return -1; }
  int32_t pause_stream() override { return 0; }
  int32_t resume_stream() override { return 0; }
  int32_t preload_stream() override { return 0; }
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_aux_stream_sink(vexo::IVexoAudioAuxSink*) override {}
  void set_aux_stream_source_path(const char*) override {}
  int32_t push_audio_frame(const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t samples = buffer.length / 2;
    return vexo::sample_ring::Write(ring_, buffer.payload, samples) == samples
               ? 0
               : -1;
  }
  vexo::AuxStreamStats get_report_stats() override {
    return vexo::AuxStreamStats();
  }

  void Drain10Ms() {
    std::lock_guard<std::mutex> lock(mutex_);
    vexo::sample_ring::Read(ring_, nullptr, mix_.data(), kSamplesPer10Ms);
  }

 private:
  std::mutex mutex_;
  vexo::SampleRingBuffer* ring_;
  std::vector<int16_t> mix_;
};

class OneStreamFactory : public vexo::VexoAudioAuxStreamFactory {
 public:
  vexo::VexoAudioAuxStream* create_aux_stream(const char*) override {
    stream = new RingPcmStream();
    return stream;
  }
  void destroy_aux_stream(vexo::VexoAudioAuxStream* s) override { delete s; }
  RingPcmStream* stream = nullptr;
};

void BM_PushAudioMixingFrame(benchmark::State& state) {
  vexo::EngineContextRef context;
  context.InitRuntime();
  OneStreamFactory factory;
  {
    vexo::AudioMixingManager manager(context, &factory);
    manager.enableAudioMixingFrame(1, vexortc::kAudioMixingTypePlayout);
    context.GetWorkerQueue().lock()->PostTaskAndWait(
        vexo::SourceLocation("audio_mixing_push_bench", 1), [] {});
    std::vector<int16_t> samples(kSamplesPer10Ms, 1000);
    vexortc::AudioFrameBuilder builder;
    builder.sample_rate = kRate;
    builder.channel = kChannels;
    builder.data = reinterpret_cast<uint8_t*>(samples.data());
    builder.data_size = static_cast<int64_t>(samples.size() * 2);
    builder.deep_copy = false;
    vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
    int failures = 0;
    const uint64_t allocations_before = vexo_bench::HeapAllocations();
    for (auto _ : state) {
      failures += manager.pushAudioMixingFrame(1, frame) != 0;
      factory.stream->Drain10Ms();
    }
    const uint64_t allocations =
        vexo_bench::HeapAllocations() - allocations_before;
    frame->release();
    state.counters["calls_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations_per_call"] =
        static_cast<double>(allocations) /
        static_cast<double>(state.iterations());
    state.counters["failed_pushes"] = failures;
  }
  context.ShutdownRuntime();
  vexo::EngineContextRegistry::Destroy(context.engine_id());
}
BENCHMARK(BM_PushAudioMixingFrame);

}  // namespace
