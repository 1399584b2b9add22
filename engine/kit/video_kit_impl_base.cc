#include "engine/kit/video_kit_impl_base.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "engine/kit/kit_operation.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_manager/rtc_canvas_manager.h"
#include "media_engine/video/video_frame_impl.h"
#include "room/manager/room_manager.h"
#include "room/manager/room_settings_observer.h"

#define VIDEO_KIT_LOG VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")

namespace vexo {
namespace video_kit_impl_base {

// Key texts (room and user ids) read a null as empty.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

const char* VideoSourceTypeName(int type) {
  switch (type) {
    case 0:
      return "external video source";
    case 1:
      return "internal video source";
    case 2:
      return "external encoded video source with auto simulcast";
    case 3:
      return "external encoded video source with manual simulcast";
    default:
      return "unknow video source";
  }
}

// The video manager's source kind of a public source type.
int VideoSourceKind(int type) {
  switch (type) {
    case 1:
      return 0;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 1;
  }
}

const char* RenderModeName(int mode) {
  switch (mode) {
    case 1:
      return "hidden";
    case 2:
      return "fit";
    case 3:
      return "fill";
    default:
      return "unknown";
  }
}

const char* FormatName(int format) {
  return format == 0 ? "kOriginal" : "kI420";
}

std::string StreamIndexText(int index) {
  return index == 1 ? "kStreamIndexScreen" : "kStreamIndexMain";
}

std::string ColorText(uint32_t color) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", color);
  return text;
}

// A remote stream's record; null key texts read as empty.
CanvasRecord RemoteRecord(const vexortc::RemoteStreamKey& key) {
  CanvasRecord record;
  record.room_id = Text(key.room_id);
  record.user_id = Text(key.user_id);
  record.is_screen = key.stream_index == 1;
  return record;
}

const char* DecoderConfigName(int config) {
  return config == 1 ? "Encode" : config == 2 ? "Both" : "Raw";
}

std::string RectText(const vexortc::Rectangle& r) {
  return "{x: " + std::to_string(r.x) + ", y: " + std::to_string(r.y) +
         ", width: " + std::to_string(r.width) +
         ", height: " + std::to_string(r.height) + "}";
}

// "corlor" is the record's key as the telemetry reads it.
std::string HighlightText(const vexortc::HighlightConfig& h) {
  return std::string("{enable: ") + (h.enable_highlight ? "1" : "0") +
         ", corlor: " + std::to_string(h.border_color) +
         ", width: " + std::to_string(h.border_width) + "}";
}

// The excluded window ids of a filter; none when the list is null or the
// count is not positive.
std::vector<uint64_t> WindowIds(const vexortc::ScreenFilterConfig& filter) {
  std::vector<uint64_t> ids;
  if (!filter.excluded_window_list || filter.excluded_window_num <= 0)
    return ids;
  for (int i = 0; i < filter.excluded_window_num; ++i)
    ids.push_back(reinterpret_cast<uintptr_t>(filter.excluded_window_list[i]));
  return ids;
}

// A window or display id given as decimal digits; false for a null, empty
// or non-numeric text and for a value beyond 64 bits.
bool ParseSourceId(const char* text, uint64_t* id) {
  if (!text || !*text)
    return false;
  uint64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9')
      return false;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    if (value > (UINT64_MAX - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  *id = value;
  return true;
}

constexpr int kMaxSeiMessageSize = 4096;
constexpr int kMaxEncoderConfigs = 4;
constexpr int kMaxLongSide = 7680;
constexpr int kMaxShortSide = 4320;

}  // namespace video_kit_impl_base

VideoKitImplBase::VideoKitImplBase(const EngineContextRef& engine)
    : engine_(engine) {
  if (std::shared_ptr<RtcMediaManager> media =
          GetMediaManagerComponent(engine_))
    video_manager_ = media->GetVideoManager();
  media_control_ = GetMediaControlConfigerComponent(engine_);
  if (std::shared_ptr<DarEvuroManager> video = video_manager_.lock())
    canvas_manager_ = video->GetCanvasManager();
  room_manager_ = GetRoomManager(engine_);
}

template <typename F>
void VideoKitImplBase::PostToVideoManager(F work) {
  PostGuardedTask(
      engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
      [video_manager = video_manager_, work = std::move(work)] {
        if (std::shared_ptr<DarEvuroManager> video = video_manager.lock())
          work(*video);
      });
}

bool VideoKitImplBase::IsEncoderConfigValid(
    const vexortc::VideoEncoderConfig* list,
    int count) {
  if (!list || count <= 0 || count > video_kit_impl_base::kMaxEncoderConfigs) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "")
        << "VideoKitImplBase::SetVideoEncoderConfig failed: !channel_solutions "
           "|| solution_num <= 0 || solution_num > 4";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    int long_side = std::max(list[i].width, list[i].height);
    int short_side = std::min(list[i].width, list[i].height);
    if (long_side > video_kit_impl_base::kMaxLongSide ||
        short_side > video_kit_impl_base::kMaxShortSide) {
      VEXO_ENGINE_LOG(kEngineLogInfo, "")
          << "VideoKitImplBase::SetVideoEncoderConfig failed: "
             "channel_solutions should be limited to 8k!";
      return false;
    }
  }
  for (int i = 1; i < count; ++i) {
    // Pixel counts in 64 bits: widths and heights are the caller's.
    int64_t before =
        static_cast<int64_t>(list[i - 1].width) * list[i - 1].height;
    int64_t current = static_cast<int64_t>(list[i].width) * list[i].height;
    if (current >= before) {
      VEXO_ENGINE_LOG(kEngineLogInfo, "")
          << "VideoKitImplBase::SetVideoEncoderConfig failed: order error";
      return false;
    }
  }
  return true;
}

