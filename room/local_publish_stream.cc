#include "room/local_publish_stream.h"

namespace vexo {

void LocalAudioTrack::FillAttributes(SignalingStreamMedia* attributes) const {
  attributes->localaudio = stream_flag_;
}

void LocalAudioTrack::FillStats(StreamStatsEntry* entry) const {
  entry->audio.device_ready = stream_flag_;
}

void LocalVideoTrack::FillInLocalVideoProperty(
    SignalingStreamMedia* attributes) const {
  attributes->localvideo = stream_flag_;
  attributes->firstFrameSessionId = trace_value_;
}

void LocalVideoTrack::FillStats(StreamStatsEntry* entry) const {
  (void)entry;
}

LocalPublishStream::LocalPublishStream(const EngineContextRef& engine,
                                       const std::string& name)
    : engine_(engine),
      name_(name),
      audio_(std::make_shared<LocalAudioTrack>()),
      video_(std::make_shared<LocalVideoTrack>()) {}

LocalPublishStream::~LocalPublishStream() {
  video_holder_.Teardown();
}

rtc::scoped_refptr<VideoTrackInterface>
LocalPublishStream::GetVideoSendTrack() {
  return video_holder_.GetOrCreateTrack(engine_, name_ + "-video");
}

}  // namespace vexo
