#include "video/capture/camera/av_foundation.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "video/capture/desktop/av_capture_screen_input.h"

namespace vexo {

namespace av_foundation_internal {

struct DeviceList {
  std::mutex mutex;
  std::vector<std::shared_ptr<AVCaptureDevice>> devices;
};
DeviceList& Devices() {
  static DeviceList* list = new DeviceList();
  return *list;
}

struct SessionClock {
  std::mutex mutex;
  int64_t now_ns = 0;
  std::vector<std::weak_ptr<AVCaptureSession>> sessions;
  AVCaptureSessionFaults faults;
};
SessionClock& Clock() {
  static SessionClock* clock = new SessionClock();
  return *clock;
}

}  // namespace av_foundation_internal

const char kAVCaptureSessionRuntimeErrorNotification[] =
    "AVCaptureSessionRuntimeErrorNotification";
const char kAVCaptureSessionDidStartRunningNotification[] =
    "AVCaptureSessionDidStartRunningNotification";
const char kAVCaptureDeviceWasConnectedNotification[] =
    "AVCaptureDeviceWasConnectedNotification";
const char kAVCaptureDeviceWasDisconnectedNotification[] =
    "AVCaptureDeviceWasDisconnectedNotification";
const char kAVVideoScalingModeResizeAspectFill[] =
    "AVVideoScalingModeResizeAspectFill";

CMTime CMTimeMake(int64_t value, int32_t timescale) {
  CMTime time;
  time.value = value;
  time.timescale = timescale;
  time.flags = kCMTimeFlags_Valid;
  return time;
}

double CMTimeGetSeconds(const CMTime& time) {
  if (time.timescale == 0)
    return 0.0;
  return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

CMTime CMTimeSubtract(const CMTime& a, const CMTime& b) {
  if (a.timescale == b.timescale)
    return CMTimeMake(a.value - b.value, a.timescale);
  // Common timescale in nanoseconds.
  const double seconds = CMTimeGetSeconds(a) - CMTimeGetSeconds(b);
  return CMTimeMake(static_cast<int64_t>(seconds * 1e9), 1000000000);
}

AVFrameRateRange MakeAVFrameRateRange(double min_fps, double max_fps) {
  AVFrameRateRange range;
  range.minFrameRate = min_fps;
  range.maxFrameRate = max_fps;
  range.minFrameDuration =
      CMTimeMake(1000, static_cast<int32_t>(std::lround(max_fps * 1000)));
  range.maxFrameDuration =
      CMTimeMake(1000, static_cast<int32_t>(std::lround(min_fps * 1000)));
  return range;
}

AVCaptureDevice::AVCaptureDevice(std::string unique_id,
                                 std::string localized_name,
                                 std::string model_id,
                                 AVMediaType media_type,
                                 std::vector<AVCaptureDeviceFormat> formats)
    : unique_id_(std::move(unique_id)),
      localized_name_(std::move(localized_name)),
      model_id_(std::move(model_id)),
      media_type_(media_type),
      formats_(std::move(formats)) {}

int AVCaptureDevice::activeFormatIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_format_;
}

std::optional<AVCaptureDeviceFormat> AVCaptureDevice::activeFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_format_ < 0 || active_format_ >= static_cast<int>(formats_.size()))
    return std::nullopt;
  return formats_[active_format_];
}

void AVCaptureDevice::setActiveFormat(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= 0 && index < static_cast<int>(formats_.size()))
    active_format_ = index;
}

bool AVCaptureDevice::lockForConfiguration(NSError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lock_failure_) {
    if (error)
      *error = *lock_failure_;
    return false;
  }
  ++lock_count_;
  return true;
}

void AVCaptureDevice::unlockForConfiguration() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lock_count_ > 0)
    --lock_count_;
}

bool AVCaptureDevice::isLockedForConfiguration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lock_count_ > 0;
}

void AVCaptureDevice::setActiveVideoMinFrameDuration(const CMTime& duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  min_frame_duration_ = duration;
}

void AVCaptureDevice::setActiveVideoMaxFrameDuration(const CMTime& duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_frame_duration_ = duration;
}

CMTime AVCaptureDevice::activeVideoMinFrameDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return min_frame_duration_;
}

CMTime AVCaptureDevice::activeVideoMaxFrameDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_frame_duration_;
}

bool AVCaptureDevice::isExposurePointOfInterestSupported() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exposure_point_supported_;
}

void AVCaptureDevice::setExposurePointOfInterest(const AVPoint& point) {
  std::lock_guard<std::mutex> lock(mutex_);
  exposure_point_ = point;
}

AVPoint AVCaptureDevice::exposurePointOfInterest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exposure_point_;
}

void AVCaptureDevice::setExposureMode(int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  exposure_mode_ = mode;
}

