// Frame processing of the video effect engine: 1280 x 720 I420 frames through
// VideoEffect::ProcessFrame with the effects on (the test double of the
// effect library inverting red on the GPU), beside libyuv's I420ToABGR plus
// ABGRToI420 of the same frames, the CPU-only round trip the engine's GPU
// path replaces. The image watermark's Apply on the same frames (a 480 x 270
// stamp at 960, 540, 320 x 180 of it blended) sits beside libyuv's
// I420Blend of that area and ffmpeg's overlay filter of the same picture
// (the child's CPU time). One composition of the client mix renderer (four
// 640 x 360 I420 users in a 2 x 2 grid on a 1280 x 720 canvas, read back
// and converted to NV12) sits beside libyuv's I420Blend of the same four
// pictures into the canvas and ffmpeg's overlay filter chain of the four
// (the child's CPU time). Reports CPU time per frame (ms) and frames per
// wall-clock second.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/peer_process.h"
#include "media_engine/video/video_frame_impl.h"
#include "modules/rtc_media/video_processing/client_mix_renderer.h"
#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"
#include "modules/rtc_media/video_processing/video_effect.h"
#include "modules/rtc_media/video_processing/video_watermark.h"
#include "vexortc/vexo_rtc_media_defines.h"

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

// The stamp picture: testsrc2 at 480 x 270 with alpha 0.75, made by ffmpeg.
std::string StampPng() {
  static const std::string path = [] {
    const std::string out =
        "/tmp/video_effect_bench_" + std::to_string(::getpid()) + "_stamp.png";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=480x270:rate=1 "
        "-vf format=rgba,colorchannelmixer=aa=0.75 -frames:v 1 " +
        out;
    return std::system(command.c_str()) == 0 ? out : std::string();
  }();
  return path;
}

void BM_WatermarkApply(benchmark::State& state) {
  const std::string png = StampPng();
  vexo::VideoWatermark mark;
  const vexo::VexoWatermark corner{0.75f, 0.75f, 0.375f, 0.375f};
  if (png.empty() || mark.SetImage(png.c_str(), corner, corner) != 0) {
    state.SkipWithError("ffmpeg could not make the stamp picture");
    return;
  }
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateI420(kWidth, kHeight);
  for (auto _ : state) {
    frame = mark.Apply(frame, false);
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WatermarkApply)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_LibyuvI420BlendStampArea(benchmark::State& state) {
  BenchFrame frame;
  const int32_t sw = 480;
  const int32_t sh = 270;
  std::vector<uint8_t> stamp(sw * sh * 3 / 2, 100);
  std::vector<uint8_t> alpha(sw * sh, 191);
  const int32_t left = 960;
  const int32_t top = 540;
  uint8_t* y = frame.input.data() + top * kWidth + left;
  uint8_t* u = frame.in_u() + top / 2 * (kWidth / 2) + left / 2;
  uint8_t* v = frame.in_v() + top / 2 * (kWidth / 2) + left / 2;
  for (auto _ : state) {
    libyuv::I420Blend(stamp.data(), sw, stamp.data() + sw * sh, sw / 2,
                      stamp.data() + sw * sh * 5 / 4, sw / 2, y, kWidth, u,
                      kWidth / 2, v, kWidth / 2, alpha.data(), sw, y, kWidth, u,
                      kWidth / 2, v, kWidth / 2, 320, 180);
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibyuvI420BlendStampArea)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One ffmpeg run per iteration: start-up and file input included, so the
// child's CPU time is an upper bound of the overlay itself.
void BM_FfmpegOverlay(benchmark::State& state) {
  const std::string png = StampPng();
  if (png.empty()) {
    state.SkipWithError("ffmpeg could not make the stamp picture");
    return;
  }
  BenchFrame frame;
  const std::string base =
      "/tmp/video_effect_bench_" + std::to_string(::getpid());
  const std::string in = base + "_under.yuv";
  const std::string out = base + "_over.yuv";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.input.data()),
             static_cast<std::streamsize>(frame.input.size()));
  const std::string command =
      "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 1280x720 "
      "-i " +
      in + " -i " + png +
      " -filter_complex '[0:v][1:v]overlay=x=960:y=540:format=yuv420' "
      "-frames:v 1 -pix_fmt yuv420p -f rawvideo " +
      out;
  const double start = vexo_bench::ChildrenCpuSeconds() * 1000.0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg overlay failed");
      break;
    }
  }
  state.counters["child_cpu_ms"] =
      benchmark::Counter((vexo_bench::ChildrenCpuSeconds() * 1000.0 - start) /
                         static_cast<double>(state.iterations()));
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::remove(in.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_FfmpegOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client mix: four 640 x 360 users in a 2 x 2 grid.
constexpr int32_t kMixUserWidth = kWidth / 2;
constexpr int32_t kMixUserHeight = kHeight / 2;

std::vector<uint8_t> MixUserPicture(int32_t index) {
  std::vector<uint8_t> picture(kMixUserWidth * kMixUserHeight * 3 / 2);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<uint8_t>(32 + (i * (index + 3)) % 192);
  return picture;
}

class CountingMixSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override {
    ++frames;
    return true;
  }
  int getRenderElapse() override { return 0; }
  void release() override {}
  std::atomic<int64_t> frames{0};
};

