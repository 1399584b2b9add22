#include "engine/video_source/video_input_pipeline_stats.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/media_device_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"

namespace vexo {

namespace pipeline_stats {

constexpr const char* kTag = "Talv";
constexpr int32_t kCaptureSessionStartType = 0x10023;
constexpr int32_t kMediaDeviceErrorType = 0x10022;

// The four characters after the first `tag` in `text`, or empty.
std::string FourAfter(const std::string& text, const char* tag) {
  size_t at = text.find(tag);
  if (at == std::string::npos)
    return std::string();
  at += std::char_traits<char>::length(tag);
  if (text.size() < at + 4)
    return std::string();
  return text.substr(at, 4);
}

}  // namespace pipeline_stats

VideoInputPipelineStats::VideoInputPipelineStats(const EngineContextRef& engine)
    : self_(this), engine_(engine) {}

VideoInputPipelineStats::~VideoInputPipelineStats() {
  // A queued time-out finds the holder cleared and does nothing.
  self_.Reset();
}

int64_t VideoInputPipelineStats::NowMs() const {
  return clock_ ? clock_() : WallClockNowMs();
}

bool VideoInputPipelineStats::HasWorkerQueue() {
  if (poster_)
    return true;
  return !engine_.GetWorkerQueue().expired();
}

int32_t VideoInputPipelineStats::ErrorClass(int32_t error_type) {
  switch (error_type) {
    case -1000:
      return 1;
    case -1001:
      return 2;
    case -1004:
      return 5;
    case -1003:
      return 4;
    default:
      return 3;
  }
}

std::string VideoInputPipelineStats::DeriveModelFromId(
    const std::string& device_id) {
  std::string upper = device_id;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string vendor = pipeline_stats::FourAfter(upper, "VID_");
  if (upper.find("VID_") == std::string::npos)
    vendor = pipeline_stats::FourAfter(upper, "VEN_");
  std::string product = pipeline_stats::FourAfter(upper, "PID_");
  if (upper.find("PID_") == std::string::npos)
    product = pipeline_stats::FourAfter(upper, "DEV_");
  if (!vendor.empty() && !product.empty())
    return vendor + "_" + product;
  return device_id;
}

void VideoInputPipelineStats::DeriveModel() {
  if (!model_.empty())
    return;
  model_ = DeriveModelFromId(device_id_);
}

VideoCaptureEventArgs VideoInputPipelineStats::FillCaptureEvent() {
  VideoCaptureEventArgs args;
  args.capture_session_id = capture_session_id_;
  args.media_device_id = device_id_;
  args.media_device_name = device_name_;
  args.model = model_;
  args.device_class = 2;
  args.elapsed_ms = NowMs() - start_ms_;
  return args;
}

void VideoInputPipelineStats::CancelTimeout() {
  if (canceller_) {
    canceller_(timeout_task_id_);
  } else if (std::shared_ptr<TaskQueue> queue =
                 engine_.GetWorkerQueue().lock()) {
    queue->CancelTask(timeout_task_id_);
  }
  timeout_task_id_ = 0;
}

void VideoInputPipelineStats::OnStart(
    const VideoCaptureDeviceDescription& device) {
  if (!HasWorkerQueue()) {
    VEXO_ENGINE_LOG(4, pipeline_stats::kTag)
        << "task queue of this rtc instance is null!";
    return;
  }
  if (!capture_session_id_.empty()) {
    VEXO_ENGINE_LOG(4, pipeline_stats::kTag)
        << "last video capture session not finished:" << capture_session_id_;
    return;
  }
  device_id_ = device.device_id;
  device_name_ = device.device_name;
  model_ = device.model;
  device_flags_[0] = device.flag_a;
  device_flags_[1] = device.flag_b;
  DeriveModel();
  timeout_task_id_ = TaskQueue::NextTaskId();
  capture_session_id_ = CreateRandomHexString32();

  BusMessage(pipeline_stats::kCaptureSessionStartType, VEXO_FROM_HERE)
      .AddParam("media_type", MakeMediaTypeMessageValue(1))
      .AddParam("capture_session_id", MakeTextParam(capture_session_id_))
      .Post(engine_);

  start_ms_ = NowMs();
  finished_ = false;

  std::function<void()> timeout = self_.Guard([this] { _OnTimeout(); });
  if (poster_) {
    poster_(kTimeoutNs, std::move(timeout), timeout_task_id_);
  } else if (std::shared_ptr<TaskQueue> queue =
                 engine_.GetWorkerQueue().lock()) {
    queue->PostDelayedTask(VEXO_FROM_HERE, kTimeoutNs, std::move(timeout),
                           timeout_task_id_);
  }

  VideoCaptureEventArgs args = FillCaptureEvent();
  args.kind = 0;
  ReportDarEvuroCaptureEvent(engine_, args);
}

void VideoInputPipelineStats::OnCaptureStarted() {
  VideoCaptureEventArgs args = FillCaptureEvent();
  args.kind = 2;
  ReportDarEvuroCaptureEvent(engine_, args);
}

void VideoInputPipelineStats::OnStopRequested() {
  VideoCaptureEventArgs args = FillCaptureEvent();
  args.kind = 4;
  ReportDarEvuroCaptureEvent(engine_, args);
}

void VideoInputPipelineStats::OnFirstFrame(int64_t frame_ms) {
  if (finished_)
    return;
  finished_ = true;
  CancelTimeout();
  VideoCaptureEventArgs args = FillCaptureEvent();
  args.kind = 1;
  args.result = 0;
  args.elapsed_ms = frame_ms - start_ms_;
  ReportDarEvuroCaptureEvent(engine_, args);
}

void VideoInputPipelineStats::OnCaptureError(int32_t error_type,
                                             int32_t code,
                                             const std::string& message) {
  VideoCaptureEventArgs args = FillCaptureEvent();
  args.error_code = code;
  std::string text = message;
  if (text.empty()) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%x ", static_cast<unsigned>(code));
    text = std::string(buffer) +
           (code != 0 ? "unknown system error." : "success.");
  }
  args.message = text;
  args.result = ErrorClass(error_type);
  args.kind = 3;
  if (!finished_) {
    finished_ = true;
    CancelTimeout();
    args.kind = 1;
  }
  ReportDarEvuroCaptureEvent(engine_, args);
}

