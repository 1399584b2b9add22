#include "engine/video_source/video_source_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/media/nbr_clock.h"
#include "engine/bus/media_device_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/permissions/media_permission.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/video_capture_report.h"

namespace vexo {

namespace video_source_node {

constexpr const char* kTag = "Media";
constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kMediaPushStateType = 0x10020;
constexpr int32_t kMediaDeviceErrorType = 0x10022;
constexpr int32_t kDeviceTypeCamera = 3;
constexpr int32_t kDeviceTypeScreen = 4;
// Side data key 'vxin': steady nanoseconds at arrival.
constexpr uint32_t kArrivalSideDataKey =
    (static_cast<uint32_t>('v') << 24) | (static_cast<uint32_t>('x') << 16) |
    (static_cast<uint32_t>('i') << 8) | static_cast<uint32_t>('n');
constexpr int64_t kFormatLogIntervalUs = 5000000;

int32_t LastErrorOf(int32_t code) {
  switch (code) {
    case kVideoCaptureErrorDeviceGone:
      return 5;
    case kVideoCaptureErrorDeviceNotFound:
      return 4;
    case kVideoCaptureErrorDeviceBusy:
      return 2;
    case kVideoCaptureErrorPermissionDenied:
      return 1;
    default:
      return 3;
  }
}

ScreenCaptureParams DefaultScreenParams() {
  ScreenCaptureParams params;
  params.width = 1920;
  params.height = 1080;
  params.fps = 15;
  params.highlight.enable_highlight = true;
  params.highlight.border_color = 0xFF29CCA3;
  params.highlight.border_width = 4;
  return params;
}

}  // namespace video_source_node

VideoSourceNode::VideoSourceNode(const EngineContextRef& engine,
                                 const VideoSourceNodeConfig& config)
    : self_(this),
      engine_(engine),
      state_(config.state),
      source_kind_(config.source_kind),
      target_width_(config.width),
      target_height_(config.height),
      target_fps_(config.fps),
      requested_device_id_(config.device_id),
      cam_id_(config.cam_id),
      screen_source_(config.screen_source),
      screen_params_(config.screen_params),
      capture_context_(config.capture_context),
      camera_option_(config.camera_option),
      source_factory_(config.source_factory),
      capture_helper_(config.capture_helper),
      statistics_(engine),
      timestamp_aligner_(std::make_unique<rtc::TimestampAligner>()) {
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    push_timer_.SetTaskQueue(queue);
  if (std::shared_ptr<VideoVpaasDispatcher> dispatcher =
          GetVideoVpaasDispatcher(engine_).lock()) {
    dispatcher->AddObserver(this);
    registered_with_dispatcher_ = true;
  }
}

VideoSourceNode::~VideoSourceNode() {
  if (registered_with_dispatcher_) {
    if (std::shared_ptr<VideoVpaasDispatcher> dispatcher =
            GetVideoVpaasDispatcher(engine_).lock())
      dispatcher->RemoveObserver(this);
  }
  push_timer_.Stop();
  // Waits for running closures and the permission callback; later ones do
  // nothing. The source is dropped without stop or uninit.
  self_.Reset();
}

void VideoSourceNode::AddSink(VideoFrameSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
    sinks_.push_back(sink);
}

void VideoSourceNode::RemoveSink(VideoFrameSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it != sinks_.end())
    sinks_.erase(it);
}

std::string VideoSourceNode::GetDeviceId() const {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return device_id_;
}

std::shared_ptr<VideoCaptureSource> VideoSourceNode::GetCaptureSource() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return capture_source_;
}

void VideoSourceNode::SetCaptureContext(std::shared_ptr<void> context) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  capture_context_ = std::move(context);
}

void VideoSourceNode::SetCameraOption(int32_t option) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  camera_option_ = option;
}

int32_t VideoSourceNode::EnableFollowGravity(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  int32_t previous = state_->follow_gravity.load();
  state_->follow_gravity = enable ? 1 : 0;
  if (!capture_source_)
    return 0;
  int32_t answer = capture_source_->enable_follow_gravity(enable);
  if (answer != 0)
    state_->follow_gravity = previous;
  return answer;
}

bool VideoSourceNode::UpdateCaptureCapability(int32_t width,
                                              int32_t height,
                                              int32_t fps,
                                              bool force) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (width == target_width_ && height == target_height_ && target_fps_ >= fps)
    return false;
  bool stopped = stopped_.load() != 0;
  bool need_restart = true;
  if (!stopped && !force) {
    int64_t aspect_a = static_cast<int64_t>(started_width_) * height;
    int64_t aspect_b = static_cast<int64_t>(started_height_) * width;
    need_restart =
        started_width_ < width || aspect_a != aspect_b || started_fps_ < fps;
  }
  target_width_ = width;
  target_height_ = height;
  target_fps_ = fps;
  state_->target_width = width;
  state_->target_height = height;
  state_->target_fps = fps;
  VEXO_ENGINE_LOG(2, video_source_node::kTag)
      << "UpdateCaptureCapability pipeline id: " << state_->stream_index
      << " width:" << width << " height:" << height << " framerate:" << fps
      << " need_restart_capture:" << (need_restart ? 1 : 0);
  if (need_restart && source_kind_.load() == kVideoSourceCamera && !stopped) {
    stop_capture();
    start_capture();
  }
  return true;
}