int32_t AVCaptureDevice::exposureMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exposure_mode_;
}

bool AVCaptureDevice::isTorchAvailable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return torch_available_;
}

void AVCaptureDevice::SetLockFailureForTesting(std::optional<NSError> error) {
  std::lock_guard<std::mutex> lock(mutex_);
  lock_failure_ = std::move(error);
}

void AVCaptureDevice::SetInputFailureForTesting(std::optional<NSError> error) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_failure_ = std::move(error);
}

std::optional<NSError> AVCaptureDevice::input_failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_failure_;
}

void AVCaptureDevice::SetTorchAvailableForTesting(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  torch_available_ = available;
}

void AVCaptureDevice::SetExposurePointSupportedForTesting(bool supported) {
  std::lock_guard<std::mutex> lock(mutex_);
  exposure_point_supported_ = supported;
}

std::vector<std::shared_ptr<AVCaptureDevice>>
AVCaptureDeviceDevicesWithMediaType(AVMediaType media_type) {
  auto& list = av_foundation_internal::Devices();
  std::lock_guard<std::mutex> lock(list.mutex);
  std::vector<std::shared_ptr<AVCaptureDevice>> result;
  for (const auto& device : list.devices) {
    if (device->mediaType() == media_type)
      result.push_back(device);
  }
  return result;
}

void AVCaptureDevicePlugIn(const std::shared_ptr<AVCaptureDevice>& device) {
  if (!device)
    return;
  {
    auto& list = av_foundation_internal::Devices();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.devices.push_back(device);
  }
  NSNotification notification;
  notification.name = kAVCaptureDeviceWasConnectedNotification;
  notification.object = device.get();
  notification.device = device;
  NSNotificationCenter::defaultCenter().postNotification(notification);
}

void AVCaptureDeviceUnplug(const std::string& unique_id) {
  std::shared_ptr<AVCaptureDevice> removed;
  {
    auto& list = av_foundation_internal::Devices();
    std::lock_guard<std::mutex> lock(list.mutex);
    auto it = std::find_if(list.devices.begin(), list.devices.end(),
                           [&](const std::shared_ptr<AVCaptureDevice>& d) {
                             return d->uniqueID() == unique_id;
                           });
    if (it == list.devices.end())
      return;
    removed = *it;
    list.devices.erase(it);
  }
  NSNotification notification;
  notification.name = kAVCaptureDeviceWasDisconnectedNotification;
  notification.object = removed.get();
  notification.device = removed;
  NSNotificationCenter::defaultCenter().postNotification(notification);
}

void AVCaptureDeviceRemoveAllForTesting() {
  auto& list = av_foundation_internal::Devices();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.devices.clear();
}

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter* center = new NSNotificationCenter();
  return *center;
}

int64_t NSNotificationCenter::addObserver(const void* observer,
                                          Handler handler,
                                          const std::string& name,
                                          const void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t token = next_token_++;
  registrations_.push_back({token,
                            observer,
                            name,
                            object,
                            {},
                            false,
                            std::make_shared<Handler>(std::move(handler))});
  return token;
}

int64_t NSNotificationCenter::addObserverForName(
    const std::string& name,
    const void* object,
    const std::shared_ptr<TaskQueue>& queue,
    Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t token = next_token_++;
  registrations_.push_back({token, nullptr, name, object, queue, true,
                            std::make_shared<Handler>(std::move(handler))});
  return token;
}

void NSNotificationCenter::removeObserver(const void* observer) {
  if (!observer)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  registrations_.erase(
      std::remove_if(
          registrations_.begin(), registrations_.end(),
          [&](const Registration& r) { return r.observer == observer; }),
      registrations_.end());
}

void NSNotificationCenter::removeObserverToken(int64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  registrations_.erase(
      std::remove_if(registrations_.begin(), registrations_.end(),
                     [&](const Registration& r) { return r.token == token; }),
      registrations_.end());
}

void NSNotificationCenter::postNotification(
    const NSNotification& notification) {
  std::vector<Registration> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Registration& r : registrations_) {
      if (r.name == notification.name &&
          (r.object == nullptr || r.object == notification.object)) {
        matching.push_back(r);
      }
    }
  }
  // Handlers run without the centre's lock: they may register or remove.
  for (const Registration& r : matching) {
    if (!r.has_queue) {
      (*r.handler)(notification);
      continue;
    }
    if (std::shared_ptr<TaskQueue> queue = r.queue.lock()) {
      std::shared_ptr<Handler> handler = r.handler;
      queue->PostTask(VEXO_FROM_HERE,
                      [handler, notification] { (*handler)(notification); });
    }
  }
}

size_t NSNotificationCenter::ObserverCountForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return registrations_.size();
}

