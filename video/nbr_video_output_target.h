/*
 * NBRVideoOutputTarget: the locked holder through which the video output
 * pipeline of a video receive track delivers decoded frames, either to a
 * raw video sink (borrowed) or to a shared renderer, one at a time.
 *
 * Threads: the track sets the sink or renderer on the media engine's worker
 * thread while the render thread delivers frames; every operation holds the
 * target's mutex, also across the delivery, so a sink swapped out is no
 * longer called once the setter returned.
 */
#ifndef VIDEO_NBR_VIDEO_OUTPUT_TARGET_H_
#define VIDEO_NBR_VIDEO_OUTPUT_TARGET_H_

#include <memory>
#include <mutex>

namespace nbr {

class NBRVideoFrame;

class NBRVideoFrameSink {
 public:
  virtual ~NBRVideoFrameSink() = default;
  virtual void on_frame(const NBRVideoFrame& frame) = 0;
};

class NBRVideoRender {
 public:
  virtual ~NBRVideoRender() = default;
  virtual void render_frame(const NBRVideoFrame& frame) = 0;
};

class NBRVideoOutputTarget {
 public:
  NBRVideoOutputTarget() = default;
  NBRVideoOutputTarget(NBRVideoFrameSink* sink, bool i420_out)
      : sink_(sink), i420_out_(i420_out) {}
  explicit NBRVideoOutputTarget(std::shared_ptr<NBRVideoRender> render)
      : render_(std::move(render)) {}

  // Stores the sink and the format flag and releases any renderer.
  void set_sink(NBRVideoFrameSink* sink, bool i420_out);
  // Stores the renderer and clears the sink.
  void set_render(std::shared_ptr<NBRVideoRender> render);
  bool has_render() const;
  bool has_sink() const;
  bool i420_out() const;
  // Hands the frame to the sink or the renderer; false with neither.
  bool deliver(const NBRVideoFrame& frame);
  // Takes a frame that leaves the render node: delivered, then dropped.
  bool OnFrame(std::unique_ptr<NBRVideoFrame> frame);

 private:
  mutable std::mutex mutex_;
  NBRVideoFrameSink* sink_ = nullptr;
  std::shared_ptr<NBRVideoRender> render_;
  bool i420_out_ = false;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_OUTPUT_TARGET_H_
