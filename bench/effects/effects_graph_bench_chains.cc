// Microseconds per 10 ms block at 48 kHz mono (480 samples) of two preset
// chains, the processors' process called one after the other: the warm
// voice chain without its reverb (compressor, high-pass, two bells, chorus,
// compressor) and the three filters of the telephone preset. Peer rows in the
// same run: sox running the same chains (compand, highpass, equalizer,
// chorus; lowpass) over a 60 s mono file, reported as the child's CPU time
// per block. Each of our rows reports heap allocations per block after
// warm-up (goal 0), and a compressor row moves its look-ahead every block.
// The telephone filters also run as three single-processor effects through
// PeltraCoreProcess, and both chains as one graph document (a container of
// processor nodes in a row) through PeltraCoreProcess.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/common/peer_process.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/processors/delay_processors.h"
#include "effects/music_dsp/processors/dynamics_processors.h"
#include "effects/music_dsp/processors/filter_processors.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;
namespace Processors = Melodan::VuzezAVO::Processors;

constexpr int kChainBenchBlock = 480;
constexpr int kChainBenchWarmUp = 64;
constexpr int kChainBenchRate = 48000;
constexpr int kChainPeerSeconds = 60;
constexpr int kChainPeerBlocks =
    kChainPeerSeconds * kChainBenchRate / kChainBenchBlock;

float chainSignal(int64_t i) {
  // A voice-like mixture: a low tone, a high tone and a little noise.
  const double t = static_cast<double>(i) / kChainBenchRate;
  const double noise =
      static_cast<double>((i * 1103515245 + 12345) % 2001) / 1000.0 - 1.0;
  return static_cast<float>(0.3 * std::sin(2.0 * M_PI * 180.0 * t) +
                            0.1 * std::sin(2.0 * M_PI * 2300.0 * t) +
                            0.02 * noise);
}

void setChainPlain(Processors::IProcessor& processor,
                   const char* name,
                   float plain) {
  Processors::Parameter* parameter =
      Processors::findParameterByName(processor, name);
  if (parameter != nullptr) {
    parameter->setPlainValue(plain);
  }
}

void setChainText(Processors::IProcessor& processor,
                  const char* name,
                  const char* text) {
  Processors::Parameter* parameter =
      Processors::findParameterByName(processor, name);
  if (parameter != nullptr) {
    parameter->setValueFromText(text);
  }
}

// Mono in and out on every bus.
void makeMono(Processors::IProcessor& processor) {
  Processors::AudioBusesConfiguration configuration =
      processor.getAudioBuses().getActiveConfiguration();
  for (auto& bus : configuration.inputs) {
    bus.audioChannelsLayout = Processors::AudioChannelsLayout::mono();
  }
  for (auto& bus : configuration.outputs) {
    bus.audioChannelsLayout = Processors::AudioChannelsLayout::mono();
  }
  processor.setAudioBusesConfiguration(configuration);
}

std::unique_ptr<Processors::IProcessor> chainCompressor(float threshold,
                                                        float ratio,
                                                        float knee,
                                                        float attack,
                                                        float release,
                                                        bool makeUp) {
  auto compressor = std::make_unique<Processors::CompressorProcessor>();
  setChainPlain(*compressor, "Threshold dB", threshold);
  setChainPlain(*compressor, "Ratio", ratio);
  setChainPlain(*compressor, "Knee dB", knee);
  setChainPlain(*compressor, "Attack", attack);
  setChainPlain(*compressor, "Release", release);
  setChainText(*compressor, "Auto Makeup Gain", makeUp ? "true" : "false");
  return compressor;
}

std::unique_ptr<Processors::IProcessor> chainFilter(const char* mode,
                                                    float cutoff,
                                                    float gainDb,
                                                    float resonance) {
  auto filter = std::make_unique<Processors::FilterProcessor>(0);
  setChainText(*filter, "Filter Mode", mode);
  setChainPlain(*filter, "Cutoff Freq", cutoff);
  setChainPlain(*filter, "Gain dB", gainDb);
  setChainPlain(*filter, "Resonance", resonance);
  return filter;
}

using Chain = std::vector<std::unique_ptr<Processors::IProcessor>>;