void VideoKitImplBase::LogEncoderConfigInfo(
    const vexortc::VideoEncoderConfig* list,
    int count,
    const char* version) {
  if (!list || count <= 0)
    return;
  for (int i = 0; i < count; ++i) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "")
        << "VideoKitImplBase::SetVideoEncoderConfig" << version
        << " width: " << list[i].width << " height:" << list[i].height
        << " fps:" << list[i].frame_rate
        << " max_send_kbps:" << list[i].max_bitrate
        << " encode_preference:" << list[i].encoder_preference;
  }
}

VideoEncodeProfile VideoKitImplBase::MakeProfile(
    const vexortc::VideoEncoderConfig& config,
    bool screen) {
  VideoEncodeProfile profile;
  profile.width = config.width;
  profile.height = config.height;
  profile.fps = config.frame_rate;
  profile.max_send_kbps = config.max_bitrate;
  profile.scale_mode = 0;
  profile.encode_preference = config.encoder_preference;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  profile.codec_name = properties ? properties->GetVideoEncoderPreference() : 0;
  profile.codec_mode =
      (!screen && properties) ? properties->GetVideoEncoderMode() : 0;
  return profile;
}

int VideoKitImplBase::SetVideoEncoderConfigList(
    const vexortc::VideoEncoderConfig* list,
    int count,
    bool version_v2) {
  if (!IsEncoderConfigValid(list, count))
    return -1;
  const char* version = version_v2 ? "v2" : "v1";
  LogEncoderConfigInfo(list, count, version);
  std::vector<VideoEncodeProfile> profiles;
  for (int i = 0; i < count; ++i)
    profiles.push_back(MakeProfile(list[i], /*screen=*/false));
  if (media_control_)
    media_control_->SetVideoEncodeProfiles(profiles, version_v2);
  Record("SetVideoEncoderConfig",
         std::string("{stream_index: main, api_version: ") + version +
             ", video_profiles: " +
             MediaControlConfiger::VideoEncodeProfilesToJson(profiles) + "}");
  PostToVideoManager([media_control = media_control_](DarEvuroManager& video) {
    if (media_control)
      video.SetVideoEncoderConfig(media_control->GetVideoEncodeProfiles());
  });
  return 0;
}

VideoKitImplBase::~VideoKitImplBase() {
  Invalidate();
}

void VideoKitImplBase::Record(const char* api_name, const std::string& params) {
  RecordKitApiCall(engine_, api_name, 0, params);
}

void VideoKitImplBase::StartVideoCapture() {
  VIDEO_KIT_LOG << "StartVideoCapture ";
  Record("StartVideoCapture", "");
  PostToVideoManager([](DarEvuroManager& video) { video.StartVideoCapture(); });
}

void VideoKitImplBase::StopVideoCapture() {
  Record("StopVideoCapture", "");
  PostToVideoManager([](DarEvuroManager& video) { video.StopVideoCapture(); });
}

int VideoKitImplBase::SetVideoCaptureConfig(
    const vexortc::VideoCaptureConfig& video_capture_config) {
  const vexortc::VideoCaptureConfig& c = video_capture_config;
  if (c.capture_preference == 1 &&
      (c.width <= 0 || c.height <= 0 || c.frame_rate <= 0)) {
    VIDEO_KIT_LOG << "SetVideoCaptureConfig parameters is invalid";
    return -1;
  }
  VideoCaptureSettings settings;
  settings.capture_preference = c.capture_preference;
  settings.width = c.width;
  settings.height = c.height;
  settings.frame_rate = c.frame_rate;
  if (media_control_)
    media_control_->SetVideoCaptureConfig(settings);
  Record("SetVideoCaptureConfig",
         FormatApiParams({{"mode", static_cast<int>(c.capture_preference)},
                          {"width", c.width},
                          {"height", c.height},
                          {"frameRate", c.frame_rate}}));
  PostToVideoManager([media_control = media_control_](DarEvuroManager& video) {
    if (media_control)
      video.SetCameraCaptureConfig(media_control->GetVideoCaptureConfig());
  });
  return 0;
}

int VideoKitImplBase::EnableSimulcastMode(bool enabled) {
  VIDEO_KIT_LOG << "EnableSimulcastMode, enabled: " << enabled;
  Record("EnableSimulcastMode",
         FormatApiParams({{"EnableSimulcastMode", enabled}}));
  if (media_control_)
    media_control_->SetSimulcastMode(enabled);
  return 0;
}

int VideoKitImplBase::SetMaxVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& max_solution) {
  return SetVideoEncoderConfigList(&max_solution, 1, true);
}

int VideoKitImplBase::SetVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& encoder_config) {
  return SetVideoEncoderConfigList(&encoder_config, 1, false);
}

int VideoKitImplBase::SetScreenVideoEncoderConfig(
    const vexortc::ScreenVideoEncoderConfig& screen_solution) {
  vexortc::VideoEncoderConfig as_list;
  as_list.width = screen_solution.width;
  as_list.height = screen_solution.height;
  as_list.frame_rate = screen_solution.frame_rate;
  as_list.max_bitrate = screen_solution.max_bitrate;
  as_list.encoder_preference = screen_solution.encoder_preference;
  LogEncoderConfigInfo(&as_list, 1, "screen_v1");
  if (screen_solution.width < 0 || screen_solution.height < 0 ||
      screen_solution.frame_rate <= 0)
    return -1;
  VideoEncodeProfile profile = MakeProfile(as_list, /*screen=*/true);
  if (media_control_)
    media_control_->SetScreenVideoProfile(profile);
  Record("SetVideoEncoderConfig",
         "{stream_index: screen, video_profile: " +
             MediaControlConfiger::VideoEncodeProfileToJson(profile) + "}");
  PostToVideoManager([profile](DarEvuroManager& video) {
    video.SetScreenVideoEncoderConfig(profile);
  });
  return 0;
}

