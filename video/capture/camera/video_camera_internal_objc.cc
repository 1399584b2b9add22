#include "video/capture/camera/video_camera_internal_objc.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {

namespace video_camera_internal {

// The four characters of a pixel code, highest-order first.
std::string FourCharCode(uint32_t code) {
  std::string text(4, ' ');
  text[0] = static_cast<char>((code >> 24) & 0xFF);
  text[1] = static_cast<char>((code >> 16) & 0xFF);
  text[2] = static_cast<char>((code >> 8) & 0xFF);
  text[3] = static_cast<char>(code & 0xFF);
  return text;
}

// The media time 1/n as the camera sets it: 10000 / (n * 10000).
CMTime FrameDurationOf(int32_t n) {
  return CMTimeMake(10000, n * 10000);
}

}  // namespace video_camera_internal

void VideoCaptureLog(const VideoCaptureLogLine& line) {
  static const SourceLocation kLocation("video_camera_internal_objc", 0);
  const std::string text = line.text.str();
  if (line.valid) {
    std::shared_ptr<EngineProperties> properties =
        GetEngineProperties(line.engine);
    if (!properties) {
      EngineLogMessage(kEngineLogWarning, kLocation, "~CamLogger", "Talv")
          << "[VideoCaptureLog]"
          << "can't get logsdk or config";
    } else {
      ReportRtcInvokeStatus(line.engine, properties->GetRoomKey(), text, 0,
                            "VideoCaptureLog", "", 0);
    }
  } else {
    EngineLogMessage(kEngineLogWarning, kLocation, "~CamLogger", "Talv")
        << "[VideoCaptureLog]"
        << "inst is invalid.";
  }
  if (line.severity >= kEngineLogInfo && line.severity <= kEngineLogError) {
    EngineLogMessage(line.severity, kLocation, "~CamLogger", "Talv")
        << "[VideoCaptureLog]" << text;
  }
}

std::shared_ptr<VideoCameraInternalObjc>
VideoCameraInternalObjc::init_with_dev_id(
    const std::string& dev_id,
    const std::shared_ptr<TaskQueue>& queue,
    const EngineContextRef& ctx) {
  return std::shared_ptr<VideoCameraInternalObjc>(
      new VideoCameraInternalObjc(dev_id, queue, ctx));
}

VideoCameraInternalObjc::VideoCameraInternalObjc(
    const std::string& dev_id,
    const std::shared_ptr<TaskQueue>& queue,
    const EngineContextRef& ctx)
    : dev_id_(dev_id), disp_queue_(queue), ctx_(ctx) {
  last_AE_pt_ = AVPoint{0.5, 0.5};
}

VideoCameraInternalObjc::~VideoCameraInternalObjc() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void VideoCameraInternalObjc::Log(int32_t severity, const std::string& text) {
  VideoCaptureLogLine line(ctx_, callback_ != nullptr, severity);
  line.text << text;
  VideoCaptureLog(line);
}