void VideoSourceNode::SetCaptureConfig(
    const vexortc::ScreenCaptureSourceInfo& source,
    const ScreenCaptureParams& params) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  screen_source_ = source;
  screen_params_ = params;
}

void VideoSourceNode::SetCaptureStateObserver(
    VideoCaptureStateObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  capture_state_observer_ = observer;
  if (!observer)
    return;
  if (last_error_ != 0)
    observer->OnCaptureStateChanged(3, last_error_);
  else if (stopped_.load() == 0)
    observer->OnCaptureStateChanged(1, 0);
  else
    observer->OnCaptureStateChanged(2, 0);
}

void VideoSourceNode::SetRotationOverride(int32_t degrees) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  state_->rotation_override = degrees;
}

bool VideoSourceNode::StartCapture() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (source_kind_.load() == kVideoSourceExternal)
    return true;
  return start_capture();
}

void VideoSourceNode::StopCapture() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (source_kind_.load() == kVideoSourceExternal)
    return;
  stop_capture();
}

void VideoSourceNode::SetCaptureSource(int32_t kind,
                                       const std::string& device_id) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  int32_t old_kind = source_kind_.load();
  if (kind == old_kind && device_id == device_id_)
    return;
  bool restart = (stopped_.load() == 0 && old_kind != kVideoSourceExternal) ||
                 kind == kVideoSourceExternal;
  stop_capture();
  if (kind == kVideoSourceCamera || kind == kVideoSourceDeviceA ||
      kind == kVideoSourceDeviceB) {
    requested_device_id_ = device_id;
    device_id_ = device_id;
  }
  source_kind_ = kind;
  state_->capture_source_kind = kind;
  if (restart)
    start_capture();
}

void VideoSourceNode::SelectCaptureDevice(int32_t kind, int32_t device_kind) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if ((kind != kVideoSourceCamera && kind != kVideoSourceDeviceB) ||
      device_kind == 3)
    return;
  if (device_list_.empty() && source_factory_)
    device_list_ = source_factory_->ListVideoDevices();
  auto entry = std::find_if(device_list_.begin(), device_list_.end(),
                            [device_kind](const VideoCaptureDeviceInfo& info) {
                              return info.kind == device_kind;
                            });
  if (entry == device_list_.end())
    return;
  VideoCaptureDeviceInfo chosen = *entry;
  ReportDarEvuroDevice(engine_, chosen.device_id, chosen.device_name);
  int32_t old_kind = source_kind_.load();
  if (kind == old_kind && chosen.device_id == device_id_)
    return;
  bool restart = stopped_.load() == 0 && old_kind != kVideoSourceExternal;
  stop_capture();
  device_id_ = chosen.device_id;
  device_name_ = chosen.device_name;
  cam_id_ = device_kind;
  requested_device_id_ = chosen.device_id;
  state_->camera_facing = device_kind;
  source_kind_ = kind;
  state_->capture_source_kind = kind;
  if (restart)
    start_capture();
}

void VideoSourceNode::OnVideoServerConfig(
    const nbr::NBRMessageFieldMap& config) {
  if (std::optional<bool> value = config.get_bool(kVideoConfigFaceAE))
    face_ae_ = *value;
  if (std::optional<int32_t> value =
          config.get_int(kVideoConfigCaptureBufferType))
    capture_buffer_type_ = *value;
  if (std::optional<bool> value = config.get_bool(kVideoConfigCamera2))
    camera2_ = *value;
  if (std::optional<bool> value = config.get_bool(kVideoConfigQZCamera))
    qz_camera_ = *value;
  if (const nbr::NbrMessageValue* value = config.find(kVideoConfigDynamicFps)) {
    auto pair =
        std::dynamic_pointer_cast<VideoDynamicFpsConfig>(value->object());
    if (value->type() == nbr::NbrMessageValue::kObject && pair) {
      dynamic_fps_enabled_ = pair->enable;
      min_dynamic_fps_ = pair->min_fps;
    }
  }
}

void VideoSourceNode::WriteCaptureLog(const std::string& text) {
  std::string room_key;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    room_key = properties->GetRoomKey();
  ReportRtcInvokeStatus(engine_, room_key, text, 0, "VideoCaptureLog",
                        std::string(), 0);
}

