// The client-side transcoding's video mixer, owned by the video manager
// and driven by the media manager's transcoding calls. The mixing of frames
// into one picture is not built on this platform: a start is refused
// through the "not available" helper and the mixer never runs, so update
// and stop answer -1. Subclasses (and tests) supply a mixer that runs.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_MIXER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_MIXER_H_

#include <cstdint>
#include <memory>
#include <mutex>

namespace vexo {

class VideoMixer {
 public:
  VideoMixer() = default;
  virtual ~VideoMixer() = default;
  VideoMixer(const VideoMixer&) = delete;
  VideoMixer& operator=(const VideoMixer&) = delete;

  // The mixing parameter and the sink are the transcoding layer's records,
  // carried opaquely. Acts only when not running; 0 when mixing started.
  int32_t Start(std::shared_ptr<void> param, std::shared_ptr<void> sink);
  // Act only while running; -1 otherwise.
  int32_t Update(std::shared_ptr<void> param);
  int32_t Stop();
  bool running();

 protected:
  // The mixing itself; the defaults refuse.
  virtual int32_t DoStart(const std::shared_ptr<void>& param,
                          const std::shared_ptr<void>& sink);
  virtual int32_t DoUpdate(const std::shared_ptr<void>& param);
  virtual void DoStop() {}

 private:
  std::recursive_mutex mutex_;
  bool running_ = false;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_MIXER_H_
