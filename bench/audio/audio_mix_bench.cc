// The 8-stream mix of the playback mixer, per 10 ms of 48 kHz stereo: every
// stream's level meter reads its peak, then the combiner adds the streams,
// runs the limiter and writes saturated 16-bit samples. Beside it the peer,
// a plain float sum of the same streams written back with saturation. Both
// are timed on the same input in one run and their ratio printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/node/audio_frame_combiner.h"
#include "bench/common/ratio_report.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/nbr_audio_frame.h"

namespace {

constexpr int kRate = 48000;
constexpr size_t kChannels = 2;
constexpr size_t kPerChannel = kRate / 100;
constexpr int kStreams = 8;

std::vector<int16_t> StreamSamples(int stream) {
  std::vector<int16_t> s(kPerChannel * kChannels);
  for (size_t i = 0; i < kPerChannel; ++i) {
    const double t = static_cast<double>(i) / kRate;
    for (size_t c = 0; c < kChannels; ++c) {
      s[i * kChannels + c] = static_cast<int16_t>(
          4000 * std::sin(2 * M_PI * (200 + 70 * stream + 30 * c) * t));
    }
  }
  return s;
}

void BM_MixEightStreams(benchmark::State& state) {
  std::vector<std::vector<int16_t>> input;
  std::vector<std::unique_ptr<nbr::NBRAudioFrame>> frames;
  std::vector<std::unique_ptr<nbr::AudioLevelMeter>> meters;
  for (int k = 0; k < kStreams; ++k) {
    input.push_back(StreamSamples(k));
    frames.push_back(std::make_unique<nbr::NBRAudioFrame>());
    meters.push_back(std::make_unique<nbr::AudioLevelMeter>());
  }
  std::vector<nbr::NBRAudioFrame*> list;
  for (auto& frame : frames)
    list.push_back(frame.get());
  nbr::AudioFrameCombiner combiner(true);
  nbr::NBRAudioFrame out;
  for (auto _ : state) {
    for (int k = 0; k < kStreams; ++k) {
      frames[k]->UpdateData(input[k].data(), input[k].size() * 2, 0, kRate,
                            kChannels);
      meters[k]->ComputeLevel(*frames[k], 0.01);
    }
    combiner.CombineFrames(list, kChannels, &out, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixEightStreams);

// The peer: copies the streams in as the mixer's frames are filled, then
// sums them in float and saturates back to 16 bits.
void BM_PlainFloatSumEightStreams(benchmark::State& state) {
  std::vector<std::vector<int16_t>> input;
  std::vector<std::vector<int16_t>> frames(kStreams);
  for (int k = 0; k < kStreams; ++k)
    input.push_back(StreamSamples(k));
  std::vector<float> sum(kPerChannel * kChannels);
  std::vector<int16_t> out(kPerChannel * kChannels);
  for (auto _ : state) {
    for (int k = 0; k < kStreams; ++k)
      frames[k] = input[k];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int k = 0; k < kStreams; ++k) {
      const int16_t* s = frames[k].data();
      for (size_t i = 0; i < sum.size(); ++i)
        sum[i] += static_cast<float>(s[i]);
    }
    for (size_t i = 0; i < sum.size(); ++i) {
      out[i] = static_cast<int16_t>(
          std::min(32767.0f, std::max(-32768.0f, std::nearbyint(sum[i]))));
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainFloatSumEightStreams);

// The level meters alone, to show their share.
void BM_LevelMetersEightStreams(benchmark::State& state) {
  std::vector<std::vector<int16_t>> input;
  std::vector<std::unique_ptr<nbr::NBRAudioFrame>> frames;
  nbr::AudioLevelMeter meter;
  for (int k = 0; k < kStreams; ++k) {
    input.push_back(StreamSamples(k));
    frames.push_back(std::make_unique<nbr::NBRAudioFrame>());
    frames[k]->UpdateData(input[k].data(), input[k].size() * 2, 0, kRate,
                          kChannels);
  }
  for (auto _ : state) {
    for (int k = 0; k < kStreams; ++k)
      meter.ComputeLevel(*frames[k], 0.01);
  }
  benchmark::DoNotOptimize(meter.LevelFullRange());
}
BENCHMARK(BM_LevelMetersEightStreams);

}  // namespace

VEXO_BENCH_RATIO_MAIN({
    {"BM_MixEightStreams", "BM_PlainFloatSumEightStreams"},
})
