// Cost of the Objective-C bridges per delivery: a 10 ms 48 kHz stereo audio
// frame to a delegate through the observer bridge, and a 720p I420 frame
// through VideoFrameToObjC into pooled I420, BGRA and NV12 buffers, beside
// libyuv's I420Copy, I420ToARGB and I420ToNV12 of the same frame into
// plain buffers; and a weak load, and the release of a facade on an engine
// thread handed to the engine message queue beside a plain release. Then a
// small engine event (onNetworkQuality with two remote users) through the
// engine event bridge and a room statistics event through the room event
// bridge, each beside a direct Objective-C message send of the same selector to
// the same delegate. The audio engine's filter adapter and input and output
// sink adapters with one 10 ms 48 kHz stereo block a call, beside plain C++
// objects doing the same. Last, a pooled 720p NV12 pixel buffer pushed
// through -[VexoDAREvuro pushExternalVideoFrame:time:] to an engine double,
// beside the C++ path of the same buffer (buildVideoFrame and
// IDAREvuro::pushExternalVideoFrame on the same double, as the export
// pushExternalVideoFrame does for a real engine). "allocs" is heap
// allocations (malloc, calloc, realloc, C++ and Objective-C objects alike)
// per iteration. Last, a 10 ms 48 kHz stereo block through
// -[VexoRTCEngineKit pushAudioMixingStreamData:frameNum:] to an engine
// double, beside IRtcEngine::pushAudioMixingStreamData of the same block on
// the same double.
#import <Foundation/Foundation.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/objc/bench_heap_allocations.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_audio_engine.h"
#include "sdk/objc/vexo_audio_engine_port.h"
#include "sdk/objc/vexo_audio_engine_streams.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "sdk/objc/vexo_rtc_room_event_handler.h"
#include "sdk/objc/vexo_video_frame_objc.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "tests/sdk/objc/recording_rtc_engine.h"

@interface VexoBenchAudioDelegate : NSObject <VexoRTCAudioFrameObserver> {
 @public
  int64_t _bytes;
}
@end
@implementation VexoBenchAudioDelegate
- (void)onRecordAudioFrame:(VexoRTCAudioFrame*)audioFrame {
  _bytes += [audioFrame.buffer length];
}
- (void)onPlaybackAudioFrame:(VexoRTCAudioFrame*)audioFrame {
}
- (void)onRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)streamKey
                    audioFrame:(VexoRTCAudioFrame*)audioFrame {
}
- (void)onMixedAudioFrame:(VexoRTCAudioFrame*)audioFrame {
}
@end