int VideoKitImplBase::SetVideoEncoderConfigOfStream(
    vexortc::StreamIndex index,
    const vexortc::VideoSolution* solutions,
    int solution_num) {
  std::vector<vexortc::VideoEncoderConfig> configs;
  for (int i = 0; solutions && i < solution_num && i < 5; ++i) {
    vexortc::VideoEncoderConfig config;
    config.width = solutions[i].width;
    config.height = solutions[i].height;
    config.frame_rate = solutions[i].fps;
    config.max_bitrate = solutions[i].max_send_kbps;
    config.encoder_preference = solutions[i].encode_preference;
    configs.push_back(config);
  }
  if (index != vexortc::kStreamIndexMain) {
    // The screen stream takes the first entry only.
    if (configs.empty())
      return -1;
    vexortc::ScreenVideoEncoderConfig screen;
    screen.width = configs[0].width;
    screen.height = configs[0].height;
    screen.frame_rate = configs[0].frame_rate;
    screen.max_bitrate = configs[0].max_bitrate;
    screen.encoder_preference = configs[0].encoder_preference;
    return SetScreenVideoEncoderConfig(screen);
  }
  // A count above the entries copied is refused by the check below.
  return SetVideoEncoderConfigList(configs.empty() ? nullptr : configs.data(),
                                   solutions ? solution_num : 0, false);
}

int VideoKitImplBase::SetVideoEncoderConfigs(
    const vexortc::VideoEncoderConfig* channel_solutions,
    int solution_num) {
  return SetVideoEncoderConfigList(channel_solutions, solution_num, false);
}

int VideoKitImplBase::SetLocalVideoCanvas(vexortc::StreamIndex index,
                                          const vexortc::VideoCanvas& canvas) {
  bool screen = index == 1;
  Record("SetLocalVideoCanvas",
         "{view: " + KitPointerText(canvas.view) +
             ", isScreen:" + (screen ? "true" : "false") + ", render_mode: " +
             video_kit_impl_base::RenderModeName(canvas.render_mode) +
             ", background_color: " +
             video_kit_impl_base::ColorText(canvas.background_color) + "}");
  CanvasRecord record;
  record.is_screen = screen;
  record.render_mode = canvas.render_mode;
  record.background_color = canvas.background_color;
  record.view = canvas.view;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->SetCanvas(record);
  return 0;
}

void VideoKitImplBase::UpdateLocalVideoCanvas(vexortc::StreamIndex index,
                                              vexortc::RenderMode render_mode,
                                              uint32_t background_color) {
  bool screen = index == 1;
  int mode = render_mode;
  std::string params =
      std::string("{isScreen:") + (screen ? "true" : "false") +
      ",render_mode: " + video_kit_impl_base::RenderModeName(mode) +
      ", background_color: " +
      video_kit_impl_base::ColorText(background_color) + "}";
  Record("UpdateLocalVideoCanvas", params);
  VIDEO_KIT_LOG << "UpdateLocalVideoCanvas " << params;
  CanvasRecord record;
  record.is_screen = screen;
  record.render_mode = mode;
  record.background_color = background_color;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->UpdateCanvasRenderMode(record);
}

void VideoKitImplBase::SetRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    const vexortc::VideoCanvas& canvas) {
  CanvasRecord record = video_kit_impl_base::RemoteRecord(stream_key);
  Record("SetRemoteStreamVideoCanvas",
         "{index: " +
             video_kit_impl_base::StreamIndexText(stream_key.stream_index) +
             ", user_id: " + record.user_id + ", room_id: " + record.room_id +
             ", render_mode: " +
             video_kit_impl_base::RenderModeName(canvas.render_mode) +
             ", background_color: " +
             video_kit_impl_base::ColorText(canvas.background_color) + "}");
  record.render_mode = canvas.render_mode;
  record.background_color = canvas.background_color;
  record.view = canvas.view;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->SetCanvas(record);
}

void VideoKitImplBase::UpdateRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    vexortc::RenderMode render_mode,
    uint32_t background_color) {
  CanvasRecord record = video_kit_impl_base::RemoteRecord(stream_key);
  int mode = render_mode;
  std::string params =
      std::string("{isScreen:") + (record.is_screen ? "true" : "false") +
      ",render_mode: " + video_kit_impl_base::RenderModeName(mode) +
      ", background_color: " +
      video_kit_impl_base::ColorText(background_color) + "}";
  Record("UpdateRemoteStreamVideoCanvas", params);
  VIDEO_KIT_LOG << "UpdateRemoteStreamVideoCanvas " << record.room_id << " "
                << record.user_id << " " << params;
  record.render_mode = mode;
  record.background_color = background_color;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->UpdateCanvasRenderMode(record);
}

void VideoKitImplBase::SetLocalVideoSink(
    vexortc::StreamIndex index,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  int format = required_format;
  Record("SetLocalVideoSink",
         "{index: " + video_kit_impl_base::StreamIndexText(index) +
             ", video_sink: " + KitPointerText(video_sink) +
             ", required_format: " + video_kit_impl_base::FormatName(format) +
             "}");
  CanvasRecord record;
  record.is_screen = index == 1;
  record.observer = video_sink;
  record.observer_format = format;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->SetCanvasObserver(record);
}

void VideoKitImplBase::SetRemoteVideoSink(
    vexortc::RemoteStreamKey stream_key,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  CanvasRecord record = video_kit_impl_base::RemoteRecord(stream_key);
  int format = required_format;
  Record("SetRemoteVideoSink",
         "{index: " +
             video_kit_impl_base::StreamIndexText(stream_key.stream_index) +
             ", user_id: " + record.user_id + ", room_id: " + record.room_id +
             ", video_sink: " + KitPointerText(video_sink) +
             ", required_format: " + video_kit_impl_base::FormatName(format) +
             "}");
  record.observer = video_sink;
  record.observer_format = format;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->SetCanvasObserver(record);
}

int VideoKitImplBase::SwitchCamera(vexortc::CameraID camera_id) {
  int id = camera_id;
  Record("SwitchCamera",
         FormatApiParamCString("cameraId", id == 0   ? "Front"
                                           : id == 1 ? "Back"
                                                     : "unknow camera"));
  PostToVideoManager([id](DarEvuroManager& video) { video.SwitchCamera(id); });
  return 0;
}

