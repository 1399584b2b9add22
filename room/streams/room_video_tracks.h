// The engine's video as the room layer reaches it: the session mux's video
// send observer of the local video track with a stream index (0 main, 1
// screen), and the renderer that hands a subscribed stream's decoded frames
// to the remote video sink the application set for the stream. Both live
// above the room layer; the engine installs lookups that find them for an
// engine context. Without a lookup, or when the engine has no such track, a
// stream is published without video, and a subscribed stream's frames are
// decoded but shown to no sink.
//
// The engine's video tracks themselves reach the room the same way: the
// local video track of a stream index (one per engine, made on first use)
// for the stream publisher, and a new remote video track for each stream
// subscriber. Without them a stream is published and subscribed without a
// video track.
#ifndef ROOM_STREAMS_ROOM_VIDEO_TRACKS_H_
#define ROOM_STREAMS_ROOM_VIDEO_TRACKS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace nbr {
class NBRVideoRender;
}  // namespace nbr

namespace vexo {

class LocalVideoTrack;
class RemoteVideoTrack;
class TrackObserver;
struct StreamIdentity;

// The observer lives as long as the engine's video manager.
using RoomVideoSendObserverLookup =
    std::function<TrackObserver*(const EngineContextRef&, int32_t)>;

// Installs the process's lookup (an empty one removes it).
void SetRoomVideoSendObserverLookup(RoomVideoSendObserverLookup lookup);
// The video send observer of the engine's local video track of
// `stream_index`, or null.
TrackObserver* FindRoomVideoSendObserver(const EngineContextRef& engine,
                                         int32_t stream_index);

// A renderer for the stream of `user_id` in `room_id` with `stream_index`:
// each frame goes to the remote video sink set for that key when it comes
// (a sink set later is found; none drops the frame).
using RoomRemoteVideoRendererLookup =
    std::function<std::shared_ptr<nbr::NBRVideoRender>(
        const EngineContextRef&,
        const std::string& room_id,
        const std::string& user_id,
        int32_t stream_index)>;

void SetRoomRemoteVideoRendererLookup(RoomRemoteVideoRendererLookup lookup);
// Null without a lookup.
std::shared_ptr<nbr::NBRVideoRender> MakeRoomRemoteVideoRenderer(
    const EngineContextRef& engine,
    const std::string& room_id,
    const std::string& user_id,
    int32_t stream_index);

// The engine's local video track of `stream_index` (0 main, 1 screen).
using RoomLocalVideoTrackLookup =
    std::function<std::shared_ptr<LocalVideoTrack>(const EngineContextRef&,
                                                   int32_t stream_index)>;
void SetRoomLocalVideoTrackLookup(RoomLocalVideoTrackLookup lookup);
// Null without a lookup or a track.
std::shared_ptr<LocalVideoTrack> FindRoomLocalVideoTrack(
    const EngineContextRef& engine,
    int32_t stream_index);

// A new remote video track for the subscribed stream `stream`.
using RoomRemoteVideoTrackMaker = std::function<std::shared_ptr<
    RemoteVideoTrack>(const EngineContextRef&, const StreamIdentity& stream)>;
void SetRoomRemoteVideoTrackMaker(RoomRemoteVideoTrackMaker maker);
// Null without a maker.
std::shared_ptr<RemoteVideoTrack> MakeRoomRemoteVideoTrack(
    const EngineContextRef& engine,
    const StreamIdentity& stream);

}  // namespace vexo

#endif  // ROOM_STREAMS_ROOM_VIDEO_TRACKS_H_
