// Direction of a remote speaker as the listener hears it: distance, azimuth
// (0 ahead, +90 towards the listener's right vector, +-180 behind), polar (0
// along up, 90 level, 180 below) and facing (0 when the speaker faces the
// listener, 180 when it faces away), computed from the listener's position
// and orientation and the speaker's reported position and orientation.
#ifndef FEATURES_GAME_SPATIAL_DIRECTION_H_
#define FEATURES_GAME_SPATIAL_DIRECTION_H_

#include <cstdint>
#include <map>
#include <string>

#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class GameVoiceRoom;

// A coordinate of -2147483648 on all three axes means "no position yet".
constexpr int32_t kSpatialNoCoordinate = INT32_MIN;

using SpatialPosition = vexortc::SpatialPosition;

// The listener's axes (vexortc::SpatialOrientation): they must be
// perpendicular, non-zero and right-handed (up along forward x right).
using SpatialVector = vexortc::SpatialVector;
using SpatialOrientation = vexortc::SpatialOrientation;

struct RemoteAudioDirection {
  float distance = 0;
  float azimuth = 0;
  float polar = 0;
  float facing = 0;
};

// One remote user of the spatial table. The packed orientation carries the
// speaker's forward vector as three signed bytes: the high byte of `u`, the
// low byte of `u` and the high byte of `v` (the rest is its right vector).
struct SpatialUserEntry {
  int32_t factor = 0;
  SpatialPosition position{kSpatialNoCoordinate, kSpatialNoCoordinate,
                           kSpatialNoCoordinate};
  bool has_remote_orientation = false;
  int32_t u = 0;
  int32_t v = 0;
  int32_t w = 0;
  RemoteAudioDirection direction;
};

// The speaker's forward vector unpacked from `u` and `v`.
SpatialVector SpeakerForwardFromPacked(int32_t u, int32_t v);

// Computes the direction of `entry` for the listener at `listener` with axes
// `orientation` and stores it in the entry. 0 on success; -1 when the entry
// has no position; -2 axes not perpendicular, -3 an axis of zero length or
// one that is not finite or whose squared length overflows a float, -4 not
// right-handed (each of these logs "error setting orientation" once). On a
// failure the entry keeps its last direction. Any position (the 32-bit
// range) with accepted axes gives a finite direction.
int32_t CalculateDirection(const std::string& user_id,
                           const SpatialPosition& listener,
                           const SpatialOrientation& orientation,
                           SpatialUserEntry* entry);

// Recomputes every user whose factor is not 0 and passes each successful
// result to the room core's SetRemoteAudioDirection; users that fail are
// skipped. -1 without a room core (it is gone), else 0.
int32_t CalculateRemoteDirection(std::map<std::string, SpatialUserEntry>* users,
                                 const SpatialPosition& listener,
                                 const SpatialOrientation& orientation,
                                 GameVoiceRoom* room);

}  // namespace vexo

#endif  // FEATURES_GAME_SPATIAL_DIRECTION_H_
