#include "pc/video_track.h"

#include "base/rtc/ref_counted_object.h"

namespace vexo {

rtc::scoped_refptr<VideoTrack> VideoTrack::Create(const std::string& id) {
  return rtc::make_ref_counted<VideoTrack>(id);
}

void VideoTrack::OnFirstPacket(int64_t value) {
  if (first_packet_receiver_)
    first_packet_receiver_->OnFirstPacketArrived(id_, "video", value);
}

}  // namespace vexo
