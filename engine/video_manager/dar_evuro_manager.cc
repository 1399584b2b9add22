#include "engine/video_manager/dar_evuro_manager.h"

#include <algorithm>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/kit/kit_operation.h"
#include "engine/media_manager/default_video_event_observer.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "engine/media_manager/typed_config_lookups.h"
#include "features/transcoding_data_manager.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_mixer.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace dar_evuro_manager {

constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kNotifyScreenProfile = 2;
constexpr int32_t kWarnCaptureOnExternalSource = -5008;
constexpr float kLowDeviceScore = 7.0f;
constexpr char kAutoDevice[] = "auto";

// The engine's value makers taken by their exact signature (the media
// device values have a second set of same-named makers).
using IntValueMaker = std::shared_ptr<BusParam> (*)(const int32_t&);
using BoolValueMaker = std::shared_ptr<BusParam> (*)(const bool&);
const IntValueMaker kEnumValue = &MakeEnumMessageValue;
const BoolValueMaker kBoolValue = &MakeBoolMessageValue;
const IntValueMaker kDeviceTypeValue = &MakeDeviceTypeMessageValue;
const IntValueMaker kDeviceStateValue = &MakeDeviceStateMessageValue;
const IntValueMaker kDeviceErrorValue = &MakeDeviceErrorMessageValue;

int64_t Area(int32_t width, int32_t height) {
  return static_cast<int64_t>(width) * height;
}

// The pictures of the client mix's image regions: the engine's transcoding
// data manager, looked up at each layout.
class EngineClientMixImages : public ClientMixImageSource {
 public:
  explicit EngineClientMixImages(const EngineContextRef& engine)
      : engine_(engine) {}
  std::unique_ptr<nbr::NBRVideoFrame> GetClientMixImage(
      const std::string& task_key,
      const std::string& uid) override {
    std::shared_ptr<TranscodingDataManager> manager =
        GetTranscodingDataManager(engine_).lock();
    return manager ? manager->GetClientMixImage(task_key.c_str(), uid.c_str())
                   : nullptr;
  }

 private:
  EngineContextRef engine_;
};

}  // namespace dar_evuro_manager

DarEvuroManager::DarEvuroManager(
    const EngineContextRef& engine,
    std::shared_ptr<VideoManagerTrackFactory> factory)
    : engine_(engine),
      factory_(factory ? std::move(factory)
                       : GetDefaultVideoManagerTrackFactory()),
      canvas_manager_(CanvasManagerFactory().Create(engine)),
      video_mixer_(
          std::make_unique<VideoMixer>(std::make_unique<ClientMixRenderer>(
              std::make_shared<dar_evuro_manager::EngineClientMixImages>(
                  engine)))) {
  if (factory_)
    device_watcher_ = factory_->CreateDeviceWatcher(engine_, this);
  video_device_manager_ = CreateVideoDeviceManager(engine_, this);
  if (std::shared_ptr<MediaControlConfiger> configer = Configer()) {
    configer->SetVideoCaptureConfig(VideoCaptureSettings());
    encode_profiles_ = configer->GetVideoEncodeProfiles();
  }
  if (auto dispatcher = GetVideoVpaasDispatcher(engine_).lock()) {
    dispatcher->AddObserver(this);
    registered_ = true;
  }
}

DarEvuroManager::~DarEvuroManager() {
  // Its posted camera choices call this manager: it goes first.
  video_device_manager_.reset();
  // Shutdown normally unregistered; an engine torn down without it must
  // not keep calling a destroyed observer.
  if (registered_) {
    if (auto dispatcher = GetVideoVpaasDispatcher(engine_).lock())
      dispatcher->RemoveObserver(this);
  }
}

void DarEvuroManager::SetVideoMixer(std::unique_ptr<VideoMixer> mixer) {
  video_mixer_ = std::move(mixer);
}

DesktopCaptureQueries* DarEvuroManager::DesktopQueries() {
  std::lock_guard<std::mutex> lock(desktop_mutex_);
  if (!desktop_queries_)
    desktop_queries_ = CreateDesktopCaptureQueries();
  return desktop_queries_.get();
}

vexortc::IScreenCaptureSourceList*
DarEvuroManager::GetScreenCaptureSourceList() {
  DesktopCaptureQueries* queries = DesktopQueries();
  if (!queries) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "GetScreenCaptureSourceList failed: no desktop capture queries";
    return nullptr;
  }
  return queries->GetScreenCaptureSourceList();
}

