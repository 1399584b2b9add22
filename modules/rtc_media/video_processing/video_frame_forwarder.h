// The per-stream frame forwarder a render proxy holds: it hands the
// stream's frames on to the stream's frame consumer, counts them, and adds
// its counts to the stream's render statistics. The media manager makes
// forwarders through a VideoFrameForwarderFactory given to the proxy.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_FRAME_FORWARDER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_FRAME_FORWARDER_H_

#include <cstdint>
#include <memory>
#include <string>

namespace nbr {
class NBRVideoFrame;
}  // namespace nbr

namespace vexo {

class VideoFrameConsumer;
struct RenderStatsSnapshot;

class VideoFrameForwarder {
 public:
  virtual ~VideoFrameForwarder() = default;
  // Hands the frame to the consumer; true when the consumer took it. A
  // forwarder without a consumer takes nothing.
  virtual bool Forward(std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
  // Adds the rates of the frames forwarded and taken over the last
  // `span_ms` (at least 1) to the record, and restarts the counts.
  virtual void AddStats(RenderStatsSnapshot* out, int64_t span_ms) = 0;
};

class VideoFrameForwarderFactory {
 public:
  virtual ~VideoFrameForwarderFactory() = default;
  // `consumer` is not owned and may be null.
  virtual std::shared_ptr<VideoFrameForwarder> CreateForwarder(
      const std::string& stream_name,
      VideoFrameConsumer* consumer) = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_FRAME_FORWARDER_H_
