// Handles that share one captured frame through a reference-counted core, so
// a capturer can keep a frame in its queue while a receiver holds another
// handle of the same pixels. The wrapped frame goes with the last handle.
#ifndef VIDEO_CAPTURE_DESKTOP_SHARED_DESKTOP_FRAME_H_
#define VIDEO_CAPTURE_DESKTOP_SHARED_DESKTOP_FRAME_H_

#include <atomic>
#include <memory>

#include "video/capture/desktop/desktop_frame.h"

namespace vexo {

class SharedDesktopFrame : public DesktopFrame {
 public:
  // The core that owns the wrapped frame and counts its handles.
  class Core {
   public:
    explicit Core(std::unique_ptr<DesktopFrame> frame);
    virtual void AddRef();
    // Answers whether references remain; the last release deletes the core.
    virtual bool Release();
    virtual bool HasOneRef() const;
    virtual ~Core();

    DesktopFrame* frame() const { return frame_.get(); }

   private:
    std::unique_ptr<DesktopFrame> frame_;
    std::atomic<int32_t> ref_count_{0};
  };

  ~SharedDesktopFrame() override;

  static std::unique_ptr<SharedDesktopFrame> Wrap(
      std::unique_ptr<DesktopFrame> frame);
  // Takes over `frame`.
  static SharedDesktopFrame* Wrap(DesktopFrame* frame);

  // A new handle on the same core, carrying this handle's top_left and dpi.
  std::unique_ptr<SharedDesktopFrame> Share();
  DesktopFrame* GetUnderlyingFrame() const;
  bool ShareFrameWith(const SharedDesktopFrame& other) const;
  // True while another handle of the core exists.
  bool IsShared() const;

 private:
  explicit SharedDesktopFrame(Core* core);

  Core* core_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_SHARED_DESKTOP_FRAME_H_