vexortc::IVideoFrame* DarEvuroManager::GetThumbnail(int32_t source_type,
                                                    int64_t source_id,
                                                    int32_t max_width,
                                                    int32_t max_height) {
  DesktopCaptureQueries* queries = DesktopQueries();
  if (!queries) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "GetThumbnail failed: no desktop capture queries";
    return nullptr;
  }
  return queries->GetThumbnail(source_type, source_id, max_width, max_height);
}

vexortc::IVideoFrame* DarEvuroManager::GetWindowAppIcon(int64_t source_id,
                                                        int32_t max_width,
                                                        int32_t max_height) {
  DesktopCaptureQueries* queries = DesktopQueries();
  if (!queries) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "GetWindowAppIcon failed: no desktop capture queries";
    return nullptr;
  }
  return queries->GetWindowAppIcon(source_id, max_width, max_height);
}

std::shared_ptr<MediaControlConfiger> DarEvuroManager::Configer() {
  return GetMediaControlConfigerComponent(engine_);
}

std::shared_ptr<VideoManagerSource> DarEvuroManager::SourceAt(int index) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  auto it = sources_.find(index);
  return it == sources_.end() ? nullptr : it->second;
}

std::shared_ptr<VideoManagerTrack> DarEvuroManager::TrackAt(int index) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  auto it = tracks_.find(index);
  return it == tracks_.end() ? nullptr : it->second;
}

void DarEvuroManager::Startup() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<MediaControlConfiger> configer = Configer()) {
    VideoEncodeProfile empty;
    empty.encode_preference = 1;
    configer->SetPublishProfile33(empty);
  }
  GetOrCreateLocalVideoTrack(0);
  GetOrCreateLocalVideoTrack(1);
  {
    std::lock_guard<std::recursive_mutex> remote_lock(remote_mutex_);
    video_hook_ = std::make_shared<VideoHook>();
  }
  if (device_watcher_)
    device_watcher_->Start();
}

void DarEvuroManager::Shutdown() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "DarEvuroManager::Shutdown";
  if (device_watcher_)
    device_watcher_->Stop();
  if (registered_) {
    if (auto dispatcher = GetVideoVpaasDispatcher(engine_).lock())
      dispatcher->RemoveObserver(this);
    registered_ = false;
  }
  for (auto& entry : sources_) {
    if (entry.second)
      entry.second->StopCapture();
  }
}

std::shared_ptr<VideoManagerTrack> DarEvuroManager::GetOrCreateLocalVideoTrack(
    int index) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (index != 0 && index != 1)
    return nullptr;
  auto it = tracks_.find(index);
  if (it != tracks_.end() && it->second)
    return it->second;
  if (!factory_) {
    ReportNotAvailable("local video track", "GetOrCreateLocalVideoTrack");
    return nullptr;
  }
  LocalVideoTrackParams params;
  params.index = index;
  params.is_screen = index == 1;
  params.content_kind = index == 1 ? 3 : 0;
  params.frame_data_registry = registry_;
  params.event_observer = std::make_shared<DefaultVideoEventObserver>(engine_);
  std::shared_ptr<VideoManagerTrack> track =
      factory_->CreateLocalVideoTrack(engine_, index, params);
  if (!track)
    return nullptr;
  std::shared_ptr<VideoManagerSource> source = track->GetSource();
  std::shared_ptr<MediaControlConfiger> configer = Configer();
  if (index == 1) {
    if (configer)
      screen_profile_ = configer->GetScreenVideoProfile();
    if (source) {
      source->SetMode(kVideoSourceModeExternal, dar_evuro_manager::kAutoDevice);
      source->SetCaptureCapability(0, 0, 15, false);
    }
    track->SetFrameDataObserverRegistry(registry_);
    track->SetProfiles({screen_profile_});
  } else {
    // Camera, unless the application chose an external source before the
    // track existed.
    if (source)
      source->SetMode(configer && configer->GetFlag19()
                          ? kVideoSourceModeExternal
                          : kVideoSourceModeCamera,
                      dar_evuro_manager::kAutoDevice);
    track->SetFrameDataObserverRegistry(registry_);
    if (configer) {
      if (configer->GetFlag20() && source)
        source->SetCaptureOption(1);
      if (source)
        source->SetLocalVideoProcessor(processor_);
      encode_profiles_ = configer->GetVideoEncodeProfiles();
      track->SetProfiles(encode_profiles_);
    }
    if (source) {
      const CaptureSize largest = LargestEncodeProfile(encode_profiles_);
      source->SetCaptureCapability(largest.width, largest.height,
                                   largest.frame_rate, true);
    }
  }
  if (hardware_device_context_)
    track->SetHardwareDeviceContext(hardware_device_context_);
  sources_[index] = source;
  tracks_[index] = track;
  return track;
}