bool VideoKitImplBase::AcceptsPush(DarEvuroManager& video,
                                   int stream,
                                   const char* operation) {
  // A source fed by the camera or the screen capture does not take pushed
  // frames: the push is refused rather than reported as taken while no frame
  // reaches the peer.
  if (video.IsExternalSource(stream == 1)) {
    push_refused_[stream].store(false);
    return true;
  }
  if (!push_refused_[stream].exchange(true)) {
    VIDEO_KIT_LOG << operation
                  << ": refused, the source is not external (set the "
                     "external video source type first)";
  }
  return false;
}

bool VideoKitImplBase::PushScreenCaptureFrame(vexortc::IVideoFrame* frame) {
  if (!frame)
    return false;
  // As with the main stream, the engine owns a pushed frame from here on,
  // also when it refuses it: its pixels go to the screen source and the
  // frame object is released on every path.
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video) {
    VIDEO_KIT_LOG << "PushScreenCaptureFrame: no video manager, frame dropped";
    frame->release();
    return false;
  }
  // Only frames that buildVideoFrame made carry an engine frame.
  auto* built = dynamic_cast<VideoFrameImpl*>(frame);
  if (!built) {
    VIDEO_KIT_LOG << "PushScreenCaptureFrame: not a frame of buildVideoFrame";
    frame->release();
    return false;
  }
  if (!AcceptsPush(*video, 1, "PushScreenCaptureFrame")) {
    frame->release();
    return false;
  }
  const int result = video->PushScreenFrame(built->TakeFrame());
  frame->release();
  return result != 0;
}

int VideoKitImplBase::StartScreenCapture(
    const vexortc::ScreenCaptureSourceInfo& source_info,
    const vexortc::ScreenCaptureParameters& capture_params,
    const vexortc::Rectangle& region,
    bool apply_region) {
  namespace vk = video_kit_impl_base;
  const vexortc::ScreenCaptureParameters& p = capture_params;
  const vexortc::HighlightConfig& h = p.highlight_config;
  Record("StartScreenVideoCapture",
         "{sourceInfo: {sourceType: " +
             std::to_string(static_cast<int>(source_info.type)) +
             ", sourceId: " + KitPointerText(source_info.source_id) +
             "}, regionRect: " + vk::RectText(region) +
             ", captureMouseCursor: {enable: " +
             (p.capture_mouse_cursor == 0 ? "1" : "0") +
             "}, windowFilter: {excludedWindowNum: " +
             std::to_string(p.filter_config.excluded_window_num) +
             "}, contentHint: {type: " + std::to_string(p.content_hint) +
             "}, highlightConfig: " + vk::HighlightText(h) + "}");
  if (media_control_ && !media_control_->IsFeatureEnabled())
    return -1;
  std::vector<uint64_t> excluded = vk::WindowIds(p.filter_config);
  // The capture reads only the kind and id of the source; the texts stay
  // the caller's and are not kept past this call.
  vexortc::ScreenCaptureSourceInfo source = source_info;
  source.source_name = nullptr;
  source.application = nullptr;
  ScreenCaptureSettings settings;
  settings.capture_cursor = p.capture_mouse_cursor == 0;
  settings.excluded_windows = std::move(excluded);
  settings.highlight_enable = h.enable_highlight;
  settings.highlight_color = h.border_color;
  settings.highlight_width = h.border_width;
  settings.content_hint = p.content_hint;
  if (apply_region) {
    settings.region_x = region.x;
    settings.region_y = region.y;
    settings.region_width = region.width;
    settings.region_height = region.height;
  }
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [video_manager = video_manager_,
                   media_control = media_control_, source, settings]() mutable {
                    VideoEncodeProfile profile;
                    if (media_control)
                      profile = media_control->GetScreenVideoProfile();
                    settings.width = profile.width;
                    settings.height = profile.height;
                    settings.frame_rate = profile.fps;
                    std::shared_ptr<DarEvuroManager> video =
                        video_manager.lock();
                    if (!video)
                      return;
                    video->SetVideoSourceType(1, 0);
                    video->SetScreenVideoEncoderConfig(profile);
                    video->StartScreenCapture(source, settings);
                    video->StartScreenTrack();
                  });
  return 0;
}

int VideoKitImplBase::StartScreenVideoCapture(
    const vexortc::ScreenCaptureSourceInfo& source_info,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return StartScreenCapture(source_info, capture_params,
                            source_info.region_rect, false);
}

int VideoKitImplBase::StartScreenCaptureById(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  uint64_t id = 0;
  if (!video_kit_impl_base::ParseSourceId(source_id, &id)) {
    VIDEO_KIT_LOG << "StartScreenCaptureById failed: invalid source id "
                  << video_kit_impl_base::Text(source_id);
    return -1;
  }
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeWindow;
  source.source_id = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  return StartScreenCapture(source, capture_params, region, true);
}

int VideoKitImplBase::StartScreenCaptureOfDefaultSource(
    int unused,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)unused;
  // The whole screen: display id -1.
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeScreen;
  source.source_id = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  return StartScreenCapture(source, capture_params, region, true);
}

int VideoKitImplBase::SetScreenCapture(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  uint64_t id = 0;
  if (!video_kit_impl_base::ParseSourceId(source_id, &id)) {
    VIDEO_KIT_LOG << "SetScreenCapture failed: invalid display id "
                  << video_kit_impl_base::Text(source_id);
    return -1;
  }
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeScreen;
  source.source_id = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  return StartScreenCapture(source, capture_params, region, true);
}

int VideoKitImplBase::StartScreenCaptureOfGroup(
    int unused,
    const char* group_id,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)unused, (void)capture_params;
  // Groups of sources are not captured; the call starts nothing.
  Record("StartScreenVideoCapture",
         "{group_id: " + video_kit_impl_base::Text(group_id) + "}");
  return -1;
}

