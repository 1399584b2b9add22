// The spatial audio side of the "gameServerMessage" push: the per-user
// factor, position and packed orientation of a "positionChanged" message,
// and the "spatial_audio_info" text of the "OnSpatialAudioInfoChanged"
// callback record.
#ifndef FEATURES_GAME_SPATIAL_POSITION_PUSH_H_
#define FEATURES_GAME_SPATIAL_POSITION_PUSH_H_

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

struct SpatialAudioUserInfo {
  std::string user_id;
  int32_t factor = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  // "u", "v" and "w" all present and not null, whatever their type.
  bool has_remote_orientation = false;
  // The low 16 bits of an unsigned 32-bit "u", "v", "w"; else 0.
  int16_t u = 0;
  int16_t v = 0;
  int16_t w = 0;
};

// One entry per "body" element of a "positionChanged" message, in order;
// none for another type or an empty or missing "body". Missing or mistyped
// members read as 0 (a coordinate must fit 32 bits; an integral real
// counts); the factor as GameFactorFromNumber reads it.
std::vector<SpatialAudioUserInfo> ReadSpatialPositionPush(
    const Json::Value& message);

// The list in the styled JSON form: one object per entry with "factor",
// "has_remote_orient", "pos" {x, y, z}, "remote_orient" {u, v, w} and
// "user_id"; "[]" and a line break for none.
std::string SpatialAudioInfoText(const std::vector<SpatialAudioUserInfo>& list);

}  // namespace vexo

#endif  // FEATURES_GAME_SPATIAL_POSITION_PUSH_H_
