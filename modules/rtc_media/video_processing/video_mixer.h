// The client-side transcoding's video mixer, owned by the video manager and
// driven by the media manager's transcoding calls: it runs the client mix
// renderer with the task's layout and hands the composed frames to the
// mixing sink. Start acts only when mixing is not running, Update and Stop
// only while it runs; each takes the mixer's recursive mutex. Subclasses
// (tests) may replace the mixing itself.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_MIXER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_MIXER_H_

#include <cstdint>
#include <memory>
#include <mutex>

#include "modules/rtc_media/video_processing/client_mix_renderer.h"

namespace vexortc {
class IVideoFrame;
class IVideoSink;
}  // namespace vexortc

namespace vexo {

class VideoMixer {
 public:
  // `renderer` may be null: a renderer without image source is made.
  explicit VideoMixer(std::unique_ptr<ClientMixRenderer> renderer = nullptr);
  virtual ~VideoMixer();
  VideoMixer(const VideoMixer&) = delete;
  VideoMixer& operator=(const VideoMixer&) = delete;

  // 0 when mixing started; -1 while running or without a sink.
  int32_t Start(const ClientMixConfig& config, vexortc::IVideoSink* sink);
  // -1 when not running.
  int32_t Update(const ClientMixConfig& config);
  int32_t Stop();
  bool running();

  // Frames of the users the layout names; true (frames that cannot be mixed
  // are ignored).
  bool PushLocalFrame(vexortc::IVideoFrame* frame);
  bool PushRemoteFrame(const char* room_id,
                       const char* user_id,
                       vexortc::IVideoFrame* frame);

  ClientMixRenderer* renderer() { return renderer_.get(); }

 protected:
  // The mixing itself; the defaults run the renderer.
  virtual int32_t DoStart(const ClientMixConfig& config,
                          vexortc::IVideoSink* sink);
  virtual int32_t DoUpdate(const ClientMixConfig& config);
  virtual void DoStop();

 private:
  std::recursive_mutex mutex_;
  bool running_ = false;
  const std::unique_ptr<ClientMixRenderer> renderer_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_MIXER_H_