bool VideoSourceNode::create_capture_source() {
  if (capture_source_)
    return true;
  int32_t kind = source_kind_.load();
  std::unique_ptr<VideoCaptureSource> made;
  switch (kind) {
    case kVideoSourceCamera: {
      if (source_factory_)
        device_list_ = source_factory_->ListVideoDevices();
      if (device_id_ == "auto") {
        size_t chosen = 0;
        if (device_list_.size() >= 2) {
          for (size_t i = 0; i < device_list_.size(); ++i) {
            if (device_list_[i].kind == 0) {
              chosen = i;
              break;
            }
          }
        }
        if (!device_list_.empty()) {
          device_id_ = device_list_[chosen].device_id;
          state_->camera_facing = device_list_[chosen].kind;
        }
        WriteCaptureLog(
            "create_capture_source source_type:" + std::to_string(kind) +
            "size:" + std::to_string(device_list_.size()) +
            " default_camera_idx:" + std::to_string(chosen) +
            " device id:" + device_id_);
      }
      for (const VideoCaptureDeviceInfo& info : device_list_) {
        if (info.device_id == device_id_) {
          device_name_ = info.device_name;
          break;
        }
      }
      if (source_factory_)
        made = source_factory_->CreateCameraSource(device_id_, camera_option_,
                                                   qz_camera_.load());
      break;
    }
    case kVideoSourceScreen: {
      device_id_ = "screen_capture_video";
      vexortc::ScreenCaptureSourceInfo source;
      if (screen_source_)
        source = *screen_source_;
      else
        std::memset(static_cast<void*>(&source), 0, sizeof(source));
      ScreenCaptureParams params =
          screen_params_ ? *screen_params_
                         : video_source_node::DefaultScreenParams();
      if (source_factory_)
        made = source_factory_->CreateScreenSource(capture_context_, source,
                                                   params, capture_helper_);
      break;
    }
    case kVideoSourceDeviceA:
      if (source_factory_)
        made = source_factory_->CreateKind2Source(device_id_);
      break;
    case kVideoSourceDeviceB:
      if (source_factory_)
        made = source_factory_->CreateKind4Source(device_id_);
      break;
    default:
      break;
  }
  capture_source_ = std::move(made);
  if (capture_source_ && kind != kVideoSourceDeviceB)
    capture_source_->set_event_observer(this);
  return capture_source_ ? true : kind == kVideoSourceExternal;
}

bool VideoSourceNode::start_capture() {
  if (stopped_.load() == 0)
    return true;
  int32_t kind = source_kind_.load();
  state_->target_width = target_width_;
  state_->target_height = target_height_;
  state_->target_fps = target_fps_;
  state_->capture_start_time_ms = MonotonicNowMs();
  last_push_ms_ = 0;
  VEXO_ENGINE_LOG(2, video_source_node::kTag)
      << "start camera:" << device_id_
      << "use qz camera:" << (qz_camera_.load() ? 1 : 0);

  create_capture_source();
  if (capture_source_) {
    NBRVideoCaptureCapability capability;
    std::memset(static_cast<void*>(&capability), 0, sizeof(capability));
    capability.width = target_width_;
    capability.height = target_height_;
    capability.max_fps = target_fps_;
    capability.cam_id = cam_id_.value_or(0);
    capability.capture_buffer_type = capture_buffer_type_.load();
    capability.format = 4;
    capability.interlaced = false;
    capability.rotate = 0;
    capability.context = capture_context_.get();
    capability.enable_face_ae = face_ae_.load() && qz_camera_.load();
    capability.enable_camera2 = camera2_.load();
    capability.enable_dynamic_fps = dynamic_fps_enabled_.load();
    capability.min_dynamic_fps = min_dynamic_fps_.load();
    // The rendering layer's context is not made on this platform.
    capture_source_->init(nullptr);
    capture_source_->register_source_callback(this);
    capture_source_->start(&capability);
    started_width_ = target_width_;
    started_height_ = target_height_;
    started_fps_ = target_fps_;
    if (state_->follow_gravity.load() == 1)
      capture_source_->enable_follow_gravity(true);
    WriteCaptureLog("params: w=" + std::to_string(capability.width) +
                    " h=" + std::to_string(capability.height) +
                    " fps=" + std::to_string(capability.max_fps) +
                    " faceae=" + std::to_string(capability.enable_face_ae) +
                    " camera2=" + std::to_string(capability.enable_camera2) +
                    " qzcamera=" + std::to_string(qz_camera_.load() ? 1 : 0) +
                    ".");
  } else if (kind != kVideoSourceExternal) {
    return false;
  }
  state_->first_frame_reported = false;
  SetStopped(0);

  if (kind == kVideoSourceCamera && capture_source_) {
    CheckCameraPermission();
    VideoCaptureDeviceDescription device;
    GetVideoDeviceModel(&device, device_id_);
    device.device_id = device_id_;
    device.device_name = device_name_;
    device.flag_b = qz_camera_.load() ? 1 : 0;
    statistics_.OnStart(device);
  }

  int32_t device_type = kind == kVideoSourceScreen   ? 2
                        : kind == kVideoSourceCamera ? 0
                                                     : -1;
  VEXO_ENGINE_LOG(2, video_source_node::kTag)
      << "[VexoVideoDevice] "
      << "device type:      " << device_type << ",rtc error:       " << 0
      << ",device id:       " << device_id_;
  int32_t capture_type = device_type == 0 ? 3 : device_type == 2 ? 5 : 0;
  // The device form of the capture event: the device error record with the
  // capture type, event 4, no error, the device id and closing number 4.
  ReportRtcDeviceError(engine_, capture_type, 4, 0, 0, "", "", "", "",
                       device_id_, "", 0, 0, "", "", "", 0, 4);
  return true;
}

