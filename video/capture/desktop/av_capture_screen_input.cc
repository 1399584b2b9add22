#include "video/capture/desktop/av_capture_screen_input.h"

#include <libyuv/scale_argb.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "video/capture/desktop/app_kit_cursor.h"
#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/desktop_configuration.h"
#include "video/capture/desktop/display_services.h"

namespace vexo {

namespace av_capture_screen_input_internal {

std::atomic<bool>& SimulatedPacing() {
  static std::atomic<bool> simulated{false};
  return simulated;
}

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Draws a premultiplied BGRA cursor over the picture with its hot spot at
// `x`, `y` of the picture.
void DrawCursor(const PlatformCursor& cursor,
                int32_t x,
                int32_t y,
                CGImage* image) {
  const int32_t left = x - static_cast<int32_t>(cursor.hot_x);
  const int32_t top = y - static_cast<int32_t>(cursor.hot_y);
  if (cursor.bgra.size() <
      static_cast<size_t>(cursor.width) * cursor.height * 4) {
    return;
  }
  for (int32_t row = 0; row < cursor.height; ++row) {
    const int32_t dy = top + row;
    if (dy < 0 || dy >= image->height)
      continue;
    for (int32_t col = 0; col < cursor.width; ++col) {
      const int32_t dx = left + col;
      if (dx < 0 || dx >= image->width)
        continue;
      const uint8_t* c = cursor.bgra.data() +
                         (static_cast<size_t>(row) * cursor.width + col) * 4;
      uint8_t* d = image->data.data() +
                   static_cast<size_t>(dy) * image->bytes_per_row + dx * 4;
      const int a = c[3];
      for (int i = 0; i < 3; ++i)
        d[i] = static_cast<uint8_t>(d[i] * (255 - a) / 255 + c[i]);
    }
  }
}

}  // namespace av_capture_screen_input_internal

// The X11 connections and buffers of the delivering thread.
struct AVCaptureScreenInput::Grabber {
  CGWindowConnection windows;
  CursorConnection cursor;
  CGImage image;
  std::vector<uint8_t> scaled;
};

AVCaptureScreenInput::AVCaptureScreenInput(uint32_t display_id)
    : display_id_(display_id) {}

AVCaptureScreenInput::~AVCaptureScreenInput() {
  StopDelivery();
}

std::shared_ptr<AVCaptureScreenInput> AVCaptureScreenInput::initWithDisplayID(
    uint32_t display_id) {
  if (display_id == 0)
    return nullptr;
  return std::make_shared<AVCaptureScreenInput>(display_id);
}

void AVCaptureScreenInput::setMinFrameDuration(const CMTime& duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  min_frame_duration_ = duration;
}

CMTime AVCaptureScreenInput::minFrameDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return min_frame_duration_;
}

void AVCaptureScreenInput::setScaleFactor(double factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  scale_factor_ = factor > 0 && factor <= 1 ? factor : 1.0;
}

double AVCaptureScreenInput::scaleFactor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scale_factor_;
}

void AVCaptureScreenInput::setCapturesCursor(bool captures) {
  std::lock_guard<std::mutex> lock(mutex_);
  captures_cursor_ = captures;
}

bool AVCaptureScreenInput::capturesCursor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captures_cursor_;
}

void AVCaptureScreenInput::SetSimulatedPacingForTesting(bool simulated) {
  av_capture_screen_input_internal::SimulatedPacing() = simulated;
}

bool AVCaptureScreenInput::simulated_pacing() {
  return av_capture_screen_input_internal::SimulatedPacing();
}

int64_t AVCaptureScreenInput::FrameDurationNs() const {
  // A duration without a positive rate (1/0 s) means no limit from the
  // input: the platform then delivers at the display's refresh, taken as 60
  // per second here.
  const double seconds = CMTimeGetSeconds(min_frame_duration_);
  if (!(seconds > 0) || min_frame_duration_.value <= 0)
    return 1000000000 / 60;
  return std::max<int64_t>(static_cast<int64_t>(seconds * 1e9), 1);
}

void AVCaptureScreenInput::StartDelivery(
    const std::shared_ptr<AVCaptureVideoDataOutput>& output) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_)
    return;
  running_ = true;
  output_ = output;
  if (simulated_pacing()) {
    next_due_ns_ = SimulatedCameraClock::NowNs();
    return;
  }
  next_due_ns_ = av_capture_screen_input_internal::SteadyNowNs();
  thread_ = std::thread([this] { Run(); });
}

void AVCaptureScreenInput::StopDelivery() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
    thread.join();
  else if (thread.joinable())
    thread.detach();
}