void VideoKitImplBase::UpdateScreenCaptureRegion(
    const vexortc::Rectangle& region_rect) {
  Record("UpdateScreenCaptureRegion",
         "{regionRect: " + video_kit_impl_base::RectText(region_rect) + "}");
  PostToVideoManager([region_rect](DarEvuroManager& video) {
    video.UpdateScreenCaptureRegion(region_rect);
  });
}

int VideoKitImplBase::UpdateScreenCaptureParameters(
    const vexortc::ScreenCaptureParameters& capture_params) {
  const vexortc::ScreenCaptureParameters& p = capture_params;
  Record("UpdateScreenCaptureParameters",
         std::string("{captureParams: {captureMouseCursor: ") +
             (p.capture_mouse_cursor == 0 ? "1" : "0") +
             ", excludedWindowNum: " +
             std::to_string(p.filter_config.excluded_window_num) +
             ", highlightConfig: " +
             video_kit_impl_base::HighlightText(p.highlight_config) + "}}");
  VIDEO_KIT_LOG << "UpdateScreenCaptureParameters";
  std::vector<uint64_t> excluded =
      video_kit_impl_base::WindowIds(p.filter_config);
  const vexortc::HighlightConfig highlight = p.highlight_config;
  const int cursor = p.capture_mouse_cursor;
  PostToVideoManager([excluded, highlight, cursor](DarEvuroManager& video) {
    video.UpdateScreenCaptureFilterConfig(excluded);
    video.UpdateScreenCaptureHighlightConfig(highlight);
    video.UpdateScreenCaptureMouseCursor(cursor);
  });
  return 0;
}

int VideoKitImplBase::StartScreenVideoCaptureWithContext(void* context) {
  Record("StartScreenVideoCapture",
         FormatApiParamString("context", KitPointerText(context)));
  // A capture context is the engine kit's screen capture (startScreenCapture
  // with a context); this entry starts nothing.
  VIDEO_KIT_LOG << "StartScreenVideoCapture with a context is refused: use "
                   "startScreenCapture";
  return -1;
}

void VideoKitImplBase::StopScreenVideoCapture() {
  Record("StopScreenVideoCapture", "");
  PostToVideoManager([](DarEvuroManager& video) {
    video.StopScreenTrack();
    video.SetVideoSourceType(1, 1);
    video.SetScreenCaptureContext(nullptr);
  });
}

void VideoKitImplBase::UpdateScreenCaptureHighlightConfig(
    const vexortc::HighlightConfig& highlight_config) {
  Record("UpdateScreenCaptureHighlightConfig",
         "{highlightConfig: " +
             video_kit_impl_base::HighlightText(highlight_config) + "}");
  PostToVideoManager([highlight_config](DarEvuroManager& video) {
    video.UpdateScreenCaptureHighlightConfig(highlight_config);
  });
}

void VideoKitImplBase::UpdateScreenCaptureMouseCursor(
    vexortc::MouseCursorCaptureState capture_mouse_cursor) {
  const int state = capture_mouse_cursor;
  Record("UpdateScreenCaptureMouseCursor",
         std::string("{captureMouseCursor: {enable: ") +
             (state == 0 ? "1" : "0") + "}}");
  PostToVideoManager([state](DarEvuroManager& video) {
    video.UpdateScreenCaptureMouseCursor(state);
  });
}

void VideoKitImplBase::UpdateScreenCaptureFilterConfig(
    const vexortc::ScreenFilterConfig& filter_config) {
  Record("UpdateScreenCaptureFilterConfig",
         "{windowFilter: {excludedWindowNum: " +
             std::to_string(filter_config.excluded_window_num) + "}}");
  std::vector<uint64_t> excluded =
      video_kit_impl_base::WindowIds(filter_config);
  PostToVideoManager([excluded](DarEvuroManager& video) {
    video.UpdateScreenCaptureFilterConfig(excluded);
  });
}

vexortc::IScreenCaptureSourceList*
VideoKitImplBase::GetScreenCaptureSourceList() {
  Record("GetScreenCaptureSourceList", "");
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  return video ? video->GetScreenCaptureSourceList() : nullptr;
}

vexortc::IVideoFrame* VideoKitImplBase::GetThumbnail(
    vexortc::ScreenCaptureSourceType type,
    void* source_id,
    int max_width,
    int max_height) {
  Record("GetThumbnail", FormatApiParamInt("type", static_cast<int>(type)));
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video)
    return nullptr;
  return video->GetThumbnail(
      static_cast<int32_t>(type),
      static_cast<int64_t>(reinterpret_cast<intptr_t>(source_id)), max_width,
      max_height);
}

vexortc::IVideoFrame* VideoKitImplBase::GetWindowAppIcon(void* source_id,
                                                         int max_width,
                                                         int max_height) {
  Record(
      "GetWindowAppIcon",
      "{source_id: " + std::to_string(reinterpret_cast<uintptr_t>(source_id)) +
          ", maxWidth: " + std::to_string(max_width) +
          ", maxHeight: " + std::to_string(max_height) + "}");
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video)
    return nullptr;
  return video->GetWindowAppIcon(
      static_cast<int64_t>(reinterpret_cast<intptr_t>(source_id)), max_width,
      max_height);
}

void VideoKitImplBase::SetVideoInputType(vexortc::VideoInputType type) {
  SetVideoSourceType(vexortc::kStreamIndexMain,
                     static_cast<int>(type) != 0
                         ? static_cast<vexortc::VideoSourceType>(0)
                         : static_cast<vexortc::VideoSourceType>(1));
}

void VideoKitImplBase::SetMainVideoSourceType(vexortc::VideoSourceType type) {
  SetVideoSourceType(vexortc::kStreamIndexMain, type);
}

