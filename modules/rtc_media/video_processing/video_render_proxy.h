// The render proxy of one remote video stream: the receive track's render
// target. It takes the decoded frames, tells its frame-event observer of
// the first decoded frame and of size changes, and keeps the stream's
// render statistics. This platform has no view renderer, so frames are
// counted and released: the first-rendered notice is never sent and the
// render, sink and observer figures stay 0.
//
// Threads: frames arrive on the render node's thread; the other operations
// run on the owner's thread. Everything sits under one mutex, also while
// the observer is called, so the observer must not call back into the
// proxy.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_PROXY_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_PROXY_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "media_engine/video/nbr_video_sink_holder.h"

namespace nbr {
class NBREncodedFrameSink;
}  // namespace nbr

namespace vexo {

// Told of the frames of one remote stream, on the render proxy's thread.
class VideoRenderEventObserver {
 public:
  virtual ~VideoRenderEventObserver() = default;
  virtual void OnFirstFrameDecoded(int32_t width, int32_t height) = 0;
  virtual void OnFirstFrameRendered(int32_t width, int32_t height) = 0;
  virtual void MarkFirstRenderTime() = 0;
  virtual void OnFrameSizeChanged(int32_t width,
                                  int32_t height,
                                  int32_t rotation) = 0;
  virtual void OnSetVideoStreamType(int32_t type) = 0;
};

// A measure of stalls: milliseconds stalled and the number of stalls.
struct RenderStallMeasure {
  int32_t stall_ms = 0;
  int32_t stall_count = 0;
};

// The proxy's statistics; the stall measures are taken and reset by each
// snapshot.
struct RenderStatsSnapshot {
  bool render_started = false;
  bool is_render_enabled = false;
  RenderStallMeasure stalls[3];
  int32_t sei_count = 0;
  int32_t decode_count = 0;
  int32_t decode_fps = 0;
  int32_t render_width = 0;
  int32_t render_height = 0;
  int32_t render_fps = 0;
  int32_t sink_fps = 0;
  int32_t observer_fps = 0;
  int32_t render_cost = 0;
  int32_t sink_cost = 0;
  int32_t observer_cost = 0;
  int32_t avg_render_cost = 0;
  int32_t decode_to_render_cost = 0;
  int32_t extra_render_cost = 0;
  int32_t engine_encoded_fps = 0;
  int32_t observer_encoded_fps = 0;
};

class VideoRenderProxy : public nbr::NBRVideoRender {
 public:
  VideoRenderProxy(const std::string& stream_id, void* render_context);
  ~VideoRenderProxy() override;
  VideoRenderProxy(const VideoRenderProxy&) = delete;
  VideoRenderProxy& operator=(const VideoRenderProxy&) = delete;

  // Null clears it.
  void SetFrameEventObserver(VideoRenderEventObserver* observer);
  // The renderer every decoded frame goes on to once counted; null drops
  // the frames here.
  void SetDownstream(std::shared_ptr<nbr::NBRVideoRender> downstream);
  // The application's render sink observer; stored, not called here.
  void SetSinkObserver(void* observer);
  void* sink_observer() const;
  // "remote_video_render_" and the stream id.
  std::string GetName() const;
  bool Start();
  void Stop();
  void SetSubscribed(bool subscribed);
  void PauseStallStats();
  void ResumeStallStats();
  // Fills the caller's record; the decode frame rate is the frames since
  // the last snapshot over the seconds since then (`now_ms`, steady clock).
  void GetStats(RenderStatsSnapshot* out, int64_t now_ms);
  void GetStats(RenderStatsSnapshot* out);
  // No encoded-frame sink on this platform: null.
  std::shared_ptr<nbr::NBREncodedFrameSink> GetEncodedFrameSink() const;

  // nbr::NBRVideoRender: a decoded frame of the stream; always taken (0).
  int32_t OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override;

  bool started() const;
  bool subscribed() const;
  void* render_context() const { return render_context_; }
  bool stall_stats_paused() const;

 private:
  const std::string stream_id_;
  void* const render_context_;
  mutable std::mutex mutex_;
  VideoRenderEventObserver* observer_ = nullptr;
  void* sink_observer_ = nullptr;
  std::shared_ptr<nbr::NBRVideoRender> downstream_;
  bool started_ = false;
  bool subscribed_ = true;
  bool stall_paused_ = true;
  // The first decoded frame was told to an observer.
  bool first_decoded_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rotation_ = 0;
  int32_t decode_count_ = 0;
  int32_t frames_since_snapshot_ = 0;
  int64_t last_snapshot_ms_ = -1;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_PROXY_H_