void VideoSourceNode::ReleaseSource() {
  if (!capture_source_)
    return;
  capture_source_->stop();
  capture_source_->uninit();
  capture_source_.reset();
}

void VideoSourceNode::stop_capture() {
  if (stopped_.load() != 0)
    return;
  push_timer_.Stop();
  VEXO_ENGINE_LOG(2, video_source_node::kTag) << "stop camera:" << device_id_;
  ReleaseSource();
  last_error_ = 0;
  permission_result_ = -1;
  last_format_log_us_ = 0;
  state_->first_frame_reported = false;
  SetStopped(1);
  int32_t kind = source_kind_.load();
  if (kind == kVideoSourceScreen) {
    ReportDeviceState(video_source_node::kDeviceTypeScreen, 2, 0);
  } else if (kind == kVideoSourceCamera) {
    statistics_.OnStopRequested();
    statistics_.OnStopped();
    ReportDeviceState(video_source_node::kDeviceTypeCamera, 2, 0);
  }
}

void VideoSourceNode::SetStopped(int32_t stopped) {
  if (stopped_.exchange(stopped) == stopped)
    return;
  BusMessage(video_source_node::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(11))
      .AddParam("pipeline", MakeIntParam(state_->stream_index))
      .AddParam("event", MakeIntParam(0))
      .AddParam("state", MakeIntParam(stopped))
      .Post(engine_);
}

void VideoSourceNode::ReportDeviceState(int32_t device_type,
                                        int32_t state,
                                        int32_t error) {
  if (device_type == video_source_node::kDeviceTypeCamera &&
      capture_state_observer_)
    capture_state_observer_->OnCaptureStateChanged(state, error);
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(69))
      .AddParam("id", MakeTextParam(device_id_))
      .AddParam("type", MakeDeviceTypeMessageValue(device_type))
      .AddParam("state", MakeDeviceStateMessageValue(state))
      .AddParam("error", MakeDeviceErrorMessageValue(error))
      .Post(engine_);
}

void VideoSourceNode::ReportDeviceError(int32_t code,
                                        bool device_type_flag,
                                        const std::string& device_id) {
  int32_t error_code = 0;
  switch (code) {
    case 0:
      error_code = 0;
      break;
    case 10002:
      error_code = -3002;
      break;
    case 10003:
      error_code = -3001;
      break;
    case 10004:
      error_code = -3004;
      break;
    case 10000:
    case 10001:
      error_code = -3000;
      break;
    default:
      return;
  }
  BusMessage(video_source_node::kMediaDeviceErrorType, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(109))
      .AddParam("device_type", MakeIntParam(device_type_flag ? 6 : 3))
      .AddParam("device_id", MakeTextParam(device_id))
      .AddParam("error_code", MakeIntParam(error_code))
      .Post(engine_);
}

void VideoSourceNode::CheckCameraPermission() {
  SharedObserverRef self = self_.Share();
  EngineContextRef engine = engine_;
  std::string requested = requested_device_id_.value_or(std::string());
  CheckMediaPermission(
      kMediaPermissionVideo, [self, requested](int32_t granted) {
        auto guard = SharedObserver::ReadLock<VideoSourceNode>(self);
        VideoSourceNode* node = guard.get();
        if (!node)
          return;
        node->permission_result_ = granted;
        if (granted != 0)
          return;
        node->ReportDeviceError(10002, false, requested);
        BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
            .AddParam("callback_name", MakeCallbackNameParam(2))
            .AddParam("warn", MakeIntParam(-5001))
            .Post(node->engine_);
      });
}

void VideoSourceNode::PostToWorker(std::function<void()> task) {
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(VEXO_FROM_HERE, self_.Guard(std::move(task)));
}

void VideoSourceNode::on_capture_started() {
  PostToWorker([this] { OnCaptureStartedOnWorker(); });
}