std::shared_ptr<AVCaptureDeviceInput>
AVCaptureDeviceInput::deviceInputWithDevice(
    const std::shared_ptr<AVCaptureDevice>& device,
    NSError* error) {
  if (!device)
    return nullptr;
  if (std::optional<NSError> failure = device->input_failure()) {
    if (error)
      *error = *failure;
    return nullptr;
  }
  return std::make_shared<AVCaptureDeviceInput>(device);
}

CMSampleBuffer::CMSampleBuffer(nbr::CVPixelBufferRef image, CMTime pts)
    : image_(nbr::CVPixelBufferRetain(image)), pts_(pts) {}

CMSampleBuffer::~CMSampleBuffer() {
  nbr::CVPixelBufferRelease(image_);
}

nbr::CVPixelBufferRef CMSampleBufferGetImageBuffer(
    const CMSampleBuffer* buffer) {
  return buffer ? buffer->image_buffer() : nullptr;
}

CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBuffer* buffer) {
  return buffer ? buffer->presentation_time() : CMTime();
}

void FillNV12TestPattern(nbr::CVPixelBufferRef buffer, int64_t index) {
  if (!buffer || nbr::CVPixelBufferGetPlaneCount(buffer) != 2)
    return;
  nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  const size_t width = nbr::CVPixelBufferGetWidthOfPlane(buffer, 0);
  const size_t height = nbr::CVPixelBufferGetHeightOfPlane(buffer, 0);
  uint8_t* luma =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 0));
  const size_t luma_stride = nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 0);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x)
      luma[y * luma_stride + x] = static_cast<uint8_t>(x + 2 * y + 3 * index);
  }
  const size_t chroma_width = nbr::CVPixelBufferGetWidthOfPlane(buffer, 1);
  const size_t chroma_height = nbr::CVPixelBufferGetHeightOfPlane(buffer, 1);
  uint8_t* chroma =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 1));
  const size_t chroma_stride =
      nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 1);
  for (size_t y = 0; y < chroma_height; ++y) {
    for (size_t x = 0; x < chroma_width; ++x) {
      chroma[y * chroma_stride + 2 * x] = static_cast<uint8_t>(2 * x + index);
      chroma[y * chroma_stride + 2 * x + 1] =
          static_cast<uint8_t>(2 * y + index);
    }
  }
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
}

void AVCaptureVideoDataOutput::setVideoSettings(
    const AVVideoSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

AVVideoSettings AVCaptureVideoDataOutput::videoSettings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

void AVCaptureVideoDataOutput::setSampleBufferDelegate(
    const std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>&
        delegate,
    const std::shared_ptr<TaskQueue>& queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
  queue_ = queue;
}

bool AVCaptureVideoDataOutput::Deliver(
    const std::shared_ptr<CMSampleBuffer>& sample) {
  std::shared_ptr<TaskQueue> queue;
  std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> weak_delegate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue = queue_.lock();
    weak_delegate = delegate_;
  }
  if (!queue || weak_delegate.expired())
    return false;
  queue->PostTask(VEXO_FROM_HERE, [this, weak_delegate, sample] {
    // The delegate may have been detached while the sample was queued.
    std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (delegate_.lock() != weak_delegate.lock())
        return;
      delegate = delegate_.lock();
    }
    if (delegate)
      delegate->captureOutput(this, sample.get());
  });
  return true;
}

void SetAVCaptureSessionFaultsForTesting(const AVCaptureSessionFaults& faults) {
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.faults = faults;
}

std::shared_ptr<AVCaptureSession> AVCaptureSession::Create() {
  std::shared_ptr<AVCaptureSession> session(new AVCaptureSession());
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.sessions.erase(
      std::remove_if(
          clock.sessions.begin(), clock.sessions.end(),
          [](const std::weak_ptr<AVCaptureSession>& s) { return s.expired(); }),
      clock.sessions.end());
  clock.sessions.push_back(session);
  return session;
}

AVCaptureSession::~AVCaptureSession() = default;

bool AVCaptureSession::canAddInput(
    const std::shared_ptr<AVCaptureDeviceInput>& input) const {
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  return input && !clock.faults.refuse_input;
}

void AVCaptureSession::addInput(
    const std::shared_ptr<AVCaptureDeviceInput>& input) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_ = input;
}

void AVCaptureSession::removeInput(
    const std::shared_ptr<AVCaptureDeviceInput>& input) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (input_ == input)
    input_.reset();
}

bool AVCaptureSession::canAddOutput(
    const std::shared_ptr<AVCaptureVideoDataOutput>& output) const {
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  return output && !clock.faults.refuse_output;
}

void AVCaptureSession::addOutput(
    const std::shared_ptr<AVCaptureVideoDataOutput>& output) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = output;
}

void AVCaptureSession::removeOutput(
    const std::shared_ptr<AVCaptureVideoDataOutput>& output) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (output_ == output)
    output_.reset();
}