void VideoCameraInternalObjc::SystemLog(const std::string& text) {
  if (system_log_)
    system_log_(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

int64_t VideoCameraInternalObjc::NowMs() {
  return now_ms_ ? now_ms_() : MonotonicNowMs();
}

void VideoCameraInternalObjc::ReportError(int32_t code,
                                          int32_t sub_code,
                                          const std::string& text) {
  if (evt_observer_)
    evt_observer_->on_capture_error(code, sub_code, text);
}

void VideoCameraInternalObjc::uninit_video_capture() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  destroying_ = true;
}

void VideoCameraInternalObjc::set_callback(NBRVideoSourceCallback* callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  callback_ = destroying_ ? nullptr : callback;
}

void VideoCameraInternalObjc::set_event_observer(
    NBRVideoCaptureEventObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  evt_observer_ = destroying_ ? nullptr : observer;
}

void VideoCameraInternalObjc::start_with_cap(
    NBRVideoCaptureCapability capability) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (running_)
    return;
  if (dev_id_.empty()) {
    Log(kEngineLogError, "empty device id!");
    ReportError(kVideoCaptureErrorDeviceNotFound, -43, "empty device id");
    return;
  }
  Log(kEngineLogInfo, "now starting capture. id=" + dev_id_);
  if (static_cast<uint32_t>(capability.max_fps) >= 121) {
    Log(kEngineLogError,
        "Unexpected max framerate: " + std::to_string(capability.max_fps));
    ReportError(kVideoCaptureErrorNotSupported, kVideoCaptureNoPlatformCode,
                "unexpected framerate");
    return;
  }
  if (capability.width < 0 || capability.width > 4000 ||
      static_cast<uint32_t>(capability.height) > 4000) {
    Log(kEngineLogError, "Unexpected max resolution, width: " +
                             std::to_string(capability.width) +
                             ", height: " + std::to_string(capability.height));
    ReportError(kVideoCaptureErrorNotSupported, kVideoCaptureNoPlatformCode,
                "unexpected resolution");
    return;
  }
  capability_ = capability;
  capture_session_ = AVCaptureSession::Create();

  std::shared_ptr<AVCaptureDevice> device;
  for (const auto& candidate :
       AVCaptureDeviceDevicesWithMediaType(AVMediaType::kVideo)) {
    if (candidate->uniqueID() == dev_id_)
      device = candidate;
  }
  if (!device) {
    Log(kEngineLogError,
        "can not find target camera width unique id: " + dev_id_);
    ReportError(kVideoCaptureErrorDeviceNotFound, -43, "device not found");
    return;
  }
  capture_device_ = device;

  NSError error;
  capture_input_ =
      AVCaptureDeviceInput::deviceInputWithDevice(capture_device_, &error);
  if (!capture_input_) {
    const std::string reason = error.localizedFailureReason.empty()
                                   ? std::string("null")
                                   : error.localizedFailureReason;
    Log(kEngineLogError, "deviceInputWithDevice error:" + reason);
    if (error.code == kCameraNotAuthorizedError) {
      ReportError(kVideoCaptureErrorPermissionDenied,
                  static_cast<int32_t>(kCameraNotAuthorizedError), reason);
    } else {
      ReportError(kVideoCaptureErrorOther, static_cast<int32_t>(error.code),
                  reason);
    }
    return;
  }
  if (!capture_session_->canAddInput(capture_input_)) {
    Log(kEngineLogError, "AVCaptureSession addInput failed.");
    ReportError(kVideoCaptureErrorOther, kVideoCaptureNoPlatformCode,
                "addInput failed");
    return;
  }
  capture_session_->addInput(capture_input_);

  NSError lock_error;
  if (!capture_device_->lockForConfiguration(&lock_error)) {
    Log(kEngineLogError,
        "lockForConfiguration error:" + lock_error.localizedDescription);
    ReportError(kVideoCaptureErrorOther, static_cast<int32_t>(lock_error.code),
                lock_error.localizedDescription);
    return;
  }
  config_capture_format();
  capture_device_->unlockForConfiguration();

  if (capability_.enable_face_ae)
    last_AE_time_ = CMTimeMake(0, 1);

  capture_output_ = std::make_shared<AVCaptureVideoDataOutput>();
  AVVideoSettings settings;
  settings.pixel_format = kCameraPixelFormat420v;
  if (std::optional<AVCaptureDeviceFormat> active =
          capture_device_->activeFormat()) {
    settings.width = active->width;
    settings.height = active->height;
  }
  settings.scaling_mode = kAVVideoScalingModeResizeAspectFill;
  capture_output_->setVideoSettings(settings);
  capture_output_->setSampleBufferDelegate(shared_from_this(), disp_queue_);
  if (!capture_session_->canAddOutput(capture_output_)) {
    Log(kEngineLogError, "can not add output to AVCaptureSession");
    ReportError(kVideoCaptureErrorOther, kVideoCaptureNoPlatformCode,
                "addOutput failed");
    return;
  }
  capture_session_->addOutput(capture_output_);

  std::weak_ptr<VideoCameraInternalObjc> weak = shared_from_this();
  auto handler = [weak](const NSNotification& notification) {
    if (auto self = weak.lock())
      self->onNotification(notification);
  };
  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
  center.addObserver(this, handler, kAVCaptureSessionRuntimeErrorNotification,
                     capture_session_.get());
  center.addObserver(this, handler,
                     kAVCaptureSessionDidStartRunningNotification,
                     capture_session_.get());
  center.addObserver(this, handler, kAVCaptureDeviceWasDisconnectedNotification,
                     capture_device_.get());

  std::shared_ptr<AVCaptureSession> session = capture_session_;
  std::shared_ptr<AVCaptureDevice> locked_device = capture_device_;
  disp_queue_->PostTask(VEXO_FROM_HERE, [weak, session, locked_device] {
    NSError ignored;
    const bool locked = locked_device->lockForConfiguration(&ignored);
    session->startRunning();
    if (locked)
      locked_device->unlockForConfiguration();
    if (auto self = weak.lock()) {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      self->running_ = true;
    }
  });
}

