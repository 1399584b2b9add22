#include "modules/rtc_media/video_processing/video_mixer.h"

#include <utility>

namespace vexo {

VideoMixer::VideoMixer(std::unique_ptr<ClientMixRenderer> renderer)
    : renderer_(renderer ? std::move(renderer)
                         : std::make_unique<ClientMixRenderer>(nullptr)) {}

VideoMixer::~VideoMixer() = default;

int32_t VideoMixer::Start(const ClientMixConfig& config,
                          vexortc::IVideoSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (running_ || !sink)
    return -1;
  const int32_t result = DoStart(config, sink);
  running_ = result == 0;
  return result;
}

int32_t VideoMixer::Update(const ClientMixConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!running_)
    return -1;
  return DoUpdate(config);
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

bool VideoMixer::PushLocalFrame(vexortc::IVideoFrame* frame) {
  return renderer_->PushLocalFrame(frame);
}

bool VideoMixer::PushRemoteFrame(const char* room_id,
                                 const char* user_id,
                                 vexortc::IVideoFrame* frame) {
  return renderer_->PushRemoteFrame(room_id, user_id, frame);
}

int32_t VideoMixer::DoStart(const ClientMixConfig& config,
                            vexortc::IVideoSink* sink) {
  return renderer_->Start(config, sink);
}

int32_t VideoMixer::DoUpdate(const ClientMixConfig& config) {
  return renderer_->UpdateLayout(config);
}

void VideoMixer::DoStop() {
  renderer_->Stop();
}

}  // namespace vexo
