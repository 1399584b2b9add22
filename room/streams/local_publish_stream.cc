#include "room/streams/local_publish_stream.h"

#include "room/streams/room_video_tracks.h"

namespace vexo {

void LocalAudioTrack::FillAttributes(SignalingStreamMedia* attributes) const {
  attributes->localaudio = stream_flag_;
  // "firstFrameSessionId" carries the audio session id times 100000 plus the
  // video session id (which the video track adds).
  attributes->firstFrameSessionId +=
      100000 * static_cast<int64_t>(static_cast<uint16_t>(trace_value_));
}

void LocalAudioTrack::FillStats(StreamStatsEntry* entry) const {
  entry->audio.device_ready = stream_flag_;
}

LocalPublishStream::LocalPublishStream(const EngineContextRef& engine,
                                       const std::string& name,
                                       int32_t stream_index)
    : engine_(engine),
      name_(name),
      audio_(std::make_shared<LocalAudioTrack>()),
      video_(FindRoomLocalVideoTrack(engine, stream_index)) {}

LocalPublishStream::~LocalPublishStream() {
  video_holder_.Teardown();
}

rtc::scoped_refptr<VideoTrackInterface>
LocalPublishStream::GetVideoSendTrack() {
  return video_holder_.GetOrCreateTrack(engine_, name_ + "-video");
}

}  // namespace vexo
