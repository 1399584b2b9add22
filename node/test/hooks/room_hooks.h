// The room and media-event functions of the test build's "__test" export:
//   roomCall(room, name, ...args): runs the Live room's handler operation
//     `name` with `args` on a native thread and waits for it (texts may be
//     null; arrays of records as arrays of objects, binary messages and SEI
//     octets as arrays of numbers; 64-bit values may be BigInts).
//   liveRoomCall(index, name, ...args): the same for the index-th live room,
//     whose JavaScript object may have been collected.
//   mediaCall(video, name, ...args): the same for the video object's media
//     state, first-frame, send/play state, SEI and audio-level events.
//   repeat(kind, target, name, count, ...args), repeatJoin(): `count` calls
//     on one native thread (kind "room" or "media"), and the wait for them.
//   roomLiveClosures(), liveRooms(), roomHasCallback(room),
//   roomFailHandOvers(room, count).
#ifndef NODE_TEST_HOOKS_ROOM_HOOKS_H_
#define NODE_TEST_HOOKS_ROOM_HOOKS_H_

#include <napi.h>

// Adds the functions above to `hooks`.
void VexoNodeAddRoomTestHooks(Napi::Env env, Napi::Object hooks);

#endif  // NODE_TEST_HOOKS_ROOM_HOOKS_H_