void VideoKitImplBase::SetVideoSourceType(vexortc::StreamIndex index,
                                          vexortc::VideoSourceType type) {
  int stream = index != 0 ? 1 : 0;
  int value = type;
  VIDEO_KIT_LOG << "SetVideoSourceType, stream_index: " << stream
                << " type:" << value;
  Record("SetVideoSourceType",
         FormatApiParams({{"captureId", stream},
                          {"enable", value != 1},
                          {"videoSourceType",
                           video_kit_impl_base::VideoSourceTypeName(value)}}));
  int code = video_kit_impl_base::VideoSourceKind(value);
  PostToVideoManager([stream, code](DarEvuroManager& video) {
    video.SetVideoSourceType(stream, code);
  });
}

bool VideoKitImplBase::PushExternalVideoFrame(vexortc::IVideoFrame* frame) {
  if (!frame)
    return false;
  // The engine owns a pushed frame from here on, also when it refuses it:
  // its pixels go to the main source and the frame object is released on
  // every path.
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video) {
    VIDEO_KIT_LOG << "PushExternalVideoFrame: no video manager, frame dropped";
    frame->release();
    return false;
  }
  // Only frames that buildVideoFrame made carry an engine frame.
  auto* built = dynamic_cast<VideoFrameImpl*>(frame);
  if (!built) {
    VIDEO_KIT_LOG << "PushExternalVideoFrame: not a frame of buildVideoFrame";
    frame->release();
    return false;
  }
  if (!AcceptsPush(*video, 0, "PushExternalVideoFrame")) {
    frame->release();
    return false;
  }
  const int result = video->PushExternalVideoFrame(built->TakeFrame());
  frame->release();
  return result != 0;
}

int VideoKitImplBase::ReplaceBackground(vexortc::BackgroundMode mode,
                                        vexortc::DivideModel divide_model) {
  int mode_value = mode;
  int model = divide_model;
  Record("ReplaceBackground",
         FormatApiParams({{"mode", mode_value}, {"divide_model", model}}));
  if (media_control_) {
    media_control_->SetBackgroundMode(mode_value);
    media_control_->SetBackgroundDivideModel(model);
  }
  VIDEO_KIT_LOG << "ReplaceBackground, mode: " << mode_value
                << ", divide_model: " << model;
  return 0;
}

int VideoKitImplBase::DisableBackground() {
  Record("DisableBackground", "");
  VIDEO_KIT_LOG << "DisableBackground";
  return 0;
}

void VideoKitImplBase::SetLocalVideoMirrorMode(
    vexortc::MirrorMode mirror_mode) {
  int mirrored = static_cast<int>(mirror_mode) == 1 ? 1 : 0;
  Record("SetLocalVideoMirrorMode", FormatApiParamInt("mirrorType", mirrored));
  PostToVideoManager([mirrored](DarEvuroManager& video) {
    video.SetLocalVideoMirrorType(mirrored);
  });
}

int VideoKitImplBase::SetVideoRotationMode(
    vexortc::VideoRotationMode rotation_mode) {
  int mode = rotation_mode;
  Record("SetVideoRotationMode", mode == 0
                                     ? "{VideoRotationMode:FollowApp}"
                                     : "{VideoRotationMode:FollowGSensor}");
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  return video ? video->SetVideoRotationMode(mode == 1) : -1;
}

void VideoKitImplBase::SetLocalVideoMirrorType(
    vexortc::MirrorType mirror_type) {
  int type = mirror_type;
  if (media_control_)
    media_control_->SetLocalVideoMirrorType(type);
  Record("SetLocalVideoMirrorType", FormatApiParamInt("mirrorType", type));
  PostToVideoManager(
      [type](DarEvuroManager& video) { video.SetLocalVideoMirrorType(type); });
}

int VideoKitImplBase::EnableEffectBeauty(bool enable) {
  int result = InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, enable] {
        std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
        return video ? video->EnableEffectBeauty(enable) : -1;
      });
  RecordKitApiCall(engine_, "EnableEffectBeauty", result,
                   FormatApiParams({{"enable", enable}}));
  return result;
}

int VideoKitImplBase::SetBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                                         float intensity) {
  int mode = beauty_mode;
  int result = InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, mode, intensity] {
        std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
        return video ? video->SetBeautyIntensity(mode, intensity) : -1;
      });
  std::ostringstream text;
  text << intensity;
  RecordKitApiCall(
      engine_, "SetBeautyIntensity", result,
      FormatApiParams({{"beauty_mode", mode}, {"intensity", text.str()}}));
  return result;
}

vexortc::IVideoEffect* VideoKitImplBase::GetVideoEffectInterface() {
  Record("GetVideoEffectInterface", "");
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  return video ? video->GetVideoEffectInterface() : nullptr;
}

vexortc::ICameraControl* VideoKitImplBase::GetCameraControl() {
  Record("GetCameraControl", "");
  return NotAvailable<vexortc::ICameraControl*>("DarEvuroManager",
                                                "GetCameraControl");
}

void VideoKitImplBase::SetVideoOrientation(
    vexortc::VideoOrientation orientation) {
  int value = orientation;
  Record("SetVideoOrientation", FormatApiParamInt("orientation", value));
  PostToVideoManager(
      [value](DarEvuroManager& video) { video.SetVideoOrientation(value); });
}

std::shared_ptr<FrameDataObserver> VideoKitImplBase::Registry() {
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine_);
  return media ? media->GetFrameDataObserver().lock() : nullptr;
}

void VideoKitImplBase::RegisterVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  VIDEO_KIT_LOG << "RegisterVideoFrameObserver, VideoFrameObserver: "
                << static_cast<const void*>(observer);
  Record("RegisterVideoFrameObserver",
         FormatApiParamString("VideoFrameObserver", KitPointerText(observer)));
  if (std::shared_ptr<FrameDataObserver> registry = Registry())
    registry->RegisterVideoFrameObserver(observer);
}

int VideoKitImplBase::RegisterLocalVideoProcessor(
    vexortc::IVideoProcessor* processor,
    vexortc::VideoPreprocessorConfig config) {
  int format = config.required_pixel_format;
  Record("RegisterLocalVideoProcessor",
         FormatApiParams({{"VideoProcessor", KitPointerText(processor)},
                          {"format", format}}));
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, 1, [this, processor, format] {
        std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
        if (!video)
          return 1;
        return video->RegisterLocalVideoProcessor(processor, format) != 0 ? 1
                                                                          : 0;
      });
}

