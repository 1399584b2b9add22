#include "engine/media_manager/frame_forwarder.h"

#include <utility>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_render_proxy.h"

namespace vexo {

namespace {

int32_t ForwarderRate(int32_t count, int64_t span_ms) {
  if (span_ms <= 0)
    span_ms = 1;
  return static_cast<int32_t>(static_cast<int64_t>(count) * 1000 / span_ms);
}

}  // namespace

FrameForwarder::FrameForwarder(const std::string& stream_name,
                               VideoFrameConsumer* consumer)
    : stream_name_(stream_name), consumer_(consumer) {}

bool FrameForwarder::Forward(std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame)
    return false;
  forwarded_.fetch_add(1);
  if (!consumer_ || !consumer_->OnFrame(stream_name_, std::move(frame)))
    return false;
  taken_.fetch_add(1);
  return true;
}

void FrameForwarder::AddStats(RenderStatsSnapshot* out, int64_t span_ms) {
  if (!out)
    return;
  out->engine_encoded_fps += ForwarderRate(forwarded_.exchange(0), span_ms);
  out->observer_encoded_fps += ForwarderRate(taken_.exchange(0), span_ms);
}

std::shared_ptr<VideoFrameForwarder> FrameForwarderFactory::CreateForwarder(
    const std::string& stream_name,
    VideoFrameConsumer* consumer) {
  return std::make_shared<FrameForwarder>(stream_name, consumer);
}

std::shared_ptr<VideoFrameForwarderFactory> GetFrameForwarderFactory() {
  static const std::shared_ptr<VideoFrameForwarderFactory> factory =
      std::make_shared<FrameForwarderFactory>();
  return factory;
}

}  // namespace vexo