std::shared_ptr<VideoManagerSource> DarEvuroManager::GetLocalVideoSource(
    int index) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (index < 0 || index >= static_cast<int>(sources_.size()))
    return nullptr;
  return SourceAt(index);
}

vexortc::IVideoEffect* DarEvuroManager::GetVideoEffectInterface() {
  std::shared_ptr<VideoManagerSource> source = GetLocalVideoSource(0);
  return source ? source->GetVideoEffect() : nullptr;
}

DarEvuroManager::CaptureSize DarEvuroManager::LargestEncodeProfile(
    const std::vector<VideoEncodeProfile>& profiles) {
  CaptureSize kept;
  for (const VideoEncodeProfile& p : profiles) {
    if (std::max(p.width, p.height) > std::max(kept.width, kept.height)) {
      kept.width = p.width;
      kept.height = p.height;
      kept.frame_rate = p.fps;
    }
    if (p.fps > kept.frame_rate)
      kept.frame_rate = p.fps;
  }
  return kept;
}

DarEvuroManager::ServerCaptureSettings
DarEvuroManager::server_capture_settings() {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return settings_;
}

bool DarEvuroManager::ApplyVpassCaptureConfigIfForced() {
  if (!Configer())
    return false;
  const VideoCaptureLimits limits = server_capture_settings().limits;
  const bool forced = limits.max_resolution_w >= 1 &&
                      limits.max_resolution_h >= 1 &&
                      limits.max_resolution_w == limits.min_resolution_w &&
                      limits.max_resolution_h == limits.min_resolution_h;
  if (!forced)
    return false;
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main)
    return false;
  int32_t fps = limits.max_fps;
  if (fps < 1)
    fps = limits.min_fps >= 1 ? limits.min_fps : 30;
  main->SetCaptureCapability(limits.max_resolution_w, limits.max_resolution_h,
                             fps, false);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "Force apply vpaas capture config "
      << " width:" << limits.max_resolution_w
      << " height:" << limits.max_resolution_h << " fps:" << fps;
  return true;
}

void DarEvuroManager::ApplyCameraCaptureConfig(
    const VideoCaptureSettings& config) {
  namespace dem = dar_evuro_manager;
  std::shared_ptr<MediaControlConfiger> configer = Configer();
  if (!configer || ApplyVpassCaptureConfigIfForced())
    return;
  const CaptureSize p =
      LargestEncodeProfile(configer->GetVideoEncodeProfiles());
  int32_t width = 0, height = 0, fps = 0;
  bool apply = false;
  switch (config.capture_preference) {
    case 2:
      width = p.width;
      height = p.height;
      fps = p.frame_rate;
      break;
    case 1:
      width = config.width;
      height = config.height;
      fps = config.frame_rate;
      apply = true;
      break;
    case 0: {
      if (!GetEngineVpaasConfig(engine_))
        return;
      const VideoCaptureLimits limits = server_capture_settings().limits;
      const bool low = limits.low_score != 0;
      const int64_t profile_area = dem::Area(p.width, p.height);
      if (dem::Area(limits.max_resolution_w, limits.max_resolution_h) <
          profile_area) {
        width = p.width;
        height = p.height;
      } else if (!low) {
        width = limits.max_resolution_w;
        height = limits.max_resolution_h;
      } else if (dem::Area(limits.min_resolution_w, limits.min_resolution_h) <
                 profile_area) {
        width = p.width;
        height = p.height;
      } else {
        width = limits.min_resolution_w;
        height = limits.min_resolution_h;
      }
      const int32_t longer = std::max(width, height);
      height = std::min(width, height);
      width = longer;
      if (p.frame_rate > limits.max_fps)
        fps = p.frame_rate;
      else if (!low)
        fps = limits.max_fps;
      else
        fps = std::max(limits.min_fps, p.frame_rate);
      apply = true;
      break;
    }
    default:
      return;
  }
  if (width == 0 || height == 0 || fps == 0)
    return;
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0))
    main->SetCaptureCapability(width, height, fps, apply);
}

