// The render proxy of one remote video stream: the receive track's render
// target. Decoded frames handed to it (RenderFrame, or OnFrame as the
// media engine's render interface) wait on the proxy's own task queue
// "VideoRenderProxyTaskQueue" (at most two; more are refused). There the
// proxy recognises the 16 x 16 black placeholder frame, tells its observer
// of the first decoded, rendered and delivered frames and of size changes,
// passes SEI payloads to the frame consumer, makes and configures the
// OpenGL renderer while a view is set, hands each frame to the renderer, to
// the frame sink and to the frame consumer, and keeps the stream's render
// statistics.
//
// Threads: frames arrive on the media engine's thread; API calls come from
// the remote video track and the media manager. They share one recursive
// mutex with the frame task, which only try-locks it and drops the frame
// when it is busy. The observer is called on the proxy's queue with the
// mutex held, so it must not call back into the proxy's setters
// synchronously from another thread and wait for them.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_PROXY_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_PROXY_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/media/nbr_metrics.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "modules/rtc_media/video_processing/video_frame_forwarder.h"
#include "modules/rtc_media/video_processing/video_render_gl.h"
#include "modules/rtc_media/video_processing/video_render_interfaces.h"

namespace nbr {
class NBREncodedFrameSink;
}  // namespace nbr

namespace vexo {

// Told of the frames of one remote stream, on the proxy's queue. Times are
// milliseconds since the proxy's Start.
class VideoRenderObserver {
 public:
  virtual ~VideoRenderObserver() = default;
  virtual void OnFirstFrameDecoded(int32_t width,
                                   int32_t height,
                                   int64_t elapsed_ms) = 0;
  virtual void OnFirstFrameRendered(int32_t width,
                                    int32_t height,
                                    int64_t elapsed_ms) = 0;
  virtual void OnFirstFrameDelivered(int32_t width,
                                     int32_t height,
                                     int64_t elapsed_ms) = 0;
  // The raw frame size and its rotation; the last argument is always 0.
  virtual void OnVideoSizeChanged(int32_t width,
                                  int32_t height,
                                  int32_t rotation,
                                  int32_t reserved) = 0;
  virtual void OnPlaceholderFrame(bool is_placeholder) = 0;
  // Not told by the proxy: the remote video track's own notices.
  virtual void MarkFirstRenderTime() = 0;
  virtual void OnSetVideoStreamType(int32_t type) = 0;
};

// Takes the SEI payloads and the frames of the streams (not owned).
class VideoFrameConsumer {
 public:
  virtual ~VideoFrameConsumer() = default;
  virtual void OnSeiData(const std::string& stream_name,
                         const uint8_t* data,
                         size_t length,
                         int64_t timestamp_ms) = 0;
  // True when the consumer took the frame.
  virtual bool OnFrame(const std::string& stream_name,
                       std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
};

// A measure of stalls: milliseconds stalled and the number of stalls.
struct RenderStallMeasure {
  int32_t stall_ms = 0;
  int32_t stall_count = 0;
};

// The remote stream's render statistics, as the proxy's GetStats fills
// them; counts, sums and stall counters restart with every snapshot.
struct RenderStatsSnapshot {
  bool render_started = false;
  bool is_render_enabled = false;
  // At the thresholds 500, 200 and 100 ms.
  RenderStallMeasure stalls[3];
  // Two further places, always -1.
  RenderStallMeasure extra_stalls[2];
  int32_t sei_count = 0;
  // Frames received since the proxy was made (never reset).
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
  // Average delivery time.
  int32_t avg_render_cost = 0;
  // Average decode-to-delivery latency.
  int32_t decode_to_render_cost = 0;
  int32_t extra_render_cost = 0;
  int32_t engine_encoded_fps = 0;
  int32_t observer_encoded_fps = 0;
};

struct VideoRenderProxyStats {
  std::atomic<int32_t> received_total{0};
  std::atomic<int32_t> received{0};
  std::atomic<int32_t> sei{0};
  std::atomic<int32_t> renderer_calls{0};
  std::atomic<int32_t> renderer_ms{0};
  std::atomic<int32_t> sink_calls{0};
  std::atomic<int32_t> sink_ms{0};
  std::atomic<int32_t> consumer_calls{0};
  std::atomic<int32_t> consumer_ms{0};
  std::atomic<int32_t> deliveries{0};
  std::atomic<int32_t> delivery_ms{0};
  std::atomic<int32_t> latency_ms{0};
  std::atomic<int32_t> last_width{0};
  std::atomic<int32_t> last_height{0};
  std::atomic<int64_t> window_start_ms{0};
};

class VideoRenderProxy : public VideoRenderer, public nbr::NBRVideoRender {
 public:
  // `factory` null: the platform factory (the OpenGL renderer); `clock`
  // null: the steady clock; `forwarders` (the media manager's) makes the
  // stream's frame forwarder from the stream id and the consumer, null:
  // no forwarder.
  VideoRenderProxy(
      const std::string& stream_id,
      void* render_context,
      VideoFrameConsumer* consumer = nullptr,
      std::shared_ptr<VideoRendererFactory> factory = nullptr,
      RenderClockMs clock = nullptr,
      std::shared_ptr<VideoFrameForwarderFactory> forwarders = nullptr);
  ~VideoRenderProxy() override;
  VideoRenderProxy(const VideoRenderProxy&) = delete;
  VideoRenderProxy& operator=(const VideoRenderProxy&) = delete;