void VideoSourceNode::OnCaptureStartedOnWorker() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  last_error_ = 0;
  timestamp_aligner_ = std::make_unique<rtc::TimestampAligner>();
  int32_t kind = source_kind_.load();
  if (kind == kVideoSourceScreen) {
    ReportDeviceState(video_source_node::kDeviceTypeScreen, 1, 0);
    return;
  }
  ReportDeviceState(video_source_node::kDeviceTypeCamera, 1, 0);
  ReportDeviceError(0, kind != kVideoSourceCamera, device_id_);
  if (kind == kVideoSourceCamera)
    statistics_.OnCaptureStarted();
}

void VideoSourceNode::on_capture_stopped() {}

void VideoSourceNode::on_capture_error(int32_t code,
                                       int32_t sub_code,
                                       const std::string& text) {
  PostToWorker([this, code, sub_code, text] {
    OnCaptureErrorOnWorker(code, sub_code, text);
  });
}

void VideoSourceNode::OnCaptureErrorOnWorker(int32_t code,
                                             int32_t sub_code,
                                             const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  last_error_ = video_source_node::LastErrorOf(code);
  if (code == kVideoCaptureErrorPermissionDenied)
    ReportRtcPermission(engine_, 0, 1, 1);
  int32_t kind = source_kind_.load();
  bool running = stopped_.load() == 0;
  int32_t device_type = video_source_node::kDeviceTypeCamera;
  if (kind == kVideoSourceScreen) {
    if (running)
      ReleaseSource();
    device_type = video_source_node::kDeviceTypeScreen;
  } else {
    statistics_.OnCaptureError(code, sub_code, text);
    if (running) {
      ReleaseSource();
      if (kind == kVideoSourceCamera) {
        statistics_.OnStopRequested();
        statistics_.OnStopped();
      }
    }
  }
  ReportDeviceState(device_type, 3, last_error_);
  SetStopped(1);
}

void VideoSourceNode::on_capture_paused(int32_t reason) {
  (void)reason;
  PostToWorker([this] {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    if (source_kind_.load() == kVideoSourceScreen)
      ReportDeviceState(video_source_node::kDeviceTypeScreen, 4, last_error_);
  });
}

void VideoSourceNode::on_capture_resumed() {
  PostToWorker([this] {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    if (source_kind_.load() == kVideoSourceScreen)
      ReportDeviceState(video_source_node::kDeviceTypeScreen, 5, last_error_);
  });
}

void VideoSourceNode::on_capture_log(int32_t level,
                                     const std::string& text,
                                     bool report) {
  PostToWorker([this, level, text, report] {
    int32_t severity = level == 3 ? 3 : level == 4 ? 4 : 2;
    VEXO_ENGINE_LOG(severity, video_source_node::kTag)
        << "VideoCaptureLog " << text;
    if (report && GetEngineProperties(engine_))
      WriteCaptureLog(text);
  });
}

int64_t VideoSourceNode::SteadyMs() const {
  return steady_clock_ ? steady_clock_() : SteadyNowMs();
}

void DeliverFrameToSinks(const std::vector<VideoFrameSink*>& sinks,
                         std::unique_ptr<nbr::NBRVideoFrame>* owner,
                         bool keep_metadata) {
  if (!owner || !*owner || sinks.empty())
    return;
  // The snapshot stays off the heap for the usual one or two sinks.
  constexpr size_t kInline = 8;
  VideoFrameSink* inline_sinks[kInline];
  std::vector<VideoFrameSink*> heap_sinks;
  VideoFrameSink** list = inline_sinks;
  const size_t count = sinks.size();
  if (count <= kInline) {
    std::copy(sinks.begin(), sinks.end(), inline_sinks);
  } else {
    heap_sinks = sinks;
    list = heap_sinks.data();
  }
  nbr::NBRVideoFrame* frame = owner->get();
  for (size_t i = 0; i + 1 < count; ++i) {
    std::unique_ptr<nbr::NBRVideoFrame> copy = frame->ShallowCopy();
    if (keep_metadata)
      copy->set_metadata_list(frame->metadata_list());
    list[i]->OnFrame(&copy);
  }
  if (!keep_metadata && !frame->metadata_list().empty())
    frame->set_metadata_list({});
  list[count - 1]->OnFrame(owner);
}

void VideoSourceNode::on_frame(std::unique_ptr<nbr::NBRVideoFrame>* owner) {
  DeliverFrame(owner, false);
}

