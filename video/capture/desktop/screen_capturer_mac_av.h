// The screen-input screen capturer: one display through a capture session
// whose input scales the display into the maximum size and draws the cursor
// when asked. The session's newest sample is kept; each CaptureFrame copies
// it into a frame for the callback.
#ifndef VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_MAC_AV_H_
#define VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_MAC_AV_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/desktop_capturer.h"
#include "video/capture/desktop/desktop_configuration.h"
#include "video/capture/desktop/screen_capturer_av_helper.h"
#include "video/capture/desktop/shared_desktop_frame.h"

namespace vexo {

class ScreenCapturerMacAV : public DesktopCapturer {
 public:
  ScreenCapturerMacAV(const ConfigurationMonitorRef& monitor,
                      const CaptureParams& params);
  ~ScreenCapturerMacAV() override;

  void Start(Callback* callback) override;
  void CaptureFrame() override;
  // Excluded windows stay in the frames: the session shows the display.
  void SetExcludedWindows(const std::vector<int64_t>& windows) override;
  void UpdateCapturConfig(const CaptureParams& params) override;
  bool IncludesCursor() const override { return true; }
  bool GetSourceList(SourceList* sources) override;
  bool SelectSource(int64_t id) override;

  // Fills `config` from `params` and the selected display; false (with an
  // error line) for a rate or maximum size that cannot be captured.
  bool TransformConfig(const CaptureParams& params, InputConfig* config);

  const std::shared_ptr<ScreenCapturerAVHelpr>& helper_for_testing() const {
    return helper_;
  }
  float scale_factor() const { return scale_factor_; }
  uint32_t selected_display() const { return selected_display_; }

 private:
  void OnRuntimeError(int code, const std::string& description);
  void ReleaseSample();

  std::shared_ptr<ScreenCapturerAVHelpr> helper_;
  Callback* callback_ = nullptr;
  CaptureParams params_;
  uint32_t selected_display_ = 0;
  float points_to_pixels_ = 1.0f;
  float scale_factor_ = 1.0f;
  std::mutex sample_mutex_;
  // The image of the newest sample (retained), or null.
  nbr::CVPixelBufferRef sample_ = nullptr;
  int current_frame_ = 0;
  std::unique_ptr<SharedDesktopFrame> frames_[2];
  DesktopConfiguration desktop_config_;
  ConfigurationMonitorRef monitor_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_MAC_AV_H_