void VideoKitImplBase::RegisterMetadataObserver(
    vexortc::IMetadataObserver* observer) {
  VIDEO_KIT_LOG << "RegisterMetadataObserver, VideoFrameObserver"
                << static_cast<const void*>(observer);
  Record("RegisterMetadataObserver",
         FormatApiParamString("VideoFrameObserver", KitPointerText(observer)));
  if (std::shared_ptr<FrameDataObserver> registry = Registry())
    registry->RegisterMetadataObserver(observer);
}

int VideoKitImplBase::SendSEIMessage(vexortc::StreamIndex stream_index,
                                     const uint8_t* message,
                                     int length,
                                     int repeat_count) {
  if (repeat_count < 0 || !message || length < 1 ||
      length > video_kit_impl_base::kMaxSeiMessageSize)
    return -1;
  auto buffer =
      std::make_shared<std::vector<uint8_t>>(message, message + length);
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video)
    return -1;
  return video->SendSEIMessage(stream_index != 0 ? 1 : 0, buffer, repeat_count);
}

vexortc::IVideoDeviceManager* VideoKitImplBase::GetVideoDeviceManager() {
  Record("GetVideoDeviceManager", "");
  // On the caller's thread; the video manager owns the device manager.
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  return video ? video->GetVideoDeviceManager() : nullptr;
}

bool VideoKitImplBase::RegisterLocalEncodedVideoFrameObserver(
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  Record("RegisterLocalEncodedVideoFrameObserver",
         FormatApiParamString("ILocalEncodedVideoFrameObserver",
                              KitPointerText(observer)));
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine_);
  if (!media)
    return false;
  if (std::shared_ptr<FrameDataObserver> registry =
          media->GetFrameDataObserver().lock())
    registry->RegisterLocalEncodedVideoFrameObserver(observer);
  // The media manager switches the encoders' callback on the worker queue;
  // it looks the manager up again when the task runs.
  const bool enable = observer != nullptr;
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [engine = engine_, enable] {
                    if (std::shared_ptr<RtcMediaManager> manager =
                            GetMediaManagerComponent(engine))
                      manager->EnableLocalEncodedVideoCallback(enable);
                  });
  return true;
}

bool VideoKitImplBase::RegisterRemoteEncodedVideoFrameObserver(
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  Record("RegisterRemoteEncodedVideoFrameObserver",
         FormatApiParamString("IRemoteEncodedVideoFrameObserver",
                              KitPointerText(observer)));
  std::shared_ptr<FrameDataObserver> registry = Registry();
  if (!registry)
    return false;
  registry->RegisterRemoteEncodedVideoFrameObserver(observer);
  return true;
}

bool VideoKitImplBase::SetExternalVideoEncoderEventHandler(
    vexortc::IExternalVideoEncoderEventHandler* handler) {
  Record("SetExternalVideoEncoderEventHandler",
         FormatApiParamString("event_handler", KitPointerText(handler)));
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine_);
  if (!media)
    return false;
  std::shared_ptr<FrameDataObserver> registry =
      media->GetFrameDataObserver().lock();
  if (!registry)
    return false;
  registry->SetExternalVideoEncoderEventHandler(handler);
  return true;
}

bool VideoKitImplBase::PushExternalEncodedVideoFrame(
    vexortc::StreamIndex index,
    int video_index,
    vexortc::IEncodedVideoFrame* video_stream) {
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video || !video_stream)
    return false;
  // Only frames of buildEncodedVideoFrame carry an engine unit.
  auto* built = dynamic_cast<EncodedVideoFrameImpl*>(video_stream);
  if (!built) {
    VIDEO_KIT_LOG << "PushExternalEncodedVideoFrame: not a frame of "
                     "buildEncodedVideoFrame";
    return false;
  }
  // The unit goes to the engine; the application's frame is left without
  // data and stays the application's to release.
  return video->PushExternalEncodedVideoFrame(index != 0 ? 1 : 0, video_index,
                                              built->TakeUnit()) != 0;
}

void VideoKitImplBase::SetVideoDecoderConfig(
    vexortc::RemoteStreamKey key,
    vexortc::VideoDecoderConfig config) {
  std::string room = video_kit_impl_base::Text(key.room_id);
  std::string user = video_kit_impl_base::Text(key.user_id);
  bool screen = key.stream_index != 0;
  int value = config;
  Record("SetVideoDecoderConfig",
         "{room_id:" + room + " user_id:" + user +
             " stream_index:" + StreamIndexToString(screen ? 1 : 0) +
             " config:" + video_kit_impl_base::DecoderConfigName(value) + "}");
  PostToVideoManager([room, user, screen, value](DarEvuroManager& video) {
    vexortc::RemoteStreamKey copy;
    copy.room_id = room.c_str();
    copy.user_id = user.c_str();
    copy.stream_index =
        screen ? vexortc::kStreamIndexScreen : vexortc::kStreamIndexMain;
    video.SetVideoDecoderConfig(copy, value);
  });
}

int VideoKitImplBase::RequestRemoteVideoKeyFrame(
    const vexortc::RemoteStreamKey& stream_info) {
  std::string room = video_kit_impl_base::Text(stream_info.room_id);
  std::string user = video_kit_impl_base::Text(stream_info.user_id);
  bool screen = stream_info.stream_index != 0;
  Record("RequestRemoteVideoKeyFrame",
         "{room_id:" + room + " user_id:" + user +
             " stream_index:" + StreamIndexToString(screen ? 1 : 0) + "}");
  PostToVideoManager([room, user, screen](DarEvuroManager& video) {
    vexortc::RemoteStreamKey copy;
    copy.room_id = room.c_str();
    copy.user_id = user.c_str();
    copy.stream_index =
        screen ? vexortc::kStreamIndexScreen : vexortc::kStreamIndexMain;
    video.RequestRemoteVideoKeyFrame(copy);
  });
  return 0;
}