// The audio engine's filter and sinks of the benchmarks: the filter halves
// the samples, the input sink reads their length, the pull sink copies a
// block in.
@interface VexoBenchAudioEngineDelegate
    : NSObject <VexoAudioEngineFilter,
                VexoAudioInputSinkDelegate,
                VexoAudioOutputSinkDelegate> {
 @public
  int64_t _bytes;
  const int16_t* _source;
  int _sourceLength;
}
@end
@implementation VexoBenchAudioEngineDelegate
- (int)onProcess:(VexoAudioStreamBuffer*)buffer {
  int16_t* samples = reinterpret_cast<int16_t*>(buffer.data);
  const int count = [buffer getLength] / 2;
  for (int i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(samples[i] / 2);
  return 0;
}
- (int)onPushAudioBufferFromStream:(VexoAudioInputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer {
  _bytes += [buffer getLength];
  return 0;
}
- (int)onPullAudioBufferFromStream:(VexoAudioOutputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer {
  memcpy(buffer.data, _source, static_cast<size_t>(_sourceLength));
  buffer.length = _sourceLength;
  VexoAudioStreamFormat* format = [buffer getStreamFormat];
  format.sampleRate = 48000;
  format.channelNum = 2;
  format.codecType = 10000;
  return 0;
}
@end

// The delegate of the event benchmarks: it reads one value of each event.
@interface VexoBenchEventDelegate : NSObject {
 @public
  int64_t _seen;
}
@end
@implementation VexoBenchEventDelegate
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onNetworkQuality:(VexoRTCNetworkQualityStats*)localQuality
     remoteQualities:(NSArray*)remoteQualities {
  _seen += localQuality.rtt + static_cast<int64_t>([remoteQualities count]);
}
- (void)rtcRoom:(VexoRTCRoom*)rtcRoom onRoomStats:(VexoRTCRoomStats*)stats {
  _seen += stats.duration;
}
@end

namespace {

class BenchAudioFrame : public vexortc::IAudioFrame {
 public:
  BenchAudioFrame() : data_(480 * 2 * 2, 1) {}
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return 48000; }
  int channel() const override { return 2; }
  uint8_t* data() const override { return const_cast<uint8_t*>(data_.data()); }
  int dataSize() const override { return static_cast<int>(data_.size()); }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  std::vector<uint8_t> data_;
};

void BM_AudioFrameToDelegate(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoBenchAudioDelegate* delegate = [[VexoBenchAudioDelegate alloc] init];
  kit.audioFrameObserverDelegate = delegate;
  vexo::VexoRtcAudioFrameObserverOCC bridge(kit);
  BenchAudioFrame frame;
  bridge.onRecordAudioFrame(frame);  // Thread registration, first lookups.
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    bridge.onRecordAudioFrame(frame);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(delegate->_bytes);
  [kit release];
  [delegate release];
}
BENCHMARK(BM_AudioFrameToDelegate)->Unit(benchmark::kMicrosecond);

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A 720p I420 engine frame in memory with a test pattern.
struct BenchI420 {
  BenchI420()
      : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4) {
    for (size_t i = 0; i < y.size(); ++i)
      y[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < u.size(); ++i) {
      u[i] = static_cast<uint8_t>(i * 3);
      v[i] = static_cast<uint8_t>(i * 5);
    }
    vexortc::VideoFrameDescription description;
    description.frame_type = vexortc::kVideoFrameTypeRawMemory;
    description.pixel_format = vexortc::kVideoPixelFormatI420;
    description.plane_data[0] = y.data();
    description.plane_data[1] = u.data();
    description.plane_data[2] = v.data();
    description.plane_stride[0] = kWidth;
    description.plane_stride[1] = kWidth / 2;
    description.plane_stride[2] = kWidth / 2;
    description.width = kWidth;
    description.height = kHeight;
    frame = buildVideoFrame(description);
  }
  ~BenchI420() {
    if (frame)
      frame->release();
  }
  std::vector<uint8_t> y, u, v;
  vexortc::IVideoFrame* frame = nullptr;
};

void BM_VideoFrameToObjC(benchmark::State& state) {
  BenchI420 source;
  if (!source.frame) {
    state.SkipWithError("the engine built no frame");
    return;
  }
  vexo::PixelBufferPoolCache cache(static_cast<int32_t>(state.range(0)));
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    vexo::ObjcBridgeScope scope;
    VexoDAREvuroFrame* object = vexo::VideoFrameToObjC(&cache, source.frame);
    if (!object) {
      state.SkipWithError("conversion failed");
      break;
    }
    nbr::CVPixelBufferRelease(object.textureBuf);
  }
  vexo::bench::ReportHeapAllocations(state, start);
}
// Target formats: 1 I420, 2 BGRA, 8 NV12.
BENCHMARK(BM_VideoFrameToObjC)
    ->ArgName("format")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);

void BM_LibyuvBaseline(benchmark::State& state) {
  BenchI420 source;
  std::vector<uint8_t> out(kWidth * kHeight * 4);
  uint8_t* dst = out.data();
  const int kind = static_cast<int>(state.range(0));
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    if (kind == 1) {
      libyuv::I420Copy(
          source.y.data(), kWidth, source.u.data(), kWidth / 2, source.v.data(),
          kWidth / 2, dst, kWidth, dst + kWidth * kHeight, kWidth / 2,
          dst + kWidth * kHeight * 5 / 4, kWidth / 2, kWidth, kHeight);
    } else if (kind == 2) {
      libyuv::I420ToARGB(source.y.data(), kWidth, source.u.data(), kWidth / 2,
                         source.v.data(), kWidth / 2, dst, kWidth * 4, kWidth,
                         kHeight);
    } else {
      libyuv::I420ToNV12(source.y.data(), kWidth, source.u.data(), kWidth / 2,
                         source.v.data(), kWidth / 2, dst, kWidth,
                         dst + kWidth * kHeight, kWidth, kWidth, kHeight);
    }
    benchmark::ClobberMemory();
  }
  vexo::bench::ReportHeapAllocations(state, start);
}
// 1 I420Copy, 2 I420ToARGB, 8 I420ToNV12.
BENCHMARK(BM_LibyuvBaseline)
    ->ArgName("format")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);