void VideoSourceNode::DeliverFrame(std::unique_ptr<nbr::NBRVideoFrame>* owner,
                                   bool take) {
  if (!owner || !*owner)
    return;
  nbr::NBRVideoFrame* frame = owner->get();
  if (source_kind_.load() == kVideoSourceCamera &&
      !state_->first_frame_reported.load()) {
    int64_t now_ms = WallClockNowMs();
    PostToWorker([this, now_ms] { statistics_.OnFirstFrame(now_ms); });
  }
  std::unique_lock<std::recursive_mutex> lock(state_->mutex, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  last_frame_width_ = frame->width();
  last_frame_height_ = frame->height();

  int32_t kind = source_kind_.load();
  int32_t sign = 1;
  if (kind == kVideoSourceCamera)
    sign = state_->camera_facing.load() != 0 ? 1 : -1;
  int32_t override_degrees = state_->rotation_override.load();
  state_->rotation_to_apply = override_degrees == -1
                                  ? frame->rotation()
                                  : (sign * override_degrees + 360) % 360;
  if (capture_source_) {
    state_->source_orientation_a = capture_source_->get_ui_orientation();
    state_->source_orientation_b = capture_source_->get_device_orientation();
  }
  state_->frame_arrival_time_ms = static_cast<int32_t>(MonotonicNowMs());

  CaptureStatistics& stats = state_->statistics;
  stats.captured_width = frame->width();
  stats.captured_height = frame->height();
  stats.captured_pixel_format = frame->pixel_format();
  stats.captured_memory_type = frame->memory_type();
  stats.captured_total.fetch_add(1);
  stats.captured_in_window.fetch_add(1);

  if (state_->is_screen) {
    int64_t now_us = nbr::WallClockNowNs() / 1000;
    int64_t delay = now_us - frame->timestamp_us();
    if (delay >= 1 && delay <= 19999999) {
      stats.external_latency_sum_ms.fetch_add(delay / 1000);
      stats.external_latency_samples.fetch_add(1);
    } else if (!invalid_timestamp_logged_) {
      invalid_timestamp_logged_ = true;
      VEXO_ENGINE_LOG(2, video_source_node::kTag)
          << "invalid screen capture timestamp:" << frame->timestamp_us()
          << ", now:" << now_us;
    }
  }
  frame->set_side_data(video_source_node::kArrivalSideDataKey,
                       static_cast<uint64_t>(SteadyNowNs()));
  int64_t timestamp = timestamp_aligner_->TranslateTimestamp(
      frame->timestamp_us(), MonotonicNowUs());
  frame->set_timestamp_us(timestamp);
  if (last_format_log_us_ == 0 || timestamp - last_format_log_us_ >
                                      video_source_node::kFormatLogIntervalUs) {
    last_format_log_us_ = timestamp;
    VEXO_ENGINE_LOG(2, video_source_node::kTag)
        << "format => width: " << frame->width()
        << ", height: " << frame->height() << ", timestamp: " << timestamp;
  }
  // A sink may add or remove sinks (same thread, the mutex is recursive):
  // the delivery walks a snapshot. Every sink gets a shallow copy, the
  // last one of a taken frame the frame itself.
  if (take) {
    DeliverFrameToSinks(sinks_, owner, false);
    return;
  }
  std::unique_ptr<nbr::NBRVideoFrame> copy = frame->ShallowCopy();
  DeliverFrameToSinks(sinks_, &copy, false);
}

bool VideoSourceNode::PushVideoFrame(
    std::unique_ptr<nbr::NBRVideoFrame>* frame) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  int32_t kind = source_kind_.load();
  if (kind != kVideoSourceScreen && kind != kVideoSourceExternal)
    return false;
  NotePush();
  // The pushed frame is the node's: the last sink takes it as it is.
  std::unique_ptr<nbr::NBRVideoFrame> taken = std::move(*frame);
  DeliverFrame(&taken, true);
  return true;
}

void VideoSourceNode::NotePush() {
  if (!external_push_.load())
    return;
  int64_t previous = last_push_ms_.exchange(SteadyMs());
  if (previous != 0)
    return;
  if (!push_timer_.IsRunning()) {
    push_timer_.Start(self_.Guard([this] { CheckPushStall(); }),
                      push_timer_interval_ms_, false);
  }
  PublishPushState(true, 0);
}

void VideoSourceNode::CheckPushStall() {
  int64_t now = SteadyMs();
  int64_t last = last_push_ms_.load();
  if (last == 0 || last >= now || now - last < push_stall_threshold_ms_)
    return;
  PublishPushState(false, now - last);
  last_push_ms_ = 0;
}

void VideoSourceNode::PublishPushState(bool push, int64_t elapse_ms) {
  BusMessage(video_source_node::kMediaPushStateType, VEXO_FROM_HERE)
      .AddParam("media_type", MakeMediaTypeMessageValue(1))
      .AddParam("push", MakeBoolMessageValue(push))
      .AddParam("elapse", MakeInt64Param(elapse_ms))
      .Post(engine_);
}

bool VideoSourceNode::SetExternalPush(bool on) {
  bool previous = external_push_.exchange(on);
  if (on)
    return previous;
  PublishPushState(false, 0);
  last_push_ms_ = 0;
  if (push_timer_.IsRunning())
    push_timer_.Stop();
  return false;
}

void VideoSourceNode::SetExternalPushTimeout(int32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  push_stall_threshold_ms_ = ms;
}

}  // namespace vexo

