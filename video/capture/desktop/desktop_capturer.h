// The common interface of screen and window capturers, their callback,
// result codes, capture parameters and source records.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURER_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURER_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "video/capture/desktop/desktop_frame.h"
#include "video/capture/desktop/desktop_geometry.h"

namespace vexo {

struct DesktopCaptureOptions;

// What the screen capturers receive at construction and in
// UpdateCapturConfig.
struct CaptureParams {
  int fps = 0;
  int max_width = 0;
  int max_height = 0;
  bool capture_cursor = false;
};

class SharedMemoryFactory {
 public:
  virtual ~SharedMemoryFactory() = default;
};

class DesktopCapturer {
 public:
  enum class Result : int32_t {
    kSuccess = 0,
    // No frame this time.
    kErrorTemporary = 1,
    // The source is gone.
    kErrorPermanent = 2,
  };

  class Callback {
   public:
    // A frame comes only with kSuccess.
    virtual void OnCaptureResult(Result result,
                                 int32_t error_code,
                                 std::unique_ptr<DesktopFrame> frame) = 0;
    // The window really being captured changed.
    virtual void OnSourceIdChanged(int64_t source_id) = 0;
    virtual ~Callback() = default;
  };

  // A display or window that can be captured.
  struct Source {
    int64_t id = 0;
    std::string title;
    std::string application_name;
    int32_t pid = 0;
    bool is_primary = false;
    DesktopRect rect;
  };
  using SourceList = std::vector<Source>;

  virtual ~DesktopCapturer();
  // `callback` must outlive the capturer's use.
  virtual void Start(Callback* callback) = 0;
  virtual void SetSharedMemoryFactory(
      std::unique_ptr<SharedMemoryFactory> factory);
  virtual void CaptureFrame() = 0;
  virtual void SetExcludedWindows(const std::vector<int64_t>& windows);
  virtual void UpdateCapturConfig(const CaptureParams& params);
  // True when the capturer's frames already show the mouse cursor.
  virtual bool IncludesCursor() const;
  virtual bool GetSourceList(SourceList* sources);
  virtual bool SelectSource(int64_t id);
  virtual bool FocusOnSelectedSource();
  virtual bool IsOccluded(const DesktopVector& pos);

  // The platform screen capturer for the options (wrapped to draw the
  // cursor when asked); none without a configuration monitor.
  static std::unique_ptr<DesktopCapturer> CreateScreenCapturer(
      const DesktopCaptureOptions& options);
  static std::unique_ptr<DesktopCapturer> CreateWindowCapturer(
      const DesktopCaptureOptions& options);
};

// The platform capturers alone, without wrappers.
std::unique_ptr<DesktopCapturer> CreateRawScreenCapturer(
    const DesktopCaptureOptions& options);
std::unique_ptr<DesktopCapturer> CreateRawWindowCapturer(
    const DesktopCaptureOptions& options);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURER_H_