// Composition only: the four users are uploaded once; each iteration draws
// the regions, reads the canvas back, converts it to NV12 and hands it to
// the observer (the render task of one output frame).
void BM_ClientMixFourRegions(benchmark::State& state) {
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  vexo::ClientMixRenderer renderer(nullptr);
  CountingMixSink sink;
  vexo::ClientMixConfig layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.frame_rate = 1;  // the schedule stays out of the measurement
  layout.local_room_id = "room";
  for (int32_t i = 0; i < 4; ++i) {
    vexo::VideoCompositingRegion region;
    region.roomId = "room";
    region.uid = "user" + std::to_string(i);
    region.x = (i % 2) * 0.5;
    region.y = (i / 2) * 0.5;
    region.width = 0.5;
    region.height = 0.5;
    region.zOrder = i;
    region.renderMode = 3;
    layout.regions.push_back(region);
  }
  renderer.Start(layout, &sink);
  for (int32_t i = 0; i < 4; ++i) {
    const std::vector<uint8_t> picture = MixUserPicture(i);
    std::unique_ptr<nbr::NBRVideoFrame> frame =
        nbr::NBRVideoFrame::CreateI420(kMixUserWidth, kMixUserHeight);
    const int32_t cw = kMixUserWidth / 2;
    const int32_t ch = kMixUserHeight / 2;
    const uint8_t* y = picture.data();
    const uint8_t* u = y + kMixUserWidth * kMixUserHeight;
    libyuv::I420Copy(
        y, kMixUserWidth, u, cw, u + cw * ch, cw, frame->plane_data(0),
        frame->stride(0), frame->plane_data(1), frame->stride(1),
        frame->plane_data(2), frame->stride(2), kMixUserWidth, kMixUserHeight);
    std::unique_ptr<vexo::VideoFrameImpl> wrapped =
        vexo::WrapVideoFrame(std::move(frame));
    renderer.PushRemoteFrame("room", layout.regions[i].uid.c_str(),
                             wrapped.get());
  }
  if (renderer.SourceKeys().size() != 4 || renderer.RenderNow() != 0) {
    state.SkipWithError("no OpenGL context for the client mix renderer");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer.RenderNow());
  }
  renderer.Stop();
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClientMixFourRegions)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same four pictures blended into the canvas on the CPU, opaque.
void BM_LibyuvI420BlendFourRegions(benchmark::State& state) {
  BenchFrame canvas;
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t i = 0; i < 4; ++i)
    pictures.push_back(MixUserPicture(i));
  std::vector<uint8_t> alpha(kMixUserWidth * kMixUserHeight, 255);
  const int32_t cw = kMixUserWidth / 2;
  const int32_t ch = kMixUserHeight / 2;
  for (auto _ : state) {
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t left = (i % 2) * kMixUserWidth;
      const int32_t top = (i / 2) * kMixUserHeight;
      uint8_t* y = canvas.input.data() + top * kWidth + left;
      uint8_t* u = canvas.in_u() + top / 2 * (kWidth / 2) + left / 2;
      uint8_t* v = canvas.in_v() + top / 2 * (kWidth / 2) + left / 2;
      const uint8_t* py = pictures[i].data();
      const uint8_t* pu = py + kMixUserWidth * kMixUserHeight;
      libyuv::I420Blend(py, kMixUserWidth, pu, cw, pu + cw * ch, cw, y, kWidth,
                        u, kWidth / 2, v, kWidth / 2, alpha.data(),
                        kMixUserWidth, y, kWidth, u, kWidth / 2, v, kWidth / 2,
                        kMixUserWidth, kMixUserHeight);
    }
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibyuvI420BlendFourRegions)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// ffmpeg's overlay chain of the four pictures onto a black canvas, one run
// per iteration (start-up included: an upper bound).
void BM_FfmpegOverlayFourRegions(benchmark::State& state) {
  const std::string base =
      "/tmp/video_effect_bench_mix_" + std::to_string(::getpid());
  std::string inputs;
  for (int32_t i = 0; i < 4; ++i) {
    const std::string path = base + "_" + std::to_string(i) + ".yuv";
    const std::vector<uint8_t> picture = MixUserPicture(i);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()),
               static_cast<std::streamsize>(picture.size()));
    inputs += " -f rawvideo -pix_fmt yuv420p -s 640x360 -i " + path;
  }
  const std::string out = base + "_out.yuv";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i color=black:s=1280x720:d=1" +
      inputs +
      " -filter_complex "
      "'[0:v][1:v]overlay=0:0[a];[a][2:v]overlay=640:0[b];"
      "[b][3:v]overlay=0:360[c];[c][4:v]overlay=640:360' "
      "-frames:v 1 -pix_fmt nv12 -f rawvideo " +
      out;
  const double start = vexo_bench::ChildrenCpuSeconds() * 1000.0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg overlay failed (is ffmpeg installed?)");
      break;
    }
  }
  state.counters["child_cpu_ms"] =
      benchmark::Counter((vexo_bench::ChildrenCpuSeconds() * 1000.0 - start) /
                         static_cast<double>(state.iterations()));
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  for (int32_t i = 0; i < 4; ++i)
    std::remove((base + "_" + std::to_string(i) + ".yuv").c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_FfmpegOverlayFourRegions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