void AVCaptureScreenInput::Run() {
  for (;;) {
    int64_t due_ns;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        if (!running_)
          return;
        const int64_t now = av_capture_screen_input_internal::SteadyNowNs();
        if (now >= next_due_ns_)
          break;
        wake_.wait_for(lock, std::chrono::nanoseconds(next_due_ns_ - now));
      }
      due_ns = next_due_ns_;
      // A grab that ran late does not make the next ones come faster.
      next_due_ns_ = std::max(next_due_ns_ + FrameDurationNs(),
                              av_capture_screen_input_internal::SteadyNowNs());
    }
    GrabAndDeliver(due_ns);
  }
}

void AVCaptureScreenInput::PumpAt(int64_t now_ns) {
  for (;;) {
    int64_t due_ns;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!running_ || next_due_ns_ > now_ns)
        return;
      due_ns = next_due_ns_;
      // Only the newest picture of a long step is grabbed: the screen shows
      // one image at a time.
      next_due_ns_ += FrameDurationNs();
      if (next_due_ns_ <= now_ns)
        continue;
    }
    GrabAndDeliver(due_ns);
    return;
  }
}

bool AVCaptureScreenInput::GrabAndDeliver(int64_t pts_ns) {
  double scale;
  bool cursor;
  std::shared_ptr<AVCaptureVideoDataOutput> output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    scale = scale_factor_;
    cursor = captures_cursor_;
    output = output_.lock();
  }
  if (!output)
    return false;
  if (!grabber_)
    grabber_ = std::make_unique<Grabber>();
  Grabber& g = *grabber_;
  const CGRect bounds = CGDisplayBounds(display_id_);
  // X11 has one pixel per point: the display's area in points is its area
  // on the root window.
  const DesktopRect area = DesktopRect::MakeXYWH(
      static_cast<int32_t>(bounds.x), static_cast<int32_t>(bounds.y),
      static_cast<int32_t>(bounds.width), static_cast<int32_t>(bounds.height));
  if (area.is_empty() || !g.windows.CreateImageInto(area, {}, true, &g.image) ||
      g.image.bits_per_pixel != 32) {
    return false;
  }
  if (cursor) {
    if (std::optional<PlatformCursor> picture = g.cursor.CurrentCursor()) {
      const DesktopVector at = g.cursor.PointerPosition();
      av_capture_screen_input_internal::DrawCursor(*picture, at.x - area.left,
                                                   at.y - area.top, &g.image);
    }
  }
  const int32_t width =
      std::max(1, static_cast<int32_t>(g.image.width * scale));
  const int32_t height =
      std::max(1, static_cast<int32_t>(g.image.height * scale));
  const uint8_t* pixels = g.image.data.data();
  int32_t row_bytes = g.image.bytes_per_row;
  if (width != g.image.width || height != g.image.height) {
    g.scaled.resize(static_cast<size_t>(width) * height * 4);
    libyuv::ARGBScale(g.image.data.data(), g.image.bytes_per_row, g.image.width,
                      g.image.height, g.scaled.data(), width * 4, width, height,
                      libyuv::kFilterBox);
    pixels = g.scaled.data();
    row_bytes = width * 4;
  }
  nbr::CVPixelBufferRef buffer = nullptr;
  if (nbr::CVPixelBufferCreate(nullptr, static_cast<size_t>(width),
                               static_cast<size_t>(height),
                               nbr::kCVPixelFormatType_32BGRA, nullptr,
                               &buffer) != nbr::kCVReturnSuccess) {
    return false;
  }
  nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  uint8_t* dst =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(buffer));
  const size_t dst_stride = nbr::CVPixelBufferGetBytesPerRow(buffer);
  for (int32_t y = 0; y < height; ++y) {
    memcpy(dst + static_cast<size_t>(y) * dst_stride,
           pixels + static_cast<size_t>(y) * row_bytes,
           static_cast<size_t>(width) * 4);
  }
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
  auto sample =
      std::make_shared<CMSampleBuffer>(buffer, CMTimeMake(pts_ns, 1000000000));
  nbr::CVPixelBufferRelease(buffer);
  return output->Deliver(sample);
}

uint32_t CGMainDisplayID() {
  const std::vector<PlatformScreen> screens = PlatformScreens();
  return screens.empty() ? 0 : screens[0].number;
}

CGRect CGDisplayBounds(uint32_t display_id) {
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  CGRect rect;
  if (const DisplayConfiguration* display =
          config.FindDisplayConfigurationById(display_id)) {
    rect.x = display->bounds.left;
    rect.y = display->bounds.top;
    rect.width = display->bounds.width();
    rect.height = display->bounds.height();
  }
  return rect;
}

}  // namespace vexo