void BM_WeakLoad(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  NSObject* object = [[NSObject alloc] init];
  vexo::ObjcWeakSlot<id> slot(object);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    id loaded = slot.LoadRetained();
    benchmark::DoNotOptimize(loaded);
    [loaded release];
  }
  vexo::bench::ReportHeapAllocations(state, start);
  slot.Destroy();
  [object release];
}
BENCHMARK(BM_WeakLoad);

// What a bridge pays on an engine thread to give back the facade it loaded
// for one event: handed to the engine message queue (Arg 1), beside a plain
// release on that thread (Arg 0). A worker thread stands in for the
// engine's; an iteration is a batch of 1000 releases timed on it, and
// "ns_per_release" and "allocs" are per release.
void BM_FacadeReleaseFromEngineThread(benchmark::State& state) {
  constexpr int kBatch = 1000;
  const bool handed_back = state.range(0) != 0;
  vexo::ObjcBridgeScope scope;
  NSObject* object = [[NSObject alloc] init];
  uint64_t allocations = 0;
  double total_seconds = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::thread engine_thread([&] {
      vexo::ObjcBridgeScope thread_scope;
      const uint64_t start_allocations = vexo::bench::HeapAllocations().load();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) {
        [object retain];
        if (handed_back)
          vexo::ReleaseOnEngineMsgQueue(object);
        else
          [object release];
      }
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                              start)
                    .count();
      allocations += vexo::bench::HeapAllocations().load() - start_allocations;
    });
    engine_thread.join();
    state.SetIterationTime(seconds);
    total_seconds += seconds;
    // The queued releases run before the next batch.
    vexo::RunOnEngineMsgQueue(
        ^{
        },
        true);
  }
  const double releases = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ns_per_release"] =
      benchmark::Counter(total_seconds * 1e9 / releases);
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations) / releases);
  [object release];
}
BENCHMARK(BM_FacadeReleaseFromEngineThread)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

vexortc::NetworkQualityStats BenchQuality(const char* uid) {
  vexortc::NetworkQualityStats stats;
  stats.uid = uid;
  stats.fraction_lost = 0.01;
  stats.rtt = 30;
  stats.total_bandwidth = 2000;
  stats.tx_quality = vexortc::kNetworkQualityGood;
  stats.rx_quality = vexortc::kNetworkQualityGood;
  return stats;
}

// onNetworkQuality through the engine event bridge to the application's
// delegate (the bridge pointed at it, as setClientProperty: does).
void BM_NetworkQualityEventToDelegate(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoBenchEventDelegate* delegate = [[VexoBenchEventDelegate alloc] init];
  vexo::VexoRtcEngineEventHandler bridge(kit, delegate);
  const vexortc::NetworkQualityStats local = BenchQuality("local");
  const vexortc::NetworkQualityStats remotes[2] = {BenchQuality("remote-1"),
                                                   BenchQuality("remote-2")};
  bridge.onNetworkQuality(local, remotes, 2);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    bridge.onNetworkQuality(local, remotes, 2);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(delegate->_seen);
  [kit release];
  [delegate release];
}
BENCHMARK(BM_NetworkQualityEventToDelegate);

// The same selector sent directly, with values built once.
void BM_NetworkQualityDirectSend(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoBenchEventDelegate* delegate = [[VexoBenchEventDelegate alloc] init];
  VexoRTCNetworkQualityStats* local = [[VexoRTCNetworkQualityStats alloc] init];
  local.rtt = 30;
  NSArray* remotes = [[NSArray alloc]
      initWithObjects:[[[VexoRTCNetworkQualityStats alloc] init] autorelease],
                      [[[VexoRTCNetworkQualityStats alloc] init] autorelease],
                      nil];
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    [delegate rtcEngine:kit onNetworkQuality:local remoteQualities:remotes];
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(delegate->_seen);
  [remotes release];
  [local release];
  [kit release];
  [delegate release];
}
BENCHMARK(BM_NetworkQualityDirectSend);