Chain warmVoiceChain() {
  Chain chain;
  chain.push_back(
      chainCompressor(-17.26f, 2.0685f, 18.0f, 17.128f, 69.466f, true));
  chain.push_back(chainFilter("HighPass", 42.638f, 0.0f, 0.3693f));
  chain.push_back(chainFilter("Bell", 120.74f, 0.0f, 1.4665f));
  chain.push_back(chainFilter("Bell", 1877.7f, 3.0137f, 0.45914f));
  auto chorus = std::make_unique<Processors::ChorusProcessor>();
  setChainPlain(*chorus, "Delay", 2.9041f);
  setChainPlain(*chorus, "Depth", 3.2192f);
  setChainPlain(*chorus, "Rate", 0.82192f);
  setChainPlain(*chorus, "Feedback", 0.0f);
  setChainPlain(*chorus, "Wetness", 0.38356f);
  chain.push_back(std::move(chorus));
  chain.push_back(
      chainCompressor(-2.8767f, 30.918f, 18.0f, 0.005f, 1.0f, false));
  return chain;
}

Chain telephoneFilters() {
  Chain chain;
  chain.push_back(chainFilter("HighPass", 250.0f, 0.0f, 1.0f));
  chain.push_back(chainFilter("Bell", 2700.0f, 5.0f, 1.3f));
  chain.push_back(chainFilter("LowPass", 3750.0f, 0.0f, 1.0f));
  return chain;
}

