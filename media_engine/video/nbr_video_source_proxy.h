/*
 * Frames of a media-base video source into a video input pipeline.
 *
 * NBRVideoRelaySource is a capture source with nothing behind it but one
 * frame sink: the video input node registers with it when its pipeline has
 * no capture source of its own, and Relay hands it frames that other code
 * produced. Start, stop and the other operations of a capture source do
 * nothing and answer 0.
 *
 * NBRVideoSourceProxy registers itself as a sink of a media-base video
 * source, turns each media-base frame into an NBRVideoFrame (pixels shared,
 * not copied), marks its arrival time as side data 'vinr' and relays it
 * through the relay source it owns; frames already in the media engine's
 * form are relayed as they are.
 *
 * Threads: frames are relayed on the thread the source delivers on, and
 * the input node's sink runs on that thread. Registration, deregistration
 * and delivery are serialised: a sink that deregistered is never called
 * afterwards.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_SOURCE_PROXY_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_SOURCE_PROXY_H_

#include <memory>
#include <mutex>

#include "media_engine/video/video_broadcaster.h"
#include "media_engine/video/video_capture_source.h"

namespace vexo {
class VideoSourceInterface;
}  // namespace vexo

namespace nbr {

class NbrClock;
class NBRBuffer;
class NBRVideoFrame;

class NBRVideoRelaySource : public vexo::VideoCaptureSource {
 public:
  NBRVideoRelaySource() = default;
  ~NBRVideoRelaySource() override = default;

  // Stores a non-null sink.
  int register_source_callback(vexo::NBRVideoSourceCallback* sink) override;
  // Clears the sink when it is the stored one.
  int deregister_source_callback(vexo::NBRVideoSourceCallback* sink) override;
  int start(const vexo::NBRVideoCaptureCapability* capability) override;
  int stop() override;
  int uninit() override;
  int set_event_observer(vexo::NBRVideoCaptureEventObserver* observer) override;

  // Hands the frame to the sink; without a sink the frame is dropped.
  void Relay(std::unique_ptr<NBRVideoFrame> frame);

  vexo::NBRVideoSourceCallback* sink() const;

 private:
  mutable std::mutex mutex_;
  vexo::NBRVideoSourceCallback* sink_ = nullptr;
};

class NBRVideoSourceProxy : public vexo::VideoSinkInterface {
 public:
  // Registers with `source` (default wishes). `clock` (not owned) stamps
  // the arrival time; the steady clock when null.
  explicit NBRVideoSourceProxy(vexo::VideoSourceInterface* source,
                               NbrClock* clock = nullptr);
  // Unregisters from the source, then frees the relay source.
  ~NBRVideoSourceProxy() override;

  NBRVideoSourceProxy(const NBRVideoSourceProxy&) = delete;
  NBRVideoSourceProxy& operator=(const NBRVideoSourceProxy&) = delete;

  void OnFrame(const vexo::VideoFrame& frame) override;
  // A raw video frame already in the media engine's form, relayed with the
  // side data it carries; any other unit is dropped.
  virtual void OnFrame(std::unique_ptr<NBRBuffer> buffer);

  // The media engine hands it to the video input pipeline.
  NBRVideoRelaySource* GetRelaySource() const { return relay_source_.get(); }

 private:
  vexo::VideoSourceInterface* const source_;
  NbrClock* const clock_;
  std::unique_ptr<NBRVideoRelaySource> relay_source_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_SOURCE_PROXY_H_
