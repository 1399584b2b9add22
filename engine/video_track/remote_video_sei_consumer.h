// The frame consumer the remote video tracks give their render proxies: it
// hands the SEI octets of each received frame to the media manager's frame
// and data observer registry, which calls the application's metadata
// observer and raises "OnSEIMessageReceived". Frames it leaves to the
// renderer and sinks.
#ifndef ENGINE_VIDEO_TRACK_REMOTE_VIDEO_SEI_CONSUMER_H_
#define ENGINE_VIDEO_TRACK_REMOTE_VIDEO_SEI_CONSUMER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/rtc_media/video_processing/video_render_proxy.h"

namespace vexo {

class FrameDataObserver;

// Called on the render proxy's queue. Holds the registry weakly: once the
// media manager has dropped it, SEI octets are let go without a call.
class RemoteVideoSeiConsumer : public VideoFrameConsumer {
 public:
  explicit RemoteVideoSeiConsumer(std::weak_ptr<FrameDataObserver> registry)
      : registry_(std::move(registry)) {}

  // The octets go to the registry with the frame's time in microseconds;
  // an empty payload or one longer than an int can count is not passed.
  void OnSeiData(const std::string& stream_name,
                 const uint8_t* data,
                 size_t length,
                 int64_t timestamp_ms) override;
  // False: the frame stays with the renderer and the sinks.
  bool OnFrame(const std::string& stream_name,
               std::unique_ptr<nbr::NBRVideoFrame> frame) override;

 private:
  std::weak_ptr<FrameDataObserver> registry_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_REMOTE_VIDEO_SEI_CONSUMER_H_
