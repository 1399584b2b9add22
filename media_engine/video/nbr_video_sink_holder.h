/*
 * NBRVideoSinkHolder: the end of a video receive track's output pipeline.
 * The render node hands it each decoded frame, and it passes the frame on
 * to the sink attached to the track: either a media-base video sink
 * (borrowed, the "raw" sink; frames are converted to media-base frames and,
 * with the convert flag, rebuilt around an I420 buffer) or a shared sink of
 * engine frames (NBRVideoRender). At most one of the two is set.
 *
 * Threads: OnFrame runs on the media thread that drives the output
 * pipeline and only tries the mutex, so a frame that arrives while a sink
 * is being changed or another frame is being delivered is dropped (and
 * counts as delivered) instead of blocking the media thread. The setters
 * and getters run on the engine's threads and take the mutex; delivery
 * happens under it, so a sink that was replaced is no longer called once
 * the setter returned.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_SINK_HOLDER_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_SINK_HOLDER_H_

#include <stdint.h>

#include <memory>
#include <mutex>

namespace vexo {
class VideoSinkInterface;
}  // namespace vexo

namespace nbr {

class NBRVideoFrame;

// A shared sink of the media engine's frames (the render target an
// application or the engine layer attaches to a receive track).
class NBRVideoRender {
 public:
  virtual ~NBRVideoRender() = default;
  // Takes the frame over; the result is handed back to the render node.
  virtual int32_t OnFrame(std::unique_ptr<NBRVideoFrame> frame) = 0;
};

class NBRVideoSinkHolder {
 public:
  // Raw sink, convert flag 0.
  explicit NBRVideoSinkHolder(vexo::VideoSinkInterface* sink);
  explicit NBRVideoSinkHolder(std::shared_ptr<NBRVideoRender> sink);
  virtual ~NBRVideoSinkHolder();

  NBRVideoSinkHolder(const NBRVideoSinkHolder&) = delete;
  NBRVideoSinkHolder& operator=(const NBRVideoSinkHolder&) = delete;

  // 0 in every case, or the shared sink's result.
  virtual int32_t OnFrame(std::unique_ptr<NBRVideoFrame> frame);

  // Stores the raw sink and the convert flag and drops the shared sink.
  void SetSink(vexo::VideoSinkInterface* sink, int32_t convert);
  // Stores the shared sink and clears the raw sink; the convert flag stays.
  void SetSharedSink(std::shared_ptr<NBRVideoRender> sink);

  vexo::VideoSinkInterface* GetRawSink() const;
  std::shared_ptr<NBRVideoRender> GetSharedSink() const;
  bool HasSharedSink() const;

 private:
  vexo::VideoSinkInterface* raw_sink_ = nullptr;
  std::shared_ptr<NBRVideoRender> shared_sink_;
  int32_t convert_ = 0;
  mutable std::mutex mutex_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_SINK_HOLDER_H_
