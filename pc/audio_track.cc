#include "pc/audio_track.h"

#include "base/rtc/ref_counted_object.h"

namespace vexo {

rtc::scoped_refptr<AudioTrack> AudioTrack::Create(const std::string& id) {
  return rtc::make_ref_counted<AudioTrack>(id);
}

void AudioTrack::OnFirstPacket(int64_t value) {
  if (first_packet_receiver_)
    first_packet_receiver_->OnFirstPacketArrived(id_, "audio", value);
}

}  // namespace vexo