void DarEvuroManager::SetCameraCaptureConfig(
    const VideoCaptureSettings& config) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main || main->GetMode() != kVideoSourceModeCamera)
    return;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "SetCameraCaptureConfig use video capture setting to capture "
      << " mode:" << config.capture_preference << " width:" << config.width
      << " height:" << config.height << " frameRate:" << config.frame_rate;
  ApplyCameraCaptureConfig(config);
}

void DarEvuroManager::OnVideoVpaasConfig(
    const nbr::NBRMessageFieldMap& config) {
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (auto score = GetConfigFloat(config, kVideoKeyDeviceScore))
      settings_.device_score = *score;
    if (auto limits = GetCaptureLimits(config, kVideoKeyCaptureLimits))
      settings_.limits = *limits;
    settings_.limits.low_score =
        settings_.device_score < dar_evuro_manager::kLowDeviceScore ? 1 : 0;
    if (auto filter = GetConfigText(config, kVideoKeyScreenScaleFilter)) {
      if (*filter == "FFMPegLanczos") {
        settings_.scale_filter_enabled = 1;
        settings_.scale_filter_algorithm = 8;
      } else if (*filter == "LibYUVBox") {
        settings_.scale_filter_enabled = 1;
        settings_.scale_filter_algorithm = 3;
      }
    }
  }
  ApplyVpassCaptureConfigIfForced();
}

void DarEvuroManager::SetVideoEncoderConfig(
    const std::vector<VideoEncodeProfile>& profiles) {
  if (profiles.empty())
    return;
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  encode_profiles_ = profiles;
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0)) {
    if (main->GetMode() != kVideoSourceModeCamera) {
      const CaptureSize largest = LargestEncodeProfile(encode_profiles_);
      main->SetCaptureCapability(largest.width, largest.height,
                                 largest.frame_rate, false);
    } else if (std::shared_ptr<MediaControlConfiger> configer = Configer()) {
      ApplyCameraCaptureConfig(configer->GetVideoCaptureConfig());
    }
  }
  if (std::shared_ptr<VideoManagerTrack> track = TrackAt(0))
    track->SetProfiles(encode_profiles_);
}

std::vector<VideoEncodeProfile> DarEvuroManager::GetVideoEncoderConfig() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  return encode_profiles_;
}

VideoEncodeProfile DarEvuroManager::GetScreenVideoEncoderConfig() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  return screen_profile_;
}

void DarEvuroManager::SetScreenVideoEncoderConfig(
    const VideoEncodeProfile& profile) {
  namespace dem = dar_evuro_manager;
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<VideoManagerSource> screen = SourceAt(1)) {
    screen->SetCaptureCapability(profile.width, profile.height, profile.fps,
                                 false);
    const ServerCaptureSettings settings = server_capture_settings();
    screen->SetScaleFilter(settings.scale_filter_enabled,
                           settings.scale_filter_algorithm);
    screen->SetScreenFrameRate(profile.fps);
    screen->SetScreenSize(profile.width, profile.height);
  }
  std::shared_ptr<MediaControlConfiger> configer = Configer();
  if (std::shared_ptr<VideoManagerTrack> track = TrackAt(1)) {
    if (configer) {
      std::vector<VideoEncodeProfile> subs =
          configer->GetScreenSubVideoProfile();
      if (!subs.empty())
        track->SetSubProfiles(subs);
      track->SetProfiles({configer->GetScreenVideoProfile()});
    }
  }
  screen_profile_ = profile;
  BusMessage(dem::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", dem::kEnumValue(dem::kNotifyScreenProfile))
      .AddParam("IS_SCREEN", dem::kBoolValue(true))
      .AddParam("VIDEO_PROFILE_TYPE", MakeVideoSolutionListValue({profile}))
      .Post(engine_);
}

void DarEvuroManager::SwitchSourceMode(int index, bool external) {
  if (index != 0 && index != 1)
    return;
  std::shared_ptr<VideoManagerSource> source = SourceAt(index);
  if (!source) {
    // Before Startup made the tracks: the main stream's choice is kept in
    // the configer, and the main source is made in that mode.
    if (index == 0) {
      if (std::shared_ptr<MediaControlConfiger> configer = Configer())
        configer->SetFlag19(external);
    }
    return;
  }
  const int32_t wanted = external     ? kVideoSourceModeExternal
                         : index == 1 ? kVideoSourceModeScreen
                                      : kVideoSourceModeCamera;
  if (source->GetMode() == wanted)
    return;
  source->SetMode(wanted, dar_evuro_manager::kAutoDevice);
  if (index != 0)
    return;
  if (std::shared_ptr<MediaControlConfiger> configer = Configer()) {
    configer->SetFlag19(external);
    SetVideoEncoderConfig(configer->GetVideoEncodeProfiles());
  }
}