namespace vexo {

InvokeTracer::InvokeTracer(const EngineContextRef& engine,
                           const char* api_name,
                           std::string parameter,
                           bool skip_report)
    : engine_(engine),
      skip_report_(skip_report),
      start_ms_(MonotonicNowMs()),
      api_name_(api_name),
      parameter_(std::move(parameter)) {}

InvokeTracer::~InvokeTracer() {
  int64_t elapsed = MonotonicNowMs() - start_ms_;
  if (!skip_report_) {
    std::string room_key;
    if (std::shared_ptr<EngineProperties> properties =
            GetEngineProperties(engine_))
      room_key = properties->GetRoomKey();
    ReportRtcInvokeStatus(engine_, room_key, parameter_, result_, api_name_,
                          std::string(), static_cast<int32_t>(elapsed));
  }
  VEXO_ENGINE_LOG(2, video_source_node::kTag)
      << "VideoCaptureLog:" << api_name_ << " param:" << parameter_
      << " elapse:" << elapsed << "ms.";
}

bool MapViewPointToFrame(const ViewPointGeometry& g,
                         float x,
                         float y,
                         float* xp,
                         float* yp) {
  if (g.view_width == 0 || g.view_height == 0 || g.target_width == 0 ||
      g.target_height == 0)
    return false;
  const float cw = static_cast<float>(g.target_width);
  const float ch = static_cast<float>(g.target_height);
  const float aspect = cw / ch;
  float va = 1.0f;
  float ca = 1.0f;
  if (g.render_mode != 3) {
    va = static_cast<float>(g.view_width) / static_cast<float>(g.view_height);
    ca = aspect;
  }
  if (y > 1.0f || x < 0.0f || x > 1.0f || y < 0.0f || va <= 0.0f || ca <= 0.0f)
    return false;
  const bool quarter = g.rotation == 90 || g.rotation == 270;
  if (quarter)
    ca = 1.0f / ca;
  float cap_w, cap_h, view_w, view_h;
  if (g.render_mode == 1) {
    cap_w = std::min(1.0f, ca);
    cap_h = ca > 1.0f ? 1.0f / ca : 1.0f;
    if (va > ca) {
      view_w = cap_w;
      view_h = cap_w / va;
    } else {
      view_h = cap_h;
      view_w = va * cap_h;
    }
  } else {
    view_w = std::min(1.0f, va);
    view_h = va > 1.0f ? 1.0f / va : 1.0f;
    if (ca > va) {
      cap_w = view_w;
      cap_h = view_w / ca;
    } else {
      cap_h = view_h;
      cap_w = view_h * ca;
    }
  }
  float px = (x - 0.5f) * view_w;
  float py = (0.5f - y) * view_h;
  if (std::fabs(px) > cap_w / 2 || std::fabs(py) > cap_h / 2)
    return false;
  if (g.mirrored)
    px = -px;
  const float theta = static_cast<float>(g.rotation) * 3.1415927f / 180.0f;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  float hw = cap_w / 2;
  float hh = cap_h / 2;
  if (quarter) {
    hw = cap_h / 2;
    hh = cap_w / 2;
  }
  if (g.frame_width == 0 || g.frame_height == 0)
    return false;
  const float u = std::fabs(c * px - s * py + hw) / (2 * hw);
  const float v = std::fabs(c * py + s * px - hh) / (2 * hh);
  const float frame_aspect =
      static_cast<float>(g.frame_width) / static_cast<float>(g.frame_height);
  if (aspect > frame_aspect) {
    *xp = u;
    *yp = ((cw / frame_aspect - ch) * 0.5f + v * ch) / (cw / frame_aspect);
  } else {
    *yp = v;
    *xp = ((frame_aspect * ch - cw) * 0.5f + u * cw) / (frame_aspect * ch);
  }
  return true;
}

ViewPointGeometry VideoSourceNode::CurrentViewGeometry() const {
  ViewPointGeometry g;
  g.view_width = state_->rendered_width.load();
  g.view_height = state_->rendered_height.load();
  g.target_width = state_->target_width.load();
  g.target_height = state_->target_height.load();
  g.rotation = state_->rendered_rotation.load();
  g.render_mode = state_->render_mode_in_use.load();
  g.mirrored = state_->preview_mirrored.load();
  g.frame_width = last_frame_width_.load();
  g.frame_height = last_frame_height_.load();
  return g;
}

std::shared_ptr<VideoCaptureSource> VideoSourceNode::CurrentSource() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return capture_source_;
}

template <typename T>
T VideoSourceNode::RunOnWorker(T fallback, std::function<T()> body) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return fallback;
  if (queue->IsCurrent())
    return body();
  T result = fallback;
  if (!queue->PostTaskAndWait(VEXO_FROM_HERE,
                              [&result, &body] { result = body(); }))
    return fallback;
  return result;
}

namespace video_source_node {

std::string FloatText(const char* label, float value) {
  std::ostringstream out;
  out << label << value;
  return out.str();
}

}  // namespace video_source_node