// A room statistics event through the room event bridge and the room's
// forwarding method to the room's delegate.
void BM_RoomStatsEventToDelegate(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCRoom* room = [[VexoRTCRoom alloc] initWithRtcRoom:nullptr
                                                    roomId:@"bench-room"];
  VexoBenchEventDelegate* delegate = [[VexoBenchEventDelegate alloc] init];
  room.delegate = static_cast<id>(delegate);
  vexo::VexoRtcRoomEventHandler bridge(room, room);
  vexortc::RtcRoomStats stats;
  stats.duration = 60;
  stats.tx_bytes = 100000;
  stats.rtt = 30;
  bridge.onRoomStats(stats);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    bridge.onRoomStats(stats);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(delegate->_seen);
  [room release];
  [delegate release];
}
BENCHMARK(BM_RoomStatsEventToDelegate);

// The same selector sent directly to the room's delegate.
void BM_RoomStatsDirectSend(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoRTCRoom* room = [[VexoRTCRoom alloc] initWithRtcRoom:nullptr
                                                    roomId:@"bench-room"];
  VexoBenchEventDelegate* delegate = [[VexoBenchEventDelegate alloc] init];
  VexoRTCRoomStats* stats = [[VexoRTCRoomStats alloc] init];
  stats.duration = 60;
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    [delegate rtcRoom:room onRoomStats:stats];
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(delegate->_seen);
  [stats release];
  [room release];
  [delegate release];
}
BENCHMARK(BM_RoomStatsDirectSend);

// The audio engine's adapters, one 10 ms block of 48 kHz stereo (480 x 2
// samples) a call, beside plain C++ objects doing the same work through a
// virtual call.
constexpr int kAudioEngineBlockSamples = 480 * 2;

vexo::objc_audio::BlockValues AudioEngineBlock(std::vector<int16_t>* samples) {
  vexo::objc_audio::BlockValues block;
  block.data = reinterpret_cast<char*>(samples->data());
  block.length = static_cast<int32_t>(samples->size() * 2);
  block.format.sample_rate = 48000;
  block.format.channel_num = 2;
  block.format.codec_type = 10000;
  return block;
}

class PlainAudioEngineWork {
 public:
  virtual ~PlainAudioEngineWork() = default;
  virtual int Filter(int16_t* samples, int count) {
    for (int i = 0; i < count; ++i)
      samples[i] = static_cast<int16_t>(samples[i] / 2);
    return 0;
  }
  virtual int Push(const int16_t*, int length) {
    bytes += length;
    return 0;
  }
  virtual int Pull(int16_t* out, const int16_t* source, int length) {
    memcpy(out, source, static_cast<size_t>(length));
    return length;
  }
  int64_t bytes = 0;
};

void BM_AudioEngineFilterAdapter(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoBenchAudioEngineDelegate* filter =
      [[VexoBenchAudioEngineDelegate alloc] init];
  auto* adapter = vexo::objc_audio::NewFilterAdapter(
      vexo::objc_audio::MakeFilterTarget(filter), -1, -1, true);
  std::vector<int16_t> samples(kAudioEngineBlockSamples, 1000);
  vexo::objc_audio::BlockValues block = AudioEngineBlock(&samples);
  vexo::objc_audio::CallAdapterForTesting(adapter, &block);  // warm-up
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    block.length = kAudioEngineBlockSamples * 2;
    vexo::objc_audio::CallAdapterForTesting(adapter, &block);
  }
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(samples.data());
  vexo::objc_audio::DeleteFilterAdapter(adapter);
  [filter release];
}
BENCHMARK(BM_AudioEngineFilterAdapter)->Unit(benchmark::kMicrosecond);

void BM_AudioEngineFilterPlain(benchmark::State& state) {
  std::unique_ptr<PlainAudioEngineWork> work =
      std::make_unique<PlainAudioEngineWork>();
  std::vector<int16_t> samples(kAudioEngineBlockSamples, 1000);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    work->Filter(samples.data(), kAudioEngineBlockSamples);
    benchmark::ClobberMemory();
  }
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(samples.data());
}
BENCHMARK(BM_AudioEngineFilterPlain)->Unit(benchmark::kMicrosecond);