bool AVCaptureSession::canAddInput(
    const std::shared_ptr<AVCaptureScreenInput>& input) const {
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  return input && !clock.faults.refuse_input;
}

void AVCaptureSession::addInput(
    const std::shared_ptr<AVCaptureScreenInput>& input) {
  std::shared_ptr<AVCaptureScreenInput> old;
  std::shared_ptr<AVCaptureVideoDataOutput> output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(screen_input_);
    screen_input_ = input;
    if (running_)
      output = output_;
  }
  if (old && old != input)
    old->StopDelivery();
  if (input && output)
    input->StartDelivery(output);
}

void AVCaptureSession::removeInput(
    const std::shared_ptr<AVCaptureScreenInput>& input) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!input || screen_input_ != input)
      return;
    screen_input_.reset();
  }
  input->StopDelivery();
}

std::shared_ptr<AVCaptureScreenInput> AVCaptureSession::screenInput() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_input_;
}

bool AVCaptureSession::hasInputs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_ || screen_input_;
}

std::shared_ptr<AVCaptureVideoDataOutput> AVCaptureSession::firstOutput()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

void AVCaptureSession::startRunning() {
  std::shared_ptr<AVCaptureScreenInput> screen;
  std::shared_ptr<AVCaptureVideoDataOutput> output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
      return;
    running_ = true;
    next_due_ns_ = SimulatedCameraClock::NowNs();
    screen = screen_input_;
    output = output_;
  }
  if (screen && output)
    screen->StartDelivery(output);
  NSNotification notification;
  notification.name = kAVCaptureSessionDidStartRunningNotification;
  notification.object = this;
  NSNotificationCenter::defaultCenter().postNotification(notification);
}

void AVCaptureSession::stopRunning() {
  std::shared_ptr<AVCaptureScreenInput> screen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    screen = screen_input_;
  }
  if (screen)
    screen->StopDelivery();
}

bool AVCaptureSession::isRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void AVCaptureSession::PostRuntimeErrorForTesting(const NSError& error) {
  NSNotification notification;
  notification.name = kAVCaptureSessionRuntimeErrorNotification;
  notification.object = this;
  notification.error = error;
  NSNotificationCenter::defaultCenter().postNotification(notification);
}

void AVCaptureSession::PumpAt(int64_t now_ns) {
  std::shared_ptr<AVCaptureVideoDataOutput> output;
  std::shared_ptr<AVCaptureDevice> device;
  std::shared_ptr<AVCaptureScreenInput> screen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    screen = running_ ? screen_input_ : nullptr;
  }
  if (screen) {
    screen->PumpAt(now_ns);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || !output_ || !input_)
      return;
    output = output_;
    device = input_->device();
  }
  // The fastest rate the device was set to; 30 per second when unset.
  double duration_s = CMTimeGetSeconds(device->activeVideoMinFrameDuration());
  if (duration_s <= 0)
    duration_s = 1.0 / 30.0;
  const int64_t duration_ns = static_cast<int64_t>(duration_s * 1e9);
  const AVVideoSettings settings = output->videoSettings();
  for (;;) {
    int64_t due_ns;
    int64_t index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!running_ || next_due_ns_ > now_ns)
        return;
      due_ns = next_due_ns_;
      index = frame_index_++;
      next_due_ns_ += std::max<int64_t>(duration_ns, 1);
    }
    nbr::CVPixelBufferRef pixels = nullptr;
    if (nbr::CVPixelBufferCreate(
            nullptr, static_cast<size_t>(std::max(settings.width, 2)),
            static_cast<size_t>(std::max(settings.height, 2)),
            settings.pixel_format, nullptr, &pixels) != nbr::kCVReturnSuccess) {
      return;
    }
    FillNV12TestPattern(pixels, index);
    auto sample = std::make_shared<CMSampleBuffer>(
        pixels, CMTimeMake(due_ns, 1000000000));
    nbr::CVPixelBufferRelease(pixels);
    output->Deliver(sample);
  }
}

int64_t SimulatedCameraClock::NowNs() {
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  return clock.now_ns;
}

void SimulatedCameraClock::AdvanceNs(int64_t delta_ns) {
  int64_t now;
  {
    auto& clock = av_foundation_internal::Clock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    clock.now_ns += delta_ns;
    now = clock.now_ns;
  }
  for (const auto& session : LiveSessions())
    session->PumpAt(now);
}

std::vector<std::shared_ptr<AVCaptureSession>>
SimulatedCameraClock::LiveSessions() {
  auto& clock = av_foundation_internal::Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  std::vector<std::shared_ptr<AVCaptureSession>> live;
  for (const auto& weak : clock.sessions) {
    if (auto session = weak.lock())
      live.push_back(session);
  }
  return live;
}

}  // namespace vexo
