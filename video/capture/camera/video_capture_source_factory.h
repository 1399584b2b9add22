// Makes the capture sources that the video source node asks for and lists
// the video devices. Until the platform sources exist the operations answer
// none and an empty list (logged once each); tests derive a factory that
// makes sources of their own.
#ifndef VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_SOURCE_FACTORY_H_
#define VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_SOURCE_FACTORY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "video/capture/desktop/screen_capture_params.h"
#include "video/source/video_capture_source.h"

namespace vexo {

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

  virtual std::unique_ptr<VideoCaptureSource> CreateCameraSource(
      const std::string& device_id,
      int32_t camera_option,
      bool qz_camera);
  virtual std::unique_ptr<VideoCaptureSource> CreateScreenSource(
      const std::shared_ptr<void>& capture_context,
      const vexortc::ScreenCaptureSourceInfo& source,
      const ScreenCaptureParams& params,
      const std::shared_ptr<void>& capture_helper);
  virtual std::unique_ptr<VideoCaptureSource> CreateKind2Source(
      const std::string& device_id);
  virtual std::unique_ptr<VideoCaptureSource> CreateKind4Source(
      const std::string& device_id);
  virtual std::shared_ptr<void> GetCaptureHelper();
  virtual std::vector<VideoCaptureDeviceInfo> ListVideoDevices();

 protected:
  EngineContextRef engine_;
};

// Fills the model of `record` for the device `device_id`; -1 (record
// unchanged) when the device is not found.
int32_t GetVideoDeviceModel(VideoCaptureDeviceDescription* record,
                            const std::string& device_id);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_SOURCE_FACTORY_H_
