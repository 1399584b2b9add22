// The display-image screen capturer: on every CaptureFrame it composes the
// on-screen windows, except the excluded ones, over the selected display's
// rectangle, scales the image down to the maximum size and hands a frame to
// the callback. It never draws the cursor.
#ifndef VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_MAC_CG_H_
#define VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_MAC_CG_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/desktop_capturer.h"
#include "video/capture/desktop/shared_desktop_frame.h"

namespace vexo {

class ScreenCapturerMacCG : public DesktopCapturer {
 public:
  struct CaptureRect {
    double x = 0;
    double y = 0;
    double width = 1920;
    double height = 1080;
  };

  ScreenCapturerMacCG(const ConfigurationMonitorRef& monitor,
                      const CaptureParams& params);
  ~ScreenCapturerMacCG() override;

  void Start(Callback* callback) override;
  void CaptureFrame() override;
  void SetExcludedWindows(const std::vector<int64_t>& windows) override;
  void UpdateCapturConfig(const CaptureParams& params) override;
  bool IncludesCursor() const override { return false; }
  bool GetSourceList(SourceList* sources) override;
  bool SelectSource(int64_t id) override;

  CaptureRect capture_rect() const;

 private:
  struct PixelBuffer {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    bool empty() const { return pixels.empty(); }
    void Resize(int32_t w, int32_t h);
    void Free();
  };

  void Init();
  void ResetDisplay();
  void SetCaptureRect(const CaptureRect& rect);
  void Report(Result result, int32_t code, std::unique_ptr<DesktopFrame> frame);

  mutable std::mutex rect_mutex_;
  CaptureRect capture_rect_;
  PixelBuffer source_buffer_;
  PixelBuffer scaled_buffer_;
  // The display image of the last capture, its storage reused.
  CGImage image_;
  Callback* callback_ = nullptr;
  int current_frame_ = 0;
  std::unique_ptr<SharedDesktopFrame> frames_[2];
  DesktopConfiguration desktop_config_;
  uint32_t selected_display_ = 0;
  CaptureParams params_;
  ConfigurationMonitorRef monitor_;
  std::vector<uint32_t> excluded_windows_;
  CGWindowConnection windows_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_MAC_CG_H_