void BM_AudioEngineInputSinkAdapter(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  VexoBenchAudioEngineDelegate* sink =
      [[VexoBenchAudioEngineDelegate alloc] init];
  NSObject* stream = [[NSObject alloc] init];
  auto* adapter = vexo::objc_audio::NewInputSinkAdapter(
      vexo::objc_audio::MakeInputSinkTarget(stream, sink));
  std::vector<int16_t> samples(kAudioEngineBlockSamples, 1000);
  const vexo::objc_audio::BlockValues block = AudioEngineBlock(&samples);
  vexo::objc_audio::CallAdapterForTesting(adapter, block);  // warm-up
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    vexo::objc_audio::CallAdapterForTesting(adapter, block);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(sink->_bytes);
  vexo::objc_audio::DeleteInputSinkAdapter(adapter);
  [stream release];
  [sink release];
}
BENCHMARK(BM_AudioEngineInputSinkAdapter)->Unit(benchmark::kMicrosecond);

void BM_AudioEngineInputSinkPlain(benchmark::State& state) {
  std::unique_ptr<PlainAudioEngineWork> work =
      std::make_unique<PlainAudioEngineWork>();
  std::vector<int16_t> samples(kAudioEngineBlockSamples, 1000);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    work->Push(samples.data(), kAudioEngineBlockSamples * 2);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(work->bytes);
}
BENCHMARK(BM_AudioEngineInputSinkPlain)->Unit(benchmark::kMicrosecond);

void BM_AudioEngineOutputSinkAdapter(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  std::vector<int16_t> source(kAudioEngineBlockSamples, 1000);
  VexoBenchAudioEngineDelegate* sink =
      [[VexoBenchAudioEngineDelegate alloc] init];
  sink->_source = source.data();
  sink->_sourceLength = kAudioEngineBlockSamples * 2;
  NSObject* stream = [[NSObject alloc] init];
  auto* adapter = vexo::objc_audio::NewOutputSinkAdapter(
      vexo::objc_audio::MakeOutputSinkTarget(stream, sink));
  std::vector<int16_t> out(kAudioEngineBlockSamples, 0);
  vexo::objc_audio::BlockValues block = AudioEngineBlock(&out);
  const int32_t capacity = kAudioEngineBlockSamples * 2;
  vexo::objc_audio::CallAdapterForTesting(adapter, &block, capacity);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    vexo::objc_audio::CallAdapterForTesting(adapter, &block, capacity);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(out.data());
  vexo::objc_audio::DeleteOutputSinkAdapter(adapter);
  [stream release];
  [sink release];
}
BENCHMARK(BM_AudioEngineOutputSinkAdapter)->Unit(benchmark::kMicrosecond);

void BM_AudioEngineOutputSinkPlain(benchmark::State& state) {
  std::unique_ptr<PlainAudioEngineWork> work =
      std::make_unique<PlainAudioEngineWork>();
  std::vector<int16_t> source(kAudioEngineBlockSamples, 1000);
  std::vector<int16_t> out(kAudioEngineBlockSamples, 0);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    work->Pull(out.data(), source.data(), kAudioEngineBlockSamples * 2);
    benchmark::ClobberMemory();
  }
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(out.data());
}
BENCHMARK(BM_AudioEngineOutputSinkPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmark's seam: the video object over the engine double.
@interface VexoDAREvuro (FrameBridgeBenchEngine)
- (void)useBenchEngine:(vexortc::IDAREvuro*)engine;
@end

@implementation VexoDAREvuro (FrameBridgeBenchEngine)
- (void)useBenchEngine:(vexortc::IDAREvuro*)engine {
  _rtcEngine = engine;
}
@end

namespace {

// Takes pushed frames and counts them; nothing else.
class BenchPushEngine : public vexo::objc_test::RecordingDarEvuro {
 public:
  bool pushExternalVideoFrame(vexortc::IVideoFrame* frame) override {
    pushed += frame ? 1 : 0;
    // The engine owns a pushed frame.
    if (frame)
      frame->release();
    return true;
  }
  int64_t pushed = 0;
};

// A pooled 720p NV12 pixel buffer, as a capture pipeline hands them out.
struct BenchPooledNv12 {
  BenchPooledNv12() {
    nbr::CVPixelBufferPoolBufferAttributes attributes;
    attributes.pixel_format_type =
        nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    attributes.width = kWidth;
    attributes.height = kHeight;
    if (nbr::CVPixelBufferPoolCreate(nullptr, nullptr, &attributes, &pool) ==
        nbr::kCVReturnSuccess)
      nbr::CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &buffer);
  }
  ~BenchPooledNv12() {
    nbr::CVPixelBufferRelease(buffer);
    nbr::CVPixelBufferPoolRelease(pool);
  }
  nbr::CVPixelBufferPoolRef pool = nullptr;
  nbr::CVPixelBufferRef buffer = nullptr;
};

void BM_PushPixelBufferThroughFacade(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  BenchPooledNv12 source;
  if (!source.buffer) {
    state.SkipWithError("no pooled pixel buffer");
    return;
  }
  BenchPushEngine engine;
  VexoDAREvuro* video = [[VexoDAREvuro alloc] init];
  [video useBenchEngine:&engine];
  const vexo::CMTime time = vexo::CMTimeMake(1, 30);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    if (![video pushExternalVideoFrame:source.buffer time:time]) {
      state.SkipWithError("the push was refused");
      break;
    }
  }
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(engine.pushed);
  [video useBenchEngine:nullptr];
  [video release];
}
BENCHMARK(BM_PushPixelBufferThroughFacade)->Unit(benchmark::kMicrosecond);

