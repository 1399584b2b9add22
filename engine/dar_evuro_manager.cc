#include "engine/dar_evuro_manager.h"

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "engine/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace dar_evuro_manager {

constexpr int kEncodedSourceKind = 3;
constexpr int kWarnCaptureRefused = -5008;

}  // namespace dar_evuro_manager

DarEvuroManager::DarEvuroManager(const EngineContextRef& engine)
    : engine_(engine) {}

void DarEvuroManager::PublishCaptureRefused() {
  BusMessage warning(kBusEngineCallback, VEXO_FROM_HERE);
  warning.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
  warning.AddParam("warn",
                   MakeIntParam(dar_evuro_manager::kWarnCaptureRefused));
  warning.Post(engine_);
}

void DarEvuroManager::StartVideoCapture() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_.main_source_kind != dar_evuro_manager::kEncodedSourceKind) {
      state_.capturing = true;
      if (state_.main_source_kind == 0)
        ReportNotAvailable("camera", "StartVideoCapture");
      return;
    }
  }
  PublishCaptureRefused();
}

void DarEvuroManager::StopVideoCapture() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_.main_source_kind != dar_evuro_manager::kEncodedSourceKind) {
      state_.capturing = false;
      return;
    }
  }
  PublishCaptureRefused();
}

void DarEvuroManager::SetCameraCaptureConfig(
    const VideoCaptureSettings& config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_.camera_capture_config = config;
}

void DarEvuroManager::SetVideoEncodeProfiles(
    const std::vector<VideoEncodeProfile>& profiles) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_.encode_profiles = profiles;
}

void DarEvuroManager::SetScreenVideoProfile(const VideoEncodeProfile& profile) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_.screen_profile = profile;
}

void DarEvuroManager::SetVideoSourceType(int stream, int kind) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (stream == 0)
    state_.main_source_kind = kind;
  else
    state_.screen_source_kind = kind;
}

void DarEvuroManager::SwitchCamera(int camera_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_.camera_id = camera_id;
  ReportNotAvailable("camera", "SwitchCamera");
}

void DarEvuroManager::SetLocalVideoMirrorType(int type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_.mirror_type = type;
}

void DarEvuroManager::SetVideoOrientation(int orientation) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_.orientation = orientation;
}

int DarEvuroManager::SetVideoRotationMode(bool follow_gravity) {
  (void)follow_gravity;
  return NotAvailable<int>("video source", "SetVideoRotationMode");
}

int DarEvuroManager::EnableEffectBeauty(bool enable) {
  (void)enable;
  return NotAvailable<int>("video effect", "EnableEffectBeauty");
}

int DarEvuroManager::SetBeautyIntensity(int mode, float intensity) {
  (void)mode, (void)intensity;
  return NotAvailable<int>("video effect", "SetBeautyIntensity");
}

int DarEvuroManager::RegisterLocalVideoProcessor(void* processor, int format) {
  (void)format;
  if (!processor)
    return 0;
  return NotAvailable<int>("video source", "RegisterLocalVideoProcessor");
}

int DarEvuroManager::SendSEIMessage(
    int stream,
    std::shared_ptr<std::vector<uint8_t>> message,
    int repeat_count) {
  (void)stream, (void)message, (void)repeat_count;
  return NotAvailable<int>("video encoder", "SendSEIMessage");
}

DarEvuroManager::State DarEvuroManager::GetState() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return state_;
}

}  // namespace vexo
