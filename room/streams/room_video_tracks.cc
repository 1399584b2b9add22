#include "room/streams/room_video_tracks.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace room_video_tracks {

std::mutex& LookupMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

RoomVideoSendObserverLookup& Lookup() {
  static RoomVideoSendObserverLookup* const lookup =
      new RoomVideoSendObserverLookup();
  return *lookup;
}

RoomRemoteVideoRendererLookup& RendererLookup() {
  static RoomRemoteVideoRendererLookup* const lookup =
      new RoomRemoteVideoRendererLookup();
  return *lookup;
}

RoomLocalVideoTrackLookup& LocalTrackLookup() {
  static RoomLocalVideoTrackLookup* const lookup =
      new RoomLocalVideoTrackLookup();
  return *lookup;
}

RoomRemoteVideoTrackMaker& RemoteTrackMaker() {
  static RoomRemoteVideoTrackMaker* const maker =
      new RoomRemoteVideoTrackMaker();
  return *maker;
}

}  // namespace room_video_tracks

void SetRoomVideoSendObserverLookup(RoomVideoSendObserverLookup lookup) {
  std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
  room_video_tracks::Lookup() = std::move(lookup);
}

TrackObserver* FindRoomVideoSendObserver(const EngineContextRef& engine,
                                         int32_t stream_index) {
  RoomVideoSendObserverLookup lookup;
  {
    std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
    lookup = room_video_tracks::Lookup();
  }
  return lookup ? lookup(engine, stream_index) : nullptr;
}

void SetRoomRemoteVideoRendererLookup(RoomRemoteVideoRendererLookup lookup) {
  std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
  room_video_tracks::RendererLookup() = std::move(lookup);
}

std::shared_ptr<nbr::NBRVideoRender> MakeRoomRemoteVideoRenderer(
    const EngineContextRef& engine,
    const std::string& room_id,
    const std::string& user_id,
    int32_t stream_index) {
  RoomRemoteVideoRendererLookup lookup;
  {
    std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
    lookup = room_video_tracks::RendererLookup();
  }
  return lookup ? lookup(engine, room_id, user_id, stream_index) : nullptr;
}

void SetRoomLocalVideoTrackLookup(RoomLocalVideoTrackLookup lookup) {
  std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
  room_video_tracks::LocalTrackLookup() = std::move(lookup);
}

std::shared_ptr<LocalVideoTrack> FindRoomLocalVideoTrack(
    const EngineContextRef& engine,
    int32_t stream_index) {
  RoomLocalVideoTrackLookup lookup;
  {
    std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
    lookup = room_video_tracks::LocalTrackLookup();
  }
  return lookup ? lookup(engine, stream_index) : nullptr;
}

void SetRoomRemoteVideoTrackMaker(RoomRemoteVideoTrackMaker maker) {
  std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
  room_video_tracks::RemoteTrackMaker() = std::move(maker);
}

std::shared_ptr<RemoteVideoTrack> MakeRoomRemoteVideoTrack(
    const EngineContextRef& engine,
    const StreamIdentity& stream) {
  RoomRemoteVideoTrackMaker maker;
  {
    std::lock_guard<std::mutex> lock(room_video_tracks::LookupMutex());
    maker = room_video_tracks::RemoteTrackMaker();
  }
  return maker ? maker(engine, stream) : nullptr;
}

}  // namespace vexo
