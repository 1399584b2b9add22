// The media manager's screen capture control: which of the screen's video
// (to the video manager) and audio (to the audio manager) a screen-capture
// context feeds, the configer's screen-capture flag, the extension
// configuration a platform screen service needs and the extension messages
// relayed to the context.
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace rtc_media_manager_screen {

constexpr int32_t kScreenVideoCaptureDevice = 4;
constexpr int32_t kScreenAudioCaptureDevice = 5;
constexpr int32_t kDeviceStateStopped = 2;
constexpr int32_t kDeviceErrorNotFindGroupId = 8;

// The device value makers taken by their exact signature.
using IntValueMaker = std::shared_ptr<BusParam> (*)(const int32_t&);
const IntValueMaker kDeviceTypeValue = &MakeDeviceTypeMessageValue;
const IntValueMaker kDeviceStateValue = &MakeDeviceStateMessageValue;
const IntValueMaker kDeviceErrorValue = &MakeDeviceErrorMessageValue;

}  // namespace rtc_media_manager_screen

namespace rmms = rtc_media_manager_screen;

#define SCREEN_LOG(function) \
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, function, "ScreenCapture")

void RtcMediaManager::SetExtensionConfig(const char* config) {
  SCREEN_LOG("SetExtensionConfig") << "RtcMediaManager::SetExtensionConfig";
  std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
  extension_config_ = config ? config : "";
}

int RtcMediaManager::screen_capture_type() {
  std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
  return screen_capture_type_;
}

std::shared_ptr<ScreenCaptureContext>
RtcMediaManager::screen_capture_context() {
  std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
  return screen_context_;
}

void RtcMediaManager::PublishScreenDeviceStopped(bool video) {
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(kOnMediaDeviceStateChanged))
      .AddParam("id", MakeTextParam(video ? "screen_capture_video"
                                          : "screen_capture_audio"))
      .AddParam("type",
                rmms::kDeviceTypeValue(video ? rmms::kScreenVideoCaptureDevice
                                             : rmms::kScreenAudioCaptureDevice))
      .AddParam("state", rmms::kDeviceStateValue(rmms::kDeviceStateStopped))
      .AddParam("error",
                rmms::kDeviceErrorValue(rmms::kDeviceErrorNotFindGroupId))
      .Post(engine_);
}

int RtcMediaManager::CheckExtensionConfig() {
  int type;
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
    if (!extension_config_.empty())
      return 0;
    type = screen_capture_type_;
  }
  if (type == 1) {
    PublishScreenDeviceStopped(false);
  } else if (type == 2) {
    PublishScreenDeviceStopped(true);
    PublishScreenDeviceStopped(false);
  } else {
    PublishScreenDeviceStopped(true);
  }
  return -1;
}

void RtcMediaManager::StartScreenVideo() {
  std::shared_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(engine_);
  std::shared_ptr<ScreenCaptureContext> context = screen_capture_context();
  if (!configer || !configer->IsFeatureEnabled() || !video_manager_ || !context)
    return;
  video_manager_->SetVideoSourceType(1, 0);
  video_manager_->SetScreenVideoEncoderConfig(
      configer->GetScreenVideoProfile());
  video_manager_->SetScreenCaptureContext(context);
  video_manager_->StartScreenTrack();
}

void RtcMediaManager::StartScreenAudio() {
  std::shared_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(engine_);
  std::shared_ptr<ScreenCaptureContext> context = screen_capture_context();
  if (!audio_manager_ || !context || !configer)
    return;
  configer->SetScreenCaptureActive(true);
  // The audio manager makes its platform capturer from the context (none
  // on this platform: the screen track's external audio is what runs).
  audio_manager_->StartScreenAudioCapture(context);
}

void RtcMediaManager::StopScreenAudio() {
  if (!audio_manager_ || !screen_capture_context())
    return;
  audio_manager_->StopScreenAudioCapture();
  if (std::shared_ptr<MediaControlConfiger> configer =
          GetMediaControlConfigerComponent(engine_))
    configer->SetScreenCaptureActive(false);
}

