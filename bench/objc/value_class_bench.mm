// Cost of the live transcoding settings on their way to the engine, with
// 16 regions: building the transcoding document of a VexoRTCLiveTranscoding,
// filling the engine's ITranscoderParam from it, and, beside them, the C++
// parameter's inflatten of the same body (the parameter's own flatten of
// the filled settings). "allocs" is heap allocations (malloc, calloc,
// realloc, C++ and Objective-C objects alike) per iteration.
#import <Foundation/Foundation.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "bench/objc/bench_heap_allocations.h"
#include "features/transcoding/transcoder_parameter.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "sdk/objc/vexo_rtc_transcoder_param_filler.h"

namespace {

// A default live transcoding with 16 stream regions on a 4 x 4 grid.
VexoRTCLiveTranscoding* SixteenRegionTranscoding() {
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  transcoding.url = @"rtmp://127.0.0.1/live/bench";
  transcoding.roomId = @"room";
  transcoding.userId = @"host";
  NSMutableArray* regions = [NSMutableArray array];
  for (int i = 0; i < 16; ++i) {
    VexoDAREvuroCompositingRegion* region =
        [[[VexoDAREvuroCompositingRegion alloc] init] autorelease];
    region.uid = [NSString stringWithFormat:@"user-%d", i];
    region.roomId = @"room";
    region.x = (i % 4) * 0.25;
    region.y = (i / 4) * 0.25;
    region.width = 0.25;
    region.height = 0.25;
    region.zOrder = i;
    region.alpha = 1.0;
    region.renderMode = 1;
    [regions addObject:region];
  }
  transcoding.layout.regions = regions;
  return transcoding;
}

void BM_TranscodingDocument16Regions(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding = SixteenRegionTranscoding();
  const uint64_t before = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSData* document = vexo::LiveTranscodingDocument(transcoding, @"started");
    benchmark::DoNotOptimize([document length]);
    [pool drain];
  }
  vexo::bench::ReportHeapAllocations(state, before);
}
BENCHMARK(BM_TranscodingDocument16Regions)->Unit(benchmark::kMicrosecond);

void BM_FillTranscoderParam16Regions(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding = SixteenRegionTranscoding();
  const uint64_t before = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
    vexo::FillTranscoderParam(transcoding, param.get());
    benchmark::DoNotOptimize(param->getRegionCount());
  }
  vexo::bench::ReportHeapAllocations(state, before);
}
BENCHMARK(BM_FillTranscoderParam16Regions)->Unit(benchmark::kMicrosecond);

void BM_CppInflatten16Regions(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  std::unique_ptr<vexortc::ITranscoderParam> source(createTranscoderParam());
  vexo::FillTranscoderParam(SixteenRegionTranscoding(), source.get());
  const std::string body = source->flatten("transcode", "started");
  const uint64_t before = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
    benchmark::DoNotOptimize(param->inflatten(body.c_str()));
  }
  vexo::bench::ReportHeapAllocations(state, before);
}
BENCHMARK(BM_CppInflatten16Regions)->Unit(benchmark::kMicrosecond);

}  // namespace
