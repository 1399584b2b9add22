// The engine-layer video manager, held by the media manager: the main and
// screen video sources with their kinds, the applied capture configuration
// and encode profiles. Cameras, screen capturers and encoders are not
// available on this platform: starting capture says so once on the engine
// log, and the warning for an encoded-source capture start is raised here.
#ifndef ENGINE_DAR_EVURO_MANAGER_H_
#define ENGINE_DAR_EVURO_MANAGER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/engine_service_components.h"
#include "engine/rtc_canvas_manager.h"

namespace vexo {

class DarEvuroManager {
 public:
  // Source kind codes: 0 internal, 1 external, 3 and 2 the encoded kinds.
  struct State {
    int main_source_kind = 0;
    int screen_source_kind = 3;
    bool capturing = false;
    int camera_id = 0;
    VideoCaptureSettings camera_capture_config;
    std::vector<VideoEncodeProfile> encode_profiles;
    VideoEncodeProfile screen_profile;
    int mirror_type = 0;
    int orientation = 0;
  };

  explicit DarEvuroManager(const EngineContextRef& engine);

  void StartVideoCapture();
  void StopVideoCapture();
  void SetCameraCaptureConfig(const VideoCaptureSettings& config);
  void SetVideoEncodeProfiles(const std::vector<VideoEncodeProfile>& profiles);
  void SetScreenVideoProfile(const VideoEncodeProfile& profile);
  // `stream` 0 main, 1 screen.
  void SetVideoSourceType(int stream, int kind);
  void SwitchCamera(int camera_id);
  void SetLocalVideoMirrorType(int type);
  void SetVideoOrientation(int orientation);
  // The main source's result; no source runs here.
  int SetVideoRotationMode(bool follow_gravity);
  // The effect binding's result; -1 while no effect object exists.
  int EnableEffectBeauty(bool enable);
  int SetBeautyIntensity(int mode, float intensity);
  // 0 accepted. A null processor removes the installed one; a processor is
  // refused while no video source can run it.
  int RegisterLocalVideoProcessor(void* processor, int format);
  // Hands the message to the stream's SEI sender; -1 when the stream has
  // none (no encoder runs on this platform).
  int SendSEIMessage(int stream,
                     std::shared_ptr<std::vector<uint8_t>> message,
                     int repeat_count);

  State GetState();
  std::weak_ptr<RtcCanvasManager> GetCanvasManager() { return canvas_manager_; }

 private:
  void PublishCaptureRefused();

  EngineContextRef engine_;
  std::recursive_mutex mutex_;
  State state_;
  std::shared_ptr<RtcCanvasManager> canvas_manager_ =
      std::make_shared<RtcCanvasManager>();
};

}  // namespace vexo

#endif  // ENGINE_DAR_EVURO_MANAGER_H_
