// Smart mix of 8 streams per 10 ms block (48 kHz stereo in and out, seven
// voices with their own normalisers and one background stream, the ducker
// and the limiter) beside libavfilter's amix of 8 inputs (s16,
// normalize=0) on the same blocks in the same run. Nanoseconds per block
// and "allocs_per_block" as in voice_effects_bench.cc.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "bench/common/allocation_counter.h"
#include "voice/effects/smart_mix_processor.h"

namespace {

constexpr int kStreams = 8;
constexpr int kFrames = 480;  // per channel

std::vector<int16_t> StreamBlock(int stream) {
  std::mt19937 gen(100 + stream);
  std::normal_distribution<float> dist(0.0f, 1500.0f + 300.0f * stream);
  std::vector<int16_t> v(2 * kFrames);
  for (int16_t& x : v)
    x = static_cast<int16_t>(
        std::max(-32768.0f, std::min(32767.0f, dist(gen))));
  return v;
}

void ReportMixAllocations(benchmark::State& state, uint64_t before) {
  const uint64_t allocs = vexo_bench::HeapAllocations() - before;
  state.counters["allocs_per_block"] =
      state.iterations() > 0 ? static_cast<double>(allocs) /
                                   static_cast<double>(state.iterations())
                             : 0.0;
}

void BM_SmartMixProcessor8(benchmark::State& state) {
  std::unique_ptr<nbr::SmartMixProcessor> mixer(
      nbr::SmartMixProcessor::Create(48000));
  std::vector<nbr::NBRAudioFrame> frames(kStreams);
  std::vector<nbr::NBRAudioFrame*> inputs;
  std::vector<int32_t> ids;
  for (int i = 0; i < kStreams; ++i) {
    const std::vector<int16_t> block = StreamBlock(i);
    frames[i].UpdateData(block.data(), block.size() * sizeof(int16_t),
                         nbr::NBRAudioFrame::kInt16, 48000, 2);
    inputs.push_back(&frames[i]);
    ids.push_back(i == kStreams - 1 ? 0 : i + 1);  // the last: background
  }
  nbr::NBRAudioFrame out;
  out.set_sample_rate_hz(48000);
  out.set_num_channels(2);
  out.set_samples_per_channel(kFrames);
  auto one_block = [&] {
    mixer->SetLoudnormEnabled(true);
    mixer->Process(inputs, ids, &out);
    benchmark::DoNotOptimize(out.data());
  };
  for (int i = 0; i < 100; ++i)
    one_block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    one_block();
  ReportMixAllocations(state, before);
}
BENCHMARK(BM_SmartMixProcessor8)->Unit(benchmark::kNanosecond);

// libavfilter: abuffer x 8 -> amix=inputs=8:normalize=0 -> aformat s16
// stereo -> abuffersink.
void BM_AvfilterAmix8Streams(benchmark::State& state) {
  AVFilterGraph* graph = avfilter_graph_alloc();
  std::vector<AVFilterContext*> sources(kStreams);
  AVFilterContext* mix = nullptr;
  AVFilterContext* format = nullptr;
  AVFilterContext* sink = nullptr;
  const std::string args =
      "sample_rate=48000:sample_fmt=s16:channel_layout=stereo:time_base=1/"
      "48000";
  bool ok = true;
  for (int i = 0; i < kStreams && ok; ++i) {
    ok = avfilter_graph_create_filter(&sources[i],
                                      avfilter_get_by_name("abuffer"),
                                      ("in" + std::to_string(i)).c_str(),
                                      args.c_str(), nullptr, graph) >= 0;
  }
  ok = ok &&
       avfilter_graph_create_filter(&mix, avfilter_get_by_name("amix"), "mix",
                                    "inputs=8:normalize=0", nullptr,
                                    graph) >= 0 &&
       avfilter_graph_create_filter(
           &format, avfilter_get_by_name("aformat"), "fmt",
           "sample_fmts=s16:channel_layouts=stereo", nullptr, graph) >= 0 &&
       avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"),
                                    "out", nullptr, nullptr, graph) >= 0;
  for (int i = 0; i < kStreams && ok; ++i)
    ok = avfilter_link(sources[i], 0, mix, i) >= 0;
  ok = ok && avfilter_link(mix, 0, format, 0) >= 0 &&
       avfilter_link(format, 0, sink, 0) >= 0 &&
       avfilter_graph_config(graph, nullptr) >= 0;
  if (!ok) {
    state.SkipWithError("libavfilter amix graph could not be built");
    avfilter_graph_free(&graph);
    return;
  }
  std::vector<AVFrame*> frames(kStreams);
  for (int i = 0; i < kStreams; ++i) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = 48000;
    av_channel_layout_default(&f->ch_layout, 2);
    f->nb_samples = kFrames;
    av_frame_get_buffer(f, 0);
    const std::vector<int16_t> block = StreamBlock(i);
    memcpy(f->data[0], block.data(), block.size() * sizeof(int16_t));
    frames[i] = f;
  }
  AVFrame* out = av_frame_alloc();
  int64_t pts = 0;
  auto one_block = [&] {
    for (int i = 0; i < kStreams; ++i) {
      frames[i]->pts = pts;
      if (av_buffersrc_add_frame_flags(sources[i], frames[i],
                                       AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        state.SkipWithError("libavfilter refused a frame");
    }
    pts += kFrames;
    while (av_buffersink_get_frame(sink, out) >= 0)
      av_frame_unref(out);
  };
  for (int i = 0; i < 100; ++i)
    one_block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    one_block();
  ReportMixAllocations(state, before);
  av_frame_free(&out);
  for (AVFrame*& f : frames)
    av_frame_free(&f);
  avfilter_graph_free(&graph);
}
BENCHMARK(BM_AvfilterAmix8Streams)->Unit(benchmark::kNanosecond);

}  // namespace
