#include "room/streams/room_audio_tracks.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace room_audio_tracks {

std::mutex& MakerMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

RoomRemoteAudioReceiveObserverMaker& ReceiveObserverMaker() {
  static RoomRemoteAudioReceiveObserverMaker* const maker =
      new RoomRemoteAudioReceiveObserverMaker();
  return *maker;
}

}  // namespace room_audio_tracks

void SetRoomRemoteAudioReceiveObserverMaker(
    RoomRemoteAudioReceiveObserverMaker maker) {
  std::lock_guard<std::mutex> lock(room_audio_tracks::MakerMutex());
  room_audio_tracks::ReceiveObserverMaker() = std::move(maker);
}

std::shared_ptr<TrackObserver> MakeRoomRemoteAudioReceiveObserver(
    const EngineContextRef& engine,
    const StreamIdentity& stream) {
  RoomRemoteAudioReceiveObserverMaker maker;
  {
    std::lock_guard<std::mutex> lock(room_audio_tracks::MakerMutex());
    maker = room_audio_tracks::ReceiveObserverMaker();
  }
  return maker ? maker(engine, stream) : nullptr;
}

}  // namespace vexo