void VideoCameraInternalObjc::config_capture_format() {
  using video_camera_internal::FourCharCode;
  const std::vector<AVCaptureDeviceFormat>& formats =
      capture_device_->formats();
  int best = -1;
  int64_t best_distance = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < formats.size(); ++i) {
    const AVCaptureDeviceFormat& format = formats[i];
    std::ostringstream line;
    line << "format[" << i << "]: " << format.width << "x" << format.height
         << " " << FourCharCode(format.media_subtype);
    Log(kEngineLogInfo, line.str());
    const int64_t distance =
        std::llabs(static_cast<int64_t>(capability_.width) - format.width) +
        std::llabs(static_cast<int64_t>(capability_.height) - format.height);
    if (distance < best_distance ||
        (distance == best_distance &&
         format.media_subtype == kCameraPixelFormat420v)) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  // A device without formats keeps its active format and frame durations.
  if (best < 0)
    return;
  const AVCaptureDeviceFormat& chosen = formats[best];
  {
    std::ostringstream line;
    line << "selected best format[" << best << "]: " << chosen.width << "x"
         << chosen.height << " " << FourCharCode(chosen.media_subtype)
         << ". (req=" << capability_.width << "x" << capability_.height << "@"
         << capability_.max_fps << ")";
    Log(kEngineLogInfo, line.str());
  }
  capture_device_->setActiveFormat(best);

  const AVFrameRateRange* best_range = nullptr;
  double best_gap = 0;
  for (const AVFrameRateRange& range : chosen.videoSupportedFrameRateRanges) {
    std::ostringstream line;
    line << "range[" << range.minFrameRate << ", " << range.maxFrameRate
         << "] ";
    Log(kEngineLogInfo, line.str());
    const double gap = std::fabs(range.maxFrameRate - capability_.max_fps);
    if (!best_range || gap < best_gap) {
      best_range = &range;
      best_gap = gap;
    }
  }
  if (!best_range)
    return;
  {
    std::ostringstream line;
    line << "best frame rate range[" << best_range->minFrameRate << ","
         << best_range->maxFrameRate << "] for " << capability_.max_fps
         << ", enable_dynamic_fps: " << (capability_.enable_dynamic_fps ? 1 : 0)
         << ", min_dynamic_fps: " << capability_.min_dynamic_fps;
    Log(kEngineLogInfo, line.str());
  }
  const double f = static_cast<double>(capability_.max_fps);
  const double d = static_cast<double>(capability_.min_dynamic_fps);
  const double rmin = best_range->minFrameRate;
  const double rmax = best_range->maxFrameRate;
  const bool dynamic = capability_.enable_dynamic_fps;
  using video_camera_internal::FrameDurationOf;
  CMTime min_duration;
  CMTime max_duration;
  if (rmin <= f && f <= rmax) {
    min_duration = FrameDurationOf(capability_.max_fps);
    if (!dynamic || d >= f)
      max_duration = FrameDurationOf(capability_.max_fps);
    else if (rmin > d)
      max_duration = best_range->maxFrameDuration;
    else
      max_duration = FrameDurationOf(capability_.min_dynamic_fps);
  } else if (f > rmax) {
    min_duration = best_range->minFrameDuration;
    if (dynamic && rmax > d) {
      max_duration = rmin > d ? best_range->maxFrameDuration
                              : FrameDurationOf(capability_.min_dynamic_fps);
    } else {
      max_duration = best_range->minFrameDuration;
    }
  } else {
    min_duration = best_range->maxFrameDuration;
    max_duration = best_range->maxFrameDuration;
  }
  capture_device_->setActiveVideoMinFrameDuration(min_duration);
  capture_device_->setActiveVideoMaxFrameDuration(max_duration);
}

