#include "modules/rtc_media/video_processing/video_mixer.h"

#include "base/engine/not_available.h"

namespace vexo {

int32_t VideoMixer::Start(std::shared_ptr<void> param,
                          std::shared_ptr<void> sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (running_)
    return -1;
  const int32_t result = DoStart(param, sink);
  running_ = result == 0;
  return result;
}

int32_t VideoMixer::Update(std::shared_ptr<void> param) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!running_)
    return -1;
  return DoUpdate(param);
}

int32_t VideoMixer::Stop() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!running_)
    return -1;
  DoStop();
  running_ = false;
  return 0;
}

bool VideoMixer::running() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return running_;
}

int32_t VideoMixer::DoStart(const std::shared_ptr<void>& param,
                            const std::shared_ptr<void>& sink) {
  (void)param, (void)sink;
  return NotAvailable<int32_t>("VideoMixer", "Start");
}

int32_t VideoMixer::DoUpdate(const std::shared_ptr<void>& param) {
  (void)param;
  return NotAvailable<int32_t>("VideoMixer", "Update");
}

}  // namespace vexo