  // VideoRenderer.
  int32_t RenderFrame(std::unique_ptr<nbr::NBRVideoFrame>& frame) override;
  // Copies the configuration; the renderer gets it at the next frame.
  int32_t Start(const VideoRenderConfig& config) override;
  // Stops and destroys the renderer; frames are dropped until Start. The
  // renderer interface's Stop and the proxy's own are one operation (0).
  int32_t Stop() override;
  int32_t GetConfig(VideoRenderConfig* out) override;
  void SetRenderMode(int32_t mode) override;
  int32_t GetRenderMode() override;
  void SetMirror(bool mirror) override;
  bool GetMirror() override;
  void SetBackgroundColor(uint32_t colour) override;
  void GetStats(VideoRenderStats* out) override { (void)out; }
  void GetViewSize(int32_t* width, int32_t* height) override {
    (void)width;
    (void)height;
  }

  // nbr::NBRVideoRender: RenderFrame of the frame (0, or -1 when refused).
  int32_t OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override;

  // Arms the first-decode notice and starts taking frames; true.
  bool Start();
  // Null allowed; another view than the current one destroys the renderer,
  // which the next frame makes again for the new view. True.
  bool SetView(void* view);
  void* GetView();
  // The frame sink every frame goes on to (a shallow copy); null drops it.
  void SetFrameSink(std::shared_ptr<nbr::NBRVideoRender> sink);
  // The same, under the name the remote video track gives it.
  void SetDownstream(std::shared_ptr<nbr::NBRVideoRender> downstream) {
    SetFrameSink(std::move(downstream));
  }
  void SetObserver(VideoRenderObserver* observer);
  void SetFrameEventObserver(VideoRenderObserver* observer) {
    SetObserver(observer);
  }
  // A new consumer gets a new forwarder, so none is left holding a consumer
  // that may be gone.
  void SetFrameConsumer(VideoFrameConsumer* consumer);
  // Frames are dropped while disabled.
  void SetEnabled(bool enabled);
  // "remote_video_render_" and the stream id.
  std::string GetName() const;
  // Fills the record; rates are over the window since the last snapshot,
  // ending at `now_ms` of the caller's clock (the proxy's clock without).
  // The forwarder adds its figures last.
  void GetStats(RenderStatsSnapshot* out, int64_t now_ms);
  void GetStats(RenderStatsSnapshot* out);
  void PauseStats();
  void ResumeStats();
  // The stream's frame forwarder; null when the proxy was made without a
  // forwarder factory.
  std::shared_ptr<VideoFrameForwarder> GetForwarder() const;

  // What the remote video track keeps beside the render path.
  void SetSubscribed(bool subscribed);
  bool subscribed() const;
  void SetSinkObserver(void* observer);
  void* sink_observer() const;
  // No encoded-frame sink on this platform: null.
  std::shared_ptr<nbr::NBREncodedFrameSink> GetEncodedFrameSink() const;
  void* render_context() const { return render_context_; }
  bool started() const { return started_; }
  bool enabled() const { return enabled_; }

  // For tests: waits until the frames queued so far were handled.
  void FlushForTesting();
  // For tests: the renderer (null without a view).
  std::shared_ptr<VideoRenderer> renderer();

 private:
  void FrameTask(const nbr::NBRVideoFrame& frame);
  // 1 placeholder, 0 not, -1 not told (a 16 x 16 frame without planes).
  int32_t CheckPlaceholder(const nbr::NBRVideoFrame& frame);
  void ConfigureRenderer();
  bool Deliver(const nbr::NBRVideoFrame& frame);
  void DropRenderer();
  int64_t SinceStart() const;

  const std::string stream_id_;
  void* const render_context_;
  RenderClockMs clock_;
  std::atomic<bool> started_{false};
  std::atomic<bool> first_render_pending_{true};
  std::atomic<bool> enabled_{true};
  std::atomic<bool> first_decode_pending_{true};
  std::atomic<bool> first_delivery_done_{false};
  std::atomic<bool> subscribed_{true};
  mutable std::recursive_mutex mutex_;
  VideoRenderConfig config_;
  int32_t render_mode_ = 1;
  uint32_t background_colour_ = 0;
  bool mirror_ = false;
  int32_t last_width_ = 0;
  int32_t last_height_ = 0;
  int32_t last_rotation_ = 0;
  int64_t start_ms_ = 0;
  VideoRenderProxyStats stats_;
  std::unique_ptr<nbr::NbrStallCounter> stall_counters_[3];
  VideoRenderObserver* observer_ = nullptr;
  VideoFrameConsumer* consumer_ = nullptr;
  void* sink_observer_ = nullptr;
  std::shared_ptr<nbr::NBRVideoRender> frame_sink_;
  std::shared_ptr<VideoRendererFactory> factory_;
  std::shared_ptr<VideoRenderer> renderer_;
  std::shared_ptr<VideoFrameForwarderFactory> forwarders_;
  std::shared_ptr<VideoFrameForwarder> forwarder_;
  // Frame tasks reach the proxy only through this guard.
  LifetimeGuard guard_;
  std::mutex queue_mutex_;
  std::shared_ptr<TaskQueue> task_queue_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_RENDER_PROXY_H_
