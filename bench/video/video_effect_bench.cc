// Frame processing of the video effect engine: 1280 x 720 I420 frames through
// VideoEffect::ProcessFrame with the effects on (the test double of the
// effect library inverting red on the GPU), beside libyuv's I420ToABGR plus
// ABGRToI420 of the same frames, the CPU-only round trip the engine's GPU
// path replaces. Reports the process's CPU time per frame (ms) and frames
// per wall-clock second.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"
#include "modules/rtc_media/video_processing/video_effect.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

struct BenchFrame {
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  BenchFrame()
      : input(kWidth * kHeight * 3 / 2), output(kWidth * kHeight * 3 / 2) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x)
        input[y * kWidth + x] = static_cast<uint8_t>(16 + (x + y) % 220);
    }
    for (size_t i = kWidth * kHeight; i < input.size(); ++i)
      input[i] = static_cast<uint8_t>(64 + i % 128);
  }
  uint8_t* in_u() { return input.data() + kWidth * kHeight; }
  uint8_t* in_v() { return in_u() + kWidth * kHeight / 4; }
  uint8_t* out_u() { return output.data() + kWidth * kHeight; }
  uint8_t* out_v() { return out_u() + kWidth * kHeight / 4; }
};

class NullObserver : public vexo::VideoEffectObserver {
 public:
  void OnError(int32_t, const char*) override {}
  void OnFaceDetectResult(int32_t, int32_t, int32_t, const void*) override {}
};

void BM_ProcessFrameWithEffects(benchmark::State& state) {
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  vexo::SetEffectLibraryPath(VEXO_EFFECT_DOUBLE);
  NullObserver observer;
  auto effect = std::make_unique<vexo::VideoEffect>(&observer);
  effect->SetRenderContext(nullptr);
  if (effect->GetState() != 1 || effect->EnableEffect(true) != 0) {
    state.SkipWithError("the effect library double did not load");
    return;
  }
  BenchFrame frame;
  vexo::EffectFrameDesc desc;
  desc.plane0 = frame.input.data();
  desc.stride0 = kWidth;
  desc.plane1 = frame.in_u();
  desc.stride1 = kWidth / 2;
  desc.plane2 = frame.in_v();
  desc.stride2 = kWidth / 2;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.pixel_format = vexo::kEffectFormatI420;
  desc.out_plane0 = frame.output.data();
  desc.out_stride0 = kWidth;
  desc.out_plane1 = frame.out_u();
  desc.out_stride1 = kWidth / 2;
  desc.out_plane2 = frame.out_v();
  desc.out_stride2 = kWidth / 2;
  desc.out_width = kWidth;
  desc.out_height = kHeight;
  if (effect->ProcessFrame(desc) != 0) {
    state.SkipWithError("no OpenGL context for the effect engine");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(effect->ProcessFrame(desc));
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The work runs on the engine's task thread and Mesa's rendering threads:
// CPU time is the whole process's, frames per second are per wall second.
BENCHMARK(BM_ProcessFrameWithEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_LibyuvRoundTrip(benchmark::State& state) {
  BenchFrame frame;
  std::vector<uint8_t> rgba(kWidth * kHeight * 4);
  for (auto _ : state) {
    libyuv::I420ToABGR(frame.input.data(), kWidth, frame.in_u(), kWidth / 2,
                       frame.in_v(), kWidth / 2, rgba.data(), kWidth * 4,
                       kWidth, kHeight);
    libyuv::ABGRToI420(rgba.data(), kWidth * 4, frame.output.data(), kWidth,
                       frame.out_u(), kWidth / 2, frame.out_v(), kWidth / 2,
                       kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibyuvRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