// The same buffer on the C++ path: the engine frame built and pushed.
void BM_PushPixelBufferCxx(benchmark::State& state) {
  BenchPooledNv12 source;
  if (!source.buffer) {
    state.SkipWithError("no pooled pixel buffer");
    return;
  }
  BenchPushEngine engine;
  vexortc::IDAREvuro* darevuro = &engine;
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    vexortc::VideoFrameDescription description;
    description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
    description.pixel_format = vexortc::kVideoPixelFormatNV12;
    description.video_range = 1;
    description.width = kWidth;
    description.height = kHeight;
    description.pixel_buffer = source.buffer;
    description.timestamp_ms = 33;
    vexortc::IVideoFrame* frame = buildVideoFrame(description);
    darevuro->pushExternalVideoFrame(frame);
  }
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(engine.pushed);
}
BENCHMARK(BM_PushPixelBufferCxx)->Unit(benchmark::kMicrosecond);

// The game engine double of the mixing push: counts the pushed frames and
// has a mixing stream (no cached frames).
class BenchMixEngine : public vexo::objc_test::RecordingRtcEngine {
 public:
  int getAudioMixingStreamCachedFrameNum() override { return 0; }
  void pushAudioMixingStreamData(void* data, int frame_num) override {
    pushed += data ? frame_num : 0;
  }
  int64_t pushed = 0;
};

}  // namespace

@interface VexoRTCEngineKit (FrameBridgeBenchEngine)
- (void)useBenchEngine:(vexortc::IRtcEngine*)engine;
@end

@implementation VexoRTCEngineKit (FrameBridgeBenchEngine)
- (void)useBenchEngine:(vexortc::IRtcEngine*)engine {
  _rtcEngine = engine;
}
@end

namespace {

constexpr int kMixFrames = 480;  // 10 ms at 48 kHz.

void BM_PushMixingBlockThroughKit(benchmark::State& state) {
  vexo::ObjcBridgeScope scope;
  BenchMixEngine engine;
  std::vector<int16_t> block(kMixFrames * 2, 100);
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  [kit useBenchEngine:&engine];
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state) {
    if (![kit pushAudioMixingStreamData:block.data() frameNum:kMixFrames]) {
      state.SkipWithError("the push was refused");
      break;
    }
  }
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(engine.pushed);
  [kit useBenchEngine:nullptr];
  [kit release];
}
BENCHMARK(BM_PushMixingBlockThroughKit)->Unit(benchmark::kMicrosecond);

void BM_PushMixingBlockCxx(benchmark::State& state) {
  BenchMixEngine engine;
  vexortc::IRtcEngine* rtc_engine = &engine;
  std::vector<int16_t> block(kMixFrames * 2, 100);
  const uint64_t start = vexo::bench::HeapAllocations().load();
  for (auto _ : state)
    rtc_engine->pushAudioMixingStreamData(block.data(), kMixFrames);
  vexo::bench::ReportHeapAllocations(state, start);
  benchmark::DoNotOptimize(engine.pushed);
}
BENCHMARK(BM_PushMixingBlockCxx)->Unit(benchmark::kMicrosecond);

}  // namespace
