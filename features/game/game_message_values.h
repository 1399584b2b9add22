// Values of the game messages exchanged with the media server: the packed
// orientation of "updatePosition2", the volume factor of a "positionChanged"
// entry, the attenuation coefficient, the "max_audience" value, the
// "gameAudioSelection" section of the server configuration and the
// "range_audio_info" callback text.
#ifndef FEATURES_GAME_GAME_MESSAGE_VALUES_H_
#define FEATURES_GAME_GAME_MESSAGE_VALUES_H_

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "features/game/spatial_direction.h"

namespace vexo {

// "u", "v", "w": forward x|y, forward z|right x, right y|right z, each a
// signed byte, the first of a pair in the high 8 bits. Up is never sent.
struct PackedOrientation {
  uint16_t u = 0;
  uint16_t v = 0;
  uint16_t w = 0;
};

// Scales the vector so that its largest component maps to just below 127
// and truncates each component toward zero. A zero vector gives zeros; a
// component that is not finite gives 0.
void PackOrientationVector(const SpatialVector& vector, int8_t out[3]);
PackedOrientation PackOrientation(const SpatialVector& forward,
                                  const SpatialVector& right);

// A "factor" number of a "positionChanged" entry: 2 for 0.000001 to 2, else
// truncated toward zero; values beyond 32 bits are clamped.
int32_t GameFactorFromNumber(double value);

// The "coefficient" of "setAttenuationMode": coefficient x 100 in single
// precision, truncated toward zero, clamped to 32 bits.
int32_t AttenuationCoefficientToWire(float coefficient);

// "max_audience": the "rtc.audio_source_numbers" property, 10 when unset.
int32_t MaxAudienceFromProperty(int32_t audio_source_numbers);

// "gameAudioSelection"."minUserNumbers" of the server configuration; 0
// (automatic speech-level measuring off) when absent or not an integer.
int32_t ReadMinUserNumbers(const Json::Value& server_config);

struct RangeAudioEntry {
  std::string user_id;
  int32_t factor = 0;
};

// "[{userId: a, factor: 50}{userId: b, factor: 2}]"; "[]" for none.
std::string RangeAudioInfoText(const std::vector<RangeAudioEntry>& entries);

}  // namespace vexo

#endif  // FEATURES_GAME_GAME_MESSAGE_VALUES_H_