void VideoInputPipelineStats::OnStopped() {
  if (capture_session_id_.empty()) {
    VEXO_ENGINE_LOG(4, pipeline_stats::kTag) << "invalid stopped event.";
    return;
  }
  VideoCaptureEventArgs args = FillCaptureEvent();
  args.kind = 5;
  ReportDarEvuroCaptureEvent(engine_, args);
  if (!finished_) {
    finished_ = true;
    CancelTimeout();
    args.kind = 1;
    args.result = 7;
    ReportDarEvuroCaptureEvent(engine_, args);
  }
  capture_session_id_.clear();
}

void VideoInputPipelineStats::_OnTimeout() {
  if (finished_) {
    VEXO_ENGINE_LOG(3, pipeline_stats::kTag)
        << "invalid timeout event for video capture session:"
        << capture_session_id_;
    return;
  }
  finished_ = true;
  VideoCaptureEventArgs args = FillCaptureEvent();
  args.kind = 1;
  args.result = 6;
  ReportDarEvuroCaptureEvent(engine_, args);

  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(69))
      .AddParam("id", MakeTextParam(device_id_))
      .AddParam("type", MakeDeviceTypeMessageValue(3))
      .AddParam("state", MakeDeviceStateMessageValue(3))
      .AddParam("error", MakeDeviceErrorMessageValue(3))
      .Post(engine_);
  BusMessage(pipeline_stats::kMediaDeviceErrorType, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(109))
      .AddParam("device_type", MakeIntParam(3))
      .AddParam("device_id", MakeTextParam(device_id_))
      .AddParam("error_code", MakeErrorCodeMessageValue(-3005))
      .Post(engine_);
}

}  // namespace vexo
