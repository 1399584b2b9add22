#include "video/capture/desktop/screen_capturer_av_helper.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "video/capture/desktop/av_capture_screen_input.h"

namespace vexo {

namespace screen_capturer_av_helper_internal {
constexpr char kTag[] = "ScreenCapture";
}  // namespace screen_capturer_av_helper_internal

std::shared_ptr<AVCaptureScreenInput> ScreenCapturerAVHelpr::MakeInput(
    const InputConfig& config) {
  std::shared_ptr<AVCaptureScreenInput> input =
      AVCaptureScreenInput::initWithDisplayID(config.display_id);
  if (!input)
    return nullptr;
  input->setMinFrameDuration(CMTimeMake(1, config.fps));
  input->setScaleFactor(config.scale_factor);
  input->setCapturesCursor(config.capture_cursor);
  return input;
}

void ScreenCapturerAVHelpr::LogConfig(const char* operation,
                                      const InputConfig& config) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, operation,
                   screen_capturer_av_helper_internal::kTag)
      << "update av session config, fps:" << config.fps
      << ", scale:" << config.scale_factor
      << "cursor:" << (config.capture_cursor ? 1 : 0);
}

std::shared_ptr<ScreenCapturerAVHelpr> ScreenCapturerAVHelpr::initWithCallback(
    FrameCallback on_frame,
    RuntimeErrorCallback on_error,
    const InputConfig* config) {
  static const char kOperation[] =
      "-[ScreenCapturerAVHelpr initWithCallback:::]";
  using screen_capturer_av_helper_internal::kTag;
  std::shared_ptr<ScreenCapturerAVHelpr> helper(new ScreenCapturerAVHelpr());
  helper->onFrameCallback = std::move(on_frame);
  helper->onRuntimeErrorCallbaclk = std::move(on_error);
  helper->capture_session_ = AVCaptureSession::Create();
  if (!helper->capture_session_) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, kOperation, kTag)
        << "fail to alloc AVCaptureSession.";
    return nullptr;
  }
  const InputConfig input_config = config ? *config : InputConfig();
  std::shared_ptr<AVCaptureScreenInput> input = MakeInput(input_config);
  if (!helper->capture_session_->canAddInput(input)) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, kOperation, kTag)
        << "fail to add input to AVCaptureSession.";
    return nullptr;
  }
  helper->capture_session_->addInput(input);
  LogConfig(kOperation, input_config);

  auto output = std::make_shared<AVCaptureVideoDataOutput>();
  AVVideoSettings settings;
  settings.pixel_format = nbr::kCVPixelFormatType_32BGRA;
  output->setVideoSettings(settings);
  if (!helper->capture_session_->canAddOutput(output)) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, kOperation, kTag)
        << "fail to add output to AVCaptureSession.";
    return nullptr;
  }
  helper->capture_session_->addOutput(output);
  helper->queue_ = std::make_shared<TaskQueue>();
  helper->queue_->Start();
  std::weak_ptr<ScreenCapturerAVHelpr> weak = helper;
  NSNotificationCenter::defaultCenter().addObserver(
      helper.get(),
      [weak](const NSNotification& notification) {
        if (auto self = weak.lock())
          self->onAVCaptureError(notification);
      },
      kAVCaptureSessionRuntimeErrorNotification,
      helper->capture_session_.get());
  return helper;
}

ScreenCapturerAVHelpr::~ScreenCapturerAVHelpr() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (queue_)
    queue_->Stop(true);
}

bool ScreenCapturerAVHelpr::StartCapture() {
  if (!capture_session_)
    return false;
  std::shared_ptr<AVCaptureVideoDataOutput> output =
      capture_session_->firstOutput();
  if (!output || !queue_)
    return false;
  output->setSampleBufferDelegate(shared_from_this(), queue_);
  std::shared_ptr<AVCaptureSession> session = capture_session_;
  queue_->PostTask(VEXO_FROM_HERE, [session] {
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE,
                     "-[ScreenCapturerAVHelpr StartCapture]_block_invoke",
                     screen_capturer_av_helper_internal::kTag)
        << "start running av session.";
    session->startRunning();
  });
  return true;
}

bool ScreenCapturerAVHelpr::StopCapture() {
  if (!capture_session_)
    return false;
  if (std::shared_ptr<AVCaptureVideoDataOutput> output =
          capture_session_->firstOutput()) {
    output->setSampleBufferDelegate(nullptr, nullptr);
  }
  std::shared_ptr<AVCaptureSession> session = capture_session_;
  auto stop = [session] {
    static const char kOperation[] =
        "-[ScreenCapturerAVHelpr StopCapture]_block_invoke";
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, kOperation,
                     screen_capturer_av_helper_internal::kTag)
        << "stop running av session";
    session->stopRunning();
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, kOperation,
                     screen_capturer_av_helper_internal::kTag)
        << "stop running av session finished.";
  };
  // After Dealloc the queue is gone: the session is stopped right here.
  if (!queue_ || !queue_->PostTaskAndWait(VEXO_FROM_HERE, stop))
    stop();
  return true;
}

bool ScreenCapturerAVHelpr::UpdateConfig(InputConfig config) {
  static const char kOperation[] = "-[ScreenCapturerAVHelpr UpdateConfig:]";
  LogConfig(kOperation, config);
  capture_session_->beginConfiguration();
  if (std::shared_ptr<AVCaptureScreenInput> old =
          capture_session_->screenInput()) {
    capture_session_->removeInput(old);
  }
  std::shared_ptr<AVCaptureScreenInput> input = MakeInput(config);
  if (capture_session_->canAddInput(input)) {
    capture_session_->addInput(input);
    capture_session_->commitConfiguration();
    return true;
  }
  EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, kOperation,
                   screen_capturer_av_helper_internal::kTag)
      << "fail to add input to AVCaptureSession, stop capture.";
  StopCapture();
  return false;
}

void ScreenCapturerAVHelpr::Dealloc() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (queue_) {
    queue_->Stop(true);
    queue_.reset();
  }
}

void ScreenCapturerAVHelpr::captureOutput(AVCaptureVideoDataOutput* /*output*/,
                                          const CMSampleBuffer* sample_buffer) {
  if (onFrameCallback)
    onFrameCallback(sample_buffer);
}

void ScreenCapturerAVHelpr::onAVCaptureError(
    const NSNotification& notification) {
  const NSError error = notification.error.value_or(NSError());
  if (onRuntimeErrorCallbaclk) {
    onRuntimeErrorCallbaclk(static_cast<int>(error.code),
                            error.localizedDescription);
  }
}

}  // namespace vexo
