// Drawing of remote video: 1280 x 720 I420 frames through the render proxy,
// the OpenGL renderer and its drawer into a headless view of that size
// (llvmpipe draws on the CPU), through the drawer alone, beside libyuv's
// I420ToABGR of the same frames and ffmpeg's yuv420p-to-rgba conversion of
// them (`ffmpeg -pix_fmt yuv420p -s 1280x720 -f rawvideo -i frames.yuv
// -pix_fmt rgba -f null - -benchmark`, the child's CPU time per frame).
// Each reports CPU ms per frame (process time: the draws run on the
// renderer's and the main queue's threads) and frames per wall-clock second.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "bench/common/peer_process.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/gl_frame_renderer.h"
#include "modules/rtc_media/video_processing/ns_view.h"
#include "modules/rtc_media/video_processing/video_render_gl.h"
#include "modules/rtc_media/video_processing/video_render_proxy.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int kFrames = 30;

// kFrames testsrc2 frames in yuv420p, one after another.
const std::vector<uint8_t>& Frames() {
  static const std::vector<uint8_t>* const frames = [] {
    auto* data = new std::vector<uint8_t>();
    const std::string path =
        "/tmp/video_render_bench_" + std::to_string(::getpid()) + ".yuv";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30"
        " -frames:v " +
        std::to_string(kFrames) + " -pix_fmt yuv420p -f rawvideo " + path;
    if (std::system(command.c_str()) == 0) {
      std::ifstream file(path, std::ios::binary);
      data->assign(std::istreambuf_iterator<char>(file),
                   std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return data;
  }();
  return *frames;
}

const uint8_t* FrameAt(int index) {
  return Frames().data() +
         static_cast<size_t>(index % kFrames) * kWidth * kHeight * 3 / 2;
}

std::unique_ptr<nbr::NBRVideoFrame> EngineFrame(int index) {
  auto frame = nbr::NBRVideoFrame::CreateI420(kWidth, kHeight);
  const uint8_t* src = FrameAt(index);
  libyuv::I420Copy(src, kWidth, src + kWidth * kHeight, kWidth / 2,
                   src + kWidth * kHeight * 5 / 4, kWidth / 2,
                   frame->plane_data(0), frame->stride(0), frame->plane_data(1),
                   frame->stride(1), frame->plane_data(2), frame->stride(2),
                   kWidth, kHeight);
  frame->set_video_range(2);
  return frame;
}

bool HaveFrames(benchmark::State& state) {
  if (Frames().size() !=
      static_cast<size_t>(kFrames) * kWidth * kHeight * 3 / 2) {
    state.SkipWithError("ffmpeg could not make the frames");
    return false;
  }
  return true;
}

void FlushMain() {
  vexo::MainOperationQueue()->PostTaskAndWait(
      vexo::SourceLocation(__FILE__, __LINE__), [] {});
}

void BM_ProxyRendererDrawerIntoView(benchmark::State& state) {
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  if (!HaveFrames(state))
    return;
  std::shared_ptr<vexo::NSView> parent =
      vexo::NSView::initWithFrame(vexo::NSMakeRect(0, 0, kWidth, kHeight));
  auto proxy = std::make_unique<vexo::VideoRenderProxy>("bench", nullptr);
  proxy->SetView(parent.get());
  proxy->Start();
  auto push = [&](int index) {
    std::unique_ptr<nbr::NBRVideoFrame> frame = EngineFrame(index);
    proxy->RenderFrame(frame);
    proxy->FlushForTesting();
    auto* gl = dynamic_cast<vexo::NBRVideoRenderGL*>(proxy->renderer().get());
    if (gl) {
      gl->task_queue()->PostTaskAndWait(
          vexo::SourceLocation(__FILE__, __LINE__), [] {});
    }
  };
  push(0);
  FlushMain();
  if (parent->subviews().empty()) {
    state.SkipWithError("the renderer attached no view");
    return;
  }
  std::shared_ptr<vexo::NSView> view = parent->subviews()[0];
  vexo::MainOperationQueue()->PostTaskAndWait(
      vexo::SourceLocation(__FILE__, __LINE__), [&] { view->layout(); });
  push(1);
  const int64_t before = view->presentCount();
  int index = 0;
  for (auto _ : state)
    push(index++);
  if (view->presentCount() - before != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every frame was presented");
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  proxy.reset();
  FlushMain();
}
BENCHMARK(BM_ProxyRendererDrawerIntoView)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_DrawerAloneIntoView(benchmark::State& state) {
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  if (!HaveFrames(state))
    return;
  auto queue = std::make_shared<vexo::TaskQueue>(-1, "render_bench");
  queue->Start();
  std::shared_ptr<vexo::NSView> view =
      vexo::NSView::initWithFrame(vexo::NSMakeRect(0, 0, kWidth, kHeight));
  std::unique_ptr<vexo::GLFrameRenderer> drawer;
  auto on_queue = [&](std::function<void()> task) {
    queue->PostTaskAndWait(vexo::SourceLocation(__FILE__, __LINE__),
                           std::move(task));
  };
  on_queue([&] {
    drawer =
        std::make_unique<vexo::GLFrameRenderer>(kWidth, kHeight, view, nullptr);
  });
  int index = 0;
  for (auto _ : state) {
    on_queue([&] {
      const uint8_t* y = FrameAt(index++);
      drawer->DrawI420(y, kWidth, y + kWidth * kHeight, kWidth / 2,
                       y + kWidth * kHeight * 5 / 4, kWidth / 2, kWidth,
                       kHeight, 0, 2);
    });
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  on_queue([&] { drawer.reset(); });
  queue->Stop();
}
BENCHMARK(BM_DrawerAloneIntoView)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_LibyuvI420ToABGR(benchmark::State& state) {
  if (!HaveFrames(state))
    return;
  std::vector<uint8_t> rgba(kWidth * kHeight * 4);
  int index = 0;
  for (auto _ : state) {
    const uint8_t* y = FrameAt(index++);
    libyuv::I420ToABGR(y, kWidth, y + kWidth * kHeight, kWidth / 2,
                       y + kWidth * kHeight * 5 / 4, kWidth / 2, rgba.data(),
                       kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibyuvI420ToABGR)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One ffmpeg run of all kFrames frames per iteration (start-up and file
// input included, so the child's CPU time per frame is an upper bound).
void BM_FfmpegYuv420pToRgba(benchmark::State& state) {
  if (!HaveFrames(state))
    return;
  const std::string path =
      "/tmp/video_render_bench_" + std::to_string(::getpid()) + "_in.yuv";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Frames().data()),
             static_cast<std::streamsize>(Frames().size()));
  const std::string command =
      "ffmpeg -nostdin -v error -pix_fmt yuv420p -s 1280x720 -f rawvideo -i " +
      path + " -pix_fmt rgba -f null - -benchmark > /dev/null 2>&1";
  const double start = vexo_bench::ChildrenCpuSeconds() * 1000.0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["child_cpu_ms_per_frame"] = benchmark::Counter(
      (vexo_bench::ChildrenCpuSeconds() * 1000.0 - start) / frames);
  state.counters["fps"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate);
  std::remove(path.c_str());
}
BENCHMARK(BM_FfmpegYuv420pToRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
