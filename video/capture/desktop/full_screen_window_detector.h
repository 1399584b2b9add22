// Follows a shared window to the full-screen window that stands in for it
// (a presentation's slide show), through a per-application handler and a
// window list refreshed at most every 500 ms.
#ifndef VIDEO_CAPTURE_DESKTOP_FULL_SCREEN_WINDOW_DETECTOR_H_
#define VIDEO_CAPTURE_DESKTOP_FULL_SCREEN_WINDOW_DETECTOR_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>

#include "video/capture/desktop/desktop_capturer.h"

namespace vexo {

class FullScreenApplicationHandler {
 public:
  explicit FullScreenApplicationHandler(int64_t source_id)
      : source_id_(source_id) {}
  virtual ~FullScreenApplicationHandler() = default;
  // The full-screen window standing in for the source; 0 for none.
  virtual int64_t FindFullScreenWindow(
      const DesktopCapturer::SourceList& window_list,
      int64_t timestamp) const;
  int64_t GetSourceId() const { return source_id_; }

 private:
  const int64_t source_id_;
};

class FullScreenWindowDetector {
 public:
  using ApplicationHandlerFactory =
      std::function<std::unique_ptr<FullScreenApplicationHandler>(
          int64_t source_id)>;
  using WindowListFunction =
      std::function<bool(DesktopCapturer::SourceList* list)>;

  explicit FullScreenWindowDetector(ApplicationHandlerFactory factory);

  void AddRef();
  // Answers whether references remain; the last release deletes it.
  bool Release();

  void UpdateWindowListIfNeeded(int64_t source_id,
                                const WindowListFunction& list_function);
  int64_t FindFullScreenWindow(int64_t source_id);

  // The monotonic millisecond clock.
  void SetClockForTesting(std::function<int64_t()> now_ms);

 private:
  virtual ~FullScreenWindowDetector();
  int64_t NowMs() const;

  std::atomic<int32_t> ref_count_{0};
  std::unique_ptr<FullScreenApplicationHandler> app_handler_;
  ApplicationHandlerFactory application_handler_factory_;
  int64_t last_update_time_ms_ = 0;
  int64_t previous_source_id_ = 0;
  int64_t no_handler_source_id_ = 0;
  DesktopCapturer::SourceList window_list_;
  std::function<int64_t()> now_ms_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_FULL_SCREEN_WINDOW_DETECTOR_H_
