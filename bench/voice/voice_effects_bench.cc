// Voice effects per 10 ms block at 48 kHz: the spatializer (mono in, binaural
// int16 stereo out, with every renderer stage and the limiter) beside
// libavfilter's sofalizer filter (time domain, the same MIT KEMAR file) on
// the same blocks in the same run. The smart-mix rows live in
// voice_effects_bench_mix.cc. Nanoseconds per block are the benchmark's
// time; heap allocations per block after warm-up are the "allocs_per_block"
// counter (expected 0 for ours; it counts operator new only, so libavfilter's
// own malloc calls do not show). libavfilter is a baseline only: never
// linked into the library.
#include <benchmark/benchmark.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "bench/common/allocation_counter.h"
#include "voice/effects/audio_spatializer.h"

namespace {

constexpr int kBlock = 480;  // 10 ms at 48 kHz
constexpr char kKemar[] = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::vector<int16_t> SpeechLikeBlock(unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, 3000.0f);
  std::vector<int16_t> v(kBlock);
  for (int i = 0; i < kBlock; ++i)
    v[i] = static_cast<int16_t>(
        std::max(-32768.0f, std::min(32767.0f, dist(gen))));
  return v;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
  const uint64_t allocs = vexo_bench::HeapAllocations() - before;
  state.counters["allocs_per_block"] =
      state.iterations() > 0 ? static_cast<double>(allocs) /
                                   static_cast<double>(state.iterations())
                             : 0.0;
}

void BM_AudioSpatializer(benchmark::State& state) {
  nbr::AudioSpatializer spatializer(2, kBlock, 48000);
  spatializer.SetDirection(0.0f, 60.0f, 0.0f);
  spatializer.SetDirectivityAngle(30.0f);
  const std::vector<int16_t> block = SpeechLikeBlock(1);
  nbr::NBRAudioFrame frame;
  // One 48 kHz mono frame, refilled before each block (the node's frames
  // arrive mono and leave stereo).
  auto one_block = [&] {
    frame.UpdateData(block.data(), block.size() * sizeof(int16_t),
                     nbr::NBRAudioFrame::kInt16, 48000, 1);
    spatializer.ProcessFrame(&frame);
    benchmark::DoNotOptimize(frame.data());
  };
  for (int i = 0; i < 100; ++i)
    one_block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    one_block();
  ReportAllocations(state, before);
}
BENCHMARK(BM_AudioSpatializer)->Unit(benchmark::kNanosecond);

// libavfilter: abuffer (s16 mono) -> sofalizer (time domain, rotation -60)
// -> aformat s16 stereo -> abuffersink.
void BM_AvfilterSofalizer(benchmark::State& state) {
  av_log_set_level(AV_LOG_ERROR);  // no notice per graph about the file
  AVFilterGraph* graph = avfilter_graph_alloc();
  AVFilterContext* source = nullptr;
  AVFilterContext* sofalizer = nullptr;
  AVFilterContext* format = nullptr;
  AVFilterContext* sink = nullptr;
  const std::string sofa_args =
      std::string("sofa=") + kKemar + ":type=time:rotation=-60";
  bool ok =
      avfilter_graph_create_filter(
          &source, avfilter_get_by_name("abuffer"), "in",
          "sample_rate=48000:sample_fmt=s16:channel_layout=mono:time_base=1/"
          "48000",
          nullptr, graph) >= 0 &&
      avfilter_graph_create_filter(&sofalizer,
                                   avfilter_get_by_name("sofalizer"), "sofa",
                                   sofa_args.c_str(), nullptr, graph) >= 0 &&
      avfilter_graph_create_filter(
          &format, avfilter_get_by_name("aformat"), "fmt",
          "sample_fmts=s16:channel_layouts=stereo:sample_rates=48000", nullptr,
          graph) >= 0 &&
      avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"),
                                   "out", nullptr, nullptr, graph) >= 0 &&
      avfilter_link(source, 0, sofalizer, 0) >= 0 &&
      avfilter_link(sofalizer, 0, format, 0) >= 0 &&
      avfilter_link(format, 0, sink, 0) >= 0 &&
      avfilter_graph_config(graph, nullptr) >= 0;
  if (!ok) {
    state.SkipWithError("libavfilter sofalizer graph could not be built");
    avfilter_graph_free(&graph);
    return;
  }
  AVFrame* in = av_frame_alloc();
  in->format = AV_SAMPLE_FMT_S16;
  in->sample_rate = 48000;
  av_channel_layout_default(&in->ch_layout, 1);
  in->nb_samples = kBlock;
  av_frame_get_buffer(in, 0);
  const std::vector<int16_t> block = SpeechLikeBlock(1);
  memcpy(in->data[0], block.data(), kBlock * sizeof(int16_t));
  AVFrame* out = av_frame_alloc();
  int64_t pts = 0;
  auto one_block = [&] {
    in->pts = pts;
    pts += kBlock;
    if (av_buffersrc_add_frame_flags(source, in, AV_BUFFERSRC_FLAG_KEEP_REF) <
        0)
      state.SkipWithError("libavfilter refused a frame");
    while (av_buffersink_get_frame(sink, out) >= 0)
      av_frame_unref(out);
  };
  for (int i = 0; i < 100; ++i)
    one_block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    one_block();
  ReportAllocations(state, before);
  av_frame_free(&out);
  av_frame_free(&in);
  avfilter_graph_free(&graph);
}
BENCHMARK(BM_AvfilterSofalizer)->Unit(benchmark::kNanosecond);

}  // namespace
