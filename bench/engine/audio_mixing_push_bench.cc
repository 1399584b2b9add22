// pushAudioMixingFrame: 10 ms of 48 kHz stereo pushed into a PCM mixing
// stream (the mixing layer's aux source) whose samples the aux stream
// manager's playout mix drains every 10 ms. Reports calls per
// second and heap allocations per call. Beside it, frame-tap deliveries: a
// 10 ms buffer handed by the audio engine to an observer stream whose frame
// observer does nothing, per second and with heap allocations per delivery.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/va_audio_aux_manager.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "bench/common/allocation_counter.h"
#include "engine/audio/rtc_audio_manager_frame_taps.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/audio_mixing/audio_mixing_manager.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr size_t kSamplesPer10Ms = kRate / 100 * kChannels;

// One 10 ms playout mix of every playing aux stream, as the audio file node
// pulls it.
void DrainPlayoutMix10Ms(nbr::NBRAudioFrame* frame) {
  frame->ResetWithoutMuting();
  frame->set_sample_rate_hz(kRate);
  frame->set_num_channels(kChannels);
  nbr::VaeAuxManager::instance()->mix_playout(frame);
}

void BM_PushAudioMixingFrame(benchmark::State& state) {
  vexo::EngineContextRef context;
  context.InitRuntime();
  vexo::MixingAuxStreamFactory factory;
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
    nbr::NBRAudioFrame mix;
    DrainPlayoutMix10Ms(&mix);
    int failures = 0;
    const uint64_t allocations_before = vexo_bench::HeapAllocations();
    for (auto _ : state) {
      failures += manager.pushAudioMixingFrame(1, frame) != 0;
      DrainPlayoutMix10Ms(&mix);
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

class EmptyFrameTap : public vexo::IAudioFrameTap {
 public:
  void OnRecordAudioFrame(const vexortc::IAudioFrame&) override {}
  void OnPlaybackAudioFrame(const vexortc::IAudioFrame&) override {}
  void OnRemoteUserAudioFrame(const vexortc::RemoteStreamKey&,
                              const vexortc::IAudioFrame&) override {}
  void OnMixedAudioFrame(const vexortc::IAudioFrame&) override {}
  void OnRecordScreenAudioFrame(const vexortc::IAudioFrame&) override {}
};

void BM_FrameTapDelivery(benchmark::State& state) {
  vexo::EngineContextRef context;
  EmptyFrameTap tap;
  vexo::AudioObserverStream stream(context, "capture_observer_stream",
                                   vexo::kAudioObserverCapture, 0);
  stream.SetFrameObserver(&tap);
  std::vector<int16_t> samples(kSamplesPer10Ms, 1000);
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples.data());
  buffer.length = samples.size() * 2;
  buffer.format.sample_rate = kRate;
  buffer.format.channel_num = kChannels;
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    stream.on_push_audio_buffer(nullptr, buffer);
  const uint64_t allocations =
      vexo_bench::HeapAllocations() - allocations_before;
  state.counters["deliveries_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocations_per_delivery"] =
      static_cast<double>(allocations) /
      static_cast<double>(state.iterations());
  vexo::EngineContextRegistry::Destroy(context.engine_id());
}
BENCHMARK(BM_FrameTapDelivery);

}  // namespace