void DarEvuroManager::SetVideoSourceType(int index, int type) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  SwitchSourceMode(index, type != 0);
  if (std::shared_ptr<VideoManagerSource> source = SourceAt(index))
    source->SetVideoSourceType(type);
}

bool DarEvuroManager::IsExternalSource(bool screen) {
  if (!screen) {
    std::shared_ptr<MediaControlConfiger> configer = Configer();
    return configer && configer->GetFlag19();
  }
  std::shared_ptr<VideoManagerSource> source = SourceAt(1);
  return !source || source->GetMode() == kVideoSourceModeExternal;
}

void DarEvuroManager::PublishWarning(int32_t code) {
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(kOnWarning))
      .AddParam("warn", MakeIntParam(code))
      .Post(engine_);
}

void DarEvuroManager::PublishError(int32_t code) {
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(kOnError))
      .AddParam("err", MakeIntParam(code))
      .Post(engine_);
}

void DarEvuroManager::StartVideoCapture() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main)
    return;
  if (main->GetMode() == kVideoSourceModeExternal) {
    PublishWarning(dar_evuro_manager::kWarnCaptureOnExternalSource);
    return;
  }
  if (std::shared_ptr<MediaControlConfiger> configer = Configer()) {
    if (main->GetMode() == kVideoSourceModeCamera)
      ApplyCameraCaptureConfig(configer->GetVideoCaptureConfig());
    configer->SetVideoCaptureStarted(true);
  }
  main->StartCapture();
}

void DarEvuroManager::StopVideoCapture() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main)
    return;
  if (main->GetMode() == kVideoSourceModeExternal) {
    PublishWarning(dar_evuro_manager::kWarnCaptureOnExternalSource);
    return;
  }
  if (std::shared_ptr<MediaControlConfiger> configer = Configer())
    configer->SetVideoCaptureStarted(false);
  main->StopCapture();
}

void DarEvuroManager::SetVideoOrientation(int orientation) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<MediaControlConfiger> configer = Configer()) {
    const int32_t stored = configer->GetInt45();
    if (stored == orientation)
      return;
    configer->SetInt45(orientation);
    if (orientation == 1 || stored == 1)
      SetVideoEncoderConfig(configer->GetVideoEncodeProfiles());
  }
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (main && main->GetMode() == kVideoSourceModeCamera)
    main->SetOrientation(orientation);
}

bool DarEvuroManager::ApplyCameraById(const std::string& device_id) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv") << "ApplyCameraById:" << device_id;
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (IsExternalSource(false))
    return false;
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0)) {
    main->SetMode(kVideoSourceModeCamera, device_id);
    current_camera_id_ = device_id;
    std::shared_ptr<MediaControlConfiger> configer = Configer();
    if (configer && configer->IsVideoCaptureStarted())
      main->StartCapture();
  }
  return true;
}

std::string DarEvuroManager::GetCurrentCameraId() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main || main->GetMode() != kVideoSourceModeCamera)
    return std::string();
  return current_camera_id_;
}

std::vector<vexortc::DeviceCollectionEntry>
DarEvuroManager::ListCameraDevices() {
  if (!factory_)
    return {};
  return factory_->ListCameraDevices(engine_);
}

void DarEvuroManager::SetLocalVideoMirrorType(int type) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<MediaControlConfiger> configer = Configer())
    configer->SetMirrorType(type);
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0))
    main->SetMirrorType(type);
}

int DarEvuroManager::RegisterLocalVideoProcessor(void* processor, int format) {
  std::shared_ptr<VideoProcessorAdapter> adapter;
  if (processor) {
    // The adapter takes frames as captured (0) or in I420 (1); a negative
    // format reads as a large one and is refused as well.
    adapter = std::make_shared<VideoProcessorAdapter>();
    const int32_t result = adapter->RegisterProcessor(
        static_cast<vexortc::IVideoProcessor*>(processor),
        static_cast<uint32_t>(format));
    if (result != 0) {
      ReportRtcInvokeStatus(engine_, KitRoomKey(engine_), "format not support.",
                            0, "RegisterLocalVideoProcessor", std::string(), 0);
      return result;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  processor_ = adapter;
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0))
    main->SetLocalVideoProcessor(processor_);
  return 0;
}

