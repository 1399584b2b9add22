// The media manager's per-stream frame forwarder, made by the render proxy
// of each remote stream from the stream name and the stream's frame
// consumer. It counts the frames handed to it and those the consumer took;
// the proxy's statistics carry them as the engine's and the observer's
// frame rates.
#ifndef ENGINE_MEDIA_MANAGER_FRAME_FORWARDER_H_
#define ENGINE_MEDIA_MANAGER_FRAME_FORWARDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/rtc_media/video_processing/video_frame_forwarder.h"

namespace vexo {

class FrameForwarder : public VideoFrameForwarder {
 public:
  FrameForwarder(const std::string& stream_name, VideoFrameConsumer* consumer);
  FrameForwarder(const FrameForwarder&) = delete;
  FrameForwarder& operator=(const FrameForwarder&) = delete;

  bool Forward(std::unique_ptr<nbr::NBRVideoFrame> frame) override;
  void AddStats(RenderStatsSnapshot* out, int64_t span_ms) override;

  const std::string& stream_name() const { return stream_name_; }

 private:
  const std::string stream_name_;
  VideoFrameConsumer* const consumer_;
  std::atomic<int32_t> forwarded_{0};
  std::atomic<int32_t> taken_{0};
};

// Makes the media manager's forwarders; the engine hands one to every
// render proxy it creates.
class FrameForwarderFactory : public VideoFrameForwarderFactory {
 public:
  std::shared_ptr<VideoFrameForwarder> CreateForwarder(
      const std::string& stream_name,
      VideoFrameConsumer* consumer) override;
};

// The process's factory, shared by all render proxies.
std::shared_ptr<VideoFrameForwarderFactory> GetFrameForwarderFactory();

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_FRAME_FORWARDER_H_
