#include "tests/room/streams/room_video_track_doubles.h"

#include <gtest/gtest.h>

#include "media_engine/tracks/nbr_tracks.h"
#include "room/streams/room_video_tracks.h"

namespace vexo {
namespace room_test_doubles {

void RecordingRemoteVideoTrack::SetAVSyncStreamId(
    const std::string& user_id,
    const std::string& stream_id) {
  if (stream_id == av_sync_stream_id_)
    return;
  av_sync_stream_id_ = stream_id;
  av_sync_user_id_ = user_id;
  if (receive_track_)
    ForwardAVSyncStreamId();
}

void RecordingRemoteVideoTrack::SetReceiveTrack(
    nbr::NBRVideoReceiveTrackInterface* track) {
  receive_track_ = track;
  if (receive_track_ && !av_sync_stream_id_.empty())
    ForwardAVSyncStreamId();
}

void RecordingRemoteVideoTrack::ForwardAVSyncStreamId() {
  receive_track_->set_avsync_stream_id(av_sync_stream_id_);
  if (!av_sync_stream_id_.empty() && av_sync_state_sink_)
    av_sync_state_sink_(3);
}

// Every publisher gets a local video track of its own and every subscriber
// a remote one, as the engine's lookup and maker give them.
class RecordingTracksEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SetRoomLocalVideoTrackLookup(
        [](const EngineContextRef&,
           int32_t) -> std::shared_ptr<LocalVideoTrack> {
          return std::make_shared<RecordingLocalVideoTrack>();
        });
    SetRoomRemoteVideoTrackMaker(
        [](const EngineContextRef&,
           const StreamIdentity&) -> std::shared_ptr<RemoteVideoTrack> {
          return std::make_shared<RecordingRemoteVideoTrack>();
        });
  }
  void TearDown() override {
    SetRoomLocalVideoTrackLookup(nullptr);
    SetRoomRemoteVideoTrackMaker(nullptr);
  }
};

::testing::Environment* const g_recording_tracks_environment =
    ::testing::AddGlobalTestEnvironment(new RecordingTracksEnvironment());

}  // namespace room_test_doubles
}  // namespace vexo