void VideoCameraInternalObjc::stop() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  stop_internal();
  if (evt_observer_)
    evt_observer_->on_capture_stopped();
}

void VideoCameraInternalObjc::stop_internal() {
  running_ = false;
  callback_ = nullptr;
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (capture_session_) {
    if (capture_output_)
      capture_output_->setSampleBufferDelegate(nullptr, nullptr);
    if (capture_session_->isRunning())
      capture_session_->stopRunning();
    if (capture_input_)
      capture_session_->removeInput(capture_input_);
    if (capture_output_)
      capture_session_->removeOutput(capture_output_);
    capture_session_.reset();
  }
}

void VideoCameraInternalObjc::onNotification(
    const NSNotification& notification) {
  std::weak_ptr<VideoCameraInternalObjc> weak = shared_from_this();
  disp_queue_->PostTask(VEXO_FROM_HERE, [weak, notification] {
    if (auto self = weak.lock())
      self->HandleNotification(notification);
  });
}

void VideoCameraInternalObjc::HandleNotification(
    const NSNotification& notification) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (notification.name == kAVCaptureSessionDidStartRunningNotification) {
    Log(kEngineLogInfo,
        "AVCaptureSessionDidStartRunningNotification received!");
    if (running_)
      applyCamControls();
    running_ = true;
    Log(kEngineLogInfo,
        "capture has started! id=" + dev_id_ + "capture name = " +
            (capture_device_ ? capture_device_->localizedName() : ""));
    if (evt_observer_)
      evt_observer_->on_capture_started();
  } else if (notification.name == kAVCaptureSessionRuntimeErrorNotification) {
    const NSError error = notification.error.value_or(NSError());
    Log(kEngineLogError,
        "AVCaptureSessionRuntimeErrorNotification received! code=" +
            std::to_string(error.code) + " msg:" + error.localizedDescription);
    if (running_ && evt_observer_) {
      ReportError(kVideoCaptureErrorOther, static_cast<int32_t>(error.code),
                  error.localizedDescription);
      stop_internal();
    }
  } else if (notification.name == kAVCaptureDeviceWasDisconnectedNotification) {
    Log(kEngineLogError,
        "AVCaptureDeviceWasDisconnectedNotification received!");
    ReportError(kVideoCaptureErrorDeviceGone, kVideoCaptureNoPlatformCode,
                "device disconnected");
    stop_internal();
  }
}

void VideoCameraInternalObjc::captureOutput(
    AVCaptureVideoDataOutput* /*output*/,
    const CMSampleBuffer* sample_buffer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!capture_session_ || !capture_session_->isRunning()) {
    Log(kEngineLogError, "capture output, capture_session_ is not running");
    return;
  }
  if (!callback_)
    return;
  if (NowMs() - last_FD_time_ > 1000 && last_AE_pt_.x != 0.5 &&
      last_AE_pt_.y != 0.5) {
    SystemLog("face AE: no face detected, retset interest point to (0.5, 0.5)");
    updateExposurePointOfInterest(AVPoint{0.5, 0.5});
  }
  nbr::CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(sample_buffer);
  if (!pixels)
    return;
  const double seconds =
      CMTimeGetSeconds(CMSampleBufferGetPresentationTimeStamp(sample_buffer));
  auto memory = std::make_unique<nbr::NBRCVPixelBufferMemory>(pixels);
  auto frame = std::make_unique<nbr::NBRVideoFrame>(memory->pixel_format());
  frame->set_width(static_cast<int32_t>(nbr::CVPixelBufferGetWidth(pixels)));
  frame->set_height(static_cast<int32_t>(nbr::CVPixelBufferGetHeight(pixels)));
  frame->set_rotation(0);
  const int64_t timestamp_ns = static_cast<int64_t>(seconds * 1e9);
  frame->set_timestamp_ns(timestamp_ns);
  frame->set_side_data(kVideoCaptureTimestampKey,
                       static_cast<uint64_t>(timestamp_ns));
  frame->append_memory(std::move(memory));
  callback_->on_frame(&frame);
}