int VideoKitImplBase::SetPublicStreamVideoCanvas(
    const char* public_stream_id,
    const vexortc::VideoCanvas& canvas) {
  if (!public_stream_id || !*public_stream_id) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << "SetPublicStreamVideoCanvas failed, with invalid streamid";
    return -1;
  }
  Record("SetPublicStreamVideoCanvas",
         FormatApiParams({{"publicStreamId", public_stream_id},
                          {"view", KitPointerText(canvas.view)}}));
  CanvasRecord record;
  record.stream_id = public_stream_id;
  record.render_mode = canvas.render_mode;
  record.background_color = canvas.background_color;
  record.view = canvas.view;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->SetCanvas(record);
  return 0;
}

void VideoKitImplBase::SetPublicStreamVideoSink(
    const char* public_stream_id,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat format) {
  if (!public_stream_id || !*public_stream_id) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << "SetPublicStreamVideoSink failed, with invalid streamid";
    return;
  }
  int required = format;
  Record("SetPublicStreamVideoSink",
         FormatApiParams(
             {{"publicStreamId", public_stream_id},
              {"video_sink", KitPointerText(video_sink)},
              {"required_format", video_kit_impl_base::FormatName(required)}}));
  CanvasRecord record;
  record.stream_id = public_stream_id;
  record.observer = video_sink;
  record.observer_format = required;
  if (std::shared_ptr<RtcCanvasManager> canvases = canvas_manager_.lock())
    canvases->SetCanvasObserver(record);
}

int VideoKitImplBase::SetVideoWatermark(vexortc::StreamIndex stream_index,
                                        const char* image_path,
                                        vexortc::RTCWatermarkConfig config) {
  Record(
      "SetVideoWatermark",
      FormatApiParams({{"stream_index", static_cast<int>(stream_index)},
                       {"image_path", video_kit_impl_base::Text(image_path)}}));
  const int index = static_cast<int>(stream_index);
  const std::string path = video_kit_impl_base::Text(image_path);
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1,
      [this, index, path, config] {
        std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
        return video ? video->SetVideoWatermark(index, path, config) : -1;
      });
}

int VideoKitImplBase::ClearVideoWatermark(vexortc::StreamIndex stream_index) {
  Record("ClearVideoWatermark",
         FormatApiParamInt("stream_index", static_cast<int>(stream_index)));
  const int index = static_cast<int>(stream_index);
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, index] {
        std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
        return video ? video->ClearVideoWatermark(index) : -1;
      });
}

void VideoKitImplBase::SetRemoteVideoConfig(
    const char* user_id,
    const vexortc::RemoteVideoConfig& remote_video_config) {
  std::string user = video_kit_impl_base::Text(user_id);
  Record(
      "SetRemoteVideoConfig",
      "{user_id: " + user + ", remote_video_config: {framerate: " +
          std::to_string(remote_video_config.framerate) +
          ", width: " + std::to_string(remote_video_config.resolution_width) +
          ", height: " + std::to_string(remote_video_config.resolution_height) +
          "}}");
  if (user.empty() && remote_video_config.resolution_width <= 0 &&
      remote_video_config.resolution_height <= 0)
    return;
  RoomRemoteVideoConfig config;
  config.framerate = remote_video_config.framerate;
  config.width = remote_video_config.resolution_width;
  config.height = remote_video_config.resolution_height;
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rooms = room_manager_, user, config] {
                    if (std::shared_ptr<RoomManager> manager = rooms.lock())
                      manager->SetRemoteVideoConfig(user, config);
                  });
}

int VideoKitImplBase::SetVideoSourceHWDeviceContext(void* hw_context) {
  Record("SetVideoSourceHWDeviceContext", "");
  // A context would come from createHwDeviceContext, which makes none on
  // this platform: a pointer given here is no engine object the video
  // sources could use or release, so it is neither kept nor touched.
  VIDEO_KIT_LOG << "SetVideoSourceHWDeviceContext refused: no hardware "
                   "device context exists on this platform ("
                << (hw_context ? "unknown context" : "null context") << ")";
  return -1;
}

int VideoKitImplBase::PushExternalEncodedVideoFrameOfMain(
    vexortc::IEncodedVideoFrame* frame) {
  std::shared_ptr<DarEvuroManager> video = video_manager_.lock();
  if (!video || !frame)
    return 0;
  // Only frames of buildEncodedVideoFrame carry an engine unit.
  auto* built = dynamic_cast<EncodedVideoFrameImpl*>(frame);
  if (!built) {
    VIDEO_KIT_LOG << "PushExternalEncodedVideoFrameOfMain: not a frame of "
                     "buildEncodedVideoFrame";
    return 0;
  }
  // The main stream's first layer; the unit goes to the engine and the
  // frame is left without data for its owner to release.
  return video->PushExternalEncodedVideoFrame(0, 0, built->TakeUnit());
}

int VideoKitImplBase::SetVideoEncoderConfig(
    vexortc::StreamIndex index,
    const vexortc::VideoEncoderConfig* solutions,
    int solution_num) {
  if (index == vexortc::kStreamIndexMain)
    return SetVideoEncoderConfigList(solutions, solution_num, false);
  // The screen stream takes the first entry; the count is not read.
  if (!solutions) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "")
        << "VideoKitImplBase::SetVideoEncoderConfig failed: the screen "
           "stream needs one entry";
    return -1;
  }
  vexortc::ScreenVideoEncoderConfig screen;
  screen.width = solutions[0].width;
  screen.height = solutions[0].height;
  screen.frame_rate = solutions[0].frame_rate;
  screen.max_bitrate = solutions[0].max_bitrate;
  screen.encoder_preference = solutions[0].encoder_preference;
  return SetScreenVideoEncoderConfig(screen);
}

}  // namespace vexo

#undef VIDEO_KIT_LOG