void DarEvuroManager::SetWantedCaptureProfile(int index,
                                              int width,
                                              int height,
                                              int fps,
                                              bool apply) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (index < 0 || index >= static_cast<int>(sources_.size()))
    return;
  std::shared_ptr<VideoManagerSource> source = SourceAt(index);
  if (!source)
    return;
  source->SetFrameRate(fps, true);
  if (apply)
    source->SetCaptureCapability(width, height, fps, true);
}

void DarEvuroManager::OnVideoDeviceStateChanged(const std::string& device_id,
                                                int32_t device_type,
                                                int32_t state) {
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(kOnMediaDeviceStateChanged))
      .AddParam("id", MakeTextParam(device_id))
      .AddParam("type", dar_evuro_manager::kDeviceTypeValue(device_type))
      .AddParam("state", dar_evuro_manager::kDeviceStateValue(state))
      .AddParam("error", dar_evuro_manager::kDeviceErrorValue(0))
      .Post(engine_);
}

void DarEvuroManager::SetLocalVideoRender(int index,
                                          void* view,
                                          int32_t render_mode,
                                          uint32_t background_color) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (index != 0 && index != 1)
    return;
  if (std::shared_ptr<VideoManagerSource> source = SourceAt(index)) {
    source->SetView(view);
    source->SetRenderMode(render_mode);
    source->SetBackgroundColor(background_color);
  }
}

bool DarEvuroManager::SwitchCamera(int camera_id) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (IsExternalSource(false))
    return false;
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0))
    main->SwitchCamera(0, camera_id != 0);
  return true;
}

void DarEvuroManager::DetachView(void* view) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  for (auto& entry : sources_) {
    if (entry.second &&
        GetViewHandleHelper().Equal(entry.second->GetView(), view)) {
      entry.second->SetView(nullptr);
      entry.second->SetRenderMode(0);
      entry.second->SetBackgroundColor(0);
      return;
    }
  }
  std::lock_guard<std::recursive_mutex> remote_lock(remote_mutex_);
  for (auto& entry : remote_) {
    std::shared_ptr<VideoManagerRemoteRenderer> renderer =
        entry.second ? entry.second->GetRenderer() : nullptr;
    if (renderer && GetViewHandleHelper().Equal(renderer->GetView(), view)) {
      renderer->SetView(nullptr);
      return;
    }
  }
}

void DarEvuroManager::SetLocalRenderObserver(
    int index,
    std::shared_ptr<CanvasObserverHolder> holder) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (index != 0 && index != 1)
    return;
  if (std::shared_ptr<VideoManagerSource> source = SourceAt(index))
    source->SetRenderObserverHolder(std::move(holder));
}

void DarEvuroManager::SetScreenCaptureContext(std::shared_ptr<void> context) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<VideoManagerSource> screen = SourceAt(1))
    screen->SetScreenCaptureContext(std::move(context));
}

std::shared_ptr<VideoHook> DarEvuroManager::GetVideoHook() {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  return video_hook_;
}

void DarEvuroManager::SetExternalVideoEncoderEventHandler(void* handler) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  encoder_handler_ = handler;
  if (video_hook_)
    video_hook_->OnExternalEncoderEventHandlerSet(handler);
}

std::shared_ptr<VideoManagerRemoteTrack>
DarEvuroManager::GetOrCreateRemoteVideoTrack(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  auto it = remote_.find(stream_id);
  if (it != remote_.end() && it->second)
    return it->second;
  std::shared_ptr<VideoManagerRemoteTrack> track =
      factory_ ? factory_->CreateRemoteVideoTrack(engine_, stream_id, registry_)
               : nullptr;
  if (!track)
    return nullptr;
  remote_[stream_id] = track;
  track->Start();
  if (video_hook_)
    video_hook_->OnRemoteRendererAdded(track->GetRenderer());
  return track;
}

std::shared_ptr<VideoManagerRemoteTrack> DarEvuroManager::MakeRemoteVideoTrack(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  return factory_
             ? factory_->CreateRemoteVideoTrack(engine_, stream_id, registry_)
             : nullptr;
}

std::shared_ptr<VideoManagerRemoteTrack> DarEvuroManager::FindRemoteVideoTrack(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  auto it = remote_.find(stream_id);
  return it == remote_.end() ? nullptr : it->second;
}

