// CPU cost per frame of screen capture on a 1920x1080 virtual X display:
// the display-image capturer with nothing excluded (a root grab) and with
// one window excluded (composed from window images), the capture driver's
// tick up to the I420 frame at the sink, and next to them ffmpeg's X11
// grabber on the same display, raw and converted to yuv420p. The ffmpeg
// rows report their user+system CPU time per frame as the counter
// cpu_ms_per_frame (from ffmpeg's -benchmark line).
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/screen_capture_pc.h"
#include "video/capture/desktop/screen_capturer_mac_cg.h"

namespace {

class Scene {
 public:
  Scene() : server_(1920, 1080) {
    if (!server_.ok())
      return;
    display_ = XOpenDisplay(nullptr);
    if (!display_)
      return;
    for (int i = 0; i < 4; ++i) {
      windows_[i] = XCreateSimpleWindow(
          display_, DefaultRootWindow(display_), 100 + i * 300, 100 + i * 150,
          800, 600, 0, 0, 0x203040u * static_cast<unsigned>(i + 1));
      XMapRaised(display_, windows_[i]);
    }
    XSync(display_, False);
  }
  ~Scene() {
    if (display_)
      XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  const std::string& error() const { return server_.error(); }
  const std::string& name() const { return server_.display(); }
  unsigned long window(int i) const { return windows_[i]; }

 private:
  vexo::xvfb_test::XvfbServer server_;
  Display* display_ = nullptr;
  Window windows_[4] = {};
};

// An object, not a leaked pointer: its destructor stops the X server when
// the program ends.
Scene& GetScene() {
  static Scene scene;
  return scene;
}

class DropCallback : public vexo::DesktopCapturer::Callback {
 public:
  void OnCaptureResult(vexo::DesktopCapturer::Result result,
                       int32_t,
                       std::unique_ptr<vexo::DesktopFrame>) override {
    ok = result == vexo::DesktopCapturer::Result::kSuccess;
  }
  void OnSourceIdChanged(int64_t) override {}
  bool ok = false;
};

class DropSink : public vexo::NBRVideoSourceCallback {
 public:
  void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    frames += *frame ? 1 : 0;
    frame->reset();
  }
  int frames = 0;
};

void CaptureDisplay(benchmark::State& state, bool exclude_one) {
  Scene& scene = GetScene();
  if (!scene.ok()) {
    state.SkipWithError(("no X display: " + scene.error()).c_str());
    return;
  }
  auto options = vexo::DesktopCaptureOptions::CreateDefault();
  vexo::CaptureParams params;
  params.max_width = 1920;
  params.max_height = 1080;
  vexo::ScreenCapturerMacCG capturer(options.configuration_monitor, params);
  DropCallback callback;
  capturer.Start(&callback);
  if (exclude_one)
    capturer.SetExcludedWindows({static_cast<int64_t>(scene.window(1))});
  for (auto _ : state) {
    capturer.CaptureFrame();
    if (!callback.ok) {
      state.SkipWithError("capture failed");
      return;
    }
  }
}

void BM_DisplayImageNothingExcluded(benchmark::State& state) {
  CaptureDisplay(state, false);
}
BENCHMARK(BM_DisplayImageNothingExcluded)->Unit(benchmark::kMillisecond);

void BM_DisplayImageOneWindowExcluded(benchmark::State& state) {
  CaptureDisplay(state, true);
}
BENCHMARK(BM_DisplayImageOneWindowExcluded)->Unit(benchmark::kMillisecond);

void BM_DriverTickToI420(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!scene.ok()) {
    state.SkipWithError(("no X display: " + scene.error()).c_str());
    return;
  }
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeScreen;
  source.source_id = reinterpret_cast<void*>(1);
  vexo::ScreenCaptureParams params;
  params.fps = 30;
  params.highlight.enable_highlight = false;
  vexo::ScreenCapturePc driver(source, params);
  driver.SetTimerEnabledForTesting(false);
  DropSink sink;
  driver.register_source_callback(&sink);
  if (driver.start(nullptr) != 0) {
    state.SkipWithError("driver did not start");
    return;
  }
  for (auto _ : state)
    driver.RunCaptureTickForTesting();
  driver.stop();
  if (sink.frames == 0)
    state.SkipWithError("no frame reached the sink");
}
BENCHMARK(BM_DriverTickToI420)->Unit(benchmark::kMillisecond);

void RunFfmpeg(benchmark::State& state, const char* pix_fmt) {
  Scene& scene = GetScene();
  if (!scene.ok()) {
    state.SkipWithError(("no X display: " + scene.error()).c_str());
    return;
  }
  const int frames = 120;
  double cpu_s = 0;
  for (auto _ : state) {
    std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel info -benchmark -f x11grab "
        "-draw_mouse 0 -framerate 1000 -video_size 1920x1080 -i " +
        scene.name() + " -frames:v " + std::to_string(frames);
    if (pix_fmt)
      command += std::string(" -pix_fmt ") + pix_fmt;
    command += " -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("ffmpeg could not be run");
      return;
    }
    char line[512];
    double utime = -1;
    double stime = 0;
    while (fgets(line, sizeof(line), pipe)) {
      const char* at = strstr(line, "bench: utime=");
      if (at)
        sscanf(at, "bench: utime=%lfs stime=%lfs", &utime, &stime);
    }
    if (pclose(pipe) != 0 || utime < 0) {
      state.SkipWithError("ffmpeg failed (Debian package 'ffmpeg')");
      return;
    }
    cpu_s = utime + stime;
  }
  state.counters["cpu_ms_per_frame"] = cpu_s * 1000.0 / frames;
}

void BM_FfmpegX11GrabRaw(benchmark::State& state) {
  RunFfmpeg(state, nullptr);
}
BENCHMARK(BM_FfmpegX11GrabRaw)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfmpegX11GrabYuv420p(benchmark::State& state) {
  RunFfmpeg(state, "yuv420p");
}
BENCHMARK(BM_FfmpegX11GrabYuv420p)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