void RtcMediaManager::StopScreenVideo() {
  if (!video_manager_ || !screen_capture_context())
    return;
  video_manager_->StopScreenTrack();
  video_manager_->SetVideoSourceType(1, 1);
  video_manager_->SetScreenCaptureContext(nullptr);
}

void RtcMediaManager::StartScreenForType(int type) {
  switch (type) {
    case 0:
      StartScreenVideo();
      break;
    case 1:
      StartScreenAudio();
      break;
    case 2:
      StartScreenVideo();
      StartScreenAudio();
      break;
    default:
      break;
  }
}

int RtcMediaManager::StartScreenCapture(int type,
                                        const std::string& bundle_id) {
  SCREEN_LOG("StartScreenCapture")
      << "RtcMediaManager::StartScreenCapture, bundleid:" << bundle_id;
  const int check = CheckExtensionConfig();
  if (check != 0)
    return check;
  std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
  screen_capture_type_ = type;
  if (!screen_service_)
    return 0;
  return static_cast<int>(screen_service_->Start(bundle_id.c_str()));
}

void RtcMediaManager::StartScreenCapture(
    int type,
    std::shared_ptr<ScreenCaptureContext> context) {
  SCREEN_LOG("StartScreenCapture") << "RtcMediaManager::StartScreenCapture";
  std::shared_ptr<ScreenCaptureContext> previous;
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
    if (screen_service_)
      screen_service_->Start(nullptr);
    screen_capture_type_ = type;
    previous = std::move(screen_context_);
    screen_context_ = std::move(context);
  }
  previous.reset();
  StartScreenForType(type);
}

void RtcMediaManager::UpdateScreenCapture(int type) {
  SCREEN_LOG("UpdateScreenCapture")
      << "RtcMediaManager::UpdateScreenCapture, type:" << type;
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
    screen_capture_type_ = type;
  }
  if (!screen_capture_context())
    return;
  switch (type) {
    case 2:
      StartScreenVideo();
      StartScreenAudio();
      break;
    case 1:
      StopScreenVideo();
      StartScreenAudio();
      break;
    case 0:
      StopScreenAudio();
      StartScreenVideo();
      break;
    default:
      break;
  }
}

void RtcMediaManager::StopScreenCapture() {
  SCREEN_LOG("StopScreenCapture") << "RtcMediaManager::StopScreenCapture";
  StopScreenAudio();
  StopScreenVideo();
  std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
  if (screen_service_)
    screen_service_->Stop();
}

void RtcMediaManager::SendExtensionMessage(const char* data, unsigned length) {
  SCREEN_LOG("SendExtensionMessage") << "RtcMediaManager::SendExtensionMessage";
  std::shared_ptr<ScreenCaptureContext> context = screen_capture_context();
  if (data && context)
    context->SendMessage(data, length);
}

void RtcMediaManager::OnScreenServiceStart() {
  SCREEN_LOG("OnScreenServiceStart") << "RtcMediaManager::OnScreenServiceStart";
  PostGuarded([this] {
    if (CheckExtensionConfig() != 0)
      return;
    std::shared_ptr<ScreenCaptureContext> context =
        CreateScreenCaptureContext();
    std::string config;
    int type;
    {
      std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
      screen_context_ = context;
      config = extension_config_;
      type = screen_capture_type_;
    }
    if (!context) {
      EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "operator()",
                       "ScreenCapture")
          << "CreateScreenCaptureContext fail.";
      return;
    }
    context->SetConfig(config);
    StartScreenForType(type);
  });
}

void RtcMediaManager::OnScreenServiceStop() {
  SCREEN_LOG("OnScreenServiceStop") << "RtcMediaManager::OnScreenServiceStop";
  PostGuarded([this] {
    StopScreenAudio();
    StopScreenVideo();
    std::shared_ptr<ScreenCaptureContext> context;
    {
      std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
      context = std::move(screen_context_);
    }
    if (context)
      context->Stop();
  });
}

#undef SCREEN_LOG

}  // namespace vexo