// Argument: 0 the warm voice chain, 1 the telephone filters.
void BM_PresetChainDirect(benchmark::State& state) {
  Chain chain = state.range(0) == 0 ? warmVoiceChain() : telephoneFilters();
  for (auto& processor : chain) {
    makeMono(*processor);
    processor->prepare(kChainBenchBlock, kChainBenchRate);
  }
  Core::Block a(1, kChainBenchBlock);
  Core::Block b(1, kChainBenchBlock);
  // One second of the signal, made before the timing and played in a loop.
  std::vector<float> signal(kChainBenchRate);
  for (size_t i = 0; i < signal.size(); ++i) {
    signal[i] = chainSignal(static_cast<int64_t>(i));
  }
  size_t position = 0;
  const auto runBlock = [&] {
    std::copy_n(signal.begin() + position, kChainBenchBlock,
                a.audio.getArrayOfChannels()[0]);
    position = (position + kChainBenchBlock) % signal.size();
    Core::Block* in = &a;
    Core::Block* out = &b;
    for (auto& processor : chain) {
      processor->process(*in, *out);
      std::swap(in, out);
    }
    benchmark::DoNotOptimize(in->audio.getArrayOfChannels()[0][0]);
  };
  for (int i = 0; i < kChainBenchWarmUp; ++i) {
    runBlock();
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    runBlock();
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
  state.SetLabel(state.range(0) == 0 ? "warm voice chain"
                                     : "telephone filters");
}
BENCHMARK(BM_PresetChainDirect)
    ->ArgName("chain")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Argument: 0 the warm voice chain, 1 the telephone filters, as one graph
// document (a container of mono processor nodes in a row, its audio input
// into the first and its output from the last) of the function interface's
// graph context (identify 0), each block through PeltraCoreProcess.
void BM_PresetChainThroughGraph(benchmark::State& state) {
  Chain chain = state.range(0) == 0 ? warmVoiceChain() : telephoneFilters();
  Melodan::VuzezAVO::Graph::GraphBuilder builder;
  std::string previous;
  for (size_t i = 0; i < chain.size(); ++i) {
    makeMono(*chain[i]);
    const std::string id = std::to_string(i) + "_processor";
    builder.emplaceNode(
        id, std::shared_ptr<Processors::IProcessor>(std::move(chain[i])));
    if (!previous.empty()) {
      builder.withConnection(Melodan::VuzezAVO::Graph::kAudioPortType, {id, 0},
                             {previous, 0});
    }
    previous = id;
  }
  builder.withPort(Melodan::VuzezAVO::Graph::kInputPortDirection,
                   Melodan::VuzezAVO::Graph::kAudioPortType, 0,
                   {"0_processor", 0});
  builder.withPort(Melodan::VuzezAVO::Graph::kOutputPortDirection,
                   Melodan::VuzezAVO::Graph::kAudioPortType, 0, {previous, 0});
  const Core::StateData document = builder.build()->getState();
  const std::string text(document.begin(), document.end());
  peltra::PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
  peltra::PeltraCoreHandle handle = nullptr;
  if (peltra::PeltraCoreCreateHandleByIdentify(&handle, 0, &source) != 0) {
    state.SkipWithError("the chain's graph document does not build");
    return;
  }
  peltra::PeltraCorePrepareSettings prepare{kChainBenchRate, kChainBenchBlock};
  peltra::PeltraCoreProperty format{peltra::kPeltraCoreTagPrepareSettings,
                                    peltra::PeltraCorePropertyId_Prepare, 0,
                                    &prepare, sizeof(prepare)};
  if (peltra::PeltraCoreSetPropertyById(
          handle, peltra::PeltraCorePropertyId_Prepare, &format) != 0) {
    state.SkipWithError("the graph context refused its prepare settings");
    peltra::PeltraCoreDestroyHandle(handle);
    return;
  }
  std::vector<float> signal(kChainBenchRate);
  for (size_t i = 0; i < signal.size(); ++i) {
    signal[i] = chainSignal(static_cast<int64_t>(i));
  }
  std::vector<float> input(kChainBenchBlock);
  std::vector<float> output(kChainBenchBlock);
  float* in = input.data();
  float* out = output.data();
  peltra::PeltraCoreAudioBuffer inBuffer{1, kChainBenchBlock, 0, &in};
  peltra::PeltraCoreAudioBuffer outBuffer{1, kChainBenchBlock, 0, &out};
  peltra::PeltraCoreBlock inBlock{peltra::kPeltraCoreBlockAudioBuffer, 1,
                                  &inBuffer};
  peltra::PeltraCoreBlock outBlock{peltra::kPeltraCoreBlockAudioBuffer, 1,
                                   &outBuffer};
  size_t position = 0;
  bool failed = false;
  const auto runBlock = [&] {
    std::copy_n(signal.begin() + position, kChainBenchBlock, input.begin());
    position = (position + kChainBenchBlock) % signal.size();
    failed |= peltra::PeltraCoreProcess(handle, &inBlock, &outBlock) != 0;
    benchmark::DoNotOptimize(output[0]);
  };
  for (int i = 0; i < kChainBenchWarmUp; ++i) {
    runBlock();
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    runBlock();
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
  peltra::PeltraCoreDestroyHandle(handle);
  if (failed) {
    state.SkipWithError("PeltraCoreProcess failed");
  }
  state.SetLabel(state.range(0) == 0 ? "warm voice chain, graph"
                                     : "telephone filters, graph");
}
BENCHMARK(BM_PresetChainThroughGraph)
    ->ArgName("chain")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The telephone filters as three single-processor effects of the function
// interface (identify 106), each block through PeltraCoreProcess in turn. The
// interface renders its processors in stereo blocks (a mono caller's signal
// on both sides), so the row holds twice the filtering of the direct one.
void BM_PeltraCoreProcessTelephoneFilters(benchmark::State& state) {
  const char* settings[] = {
      R"({"parameters":{"Filter Mode":"HighPass","Cutoff Freq":250,)"
      R"("Resonance":1}})",
      R"({"parameters":{"Filter Mode":"Bell","Cutoff Freq":2700,"Gain dB":5,)"
      R"("Resonance":1.3}})",
      R"({"parameters":{"Filter Mode":"LowPass","Cutoff Freq":3750,)"
      R"("Resonance":1}})",
  };
  std::vector<peltra::PeltraCoreHandle> handles;
  for (const char* text : settings) {
    peltra::PeltraCoreHandle handle = nullptr;
    if (peltra::PeltraCoreCreateHandleByIdentify(
            &handle, peltra::PeltraCoreIdentify_Processor_Filter, nullptr) !=
        0) {
      state.SkipWithError("PeltraCoreCreateHandleByIdentify failed");
      return;
    }
    handles.push_back(handle);
    peltra::PeltraCorePrepareSettings prepare{kChainBenchRate,
                                              kChainBenchBlock};
    peltra::PeltraCoreProperty format{peltra::kPeltraCoreTagPrepareSettings,
                                      peltra::PeltraCorePropertyId_Prepare, 0,
                                      &prepare, sizeof(prepare)};
    peltra::PeltraCoreProperty values{
        peltra::kPeltraCoreTagSettingsText,
        peltra::PeltraCorePropertyId_ProcessorParameters, 0,
        const_cast<char*>(text), static_cast<uint32_t>(std::strlen(text) + 1)};
    if (peltra::PeltraCoreSetPropertyById(
            handle, peltra::PeltraCorePropertyId_PrepareContext, &format) !=
            0 ||
        peltra::PeltraCoreSetPropertyById(
            handle, peltra::PeltraCorePropertyId_ProcessorParameters,
            &values) != 0) {
      state.SkipWithError("the filter effect refused its settings");
      for (peltra::PeltraCoreHandle h : handles) {
        peltra::PeltraCoreDestroyHandle(h);
      }
      return;
    }
  }
  std::vector<float> signal(kChainBenchRate);
  for (size_t i = 0; i < signal.size(); ++i) {
    signal[i] = chainSignal(static_cast<int64_t>(i));
  }
  std::vector<float> a(kChainBenchBlock);
  std::vector<float> b(kChainBenchBlock);
  float* pointers[2] = {a.data(), b.data()};
  peltra::PeltraCoreAudioBuffer buffers[2] = {
      {1, kChainBenchBlock, 0, &pointers[0]},
      {1, kChainBenchBlock, 0, &pointers[1]}};
  peltra::PeltraCoreBlock blocks[2] = {
      {peltra::kPeltraCoreBlockAudioBuffer, 1, &buffers[0]},
      {peltra::kPeltraCoreBlockAudioBuffer, 1, &buffers[1]}};
  size_t position = 0;
  bool failed = false;
  const auto runBlock = [&] {
    std::copy_n(signal.begin() + position, kChainBenchBlock, a.begin());
    position = (position + kChainBenchBlock) % signal.size();
    int from = 0;
    for (peltra::PeltraCoreHandle handle : handles) {
      failed |= peltra::PeltraCoreProcess(handle, &blocks[from],
                                          &blocks[1 - from]) != 0;
      from = 1 - from;
    }
    benchmark::DoNotOptimize(pointers[from][0]);
  };
  for (int i = 0; i < kChainBenchWarmUp; ++i) {
    runBlock();
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    runBlock();
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
  for (peltra::PeltraCoreHandle handle : handles) {
    peltra::PeltraCoreDestroyHandle(handle);
  }
  if (failed) {
    state.SkipWithError("PeltraCoreProcess failed");
  }
  state.SetLabel("telephone filters, three effects");
}
BENCHMARK(BM_PeltraCoreProcessTelephoneFilters)->Unit(benchmark::kMicrosecond);

// The compressor with its look-ahead moved between 2 and 10 ms by the
// blocks' parameter changes: the lines were reserved for 10 ms when
// prepared, so the moves do not allocate.
void BM_CompressorMovingLookahead(benchmark::State& state) {
  Processors::CompressorProcessor compressor;
  makeMono(compressor);
  setChainPlain(compressor, "Threshold dB", -20.0f);
  setChainPlain(compressor, "Ratio", 4.0f);
  compressor.prepare(kChainBenchBlock, kChainBenchRate);
  Core::Block input(1, kChainBenchBlock);
  Core::Block output(1, kChainBenchBlock);
  for (int i = 0; i < kChainBenchBlock; ++i) {
    input.audio.getArrayOfChannels()[0][i] = chainSignal(i);
  }
  int64_t block = 0;
  const auto runBlock = [&] {
    input.parameterChanges.clear();
    input.parameterChanges.addParameterChange(
        Processors::CompressorProcessor::kLookaheadIndex,
        {0.0, block++ % 2 == 0 ? 1.0f : 0.2f});
    compressor.process(input, output);
    benchmark::DoNotOptimize(output.audio.getArrayOfChannels()[0][0]);
  };
  for (int i = 0; i < kChainBenchWarmUp; ++i) {
    runBlock();
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    runBlock();
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompressorMovingLookahead)->Unit(benchmark::kMicrosecond);

// sox with the chain of `effects` over the 60 s mono signal (a raw float
// file removed when the program ends); the reported time is the child's CPU
// time divided by the file's blocks.
void runChainSoxPeer(benchmark::State& state, const std::string& effects) {
  static const vexo_bench::PeerSignalFile file(
      "effects_graph_bench", 1,
      static_cast<int64_t>(kChainPeerSeconds) * kChainBenchRate,
      [](int, int64_t i) { return chainSignal(i); });
  vexo_bench::RunSoxPeer(state, file.path(), 1, effects, kChainPeerBlocks);
}

void BM_PeerSoxWarmVoiceChain(benchmark::State& state) {
  // The compressors as compand curves (attack,decay in s; knee:points), the
  // chorus with the chain's depth, rate and wet share (sox's chorus takes
  // delays from 20 ms only, so its delay is 20 ms instead of 2.9 ms).
  runChainSoxPeer(state,
                  "compand 0.017,0.069 18:-70,-70,-17.26,-17.26,0,-8.9 "
                  "highpass 42.638 0.3693q equalizer 120.74 1.4665q 0 "
                  "equalizer 1877.7 0.45914q 3.0137 "
                  "chorus 0.62 0.9 20 0.38 0.82 3.2 -s "
                  "compand 0.000005,0.001 18:-70,-70,-2.88,-2.88,0,-2.79");
}
BENCHMARK(BM_PeerSoxWarmVoiceChain)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

void BM_PeerSoxTelephoneFilters(benchmark::State& state) {
  runChainSoxPeer(state,
                  "highpass 250 1q equalizer 2700 1.3q 5 lowpass 3750 1q");
}
BENCHMARK(BM_PeerSoxTelephoneFilters)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
