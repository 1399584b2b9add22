// Makes the capture sources the video source node asks for and answers the
// device lookups (device list, model text of the capture statistics).
#ifndef VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_SOURCE_FACTORY_H_
#define VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_SOURCE_FACTORY_H_

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/video/video_capture_source.h"
#include "video/capture/desktop/screen_capture_pc.h"

namespace vexo {

// The device id of the synthetic source.
extern const char kFakeVideoCaptureDeviceId[];

struct VideoCaptureDeviceInfo {
  // 0 for the first device in the platform's order, 2 for the others.
  int32_t kind = 0;
  std::string device_id;
  std::string device_name;
  int64_t vendor_id = 0;
  int64_t product_id = 0;
  bool transport_type = false;
};

// The device description of a camera capture session.
struct VideoCaptureDeviceDescription {
  std::string device_id;
  std::string device_name;
  std::string model;
  uint8_t flag_a = 0;
  uint8_t flag_b = 0;
};

class VideoCaptureSourceFactory {
 public:
  explicit VideoCaptureSourceFactory(const EngineContextRef& engine);
  virtual ~VideoCaptureSourceFactory();

  // None for an empty id; the synthetic source for
  // "fake_video_capture" (exact match); a camera source otherwise. The
  // camera option and the QZ flag are not used.
  virtual std::unique_ptr<VideoCaptureSource> CreateCameraSource(
      const std::string& device_id,
      int32_t camera_option,
      bool qz_camera);
  // The screen capture driver for a display or window; the capture context
  // and helper are not used on this platform.
  virtual std::unique_ptr<VideoCaptureSource> CreateScreenSource(
      const std::shared_ptr<void>& capture_context,
      const vexortc::ScreenCaptureSourceInfo& source,
      const ScreenCaptureParams& params,
      const std::shared_ptr<void>& capture_helper);
  // Source kinds 2 and 4 have no source on this platform.
  virtual std::unique_ptr<VideoCaptureSource> CreateKind2Source(
      const std::string& device_id);
  virtual std::unique_ptr<VideoCaptureSource> CreateKind4Source(
      const std::string& device_id);
  // The pipeline's capture helper: none on this platform.
  virtual std::shared_ptr<void> GetCaptureHelper();
  virtual std::vector<VideoCaptureDeviceInfo> ListVideoDevices();

 protected:
  EngineContextRef engine_;
};

// The value of the ASCII digit run right after the first `key` in `text`; 0
// when either is empty, the key is absent, the run is empty or its value
// does not fit an int64.
int64_t ParseNumberAfter(const std::string& text, const std::string& key);
int64_t ParseVendorId(const std::string& model_id);
int64_t ParseProductId(const std::string& model_id);
// Writes "%04X_%X " of the device's vendor and product numbers (read from its
// model identifier) into the record's model, or the identifier itself when
// that text is empty. -1 with the record unchanged when no device has the id.
int32_t GetVideoDeviceModel(VideoCaptureDeviceDescription* record,
                            const std::string& device_id);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_SOURCE_FACTORY_H_
