#include "room/remote_media_tracks.h"

#include "base/engine/engine_log.h"
#include "media_engine/nbr_tracks.h"

namespace vexo {
namespace remote_media_tracks {

constexpr char kSourceFile[] = "remote_media_tracks";

}  // namespace remote_media_tracks

void RemoteVideoTrack::SetAVSyncStreamId(const std::string& user_id,
                                         const std::string& stream_id) {
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(remote_media_tracks::kSourceFile, __LINE__),
                   "SetAVSyncStreamId", "StreamSubscribe")
      << "StreamSubscriber::SetAVSyncStreamId :" << stream_id;
  if (stream_id == av_sync_stream_id_)
    return;
  av_sync_stream_id_ = stream_id;
  av_sync_user_id_ = user_id;
  // Without a receive track the binding waits for the track.
  if (receive_track_)
    ForwardAVSyncStreamId();
}

void RemoteVideoTrack::SetReceiveTrack(
    nbr::NBRVideoReceiveTrackInterface* track) {
  receive_track_ = track;
  if (receive_track_ && !av_sync_stream_id_.empty()) {
    EngineLogMessage(kEngineLogInfo,
                     SourceLocation(remote_media_tracks::kSourceFile, __LINE__),
                     "OnVideoReceiveTrackReady", "StreamSubscribe")
        << "OnVideoReceiveTrackReady::SetAVSyncStreamId :"
        << av_sync_stream_id_;
    ForwardAVSyncStreamId();
  }
}

void RemoteVideoTrack::ForwardAVSyncStreamId() {
  receive_track_->set_avsync_stream_id(av_sync_stream_id_);
  if (!av_sync_stream_id_.empty() && av_sync_state_sink_)
    av_sync_state_sink_(3);
}

}  // namespace vexo