int32_t VideoSourceNode::SetCameraZoomRatio(float ratio) {
  return RunOnWorker<int32_t>(-1, [this, ratio] {
    InvokeTracer tracer(engine_, "SetCameraZoomRatio",
                        video_source_node::FloatText("zoom_ratio=", ratio),
                        true);
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    int32_t result = source ? source->set_camera_zoom_ratio(ratio) : -1;
    tracer.set_result(result);
    return result;
  });
}

float VideoSourceNode::GetCameraZoomMaxRatio() {
  return RunOnWorker<float>(1.0f, [this] {
    InvokeTracer tracer(engine_, "GetCameraZoomMaxRatio", std::string());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    float result = source ? source->get_camera_zoom_max_ratio() : 1.0f;
    tracer.set_result(static_cast<int32_t>(result));
    return result;
  });
}

bool VideoSourceNode::IsCameraZoomSupported() {
  return RunOnWorker<bool>(false, [this] {
    InvokeTracer tracer(engine_, "IsCameraZoomSupported", std::string());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    bool result = source && source->is_camera_zoom_supported();
    tracer.set_result(result ? 1 : 0);
    return result;
  });
}

bool VideoSourceNode::IsCameraTorchSupported() {
  return RunOnWorker<bool>(false, [this] {
    InvokeTracer tracer(engine_, "IsCameraTorchSupported", std::string());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    bool result = source && source->is_camera_torch_supported();
    tracer.set_result(result ? 1 : 0);
    return result;
  });
}

int32_t VideoSourceNode::SetCameraTorch(int32_t state) {
  return RunOnWorker<int32_t>(-1, [this, state] {
    InvokeTracer tracer(
        engine_, "SetCameraTorch",
        std::string("torch_state=") + (state == 1 ? "on" : "off"));
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    int32_t result = source ? source->enable_camera_torch(state == 1) : -1;
    tracer.set_result(result);
    return result;
  });
}

bool VideoSourceNode::IsCameraFocusPositionSupported() {
  return RunOnWorker<bool>(false, [this] {
    InvokeTracer tracer(engine_, "IsCameraFocusPositionSupported",
                        std::string());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    bool result = source && source->is_camera_focus_position_supported();
    tracer.set_result(result ? 1 : 0);
    return result;
  });
}

int32_t VideoSourceNode::SetCameraFocusPosition(float x, float y) {
  float xp = 0.0f;
  float yp = 0.0f;
  if (!MapViewPointToFrame(CurrentViewGeometry(), x, y, &xp, &yp)) {
    VEXO_ENGINE_LOG(2, video_source_node::kTag)
        << "SetCameraFocusPosition: position out of pic"
        << "x:" << x << ",y:" << y << ",xp:" << xp << ",yp:" << yp;
    return -1;
  }
  return RunOnWorker<int32_t>(-1, [this, x, y, xp, yp] {
    std::ostringstream text;
    text << "x=" << x << ",y=" << y;
    InvokeTracer tracer(engine_, "SetCameraFocusPosition", text.str());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    int32_t result = source ? source->set_camera_focus_position(xp, yp) : -1;
    tracer.set_result(result);
    return result;
  });
}

bool VideoSourceNode::IsCameraExposurePositionSupported() {
  return RunOnWorker<bool>(false, [this] {
    InvokeTracer tracer(engine_, "IsCameraExposurePositionSupported",
                        std::string());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    bool result = source && source->is_camera_exposure_position_supported();
    tracer.set_result(result ? 1 : 0);
    return result;
  });
}

int32_t VideoSourceNode::SetCameraExposurePosition(float x, float y) {
  float xp = 0.0f;
  float yp = 0.0f;
  if (!MapViewPointToFrame(CurrentViewGeometry(), x, y, &xp, &yp)) {
    VEXO_ENGINE_LOG(2, video_source_node::kTag)
        << "SetCameraExposurePosition: position out of pic"
        << "x:" << x << ",y:" << y << ",xp:" << xp << ",yp:" << yp;
    return -1;
  }
  return RunOnWorker<int32_t>(-1, [this, x, y, xp, yp] {
    std::ostringstream text;
    text << "x=" << x << ",y=" << y;
    InvokeTracer tracer(engine_, "SetCameraExposurePosition", text.str());
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    int32_t result = source ? source->set_camera_exposure_position(xp, yp) : -1;
    tracer.set_result(result);
    return result;
  });
}

int32_t VideoSourceNode::SetCameraExposureCompensation(float value) {
  return RunOnWorker<int32_t>(-1, [this, value] {
    InvokeTracer tracer(engine_, "SetCameraExposureCompensation",
                        video_source_node::FloatText("val=", value));
    std::shared_ptr<VideoCaptureSource> source = CurrentSource();
    int32_t result =
        source ? source->set_camera_exposure_compensation(value) : -1;
    tracer.set_result(result);
    return result;
  });
}

}  // namespace vexo