void DarEvuroManager::RemoveRemoteVideoTrack(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  auto it = remote_.find(stream_id);
  if (it == remote_.end())
    return;
  if (it->second) {
    it->second->Stop();
    if (video_hook_)
      video_hook_->OnRemoteRendererRemoved(it->second->GetRenderer());
  }
  remote_.erase(it);
}

void DarEvuroManager::SetRemoteVideoRender(const std::string& stream_id,
                                           void* view,
                                           int32_t render_mode,
                                           uint32_t background_color) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  std::shared_ptr<VideoManagerRemoteTrack> track =
      FindRemoteVideoTrack(stream_id);
  std::shared_ptr<VideoManagerRemoteRenderer> renderer =
      track ? track->GetRenderer() : nullptr;
  if (!renderer)
    return;
  renderer->SetView(view);
  renderer->SetRenderMode(render_mode);
  renderer->SetBackgroundColor(background_color);
}

void DarEvuroManager::SetRemoteTrackFlag(const std::string& stream_id,
                                         uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  if (std::shared_ptr<VideoManagerRemoteTrack> track =
          FindRemoteVideoTrack(stream_id))
    track->SetFlag(value);
}

void DarEvuroManager::SetRemoteRenderObserver(
    const std::string& stream_id,
    std::shared_ptr<CanvasObserverHolder> holder) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  std::shared_ptr<VideoManagerRemoteTrack> track =
      FindRemoteVideoTrack(stream_id);
  std::shared_ptr<VideoManagerRemoteRenderer> renderer =
      track ? track->GetRenderer() : nullptr;
  if (renderer)
    renderer->SetRenderObserverHolder(std::move(holder));
}

void DarEvuroManager::SetMainSourceAlternative(bool alternative) {
  if (IsExternalSource(false))
    return;
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0)) {
    main->SetMode(
        alternative ? kVideoSourceModeAlternative : kVideoSourceModeCamera,
        dar_evuro_manager::kAutoDevice);
  }
}

void DarEvuroManager::SetMainCaptureOption(int option) {
  if (std::shared_ptr<VideoManagerSource> main = SourceAt(0))
    main->SetCaptureOption(option);
}

void DarEvuroManager::MuteLocalVideo(bool mute, bool screen) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<VideoManagerTrack> track = TrackAt(screen ? 1 : 0))
    track->SetEnabled(!mute);
}

int DarEvuroManager::PushExternalVideoFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main || !frame)
    return 0;
  return main->PushFrame(std::move(frame));
}

int DarEvuroManager::PushScreenFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> screen = SourceAt(1);
  if (!screen || !frame)
    return 0;
  return screen->PushFrame(std::move(frame));
}

int DarEvuroManager::PushExternalEncodedVideoFrame(
    int index,
    int video_index,
    std::unique_ptr<nbr::NBREncodedVideoUnit> frame) {
  // The push runs on the application's thread and does not hold the local
  // lock while the frame travels into the media engine.
  std::shared_ptr<VideoManagerSource> source = SourceAt(index);
  if (!source || !frame)
    return 0;
  return source->PushEncodedFrame(video_index, std::move(frame));
}

void DarEvuroManager::SetMainSourceFlagA(uint8_t value) {
  flag_a_.store(value);
}

void DarEvuroManager::SetHardwareDeviceContext(std::shared_ptr<void> context) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  hardware_device_context_ = std::move(context);
  for (auto& entry : tracks_) {
    if (entry.second)
      entry.second->SetHardwareDeviceContext(hardware_device_context_);
  }
}

std::shared_ptr<void> DarEvuroManager::GetHardwareDeviceContext() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  return hardware_device_context_;
}

int DarEvuroManager::SetVideoRotationMode(uint8_t mode) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  return main ? main->SetRotationMode(mode) : 0;
}

int DarEvuroManager::EnableEffectBeauty(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main)
    return NotAvailable<int>("video source", "EnableEffectBeauty");
  return main->EnableBeauty(enable);
}

int DarEvuroManager::SetBeautyIntensity(int mode, float intensity) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> main = SourceAt(0);
  if (!main)
    return NotAvailable<int>("video source", "SetBeautyIntensity");
  return main->SetBeautyIntensity(mode, intensity);
}

int DarEvuroManager::SendSEIMessage(
    int index,
    std::shared_ptr<std::vector<uint8_t>> message,
    int repeat_count) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> source = SourceAt(index);
  if (!source)
    return -1;
  return source->SendSEI(std::move(message), repeat_count);
}

