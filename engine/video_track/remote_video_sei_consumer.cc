#include "engine/video_track/remote_video_sei_consumer.h"

#include <climits>

#include "engine/frames/rtc_frame_data_observer.h"

namespace vexo {

void RemoteVideoSeiConsumer::OnSeiData(const std::string& stream_name,
                                       const uint8_t* data,
                                       size_t length,
                                       int64_t timestamp_ms) {
  if (!data || length == 0 || length > static_cast<size_t>(INT_MAX))
    return;
  std::shared_ptr<FrameDataObserver> registry = registry_.lock();
  if (!registry)
    return;
  registry->OnReceivedSEIMessage(stream_name, data, static_cast<int>(length),
                                 timestamp_ms * 1000);
}

bool RemoteVideoSeiConsumer::OnFrame(const std::string&,
                                     std::unique_ptr<nbr::NBRVideoFrame>) {
  return false;
}

}  // namespace vexo
