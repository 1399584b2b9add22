// Microseconds and heap allocations (expected 0 after warm-up) per 10 ms
// block of 48 kHz stereo of the music DSP engines: the feedback delay network
// reverb, the time-domain pitch shifter at ratio 1.5 (Lagrange4 and Sinc32,
// each quality), vibrato, chorus, the dynamics engine with look-ahead and a
// 16-band vocoder. Peer rows in the same run: sox reverb and sox pitch
// 701.955 on the same 60 s signal (the child's CPU time over its 6000
// blocks) and librubberband's real-time stretcher at pitch 1.5 in 480-frame
// blocks (GPL: benchmark only).
#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/common/peer_process.h"
#include "effects/music_dsp/dsp/chorus_engine.h"
#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/feedback_delay_network_reverb.h"
#include "effects/music_dsp/dsp/filterbank_vocoder.h"
#include "effects/music_dsp/dsp/time_domain_pitch_shifter.h"
#include "effects/music_dsp/dsp/vibrato_engine.h"

namespace {

namespace dsp = Melodan::VuzezAVO::DSP;

constexpr int kEngineRate = 48000;
constexpr int kEngineFrames = kEngineRate / 100;
constexpr int kEngineWarmUp = 50;
constexpr int kPeerSeconds = 60;
constexpr int kPeerBlocks = kPeerSeconds * 100;

void reportEngineAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Sample i of a voiced, two-tone stereo test signal.
float engineSignal(int channel, int64_t i) {
  const double t = static_cast<double>(i) / kEngineRate;
  const double saw = std::fmod(t * (110.0 + channel), 1.0) * 2.0 - 1.0;
  return static_cast<float>(0.3 * saw + 0.1 * std::sin(2 * M_PI * 1800 * t));
}

// One 10 ms block of the signal, planar, continuing from `start`.
struct EngineBlock {
  std::vector<float> left = std::vector<float>(kEngineFrames);
  std::vector<float> right = std::vector<float>(kEngineFrames);
  int64_t start = 0;
  void next() {
    for (int i = 0; i < kEngineFrames; ++i) {
      left[i] = engineSignal(0, start + i);
      right[i] = engineSignal(1, start + i);
    }
    start += kEngineFrames;
  }
};

// Runs `process(block)` on fresh 10 ms blocks; the signal is made outside
// the timed region.
template <typename Process>
void runEngineBlocks(benchmark::State& state, Process process) {
  EngineBlock block;
  for (int i = 0; i < kEngineWarmUp; ++i) {
    block.next();
    process(block);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    state.PauseTiming();
    block.next();
    state.ResumeTiming();
    process(block);
    benchmark::DoNotOptimize(block.left.data());
    benchmark::DoNotOptimize(block.right.data());
  }
  reportEngineAllocations(state, before);
}

void BM_FeedbackDelayNetworkReverbBlock(benchmark::State& state) {
  auto reverb = std::make_unique<dsp::FeedbackDelayNetworkReverb>();
  reverb->prepare(kEngineRate);
  reverb->setModulationDepth(1.0f);
  reverb->setModulationRate(0.5f);
  reverb->setLowPassBypassed(0);
  reverb->setLowPassFrequency(8000.0f);
  reverb->setLowPassQ(0.707f);
  runEngineBlocks(state, [&](EngineBlock& block) {
    for (int i = 0; i < kEngineFrames; ++i) {
      const auto y = reverb->processStereo(block.left[i], block.right[i]);
      block.left[i] = y.first;
      block.right[i] = y.second;
    }
  });
}
BENCHMARK(BM_FeedbackDelayNetworkReverbBlock)->Unit(benchmark::kMicrosecond);

// Arguments: interpolation type, quality.
void BM_TimeDomainPitchShifterBlock(benchmark::State& state) {
  const int32_t type = static_cast<int32_t>(state.range(0));
  const int32_t quality = static_cast<int32_t>(state.range(1));
  dsp::TimeDomainPitchShifter left(1024, 256, type, quality, 1.5f, 2.0f);
  dsp::TimeDomainPitchShifter right(1024, 256, type, quality, 1.5f, 2.0f);
  state.SetLabel(dsp::interpolationTypeName(type) + " " +
                 dsp::pitchShiftQualityName(quality));
  runEngineBlocks(state, [&](EngineBlock& block) {
    for (int i = 0; i < kEngineFrames; ++i) {
      block.left[i] = left.processSample(block.left[i]);
      block.right[i] = right.processSample(block.right[i]);
    }
  });
}
BENCHMARK(BM_TimeDomainPitchShifterBlock)
    ->ArgsProduct({{dsp::Lagrange4, dsp::Sinc32},
                   {dsp::Fastest, dsp::Moderate, dsp::HighQuality,
                    dsp::UltraHighQuality}})
    ->Unit(benchmark::kMicrosecond);

void BM_VibratoEngineBlock(benchmark::State& state) {
  dsp::VibratoEngine vibrato;
  vibrato.prepare(kEngineRate);
  vibrato.setRate(5.0f);
  vibrato.setDepth(0.5f);
  runEngineBlocks(state, [&](EngineBlock& block) {
    for (int i = 0; i < kEngineFrames; ++i) {
      const auto y = vibrato.processStereo(block.left[i], block.right[i]);
      block.left[i] = y.first;
      block.right[i] = y.second;
    }
  });
}
BENCHMARK(BM_VibratoEngineBlock)->Unit(benchmark::kMicrosecond);

void BM_ChorusEngineBlock(benchmark::State& state) {
  dsp::ChorusEngine chorus;
  chorus.setSampleRate(kEngineRate);
  chorus.setRate(0.8f);
  chorus.setFeedback(0.3f);
  chorus.setMix(0.5f);
  runEngineBlocks(state, [&](EngineBlock& block) {
    for (int i = 0; i < kEngineFrames; ++i) {
      const auto y = chorus.processStereo(block.left[i], block.right[i]);
      block.left[i] = y.first;
      block.right[i] = y.second;
    }
  });
}
BENCHMARK(BM_ChorusEngineBlock)->Unit(benchmark::kMicrosecond);

void BM_DynamicsEngineLookAheadBlock(benchmark::State& state) {
  dsp::DynamicsSettings settings;
  settings.sampleRate = kEngineRate;
  settings.thresholdDb = -18.0f;
  settings.ratio = 4.0f;
  settings.kneeDb = 6.0f;
  settings.attackMs = 5.0f;
  settings.releaseMs = 100.0f;
  settings.lookAheadMs = 5.0f;
  settings.stereoLink = true;
  dsp::DynamicsEngine dynamics(settings);
  runEngineBlocks(state, [&](EngineBlock& block) {
    for (int i = 0; i < kEngineFrames; ++i) {
      const auto y = dynamics.processStereo(block.left[i], block.right[i]);
      block.left[i] = y.first;
      block.right[i] = y.second;
    }
  });
}
BENCHMARK(BM_DynamicsEngineLookAheadBlock)->Unit(benchmark::kMicrosecond);

// A stereo carrier (the signal) under a mono modulator (its slow sine).
void BM_FilterbankVocoderBlock(benchmark::State& state) {
  auto vocoder = std::make_unique<dsp::FilterbankVocoder>();
  if (!vocoder->initialise(16, static_cast<int32_t>(state.range(0)),
                           kEngineRate, 2)) {
    state.SkipWithError("initialise refused");
    return;
  }
  std::vector<float> carrier(2 * kEngineFrames), output(2 * kEngineFrames);
  std::vector<float> modulator(kEngineFrames);
  runEngineBlocks(state, [&](EngineBlock& block) {
    for (int i = 0; i < kEngineFrames; ++i) {
      carrier[2 * i] = block.left[i];
      carrier[2 * i + 1] = block.right[i];
      modulator[i] = block.left[i] * block.right[i];
    }
    vocoder->processBlock(carrier.data(), modulator.data(), output.data(),
                          kEngineFrames);
    for (int i = 0; i < kEngineFrames; ++i) {
      block.left[i] = output[2 * i];
      block.right[i] = output[2 * i + 1];
    }
  });
}
BENCHMARK(BM_FilterbankVocoderBlock)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("order")
    ->Unit(benchmark::kMicrosecond);

// librubberband's real-time stretcher at pitch 1.5 in 480-frame blocks.
void BM_PeerRubberBandPitchBlock(benchmark::State& state) {
  using RubberBand::RubberBandStretcher;
  RubberBandStretcher stretcher(
      kEngineRate, 2,
      RubberBandStretcher::OptionProcessRealTime |
          RubberBandStretcher::OptionPitchHighConsistency,
      1.0, 1.5);
  stretcher.setMaxProcessSize(kEngineFrames);
  std::vector<float> outLeft(8 * kEngineFrames), outRight(8 * kEngineFrames);
  runEngineBlocks(state, [&](EngineBlock& block) {
    const float* input[2] = {block.left.data(), block.right.data()};
    stretcher.process(input, kEngineFrames, false);
    float* output[2] = {outLeft.data(), outRight.data()};
    int available = stretcher.available();
    while (available > 0) {
      const size_t take =
          std::min(static_cast<size_t>(available), outLeft.size());
      stretcher.retrieve(output, take);
      available = stretcher.available();
    }
  });
}
BENCHMARK(BM_PeerRubberBandPitchBlock)->Unit(benchmark::kMicrosecond);

// sox with `effect` over the same 60 s signal (a raw float file removed
// when the program ends); the reported time is the child's CPU time divided
// by the file's 6000 blocks.
void runSoxPeer(benchmark::State& state, const std::string& effect) {
  static const vexo_bench::PeerSignalFile file(
      "music_dsp_bench", 2, static_cast<int64_t>(kPeerSeconds) * kEngineRate,
      [](int channel, int64_t i) { return engineSignal(channel, i); });
  vexo_bench::RunSoxPeer(state, file.path(), 2, effect, kPeerBlocks);
}

void BM_PeerSoxReverbBlock(benchmark::State& state) {
  runSoxPeer(state, "reverb");
}
BENCHMARK(BM_PeerSoxReverbBlock)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

void BM_PeerSoxPitchBlock(benchmark::State& state) {
  runSoxPeer(state, "pitch 701.955");
}
BENCHMARK(BM_PeerSoxPitchBlock)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
