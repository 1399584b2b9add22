// The engine's remote audio of a subscribed stream as the room layer reaches
// it: the session mux's audio receive observer of the stream. The engine's
// remote audio track lives above the room layer; the engine installs the
// maker. Without one, the stream's audio plays but its receive track is
// heard by no engine track (no first-frame or stream-sync report).
#ifndef ROOM_STREAMS_ROOM_AUDIO_TRACKS_H_
#define ROOM_STREAMS_ROOM_AUDIO_TRACKS_H_

#include <functional>
#include <memory>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class TrackObserver;
struct StreamIdentity;

// A new audio receive observer for the subscribed stream `stream`; the
// stream subscriber owns it and releases it from the mux before it goes.
using RoomRemoteAudioReceiveObserverMaker =
    std::function<std::shared_ptr<TrackObserver>(const EngineContextRef&,
                                                 const StreamIdentity& stream)>;

// Installs the process's maker (an empty one removes it).
void SetRoomRemoteAudioReceiveObserverMaker(
    RoomRemoteAudioReceiveObserverMaker maker);
// Null without a maker.
std::shared_ptr<TrackObserver> MakeRoomRemoteAudioReceiveObserver(
    const EngineContextRef& engine,
    const StreamIdentity& stream);

}  // namespace vexo

#endif  // ROOM_STREAMS_ROOM_AUDIO_TRACKS_H_