int DarEvuroManager::SetVideoWatermark(
    int index,
    const std::string& image_path,
    const vexortc::RTCWatermarkConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> source = SourceAt(index);
  if (!source)
    return 0;
  const int32_t result = source->SetWatermark(image_path, config);
  if (result != 0)
    PublishError(result);
  return result;
}

int DarEvuroManager::ClearVideoWatermark(int index) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> source = SourceAt(index);
  if (!source)
    return 0;
  const int32_t result = source->ClearWatermark();
  if (result != 0)
    PublishError(result);
  return result;
}

void DarEvuroManager::StartScreenTrack() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<VideoManagerSource> screen = SourceAt(1))
    screen->StartCapture();
}

void DarEvuroManager::StopScreenTrack() {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  if (std::shared_ptr<VideoManagerSource> screen = SourceAt(1))
    screen->StopCapture();
}

void DarEvuroManager::StartScreenCapture(
    const vexortc::ScreenCaptureSourceInfo& source,
    const ScreenCaptureSettings& settings) {
  DesktopQueries();
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> screen = SourceAt(1);
  if (!screen) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "StartScreenCapture failed: no screen source";
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "StartScreenCapture type: " << static_cast<int>(source.type)
      << " source_id: " << reinterpret_cast<uintptr_t>(source.source_id)
      << " width: " << settings.width << " height: " << settings.height
      << " fps: " << settings.frame_rate;
  screen->StopCapture();
  if (!screen->SetScreenCaptureSource(source, settings)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "StartScreenCapture failed: the screen source captures no screen";
  }
}

void DarEvuroManager::UpdateScreenCaptureRegion(
    const vexortc::Rectangle& region) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> screen = SourceAt(1);
  if (!screen || !screen->UpdateScreenCaptureRegion(region)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Talv")
        << "UpdateScreenCaptureRegion dropped: no running screen capture";
  }
}

void DarEvuroManager::UpdateScreenCaptureHighlightConfig(
    const vexortc::HighlightConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> screen = SourceAt(1);
  if (!screen || !screen->UpdateScreenCaptureHighlight(config)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Talv")
        << "UpdateScreenCaptureHighlightConfig dropped: no running screen "
           "capture";
  }
}

void DarEvuroManager::UpdateScreenCaptureMouseCursor(int state) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> screen = SourceAt(1);
  if (!screen || !screen->UpdateScreenCaptureMouseCursor(state)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Talv")
        << "UpdateScreenCaptureMouseCursor dropped: no running screen capture";
  }
}

void DarEvuroManager::UpdateScreenCaptureFilterConfig(
    const std::vector<uint64_t>& windows) {
  std::lock_guard<std::recursive_mutex> lock(local_mutex_);
  std::shared_ptr<VideoManagerSource> screen = SourceAt(1);
  if (!screen || !screen->UpdateScreenCaptureExcludedWindows(windows)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Talv")
        << "UpdateScreenCaptureFilterConfig dropped: no running screen "
           "capture";
  }
}

void DarEvuroManager::SetVideoDecoderConfig(const vexortc::RemoteStreamKey& key,
                                            int config) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  decoder_configs_[StreamKeyText(key)] = config;
}

int DarEvuroManager::GetVideoDecoderConfig(
    const vexortc::RemoteStreamKey& key) {
  std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
  auto it = decoder_configs_.find(StreamKeyText(key));
  return it == decoder_configs_.end() ? 0 : it->second;
}

void DarEvuroManager::RequestRemoteVideoKeyFrame(
    const vexortc::RemoteStreamKey& key) {
  auto stream =
      streams_ ? streams_->GetReceiveStreamContextByKey(key) : nullptr;
  if (!stream) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
        << "RequestRemoteVideoKeyFrame failed for " << StreamKeyText(key);
    return;
  }
  std::shared_ptr<KeyFrameRequester> requester;
  {
    std::lock_guard<std::recursive_mutex> lock(remote_mutex_);
    std::shared_ptr<VideoManagerRemoteTrack> track =
        FindRemoteVideoTrack(stream->stream_id);
    requester = track ? track->GetKeyFrameRequester() : nullptr;
    if (requester) {
      std::lock_guard<std::mutex> request_lock(requester->mutex);
      if (requester->request)
        requester->request();
    }
  }
}

}  // namespace vexo
