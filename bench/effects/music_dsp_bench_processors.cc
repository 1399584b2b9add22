// The music DSP processors per 10 ms block of 48 kHz stereo, microseconds
// and heap allocations per block after warm-up (expected 0), with a
// parameter change in every block: the reverb (decay time), the pitch
// shifter at ratio 1.5 (Moderate and UltraHighQuality; the ratio moves
// between 1.5 and 1.45), the limiter at 10 ms look-ahead (ceiling and a
// look-ahead moving between 10 and 9.5 ms), the vibrato (rate) and the
// mixer over four stereo input buses. The sox reverb, sox pitch and
// librubberband rows of the same program are their peers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/dsp/time_domain_pitch_shifter.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/limiter_processor.h"
#include "effects/music_dsp/processors/mixer_processor.h"
#include "effects/music_dsp/processors/reverb_processor.h"
#include "effects/music_dsp/processors/time_domain_pitch_shifter_processor.h"
#include "effects/music_dsp/processors/vibrato_processor.h"

namespace {

namespace core = Melodan::VuzezAVO::Core;
namespace dsp = Melodan::VuzezAVO::DSP;
namespace processors = Melodan::VuzezAVO::Processors;

constexpr int kProcessorRate = 48000;
constexpr int kProcessorFrames = kProcessorRate / 100;
constexpr int kProcessorWarmUp = 50;

struct BlockChange {
  const char* name;
  float first;   // plain value of even blocks
  float second;  // plain value of odd blocks
};

void fillProcessorInput(core::Block& input) {
  for (int32_t c = 0; c < input.audio.getNumChannels(); ++c) {
    float* samples = input.audio.getArrayOfChannels()[c];
    for (int i = 0; i < kProcessorFrames; ++i) {
      const double t = static_cast<double>(i) / kProcessorRate;
      samples[i] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * 220 * t) +
                             0.2 * std::sin(2 * M_PI * (2500 + c) * t));
    }
  }
}

// Renders blocks with the listed changes alternating every block; the input
// is refilled outside the timing so each block sees the same signal.
void runProcessorBlocks(benchmark::State& state,
                        processors::IProcessor& processor,
                        int32_t inputChannels,
                        const std::vector<BlockChange>& changes) {
  processor.prepare(kProcessorFrames, kProcessorRate);
  core::Block input(inputChannels, kProcessorFrames);
  core::Block output(2, kProcessorFrames);
  fillProcessorInput(input);
  std::vector<std::pair<processors::Parameter*, BlockChange>> targets;
  for (const BlockChange& change : changes) {
    targets.push_back(
        {processors::findParameterByName(processor, change.name), change});
  }
  int64_t block = 0;
  auto run = [&] {
    input.parameterChanges.clear();
    for (const auto& [parameter, change] : targets) {
      const float plain = block % 2 == 0 ? change.first : change.second;
      input.parameterChanges.addParameterChange(
          parameter->getIndex(), {0.0, parameter->plainToNormalised(plain)});
    }
    processor.process(input, output);
    ++block;
  };
  for (int i = 0; i < kProcessorWarmUp; ++i) {
    run();
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(output.audio.getArrayOfChannels()[0]);
  }
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

void BM_ReverbProcessorBlock(benchmark::State& state) {
  auto reverb = std::make_unique<processors::ReverbProcessor>();
  runProcessorBlocks(state, *reverb, 2, {{"Decay Time", 3.0f, 3.5f}});
}
BENCHMARK(BM_ReverbProcessorBlock)->Unit(benchmark::kMicrosecond);

// Argument: the engines' quality.
void BM_TimeDomainPitchShifterProcessorBlock(benchmark::State& state) {
  processors::TimeDomainPitchShifterProcessor shifter(1024, 256, false, 2.0f);
  const int32_t quality = static_cast<int32_t>(state.range(0));
  processors::findParameterByName(shifter, "Mode")->setIntValue(quality);
  state.SetLabel(dsp::pitchShiftQualityName(quality));
  runProcessorBlocks(state, shifter, 2, {{"Pitch Ratio", 1.5f, 1.45f}});
}
BENCHMARK(BM_TimeDomainPitchShifterProcessorBlock)
    ->Arg(dsp::Moderate)
    ->Arg(dsp::UltraHighQuality)
    ->Unit(benchmark::kMicrosecond);

void BM_LimiterProcessorBlock(benchmark::State& state) {
  processors::LimiterProcessor limiter;
  processors::findParameterByName(limiter, "Lookahead")->setPlainValue(10.0f);
  runProcessorBlocks(
      state, limiter, 2,
      {{"Ceiling dB", -6.0f, -6.5f}, {"Lookahead", 10.0f, 9.5f}});
}
BENCHMARK(BM_LimiterProcessorBlock)->Unit(benchmark::kMicrosecond);

void BM_VibratoProcessorBlock(benchmark::State& state) {
  processors::VibratoProcessor vibrato;
  runProcessorBlocks(state, vibrato, 2, {{"Rate Hz", 5.0f, 5.5f}});
}
BENCHMARK(BM_VibratoProcessorBlock)->Unit(benchmark::kMicrosecond);

void BM_MixerProcessorFourStereoBusesBlock(benchmark::State& state) {
  processors::MixerProcessor mixer(processors::parseAudioBusesList(
      "{\"inputs\":[\"Stereo\",\"Stereo\",\"Stereo\",\"Stereo\"],"
      "\"outputs\":[\"Stereo\"]}"));
  runProcessorBlocks(state, mixer, 8, {});
}
BENCHMARK(BM_MixerProcessorFourStereoBusesBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