void VideoCameraInternalObjc::captureOutputMetadata(
    const std::vector<AVMetadataFaceObject>& faces) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int64_t now = NowMs();
  if (now - last_FD_time_ > 1000) {
    SystemLog("face detected for AE: cnt=" + std::to_string(faces.size()));
  }
  last_FD_time_ = now;
  if (faces.empty())
    return;
  float best_area = 0;
  AVMetadataFaceObject pick;
  pick.time = CMTimeMake(0, 1);
  bool picked = false;
  for (const AVMetadataFaceObject& face : faces) {
    const float area = static_cast<float>(face.width * face.height);
    if (area > best_area) {
      best_area = area;
      pick = face;
      picked = true;
    }
  }
  if (!picked)
    return;
  if (CMTimeGetSeconds(CMTimeSubtract(pick.time, last_AE_time_)) < 1.0)
    return;
  last_AE_time_ = pick.time;
  const float cx = static_cast<float>(pick.x + pick.width * 0.5);
  const float cy = static_cast<float>(pick.y + pick.height * 0.5);
  const float dx = cx - static_cast<float>(last_AE_pt_.x);
  const float dy = cy - static_cast<float>(last_AE_pt_.y);
  if (std::sqrt(dx * dx + dy * dy) < 0.033f)
    return;
  updateExposurePointOfInterest(AVPoint{cx, cy});
}

bool VideoCameraInternalObjc::updateExposurePointOfInterest(
    const AVPoint& point) {
  if (!capture_device_)
    return false;
  NSError error;
  if (!capture_device_->lockForConfiguration(&error)) {
    Log(kEngineLogError,
        "FaceAE in updateExposurePointOfInterest, lockForConfiguration "
        "error:" +
            error.localizedDescription);
    return false;
  }
  if (capture_device_->isExposurePointOfInterestSupported()) {
    last_AE_pt_ = point;
    capture_device_->setExposurePointOfInterest(point);
    capture_device_->setExposureMode(
        kAVCaptureExposureModeContinuousAutoExposure);
    char text[96];
    std::snprintf(text, sizeof(text),
                  "face AE set interest point to %1.4f, %1.4f", point.x,
                  point.y);
    SystemLog(text);
  }
  capture_device_->unlockForConfiguration();
  return true;
}

void VideoCameraInternalObjc::applyCamControls() {}

int32_t VideoCameraInternalObjc::set_camera_zoom_ratio(float /*ratio*/) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return -1;
}

float VideoCameraInternalObjc::get_camera_zoom_max_ratio() {
  return 1.0f;
}

bool VideoCameraInternalObjc::is_camera_zoom_supported() {
  return false;
}

bool VideoCameraInternalObjc::is_camera_torch_supported() {
  return capture_device_ && capture_device_->isTorchAvailable();
}

int32_t VideoCameraInternalObjc::enable_camera_torch(bool /*enable*/) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return is_camera_torch_supported() ? 0 : -1;
}

int32_t VideoCameraInternalObjc::enable_follow_gravity(bool /*enable*/) {
  return -1;
}

int32_t VideoCameraInternalObjc::get_ui_orientation() {
  return 0;
}

int32_t VideoCameraInternalObjc::get_device_orientation() {
  return 0;
}

void VideoCameraInternalObjc::SetSystemLogSinkForTesting(SystemLogSink sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  system_log_ = std::move(sink);
}

void VideoCameraInternalObjc::SetClockForTesting(
    std::function<int64_t()> now_ms) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  now_ms_ = std::move(now_ms);
}

std::shared_ptr<AVCaptureSession>
VideoCameraInternalObjc::session_for_testing() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return capture_session_;
}

bool VideoCameraInternalObjc::running_for_testing() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return running_;
}

AVPoint VideoCameraInternalObjc::last_ae_point_for_testing() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return last_AE_pt_;
}

}  // namespace vexo
